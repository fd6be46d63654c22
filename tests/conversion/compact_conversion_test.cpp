// Compact conversions end to end: the driver, the builder and the companion
// log together, with the files reached through an opener that counts.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/compact_fixtures.hpp"
#include "conversion/compact_record.hpp"
#include "conversion/conversion_context.hpp"
#include "conversion/conversion_driver.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/compact_path_choice.hpp"
#include "support/reference_compact_record.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::conversion {
namespace {

using namespace format;

using Varnstead::DataLevel;
using testing::Bytes;
using testing::CompactBytes;
using testing::CompactOf;
using testing::LogOf;
using testing::LogRecordBytes;
using testing::MakeRecord;
using testing::PutSample;
using testing::TempDir;
using testing::WriteFile;

// Records A and B carry times in the first second of this date, so their relative time is 0 and
// only their fractions, 10 and 20, differ.
constexpr std::int32_t kNewYear2020 = 1'577'836'800;
// With offset 0 and scale 1, a sample's raw values are also its normalised ones. A ceiling of -1
// caps nothing, and the last value turns a path of length 5 into a measure of 500.
constexpr CompactParameters kParameters{0, 1, kNewYear2020, -1, 100};

// The opener holds a pointer to this object, so the object must outlive every copy of it. The path
// is noted before the open is tried, so a failed attempt counts as well.
struct CountingOpener {
  std::vector<std::string> opened;

  platform::FileOpener Opener() {
    return [this](const std::string& path) {
      opened.push_back(path);
      return platform::InputFile::Open(path);
    };
  }
};

ConversionRequest CompactRequest(const std::string& log, const std::string& companion) {
  return {log, companion, DataLevel::Compact, kParameters};
}

// Only the first 512 bytes of `header` are taken, so callers can pass the whole raw log. It must
// be at least that long. The marker byte 0x31 is expected where the log ends in a partial record.
Bytes Join(const Bytes& header, const std::vector<CompactBytes>& records, bool marker = false) {
  Bytes result(header.begin(), header.begin() + 512);
  for (const CompactBytes& record : records) result.insert(result.end(), record.begin(), record.end());
  if (marker) result.push_back(0x31);
  return result;
}

// Record A: ten zero samples. Record B: (3, 4, 0) first, then zeros. The
// companion's first record: (0, 0, -12) first. With 100 per unit, a step of 5
// measures 500 and the step from zero into the companion 1200.
class CompactConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recordA = MakeRecord("00000010010120");
    recordB = MakeRecord("00000020010120");
    PutSample(recordB, 0, {3, 4, 0});
    LogRecordBytes companionRecord = MakeRecord("00000030010120");
    PutSample(companionRecord, 0, {0, 0, -12});
    // The second companion sample is there to be ignored: a step into it, or a path that went on
    // past the first sample, would change the expected measure.
    PutSample(companionRecord, 1, {9, 9, 9});
    // The 17 bytes after the one whole record must not keep the companion from being usable.
    WriteFile(dir.File("companion"), LogOf({companionRecord}, 17));
  }

  CompactBytes A(std::uint32_t pathMeasure) const {
    return CompactOf(recordA, {.relativeTime = 0, .fraction = 10, .extremes = {}, .peakSample = {},
                               .peakIndex = 0, .pathMeasure = pathMeasure});
  }
  // Sample 0 is the only one that is not zero, so it supplies both the extremes and the peak, at
  // index 0.
  CompactBytes B(std::uint32_t pathMeasure) const {
    return CompactOf(recordB, {.relativeTime = 0, .fraction = 20, .extremes = {3, 4, 0},
                               .peakSample = {3, 4, 0}, .peakIndex = 0, .pathMeasure = pathMeasure});
  }

  TempDir dir;
  LogRecordBytes recordA;
  LogRecordBytes recordB;
  // Each test gets a fresh fixture, but within one test the paths of several conversions add up
  // here.
  CountingOpener files;
};

TEST_F(CompactConversionTest, FollowingRecordAndCompanionLeadOnFromTheTenthSample) {
  // A's only step that counts is its tenth, from zero into B's (3, 4, 0): 5 * 100 = 500. B steps 5
  // back to zero and then 12 into the companion, which makes 500 + 1200.
  const Bytes log = LogOf({recordA, recordB});
  WriteFile(dir.File("log"), log);
  EXPECT_EQ(ConvertRawLog(CompactRequest(dir.File("log"), dir.File("companion")), files.Opener()),
            Join(log, {A(500), B(500 + 1200)}));
  // Opened once, for the last record only.
  EXPECT_EQ(files.opened, (std::vector<std::string>{dir.File("log"), dir.File("companion")}));
}

TEST_F(CompactConversionTest, LastRecordWithoutUsableCompanionHasNineSteps) {
  const Bytes log = LogOf({recordA, recordB}, 9);
  WriteFile(dir.File("log"), log);
  // 671 bytes are 512 + 159, one byte short of a whole first record.
  WriteFile(dir.File("header-only"), Bytes(671, 0x20));
  // A folder is a path that exists but cannot be read as a log. Like the other unusable companions
  // it must leave the conversion itself intact.
  std::filesystem::create_directory(dir.File("folder"));
  for (const std::string& companion :
       {std::string(), dir.File("missing"), dir.File("header-only"), dir.File("folder")}) {
    EXPECT_EQ(ConvertRawLog(CompactRequest(dir.File("log"), companion), files.Opener()),
              Join(log, {A(500), B(500)}, true))
        << companion;
  }
  // The empty path is never opened; every other one once.
  EXPECT_EQ(files.opened.size(), 1 + 2 * 3u);
}

