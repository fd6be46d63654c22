#include "analysis/nights/sleep.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kMinuteNs = kNanosPerMinute, kHourNs = kNanosPerHour;

constexpr std::int64_t At(std::chrono::year_month_day date, std::int64_t hour, std::int64_t minute = 0) {
  return std::chrono::sys_days{date}.time_since_epoch().count() * kNanosPerDay + hour * kHourNs + minute * kMinuteNs;
}

// 5 s angles over [fromNs, toNs), from a function of the epoch's start.
ArmAngles Angles(std::int64_t fromNs, std::int64_t toNs, const std::function<double(std::int64_t)>& angleAt) {
  ArmAngles angles;
  for (std::int64_t t = fromNs; t < toNs; t += kAngleEpochNs) angles.epochs.push_back({t, angleAt(t), 125});
  return angles;
}

::testing::AssertionResult WithinAnEpoch(std::int64_t found, std::int64_t expected) {
  if (found - expected <= kAngleEpochNs && expected - found <= kAngleEpochNs) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "found " << (found - expected) / kNanosPerSecond << " s from "
                                       << expected;
}

// Movement: the angle swings by 40° from one epoch to the next.
double Moving(std::int64_t t) { return (t / kAngleEpochNs) % 2 == 0 ? 20.0 : -20.0; }

struct Stretch {
  std::int64_t minutes;
  bool still;
  std::int64_t seconds = 0;  // beyond the minutes

  std::int64_t LengthNs() const { return minutes * kMinuteNs + seconds * kNanosPerSecond; }
};

// From noon on, stretches of stillness (at 30°) and of movement; the rest of the day moving.
ArmAngles NightOf(std::int64_t noonNs, std::vector<Stretch> stretches) {
  return Angles(noonNs, noonNs + 24 * kHourNs, [&](std::int64_t t) {
    std::int64_t at = noonNs + 10 * kHourNs;  // 22:00
    for (const Stretch& stretch : stretches) {
      if (t >= at && t < at + stretch.LengthNs()) return stretch.still ? 30.0 : Moving(t);
      at += stretch.LengthNs();
    }
    return Moving(t);
  });
}

const std::int64_t kNoon = At(2021y / 6 / 1, 12);

TEST(SleepPeriod, KeptRunsAreLongerThanHalfAnHourAndJoinWhenLessThanAnHourApart) {
  struct Case {
    const char* what;
    std::vector<Stretch> stretches;
    std::int64_t onsetMinutes, wakeMinutes;  // after 22:00
  };
  const Case cases[] = {
      {"one stretch", {{300, true}}, 0, 300},
      {"50 minutes apart: joined", {{40, true}, {50, false}, {35, true}, {70, false}, {100, true}}, 0, 125},
      {"70 minutes apart: the longer alone", {{40, true}, {70, false}, {100, true}}, 110, 210},
      {"a run of 30 minutes is not kept", {{30, true}, {20, false}, {40, true}}, 50, 90},
      {"59 minutes apart: joined", {{31, true}, {59, false}, {31, true}}, 0, 121},
      {"60 minutes apart: the first of equals", {{31, true}, {60, false}, {31, true}}, 0, 31},
  };
  for (const Case& c : cases) {
    const std::vector<Night> nights = FindNights(NightOf(kNoon, c.stretches), {}, TimeZone::Utc());
    ASSERT_EQ(nights.size(), 1u) << c.what;
    const Night& night = nights[0];
    ASSERT_TRUE(night.judged) << c.what << ": " << night.reason;
    // The 5-minute median of the changes reaches a stretch's first and last
    // epoch half from outside it: within an epoch of its edges.
    EXPECT_TRUE(WithinAnEpoch(night.onsetNs, kNoon + 10 * kHourNs + c.onsetMinutes * kMinuteNs)) << c.what;
    EXPECT_TRUE(WithinAnEpoch(night.wakeNs, kNoon + 10 * kHourNs + c.wakeMinutes * kMinuteNs)) << c.what;
  }
}

