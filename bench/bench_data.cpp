#include "bench_data.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "generator/raw_log_generator.hpp"

namespace varnstead::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBenchStartTime = 1'433'145'600;  // 2015-06-01T08:00:00Z

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

std::string LogName(std::uint32_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "r%05u", index);
  return name;
}

}  // namespace

BenchLog CachedLog(const std::string& dataDir, std::uint32_t sizeMiB) {
  const std::uint64_t bytes = std::uint64_t{sizeMiB} << 20;
  const std::uint64_t body = bytes - samples::kLogHeaderSize;
  BenchLog log{dataDir + "/log-" + std::to_string(sizeMiB) + "MiB.raw", bytes,
               static_cast<std::uint32_t>(body / samples::kLogRecordSize),
               static_cast<std::uint32_t>(body % samples::kLogRecordSize), kBenchStartTime};
  std::error_code error;
  if (fs::file_size(log.path, error) == bytes) return log;

  fs::create_directories(dataDir);
  std::fprintf(stderr, "bench: generating %s\n", log.path.c_str());
  samples::SampleLogShape shape;
  shape.startTime = log.startTime;
  shape.wholeRecords = log.wholeRecords;
  shape.partialBytes = log.partialBytes;
  shape.seed = sizeMiB;
  // Written aside and renamed, so an interrupted run never leaves a log that
  // looks finished.
  const std::string partial = log.path + ".part";
  if (!samples::WriteSampleLog(partial, shape)) Fail("cannot write " + partial);
  fs::rename(partial, log.path);
  return log;
}

std::string CachedLogFolder(const std::string& dataDir, const std::string& name,
                            std::int64_t startTime, std::uint32_t logCount) {
  const std::string folder = dataDir + "/" + name;
  const std::string complete = folder + "/.complete";
  if (fs::exists(complete)) return folder;

  std::fprintf(stderr, "bench: generating %u logs in %s\n", logCount, folder.c_str());
  fs::remove_all(folder);
  fs::create_directories(folder);
  samples::SampleLogShape shape;
  shape.startTime = startTime;
  shape.wholeRecords = 1;
  const std::vector<std::uint8_t> log = samples::MakeSampleLog(shape);
  for (std::uint32_t i = 0; i < logCount; ++i) {
    std::ofstream out(folder + "/" + LogName(i), std::ios::binary);
    out.write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
    if (!out) Fail("cannot write the logs in " + folder);
  }
  std::ofstream(complete).put('\n');
  return folder;
}

}  // namespace varnstead::bench
