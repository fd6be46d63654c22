/*
 * Builds whole days of 5-second sleep states from a function, feeds them to the regularity index
 * and checks its value and the valid share for each pair of consecutive dates. An entry carries
 * the earlier date of its pair, so three days of states give two entries.
 */
#include "analysis/nights/sleep_regularity.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "analysis/epochs/arm_angle.hpp"

namespace varnstead::analysis {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kEpochsPerDay = kNanosPerDay / kAngleEpochNs;
const std::int64_t kFirstMidnight = std::chrono::sys_days{2021y / 6 / 1}.time_since_epoch().count() * kNanosPerDay;

// `days` whole UTC days of epochs, the state of each from its day and its
// epoch within the day.
std::vector<RegularityOfDay> RegularityOf(int days, const std::function<SleepState(int, std::int64_t)>& stateAt,
                                          const TimeZone& zone = TimeZone::Utc()) {
  std::vector<SleepState> states;
  for (int day = 0; day < days; ++day) {
    for (std::int64_t epoch = 0; epoch < kEpochsPerDay; ++epoch) states.push_back(stateAt(day, epoch));
  }
  SleepRegularity regularity(zone);
  // The states carry no times of their own: their position after the first midnight is their time,
  // so the loops above must leave no holes.
  regularity.Add(kFirstMidnight, states);
  return regularity.Days();
}

SleepState Asleep(bool asleep) { return asleep ? SleepState::kAsleep : SleepState::kAwake; }

// Asleep from 23:00 to 07:00.
SleepState Nightly(int, std::int64_t epoch) { return Asleep(epoch < 7 * 720 || epoch >= 23 * 720); }

TEST(SleepRegularity, TheShareOfBinsInTheSameStateOnConsecutiveDays) {
  // Most cases alter only day 1, the later day of the pair that the first entry compares.
  struct Case {
    const char* what;
    std::function<SleepState(int, std::int64_t)> stateAt;
    double sri, fractionValid;  // of the first two days
  };
  // Six epochs of 5 s make a 30 s bin, 2880 to a day.
  const std::int64_t bin = 6;  // epochs
  // A bin needs more than half its epochs asleep to count as asleep. With four of six, one bin
  // differs: -100 + 200 × 2879 / 2880 = 99.931. The unknown epoch drops one bin from the
  // comparison, leaving 2879 / 2880 = 0.9997 valid and the index at 100. On opposite days no bin
  // agrees, which gives -100.
  const Case cases[] = {
      {"the same every day", Nightly, 100, 1},
      {"asleep an hour later on the second day: 120 of 2880 bins differ",
       [](int day, std::int64_t epoch) { return day == 1 ? Asleep(epoch < 8 * 720 || epoch >= 23 * 720) : Nightly(day, epoch); },
       91.667, 1},  // -100 + 200 × 2760 / 2880, to 3 decimals
      {"three of a bin's six epochs asleep are awake",
       [bin](int day, std::int64_t epoch) { return Asleep(day == 1 && epoch >= 100 * bin && epoch < 100 * bin + 3); },
       100, 1},
      {"four of six are asleep",
       [bin](int day, std::int64_t epoch) { return Asleep(day == 1 && epoch >= 100 * bin && epoch < 100 * bin + 4); },
       99.931, 1},
      {"one unknown epoch leaves its bin out",
       [](int day, std::int64_t epoch) { return day == 1 && epoch == 5000 ? SleepState::kUnknown : Nightly(day, epoch); },
       100, 0.9997},
      {"opposite days", [](int day, std::int64_t epoch) { return Asleep((day == 1) != (epoch < 12 * 720)); }, -100, 1},
  };
  for (const Case& c : cases) {
    const std::vector<RegularityOfDay> days = RegularityOf(3, c.stateAt);
    // Stops the test on a wrong count, since the first entry is read next.
    ASSERT_EQ(days.size(), 2u) << c.what;
    EXPECT_EQ(days[0].date, kFirstMidnight / kNanosPerDay) << c.what;
    EXPECT_DOUBLE_EQ(days[0].sri, c.sri) << c.what;
    EXPECT_DOUBLE_EQ(days[0].fractionValid, c.fractionValid) << c.what;
  }
}

TEST(SleepRegularity, FewerThanThreeDatesHaveNoneAndLocalDatesLayTheBinsOut) {
  EXPECT_TRUE(RegularityOf(2, Nightly).empty());
  // In a zone 2 hours ahead the three UTC days touch four local dates: the
  // first and last hold 22 and 2 hours.
  const std::vector<RegularityOfDay> days = RegularityOf(3, Nightly, TimeZone::FixedOffset(2 * 3600));
  ASSERT_EQ(days.size(), 3u);
  // A pair's bins count only where both dates have data: 22 / 24 = 0.9167 here, and 2 / 24 =
  // 0.0833 for the last pair. The index stays at 100 because missing bins are left out, not
  // counted as differing.
  EXPECT_DOUBLE_EQ(days[0].fractionValid, 0.9167);
  EXPECT_DOUBLE_EQ(days[1].fractionValid, 1.0);
  EXPECT_DOUBLE_EQ(days[2].fractionValid, 0.0833);
  for (const RegularityOfDay& day : days) EXPECT_DOUBLE_EQ(day.sri, 100) << day.date;
}

}  // namespace
}  // namespace varnstead::analysis