TEST(SleepPeriod, TheEdgesOfAKeptRunAndOfAJoinHoldToTheEpoch) {
  // The median of the 59 changes among 60 angles (29 epochs before, 30
  // after) is 0 from a still stretch's first epoch to its last but one: its
  // run of no movement is the stretch less its last epoch, and a moving gap
  // between two stretches leaves their runs the gap and an epoch apart.
  struct Case {
    const char* what;
    std::vector<Stretch> stretches;
    bool found;
    std::int64_t onsetSeconds, wakeSeconds;  // the window's, after 22:00
  };
  const Case cases[] = {
      {"a run of exactly 30 minutes is not kept", {{30, true, 5}}, false, 0, 0},
      {"a run of 30 minutes and an epoch is kept", {{30, true, 10}}, true, 0, 30 * 60 + 5},
      {"runs 59:55 apart: joined", {{40, true}, {59, false, 50}, {50, true}}, true, 0, 40 * 60 + 3590 + 3000 - 5},
      {"runs 60 minutes apart: the longer alone", {{40, true}, {59, false, 55}, {50, true}}, true, 40 * 60 + 3595,
       40 * 60 + 3595 + 3000 - 5},
  };
  for (const Case& c : cases) {
    const Night night = FindNights(NightOf(kNoon, c.stretches), {}, TimeZone::Utc())[0];
    if (!c.found) {
      EXPECT_FALSE(night.judged) << c.what;
      EXPECT_EQ(night.guider, "") << c.what;
      EXPECT_EQ(night.reason, "no sleep period window") << c.what;
      continue;
    }
    ASSERT_EQ(night.guider, "HDCZA") << c.what << ": " << night.reason;
    EXPECT_EQ(night.windowOnsetNs, kNoon + 10 * kHourNs + c.onsetSeconds * kNanosPerSecond) << c.what;
    EXPECT_EQ(night.windowWakeNs, kNoon + 10 * kHourNs + c.wakeSeconds * kNanosPerSecond) << c.what;
  }
}

TEST(SleepPeriod, AMedianAtTheLimitIsMovement) {
  // 22:00-01:00 wobbling by 0.1° (the limit held at 0.50°), 01:00-03:00
  // moving, 03:00-07:00 wobbling by `wobble`: the longer stretch is the
  // window only when its median is under the limit.
  struct Case {
    double wobble;
    std::int64_t onsetHours;  // after 22:00, within an epoch
  };
  for (const Case c : {Case{0.5, 0}, Case{0.5 - 1.0 / 1024, 5}}) {
    const ArmAngles angles = Angles(kNoon, kNoon + 24 * kHourNs, [&](std::int64_t t) {
      const std::int64_t hour = (t - kNoon - 10 * kHourNs) / kHourNs;
      if (t < kNoon + 10 * kHourNs || hour >= 9 || (hour >= 3 && hour < 5)) return Moving(t);
      const double wobble = hour < 3 ? 0.1 : c.wobble;
      return 30.0 + ((t / kAngleEpochNs) % 2 == 0 ? wobble : 0.0);
    });
    const Night night = FindNights(angles, {}, TimeZone::Utc())[0];
    ASSERT_TRUE(night.judged) << night.reason;
    EXPECT_EQ(night.limitDeg, 0.5);
    EXPECT_TRUE(WithinAnEpoch(night.onsetNs, kNoon + (10 + c.onsetHours) * kHourNs)) << c.wobble;
  }
}

