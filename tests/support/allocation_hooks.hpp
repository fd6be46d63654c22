// Control over every allocation a test program makes: a program that lists
// allocation_hooks.cpp among its sources has the global operator new and
// delete replaced, so a test can count the allocations of one call, fail the
// k-th of them, and see whether every block a call obtained was given back.
#ifndef VARNSTEAD_TESTS_SUPPORT_ALLOCATION_HOOKS_HPP
#define VARNSTEAD_TESTS_SUPPORT_ALLOCATION_HOOKS_HPP

#include <cstddef>
#include <cstdint>

namespace varnstead::testing {

enum class FailureMode {
  Transient,   // only the k-th allocation fails; later ones succeed
  Persistent,  // the k-th and every one after it fail
};

// While an AllocationFailure is alive, allocations are counted from 1 and
// the chosen ones fail (throwing std::bad_alloc, or returning null for the
// nothrow forms). failAt 0 fails none and only counts.
class AllocationFailure {
 public:
  AllocationFailure(std::uint64_t failAt, FailureMode mode);
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // Allocations asked for since construction, failed ones included.
  std::uint64_t Attempts() const;
  // Allocations made to fail since construction.
  std::uint64_t Failures() const;
};

// Blocks obtained from operator new and not yet given back, process-wide.
std::int64_t LiveAllocations();

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_ALLOCATION_HOOKS_HPP
