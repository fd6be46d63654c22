// The days of a recording in a named zone, across its changes to and from
// summer time.
#include <gtest/gtest.h>

#include "activity_fixture.hpp"
#include "analysis/days/recording_activity.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kHour = kNanosPerHour;

TEST(ActivityCollectorZoneTest, TheDaysTheClocksChangeHave23And25Hours) {
  // Berlin: +01:00 until 2015-03-29T01:00Z, then +02:00 until 2015-10-25T01:00Z.
  const TimeZone berlin = TimeZone::Named("Europe/Berlin");
  struct Case {
    std::int64_t date;  // the day of the change
    double hours;
  };
  for (const Case& change : {Case{16523, 23}, Case{16733, 25}}) {
    ActivityCollector collector(testing::MinuteOptions(), berlin);
    const std::int64_t from = (change.date - 1) * kNanosPerDay, to = (change.date + 2) * kNanosPerDay;
    for (const Epoch& epoch : testing::MinuteEpochs(from, to, [](std::int64_t) { return 50.0; })) collector.Add(epoch);
    const RecordingActivity activity = collector.Finish();
    ASSERT_EQ(activity.days.size(), 4u);
    const DayOutcomes& day = activity.days[1];
    EXPECT_EQ(day.day.date, change.date);
    EXPECT_EQ(day.day.endNs - day.day.startNs, static_cast<std::int64_t>(change.hours) * kHour);
    EXPECT_EQ(day.hoursRecorded, change.hours);
    EXPECT_EQ(day.hoursWorn, change.hours);
    EXPECT_EQ(day.bands.light, change.hours * 60);
    EXPECT_TRUE(day.valid);
    EXPECT_EQ(activity.days[2].hoursRecorded, 24);
    EXPECT_EQ(activity.hoursInRhythm, 72u);  // every hour once, the repeated one too
  }
}

TEST(ActivityCollectorZoneTest, ADayThatFollowsTheLocalClockIsPerfectlyStableAcrossAChange) {
  // Every local hour of the day has its own level, 10 mg a hour from
  // midnight, on both sides of each change: the hours are taken by the
  // local clock, so each hour of the day holds one level (the repeated hour
  // of autumn included) and the stability is 1. By the UTC clock each level
  // would move an hour at the change.
  const TimeZone berlin = TimeZone::Named("Europe/Berlin");
  for (const std::int64_t change : {16523, 16733}) {
    ActivityCollector collector(testing::MinuteOptions(), berlin);
    const std::int64_t from = (change - 1) * kNanosPerDay, to = (change + 2) * kNanosPerDay;
    const auto level = [&](std::int64_t t) { return 10.0 * static_cast<double>(((t + berlin.OffsetNs(t)) / kHour) % 24); };
    for (const Epoch& epoch : testing::MinuteEpochs(from, to, level)) collector.Add(epoch);
    const RecordingActivity activity = collector.Finish();
    EXPECT_EQ(activity.hoursInRhythm, 72u) << change;
    EXPECT_NEAR(activity.rhythm.interdailyStability, 1.0, 1e-12) << change;
  }
}

}  // namespace
}  // namespace varnstead::analysis