TEST(SleepPeriod, TheLimitIsFifteenTimesTheTenthPercentileHeldWithinItsBounds) {
  // The still stretch wobbles by `wobble` degrees from one epoch to the next.
  // Of the day's 17280 medians, 59 are the zeros where the window leaves the
  // night and a stretch of L epochs gives L - 1 medians of the wobble: with
  // 1671 epochs (2:19:15) the 1728th and 1729th smallest, between which the
  // 10th percentile lies (0.9 of the way), are both the wobble; with 1670 the
  // 1729th is a moving one. Four hours on a table (still, flat) before it
  // count as what they measured in a recording of one day, which has no
  // other days to take an angle from, and lower the limit.
  struct Case {
    double wobble;
    double limitDeg;
    std::int64_t stillSeconds = 480 * 60;
    bool onATableFirst = false;
  };
  for (const Case c : {Case{0.0, 0.13}, Case{0.01, 0.15}, Case{0.02, 0.30}, Case{0.1, 0.50}, Case{0.0086, 0.13},
                       Case{0.0087, 0.1305}, Case{0.0333, 0.4995}, Case{0.0334, 0.50}, Case{0.01, 0.50, 1670 * 5},
                       Case{0.01, 0.15, 1671 * 5}, Case{0.02, 0.13, 480 * 60, true}}) {
    const std::int64_t from = kNoon + 10 * kHourNs, to = from + c.stillSeconds * kNanosPerSecond;
    const ArmAngles angles = Angles(kNoon, kNoon + 24 * kHourNs, [&](std::int64_t t) {
      if (c.onATableFirst && t < kNoon + 4 * kHourNs) return 30.0;
      return t >= from && t < to ? 30.0 + ((t / kAngleEpochNs) % 2 == 0 ? c.wobble : 0.0) : Moving(t);
    });
    std::vector<Period> table;
    if (c.onATableFirst) table.push_back({kNoon, kNoon + 4 * kHourNs});
    const std::vector<Night> nights = FindNights(angles, table, TimeZone::Utc());
    ASSERT_EQ(nights.size(), 1u);
    EXPECT_NEAR(nights[0].limitDeg, c.limitDeg, 1e-9) << c.wobble << " over " << c.stillSeconds << " s";
    EXPECT_EQ(nights[0].judged, true) << nights[0].reason;
  }
}

TEST(SleepPeriod, TheTenthPercentileLiesBetweenTwoDifferentMediansNineTenthsOfTheWay) {
  // As above, a stretch of 1670 epochs wobbling by 0.01° puts 0.01 at the
  // 1728th smallest median; an hour's movement later, four hours wobbling by
  // 0.02° put 0.02 at the 1729th. The percentile is 0.01 + 0.9 x 0.01, and
  // the limit 15 times it, inside its bounds.
  const std::int64_t first = kNoon + 10 * kHourNs, firstEnd = first + 1670 * kAngleEpochNs;
  const std::int64_t second = firstEnd + kHourNs, secondEnd = second + 4 * kHourNs;
  const ArmAngles angles = Angles(kNoon, kNoon + 24 * kHourNs, [&](std::int64_t t) {
    const bool odd = (t / kAngleEpochNs) % 2 == 0;
    if (t >= first && t < firstEnd) return 30.0 + (odd ? 0.01 : 0.0);
    if (t >= second && t < secondEnd) return 30.0 + (odd ? 0.02 : 0.0);
    return Moving(t);
  });
  const std::vector<Night> nights = FindNights(angles, {}, TimeZone::Utc());
  ASSERT_EQ(nights.size(), 1u);
  EXPECT_NEAR(nights[0].limitDeg, 15 * (0.01 + 0.9 * 0.01), 1e-9);
}

TEST(SleepPeriod, TimeOffTheWristIsNeverSleep) {
  // Still from 22:00 to 06:00, but the device lay on a table from 22:00 to
  // 02:00: the window holds the table's still hours, the sleep begins after.
  const ArmAngles angles = NightOf(kNoon, {{480, true}});
  const std::vector<Period> table = {{kNoon + 10 * kHourNs, kNoon + 14 * kHourNs}};
  const std::vector<Night> nights = FindNights(angles, table, TimeZone::Utc());
  ASSERT_TRUE(nights[0].judged) << nights[0].reason;
  EXPECT_EQ(nights[0].windowOnsetNs, kNoon + 10 * kHourNs);
  EXPECT_DOUBLE_EQ(nights[0].invalidMinutes, 240.0);
  EXPECT_TRUE(WithinAnEpoch(nights[0].onsetNs, kNoon + 14 * kHourNs));
  EXPECT_TRUE(WithinAnEpoch(nights[0].wakeNs, kNoon + 18 * kHourNs));
  EXPECT_EQ(nights[0].nonwearMinutes, 240.0);
  EXPECT_EQ(nights[0].wornHours, 20.0);
}

