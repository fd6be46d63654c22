// Named zones with their daylight-saving changes, from the system's database.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "analysis/common/analysis_error.hpp"
#include "analysis/time/time_units.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {
namespace {

using namespace std::chrono_literals;
// Checks zones looked up by name in both directions: OffsetNs goes from a UTC instant to the
// offset in force then, UtcOfLocalNs from a wall time back to UTC. At builds the numbers for both,
// so only the call that receives a value decides whether it is an instant or a clock reading. The
// tests share no state and can run in any order, but they need a database that holds the zones
// they name.
constexpr std::int64_t kHourNs = 3600 * kNanosPerSecond;
constexpr std::int64_t kDayNs = 24 * kHourNs;

// Nanoseconds since 1970 of a date and hour, read as UTC (or as a wall time).
constexpr std::int64_t At(std::chrono::year_month_day date, std::int64_t hour, std::int64_t minute = 0) {
  // The day count is negative before 1970 and the hours still add forwards: 23:00 on 31 December
  // 1969 is -24 h + 23 h = -1 h.
  return std::chrono::sys_days{date}.time_since_epoch().count() * kDayNs + hour * kHourNs +
         minute * 60 * kNanosPerSecond;
}

TEST(NamedTimeZone, LondonChangesToSummerTimeAndBack) {
  const TimeZone london = TimeZone::Named("Europe/London");
  EXPECT_EQ(london.Name(), "Europe/London");
  struct Case {
    std::int64_t utcNs;
    std::int64_t offsetNs;
  };
  // The clocks go forward at 01:00 UTC on 28 March 2021 and back at 01:00 UTC on 31 October.
  const Case cases[] = {
      {At(2021y / 3 / 28, 0, 59), 0},         {At(2021y / 3 / 28, 1), kHourNs}, {At(2021y / 7 / 1, 12), kHourNs},
      {At(2021y / 10 / 31, 0, 59), kHourNs}, {At(2021y / 10 / 31, 1), 0},      {At(2021y / 1 / 1, 0), 0},
  };
  // The pairs at 00:59 and 01:00 pin each change to its exact instant: the minute before still has
  // the old offset, the change itself already the new one.
  for (const Case& c : cases) EXPECT_EQ(london.OffsetNs(c.utcNs), c.offsetNs) << c.utcNs;
}

TEST(NamedTimeZone, WallTimesInSkippedAndRepeatedHours) {
  const TimeZone london = TimeZone::Named("Europe/London");
  struct Case {
    const char* what;
    std::int64_t localNs;
    std::int64_t utcNs;
  };
  // A skipped wall time maps to the instant of the change, so 01:30 on 28 March gives 01:00 UTC. A
  // repeated one means its first pass, still on summer time: 01:30 on 31 October gives 00:30 UTC,
  // not 01:30.
  const Case cases[] = {
      {"before the skip", At(2021y / 3 / 28, 0, 30), At(2021y / 3 / 28, 0, 30)},
      {"in the skipped hour", At(2021y / 3 / 28, 1, 30), At(2021y / 3 / 28, 1)},
      {"after the skip", At(2021y / 3 / 28, 2), At(2021y / 3 / 28, 1)},
      {"noon of the short day", At(2021y / 3 / 28, 12), At(2021y / 3 / 28, 11)},
      {"in the repeated hour", At(2021y / 10 / 31, 1, 30), At(2021y / 10 / 31, 0, 30)},
      {"after the repeat", At(2021y / 10 / 31, 2), At(2021y / 10 / 31, 2)},
      {"noon of the long day", At(2021y / 10 / 31, 12), At(2021y / 10 / 31, 12)},
  };
  for (const Case& c : cases) EXPECT_EQ(london.UtcOfLocalNs(c.localNs), c.utcNs) << c.what;
}

TEST(NamedTimeZone, DaysAcrossTheChangesHave23And25Hours) {
  const TimeZone london = TimeZone::Named("Europe/London");
  const auto hoursOfDay = [&](std::chrono::year_month_day date) {
    const std::int64_t start = london.UtcOfLocalNs(At(date, 0));
    // Adding the day to sys_days carries over the month end, so 31 October ends at midnight on 1
    // November. In UTC it runs from 23:00 on the 30th to 00:00 on the 1st, 25 hours.
    const std::int64_t end = london.UtcOfLocalNs(At(std::chrono::sys_days{date} + std::chrono::days{1}, 0));
    return (end - start) / kHourNs;
  };
  EXPECT_EQ(hoursOfDay(2021y / 3 / 27), 24);
  EXPECT_EQ(hoursOfDay(2021y / 3 / 28), 23);
  EXPECT_EQ(hoursOfDay(2021y / 10 / 31), 25);
  // New York's changes fall on other dates.
  const TimeZone newYork = TimeZone::Named("America/New_York");
  EXPECT_EQ(newYork.OffsetNs(At(2021y / 3 / 28, 12)), -4 * kHourNs);
  EXPECT_EQ(newYork.OffsetNs(At(2021y / 11 / 8, 12)), -5 * kHourNs);
}

TEST(NamedTimeZone, SubsecondWallTimesKeepTheirFraction) {
  const TimeZone london = TimeZone::Named("Europe/London");
  // The 250 ns must come back unchanged. The second case is -1 h - 1 ns counted from 1970 and must
  // give -2 h - 1 ns, so the fraction has to survive below zero too.
  EXPECT_EQ(london.UtcOfLocalNs(At(2021y / 7 / 1, 12) + 250), At(2021y / 7 / 1, 11) + 250);
  // Before 1970, a nanosecond before the hour; London kept +01:00 all year then.
  EXPECT_EQ(london.UtcOfLocalNs(At(1969y / 12 / 31, 23) - 1), At(1969y / 12 / 31, 22) - 1);
}

TEST(NamedTimeZone, AnUnknownNameIsRefusedByName) {
  // "europe/london" differs from a real zone only in case and must still be refused.
  for (const char* name : {"Europe/Atlantis", "europe/london", "../../etc/passwd", "Mars/Olympus_Mons"}) {
    try {
      TimeZone::Named(name);
      ADD_FAILURE() << name << " was taken";
    } catch (const AnalysisError& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kBadArgument);
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace varnstead::analysis
