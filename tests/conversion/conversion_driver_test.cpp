/*
 * Checks raw log conversion from end to end, comparing result bytes with expectations built
 * independently from the same log. Most tests go through Engine::PrepareData; those where the file
 * changes length after it is opened call ConvertRawLog directly, because it accepts an opener. A
 * result is the 512-byte header, then 94 bytes per whole 160-byte record at the full level or 41
 * at the compact one, then a single 0x31 if bytes are left over. A log with nothing past its
 * header, or one whose whole records can no longer all be read, gives an empty result.
 */
#include "conversion/conversion_driver.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "conversion/conversion_context.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::conversion {
namespace {

using namespace format;

using Varnstead::DataLevel;
using Varnstead::Engine;
using testing::Bytes;
using testing::PatternLog;
using testing::TempDir;
using testing::WriteFile;

constexpr DataLevel kAllLevels[] = {DataLevel{0}, DataLevel::Full, DataLevel::Compact, DataLevel{3}};

Bytes Prepare(const std::string& path, DataLevel level) {
  return Engine::PrepareData(path, "", level, 0.0, 1.0, 0, -1, 1.0);
}

// The full conversion of a log held in memory, assembled run by run.
Bytes ExpectedFullResult(const Bytes& log) {
  // Needs at least the 512 header bytes. A record keeps bytes 0..30, 37..96 and 157..159, that is
  // 31 + 60 + 3 = 94; record 1, for example, starts at 512 + 160 = 672.
  Bytes expected(log.begin(), log.begin() + 512);
  const std::size_t records = (log.size() - 512) / 160;
  for (std::size_t k = 0; k < records; ++k) {
    const auto record = log.begin() + static_cast<std::ptrdiff_t>(512 + 160 * k);
    expected.insert(expected.end(), record, record + 31);
    expected.insert(expected.end(), record + 37, record + 97);
    expected.insert(expected.end(), record + 157, record + 160);
  }
  if ((log.size() - 512) % 160 != 0) expected.push_back(0x31);
  return expected;
}

TEST(ConversionDriver, UnusableInputsGiveEmptyResultAtEveryLevel) {
  TempDir dir;
  WriteFile(dir.File("empty"), {});
  WriteFile(dir.File("header-only"), PatternLog(512));
  std::filesystem::create_directory(dir.File("folder"));
  std::vector<std::string> paths = testing::UnopenablePlatformPaths(dir);
  paths.insert(paths.end(), {dir.File("missing"), dir.File("empty"), dir.File("header-only"),
                             dir.File("folder"), ""});
  for (const std::string& path : paths) {
    for (const DataLevel level : kAllLevels) {
      EXPECT_TRUE(Prepare(path, level).empty()) << path << " level " << static_cast<int>(level);
    }
  }
}

TEST(ConversionDriver, TooLargeLogIsRejectedBeforeAnyRead) {
  TempDir dir;
  const std::string path = dir.File("sparse");
  WriteFile(path, {});
  testing::ResizeSparse(path, 2'147'483'647);
  EXPECT_TRUE(Prepare(path, DataLevel::Full).empty());
}

// resultSize is 512 plus the records' bytes plus 1 for a partial record: 673 bytes at Full give
// 512 + 94 + 1 = 607, and 832 at Compact give 512 + 2 * 41 = 594. The other levels add no record
// bytes, so 833 at level -5 gives 513.
struct ShapeCase {
  std::size_t logSize;
  DataLevel level;
  std::size_t resultSize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ShapeCase's namespace;
// without it a failing case prints as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) {
  *out << c.logSize << " bytes at level " << static_cast<std::int32_t>(c.level);
}

class ResultShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ResultShapeTest, LengthFollowsRecordsAndMarker) {
  const ShapeCase c = GetParam();
  TempDir dir;
  const Bytes log = PatternLog(c.logSize);
  WriteFile(dir.File("log"), log);
  const Bytes result = Prepare(dir.File("log"), c.level);
  ASSERT_EQ(result.size(), c.resultSize);
  EXPECT_TRUE(std::equal(log.begin(), log.begin() + 512, result.begin()));
  const bool partial = (c.logSize - 512) % 160 != 0;
  if (partial) {
    EXPECT_EQ(result.back(), 0x31);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResultShapeTest,
    ::testing::Values(ShapeCase{513, DataLevel{0}, 513}, ShapeCase{513, DataLevel::Full, 513},
                      ShapeCase{513, DataLevel::Compact, 513}, ShapeCase{513, DataLevel{3}, 513},
                      ShapeCase{671, DataLevel::Full, 513}, ShapeCase{671, DataLevel::Compact, 513},
                      ShapeCase{672, DataLevel::Full, 606}, ShapeCase{672, DataLevel::Compact, 553},
                      ShapeCase{672, DataLevel{0}, 512}, ShapeCase{672, DataLevel{3}, 512},
                      ShapeCase{673, DataLevel::Full, 607}, ShapeCase{673, DataLevel{3}, 513},
                      ShapeCase{832, DataLevel::Full, 700}, ShapeCase{832, DataLevel::Compact, 594},
                      ShapeCase{833, DataLevel{-5}, 513}),
    [](const ::testing::TestParamInfo<ShapeCase>& param) {
      const auto level = static_cast<std::int32_t>(param.param.level);
      // Test names may hold only letters, digits and underscores, so a negative level is spelled
      // out, as in bytes833_levelminus5.
      return "bytes" + std::to_string(param.param.logSize) + "_level" +
             (level < 0 ? "minus" + std::to_string(-level) : std::to_string(level));
    });

TEST(ConversionDriver, FullRecordsFollowTheirLogRecordsInOrder) {
  TempDir dir;
  const Bytes log = PatternLog(512 + 160 * 2);
  WriteFile(dir.File("log"), log);
  const Bytes result = Prepare(dir.File("log"), DataLevel::Full);
  ASSERT_EQ(result.size(), 700u);
  EXPECT_EQ(result[512], 1);  // record 0 at 512..605
  EXPECT_EQ(result[605], 1);
  EXPECT_EQ(result[606], 2);  // record 1 at 606..699
  EXPECT_EQ(result[699], 2);
}

TEST(ConversionDriver, FullConversionOfGeneratedLogMatchesItsByteRuns) {
  TempDir dir;
  const Bytes log = samples::MakeSampleLog({.startTime = 1'500'000'000, .wholeRecords = 37,
                                            .partialBytes = 71, .seed = 9});
  WriteFile(dir.File("log"), log);
  EXPECT_EQ(Prepare(dir.File("log"), DataLevel::Full), ExpectedFullResult(log));
}

TEST(ConversionDriver, HeaderIsCopiedWhateverItHolds) {
  TempDir dir;
  Bytes log = PatternLog(672);
  std::fill(log.begin(), log.begin() + 512, std::uint8_t{0});
  // A non-zero last byte shows that the copy reaches the end of the header.
  log[511] = 0xFF;
  WriteFile(dir.File("log"), log);
  const Bytes result = Prepare(dir.File("log"), DataLevel::Full);
  ASSERT_EQ(result.size(), 606u);
  EXPECT_TRUE(std::equal(log.begin(), log.begin() + 512, result.begin()));
}

TEST(ConversionDriver, NoResultDependsOnAnEarlierConversion) {
  TempDir dir;
  Bytes large = PatternLog(512 + 160 * 3 + 17);
  // 0xFF records and a longer log make anything carried over from this conversion visible in the
  // shorter ones; 600 bytes hold no whole record, so b-short covers a result of header and marker
  // alone.
  std::fill(large.begin() + 512, large.end(), std::uint8_t{0xFF});
  WriteFile(dir.File("a"), large);
  WriteFile(dir.File("b-short"), PatternLog(600));
  WriteFile(dir.File("b"), PatternLog(512 + 160));
  for (const DataLevel level : {DataLevel::Full, DataLevel::Compact}) {
    for (const char* second : {"b", "b-short"}) {
      const Bytes alone = Prepare(dir.File(second), level);
      Prepare(dir.File("a"), level);
      EXPECT_EQ(Prepare(dir.File(second), level), alone) << second;
    }
  }
}

// Opens the real file, then changes its length before the conversion reads
// it, as another process may between the measurement and the reads.
platform::FileOpener ResizingOpener(std::uintmax_t newSize) {
  // newSize is captured by value because the opener outlives this call. The path must exist, as
  // resize_file throws otherwise.
  return [newSize](const std::string& path) {
    std::optional<platform::InputFile> file = platform::InputFile::Open(path);
    std::filesystem::resize_file(path, newSize);
    return file;
  };
}

ConversionRequest FullRequest(const std::string& path) {
  return {path, "", DataLevel::Full, CompactParameters{0, 1, 0, -1, 1}};
}

TEST(ConversionDriver, LogThatShrinksAfterMeasuringGivesNothing) {
  TempDir dir;
  const std::string path = dir.File("log");
  // The whole records end at 832. 700 leaves record 0 intact and 831 lacks one byte, yet neither
  // gives a partial result.
  for (const std::size_t shrunk : {0, 100, 512, 700, 831}) {
    WriteFile(path, PatternLog(512 + 160 * 2 + 5));
    EXPECT_TRUE(ConvertRawLog(FullRequest(path), ResizingOpener(shrunk)).empty()) << shrunk;
  }
}

TEST(ConversionDriver, LogThatGrowsAfterMeasuringConvertsWhatWasMeasured) {
  TempDir dir;
  const std::string path = dir.File("log");
  const Bytes log = PatternLog(512 + 160 * 2 + 5);
  WriteFile(path, log);
  // The 1005 bytes now past record 1 would make six more records, but the measured 837 bytes still
  // give two records and one marker.
  EXPECT_EQ(ConvertRawLog(FullRequest(path), ResizingOpener(log.size() + 1000)),
            ExpectedFullResult(log));
}

// Of the 722 bytes measured, the last 50 matter only by their presence: the marker follows from
// the length, so the result is 512 + 94 + 1 = 607 bytes even when they are gone.
TEST(ConversionDriver, PartialRecordIsNotReadWhenWholeRecordsExist) {
  TempDir dir;
  const std::string path = dir.File("log");
  const Bytes log = PatternLog(512 + 160 + 50);
  WriteFile(path, log);
  // Cutting the partial record away after measuring changes nothing.
  EXPECT_EQ(ConvertRawLog(FullRequest(path), ResizingOpener(512 + 160)), ExpectedFullResult(log));
}

}  // namespace
}  // namespace varnstead::conversion
