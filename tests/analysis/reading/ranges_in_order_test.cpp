#include "analysis/reading/ranges_in_order.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnstead::analysis {
namespace {

struct SplitCase {
  std::uint64_t records, most;
  unsigned threads;
  std::uint64_t length;  // of each range but the last
};

// A week at 100 Hz in ranges of at most 2^17 records on 8 threads: in 52
// ranges four threads would wait through the last round; in 56 none does.
const SplitCase kSplitCases[] = {
    {6'710'883, 1 << 17, 8, 119'838},
    {6'710'883, 1 << 17, 1, 129'056},
    {1'000, 100, 4, 84},     // 10 ranges would be 12
    {1'000, 100, 5, 100},    // 10 ranges already fit
    {101, 100, 8, 13},       // 2 ranges would be 8
    {1'000'000, 1, 3, 1},    // ranges of one record cannot shrink
};

TEST(EvenRangeLength, AWholeNumberOfRangesForEachThreadNoLongerThanAsked) {
  for (const SplitCase& c : kSplitCases) {
    const std::string where = std::to_string(c.records) + " records, at most " + std::to_string(c.most) + ", " +
                              std::to_string(c.threads) + " threads";
    const std::uint64_t length = EvenRangeLength(c.records, c.most, c.threads);
    EXPECT_EQ(length, c.length) << where;
    EXPECT_LE(length, c.most) << where;
    const std::uint64_t ranges = (c.records + length - 1) / length;
    const std::uint64_t last = c.records - (ranges - 1) * length;
    // The last range is as long as the others, within one record for each of them.
    EXPECT_GE(last + ranges, length) << where;
  }
}

}  // namespace
}  // namespace varnstead::analysis