TEST_F(CompactConversionTest, SingleRecordLogStepsIntoTheCompanion) {
  // The only record is both first and last, so no batch of followed records comes before it.
  const Bytes log = LogOf({recordB});
  WriteFile(dir.File("log"), log);
  EXPECT_EQ(ConvertRawLog(CompactRequest(dir.File("log"), dir.File("companion")), files.Opener()),
            Join(log, {B(500 + 1200)}));
  EXPECT_EQ(ConvertRawLog(CompactRequest(dir.File("log"), ""), files.Opener()), Join(log, {B(500)}));
}

TEST_F(CompactConversionTest, LogAsItsOwnCompanionStepsBackToItsFirstSample) {
  const Bytes log = LogOf({recordB});
  WriteFile(dir.File("log"), log);
  // The tenth step leads from zero back to (3, 4, 0), the file's own first sample, and adds a
  // second 500.
  EXPECT_EQ(ConvertRawLog(CompactRequest(dir.File("log"), dir.File("log")), files.Opener()),
            Join(log, {B(500 + 500)}));
}

TEST_F(CompactConversionTest, CompanionIsNeverOpenedWithoutACompactLastRecord) {
  WriteFile(dir.File("log"), LogOf({recordA, recordB}));
  // 100 bytes after the header are less than one record of 160, so there is no last record that
  // would need a companion.
  WriteFile(dir.File("no-record"), LogOf({}, 100));
  ConversionRequest full = CompactRequest(dir.File("log"), dir.File("companion"));
  full.level = DataLevel::Full;
  ConvertRawLog(full, files.Opener());
  ConvertRawLog(CompactRequest(dir.File("no-record"), dir.File("companion")), files.Opener());
  // Both conversions share the one opener, so the list holds the two logs in order and no
  // companion.
  EXPECT_EQ(files.opened, (std::vector<std::string>{dir.File("log"), dir.File("no-record")}));
}

TEST_F(CompactConversionTest, PrepareDataConvertsAtLevelCompact) {
  const Bytes log = LogOf({recordA, recordB});
  WriteFile(dir.File("log"), log);
  // The engine takes the same five parameters one by one and opens the files itself, so only the
  // bytes can be checked here.
  EXPECT_EQ(Varnstead::Engine::PrepareData(dir.File("log"), dir.File("companion"), DataLevel::Compact,
                                           0, 1, kNewYear2020, -1, 100),
            Join(log, {A(500), B(500 + 1200)}));
}

// Generated logs, short (divisions) and long enough for the normalised
// table, or taking several reads, against the plain builder record by record,
// on every path the processor has.
TEST(CompactConversion, GeneratedLogsMatchThePlainBuilder) {
  TempDir dir;
  const Bytes companion = samples::MakeSampleLog({.startTime = 1'500'100'000, .wholeRecords = 1, .seed = 5});
  WriteFile(dir.File("companion"), companion);
  const CompactParameters parameters{12.5, 4096, 1'500'000'000, 4'000'000, 100};
  // 22,222 records take several reads, with records across their boundaries;
  // the last of 6,551 records lies across the first one, so it is gathered
  // while the companion's first record is read too.
  for (const std::uint32_t records : {1u, 37u, kRecordsWorthANormalisedTable + 3, 6'551u, 22'222u}) {
    const Bytes log = samples::MakeSampleLog(
        {.startTime = 1'500'000'000, .wholeRecords = records, .partialBytes = 33, .seed = records});
    WriteFile(dir.File("log"), log);
    Bytes expected(log.begin(), log.begin() + 512);
    for (std::uint32_t k = 0; k < records; ++k) {
      const std::uint8_t* record = log.data() + 512 + 160 * k;
      // 37 is the offset of a record's first sample. The last record takes that sample from the
      // companion's first record, past its 512 header bytes.
      const std::uint8_t* next = (k + 1 < records ? record + 160 : companion.data() + 512) + 37;
      CompactBytes built;
      testing::ReferenceCompactRecord(std::span<const std::uint8_t, 160>(record, 160), next, parameters, built);
      expected.insert(expected.end(), built.begin(), built.end());
    }
    // The 33 partial bytes of each log yield no record, only the marker.
    expected.push_back(0x31);
    const ConversionRequest request{dir.File("log"), dir.File("companion"), DataLevel::Compact, parameters};
    for (const CompactPath path : AvailableCompactPaths()) {
      // The choice has to stay alive while the conversion below runs. The expected bytes are built
      // once per log, so all paths are held to the same result.
      const testing::CompactPathChoice choice(path);
      EXPECT_EQ(ConvertRawLog(request, platform::InputFile::Open), expected)
          << records << " records, " << CompactPathName(path);
    }
  }
}

}  // namespace
}  // namespace varnstead::conversion
