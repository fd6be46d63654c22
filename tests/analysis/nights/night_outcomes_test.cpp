// Known answers of the nights over recordings of several days, where an
// invalid epoch takes the angle of the other days at its time of day: the
// brief turns that make no awakening, a night partly off the wrist or
// without samples, a day sleeper, a night with no window of its own, and a
// diary's window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "analysis/nights/sleep.hpp"

namespace varnstead::analysis {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kMinuteNs = kNanosPerMinute, kHourNs = kNanosPerHour, kSecondNs = kNanosPerSecond;
constexpr std::int64_t kEpochNs = kAngleEpochNs;

const std::int64_t kFirstNoon = std::chrono::sys_days{2021y / 6 / 1}.time_since_epoch().count() * kNanosPerDay +
                                12 * kHourNs;

double Moving(std::int64_t t) { return (t / kEpochNs) % 2 == 0 ? 20.0 : -20.0; }

// `days` days from the first noon, at angleAt of each epoch's start; epochs
// for which it gives NaN hold no samples.
ArmAngles Days(int days, const std::function<double(std::int64_t)>& angleAt) {
  ArmAngles angles;
  for (std::int64_t t = kFirstNoon; t < kFirstNoon + days * kNanosPerDay; t += kEpochNs) {
    const double angle = angleAt(t);
    if (angle == angle) angles.epochs.push_back({t, angle, 125});
  }
  return angles;
}

// Hours since midnight of t, on the UTC clock.
double ClockHours(std::int64_t t) {
  return static_cast<double>(t - (t / kNanosPerDay) * kNanosPerDay) / static_cast<double>(kHourNs);
}

// Asleep at 30° from 23:00 to 07:00, moving otherwise.
double Sleeper(std::int64_t t) {
  const double hour = ClockHours(t);
  return hour >= 23 || hour < 7 ? 30.0 : Moving(t);
}

// The night of date 1 (the second evening): its 23:00 and next 07:00.
const std::int64_t kSecondNight = kFirstNoon + kNanosPerDay + 11 * kHourNs;
const std::int64_t kSecondMorning = kSecondNight + 8 * kHourNs;

TEST(NightOutcomes, BriefTurnsMakeNoAwakeningAndALongerExcursionOne) {
  // On the second night from 03:00 (index k): a turn of `epochs` epochs to
  // `to` degrees and back, or a step to 45° for the rest of the night.
  struct Case {
    const char* what;
    int epochs;
    bool back;
    double wasoEpochs;
    int awakenings;
  };
  const Case cases[] = {
      {"a single-epoch turn joins its neighbours' bouts", 1, true, 0, 0},
      {"a posture step: two bouts that touch", 1, false, 0, 0},
      {"a two-epoch excursion leaves one epoch awake", 2, true, 1, 1},
      {"a cluster of changes leaves all but the epoch before the last awake", 6, true, 5, 1},
  };
  const std::int64_t turn = kSecondNight + 4 * kHourNs;
  for (const Case& c : cases) {
    const ArmAngles angles = Days(3, [&](std::int64_t t) {
      if (t < turn || t >= kSecondMorning) return Sleeper(t);
      if (!c.back) return 45.0;
      const std::int64_t into = (t - turn) / kEpochNs;
      // A cluster: every epoch of the excursion changes by more than 5°.
      return into < c.epochs ? 45.0 + 10.0 * static_cast<double>(into % 2) : 30.0;
    });
    const std::vector<Night> nights = FindNights(angles, {}, TimeZone::Utc());
    ASSERT_EQ(nights.size(), 3u) << c.what;
    const Night& night = nights[1];
    ASSERT_TRUE(night.judged) << c.what << ": " << night.reason;
    EXPECT_EQ(night.onsetNs, kSecondNight - kEpochNs) << c.what;
    EXPECT_EQ(night.wakeNs, kSecondMorning) << c.what;
    EXPECT_DOUBLE_EQ(night.wasoMinutes, c.wasoEpochs * 5 / 60) << c.what;
    EXPECT_EQ(night.awakenings, c.awakenings) << c.what;
  }
}

TEST(NightOutcomes, InvalidHoursInsideANightAreWakeAfterSleepOnset) {
  // The second night's 01:00-04:00 on a table (flat, in a non-wear period)
  // or without samples: those hours take the other nights' 30°, so that the
  // window spans the night and its bouts the hours either side; the three
  // hours are WASO and the night's invalid eighth is told.
  const std::int64_t from = kSecondNight + 2 * kHourNs, to = from + 3 * kHourNs;
  for (const bool gap : {false, true}) {
    const ArmAngles angles = Days(3, [&](std::int64_t t) {
      if (t >= from && t < to) return gap ? std::numeric_limits<double>::quiet_NaN() : 0.0;
      return Sleeper(t);
    });
    std::vector<Period> nonwear;
    if (!gap) nonwear.push_back({from, to});
    const Night night = FindNights(angles, nonwear, TimeZone::Utc())[1];
    ASSERT_TRUE(night.judged) << gap << ": " << night.reason;
    EXPECT_EQ(night.guider, "HDCZA");
    EXPECT_EQ(night.windowOnsetNs, kSecondNight) << gap;
    EXPECT_EQ(night.windowWakeNs, kSecondMorning - kEpochNs) << gap;
    EXPECT_EQ(night.onsetNs, kSecondNight - kEpochNs) << gap;
    EXPECT_EQ(night.wakeNs, kSecondMorning) << gap;
    ASSERT_EQ(night.sleepBouts.size(), 2u) << gap;
    EXPECT_EQ(night.sleepBouts[0].endNs, from) << gap;
    EXPECT_EQ(night.sleepBouts[1].startNs, to) << gap;
    EXPECT_DOUBLE_EQ(night.wasoMinutes, 180.0) << gap;
    EXPECT_EQ(night.awakenings, 1) << gap;
    EXPECT_DOUBLE_EQ(night.invalidMinutes, 180.0) << gap;
    EXPECT_DOUBLE_EQ(night.fractionInvalid, 0.125) << gap;
    EXPECT_DOUBLE_EQ(night.wornHours, 21.0) << gap;
    EXPECT_DOUBLE_EQ(night.nonwearMinutes, gap ? 0.0 : 180.0) << gap;
  }
}

TEST(NightOutcomes, GuidersFromTheDataAndTheirReasons) {
  struct Case {
    const char* what;
    std::function<double(std::int64_t)> angleAt;
    const char* guider;
    std::int64_t onsetNs, wakeNs;  // the second night's window
    const char* reason;
  };
  const std::int64_t nextMorning = kFirstNoon + 2 * kNanosPerDay - 4 * kHourNs;  // 08:00 after the second night
  const Case cases[] = {
      {"a day sleeper's window is looked for again 6 hours later",
       [](std::int64_t t) { return ClockHours(t) >= 8 && ClockHours(t) < 16 ? 30.0 : Moving(t); }, "HDCZA",
       nextMorning, nextMorning + 8 * kHourNs - kEpochNs, ""},
      {"a night moving throughout takes the others' window and is not judged",
       [](std::int64_t t) { return t >= kSecondNight - 2 * kHourNs && t < kSecondMorning + 2 * kHourNs ? Moving(t) : Sleeper(t); },
       "mean of other nights", kSecondNight, kSecondMorning - kEpochNs, "no sleep in the window"},
  };
  for (const Case& c : cases) {
    const std::vector<Night> nights = FindNights(Days(4, c.angleAt), {}, TimeZone::Utc());
    ASSERT_EQ(nights.size(), 4u) << c.what;
    const Night& night = nights[1];
    EXPECT_EQ(night.guider, c.guider) << c.what;
    EXPECT_EQ(night.windowOnsetNs, c.onsetNs) << c.what << " " << (night.windowOnsetNs - c.onsetNs) / kSecondNs;
    EXPECT_EQ(night.windowWakeNs, c.wakeNs) << c.what << " " << (night.windowWakeNs - c.wakeNs) / kSecondNs;
    EXPECT_EQ(night.reason, c.reason) << c.what;
    EXPECT_EQ(night.judged, std::string(c.reason).empty()) << c.what;
  }
  // Moving throughout: no window, none from other nights.
  const Night restless = FindNights(Days(2, Moving), {}, TimeZone::Utc())[0];
  EXPECT_EQ(restless.guider, "");
  EXPECT_FALSE(restless.judged);
  EXPECT_EQ(restless.reason, "no sleep period window");
}

TEST(NightOutcomes, ADiaryNightIsItsGuider) {
  // The diary's clock times placed on the second night (its evening is date
  // 2021-06-02): before noon is the next day, a day sleeper's wake before
  // 18:00 the day after its onset.
  struct Case {
    int onsetHour, onsetMinute, wakeHour, wakeMinute;
    double onsetAfterEvening, wakeAfterEvening;  // hours after the evening's midnight
  };
  const std::int64_t evening = kFirstNoon + kNanosPerDay - 12 * kHourNs;  // 2021-06-02T00:00
  const std::int64_t date = evening / kNanosPerDay;
  for (const Case c : {Case{23, 30, 6, 30, 23.5, 30.5}, Case{1, 0, 9, 0, 25, 33}, Case{21, 0, 12, 0, 21, 36},
                       Case{12, 30, 20, 0, 12.5, 20}, Case{8, 0, 16, 0, 32, 40}, Case{14, 0, 13, 0, 14, 37}}) {
    NightOptions options;
    options.diary = {{date, c.onsetHour * kHourNs + c.onsetMinute * kMinuteNs, c.wakeHour * kHourNs + c.wakeMinute * kMinuteNs}};
    const std::vector<Night> nights = FindNights(Days(4, Sleeper), {}, TimeZone::Utc(), options);
    const Night& night = nights[1];
    EXPECT_EQ(night.guider, "diary");
    EXPECT_EQ(night.windowOnsetNs, evening + static_cast<std::int64_t>(c.onsetAfterEvening * 3600) * kSecondNs)
        << c.onsetHour << ":" << c.onsetMinute;
    EXPECT_EQ(night.windowWakeNs, evening + static_cast<std::int64_t>(c.wakeAfterEvening * 3600) * kSecondNs)
        << c.wakeHour << ":" << c.wakeMinute;
    EXPECT_EQ(nights[0].guider, "HDCZA");
  }
  // A diary window inside the night's sleep takes the whole bouts it
  // overlaps: onset and wake are the bouts', not the diary's.
  NightOptions options;
  options.diary = {{date, 23 * kHourNs + 30 * kMinuteNs, 6 * kHourNs + 30 * kMinuteNs}};
  const std::vector<Night> nights = FindNights(Days(4, Sleeper), {}, TimeZone::Utc(), options);
  const Night& night = nights[1];
  ASSERT_TRUE(night.judged) << night.reason;
  EXPECT_EQ(night.onsetNs, kSecondNight - kEpochNs);
  EXPECT_EQ(night.wakeNs, kSecondMorning);
  // Every day alike: the night's date and the next are fully regular; the
  // first date holds only its afternoon, too little for an index.
  EXPECT_DOUBLE_EQ(night.sri, 100);
  EXPECT_DOUBLE_EQ(night.sriFractionValid, 1);
  EXPECT_TRUE(std::isnan(nights[0].sri));
}

}  // namespace
}  // namespace varnstead::analysis
