#include "analysis/days/day_outcomes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kMinute = kNanosPerMinute;
constexpr std::int64_t kDayStart = 1'433'116'800 * kNanosPerSecond;  // 2015-06-01T00:00:00Z

TEST(IntensityBandsTest, EachCutPointOpensItsBand) {
  const std::vector<double> enmo = {0, 39.999, 40, 99.999, 100, 100, 399.999, 400, 4000};
  const BandMinutes bands = IntensityBands(enmo, CutPoints{}, kMinute);
  EXPECT_EQ(bands.inactive, 2);
  EXPECT_EQ(bands.light, 2);
  EXPECT_EQ(bands.moderate, 3);
  EXPECT_EQ(bands.vigorous, 2);
  const BandMinutes fiveSeconds = IntensityBands(enmo, CutPoints{}, 5 * kNanosPerSecond);
  EXPECT_EQ(fiveSeconds.moderate, 0.25);
}

// 5 s epochs, the reference tool's own, from a pattern such as "60A 12I
// 60A": runs of epochs above (150 mg) and under (20 mg) the moderate cut.
std::vector<double> FiveSeconds(const std::string& pattern) {
  std::vector<double> enmo;
  std::size_t at = 0;
  while (at < pattern.size()) {
    std::size_t end = 0;
    const auto count = static_cast<std::size_t>(std::stoul(pattern.substr(at), &end));
    at += end;
    enmo.insert(enmo.end(), count, pattern[at] == 'A' ? 150.0 : pattern[at] == 'T' ? 100.0 : 20.0);
    at = pattern.find_first_not_of(' ', at + 1);
    if (at == std::string::npos) break;
  }
  return enmo;
}

std::string Repeated(const std::string& unit, int times) {
  std::string pattern;
  for (int i = 0; i < times; ++i) pattern += unit + " ";
  return pattern;
}

constexpr std::int64_t kFiveSeconds = 5 * kNanosPerSecond;

struct BoutCase {
  const char* name;
  std::string pattern;
  std::array<double, 3> epochsInBouts;  // of 1, 5 and 10 minutes
};

class BoutTest : public ::testing::TestWithParam<BoutCase> {};

TEST_P(BoutTest, AsTheReferenceFindsThem) {
  const BoutCase& c = GetParam();
  const std::vector<double> enmo = FiveSeconds(c.pattern);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int64_t length = kReportedBoutMinutes[i] * kMinute;
    EXPECT_DOUBLE_EQ(BoutMinutes(enmo, kFiveSeconds, 100, length, 0.8), c.epochsInBouts[i] / 12)
        << kReportedBoutMinutes[i] << " min";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoutTest,
    ::testing::Values(BoutCase{"TenMinutesActive", "120A", {120, 120, 120}},
                      BoutCase{"OneEpochShort", "119A", {119, 119, 0}},
                      BoutCase{"ExactlyAtTheThreshold", "120T", {120, 120, 120}},
                      // 12 epochs under (60 s) are a break within a bout, also one
                      // of 1 minute's windows; 13 (65 s) end it.
                      BoutCase{"SixtySecondBreak", "60A 12I 60A", {120, 132, 132}},
                      BoutCase{"SixtyFiveSecondBreak", "60A 13I 60A", {120, 120, 0}},
                      BoutCase{"LongBreaksAround", "30I 120A 30I", {120, 120, 120}},
                      // Centres 9-10 and 13: the second run's window starts in the
                      // first bout, which ends at 16, so it begins at 18 and the
                      // epoch at 17 is in neither.
                      BoutCase{"OverlappingRunsLeaveTheBreakBetweenOut", "2A 2I 3A 1I 3A 1I 5A 1I 2A", {15, 0, 0}},
                      // Every 10 minutes hold exactly 80 % above; every minute's run
                      // after the first starts after the epoch below that ends the last.
                      BoutCase{"EightyPercentEverywhere", Repeated("4A 1I", 24), {98, 119, 119}}),
    [](const auto& test) { return test.param.name; });

TEST(BoutTest, ALongBreakIsMoreThanAMinuteWhateverTheEpoch) {
  EXPECT_EQ(LongBreakEpochs(kFiveSeconds), 13u);
  EXPECT_EQ(LongBreakEpochs(kMinute), 2u);
  EXPECT_EQ(LongBreakEpochs(30 * kNanosPerSecond), 3u);
  // One-minute epochs: one minute under is within a bout, two end it.
  const std::vector<double> oneBelow = {150, 150, 150, 150, 20, 150, 150, 150, 150, 150};
  const std::vector<double> twoBelow = {150, 150, 150, 150, 20, 20, 150, 150, 150, 150};
  EXPECT_EQ(BoutMinutes(oneBelow, kMinute, 100, 10 * kMinute, 0.8), 10);
  EXPECT_EQ(BoutMinutes(twoBelow, kMinute, 100, 10 * kMinute, 0.8), 0);
}

