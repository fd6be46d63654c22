/*
 * Checks how a raw log's size splits into a 512-byte header, whole 160-byte records and a partial
 * rest, and how samples are read and placed within a record.
 */
#include "format/raw_log.hpp"

#include <gtest/gtest.h>

namespace varnstead::format {
namespace {

struct SizeCase {
  std::int64_t size;
  bool usable;
  std::uint32_t wholeRecords;
  std::uint32_t partialBytes;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.size << " bytes"; }

class MeasureRawLogTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MeasureRawLogTest, SizeGivesRecordsAndPartialRecord) {
  const SizeCase c = GetParam();
  const std::optional<LogShape> shape = MeasureRawLog(c.size);
  ASSERT_EQ(shape.has_value(), c.usable);
  // An unusable size has no shape to read, so the counts in its row are never compared.
  if (!c.usable) return;
  EXPECT_EQ(shape->wholeRecords, c.wholeRecords);
  EXPECT_EQ(shape->partialBytes, c.partialBytes);
  EXPECT_EQ(shape->EndsInPartialRecord(), c.partialBytes > 0);
}

// Usable sizes run from 513 to 2'147'483'646: the largest leaves 2'147'483'134 bytes after the
// header, which is 13'421'769 records and 94 bytes over, and one byte more is refused.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MeasureRawLogTest,
    ::testing::Values(SizeCase{-1, false, 0, 0}, SizeCase{0, false, 0, 0}, SizeCase{512, false, 0, 0},
                      SizeCase{513, true, 0, 1}, SizeCase{671, true, 0, 159},
                      SizeCase{672, true, 1, 0}, SizeCase{673, true, 1, 1},
                      SizeCase{832, true, 2, 0}, SizeCase{2'147'483'646, true, 13'421'769, 94},
                      SizeCase{2'147'483'647, false, 0, 0},
                      SizeCase{std::int64_t{1} << 40, false, 0, 0}),
    [](const ::testing::TestParamInfo<SizeCase>& param) {
      const std::int64_t size = param.param.size;
      // GoogleTest allows no minus sign in a test name, so -1 becomes "minus1".
      return size < 0 ? "minus" + std::to_string(-size) : "bytes" + std::to_string(size);
    });

// The low byte comes first: 0x34 0x12 is 0x1234 = 4660, and 0x00 0x80 is 0x8000, the lowest 16-bit
// value.
TEST(RawLogLayout, SamplesAreSignedLittleEndian) {
  const std::uint8_t bytes[] = {0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80};
  EXPECT_EQ(ReadInt16LE(bytes + 0), 4660);
  EXPECT_EQ(ReadInt16LE(bytes + 2), -2);
  EXPECT_EQ(ReadInt16LE(bytes + 4), -32768);
}

TEST(RawLogLayout, SampleNineEndsWhereBlockBBegins) {
  EXPECT_EQ(SampleOffset(9), 91u);
  EXPECT_EQ(SampleOffset(9) + kSampleSize, log_record::kBlockB);
}

}  // namespace
}  // namespace varnstead::format
