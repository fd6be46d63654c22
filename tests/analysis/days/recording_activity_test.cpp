#include "analysis/days/recording_activity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "activity_fixture.hpp"
#include "analysis/days/activity_table.hpp"

namespace varnstead::analysis {
namespace {

using testing::MinuteEpochs;
using testing::MinuteOptions;

constexpr std::int64_t kMinute = kNanosPerMinute;
constexpr std::int64_t kHour = kNanosPerHour;
constexpr std::int64_t kJune1 = 16587;  // 2015-06-01, a Monday, in days since 1970
constexpr std::int64_t kJune1Ns = kJune1 * kNanosPerDay;

// Hourly means from hour 0 of the first day, one after another.
std::vector<HourMean> Hours(const std::vector<double>& means) {
  std::vector<HourMean> hours;
  for (std::size_t i = 0; i < means.size(); ++i) {
    hours.push_back({kJune1Ns + static_cast<std::int64_t>(i) * kHour, static_cast<int>(i % 24), means[i]});
  }
  return hours;
}

std::vector<double> Days(int days, const std::function<double(int hour)>& hourly) {
  std::vector<double> means;
  for (int day = 0; day < days; ++day) {
    for (int h = 0; h < 24; ++h) means.push_back(hourly(h));
  }
  return means;
}

TEST(RhythmTest, TheSameDayOverAndOverIsPerfectlyStable) {
  const auto hours = Hours(Days(7, [](int h) { return h < 7 ? 5.0 : 20.0 + h; }));
  const Rhythm rhythm = RhythmOf(hours);
  EXPECT_NEAR(rhythm.interdailyStability, 1.0, 1e-12);
}

TEST(RhythmTest, ARecordingThatEndsWithinADayStaysWithinOne) {
  // A day and a half of the same day: the hours of the morning are seen
  // twice, those of the afternoon once, and the day is still the same.
  std::vector<double> means = Days(2, [](int h) { return h < 7 ? 5.0 : 20.0 + h; });
  means.resize(36);
  EXPECT_NEAR(RhythmOf(Hours(means)).interdailyStability, 1.0, 1e-12);
}

TEST(RhythmTest, AlternatingHoursVaryMost) {
  // x̄ = 5, every deviation 5, every step 10: IV = N 100 (N - 1) / ((N - 1) N 25).
  const Rhythm rhythm = RhythmOf(Hours(Days(3, [](int h) { return h % 2 == 0 ? 0.0 : 10.0; })));
  EXPECT_EQ(rhythm.intradailyVariability, 4.0);
  EXPECT_NEAR(rhythm.interdailyStability, 1.0, 1e-12);
}

TEST(RhythmTest, DaysThatDifferWhollyHaveNoStability) {
  std::vector<double> means(24, 10.0);
  means.insert(means.end(), 24, 0.0);
  const Rhythm rhythm = RhythmOf(Hours(means));
  EXPECT_EQ(rhythm.interdailyStability, 0.0);
  EXPECT_DOUBLE_EQ(rhythm.intradailyVariability, 48.0 * 100 / (47 * 48 * 25.0));  // one step of 10
}

TEST(RhythmTest, OnlyHoursThatFollowOneAnotherMakeSteps) {
  std::vector<HourMean> hours = Hours({0, 10, 0, 10});
  hours[2].startNs += kHour;  // an hour missing before the third
  hours[3].startNs += kHour;
  hours[2].hourOfDay = 3;
  hours[3].hourOfDay = 4;
  // Steps 10 and 10 over two pairs, deviations 25 each: 4 * 200 / (2 * 100).
  EXPECT_EQ(RhythmOf(hours).intradailyVariability, 4.0);
  EXPECT_TRUE(std::isnan(RhythmOf(Hours({3, 3, 3})).interdailyStability));  // no variation at all
}

TEST(RhythmTest, CasesWorkedByHand) {
  // Day one 0 mg until noon and 10 mg after, day two 2 and 12 mg.
  const auto twoDays = [](std::size_t hours) {
    std::vector<double> means = Days(1, [](int h) { return h < 12 ? 0.0 : 10.0; });
    const std::vector<double> second = Days(1, [](int h) { return h < 12 ? 2.0 : 12.0; });
    means.insert(means.end(), second.begin(), second.end());
    means.resize(hours);
    return means;
  };
  struct Case {
    const char* what;
    std::vector<double> means;
    double stability, variability;
    std::size_t hourMissingBefore = 0;  // none when 0
  };
  const Case cases[] = {
      // x̄ = 6, Σ(x - x̄)² = 12 (36 + 16 + 16 + 36) = 1248; the hours of the
      // day 1 and 11 mg, 2 × 24 × 25 = 1200; steps 10, -8, 10.
      {"two days", twoDays(48), 1200.0 / 1248, 48.0 * 264 / (47 * 1248.0)},
      // Ending at noon: x̄ = 4, Σ(x - x̄)² = 12 (16 + 36 + 4) = 672; the
      // morning hours seen twice (1 mg), the afternoon's once (10 mg):
      // 12 × 2 × 9 + 12 × 36 = 648; steps 10, -8.
      {"a day and a half", twoDays(36), 648.0 / 672, 36.0 * 164 / (35 * 672.0)},
      // x̄ = 10, Σ(x - x̄)² = 200; no step across the missing hour: 10 and 10 over two pairs.
      {"an hour missing", {0, 10, 10, 20}, 1, 4.0 * 200 / (2 * 200.0), 2},
  };
  for (const Case& c : cases) {
    std::vector<HourMean> hours = Hours(c.means);
    for (std::size_t i = c.hourMissingBefore; c.hourMissingBefore > 0 && i < hours.size(); ++i) {
      hours[i].startNs += kHour;
      ++hours[i].hourOfDay;
    }
    const Rhythm rhythm = RhythmOf(hours);
    EXPECT_NEAR(rhythm.interdailyStability, c.stability, 1e-12) << c.what;
    EXPECT_NEAR(rhythm.intradailyVariability, c.variability, 1e-12) << c.what;
  }
}

TEST(RelativeAmplitudeTest, OfTheLeastAndMostActive) {
  EXPECT_EQ(RelativeAmplitude(10, 30), 0.5);
  EXPECT_EQ(RelativeAmplitude(0, 30), 1.0);
  EXPECT_TRUE(std::isnan(RelativeAmplitude(0, 0)));
  EXPECT_TRUE(std::isnan(RelativeAmplitude(kNoValue, 30)));
}

TEST(CalendarDayTest, DaysBeginAtLocalMidnight) {
  const TimeZone behind = TimeZone::FixedOffset(-(5 * 3600 + 30 * 60));
  const CalendarDay day = CalendarDayOf(behind, kJune1Ns + 3 * kHour);  // 2015-05-31T21:30 local
  EXPECT_EQ(day.date, kJune1 - 1);
  EXPECT_EQ(day.startNs, kJune1Ns - kNanosPerDay + 5 * kHour + 30 * kMinute);
  EXPECT_EQ(day.endNs - day.startNs, kNanosPerDay);
  EXPECT_EQ(WeekdayText(kJune1), "Mon");
  EXPECT_EQ(WeekdayText(kJune1 - 1), "Sun");
  EXPECT_TRUE(IsWeekend(kJune1 - 1));
  EXPECT_FALSE(IsWeekend(kJune1));
  EXPECT_EQ(DateText(kJune1 - 1), "2015-05-31");
}

// Two days at +02:00: 2 mg from 01:00 to 06:00 local, 200 mg from 08:00 to
// 18:00, 50 mg otherwise; on the second day the device is off from 20:00.
TEST(ActivityCollectorTest, LeastAndMostActiveHoursOfADesignedDay) {
  const TimeZone zone = TimeZone::FixedOffset(2 * 3600);
  ActivityCollector collector(MinuteOptions(), zone);
  const auto level = [&](std::int64_t utc) {
    const std::int64_t local = (utc + 2 * kHour) % kNanosPerDay;
    if (local >= kHour && local < 6 * kHour) return 2.0;
    if (local >= 8 * kHour && local < 18 * kHour) return 200.0;
    return 50.0;
  };
  const std::int64_t midnight = kJune1Ns - 2 * kHour;
  for (Epoch epoch : MinuteEpochs(midnight, midnight + 2 * kNanosPerDay, level)) {
    epoch.nonwear = epoch.startNs >= midnight + kNanosPerDay + 20 * kHour;
    collector.Add(epoch);
  }
  const RecordingActivity activity = collector.Finish();
  ASSERT_EQ(activity.days.size(), 2u);
  for (const DayOutcomes& day : activity.days) {
    EXPECT_EQ(day.l5.meanMg, 2);
    EXPECT_EQ(LocalTimeOfDayText(day.l5.startNs, zone), "01:00:00");
    EXPECT_EQ(day.m10h.meanMg, 200);
    EXPECT_EQ(LocalTimeOfDayText(day.m10h.startNs, zone), "08:00:00");
    EXPECT_EQ(day.mvpaMinutes, 600);
    EXPECT_EQ(day.mvpaBoutMinutes, 600);
  }
  EXPECT_EQ(activity.days[0].hoursWorn, 24);
  EXPECT_EQ(activity.days[1].hoursWorn, 20);
  EXPECT_TRUE(activity.days[1].valid);
  // The profile of the two valid days.
  EXPECT_EQ(activity.l5.meanMg, 2);
  EXPECT_EQ(activity.l5StartOfDayNs, kHour);
  EXPECT_EQ(activity.m10h.meanMg, 200);
  EXPECT_EQ(activity.m10hStartOfDayNs, 8 * kHour);
  EXPECT_EQ(activity.relativeAmplitude, 198.0 / 202.0);
  EXPECT_EQ(activity.hoursInRhythm, 44u);
}

TEST(ActivityCollectorTest, AnHourJoinsTheRhythmOnlyWhenWornThroughout) {
  // Two days of minutes at UTC; 05:30 of the first day not worn, or missing.
  enum class Minute { kWorn, kNotWorn, kMissing };
  for (const Minute minute : {Minute::kWorn, Minute::kNotWorn, Minute::kMissing}) {
    ActivityCollector collector(MinuteOptions(), TimeZone::Utc());
    for (Epoch epoch : MinuteEpochs(kJune1Ns, kJune1Ns + 2 * kNanosPerDay, [](std::int64_t) { return 30.0; })) {
      const bool odd = epoch.startNs == kJune1Ns + 5 * kHour + 30 * kMinute;
      if (odd && minute == Minute::kMissing) continue;
      epoch.nonwear = odd && minute == Minute::kNotWorn;
      collector.Add(epoch);
    }
    EXPECT_EQ(collector.Finish().hoursInRhythm, minute == Minute::kWorn ? 48u : 47u) << static_cast<int>(minute);
  }
}

// Three days at UTC, the first two as in the designed day above; on the
// second 01:00-03:00 is off the wrist (1000 mg of handling), the third is
// worn only 12:00-20:00 at 500 mg and is not valid. The profile is that of
// the worn epochs of the valid days.
TEST(ActivityCollectorTest, TheProfileHoldsOnlyTheWornEpochsOfValidDays) {
  ActivityCollector collector(MinuteOptions(), TimeZone::Utc());
  const auto level = [](std::int64_t utc) {
    const std::int64_t day = (utc - kJune1Ns) / kNanosPerDay, local = (utc - kJune1Ns) % kNanosPerDay;
    if (day == 2 || (day == 1 && local >= kHour && local < 3 * kHour)) return day == 2 ? 500.0 : 1000.0;
    if (local >= kHour && local < 6 * kHour) return 2.0;
    if (local >= 8 * kHour && local < 18 * kHour) return 200.0;
    return 50.0;
  };
  for (Epoch epoch : MinuteEpochs(kJune1Ns, kJune1Ns + 3 * kNanosPerDay, level)) {
    const std::int64_t day = (epoch.startNs - kJune1Ns) / kNanosPerDay;
    const std::int64_t local = (epoch.startNs - kJune1Ns) % kNanosPerDay;
    epoch.nonwear = (day == 1 && local >= kHour && local < 3 * kHour) ||
                    (day == 2 && (local < 12 * kHour || local >= 20 * kHour));
    collector.Add(epoch);
  }
  const RecordingActivity activity = collector.Finish();
  ASSERT_EQ(activity.days.size(), 3u);
  EXPECT_FALSE(activity.days[2].valid);
  EXPECT_EQ(activity.l5.meanMg, 2);
  EXPECT_EQ(activity.l5StartOfDayNs, kHour);
  EXPECT_EQ(activity.m10h.meanMg, 200);
  EXPECT_EQ(activity.m10hStartOfDayNs, 8 * kHour);
}

// Three days at UTC of 30 mg but 09:00-12:00: 90 mg on the first, 150 mg
// on the third, and on the second the device off the wrist (0 mg, invalid).
TEST(ActivityCollectorTest, ADayWithThreeHoursOffTheWristTakesThemFromTheOtherDays) {
  ActivityCollector collector(MinuteOptions(), TimeZone::Utc());
  const auto level = [](std::int64_t utc) {
    const std::int64_t day = (utc - kJune1Ns) / kNanosPerDay, local = (utc - kJune1Ns) % kNanosPerDay;
    if (local < 9 * kHour || local >= 12 * kHour) return 30.0;
    return day == 0 ? 90.0 : day == 1 ? 0.0 : 150.0;
  };
  for (const Epoch& epoch : MinuteEpochs(kJune1Ns, kJune1Ns + 3 * kNanosPerDay, level)) collector.Add(epoch);
  const std::int64_t offNs = kJune1Ns + kNanosPerDay + 9 * kHour;
  const std::vector<Period> invalid = {{offNs, offNs + 3 * kHour}};
  const RecordingActivity activity = collector.Finish(invalid);
  ASSERT_EQ(activity.days.size(), 3u);
  const DayOutcomes& off = activity.days[1];
  EXPECT_EQ(off.hoursRecorded, 24);
  EXPECT_EQ(off.hoursWorn, 21);
  EXPECT_TRUE(off.valid);
  // The three hours take (90 + 150) / 2 = 120 mg: moderate.
  EXPECT_DOUBLE_EQ(off.enmoMg, (21 * 60 * 30.0 + 180 * 120.0) / 1440);
  EXPECT_EQ(off.enmoWornMg, 30);
  EXPECT_EQ(off.bands.moderate, 180);
  EXPECT_EQ(off.bands.inactive, 21 * 60);
  EXPECT_EQ(off.mvpaBoutsOf[2], 180);
  EXPECT_EQ(off.m5h.meanMg, (3 * 120.0 + 2 * 30) / 5);
  EXPECT_EQ(activity.days[0].enmoMg, activity.days[0].enmoWornMg);
}

// From 07:00 UTC of one day to the end of the next, 100 mg 07:00-14:00
// and nothing otherwise.
TEST(ActivityCollectorTest, AShortFirstDayIsPaddedAtItsOwnClockTime) {
  ActivityCollector collector(MinuteOptions(), TimeZone::Utc());
  const auto level = [](std::int64_t utc) {
    const std::int64_t local = (utc - kJune1Ns) % kNanosPerDay;
    return local >= 7 * kHour && local < 14 * kHour ? 100.0 : 0.0;
  };
  for (const Epoch& epoch : MinuteEpochs(kJune1Ns + 7 * kHour, kJune1Ns + 2 * kNanosPerDay, level)) {
    collector.Add(epoch);
  }
  const RecordingActivity activity = collector.Finish();
  ASSERT_EQ(activity.days.size(), 2u);
  const DayOutcomes& first = activity.days[0];
  EXPECT_EQ(first.hoursRecorded, 17);
  // 00:00-07:00 takes the second day's night, not the first hours recorded.
  EXPECT_DOUBLE_EQ(first.enmoMg, 7 * 100.0 / 24);
  EXPECT_EQ(first.bands.moderate, 7 * 60);
  // M5 of 100 mg from 07:00 .. 09:00, of which the middle.
  EXPECT_EQ(first.m5h.meanMg, 100);
  EXPECT_EQ(first.m5h.startNs, kJune1Ns + 8 * kHour);
  EXPECT_EQ(activity.days[1].enmoMg, first.enmoMg);
}

// Twelve hours, 06:00-18:00 at 50 mg, with 08:00-09:00 invalid (0 mg): one
// 24-hour block has no other day to take time from.
TEST(ActivityCollectorTest, ARecordingOfOneBlockKeepsItsMeasuredValues) {
  ActivityCollector collector(MinuteOptions(), TimeZone::Utc());
  const auto level = [](std::int64_t utc) {
    const std::int64_t local = (utc - kJune1Ns) % kNanosPerDay;
    return local >= 8 * kHour && local < 9 * kHour ? 0.0 : 50.0;
  };
  for (const Epoch& epoch : MinuteEpochs(kJune1Ns + 6 * kHour, kJune1Ns + 18 * kHour, level)) collector.Add(epoch);
  const std::vector<Period> invalid = {{kJune1Ns + 8 * kHour, kJune1Ns + 9 * kHour}};
  const RecordingActivity activity = collector.Finish(invalid);
  ASSERT_EQ(activity.days.size(), 1u);
  EXPECT_EQ(activity.days[0].hoursWorn, 11);
  EXPECT_DOUBLE_EQ(activity.days[0].enmoMg, 11 * 50.0 / 24);  // the hours outside it padded with nothing
  EXPECT_EQ(activity.days[0].enmoWornMg, 50);
}

}  // namespace
}  // namespace varnstead::analysis