TEST(SleepPeriod, AnEpochIsNonwearWhenItsMiddleLiesInAPeriod) {
  // Periods from and to an epoch's middle (22:00:02.5), and a nanosecond
  // either side.
  const std::int64_t middle = kNoon + 10 * kHourNs + kAngleEpochNs / 2;
  struct Case {
    std::int64_t startNs, endNs;
    double nonwearMinutes;
  };
  const std::int64_t end = middle + 10 * kMinuteNs;
  for (const Case c : {Case{middle, end, 10}, Case{middle + 1, end, 10 - 1.0 / 12}, Case{middle, end + 1, 10 + 1.0 / 12},
                       Case{middle - 1, end - 1, 10}}) {
    const Night night = FindNights(NightOf(kNoon, {{480, true}}), {{c.startNs, c.endNs}}, TimeZone::Utc())[0];
    EXPECT_NEAR(night.nonwearMinutes, c.nonwearMinutes, 1e-9) << (c.startNs - middle) << " " << (c.endNs - middle);
    EXPECT_NEAR(night.wornHours, 24 - c.nonwearMinutes / 60, 1e-9);
  }
}

TEST(SleepWithinThePeriod, BoutsRunFromOnePostureChangeToTheNext) {
  // 22:00 to 06:00 still, except for posture changes: at 23:00 from 30° to
  // 40° and at 00:00 to 34° (bouts that touch), from 02:00 to 02:20 between
  // 30° and 40° every 4 minutes (changes 48 epochs apart, too close for
  // bouts; the change to 30° at 02:00 is 4°, none), and 03:00-03:10 moving.
  const std::int64_t night = kNoon + 10 * kHourNs;
  const ArmAngles angles = Angles(kNoon, kNoon + 24 * kHourNs, [&](std::int64_t t) {
    const std::int64_t minute = (t - night) / kMinuteNs;
    if (t < night || minute >= 480) return Moving(t);
    if (minute >= 300 && minute < 310) return Moving(t);
    if (minute >= 240 && minute < 260) return 30.0 + 10.0 * static_cast<double>((minute - 240) / 4 % 2);
    return minute < 60 ? 30.0 : minute < 120 ? 40.0 : 34.0;
  });
  const std::vector<Night> nights = FindNights(angles, {}, TimeZone::Utc());
  ASSERT_TRUE(nights[0].judged) << nights[0].reason;
  const Night& n = nights[0];
  const std::int64_t s = kNanosPerSecond;
  // The window runs through the restless minutes (joined across them), to
  // the start of the last still epoch.
  EXPECT_EQ(n.windowOnsetNs, night);
  EXPECT_EQ(n.windowWakeNs, night + 480 * kMinuteNs - 5 * s);
  // Each bout starts at the last epoch before its posture (the last moving
  // one at 21:59:55) and ends with the last epoch of the posture: awake are
  // 02:04:00-02:15:55 (all of the 4-minute pieces but the last epoch of the
  // last) and 03:00:00-03:09:55 (the moving minutes but their last epoch).
  ASSERT_EQ(n.sleepBouts.size(), 3u);
  EXPECT_EQ(n.sleepBouts[0].startNs, night - 5 * s);
  EXPECT_EQ(n.sleepBouts[0].endNs, night + 244 * kMinuteNs);
  EXPECT_EQ(n.sleepBouts[1].startNs, night + 256 * kMinuteNs - 5 * s);
  EXPECT_EQ(n.sleepBouts[1].endNs, night + 300 * kMinuteNs);
  EXPECT_EQ(n.sleepBouts[2].startNs, night + 310 * kMinuteNs - 5 * s);
  EXPECT_EQ(n.sleepBouts[2].endNs, night + 480 * kMinuteNs);
  EXPECT_EQ(n.onsetNs, night - 5 * s);
  EXPECT_EQ(n.wakeNs, night + 480 * kMinuteNs);
  EXPECT_EQ(n.midpointNs, night + 240 * kMinuteNs - 5 * s / 2);
  EXPECT_EQ(n.awakenings, 2);
  EXPECT_NEAR(n.wasoMinutes, (143 + 119) * 5 / 60.0, 1e-9);
  EXPECT_NEAR(n.sptHours, 8 + 5 / 3600.0, 1e-12);
  EXPECT_NEAR(n.sleepHours, n.sptHours - n.wasoMinutes / 60, 1e-9);
  EXPECT_NEAR(n.efficiency, n.sleepHours / n.sptHours, 1e-12);
  EXPECT_EQ(n.boutsAwakeHours, 0.0);
}

