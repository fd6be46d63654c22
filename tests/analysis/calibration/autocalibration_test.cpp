/*
 * Checks calibration at three levels: Autocalibrate over generated logs, FitCalibration and
 * StillWindowFinder over windows or samples built in memory, and WhyFitNotUsed with UseOfFit over
 * a report filled in by hand. The first level shows that the parts work together and that reading
 * in ranges on threads changes nothing. The other two place inputs right at the limits, such as
 * ten windows or nine, 900 samples or 899, and 9.99 mg or 10, which would be hard to hit through a
 * recording. Refusals are expected as AnalysisError and recognised by their message.
 */
#include "analysis/calibration/autocalibration.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "analysis/common/analysis_error.hpp"
#include "generator/recording_generator.hpp"
#include "support/log_fixture.hpp"
#include "support/test_files.hpp"

namespace varnstead::analysis {
namespace {

using testing::Constant;
using testing::LogFixture;
using testing::TempDir;

// True values of one simulated device together with the start handed to the fit. The test takes
// its expected results from here, so a new device needs only a new row in the list below.
struct DeviceCase {
  const char* name;
  std::array<double, 3> offset;  // counts
  std::array<double, 3> scale;   // counts per g
  int rateHz;
  std::optional<Calibration> nominal;  // where the fit starts, when not at offset 0
};

class AutocalibrationTest : public ::testing::TestWithParam<DeviceCase> {};

// Writes the sweep as this device would record it, fits, and compares with the plan. The rate
// varies between cases from 25 to 100 Hz, but the number of windows expected does not, since
// windows are counted in seconds.
TEST_P(AutocalibrationTest, RecoversTheOffsetsAndScalesOfTheDevice) {
  TempDir dir;
  samples::RecordingPlan plan = samples::OrientationSweepPlan();
  plan.offset = GetParam().offset;
  plan.scale = GetParam().scale;
  plan.sampleRateHz = GetParam().rateHz;
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));

  AutocalibrationOptions options;
  options.initial = GetParam().nominal;
  const AutocalibrationReport report = Autocalibrate(logs, options);
  // 26 orientations of 30 s: two or three whole 10 s windows each.
  EXPECT_GE(report.windows.size(), 52u);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // The offset error is brought to mg by the true scale. At the 512 counts per g of the slow
    // device the 2 mg limit is about 1 count, at 4096 about 8.
    const double offsetErrorMg = std::fabs(report.calibration.offset[axis] - plan.offset[axis]) / plan.scale[axis] * 1000;
    // The ratio minus 1 makes the limit a tenth of a percent whatever the scale: about 4 counts
    // per g at 4096, half a count at 512.
    const double scaleError = std::fabs(report.calibration.scale[axis] / plan.scale[axis] - 1);
    EXPECT_LT(offsetErrorMg, 2.0) << "axis " << axis;
    EXPECT_LT(scaleError, 0.001) << "axis " << axis;
  }
  EXPECT_LT(report.errorAfterMg, 1.0);
  // Strict, so a fit that leaves the error where it was fails, even for the device whose true
  // offsets are 0.
  EXPECT_LT(report.errorAfterMg, report.errorBeforeMg);
  EXPECT_LT(report.iterations, 1000);
}

// The cases cover a device with offsets of 0, one with offsets and unequal scales, one whose zero
// g is near 2048 counts, and one given a nominal start that is slightly wrong. The third gets its
// start explicitly because offset 0 would be some 4 g away from its true offsets.
INSTANTIATE_TEST_SUITE_P(
    Devices, AutocalibrationTest,
    ::testing::Values(DeviceCase{"Nominal", {0, 0, 0}, {4096, 4096, 4096}, 100, {}},
                      DeviceCase{"OffsetAndSkewed", {38, -52, 21}, {4145.2, 4042.8, 4112.4}, 100, {}},
                      DeviceCase{"CentredAt2048SlowRate", {2078, 2023, 2060}, {512, 530, 498}, 25,
                                 Calibration::Uniform(2048, 512)},
                      DeviceCase{"NominalGivenAndSkewed", {-20, 15, 5}, {4180, 4000, 4096}, 50,
                                 Calibration::Uniform(0, 4096)}),
    [](const auto& test) { return test.param.name; });

