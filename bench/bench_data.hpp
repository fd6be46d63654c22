// The benchmark's inputs, generated once with the repository's raw log
// generator and kept under the data folder: a log per size, and two folders
// of many small logs for the recording start scan.
#ifndef VARNSTEAD_BENCH_BENCH_DATA_HPP
#define VARNSTEAD_BENCH_BENCH_DATA_HPP

#include <cstdint>
#include <string>
#include <vector>

namespace varnstead::bench {

struct BenchLog {
  std::string path;
  std::uint64_t bytes;
  std::uint32_t wholeRecords;
  std::uint32_t partialBytes;
  std::int64_t startTime;
};

// A log of exactly sizeMiB MiB (its last record partial when the size asks
// for it), generated unless an earlier run left it in dataDir.
BenchLog CachedLog(const std::string& dataDir, std::uint32_t sizeMiB);

// A folder of logCount logs named r00000, r00001, ... each a header with
// the given start time and one record; generated unless present.
std::string CachedLogFolder(const std::string& dataDir, const std::string& name,
                            std::int64_t startTime, std::uint32_t logCount);

// A recording folder of logCount logs of sizeMiB MiB each, named r0001,
// r0002, ... with start times an hour apart; generated unless present.
struct BenchRecording {
  std::string folder;
  std::vector<BenchLog> logs;
};
BenchRecording CachedRecording(const std::string& dataDir, std::uint32_t logCount,
                               std::uint32_t sizeMiB);

}  // namespace varnstead::bench

#endif  // VARNSTEAD_BENCH_BENCH_DATA_HPP