TEST(SleepWithinThePeriod, APostureChangeIsMoreThanFiveDegreesAndABoutMoreThanSixtyEpochs) {
  // Still at 30° from 22:00 to 06:00 but for `change` degrees more from
  // 02:00 for `seconds`: the piece between the two changes is awake but for
  // its last epoch unless it is a bout or the changes are none. Off the
  // wrist, the piece is awake however still.
  struct Case {
    const char* what;
    double change;
    std::int64_t seconds;
    double wasoMinutes;
    bool offTheWrist = false;
  };
  const Case cases[] = {
      {"a change of exactly 5° is none", 5.0, 240, 0},
      {"just over 5° is a change", 5.0 + 1.0 / 1024, 240, 47 * 5 / 60.0},
      {"60 epochs between changes are no bout", 10.0, 300, 59 * 5 / 60.0},
      {"61 epochs are a bout", 10.0, 305, 0},
      {"59 epochs are no bout", 10.0, 295, 58 * 5 / 60.0},
      {"10 minutes off the wrist are no bout", 0.0, 600, 10, true},
  };
  const std::int64_t night = kNoon + 10 * kHourNs, changed = night + 4 * kHourNs;
  for (const Case& c : cases) {
    const ArmAngles angles = Angles(kNoon, kNoon + 24 * kHourNs, [&](std::int64_t t) {
      if (t < night || t >= night + 8 * kHourNs) return Moving(t);
      return t >= changed && t < changed + c.seconds * kNanosPerSecond ? 30.0 + c.change : 30.0;
    });
    std::vector<Period> nonwear;
    if (c.offTheWrist) nonwear.push_back({changed, changed + c.seconds * kNanosPerSecond});
    const Night n = FindNights(angles, nonwear, TimeZone::Utc())[0];
    ASSERT_TRUE(n.judged) << c.what << ": " << n.reason;
    EXPECT_NEAR(n.wasoMinutes, c.wasoMinutes, 1e-9) << c.what;
    EXPECT_EQ(n.awakenings, c.wasoMinutes > 0 ? 1 : 0) << c.what;
  }
}

TEST(Nights, ANightWithTooMuchInvalidTimeSaysSo) {
  // Worn from 20:00: a third of the night invalid is judged, 5 s more is
  // not, though its window and sleep are still told.
  const ArmAngles evening = Angles(kNoon + 8 * kHourNs, kNoon + 24 * kHourNs, [](std::int64_t t) {
    return t >= kNoon + 10 * kHourNs && t < kNoon + 18 * kHourNs ? 30.0 : Moving(t);
  });
  const Night whole = FindNights(evening, {}, TimeZone::Utc())[0];
  EXPECT_TRUE(whole.judged) << whole.reason;
  EXPECT_DOUBLE_EQ(whole.fractionInvalid, 1.0 / 3);
  ArmAngles shorter = evening;
  shorter.epochs.erase(shorter.epochs.begin());
  const Night night = FindNights(shorter, {}, TimeZone::Utc())[0];
  EXPECT_FALSE(night.judged);
  EXPECT_EQ(night.reason, "worn 15 h 59 min (under 16 h)");
  EXPECT_EQ(night.guider, "HDCZA");
  EXPECT_EQ(night.onsetNs, whole.onsetNs);
}

}  // namespace
}  // namespace varnstead::analysis
