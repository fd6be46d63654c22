#include "analysis/epochs/invalid_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnstead::analysis {
namespace {

constexpr double kQuarterHour = 0.25;
constexpr std::int64_t kStepNs = 15 * 60 * kNanosPerSecond;

// Quarter hours from stretches of hours: 'W' worn, 'N' not worn, 'I'
// invalid (in an expected result).
struct Stretch {
  char kind;
  double hours;
};

std::vector<std::uint8_t> Blocks(const std::vector<Stretch>& stretches, char marked) {
  std::vector<std::uint8_t> blocks;
  for (const Stretch& stretch : stretches) {
    blocks.insert(blocks.end(), static_cast<std::size_t>(stretch.hours / kQuarterHour + 0.5),
                  stretch.kind == marked || stretch.kind == 'N' ? 1 : 0);
  }
  return blocks;
}

struct StretchCase {
  const char* name;
  std::vector<Stretch> given;     // W and N
  std::vector<Stretch> expected;  // W, N and I
};

class WearStretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(WearStretchTest, MarksShortWearAsInvalid) {
  const StretchCase& c = GetParam();
  EXPECT_EQ(InvalidBlocks(Blocks(c.given, 'N'), kQuarterHour), Blocks(c.expected, 'I'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WearStretchTest,
    ::testing::Values(
        // 2 h is under 3 h and under 0.8 × the 6 h around it.
        StretchCase{"ShortBetweenLong",
                    {{'W', 10}, {'N', 3}, {'W', 2}, {'N', 3}, {'W', 30}},
                    {{'W', 10}, {'N', 3}, {'I', 2}, {'N', 3}, {'W', 30}}},
        // 5 h is under 6 h and under 0.3 × 20 h; beside 2 h of non-wear it stays.
        StretchCase{"UnderSixHours",
                    {{'W', 10}, {'N', 10}, {'W', 5}, {'N', 10}, {'W', 30}},
                    {{'W', 10}, {'N', 10}, {'I', 5}, {'N', 10}, {'W', 30}}},
        StretchCase{"LongEnoughBesideShortNonwear",
                    {{'W', 10}, {'N', 1}, {'W', 5}, {'N', 1}, {'W', 30}},
                    {{'W', 10}, {'N', 1}, {'W', 5}, {'N', 1}, {'W', 30}}},
        // Under 3 h after more than 1 h off that starts in the last 24 h;
        // the same a day earlier stays.
        StretchCase{"AfterNonwearNearTheEnd",
                    {{'W', 48}, {'N', 1.5}, {'W', 2}, {'N', 0.25}, {'W', 12}},
                    {{'W', 48}, {'N', 1.5}, {'I', 2}, {'N', 0.25}, {'W', 12}}},
        StretchCase{"AfterNonwearADayBeforeTheEnd",
                    {{'W', 48}, {'N', 1.5}, {'W', 2}, {'N', 0.25}, {'W', 30}},
                    {{'W', 48}, {'N', 1.5}, {'W', 2}, {'N', 0.25}, {'W', 30}}},
        // The device put on: wear before a non-wear that starts within 2.5 h.
        StretchCase{"WearBeforeAnEarlyNonwear",
                    {{'W', 2.25}, {'N', 1}, {'W', 30}},
                    {{'I', 2.25}, {'N', 1}, {'W', 30}}},
        StretchCase{"WearBeforeALaterNonwear",
                    {{'W', 2.5}, {'N', 1}, {'W', 30}},
                    {{'W', 2.5}, {'N', 1}, {'W', 30}}},
        // Taken off: wear after a last non-wear that ends within 2.75 h.
        StretchCase{"WearAfterALateNonwear",
                    {{'W', 30}, {'N', 1}, {'W', 2.75}},
                    {{'W', 30}, {'N', 1}, {'I', 2.75}}},
        StretchCase{"WearAfterAnEarlierNonwear",
                    {{'W', 30}, {'N', 1}, {'W', 3}},
                    {{'W', 30}, {'N', 1}, {'W', 3}}},
        // The half hour joins the non-wear on either side in the first pass,
        // and only then is the 3.5 h after it short beside 6.5 h + 8 h.
        StretchCase{"SecondPassOnWhatTheFirstLeft",
                    {{'W', 10}, {'N', 3}, {'W', 0.5}, {'N', 3}, {'W', 3.5}, {'N', 8}, {'W', 10}},
                    {{'W', 10}, {'N', 3}, {'I', 0.5}, {'N', 3}, {'I', 3.5}, {'N', 8}, {'W', 10}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(InvalidBlocksTest, WithoutTheStretchRulesOnlyNonwearIsInvalid) {
  const std::vector<std::uint8_t> given = Blocks({{'W', 2}, {'N', 3}, {'W', 2}, {'N', 3}, {'W', 2}}, 'N');
  EXPECT_EQ(InvalidBlocks(given, kQuarterHour, false), given);
}

// Periods as quarter hours [from, to), to compare with what was found.
using Quarters = std::vector<std::pair<std::int64_t, std::int64_t>>;

Quarters QuartersOf(const std::vector<Period>& periods) {
  Quarters quarters;
  for (const Period& period : periods) quarters.emplace_back(period.startNs / kStepNs, period.endNs / kStepNs);
  return quarters;
}

std::vector<std::int64_t> Recorded(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> blocks;
  for (std::int64_t block = from; block < to; ++block) blocks.push_back(block);
  return blocks;
}

NonwearRule ScoresOnly() {
  NonwearRule rule;
  rule.wearStretches = false;
  return rule;
}

constexpr std::uint8_t kX = 1, kY = 2, kZ = 4;

TEST(InvalidTimeTest, AQuarterHourIsNotWornWhenTwoAxesAreStillInWindowsOverIt) {
  const std::vector<std::int64_t> day = Recorded(100, 200);
  // Both axes in one window: its four quarter hours.
  EXPECT_EQ(QuartersOf(InvalidTime(std::vector<QuietWindow>{{120, kX | kY}}, day, ScoresOnly())), (Quarters{{120, 124}}));
  // One axis in each of two windows: only where both windows lie.
  EXPECT_EQ(QuartersOf(InvalidTime(std::vector<QuietWindow>{{120, kX}, {123, kZ}}, day, ScoresOnly())), (Quarters{{123, 124}}));
  EXPECT_TRUE(InvalidTime(std::vector<QuietWindow>{{120, kX}, {124, kZ}}, day, ScoresOnly()).empty());
  EXPECT_TRUE(InvalidTime(std::vector<QuietWindow>{{120, kX}, {121, kX}}, day, ScoresOnly()).empty());
}

TEST(InvalidTimeTest, OneAxisShortBetweenTwoThatReachIsNotWornToo) {
  // Scores 2 on 120..123, 1 on 124 (x alone), 2 on 125..128.
  const std::vector<QuietWindow> windows = {{120, kX | kY}, {121, kX}, {125, kX | kY}};
  EXPECT_EQ(QuartersOf(InvalidTime(windows, Recorded(100, 200), ScoresOnly())), (Quarters{{120, 129}}));
}

TEST(InvalidTimeTest, QuarterHoursWithoutSamplesAreInvalidAndTheEdgesAreTheRecordings) {
  std::vector<std::int64_t> recorded = Recorded(300, 400);
  const std::vector<std::int64_t> after = Recorded(402, 500);
  recorded.insert(recorded.end(), after.begin(), after.end());
  recorded.push_back(350);  // time that went back
  // A window reaching past the last quarter hour is cut there.
  const std::vector<QuietWindow> windows = {{498, kY | kZ}};
  EXPECT_EQ(QuartersOf(InvalidTime(windows, recorded, ScoresOnly())), (Quarters{{400, 402}, {498, 500}}));
  EXPECT_TRUE(InvalidTime(windows, {}, ScoresOnly()).empty());
}

TEST(InvalidTimeTest, TheStretchRulesWorkOnTheQuarterHoursNotWorn) {
  // 2 h worn between two 3 h windows of non-wear, a day on either side.
  std::vector<QuietWindow> windows;
  for (std::int64_t first = 96; first + 4 <= 108; ++first) windows.push_back({first, kX | kZ});
  for (std::int64_t first = 116; first + 4 <= 128; ++first) windows.push_back({first, kX | kZ});
  EXPECT_EQ(QuartersOf(InvalidTime(windows, Recorded(0, 224), NonwearRule{})), (Quarters{{96, 128}}));
  EXPECT_EQ(QuartersOf(InvalidTime(windows, Recorded(0, 224), ScoresOnly())), (Quarters{{96, 108}, {116, 128}}));
}

TEST(EpochsInPeriodsTest, AnEpochIsInAPeriodByItsMiddle) {
  const std::int64_t minute = kNanosPerMinute;
  // Epochs of a minute from 0: middles at 0:30, 1:30, ...
  const std::vector<Period> periods = {{2 * minute + 30 * kNanosPerSecond, 4 * minute}, {3 * minute, 5 * minute},
                                       {9 * minute, 20 * minute}};
  EXPECT_EQ(EpochsInPeriods(periods, 0, minute, 10), (std::vector<std::uint8_t>{0, 0, 1, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(EpochsInPeriods(periods, -5 * minute, minute, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace varnstead::analysis
