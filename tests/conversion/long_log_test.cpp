// Full conversions of logs that take many reads: records that two reads
// share, many output blocks, and logs that change under the conversion
// after several reads.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "conversion/conversion_context.hpp"
#include "conversion/conversion_driver.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::conversion {
namespace {

using namespace format;

using Varnstead::DataLevel;
using testing::Bytes;
using testing::TempDir;
using testing::WriteFile;

// About 3.4 MiB: several reads, with records across their boundaries, and a
// record count that fills no whole number of output blocks.
constexpr std::uint32_t kLongLogRecords = 22'222;

Bytes LongLog(std::uint32_t partialBytes) {
  return samples::MakeSampleLog({.startTime = 1'450'000'000, .wholeRecords = kLongLogRecords,
                                 .partialBytes = partialBytes, .seed = 4});
}

// Each record less its bytes 31..36 and 97..156.
Bytes WithoutUnusedBlocks(Bytes::const_iterator record) {
  Bytes full(record, record + 160);
  full.erase(full.begin() + 97, full.begin() + 157);
  full.erase(full.begin() + 31, full.begin() + 37);
  return full;
}

Bytes ExpectedFullResult(const Bytes& log) {
  Bytes expected(log.begin(), log.begin() + 512);
  const std::size_t records = (log.size() - 512) / 160;
  for (std::size_t k = 0; k < records; ++k) {
    const auto record = log.begin() + static_cast<std::ptrdiff_t>(512 + 160 * k);
    const Bytes full = WithoutUnusedBlocks(record);
    expected.insert(expected.end(), full.begin(), full.end());
  }
  if ((log.size() - 512) % 160 != 0) expected.push_back(0x31);
  return expected;
}

ConversionRequest FullRequest(const std::string& path) {
  return {path, "", DataLevel::Full, CompactParameters{0, 1, 0, -1, 1}};
}

TEST(LongLog, FullConversionMatchesTheByteRunsOfEveryRecord) {
  TempDir dir;
  for (const std::uint32_t partial : {0u, 1u, 159u}) {
    const Bytes log = LongLog(partial);
    WriteFile(dir.File("log"), log);
    EXPECT_EQ(ConvertRawLog(FullRequest(dir.File("log")), platform::InputFile::Open),
              ExpectedFullResult(log))
        << "partial " << partial;
  }
}

TEST(LongLog, ProgressCountsTheRecordsConvertedUpToTheLast) {
  TempDir dir;
  const Bytes log = LongLog(7);
  WriteFile(dir.File("log"), log);
  std::vector<std::uint32_t> counts;
  const ConversionProgress progress = [&](std::uint32_t records) { counts.push_back(records); };
  EXPECT_EQ(ConvertRawLog(FullRequest(dir.File("log")), platform::InputFile::Open, progress),
            ExpectedFullResult(log));
  ASSERT_GE(counts.size(), kLongLogRecords / 512);
  EXPECT_EQ(counts.back(), kLongLogRecords);
  for (std::size_t i = 1; i < counts.size(); ++i) {
    EXPECT_GT(counts[i], counts[i - 1]);
    EXPECT_LE(counts[i] - counts[i - 1], 512u);
  }
}

TEST(LongLog, LogThatShrinksAfterSeveralReadsGivesNothing) {
  TempDir dir;
  const std::string path = dir.File("log");
  const Bytes log = LongLog(30);
  // Cut inside a record, at a read boundary, and one record short.
  for (const std::uintmax_t shrunk : {std::uintmax_t{1'500'001}, std::uintmax_t{2} << 20,
                                      std::uintmax_t{log.size() - 30 - 160}}) {
    WriteFile(path, log);
    const platform::FileOpener shrinkAfterOpen = [shrunk](const std::string& name) {
      std::optional<platform::InputFile> file = platform::InputFile::Open(name);
      std::filesystem::resize_file(name, shrunk);
      return file;
    };
    EXPECT_TRUE(ConvertRawLog(FullRequest(path), shrinkAfterOpen).empty()) << shrunk;
  }
}

}  // namespace
}  // namespace varnstead::conversion
