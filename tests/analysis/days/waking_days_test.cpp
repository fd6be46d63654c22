#include "analysis/days/waking_days.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kMinute = kNanosPerMinute;
constexpr std::int64_t kHour = kNanosPerHour;
constexpr std::int64_t kDay = kNanosPerDay;
constexpr std::int64_t kJune1 = 16587;  // a Monday
constexpr std::int64_t kStart = kJune1 * kDay;

ActivityOptions Minutes() {
  ActivityOptions options;
  options.epochNs = kMinute;
  return options;
}

// Four days of one-minute epochs from midnight UTC, worn unless told.
std::vector<ActivityEpoch> Series(const std::function<double(std::int64_t)>& enmo,
                                  const std::function<bool(std::int64_t)>& worn = {}) {
  std::vector<ActivityEpoch> series;
  for (std::int64_t t = kStart; t < kStart + 4 * kDay; t += kMinute) {
    series.push_back({t, enmo(t), 0, worn ? worn(t) : true, true});
  }
  return series;
}

Night JudgedNight(std::int64_t day, std::int64_t onsetNs, std::int64_t wakeNs, std::int64_t asleepUntilNs) {
  Night night;
  night.date = kJune1 + day;
  night.judged = true;
  night.onsetNs = onsetNs;
  night.wakeNs = wakeNs;
  night.sleepBouts = {{onsetNs, asleepUntilNs}};
  return night;
}

std::int64_t At(int day, double hour) { return kStart + day * kDay + static_cast<std::int64_t>(hour * kHour); }

// Nights from 23:00 to 07:00, but the second's wake is late: awake and
// moderately active in bed from 07:27 to 08:00. Days of light activity
// (50 mg) with MVPA spells (150 mg) of 12, 7 and 3 minutes on the second.
std::vector<Night> Nights() {
  return {JudgedNight(0, At(0, 23), At(1, 7), At(1, 7)), JudgedNight(1, At(1, 23), At(2, 8), At(2, 7.45)),
          JudgedNight(2, At(2, 23), At(3, 7), At(3, 7))};
}

double Level(std::int64_t t) {
  for (const Night& night : Nights()) {
    if (t >= night.onsetNs && t < night.wakeNs) return t < night.sleepBouts[0].endNs ? 0 : 150;
  }
  const double minute = static_cast<double>(t - At(1, 0)) / kMinute;
  const bool mvpa = (minute >= 12 * 60 && minute < 12 * 60 + 12) || (minute >= 15 * 60 && minute < 15 * 60 + 7) ||
                    (minute >= 16 * 60 && minute < 16 * 60 + 3);
  return mvpa ? 150 : 50;
}

