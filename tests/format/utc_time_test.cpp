/*
 * Checks UtcToSeconds at known moments, just outside both ends of its range and at extreme field
 * values. The fields run year since 1900, month from 0, day, hour, minute, second, and -1 is the
 * answer for a moment out of range.
 */
#include "format/utc_time.hpp"

#include <climits>

#include <gtest/gtest.h>

namespace varnstead::format {
namespace {

TEST(UtcToSeconds, KnownMoments) {
  EXPECT_EQ(UtcToSeconds({70, 0, 1, 0, 0, 0}), 0);
  EXPECT_EQ(UtcToSeconds({114, 0, 1, 0, 0, 0}), 1'388'534'400);           // 2014-01-01
  EXPECT_EQ(UtcToSeconds({138, 0, 19, 3, 14, 7}), 2'147'483'647);         // 2038-01-19T03:14:07
  EXPECT_EQ(UtcToSeconds({1100, 11, 31, 23, 59, 59}), kLatestRepresentableUtc);
}

TEST(UtcToSeconds, RangeEndsAreExact) {
  EXPECT_EQ(UtcToSeconds({69, 11, 31, 23, 59, 59}), -1);  // one second before 1970
  EXPECT_EQ(UtcToSeconds({70, 0, 1, 0, 0, -1}), -1);
  // Second 60 carries into the next minute and on through the year, landing one second past the
  // latest accepted moment.
  EXPECT_EQ(UtcToSeconds({1100, 11, 31, 23, 59, 60}), -1);  // 3001-01-01T00:00:00
  EXPECT_EQ(UtcToSeconds({1101, 0, 1, 0, 0, 0}), -1);
}

TEST(UtcToSeconds, ExtremeIntFieldsAreDefined) {
  // No overflow and no crash, whatever an int holds.
  EXPECT_EQ(UtcToSeconds({INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}), -1);
  EXPECT_EQ(UtcToSeconds({INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN}), -1);
}

}  // namespace
}  // namespace varnstead::format
