// One measurement per child process: the operation runs in a fresh fork, so
// its peak resident memory is its own (the operating system's high-water
// mark of the child, or of the program the child ran, such as the tool) and
// no run inherits the heap another run left behind.
#ifndef VARNSTEAD_BENCH_MEASURE_HPP
#define VARNSTEAD_BENCH_MEASURE_HPP

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnstead::bench {

// What an operation leaves alive until its child exits, so that releasing
// the result is not part of the time.
struct Keeper {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> more;
  std::shared_ptr<void> other;  // a result of another kind
  // Set by work that runs a program which times itself (dd): its own figure
  // replaces the child's, which would add starting the program.
  std::optional<double> reportedSeconds;
};

struct Measurement {
  std::string name;
  // Untimed preparation in the child (may fill the keeper).
  std::function<void(Keeper&)> setup;
  // The timed work; returns the size of what it produced in bytes (the scan:
  // the recording start it found).
  std::function<std::uint64_t(Keeper&)> run;
};

struct Sample {
  double seconds = 0;
  std::uint64_t peakResidentBytes = 0;
  std::uint64_t output = 0;       // what the work returned: bytes produced, or the scan's result
  std::uint64_t minorFaults = 0;  // page faults taken during the timed work
  double userSeconds = 0;         // processor time of the timed work, in the program
  double systemSeconds = 0;       // and in the kernel (reads, page faults, zeroing)
};

// Runs the measurement in a child process; exits the benchmark with a
// message when the child fails.
Sample MeasureInChild(const Measurement& measurement);

// A program run to its end with its standard output and error on /dev/null:
// its time and its peak resident memory. Exits the benchmark when the
// program fails, since every figure after it would be wrong.
struct ProgramRun {
  double seconds;
  std::uint64_t peakBytes;
  double processorSeconds = 0;  // user and system, all its threads
};
ProgramRun RunProgram(const std::vector<std::string>& words);

double Median(std::vector<double> values);

}  // namespace varnstead::bench

#endif  // VARNSTEAD_BENCH_MEASURE_HPP
