#include "bench_data.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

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

// How a file was written decides how the page cache holds it: written in
// large blocks it is kept in large folios, which a reader copies out far
// faster than the small pages that 4 KiB writes leave. Every log is written
// in blocks of this size at offsets that are multiples of it, as a copy with
// dd bs=8M would write it.
constexpr std::size_t kWriteBlock = 8 << 20;

// Gathers the log's bytes and writes them one whole block at a time.
class BlockWriter {
 public:
  explicit BlockWriter(std::FILE* file) : file_(file), block_(kWriteBlock) {}

  bool Append(const std::uint8_t* bytes, std::size_t size) {
    while (ok_ && size > 0) {
      const std::size_t take = std::min(size, kWriteBlock - used_);
      std::memcpy(block_.data() + used_, bytes, take);
      used_ += take;
      bytes += take;
      size -= take;
      if (used_ == kWriteBlock) Flush();
    }
    return ok_;
  }

  bool Flush() {
    if (ok_ && used_ > 0) ok_ = std::fwrite(block_.data(), 1, used_, file_) == used_;
    used_ = 0;
    return ok_;
  }

 private:
  std::FILE* file_;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

bool WriteLogInLargeBlocks(const std::string& path, const samples::SampleLogShape& shape) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                             std::fclose);
  // Unbuffered, so that each block reaches the file as one write.
  if (!file || std::setvbuf(file.get(), nullptr, _IONBF, 0) != 0) return false;
  BlockWriter writer(file.get());
  const auto header = samples::MakeLogHeader(shape.startTime);
  writer.Append(header.data(), header.size());
  std::array<std::uint8_t, samples::kLogRecordSize> record{};
  for (std::uint32_t i = 0; i <= shape.wholeRecords; ++i) {
    samples::MakeLogRecord(shape, i, record);
    writer.Append(record.data(), i < shape.wholeRecords ? record.size() : shape.partialBytes);
  }
  return writer.Flush() && std::fflush(file.get()) == 0;
}

// A log of exactly sizeMiB MiB at path, unless an earlier run left it there
// and the stamp at stampPath.
BenchLog CachedLogAt(const std::string& path, const std::string& stamp, std::uint32_t sizeMiB,
                     std::int64_t startTime, std::uint32_t seed) {
  const std::uint64_t bytes = std::uint64_t{sizeMiB} << 20;
  const std::uint64_t body = bytes - samples::kLogHeaderSize;
  BenchLog log{path, bytes, static_cast<std::uint32_t>(body / samples::kLogRecordSize),
               static_cast<std::uint32_t>(body % samples::kLogRecordSize), startTime};
  // The stamp says the log was written whole, in large blocks; logs of
  // earlier runs written any other way are written afresh.
  std::error_code error;
  if (fs::file_size(log.path, error) == bytes && fs::exists(stamp)) return log;

  fs::create_directories(fs::path(path).parent_path());
  std::fprintf(stderr, "bench: generating %s\n", log.path.c_str());
  samples::SampleLogShape shape;
  shape.startTime = log.startTime;
  shape.wholeRecords = log.wholeRecords;
  shape.partialBytes = log.partialBytes;
  shape.seed = seed;
  // Written aside and renamed, so an interrupted run never leaves a log that
  // looks finished.
  const std::string partial = log.path + ".part";
  if (!WriteLogInLargeBlocks(partial, shape)) Fail("cannot write " + partial);
  fs::rename(partial, log.path);
  std::ofstream(stamp).put('\n');
  return log;
}

}  // namespace

BenchLog CachedLog(const std::string& dataDir, std::uint32_t sizeMiB) {
  const std::string path = dataDir + "/log-" + std::to_string(sizeMiB) + "MiB.raw";
  return CachedLogAt(path, path + ".written-in-large-blocks", sizeMiB, kBenchStartTime, sizeMiB);
}

BenchRecording CachedRecording(const std::string& dataDir, std::uint32_t logCount,
                               std::uint32_t sizeMiB) {
  BenchRecording recording;
  recording.folder = dataDir + "/recording-" + std::to_string(logCount) + "x" +
                     std::to_string(sizeMiB) + "MiB";
  for (std::uint32_t i = 1; i <= logCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/r%04u", i);
    // The stamps lie beside the folder, where the recording's scan does not
    // take them for logs.
    recording.logs.push_back(CachedLogAt(recording.folder + name,
                                         recording.folder + "-" + (name + 1) + ".written-in-large-blocks",
                                         sizeMiB, kBenchStartTime + 3600 * std::int64_t{i - 1}, i));
  }
  return recording;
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
