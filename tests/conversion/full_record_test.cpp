/*
 * Checks that BuildFullRecord copies bytes 0..30, 37..96 and 157..159 of a 160-byte record, in
 * that order, into a 94-byte full record and leaves nothing of the output's earlier content.
 */
#include "conversion/full_record.hpp"

#include <array>
#include <numeric>

#include <gtest/gtest.h>

namespace varnstead::conversion {
namespace {

using namespace format;

TEST(BuildFullRecord, KeepsThreeRunsAndDropsBothBlocks) {
  std::array<std::uint8_t, kRecordSize> record{};
  // Each byte equals its own offset, as 0..159 fits in a uint8_t, so a wrong run shows which
  // source byte was taken.
  std::iota(record.begin(), record.end(), std::uint8_t{0});
  std::array<std::uint8_t, kFullRecordSize> full{};
  BuildFullRecord(record, full);

  std::array<std::uint8_t, kFullRecordSize> expected{};
  std::size_t at = 0;
  for (int b = 0; b <= 30; ++b) expected[at++] = static_cast<std::uint8_t>(b);
  for (int b = 37; b <= 96; ++b) expected[at++] = static_cast<std::uint8_t>(b);
  for (int b = 157; b <= 159; ++b) expected[at++] = static_cast<std::uint8_t>(b);
  ASSERT_EQ(at, kFullRecordSize);
  EXPECT_EQ(full, expected);
}

TEST(BuildFullRecord, RewritesEveryByte) {
  std::array<std::uint8_t, kFullRecordSize> full;
  full.fill(0xFF);
  const std::array<std::uint8_t, kRecordSize> zeros{};
  BuildFullRecord(zeros, full);
  EXPECT_EQ(full, (std::array<std::uint8_t, kFullRecordSize>{}));
}

}  // namespace
}  // namespace varnstead::conversion