// Equality to the bit, also of the means and deviations. A tolerance here would hide samples being
// summed in another order or grouping when a window is put together from several ranges.
bool SameWindow(const StillWindow& a, const StillWindow& b) {
  return a.startNs == b.startNs && a.samples == b.samples && a.mean == b.mean &&
         a.standardDeviation == b.standardDeviation;
}

// Ranges of a few records on several threads, their edges inside windows
// (some ranges wholly inside one), across log boundaries, a gap and a step
// back in time into a window already closed: the windows of one thread, to
// the bit, and so the same fit.
TEST(AutocalibrationTest, RangesOnThreadsFindTheWindowsOfOneThread) {
  TempDir dir;
  samples::RecordingPlan plan = samples::OrientationSweepPlan();
  plan.offset = {38, -52, 21};
  // No range size below divides 3001 (it leaves 5 over 7, 4 over 999 and 401 over 2600), so log
  // edges and range edges do not keep in step.
  plan.recordsPerLog = 3001;
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  LogFixture extra;  // an hour after the sweep, then back by 25 s
  const std::int64_t later = plan.startTime + 3600;
  extra.Records(later, 0, 250, Constant(0, 0, 4096));
  // Follows the records at later in the same log but is stamped 25 s before them; this is the step
  // back in time.
  extra.Records(later - 25, 0, 150, Constant(4096, 0, 0));
  logs.push_back(extra.Write(dir, "r9999"));
  const std::int64_t second = kNanosPerSecond;
  const ReaderOptions whole;
  ReaderOptions narrowed;  // both ends inside windows
  narrowed.fromNs = (plan.startTime + 43) * second + 370'000'000;
  narrowed.toNs = (later + 12) * second + 50'000'000;
  ReaderOptions withinTheSweep = narrowed;  // no gap: its records alone are read in ranges
  // Ends 35 s before the earliest record of the extra log and long after the sweep's last one, so
  // both the gap's far side and the step back stay out of this reader's range.
  withinTheSweep.toNs = (later - 60) * second;
  // Makes sure the third reader really is the regular case; otherwise the loop would pass without
  // comparing that kind of range at all.
  EXPECT_TRUE(SampleReader(logs, withinTheSweep).RecordsOfTimeRange()->regular);
  // Taken by value because the flag is switched within the loop, and the elements of a braced list
  // are const.
  for (ReaderOptions reader : {whole, narrowed, withinTheSweep}) {
    // The reference reads every record, and the runs on ranges below do not, so the comparison
    // covers the shorter way of reading as well as the threads.
    reader.readEveryRecord = true;
    const AutocalibrationReport expected = Autocalibrate(logs, {}, reader);
    reader.readEveryRecord = false;
    for (const std::uint32_t perRange : {7u, 999u, 2600u}) {
      AutocalibrationOptions many;
      many.threads = 3;
      many.recordsPerRange = perRange;
      const AutocalibrationReport got = Autocalibrate(logs, many, reader);
      EXPECT_EQ(got.windowsExamined, expected.windowsExamined) << perRange;
      // Has to stop the test on a mismatch: the loop below uses one index for both lists.
      ASSERT_EQ(got.windows.size(), expected.windows.size()) << perRange;
      for (std::size_t i = 0; i < got.windows.size(); ++i) {
        ASSERT_TRUE(SameWindow(got.windows[i], expected.windows[i])) << perRange << ", window " << i;
      }
      // The calibration, iteration count and error are compared exactly too, which can hold
      // because the fit is fed identical windows in identical order.
      EXPECT_EQ(got.calibration, expected.calibration) << perRange;
      EXPECT_EQ(got.iterations, expected.iterations) << perRange;
      EXPECT_EQ(got.errorAfterMg, expected.errorAfterMg) << perRange;
    }
  }
}

