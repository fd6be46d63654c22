/*
 * Runs ReadCompanionSample on real files in a temporary directory and checks the two things a
 * caller sees: the returned pointer and the look-ahead buffer. A companion needs 512 header bytes
 * plus one whole 160-byte record, so 672 bytes is the shortest that yields a sample. Where a test
 * compares the buffer after a null result, it starts from a recognisable stale fill that must come
 * back unchanged. The opener is passed in, which lets one test truncate the file between opening
 * and reading.
 */
#include "conversion/companion.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_files.hpp"

namespace varnstead::conversion {
namespace {

using namespace format;

using testing::Bytes;
using testing::TempDir;
using testing::WriteFile;

// Bytes that differ from their neighbours, so a sample read from the wrong
// offset shows.
Bytes DistinctBytes(std::size_t size) {
  Bytes bytes(size);
  // Neighbours differ by 7 modulo the prime 251, so the pattern repeats only after 251 bytes: byte
  // 512 is 73 and byte 549 is 81.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
  return bytes;
}

RecordBuffer Stale() {
  RecordBuffer stale;
  stale.fill(0x77);
  return stale;
}

struct SizeCase {
  std::size_t size;
  bool yieldsSample;
};

class CompanionSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CompanionSizeTest, YieldsFirstSampleOnlyWithAWholeRecord) {
  const SizeCase c = GetParam();
  TempDir dir;
  const Bytes companion = DistinctBytes(c.size);
  WriteFile(dir.File("next"), companion);
  RecordBuffer lookAhead = Stale();
  const std::uint8_t* sample = ReadCompanionSample(dir.File("next"), lookAhead, platform::InputFile::Open);
  if (!c.yieldsSample) {
    EXPECT_EQ(sample, nullptr);
    EXPECT_EQ(lookAhead, Stale());
    return;
  }
  // The sample lies inside the caller's buffer, 37 bytes into the record, so it lives no longer
  // than lookAhead; in the file that is byte 512 + 37 = 549.
  ASSERT_EQ(sample, lookAhead.data() + 37);
  EXPECT_TRUE(std::equal(lookAhead.begin(), lookAhead.end(), companion.begin() + 512));
  EXPECT_TRUE(std::equal(sample, sample + 6, companion.begin() + 549));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompanionSizeTest,
                         ::testing::Values(SizeCase{0, false}, SizeCase{512, false}, SizeCase{513, false},
                                           SizeCase{671, false}, SizeCase{672, true},
                                           SizeCase{673, true}, SizeCase{832 + 80, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) {
                           return "Bytes" + std::to_string(param.param.size);
                         });

TEST(ReadCompanionSample, DirectoryOrMissingFileYieldsNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  for (const std::string& path : {dir.File("folder"), dir.File("missing"), std::string("")}) {
    RecordBuffer lookAhead = Stale();
    EXPECT_EQ(ReadCompanionSample(path, lookAhead, platform::InputFile::Open), nullptr) << path;
    EXPECT_EQ(lookAhead, Stale());
  }
}

TEST(ReadCompanionSample, TooLargeCompanionYieldsNothing) {
  TempDir dir;
  const std::string path = dir.File("huge");
  WriteFile(path, DistinctBytes(672));
  // The first 672 bytes alone would yield a sample, so the null result comes from the length, 2^31
  // - 1 bytes.
  std::filesystem::resize_file(path, 2'147'483'647);
  RecordBuffer lookAhead = Stale();
  EXPECT_EQ(ReadCompanionSample(path, lookAhead, platform::InputFile::Open), nullptr);
  EXPECT_EQ(lookAhead, Stale());
}

// A companion that shrinks between its measurement and its read would leave
// part of the look-ahead stale; such a read yields nothing.
TEST(ReadCompanionSample, CompanionThatShrinksAfterMeasuringYieldsNothing) {
  TempDir dir;
  const std::string path = dir.File("next");
  // Each length falls short of the 672 bytes a whole record needs, while the 700 bytes written
  // first would suffice.
  for (const std::uintmax_t shrunk : {0, 100, 512, 600, 671}) {
    WriteFile(path, DistinctBytes(700));
    const platform::FileOpener shrinking = [shrunk](const std::string& p) {
      std::optional<platform::InputFile> file = platform::InputFile::Open(p);
      std::filesystem::resize_file(p, shrunk);
      return file;
    };
    RecordBuffer lookAhead = Stale();
    EXPECT_EQ(ReadCompanionSample(path, lookAhead, shrinking), nullptr) << shrunk;
    EXPECT_EQ(lookAhead, Stale()) << shrunk;
  }
}

TEST(ReadCompanionSample, ClosesTheCompanionOnEveryPath) {
  TempDir dir;
  WriteFile(dir.File("good"), DistinctBytes(672));
  WriteFile(dir.File("short"), DistinctBytes(600));
  // Counted after both files are written, so the reads alone are measured; the three names cover
  // success, a file too short, and a failed open.
  const int before = testing::OpenDescriptorCount();
  for (const char* name : {"good", "short", "missing"}) {
    RecordBuffer lookAhead{};
    ReadCompanionSample(dir.File(name), lookAhead, platform::InputFile::Open);
    EXPECT_EQ(testing::OpenDescriptorCount(), before) << name;
  }
}

}  // namespace
}  // namespace varnstead::conversion
