#include "analysis/nights/night_timing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kMinuteNs = kNanosPerMinute;

// A judged night of the evening `date` with onset and wake at minutes after
// that evening's midnight (UTC), asleep throughout.
Night JudgedNight(std::int64_t date, std::int64_t onsetMinute, std::int64_t wakeMinute, double sri = NAN) {
  Night night;
  night.date = date;
  night.judged = true;
  night.onsetNs = night.windowOnsetNs = date * kNanosPerDay + onsetMinute * kMinuteNs;
  night.wakeNs = night.windowWakeNs = date * kNanosPerDay + wakeMinute * kMinuteNs;
  night.midpointNs = night.onsetNs + (night.wakeNs - night.onsetNs) / 2;
  night.sptHours = night.sleepHours = static_cast<double>(wakeMinute - onsetMinute) / 60;
  night.sri = sri;
  night.sriFractionValid = std::isnan(sri) ? NAN : 1.0;
  return night;
}

TEST(NightTiming, ClockTimesAreAveragedOnTheCircleAndDeviateTheShortWayRound) {
  // Onsets at 23:30 and 00:30: the mean is midnight, not noon, and each is
  // 30 minutes from it. A night not judged counts for nothing.
  Night restless = JudgedNight(2, 20 * 60, 22 * 60);
  restless.judged = false;
  const std::vector<Night> nights = {JudgedNight(0, 23 * 60 + 30, 31 * 60), JudgedNight(1, 24 * 60 + 30, 31 * 60, 80),
                                     restless};
  const NightTiming timing = TimingOfJudgedNights(nights, TimeZone::Utc());
  EXPECT_EQ(timing.judged, 2u);
  EXPECT_DOUBLE_EQ(timing.onsetOfDayNs.mean, 0.0);
  EXPECT_NEAR(timing.onsetOfDayNs.sd, std::sqrt(2 * 30.0 * 30.0), 1e-9);
  EXPECT_NEAR(timing.wakeOfDayNs.mean, 7.0 * kNanosPerHour, 1e3);
  EXPECT_NEAR(timing.wakeOfDayNs.sd, 0.0, 1e-6);
  EXPECT_NEAR(timing.sptHours.mean, 7.0, 1e-12);
  EXPECT_NEAR(timing.sptHours.sd, std::sqrt(0.5), 1e-12);  // 7.5 and 6.5 hours
  EXPECT_NEAR(timing.windowHours.mean, 7.0, 1e-12);
  // Only the second night has an index.
  EXPECT_DOUBLE_EQ(timing.sri, 80);
  EXPECT_DOUBLE_EQ(timing.sriFractionValid, 1);
  // In a zone an hour ahead the clock times are an hour later.
  EXPECT_NEAR(TimingOfJudgedNights(nights, TimeZone::FixedOffset(3600)).onsetOfDayNs.mean, 1.0 * kNanosPerHour, 1e3);
}

TEST(NightTiming, TooFewNightsGiveNoValue) {
  const NightTiming none = TimingOfJudgedNights({}, TimeZone::Utc());
  EXPECT_TRUE(std::isnan(none.onsetOfDayNs.mean) && std::isnan(none.sptHours.mean) && std::isnan(none.sri));
  const NightTiming one = TimingOfJudgedNights({JudgedNight(0, 23 * 60, 31 * 60)}, TimeZone::Utc());
  EXPECT_NEAR(one.onsetOfDayNs.mean, 23.0 * kNanosPerHour, 1e3);
  EXPECT_TRUE(std::isnan(one.onsetOfDayNs.sd) && std::isnan(one.sptHours.sd));
  // Onsets twelve hours apart cancel out: no mean clock time.
  const NightTiming opposite =
      TimingOfJudgedNights({JudgedNight(0, 23 * 60, 31 * 60), JudgedNight(1, 11 * 60, 19 * 60)}, TimeZone::Utc());
  EXPECT_TRUE(std::isnan(opposite.onsetOfDayNs.mean));
}

}  // namespace
}  // namespace varnstead::analysis
