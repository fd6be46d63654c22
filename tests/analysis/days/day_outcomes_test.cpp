#include "analysis/days/day_outcomes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kMinute = kNanosPerMinute;
constexpr std::int64_t kDayStart = 1'433'116'800 * kNanosPerSecond;  // 2015-06-01T00:00:00Z

// One-minute epochs from the day's start with these ENMO values; a negative
// value marks an epoch not worn, NaN one without samples (left out).
std::vector<ActivityEpoch> Minutes(const std::vector<double>& enmo) {
  std::vector<ActivityEpoch> epochs;
  for (std::size_t i = 0; i < enmo.size(); ++i) {
    if (std::isnan(enmo[i])) continue;
    epochs.push_back({kDayStart + static_cast<std::int64_t>(i) * kMinute, std::max(enmo[i], 0.0), 1.0, enmo[i] >= 0});
  }
  return epochs;
}

std::vector<double> Repeat(std::vector<double> values, double value, std::size_t times) {
  values.insert(values.end(), times, value);
  return values;
}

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

struct BoutCase {
  const char* name;
  std::vector<double> enmo;  // one-minute epochs, as for Minutes
  double minutes;
};

class BoutTest : public ::testing::TestWithParam<BoutCase> {};

TEST_P(BoutTest, TenMinutesWithEightyPercentAtModerate) {
  const auto epochs = Minutes(GetParam().enmo);
  EXPECT_EQ(BoutMinutes(epochs, kMinute, 100, 10 * kMinute, 0.8), GetParam().minutes);
}

constexpr double A = 150, I = 20, N = -1, G = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, BoutTest,
                         ::testing::Values(BoutCase{"TenActive", Repeat({}, A, 10), 10},
                                           BoutCase{"NineActive", Repeat({}, A, 9), 0},
                                           BoutCase{"TwoBelowWithin", {A, A, A, A, I, I, A, A, A, A}, 10},
                                           BoutCase{"ThreeBelowWithin", {A, A, A, I, I, I, A, A, A, A}, 0},
                                           BoutCase{"EndsTrimmedToActive", Repeat(Repeat({I, I}, A, 10), I, 2), 10},
                                           // Windows 0..9, 1..10 and 2..11 each hold 8 active minutes: one bout of 12.
                                           BoutCase{"OverlappingWindowsJoin", {A, A, A, A, A, I, I, A, A, A, A, A}, 12},
                                           BoutCase{"ExactlyAtTheThreshold", Repeat({}, 100, 10), 10},
                                           BoutCase{"NotWornBreaks", {A, A, A, A, A, N, A, A, A, A, A}, 0},
                                           BoutCase{"MissingTimeBreaks", {A, A, A, A, A, G, A, A, A, A, A}, 0},
                                           BoutCase{"TwoBouts", Repeat(Repeat(Repeat({}, A, 10), I, 5), A, 12), 22}),
                         [](const auto& test) { return test.param.name; });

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

TEST(ActiveWindowTest, LeastAndMostOfConsecutiveWornEpochs) {
  const auto epochs = Minutes({5, 1, 1, 1, 9, 9, 9, 2, 1, 1, 1});
  const ActiveWindow least = LeastActiveWindow(epochs, kMinute, 3 * kMinute);
  ASSERT_TRUE(least.found);
  EXPECT_EQ(least.meanMg, 1);
  EXPECT_EQ(least.startNs, kDayStart + kMinute);  // the earlier of two equal windows
  const ActiveWindow most = MostActiveWindow(epochs, kMinute, 3 * kMinute);
  EXPECT_EQ(most.meanMg, 9);
  EXPECT_EQ(most.startNs, kDayStart + 4 * kMinute);
  EXPECT_EQ(MostActiveWindow(epochs, kMinute, kMinute).startNs, kDayStart + 4 * kMinute);  // the first of three 9s
}

TEST(ActiveWindowTest, NotWornAndMissingTimeSplitTheWindows) {
  const auto epochs = Minutes({1, 1, N, 1, 1, G, 2, 2, 2});
  const ActiveWindow least = LeastActiveWindow(epochs, kMinute, 3 * kMinute);
  EXPECT_EQ(least.meanMg, 2);
  EXPECT_EQ(least.startNs, kDayStart + 6 * kMinute);
  EXPECT_FALSE(LeastActiveWindow(epochs, kMinute, 4 * kMinute).found);
  const ActiveWindow oneEpoch = LeastActiveWindow(epochs, kMinute, kMinute);  // never the not-worn 0 mg
  EXPECT_EQ(oneEpoch.meanMg, 1);
  EXPECT_EQ(oneEpoch.startNs, kDayStart);
}