// Still windows in counts of a device with offset (30, -20, 10) and 1000
// counts per g, in the ten orientations of the six faces and four corners,
// each a standard deviation of 2 counts (2 mg).
std::vector<StillWindow> TenOrientations() {
  // Gives the corner directions length 1 (three times c squared is 1), as gravity has at rest. A
  // corner of another length would contradict the faces and no offset and scale could fit both.
  const double c = 1 / std::sqrt(3.0);
  // The six faces alone show each axis in both directions. The corners stand last, so removing the
  // last window leaves the faces complete.
  const std::array<std::array<double, 3>, 10> directions{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1},
                                                          {0, 0, -1}, {c, c, c}, {-c, c, -c}, {c, -c, -c}, {-c, -c, c}}};
  const std::array<double, 3> offset{30, -20, 10};
  std::vector<StillWindow> windows;
  for (std::size_t i = 0; i < directions.size(); ++i) {
    StillWindow window;
    window.startNs = static_cast<std::int64_t>(i) * 10 * kNanosPerSecond;
    window.samples = 1000;
    // Counts are offset plus 1000 times the direction: the window with x down has mean x of 30 -
    // 1000 = -970, and the corner (c, c, c) has about 607.35, 557.35 and 587.35.
    for (std::size_t axis = 0; axis < 3; ++axis) window.mean[axis] = offset[axis] + 1000 * directions[i][axis];
    window.standardDeviation = {2, 2, 2};
    windows.push_back(window);
  }
  return windows;
}

// Starts at the true scale but with the offsets still to be found. At 1000 counts per g one count
// is one mg, which lets the tests below state deviations in either unit.
AutocalibrationOptions FromNominal() {
  AutocalibrationOptions options;
  options.initial = Calibration::Uniform(0, 1000);
  return options;
}

// The windows are free of noise, so the fit must land on the device's values to a millionth of a
// count. Dropping the last one leaves nine that still cover both directions of each axis, so only
// their number can be the reason for the refusal.
TEST(AutocalibrationEdgeTest, TheLeastNumberOfStillWindowsIsEnoughAndOneFewerIsNot) {
  std::vector<StillWindow> windows = TenOrientations();
  const AutocalibrationReport report = FitCalibration(windows, FromNominal());
  EXPECT_EQ(report.windows.size(), 10u);
  EXPECT_TRUE(report.converged);
  const std::array<double, 3> offset{30, -20, 10};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(report.calibration.offset[axis], offset[axis], 1e-6);
    EXPECT_NEAR(report.calibration.scale[axis], 1000, 1e-6);
  }
  windows.pop_back();
  try {
    FitCalibration(windows, FromNominal());
    FAIL() << "calibrated from nine windows";
  } catch (const AnalysisError& error) {
    EXPECT_NE(std::string(error.what()).find("only 9 still 10 s windows, at least 10"), std::string::npos) << error.what();
  }
}

// Adds an eleventh window to ten good ones and counts how many the fit used: 11 at a deviation of
// 12 mg, 10 at 14 mg.
TEST(AutocalibrationEdgeTest, AWindowIsStillUnder13mgOfTheTypicalLengthAndNotOver) {
  for (const auto& [deviation, used] : {std::pair{12.0, 11u}, std::pair{14.0, 10u}}) {
    std::vector<StillWindow> windows = TenOrientations();
    // A copy of the z-up window, so its mean agrees with the others and only its deviation can get
    // it left out. Its start moves from 40 s to 1040 s, clear of the other windows.
    StillWindow wobbling = windows[4];
    wobbling.startNs += 1000 * kNanosPerSecond;
    // Only y is raised while x and z stay at 2 counts; one unsteady axis is enough to reject the
    // window.
    wobbling.standardDeviation[1] = deviation;  // counts: mg at 1000 counts per g
    windows.push_back(wobbling);
    EXPECT_EQ(FitCalibration(windows, FromNominal()).windows.size(), used) << deviation << " mg";
  }
}

