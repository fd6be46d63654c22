// Conversions side by side: one large log in ranges on several threads
// through the library's internal entry, and the tool converting a recording
// of many logs, or one large log, with --jobs 1 against --jobs 8. Each group
// is measured beside its own floor (reading the same logs to nowhere) and dd,
// in the same run.
#ifndef VARNSTEAD_BENCH_THREAD_MEASUREMENTS_HPP
#define VARNSTEAD_BENCH_THREAD_MEASUREMENTS_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "conversion_measurements.hpp"
#include "measure.hpp"

namespace varnstead::bench {

struct GroupMeasurement {
  Measurement measurement;
  std::uint64_t expectedOutputBytes;  // 0: not checked
  unsigned threads;                   // 0 for the floor and dd
  const char* level = nullptr;        // the tool's "--full" or "--compact"
};

// The floor, dd, and the log converted in ranges on each thread count at
// both levels.
std::vector<GroupMeasurement> RangedMeasurements(const BenchLog& log,
                                                 const CompactSettings& settings,
                                                 const std::vector<unsigned>& threadCounts);

// The floor and dd over every log given, then the tool converting input (a
// recording folder or one log) into outputFolder (on the disk, or on a
// memory file system to leave the disk's flush out) at each level with each
// --jobs count, beside dd writing and flushing the outputs' bytes there as
// one file and as files side by side.
struct ToolRun {
  std::string tool;          // the varnstead program
  std::string input;         // a recording folder or one log
  std::vector<BenchLog> logs;  // what input holds
  std::string outputFolder;
  std::vector<const char*> levels;  // "--full", "--compact"
  std::vector<unsigned> jobCounts;
};
std::vector<GroupMeasurement> ToolMeasurements(const ToolRun& run, const CompactSettings& settings);

}  // namespace varnstead::bench

#endif  // VARNSTEAD_BENCH_THREAD_MEASUREMENTS_HPP
