/*
 * Checks that ConvertedStreamSize and MeasureConvertedStream undo each other: a log's shape turned
 * into a stream length and measured again keeps its record count and end marker, while impossible
 * lengths are refused.
 */
#include "format/converted_stream.hpp"

#include <gtest/gtest.h>

#include "format/compact_record_layout.hpp"
#include "format/full_record_layout.hpp"

namespace varnstead::format {
namespace {

TEST(ConvertedStream, SizeOfEachLogShapeIsReadBackAsThatShape) {
  // 513 and 671 hold no whole 160-byte record after the 512-byte header, only a partial one; 4409
  // is 512 + 24 * 160 + 57.
  for (const std::int64_t logSize : {513, 671, 672, 673, 832, 4409}) {
    const LogShape shape = *MeasureRawLog(logSize);
    for (const std::size_t recordSize : {kFullRecordSize, kCompactRecordSize}) {
      const std::uint64_t size = ConvertedStreamSize(shape, recordSize);
      const std::optional<StreamShape> read = MeasureConvertedStream(size, recordSize);
      ASSERT_TRUE(read.has_value()) << logSize << " " << recordSize;
      EXPECT_EQ(read->wholeRecords, shape.wholeRecords);
      EXPECT_EQ(read->endsInMarker, shape.EndsInPartialRecord());
    }
  }
}

TEST(ConvertedStream, LengthsNoStreamHasAreRefused) {
  EXPECT_FALSE(MeasureConvertedStream(512, kFullRecordSize));  // a header alone
  EXPECT_FALSE(MeasureConvertedStream(512 + 2, kFullRecordSize));
  EXPECT_FALSE(MeasureConvertedStream(512 + 94 + 40, kFullRecordSize));
  // One byte after a 41-byte compact record passes as the end marker; two fit neither marker nor
  // record.
  EXPECT_FALSE(MeasureConvertedStream(512 + 41 + 2, kCompactRecordSize));
  EXPECT_TRUE(MeasureConvertedStream(512 + 41 + 1, kCompactRecordSize));
}

}  // namespace
}  // namespace varnstead::format