TEST(MxTest, TheKthGreatestWornEpoch) {
  std::vector<double> enmo;
  for (int i = 120; i >= 1; --i) enmo.push_back(i);  // order does not matter
  EXPECT_EQ(MxMg(enmo, 60, kMinute), 61);
  EXPECT_EQ(MxMg(enmo, 30, kMinute), 91);
  EXPECT_EQ(MxMg(enmo, 10, kMinute), 111);
  EXPECT_EQ(MxMg(enmo, 10, 5 * kNanosPerSecond), 1);  // 120 epochs of 5 s are exactly 10 minutes
  EXPECT_TRUE(std::isnan(MxMg(enmo, 121, kMinute)));  // fewer worn minutes than asked
  EXPECT_TRUE(std::isnan(MxMg({}, 10, kMinute)));
}

TEST(IntensityGradientTest, TwoBinsGiveTheirLine) {
  // 4 minutes in 0..25 mg (mid-point 12.5), 2 in 25..50 (37.5): the line
  // through (ln 12.5, ln 4) and (ln 37.5, ln 2) falls by ln 2 / ln 3.
  const std::vector<double> enmo = {0, 3, 10, 24.999, 25, 49};
  const IntensityGradient fit = IntensityGradientOf(enmo, kMinute);
  EXPECT_NEAR(fit.gradient, -std::log(2.0) / std::log(3.0), 1e-15);
  EXPECT_NEAR(fit.intercept, std::log(4.0) - fit.gradient * std::log(12.5), 1e-14);
  EXPECT_DOUBLE_EQ(fit.rSquared, 1.0);
}

TEST(IntensityGradientTest, EverythingFrom4000mgFallsInTheBinAround6000) {
  // Worked by hand: bins 12.5 (4 min), 37.5 (2 min), 6000 (1 min).
  const std::vector<double> enmo = {1, 2, 3, 4, 30, 31, 9000};
  const IntensityGradient fit = IntensityGradientOf(enmo, kMinute);
  EXPECT_NEAR(fit.gradient, -0.19726540574350357, 1e-14);
  EXPECT_NEAR(fit.intercept, 1.6695836062569802, 1e-13);
  EXPECT_NEAR(fit.rSquared, 0.8785106936278553, 1e-14);
  const IntensityGradient justBelow = IntensityGradientOf(std::vector<double>{3999.9, 4000}, kMinute);
  EXPECT_NEAR(justBelow.gradient, 0.0, 1e-15);  // one minute in each of 3987.5 and 6000
}

TEST(IntensityGradientTest, OneBinHasNoLine) {
  const IntensityGradient fit = IntensityGradientOf(std::vector<double>{5, 6, 7}, kMinute);
  EXPECT_TRUE(std::isnan(fit.gradient));
  EXPECT_TRUE(std::isnan(fit.intercept));
  EXPECT_TRUE(std::isnan(fit.rSquared));
}

// A day of one-minute epochs at `rest` mg, `value` mg from..to (hours after
// midnight, to below from wrapping past midnight).
std::vector<double> DayOf(double rest, double value, double fromHour, double toHour) {
  std::vector<double> day(24 * 60, rest);
  const auto from = static_cast<std::size_t>(fromHour * 60), to = static_cast<std::size_t>(toHour * 60);
  for (std::size_t m = 0; m < day.size(); ++m) {
    if (from <= to ? m >= from && m < to : m >= from || m < to) day[m] = value;
  }
  return day;
}

constexpr std::int64_t kHour = kNanosPerHour;
constexpr std::int64_t kTenMinutes = 10 * kMinute;

TEST(ActiveWindowTest, AWindowPastMidnightGoesOnAtTheSameDaysStart) {
  // Quiet from 21:00 to 02:00 of the same date: the 5 hours from 21:00.
  const ActiveWindow least =
      LeastActiveWindow(DayOf(100, 10, 21, 2), kDayStart, kMinute, 5 * kHour, kTenMinutes);
  ASSERT_TRUE(least.found);
  EXPECT_EQ(least.meanMg, 10);
  EXPECT_EQ(least.startNs, kDayStart + 21 * kHour);
  // Active 23:00 to 04:00 of its own date: M5 from 23:00.
  const ActiveWindow most = MostActiveWindow(DayOf(5, 200, 23, 4), kDayStart, kMinute, 5 * kHour, kTenMinutes);
  EXPECT_EQ(most.meanMg, 200);
  EXPECT_EQ(most.startNs, kDayStart + 23 * kHour);
}