TEST(ActiveWindowTest, EqualWindowsFarApartStayEqual) {
  // A day of 5 s epochs whose values do not add up exactly: the running sum
  // must not drift so far that a later equal window wins.
  std::vector<ActivityEpoch> epochs;
  for (int i = 0; i < 17280; ++i) {
    const double enmo = i < 3600 || i >= 17280 - 3600 ? 0.1 : 7.3 + (i % 7) * 0.01;
    epochs.push_back({kDayStart + i * 5 * kNanosPerSecond, enmo, 0, true});
  }
  const ActiveWindow least = LeastActiveWindow(epochs, 5 * kNanosPerSecond, 5 * kNanosPerHour);
  EXPECT_EQ(least.startNs, kDayStart);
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
  const std::vector<double> holed = {1, G, 9, 9, 5, 9, 1};
  EXPECT_EQ(LeastActiveProfileWindow(holed, 2).firstSlot, 6u);  // 1 and 1 across the wrap
  EXPECT_EQ(LeastActiveProfileWindow(holed, 3).firstSlot, 5u);  // 9, 1, 1: the hole ends 1, 1 at slot 0
  EXPECT_FALSE(LeastActiveProfileWindow(slots, 7).found);
}

TEST(SummarizeDayTest, MeansAndHoursCountWornEpochsOnly) {
  ActivityOptions options;
  options.epochNs = kMinute;
  options.validDayHours = 0.1;  // 6 minutes
  options.leastActiveNs = 2 * kMinute;
  options.mostActiveNs = 3 * kMinute;
  const auto epochs = Minutes({10, 50, N, N, 150, 450, G, 30, 200});
  const CalendarDay day{16587, kDayStart, kDayStart + kNanosPerDay};
  const DayOutcomes outcomes = SummarizeDay(day, epochs, options);
  EXPECT_EQ(outcomes.day.date, 16587);
  EXPECT_DOUBLE_EQ(outcomes.hoursRecorded, 8.0 / 60);
  EXPECT_DOUBLE_EQ(outcomes.hoursWorn, 6.0 / 60);
  EXPECT_TRUE(outcomes.valid);
  EXPECT_EQ(outcomes.enmoMg, (10 + 50 + 150 + 450 + 30 + 200) / 6.0);
  EXPECT_EQ(outcomes.madMg, 1);
  EXPECT_EQ(outcomes.bands.inactive, 2);
  EXPECT_EQ(outcomes.bands.light, 1);
  EXPECT_EQ(outcomes.bands.moderate, 2);
  EXPECT_EQ(outcomes.bands.vigorous, 1);
  EXPECT_EQ(outcomes.mvpaMinutes, 3);
  EXPECT_EQ(outcomes.mvpaBoutMinutes, 0);
  EXPECT_TRUE(std::isnan(outcomes.m10Mg));  // six worn minutes hold no most active ten
  EXPECT_TRUE(std::isnan(outcomes.m60Mg));
  EXPECT_EQ(outcomes.l5.meanMg, 30);  // 10, 50 before the non-wear; 150, 450; 30, 200 after the gap
  EXPECT_EQ(outcomes.l5.startNs, kDayStart);
  EXPECT_FALSE(outcomes.m10h.found);  // no three consecutive worn minutes
}

TEST(SummarizeDayTest, AValidDayNeedsItsWornHours) {
  ActivityOptions options;
  options.epochNs = kMinute;
  const auto epochs = Minutes(Repeat({}, 5, 16 * 60 - 1));
  const CalendarDay day{16587, kDayStart, kDayStart + kNanosPerDay};
  EXPECT_FALSE(SummarizeDay(day, epochs, options).valid);
  EXPECT_TRUE(SummarizeDay(day, Minutes(Repeat({}, 5, 16 * 60)), options).valid);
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
}

}  // namespace
}  // namespace varnstead::analysis
