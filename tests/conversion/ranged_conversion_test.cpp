// One log converted in ranges on several threads must give the bytes of the
// conversion on one thread, at every boundary the split can make.
#include "conversion/ranged_conversion.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "generator/raw_log_generator.hpp"
#include "support/compact_path_choice.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::conversion {
namespace {

using Varnstead::DataLevel;
using testing::Bytes;
using testing::TempDir;
using testing::WriteFile;

const CompactParameters kParameters{12.25, 409.6, 1'450'000'000, 2'000'000, 1000};
constexpr CompactPath kOnlyPath = CompactPath::OneRecord;  // of levels without compact records

Bytes AsBytes(const RangedResult& result) {
  return Bytes(result.Bytes().begin(), result.Bytes().end());
}

TEST(RangedConversion, SplitGivesAdjoiningRangesOfNearlyEqualSize) {
  const struct {
    std::uint32_t records;
    unsigned threads;
    std::vector<std::uint32_t> counts;
  } cases[] = {
      {0, 4, {}},
      {1, 8, {1}},               // a log smaller than the thread count
      {3, 8, {1, 1, 1}},
      {8, 8, {1, 1, 1, 1, 1, 1, 1, 1}},
      {9, 8, {1, 1, 1, 1, 1, 1, 1, 2}},
      {10, 3, {3, 3, 4}},
      {7, 1, {7}},
      {7, 0, {7}},                // no threads asked for: one range all the same
      {4'000'000'000U, 2, {2'000'000'000U, 2'000'000'000U}},
  };
  for (const auto& c : cases) {
    const std::vector<RecordRange> ranges = SplitIntoRanges(c.records, c.threads);
    std::vector<std::uint32_t> counts;
    std::uint32_t next = 0;
    for (const RecordRange& range : ranges) {
      EXPECT_EQ(range.first, next) << c.records << " on " << c.threads;
      next = range.first + range.count;
      counts.push_back(range.count);
    }
    EXPECT_EQ(next, c.records);
    EXPECT_EQ(counts, c.counts) << c.records << " on " << c.threads;
  }
}

// Logs whose ranges come out as one record each, as one record and the
// last, fewer than the threads, and long enough that every range takes
// several reads and the normalised table; at every level, with and without
// a companion. check gets each conversion's request and the bytes of the
// conversion on one thread.
void ForEachConversion(const std::function<void(const ConversionRequest&, const Bytes&, const std::string& what)>& check) {
  TempDir dir;
  WriteFile(dir.File("companion"),
            samples::MakeSampleLog({.startTime = 1'450'090'000, .wholeRecords = 1, .seed = 9}));
  const struct {
    std::uint32_t records;
    std::uint32_t partialBytes;
  } logs[] = {{0, 77}, {1, 0}, {2, 5}, {8, 0}, {9, 159}, {3 * 13'107 + 2, 1}};
  for (const auto& shape : logs) {
    WriteFile(dir.File("log"),
              samples::MakeSampleLog({.startTime = 1'450'000'000, .wholeRecords = shape.records,
                                      .partialBytes = shape.partialBytes, .seed = shape.records}));
    for (const DataLevel level : {DataLevel::Full, DataLevel::Compact, DataLevel{3}}) {
      for (const std::string& companion : {std::string(), dir.File("companion")}) {
        const ConversionRequest request{dir.File("log"), companion, level, kParameters};
        const Bytes alone = ConvertRawLog(request, platform::InputFile::Open);
        ASSERT_FALSE(alone.empty());
        check(request, alone,
              std::to_string(shape.records) + " records, level " + std::to_string(static_cast<int>(level)) +
                  ", companion " + (companion.empty() ? "none" : "given"));
      }
    }
  }
}

// At level compact on every path of the builder the processor has.
TEST(RangedConversion, GivesTheBytesOfTheConversionOnOneThread) {
  ForEachConversion([](const ConversionRequest& request, const Bytes& alone, const std::string& what) {
    const std::span<const CompactPath> paths =
        request.level == DataLevel::Compact ? AvailableCompactPaths() : std::span(&kOnlyPath, 1);
    for (const CompactPath path : paths) {
      const testing::CompactPathChoice choice(path);
      for (const unsigned threads : {1U, 2U, 3U, 8U}) {
        EXPECT_EQ(AsBytes(ConvertRawLogInRanges(request, threads, platform::InputFile::Open)), alone)
            << what << ", " << threads << " threads, " << CompactPathName(path);
      }
    }
  });
}

// Each byte placed once, after the length was told: pieces of one record,
// of a few, of more records than the log holds, on one thread and several.
TEST(RangedConversion, PiecesPlaceTheBytesOfTheConversionOnOneThreadOnceEach) {
  ForEachConversion([](const ConversionRequest& request, const Bytes& alone, const std::string& what) {
    for (const unsigned threads : {1U, 3U, 8U}) {
      for (const std::uint32_t perPiece : {1U, 7U, 4096U, kRecordsPerPiece}) {
        std::mutex guard;
        std::optional<std::uint64_t> told;
        Bytes placed;
        std::vector<int> times;
        bool placedBeforeLength = false;
        const PlacedResult output{
            [&](std::uint64_t length) {
              told = length;
              placed.assign(static_cast<std::size_t>(length), 0);
              times.assign(static_cast<std::size_t>(length), 0);
            },
            [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
              const std::lock_guard<std::mutex> hold(guard);
              if (!told || offset + bytes.size() > *told) {
                placedBeforeLength = true;
                return;
              }
              for (std::size_t i = 0; i < bytes.size(); ++i) {
                placed[static_cast<std::size_t>(offset + i)] = bytes[i];
                ++times[static_cast<std::size_t>(offset + i)];
              }
            }};
        const auto length = ConvertRawLogInPieces(request, threads, platform::InputFile::Open, output, {}, perPiece);
        const std::string where = what + ", " + std::to_string(threads) + " threads, pieces of " + std::to_string(perPiece);
        ASSERT_EQ(length, alone.size()) << where;
        EXPECT_FALSE(placedBeforeLength) << where;
        EXPECT_EQ(placed, alone) << where;
        EXPECT_TRUE(std::all_of(times.begin(), times.end(), [](int n) { return n == 1; })) << where;
      }
    }
  });
}

// A piece that cannot be placed (a full disk) ends the conversion: the
// failure arrives once every thread has ended, and the pieces after it are
// left unconverted.
TEST(RangedConversion, APieceThatCannotBePlacedEndsTheConversion) {
  TempDir dir;
  constexpr std::uint32_t kRecords = 5000;
  WriteFile(dir.File("log"), samples::MakeSampleLog({.wholeRecords = kRecords}));
  const ConversionRequest request{dir.File("log"), "", DataLevel::Full, kParameters};
  std::atomic<std::uint32_t> pieces{0};
  std::atomic<bool> ended{false}, placedAfterTheEnd{false}, refused{false};
  // Once the disk has refused a piece it is slow for the others, as a full
  // disk is: the refusal takes a while to unwind, and the other threads must
  // not convert the whole log in that while.
  const PlacedResult output{[](std::uint64_t) {},
                            [&](std::uint64_t offset, std::span<const std::uint8_t>) {
                              if (ended) placedAfterTheEnd = true;
                              if (offset == 0) return;
                              if (refused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              if (++pieces == 3) {
                                refused = true;
                                throw std::runtime_error("disk full");
                              }
                            }};
  EXPECT_THROW(ConvertRawLogInPieces(request, 4, platform::InputFile::Open, output, {}, 1), std::runtime_error);
  ended = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(placedAfterTheEnd);
  EXPECT_LT(pieces.load(), kRecords);
}

TEST(RangedConversion, OpensTheLogAndTheCompanionOnceEach) {
  TempDir dir;
  WriteFile(dir.File("log"), samples::MakeSampleLog({.wholeRecords = 40}));
  WriteFile(dir.File("companion"), samples::MakeSampleLog({.wholeRecords = 1, .seed = 3}));
  std::vector<std::string> opened;
  const platform::FileOpener recording = [&opened](const std::string& path) {
    opened.push_back(path);
    return platform::InputFile::Open(path);
  };
  const ConversionRequest request{dir.File("log"), dir.File("companion"), DataLevel::Compact,
                                  kParameters};
  EXPECT_FALSE(ConvertRawLogInRanges(request, 8, recording).empty());
  EXPECT_EQ(opened, (std::vector<std::string>{dir.File("log"), dir.File("companion")}));
}

TEST(RangedConversion, ProgressIsToldOnTheCallingThreadUpToEveryRecord) {
  TempDir dir;
  WriteFile(dir.File("log"), samples::MakeSampleLog({.wholeRecords = 40'000}));
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::uint32_t> counts;
  bool elsewhere = false;
  const ConversionProgress progress = [&](std::uint32_t records) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    counts.push_back(records);
  };
  const ConversionRequest request{dir.File("log"), "", DataLevel::Full, kParameters};
  EXPECT_FALSE(ConvertRawLogInRanges(request, 4, platform::InputFile::Open, progress).empty());
  EXPECT_FALSE(elsewhere);
  ASSERT_GE(counts.size(), 10'000u / 512);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_EQ(counts.back(), 40'000u);
}

TEST(RangedConversion, GivesNothingForALogThatIsMissingOrShrinks) {
  TempDir dir;
  const ConversionRequest missing{dir.File("missing"), "", DataLevel::Full, kParameters};
  EXPECT_TRUE(ConvertRawLogInRanges(missing, 4, platform::InputFile::Open).empty());

  // Cut inside the third of four ranges after the log was measured.
  const std::string path = dir.File("log");
  for (const DataLevel level : {DataLevel::Full, DataLevel::Compact}) {
    WriteFile(path, samples::MakeSampleLog({.wholeRecords = 400}));
    const platform::FileOpener shrinking = [](const std::string& name) {
      std::optional<platform::InputFile> file = platform::InputFile::Open(name);
      std::filesystem::resize_file(name, 512 + 160 * 250 + 3);
      return file;
    };
    const ConversionRequest request{path, "", level, kParameters};
    EXPECT_TRUE(ConvertRawLogInRanges(request, 4, shrinking).empty()) << static_cast<int>(level);
    WriteFile(path, samples::MakeSampleLog({.wholeRecords = 400}));
    const PlacedResult nowhere{[](std::uint64_t) {}, [](std::uint64_t, std::span<const std::uint8_t>) {}};
    EXPECT_EQ(ConvertRawLogInPieces(request, 4, shrinking, nowhere, {}, 50), std::nullopt) << static_cast<int>(level);
  }
  EXPECT_EQ(ConvertRawLogInPieces(missing, 4, platform::InputFile::Open,
                                  {[](std::uint64_t) { FAIL() << "told a length"; },
                                   [](std::uint64_t, std::span<const std::uint8_t>) {}}),
            std::nullopt);
}

}  // namespace
}  // namespace varnstead::conversion