// Both runs begin at the same start, so the second repeats the first step and adds one. That each
// step changes the calibration and lowers the error shows the report holds the last step reached,
// even though the fit has not converged.
TEST(AutocalibrationEdgeTest, AFitStoppedByTheIterationCapIsItsLastStepNotItsStart) {
  AutocalibrationOptions once = FromNominal();
  once.mostIterations = 1;
  const AutocalibrationReport first = FitCalibration(TenOrientations(), once);
  EXPECT_EQ(first.iterations, 1);
  EXPECT_FALSE(first.converged);
  EXPECT_NE(first.calibration, first.initial);
  EXPECT_LT(first.errorAfterMg, first.errorBeforeMg);
  AutocalibrationOptions twice = FromNominal();
  twice.mostIterations = 2;
  const AutocalibrationReport second = FitCalibration(TenOrientations(), twice);
  EXPECT_EQ(second.iterations, 2);
  EXPECT_NE(second.calibration, first.calibration);
  EXPECT_LT(second.errorAfterMg, first.errorAfterMg);
}

TEST(AutocalibrationEdgeTest, AWindowNeedsNineTenthsOfItsSamples) {
  // 10 s at 100 Hz: 900 samples make a window, 899 do not.
  for (const auto& [samples, windows] : {std::pair{900, 1u}, std::pair{899, 0u}}) {
    // The second argument matches the 10 ms spacing of the samples below, at which a 10 s window
    // would hold 1000.
    StillWindowFinder finder({}, 10 * kNanosPerMilli);
    std::vector<std::int64_t> times;
    for (int i = 0; i < samples; ++i) times.push_back(i * 10 * kNanosPerMilli);
    // A constant reading has no spread, so the number of samples is all that differs between the
    // two cases.
    const std::vector<std::int16_t> zeros(times.size(), 0), up(times.size(), 4096);
    finder.Add(SampleBlock{times, zeros, zeros, up, 0, {}});
    // The samples end at 8.99 s or 8.98 s, before the window's 10 s are over, so no later sample
    // closes it. Finish must come before Candidates is read.
    finder.Finish();
    EXPECT_EQ(finder.Candidates().size(), windows) << samples << " samples";
  }
}

// Reads the report back twice: as a calibration, which has to ignore the additional members, and
// as plain JSON to check those members. The errors and offsets are compared as exact doubles, so
// none may be rounded for display.
TEST(AutocalibrationTest, TheFileOfTheReportIsACalibrationFile) {
  TempDir dir;
  samples::RecordingPlan plan = samples::OrientationSweepPlan();
  plan.offset = {10, 20, 30};
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  const AutocalibrationReport report = Autocalibrate(logs);
  const std::string json = AutocalibrationJson(report);
  EXPECT_EQ(ParseCalibrationJson(json), report.calibration);
  const nlohmann::json file = nlohmann::json::parse(json);
  EXPECT_EQ(file["error_before_mg"].get<double>(), report.errorBeforeMg);
  EXPECT_EQ(file["windows_used"].get<std::size_t>(), report.windows.size());
  EXPECT_EQ(file["windows"][0]["start"], "2015-06-01T00:00:00.000+00:00");
  // One full 10 s window at 100 Hz.
  EXPECT_EQ(file["windows"][0]["samples"], 1000);
  EXPECT_EQ(file["windows"][0]["mean"].size(), 3u);
}

// Lying flat on either face only: z sees both signs, x and y neither.
TEST(AutocalibrationTest, RefusesWhenTheStillWindowsMissOrientations) {
  TempDir dir;
  samples::RecordingPlan plan;
  for (int i = 0; i < 6; ++i) {
    samples::Segment flat;
    flat.seconds = 60;
    // Even segments lie with z up and odd ones with z down. The 0.05 g on x never changes sign, so
    // x lacks its downward side, and y stays at 0 throughout.
    flat.gravity = {0.05, 0, i % 2 == 0 ? 1.0 : -1.0};
    plan.segments.push_back(flat);
  }
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  try {
    Autocalibrate(logs);
    // Reached only when no exception was thrown; it also leaves the test, as FAIL returns.
    FAIL() << "calibrated";
  } catch (const AnalysisError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::kCannotCalibrate);
    const std::string message = error.what();
    EXPECT_NE(message.find("do not cover enough orientations"), std::string::npos) << message;
    EXPECT_NE(message.find("x never points down"), std::string::npos) << message;
    EXPECT_NE(message.find("y never points up"), std::string::npos) << message;
    EXPECT_EQ(message.find("z never"), std::string::npos) << message;
  }
}

