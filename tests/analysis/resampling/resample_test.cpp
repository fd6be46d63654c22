#include "analysis/resampling/resample.hpp"

#include <gtest/gtest.h>

#include "analysis/common/analysis_error.hpp"
#include "support/log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::kFixtureStart;
using testing::LogFixture;
using testing::TempDir;

constexpr std::int64_t kMs = kNanosPerMilli;
constexpr std::int64_t kStartNs = kFixtureStart * kNanosPerSecond;

struct Resampled {
  std::vector<std::int64_t> time;
  std::vector<double> x, z;
};

Resampled Resample(const std::string& path, std::int64_t rateHz, const Calibration& units = Calibration::Counts()) {
  SampleReader reader({path});
  Resampled out;
  Resampler resampler(rateHz, reader.SamplePeriodNs(), units, [&](const ResampledBlock& block) {
    out.time.insert(out.time.end(), block.timeNs.begin(), block.timeNs.end());
    out.x.insert(out.x.end(), block.x.begin(), block.x.end());
    out.z.insert(out.z.end(), block.z.begin(), block.z.end());
  }, 5);
  reader.ForEachBlock(13, [&](const SampleBlock& block) { resampler.Add(block); });
  resampler.Finish();
  return out;
}

// x counts the samples, so that a linear interpolation reads the position.
std::array<std::int16_t, 3> Ramp(std::uint32_t record, std::uint32_t sample) {
  const auto n = static_cast<std::int16_t>(10 * record + sample);
  return {static_cast<std::int16_t>(4 * n), 0, static_cast<std::int16_t>(-n)};
}

TEST(ResamplerTest, InterpolatesLinearlyOnTheUtcGrid) {
  TempDir dir;
  // 100 Hz from 08:00:00.00 for 0.5 s; 40 Hz puts points 25 ms apart.
  const Resampled out = Resample(LogFixture().Records(kFixtureStart, 0, 5, Ramp).Write(dir, "r0001"), 40);
  ASSERT_EQ(out.time.size(), 20u);  // 0 .. 475 ms; the last sample is at 490 ms
  for (std::size_t j = 0; j < out.time.size(); ++j) {
    EXPECT_EQ(out.time[j], kStartNs + 25 * kMs * static_cast<std::int64_t>(j));
    EXPECT_DOUBLE_EQ(out.x[j], 4 * 2.5 * static_cast<double>(j));
    EXPECT_DOUBLE_EQ(out.z[j], -2.5 * static_cast<double>(j));
  }
}

TEST(ResamplerTest, AGridPointOnASampleIsThatSampleBitForBit) {
  TempDir dir;
  // g values that binary fractions do not hold exactly; 50 Hz lands on every other sample.
  const Calibration units = Calibration::Uniform(0.3, 4093.7);
  const CountsToG g(units);
  const Resampled out = Resample(LogFixture().Records(kFixtureStart, 0, 3, Ramp).Write(dir, "r0001"), 50, units);
  ASSERT_EQ(out.time.size(), 15u);
  for (std::size_t j = 0; j < out.time.size(); ++j) {
    const auto n = static_cast<std::int16_t>(2 * j);
    EXPECT_EQ(out.x[j], g(0, static_cast<std::int16_t>(4 * n))) << j;
    EXPECT_EQ(out.z[j], g(2, static_cast<std::int16_t>(-n))) << j;
  }
}

TEST(ResamplerTest, AThirdOfTheRateKeepsEveryThirdSampleAndTheGridIsFloorOfItsTimes) {
  TempDir dir;
  const Resampled out = Resample(LogFixture().Records(kFixtureStart, 0, 3, Ramp).Write(dir, "r0001"), 30);
  // 30 Hz: 0, 33.333.., 66.666.. ms -> floor in nanoseconds.
  ASSERT_GE(out.time.size(), 3u);
  EXPECT_EQ(out.time[1], kStartNs + 33'333'333);
  EXPECT_EQ(out.time[2], kStartNs + 66'666'666);
  EXPECT_NEAR(out.x[1], 4 * 3.3333333, 1e-5);
}

TEST(ResamplerTest, NothingIsInterpolatedAcrossAGap) {
  TempDir dir;
  LogFixture log;
  log.Records(kFixtureStart, 0, 2, Ramp).Records(kFixtureStart + 5, 0, 2, Ramp);
  const Resampled out = Resample(log.Write(dir, "r0001"), 50);
  for (const std::int64_t t : out.time) {
    EXPECT_TRUE(t <= kStartNs + 190 * kMs || t >= (kFixtureStart + 5) * kNanosPerSecond) << t - kStartNs;
  }
  EXPECT_EQ(out.time.size(), 20u);  // 10 before (0..180 ms), 10 after
}

// Records 0..2 a usual 0.10 s apart, then records 3..5 after the given step:
// up to half again the usual step the samples are bridged, beyond it not.
TEST(ResamplerTest, StepsUpToHalfAgainTheUsualAreBridgedAndLongerOnesAreNot) {
  struct StepCase {
    int stepHundredths;
    std::size_t points;  // at 100 Hz, up to the last sample at 0.40 s + step + 0.09 s
  };
  for (const StepCase c : {StepCase{14, 64}, StepCase{15, 65}, StepCase{16, 60}}) {
    TempDir dir;
    LogFixture log;
    log.Records(kFixtureStart, 0, 3, Ramp).Records(kFixtureStart, 20 + c.stepHundredths, 3, Ramp);
    const Resampled out = Resample(log.Write(dir, "r0001"), 100);
    EXPECT_EQ(out.time.size(), c.points) << c.stepHundredths;
    for (std::size_t j = 1; j < out.time.size(); ++j) {
      const std::int64_t apart = out.time[j] - out.time[j - 1];
      if (c.stepHundredths <= 15) {
        EXPECT_EQ(apart, 10 * kMs) << c.stepHundredths << ", point " << j;
      }
    }
  }
}

TEST(ResamplerTest, RefusesRatesOutsideWholeHertzOrAboveTenTimesTheRecordings) {
  const auto emit = [](const ResampledBlock&) {};
  EXPECT_THROW(Resampler(0, 10 * kMs, Calibration::Counts(), emit), AnalysisError);
  EXPECT_THROW(Resampler(2'000'000, 10 * kMs, Calibration::Counts(), emit), AnalysisError);
  // A 100 Hz recording takes up to 1000 Hz; one record an hour, not even 1 Hz.
  EXPECT_NO_THROW(Resampler(1000, 10 * kMs, Calibration::Counts(), emit));
  EXPECT_THROW(Resampler(1001, 10 * kMs, Calibration::Counts(), emit), AnalysisError);
  EXPECT_THROW(Resampler(1, 360 * kNanosPerSecond, Calibration::Counts(), emit), AnalysisError);
}

}  // namespace
}  // namespace varnstead::analysis
