// Nights cut at local noon across the changes to and from summer time.
#include <gtest/gtest.h>

#include <chrono>

#include "analysis/nights/sleep.hpp"

namespace varnstead::analysis {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t At(std::chrono::year_month_day date, std::int64_t hour) {
  return std::chrono::sys_days{date}.time_since_epoch().count() * kNanosPerDay + hour * kNanosPerHour;
}

TEST(NightsInLocalTime, LondonNightsAcrossTheChangesHave23And25Hours) {
  struct Case {
    std::chrono::year_month_day firstEvening;
    std::int64_t hoursOfSecondNight;
  };
  const TimeZone london = TimeZone::Named("Europe/London");
  for (const Case c : {Case{2021y / 3 / 26, 23}, Case{2021y / 10 / 29, 25}}) {
    // Three days of a still arm from 10:00 UTC (before local noon) of the first evening's day.
    ArmAngles angles;
    for (std::int64_t t = At(c.firstEvening, 10); t < At(c.firstEvening, 10 + 72); t += kAngleEpochNs) {
      angles.epochs.push_back({t, 30.0, 125});
    }
    const std::vector<Night> nights = FindNights(angles, {}, london);
    ASSERT_EQ(nights.size(), 4u);
    const std::int64_t evening = std::chrono::sys_days{c.firstEvening}.time_since_epoch().count();
    for (std::size_t i = 0; i < nights.size(); ++i) {
      EXPECT_EQ(nights[i].date, evening - 1 + static_cast<std::int64_t>(i));
      // Local noon to local noon.
      EXPECT_EQ(LocalTimeNs(london, nights[i].startNs) % kNanosPerDay, 12 * kNanosPerHour);
      EXPECT_EQ(LocalTimeNs(london, nights[i].endNs) % kNanosPerDay, 12 * kNanosPerHour);
    }
    EXPECT_EQ(nights[1].endNs - nights[1].startNs, 24 * kNanosPerHour);
    EXPECT_EQ(nights[2].endNs - nights[2].startNs, c.hoursOfSecondNight * kNanosPerHour);
    EXPECT_EQ(nights[2].wornHours, static_cast<double>(c.hoursOfSecondNight));
  }
}

TEST(NightsInLocalTime, NightsStartAtTheGivenHour) {
  const TimeZone newYork = TimeZone::Named("America/New_York");
  ArmAngles angles;
  const std::int64_t from = At(2021y / 6 / 1, 0);
  for (std::int64_t t = from; t < from + 48 * kNanosPerHour; t += kAngleEpochNs) angles.epochs.push_back({t, 30.0, 125});
  NightOptions options;
  options.nightFromNs = 18 * kNanosPerHour;
  const std::vector<Night> nights = FindNights(angles, {}, newYork, options);
  ASSERT_FALSE(nights.empty());
  // 18:00 in New York in June is 22:00 UTC.
  EXPECT_EQ(nights[1].startNs, At(2021y / 6 / 1, 22));
}

}  // namespace
}  // namespace varnstead::analysis
