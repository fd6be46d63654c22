// Out of memory on demand: this test program replaces the global operator
// new and delete (failing_allocations.cpp), so a test can make allocations
// fail from a chosen one on and count the blocks still held.
#ifndef VARNSTEAD_TESTS_ENTRY_FAILING_ALLOCATIONS_HPP
#define VARNSTEAD_TESTS_ENTRY_FAILING_ALLOCATIONS_HPP

#include <cstdint>

namespace varnstead::testing {

// While alive, allocations are counted from 1; the failAt-th fails, and with
// persistent every one after it too.
class FailingAllocations {
 public:
  FailingAllocations(std::uint64_t failAt, bool persistent);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  std::uint64_t Failures() const;
};

// Blocks from operator new not yet given back.
std::int64_t LiveBlocks();

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_ENTRY_FAILING_ALLOCATIONS_HPP