TEST(ActiveWindowTest, OfEqualWindowsTheMiddleStart) {
  // Nothing from 02:00 to 08:00: L5 of 0 from 02:00, 02:10 .. 03:00; the
  // fourth of seven.
  const ActiveWindow least = LeastActiveWindow(DayOf(50, 0, 2, 8), kDayStart, kMinute, 5 * kHour, kTenMinutes);
  EXPECT_EQ(least.meanMg, 0);
  EXPECT_EQ(least.startNs, kDayStart + 2 * kHour + 30 * kMinute);
  // Of two equals, the first.
  const std::vector<double> twoEqual = {4, 1, 4, 4, 1, 4};
  EXPECT_EQ(LeastActiveWindow(twoEqual, kDayStart, kMinute, kMinute, kMinute).startNs, kDayStart + kMinute);
}

TEST(ActiveWindowTest, WindowsStartEveryStep) {
  // Quiet from 01:05 to 06:05: starts every 10 minutes miss it by 5 minutes
  // either way (equal, so the first), starts every minute find it.
  const std::vector<double> day = DayOf(50, 0, 1 + 5.0 / 60, 6 + 5.0 / 60);
  const ActiveWindow coarse = LeastActiveWindow(day, kDayStart, kMinute, 5 * kHour, kTenMinutes);
  EXPECT_EQ(coarse.startNs, kDayStart + kHour);
  EXPECT_EQ(coarse.meanMg, 5 * 50 / 300.0);
  const ActiveWindow fine = LeastActiveWindow(day, kDayStart, kMinute, 5 * kHour, kMinute);
  EXPECT_EQ(fine.startNs, kDayStart + kHour + 5 * kMinute);
  EXPECT_EQ(fine.meanMg, 0);
  // The last start is one step before the last: 23:40 with 10 minutes.
  const ActiveWindow late = MostActiveWindow(DayOf(1, 9, 23 + 50.0 / 60, 24), kDayStart, kMinute, kTenMinutes,
                                             kTenMinutes);
  EXPECT_EQ(late.meanMg, 1);
}

TEST(ActiveWindowTest, NoWindowOnADayOfNothingOrShorterThanIt) {
  EXPECT_FALSE(LeastActiveWindow(DayOf(0, 0, 0, 0), kDayStart, kMinute, 5 * kHour, kTenMinutes).found);
  EXPECT_FALSE(MostActiveWindow(std::vector<double>(60, 5), kDayStart, kMinute, 2 * kHour, kTenMinutes).found);
}

TEST(ActiveWindowTest, EqualWindowsFarApartStayEqual) {
  // A day of 5 s epochs whose values do not add up exactly, 0.1 mg for its
  // first and last five hours: the 30 windows of 0.1 mg alone (from 00:00,
  // and from 19:00 to 23:40 going on at the day's start) compare equal
  // however far apart, and the 15th is taken.
  std::vector<double> day;
  for (int i = 0; i < 17280; ++i) day.push_back(i < 3600 || i >= 17280 - 3600 ? 0.1 : 7.3 + (i % 7) * 0.01);
  const ActiveWindow least = LeastActiveWindow(day, kDayStart, kFiveSeconds, 5 * kHour, kTenMinutes);
  EXPECT_EQ(least.startNs, kDayStart + 21 * kHour + kTenMinutes);
  EXPECT_NEAR(least.meanMg, 0.1, 1e-12);
}

TEST(ProfileWindowTest, TheWindowMayWrapPastMidnight) {
  const std::vector<double> slots = {1, 9, 9, 5, 9, 1};
  const ProfileWindow least = LeastActiveProfileWindow(slots, 2);
  ASSERT_TRUE(least.found);
  EXPECT_EQ(least.firstSlot, 5u);
  EXPECT_EQ(least.meanMg, 1);
  const ProfileWindow most = MostActiveProfileWindow(slots, 2);
  EXPECT_EQ(most.firstSlot, 1u);
  EXPECT_EQ(most.meanMg, 9);
  EXPECT_EQ(MostActiveProfileWindow(slots, 1).firstSlot, 1u);  // the first of three 9s
  const double G = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> holed = {1, G, 9, 9, 5, 9, 1};
  EXPECT_EQ(LeastActiveProfileWindow(holed, 2).firstSlot, 6u);  // 1 and 1 across the wrap
  EXPECT_EQ(LeastActiveProfileWindow(holed, 3).firstSlot, 5u);  // 9, 1, 1: the hole ends 1, 1 at slot 0
  EXPECT_FALSE(LeastActiveProfileWindow(slots, 7).found);
}