// Two minutes of nothing but movement. The refusal shares its kind with the one for missing
// orientations, so the message is checked as well.
TEST(AutocalibrationTest, RefusesWhenNothingIsStill) {
  TempDir dir;
  samples::RecordingPlan plan;
  samples::Segment moving;
  moving.kind = samples::Segment::Kind::kMovement;
  moving.seconds = 120;
  moving.amplitudeG = 0.5;
  plan.segments.push_back(moving);
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  try {
    Autocalibrate(logs);
    FAIL() << "calibrated";
  } catch (const AnalysisError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::kCannotCalibrate);
    EXPECT_NE(std::string(error.what()).find("still"), std::string::npos) << error.what();
  }
}

// The errors of a finished fit before and after, and the reason expected for setting it aside. The
// same text serves for WhyFitNotUsed and, in brackets, for the account.
struct FitUseCase {
  const char* name;
  double beforeMg, afterMg;
  const char* whyNotUsed;  // "" for a fit that is used
};

class FitUseTest : public ::testing::TestWithParam<FitUseCase> {};

// A fit is kept under 10 mg after and below the error before (within a
// hundredth of a mg); otherwise the reading takes the fit's start.
TEST_P(FitUseTest, AFitIsUsedOnlyWhenItHelps) {
  const FitUseCase& c = GetParam();
  AutocalibrationReport report;
  report.initial = Calibration::Uniform(0, 4096);
  // Differs from the start on each axis, so the comparison below can tell which of the two was
  // taken.
  report.calibration = Calibration{{4.5, 17.8, -13.3}, {4306, 4302.7, 4305.9}};
  report.errorBeforeMg = c.beforeMg;
  report.errorAfterMg = c.afterMg;
  // Held true for each case, leaving the two errors as the only thing that varies.
  report.converged = true;
  EXPECT_EQ(WhyFitNotUsed(report), c.whyNotUsed);
  const CalibrationUsed used = UseOfFit(report);
  const bool kept = std::string(c.whyNotUsed).empty();
  EXPECT_EQ(used.calibration, kept ? report.calibration : report.initial);
  EXPECT_EQ(used.account.source, kept ? CalibrationSource::kData : CalibrationSource::kNone);
  // A refused fit reads, for example, "none (fit error 10.0 mg after)".
  EXPECT_EQ(used.account.Text(), kept ? "data" : std::string("none (") + c.whyNotUsed + ")");
  EXPECT_EQ(used.account.errorBeforeMg, c.beforeMg);
  // NaN is not equal to itself, so the case with a NaN error needs its own check.
  EXPECT_TRUE(std::isnan(c.afterMg) ? std::isnan(used.account.errorAfterMg) : used.account.errorAfterMg == c.afterMg);
}

// The limit of 10 mg is exclusive: 9.99 is used, 10 is not, and 80 down to 12 is refused despite
// the gain. Against the error before, a rise of 0.0001 mg (0.1228 to 0.1229) is let through as
// noise, one of 0.01 mg (0.50 to 0.51) is not. NaN compares false with any number, so it must end
// up among the refusals.
INSTANTIATE_TEST_SUITE_P(
    Errors, FitUseTest,
    ::testing::Values(FitUseCase{"ActivityOfTheGenerator", 42.546, 46.526, "fit error 46.5 mg after"},
                      FitUseCase{"MendsADeviceOffItsScale", 10.57, 0.14, ""},
                      FitUseCase{"JustUnderTenAfter", 40, 9.99, ""},
                      FitUseCase{"TenAfter", 40, 10, "fit error 10.0 mg after"},
                      FitUseCase{"BetterButNotGoodEnough", 80, 12, "fit error 12.0 mg after"},
                      FitUseCase{"AsGoodAsATrueDevice", 0.1228, 0.1229, ""},
                      FitUseCase{"WorseThanTheStart", 0.5, 0.51, "fit error 0.51 mg after, not below 0.50 mg before"},
                      FitUseCase{"NotANumber", 1, std::nan(""), "fit error nan mg after"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace varnstead::analysis
