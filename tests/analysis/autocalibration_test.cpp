/*
 * Checks the fit of a three-axis device's offsets and scales against generated recordings whose
 * true values are known. A test fills a RecordingPlan, has WriteRecording turn it into logs in a
 * TempDir, passes the log names to Autocalibrate and compares the report with the plan. Tests that
 * expect a fit use the orientation sweep; the two refusals build their own segments and expect an
 * AnalysisError. Recovered values have tolerances, while runs on threads must equal the plain run
 * exactly.
 */
#include "analysis/autocalibration.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis_error.hpp"
#include "generator/recording_generator.hpp"
#include "log_fixture.hpp"
#include "support/test_files.hpp"

namespace varnstead::analysis {
namespace {

using testing::Constant;
using testing::LogFixture;
using testing::TempDir;

// One simulated device: the true offsets and scales its logs are written with, which the fit has
// to find again.
struct DeviceCase {
  const char* name;
  std::array<double, 3> offset;  // counts
  std::array<double, 3> scale;   // counts per g
  int rateHz;
  std::optional<Calibration> nominal;  // where the fit starts, when not at offset 0
};

class AutocalibrationTest : public ::testing::TestWithParam<DeviceCase> {};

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
    // Counts divided by counts per g, times 1000, gives mg, so one limit serves devices of
    // different resolution: 4 counts off is 0.98 mg at 4096 counts per g, but 7.8 mg at 512, which
    // fails.
    const double offsetErrorMg = std::fabs(report.calibration.offset[axis] - plan.offset[axis]) / plan.scale[axis] * 1000;
    // A relative error: 4100 found for 4096 is 0.00098 off and passes, 4101 is 0.00122 off and
    // fails.
    const double scaleError = std::fabs(report.calibration.scale[axis] / plan.scale[axis] - 1);
    EXPECT_LT(offsetErrorMg, 2.0) << "axis " << axis;
    EXPECT_LT(scaleError, 0.001) << "axis " << axis;
  }
  EXPECT_LT(report.errorAfterMg, 1.0);
  EXPECT_LT(report.errorAfterMg, report.errorBeforeMg);
  EXPECT_LT(report.iterations, 1000);
}

// CentredAt2048SlowRate passes a start because its zero g lies near 2048 counts, far from offset
// 0. The lambda makes name the test's suffix, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Devices, AutocalibrationTest,
    ::testing::Values(DeviceCase{"Nominal", {0, 0, 0}, {4096, 4096, 4096}, 100, {}},
                      DeviceCase{"OffsetAndSkewed", {38, -52, 21}, {4145.2, 4042.8, 4112.4}, 100, {}},
                      DeviceCase{"CentredAt2048SlowRate", {2078, 2023, 2060}, {512, 530, 498}, 25,
                                 Calibration::Uniform(2048, 512)},
                      DeviceCase{"NominalGivenAndSkewed", {-20, 15, 5}, {4180, 4000, 4096}, 50,
                                 Calibration::Uniform(0, 4096)}),
    [](const auto& test) { return test.param.name; });

// Compares the doubles without tolerance: adding the same samples in another order can change the
// last bit of a mean, and that has to count as a difference.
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
  // 3001 is a multiple of none of the range sizes below (7, 999, 2600), so no whole number of
  // ranges fills a log.
  plan.recordsPerLog = 3001;
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  LogFixture extra;  // an hour after the sweep, then back by 25 s
  // In seconds from the sweep's start; the sweep takes about 13 minutes, which leaves a gap of
  // about 47.
  const std::int64_t later = plan.startTime + 3600;
  extra.Records(later, 0, 250, Constant(0, 0, 4096));
  extra.Records(later - 25, 0, 150, Constant(4096, 0, 0));
  logs.push_back(extra.Write(dir, "r9999"));
  const std::int64_t second = kNanosPerSecond;
  const ReaderOptions whole;
  ReaderOptions narrowed;  // both ends inside windows
  narrowed.fromNs = (plan.startTime + 43) * second + 370'000'000;
  narrowed.toNs = (later + 12) * second + 50'000'000;
  for (const ReaderOptions& reader : {whole, narrowed}) {
    // Each reader gets its own reference run with default options, and the three range sizes are
    // compared with that.
    const AutocalibrationReport expected = Autocalibrate(logs, {}, reader);
    for (const std::uint32_t perRange : {7u, 999u, 2600u}) {
      AutocalibrationOptions many;
      many.threads = 3;
      many.recordsPerRange = perRange;
      const AutocalibrationReport got = Autocalibrate(logs, many, reader);
      EXPECT_EQ(got.windowsExamined, expected.windowsExamined) << perRange;
      // ASSERT rather than EXPECT, since the loop indexes both lists and would run past the
      // shorter one.
      ASSERT_EQ(got.windows.size(), expected.windows.size()) << perRange;
      for (std::size_t i = 0; i < got.windows.size(); ++i) {
        ASSERT_TRUE(SameWindow(got.windows[i], expected.windows[i])) << perRange << ", window " << i;
      }
      EXPECT_EQ(got.calibration, expected.calibration) << perRange;
      EXPECT_EQ(got.iterations, expected.iterations) << perRange;
      EXPECT_EQ(got.errorAfterMg, expected.errorAfterMg) << perRange;
    }
  }
}

// The report carries more members than a calibration needs and must still parse as one. Exact
// equality requires numbers written with enough digits to give back the same doubles.
TEST(AutocalibrationTest, TheFileOfTheReportIsACalibrationFile) {
  TempDir dir;
  samples::RecordingPlan plan = samples::OrientationSweepPlan();
  plan.offset = {10, 20, 30};
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  const AutocalibrationReport report = Autocalibrate(logs);
  const std::string json = AutocalibrationJson(report);
  EXPECT_EQ(ParseCalibrationJson(json), report.calibration);
  EXPECT_NE(json.find("\"error_before_mg\": "), std::string::npos);
  EXPECT_NE(json.find("\"windows_used\": " + std::to_string(report.windows.size())), std::string::npos);
  // Pins key order and spacing as well as values; 1000 samples are a full 10 s window at 100 Hz.
  EXPECT_NE(json.find("{\"start\": \"2015-06-01T00:00:00.000Z\", \"samples\": 1000, \"mean\": ["), std::string::npos);
}

// Lying flat on either face only: z sees both signs, x and y neither.
TEST(AutocalibrationTest, RefusesWhenTheStillWindowsMissOrientations) {
  TempDir dir;
  samples::RecordingPlan plan;
  for (int i = 0; i < 6; ++i) {
    samples::Segment flat;
    flat.seconds = 60;
    // Gravity flips along z from one segment to the next while x stays at 0.05 g and y at 0, so
    // the message must name x and y but not z.
    flat.gravity = {0.05, 0, i % 2 == 0 ? 1.0 : -1.0};
    plan.segments.push_back(flat);
  }
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  try {
    Autocalibrate(logs);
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

// The error kind is the same as for missing orientations; the word "still" in the message is what
// this refusal is recognised by.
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

}  // namespace
}  // namespace varnstead::analysis