TEST(SummarizeDayTest, OutcomesAreOfTheWholeDayAndEnmoWornOfItsWornTime) {
  ActivityOptions options;
  options.epochNs = kMinute;
  options.validDayHours = 0.1;  // 6 minutes
  options.leastActiveNs = 2 * kMinute;
  options.mostActiveNs = 3 * kMinute;
  options.activeWindowStepNs = kMinute;
  // Ten minutes: two imputed (not worn), one padded (not recorded).
  const std::vector<double> enmo = {10, 50, 40, 40, 150, 450, 5, 30, 200, 25};
  const std::vector<bool> worn = {true, true, false, false, true, true, false, true, true, true};
  std::vector<ActivityEpoch> epochs;
  for (std::size_t i = 0; i < enmo.size(); ++i) {
    epochs.push_back({kDayStart + static_cast<std::int64_t>(i) * kMinute, enmo[i], 1.0, worn[i], i != 6});
  }
  const CalendarDay day{16587, kDayStart, kDayStart + kNanosPerDay};
  const DayOutcomes outcomes = SummarizeDay(day, epochs, options);
  EXPECT_EQ(outcomes.day.date, 16587);
  EXPECT_DOUBLE_EQ(outcomes.hoursRecorded, 9.0 / 60);
  EXPECT_DOUBLE_EQ(outcomes.hoursWorn, 7.0 / 60);
  EXPECT_TRUE(outcomes.valid);
  EXPECT_EQ(outcomes.enmoMg, 1000 / 10.0);
  EXPECT_EQ(outcomes.enmoWornMg, (10 + 50 + 150 + 450 + 30 + 200 + 25) / 7.0);
  EXPECT_EQ(outcomes.madMg, 1);
  EXPECT_EQ(outcomes.bands.inactive, 4);
  EXPECT_EQ(outcomes.bands.light, 3);
  EXPECT_EQ(outcomes.bands.moderate, 2);
  EXPECT_EQ(outcomes.bands.vigorous, 1);
  EXPECT_EQ(outcomes.mvpaMinutes, 3);
  EXPECT_EQ(outcomes.mvpaBoutMinutes, 0);
  EXPECT_EQ(outcomes.mvpaBoutsOf[0], 3);  // of one-minute epochs, each minute at 100 mg
  EXPECT_EQ(outcomes.mvpaBoutsOf[1], 0);
  EXPECT_EQ(outcomes.m10Mg, 5);           // the least of the ten
  EXPECT_TRUE(std::isnan(outcomes.m30Mg));
  EXPECT_EQ(outcomes.l5.meanMg, 17.5);  // 5 and 30, the imputed 40 and 40 being more
  EXPECT_EQ(outcomes.l5.startNs, kDayStart + 6 * kMinute);
  EXPECT_EQ(outcomes.m5h.meanMg, 300);
  EXPECT_EQ(outcomes.m10h.meanMg, (40 + 150 + 450) / 3.0);  // the imputed 40 counts
  EXPECT_EQ(outcomes.m10h.startNs, kDayStart + 3 * kMinute);
}

TEST(SummarizeDayTest, AValidDayNeedsItsWornHours) {
  ActivityOptions options;
  options.epochNs = kMinute;
  std::vector<ActivityEpoch> epochs;
  for (int i = 0; i < 24 * 60; ++i) epochs.push_back({kDayStart + i * kMinute, 5, 1, i < 16 * 60 - 1, true});
  const CalendarDay day{16587, kDayStart, kDayStart + kNanosPerDay};
  EXPECT_FALSE(SummarizeDay(day, epochs, options).valid);
  epochs[16 * 60 - 1].worn = true;
  EXPECT_TRUE(SummarizeDay(day, epochs, options).valid);
}

TEST(ActivityOptionsTest, RefusesWhatMakesNoSense) {
  const auto refused = [](auto change) {
    ActivityOptions options;
    change(options);
    try {
      CheckActivityOptions(options);
    } catch (const AnalysisError& error) {
      return error.Kind() == ErrorKind::kBadArgument;
    }
    return false;
  };
  EXPECT_FALSE(refused([](ActivityOptions&) {}));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.cutPoints = {100, 40, 400}; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.cutPoints = {-1, 40, 400}; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.cutPoints.vigorousMg = std::nan(""); }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.boutShare = 0; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.boutShare = 1.5; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.validDayHours = 26; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.boutNs = kNanosPerSecond; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.epochNs = 0; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.activeWindowStepNs = 7 * kNanosPerSecond; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.activeWindowStepNs = 2 * kNanosPerHour; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.nonwearRangeMg = 0; }));
  EXPECT_TRUE(refused([](ActivityOptions& o) { o.nonwearStandardDeviationMg = std::nan(""); }));
}

}  // namespace
}  // namespace varnstead::analysis
