// The loops and guards the fault tests share: one call replayed with each
// of its allocations failing in turn, and calls run in a child process under
// a deadline so that a call that blocks fails its test instead of stalling
// the whole run.
#ifndef VARNSTEAD_TESTS_FAULT_FAULT_HARNESS_HPP
#define VARNSTEAD_TESTS_FAULT_FAULT_HARNESS_HPP

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/allocation_hooks.hpp"

namespace varnstead::testing {

// What one call did while its k-th allocation failed.
enum class CallOutcome { Returned, ThrewBadAlloc, ThrewOther };

struct FailedAllocationRun {
  std::uint64_t failAt;
  FailureMode mode;
  CallOutcome outcome;
  std::int64_t leakedAllocations;  // live blocks after the call less before it
  int leakedDescriptors;           // open descriptors after the call less before it
};

// Runs call once to warm up, once counting its allocations (N) and what it
// left behind, then for every k in 1..N once with the k-th failing and once
// with every one from the k-th on failing. Returns N, the counting run and
// one entry per failed run.
struct AllocationSweep {
  std::uint64_t allocations;
  FailedAllocationRun unfailed;  // failAt 0: nothing failed
  std::vector<FailedAllocationRun> runs;
};
AllocationSweep SweepAllocationFailures(const std::function<void()>& call);

std::string Describe(const FailedAllocationRun& run);

// The bytes a call in a child process sent back, and whether the child kept
// its count of open descriptors across the call.
struct ChildResult {
  std::vector<std::uint8_t> bytes;
  bool descriptorsKept;
};

// Runs call in a forked child and waits at most deadline for it. Empty when
// the child did not finish in time (it is then killed) or did not exit
// normally.
std::optional<ChildResult> RunInChild(const std::function<std::vector<std::uint8_t>()>& call,
                                      std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_FAULT_FAULT_HARNESS_HPP
