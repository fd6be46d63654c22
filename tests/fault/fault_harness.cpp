/*
 * Runs a call with allocations failing at chosen points and records what it leaves behind, or runs
 * it in a forked child under a deadline. SweepAllocationFailures counts the allocations of an
 * undisturbed run, then lets RunWithFailure repeat the call for each position in both modes. The
 * call must therefore be repeatable and allocate alike each time for the positions to fit.
 */
#include "fault_harness.hpp"

#include <new>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_files.hpp"

namespace varnstead::testing {
namespace {

CallOutcome Attempt(const std::function<void()>& call) {
  try {
    call();
    return CallOutcome::Returned;
  } catch (const std::bad_alloc&) {
    return CallOutcome::ThrewBadAlloc;
  } catch (...) {
    return CallOutcome::ThrewOther;
  }
}

FailedAllocationRun RunWithFailure(const std::function<void()>& call, std::uint64_t k,
                                   FailureMode mode) {
  const int descriptorsBefore = OpenDescriptorCount();
  const std::int64_t liveBefore = LiveAllocations();
  CallOutcome outcome;
  {
    // Lives in an inner block so that failing ends before the counts are taken; measuring must not
    // run into the failure itself.
    const AllocationFailure failure(k, mode);
    outcome = Attempt(call);
  }
  const std::int64_t liveAfter = LiveAllocations();
  return {k, mode, outcome, liveAfter - liveBefore, OpenDescriptorCount() - descriptorsBefore};
}

void WriteAll(int descriptor, const std::uint8_t* bytes, std::size_t size) {
  // A pipe may accept fewer bytes than offered, so each turn moves on by what was really written.
  while (size > 0) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

AllocationSweep SweepAllocationFailures(const std::function<void()>& call) {
  call();  // lazily made state of the library or the C++ runtime is not a leak
  std::uint64_t allocations = 0;
  FailedAllocationRun unfailed{};
  {
    const int descriptorsBefore = OpenDescriptorCount();
    const std::int64_t liveBefore = LiveAllocations();
    CallOutcome outcome;
    {
      // Position 0 means that no allocation fails, so this run only counts them and gives the
      // baseline.
      const AllocationFailure counting(0, FailureMode::Transient);
      outcome = Attempt(call);
      allocations = counting.Attempts();
    }
    unfailed = {0, FailureMode::Transient, outcome, LiveAllocations() - liveBefore,
                OpenDescriptorCount() - descriptorsBefore};
  }
  AllocationSweep sweep{allocations, unfailed, {}};
  // Three allocations give six runs: positions 1, 2 and 3, each first failing alone and then with
  // all after it.
  for (std::uint64_t k = 1; k <= allocations; ++k) {
    for (const FailureMode mode : {FailureMode::Transient, FailureMode::Persistent}) {
      sweep.runs.push_back(RunWithFailure(call, k, mode));
    }
  }
  return sweep;
}

std::string Describe(const FailedAllocationRun& run) {
  // Indexed by the numeric value of CallOutcome, so the order here must follow that of the
  // enumerators.
  const char* outcomes[] = {"returned", "threw bad_alloc", "threw something else"};
  const std::string failing =
      run.failAt == 0 ? "no allocation failing"
                      : (run.mode == FailureMode::Transient ? "allocation " : "allocations from ") +
                            std::to_string(run.failAt) + " failing";
  return failing + ": " + outcomes[static_cast<int>(run.outcome)] +
         ", " + std::to_string(run.leakedAllocations) + " blocks and " +
         std::to_string(run.leakedDescriptors) + " descriptors left behind";
}

// Uses a separate process so that a crash or a hang in the call cannot take the test program with
// it; either one comes back as nullopt.
std::optional<ChildResult> RunInChild(const std::function<std::vector<std::uint8_t>()>& call,
                                      std::chrono::milliseconds deadline) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(channel[0]);
    const int before = OpenDescriptorCount();
    const std::vector<std::uint8_t> bytes = call();
    // Sent ahead of the result, so even an empty result delivers one byte and differs from a child
    // that died before answering.
    const std::uint8_t kept = OpenDescriptorCount() == before ? 1 : 0;
    WriteAll(channel[1], &kept, 1);
    WriteAll(channel[1], bytes.data(), bytes.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::vector<std::uint8_t> received;
  // A fixed end point: each turn works out the time left, so data arriving in small pieces does
  // not extend the deadline.
  const auto until = std::chrono::steady_clock::now() + deadline;
  bool finished = false;
  while (!finished) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{channel[0], POLLIN, 0};
    // A timeout or an interrupted wait goes back to the top, where the time left decides whether
    // to go on.
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t chunk[4096];
    const ssize_t got = ::read(channel[0], chunk, sizeof chunk);
    if (got > 0) {
      received.insert(received.end(), chunk, chunk + got);
    } else {
      finished = true;  // the child closed its end by exiting
    }
  }
  ::close(channel[0]);
  // A child that is still running has to be killed first, or the waitpid below could block for as
  // long as it hangs.
  if (!finished) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.empty()) {
    return std::nullopt;
  }
  // The first byte is the flag and the rest the result: 1, 7, 8 gives the bytes 7, 8 and true.
  return ChildResult{{received.begin() + 1, received.end()}, received[0] == 1};
}

}  // namespace varnstead::testing
