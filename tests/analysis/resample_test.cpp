/*
 * Writes small synthetic logs to a temporary directory, runs them through SampleReader and
 * Resampler, and checks the times and values that come out. Resample carries the data: the reader
 * hands its blocks to Add, Finish closes the stream, and the callback joins the emitted blocks
 * into one Resampled. Ramp makes the input a straight line, so the expected value at a fractional
 * position can be worked out by hand.
 */
#include "analysis/resample.hpp"

#include <gtest/gtest.h>

#include "analysis/analysis_error.hpp"
#include "log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::kFixtureStart;
using testing::LogFixture;
using testing::TempDir;

constexpr std::int64_t kMs = kNanosPerMilli;
constexpr std::int64_t kStartNs = kFixtureStart * kNanosPerSecond;

// Index j means the same point in all three vectors; y is left out because Ramp keeps it at zero.
struct Resampled {
  std::vector<std::int64_t> time;
  std::vector<double> x, z;
};

Resampled Resample(const std::string& path, std::int64_t rateHz) {
  SampleReader reader({path});
  Resampled out;
  Resampler resampler(rateHz, reader.SamplePeriodNs(), Calibration::Counts(), [&](const ResampledBlock& block) {
    out.time.insert(out.time.end(), block.timeNs.begin(), block.timeNs.end());
    out.x.insert(out.x.end(), block.x.begin(), block.x.end());
    out.z.insert(out.z.end(), block.z.begin(), block.z.end());
  }, 5);
  // Blocks of 13 do not line up with the ten-sample records, so interpolation has to carry on
  // across block edges.
  reader.ForEachBlock(13, [&](const SampleBlock& block) { resampler.Add(block); });
  resampler.Finish();
  return out;
}

// x counts the samples, so that a linear interpolation reads the position.
std::array<std::int16_t, 3> Ramp(std::uint32_t record, std::uint32_t sample) {
  // Record 3, sample 4 gives n = 34, hence x = 136 and z = -34; the different slopes and signs
  // reveal swapped axes.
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
    // A step of 25 ms is 2.5 samples of 10 ms: point 3 sits at position 7.5, so x is 30 and z is
    // -7.5.
    EXPECT_DOUBLE_EQ(out.x[j], 4 * 2.5 * static_cast<double>(j));
    EXPECT_DOUBLE_EQ(out.z[j], -2.5 * static_cast<double>(j));
  }
}

TEST(ResamplerTest, AThirdOfTheRateKeepsEveryThirdSampleAndTheGridIsFloorOfItsTimes) {
  TempDir dir;
  const Resampled out = Resample(LogFixture().Records(kFixtureStart, 0, 3, Ramp).Write(dir, "r0001"), 30);
  // 30 Hz: 0, 33.333.., 66.666.. ms -> floor in nanoseconds.
  ASSERT_GE(out.time.size(), 3u);
  EXPECT_EQ(out.time[1], kStartNs + 33'333'333);
  EXPECT_EQ(out.time[2], kStartNs + 66'666'666);
  // The expected literal is cut to seven decimals, so an exact comparison would not do.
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
  // The loop above only rules out points inside the gap; the count also catches points lost at its
  // edges.
  EXPECT_EQ(out.time.size(), 20u);  // 10 before (0..180 ms), 10 after
}

TEST(ResamplerTest, RefusesRatesOutsideWholeHertz) {
  const auto emit = [](const ResampledBlock&) {};
  // The constructor itself refuses the rate, so no block is ever added and emit can stay empty.
  EXPECT_THROW(Resampler(0, 10 * kMs, Calibration::Counts(), emit), AnalysisError);
  EXPECT_THROW(Resampler(2'000'000, 10 * kMs, Calibration::Counts(), emit), AnalysisError);
}

}  // namespace
}  // namespace varnstead::analysis