TEST(WakingDaysTest, ALateWakeCountsItsActivityInBedAsTheSleepPeriods) {
  const std::vector<ActivityEpoch> series = Series(Level);
  const std::vector<WakingDay> days =
      WakingDays(series, Nights(), TimeZone::Utc(), DayWindow::kWakingToWaking, Minutes());
  ASSERT_EQ(days.size(), 2u);
  const WakingDay& day = days[0];
  // From the first night's wake to the second's, which the row reports.
  EXPECT_EQ(day.date, kJune1 + 1);
  EXPECT_EQ((day.startNs - kStart) / kMinute, (At(1, 7) - kStart) / kMinute);
  EXPECT_EQ(day.endNs, At(2, 8));
  EXPECT_EQ(day.onsetNs, At(1, 23));
  EXPECT_EQ(day.wakeNs, At(2, 8));
  EXPECT_EQ(day.sptMinutes, 9 * 60);
  EXPECT_EQ(day.dayMinutes, 25 * 60 - 9 * 60);
  EXPECT_EQ(day.sptSleepMinutes, 8 * 60 + 27);
  EXPECT_EQ(day.sptWake[2], 33);  // moderate, in the sleep period: not MVPA
  EXPECT_EQ(day.mvpa.minutes, (std::array<double, 3>{12, 7, 3}));
  EXPECT_EQ(day.mvpa.count, (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ(day.dayTotal, (BandTimes{0, 960 - 22, 22, 0}));
  // Light between the spells, each stretch a bout of 10 minutes and more.
  EXPECT_EQ(day.light.minutes[0], 960 - 22);
  EXPECT_EQ(day.light.count[0], 4);
  EXPECT_EQ(day.dayUnbouted, (BandTimes{0, 0, 0, 0}));
  EXPECT_EQ(day.nonwearPercentDay, 0);
  EXPECT_DOUBLE_EQ(day.enmoDayMg, (938 * 50.0 + 22 * 150) / 960);
  EXPECT_TRUE(day.valid);
  EXPECT_EQ(days[1].startNs, At(2, 8));
  EXPECT_EQ(days[1].mvpa.minutes, (std::array<double, 3>{0, 0, 0}));
}

TEST(WakingDaysTest, InactivityBoutsAreOfNinetyPercentAndTakeNoEpochOfAnEarlierBout) {
  // Waking time at 10 mg, but for one light minute every ten minutes from
  // 12:00 to 13:00 of the second day: 90 % under 40 mg in every 30 minutes.
  const auto level = [](std::int64_t t) {
    for (const Night& night : Nights()) {
      if (t >= night.onsetNs && t < night.wakeNs) return 0.0;
    }
    const std::int64_t minute = (t - At(1, 12)) / kMinute;
    return t >= At(1, 12) && t < At(1, 13) && minute % 10 == 9 ? 50.0 : 10.0;
  };
  const std::vector<WakingDay> days =
      WakingDays(Series(level), Nights(), TimeZone::Utc(), DayWindow::kWakingToWaking, Minutes());
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].inactive.minutes[0], days[0].dayMinutes);  // the light minutes inside the bouts count
  EXPECT_EQ(days[0].light.minutes, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(days[0].dayTotal[1], 6);
}

TEST(WakingDaysTest, MidnightToMidnightDaysReportTheLastOnsetAndFirstWakeAndNeed23Hours) {
  // The fourth day is not worn 09:00-19:00: 10 of its 17 waking hours.
  const std::vector<ActivityEpoch> series =
      Series(Level, [](std::int64_t t) { return !(t >= At(3, 9) && t < At(3, 19)); });
  const std::vector<WakingDay> days =
      WakingDays(series, Nights(), TimeZone::Utc(), DayWindow::kMidnightToMidnight, Minutes());
  ASSERT_EQ(days.size(), 4u);
  const WakingDay& third = days[2];
  EXPECT_EQ(third.startNs, At(2, 0));
  EXPECT_EQ(third.endNs, At(3, 0));
  EXPECT_TRUE(third.hasOnset && third.hasWake);
  EXPECT_EQ(third.onsetNs, At(2, 23));
  EXPECT_EQ(third.wakeNs, At(2, 8));
  EXPECT_EQ(third.sptMinutes, 8 * 60 + 60);
  EXPECT_TRUE(third.valid);
  EXPECT_FALSE(days[0].hasWake);
  EXPECT_EQ(days[0].sptMinutes, 60);
  EXPECT_TRUE(days[0].valid);
  EXPECT_FALSE(days[3].hasOnset);
  EXPECT_NEAR(days[3].nonwearPercentDay, 100.0 * 600 / 1020, 1e-9);
  EXPECT_FALSE(days[3].valid);
}

TEST(WakingDaysTest, WakingWindowsJoinOnlyNightsOfFollowingDates) {
  std::vector<Night> nights = Nights();
  nights.erase(nights.begin() + 1);
  nights.push_back(JudgedNight(1, At(1, 23), At(2, 8), At(2, 8)));
  nights.back().judged = false;
  EXPECT_TRUE(WakingDays(Series(Level), nights, TimeZone::Utc(), DayWindow::kWakingToWaking, Minutes()).empty());
  EXPECT_TRUE(WakingDays(Series(Level), Nights(), TimeZone::Utc(), DayWindow::kCalendar, Minutes()).empty());
}

TEST(QuantileTest, LinearBetweenOrderStatistics) {
  EXPECT_EQ(QuantileOf({4, 1, 3, 2}, 0.5), 2.5);
  EXPECT_EQ(QuantileOf({4, 1, 3, 2}, 1), 4);
  EXPECT_EQ(QuantileOf({4, 1, 3, 2}, 0), 1);
  EXPECT_DOUBLE_EQ(QuantileOf({0, 10}, 0.75), 7.5);
  EXPECT_TRUE(std::isnan(QuantileOf({}, 0.5)));
}

}  // namespace
}  // namespace varnstead::analysis
