#include "analysis/epochs/arm_angle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "support/log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::Constant;
using testing::kFixtureStart;
using testing::LogFixture;
using testing::SampleAt;
using testing::TempDir;

constexpr std::int64_t kStartNs = kFixtureStart * kNanosPerSecond;
const Calibration kCounts4096 = Calibration::Uniform(0, 4096);

// Records at 100 Hz: count of them from `second` seconds after the fixture's start.
LogFixture& At100Hz(LogFixture& log, std::int64_t second, int records, const SampleAt& sampleAt) {
  return log.Records(kFixtureStart + second, 0, records, sampleAt);
}

TEST(ArmAngle, ConstantPosturesGiveTheirAngle) {
  struct Case {
    std::array<std::int16_t, 3> raw;
    double degrees;
  };
  const Case cases[] = {
      {{0, 0, 4096}, 90.0}, {{0, 0, -4096}, -90.0}, {{4096, 0, 0}, 0.0}, {{0, -4096, 0}, 0.0},
      {{2896, 0, 2896}, 45.0}, {{0, 3547, -2048}, -30.0}, {{0, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    LogFixture log;
    const std::string path = At100Hz(log, 0, 100, Constant(c.raw[0], c.raw[1], c.raw[2])).Write(dir, "r0001");
    const ArmAngles angles = ReadArmAngles({path}, kCounts4096);
    ASSERT_EQ(angles.epochs.size(), 2u);
    EXPECT_EQ(angles.epochs[0].startNs, kStartNs);
    EXPECT_EQ(angles.epochs[0].samples, 500u);
    for (const AngleEpoch& epoch : angles.epochs) EXPECT_NEAR(epoch.anglezDeg, c.degrees, 0.01) << c.raw[2];
  }
}

TEST(ArmAngle, TheMedianIsCentredSoAPostureChangeFallsOnItsMoment) {
  // Flat for 20 s, then upright: a trailing median would lag by 2.5 s.
  TempDir dir;
  LogFixture log;
  At100Hz(log, 0, 200, Constant(4096, 0, 0));
  At100Hz(log, 20, 200, Constant(0, 0, 4096));
  const ArmAngles angles = ReadArmAngles({log.Write(dir, "r0001")}, kCounts4096);
  ASSERT_EQ(angles.epochs.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(angles.epochs[i].anglezDeg, i < 4 ? 0.0 : 90.0) << i;
}

TEST(ArmAngle, OneSampleSpikesDoNotMoveTheMedian) {
  TempDir dir;
  LogFixture log;
  At100Hz(log, 0, 100, [](std::uint32_t record, std::uint32_t sample) {
    const bool spike = sample == 3 && record % 7 == 0;
    return std::array<std::int16_t, 3>{4096, 0, static_cast<std::int16_t>(spike ? 32767 : 0)};
  });
  const ArmAngles angles = ReadArmAngles({log.Write(dir, "r0001")}, kCounts4096);
  for (const AngleEpoch& epoch : angles.epochs) EXPECT_EQ(epoch.anglezDeg, 0.0);
}

TEST(ArmAngle, MediansDoNotReachAcrossAGap) {
  // Flat until 10 s, nothing for 10 s, upright from 20 s: the epochs beside
  // the gap keep their own posture whole.
  TempDir dir;
  LogFixture log;
  At100Hz(log, 0, 100, Constant(4096, 0, 0));
  At100Hz(log, 20, 100, Constant(0, 0, 4096));
  const ArmAngles angles = ReadArmAngles({log.Write(dir, "r0001")}, kCounts4096);
  ASSERT_EQ(angles.epochs.size(), 4u);
  EXPECT_EQ(angles.epochs[1].startNs, kStartNs + 5 * kNanosPerSecond);
  EXPECT_EQ(angles.epochs[1].anglezDeg, 0.0);
  EXPECT_EQ(angles.epochs[2].startNs, kStartNs + 20 * kNanosPerSecond);
  EXPECT_EQ(angles.epochs[2].anglezDeg, 90.0);
}

// The angle of every sample from medians of the sorted windows of every
// 10th sample (100 Hz), 25 of them on either side of the one at or before
// it, summed per 5 s epoch in sample order: what the library must give (to
// the last bits, which the test's own arithmetic may round otherwise on a
// 32-bit build).
std::vector<double> ReferenceAngles(const std::vector<std::array<std::int16_t, 3>>& raw) {
  constexpr std::size_t kStep = 10, kHalf = 25;
  const std::size_t places = (raw.size() + kStep - 1) / kStep;
  const auto median = [&](std::size_t from, std::size_t to, std::size_t axis) {
    std::vector<double> window;
    for (std::size_t p = from; p < to; ++p) {
      window.push_back(kCounts4096.ToG(static_cast<int>(axis), raw[p * kStep][axis]));
    }
    std::sort(window.begin(), window.end());
    const std::size_t n = window.size();
    return n % 2 == 1 ? window[n / 2] : (window[n / 2 - 1] + window[n / 2]) / 2;
  };
  std::vector<double> epochs;
  double sum = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t place = i / kStep;
    const std::size_t from = place >= kHalf ? place - kHalf : 0, to = std::min(places, place + kHalf + 1);
    const double x = median(from, to, 0), y = median(from, to, 1), z = median(from, to, 2);
    const double horizontal = std::sqrt(x * x + y * y);
    sum += horizontal > 0 ? std::atan(z / horizontal) * (180.0 / std::numbers::pi) : (z > 0 ? 90.0 : z < 0 ? -90.0 : 0.0);
    if ((i + 1) % 500 == 0) {
      epochs.push_back(sum / 500);
      sum = 0;
    }
  }
  return epochs;
}

TEST(ArmAngle, MediansOfWidelySpreadValuesAreThoseOfTheSortedWindows) {
  // Values over the whole 16-bit range, and runs of the extremes, where the
  // median jumps far from one sample to the next.
  std::vector<std::array<std::int16_t, 3>> raw(3000);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    for (auto& value : raw[i]) {
      state = state * 1664525u + 1013904223u;
      value = static_cast<std::int16_t>(state >> 16);
    }
    if (i >= 1500 && i < 2200) raw[i] = {i % 2 ? std::int16_t{-32768} : std::int16_t{32767}, std::int16_t{1}, raw[i][2]};
  }
  TempDir dir;
  LogFixture log;
  At100Hz(log, 0, 300, [&](std::uint32_t record, std::uint32_t sample) { return raw[record * 10 + sample]; });
  const ArmAngles angles = ReadArmAngles({log.Write(dir, "r0001")}, kCounts4096);
  const std::vector<double> expected = ReferenceAngles(raw);
  ASSERT_EQ(angles.epochs.size(), expected.size());
  // Another median than the sorted window's moves an angle by far more.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(angles.epochs[i].anglezDeg, expected[i], 1e-9) << i;
}

TEST(ArmAngle, AStillArmATurningArmAndAGapGiveTheAnglesOfTheirMediansEveryTenthSample) {
  // 100 Hz: an arm held still at 45° for a minute, nothing for 10 s, then
  // an arm turning from level at 0.005° a sample for two minutes. On the
  // turn every axis only rises or only falls, so a window's median is its
  // middle sample's value (the mean of the two middle ones where the window
  // is cut at the gap or at the end to an even count), and every sample
  // takes the angle of the median taken at the 10th sample at or before
  // it: known without sorting anything.
  constexpr int kTurnRecords = 1200;
  const auto turning = [](std::uint32_t record, std::uint32_t sample) {
    const double degrees = 0.005 * (record * 10 + sample);
    const double radians = degrees * std::numbers::pi / 180;
    return std::array<std::int16_t, 3>{static_cast<std::int16_t>(std::lround(4096 * std::cos(radians))), 0,
                                       static_cast<std::int16_t>(std::lround(4096 * std::sin(radians)))};
  };
  TempDir dir;
  LogFixture still, turn;
  At100Hz(still, 0, 600, Constant(2896, 0, 2896));
  At100Hz(turn, 70, kTurnRecords, turning);
  const std::string path = still.Write(dir, "r0001");
  const std::string path2 = turn.Write(dir, "r0002");
  const ArmAngles angles = ReadArmAngles({path, path2}, kCounts4096);
  ASSERT_EQ(angles.epochs.size(), 12u + kTurnRecords / 50);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(angles.epochs[i].anglezDeg, 45.0) << i;

  const auto angleOf = [](const std::array<std::int16_t, 3>& raw) {
    return std::atan(raw[2] / std::hypot(static_cast<double>(raw[0]), static_cast<double>(raw[1]))) * 180 / std::numbers::pi;
  };
  const std::size_t samples = kTurnRecords * 10, places = samples / 10;
  std::vector<double> medianAngles(places);
  for (std::size_t p = 0; p < places; ++p) {
    const std::size_t from = p >= 25 ? p - 25 : 0, to = std::min(places - 1, p + 25);
    std::array<double, 3> g{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const auto at = [&](std::size_t place) {
        return kCounts4096.ToG(static_cast<int>(axis), turning(static_cast<std::uint32_t>(place), 0)[axis]);
      };
      g[axis] = (at((from + to) / 2) + at((from + to + 1) / 2)) / 2;
    }
    const double horizontal = std::sqrt(g[0] * g[0] + g[1] * g[1]);
    medianAngles[p] = std::atan(g[2] / horizontal) * 180 / std::numbers::pi;
  }
  for (std::size_t e = 0; e < samples / 500; ++e) {
    double sum = 0, ownSum = 0;
    for (std::size_t i = e * 500; i < (e + 1) * 500; ++i) {
      sum += medianAngles[i / 10];
      ownSum += angleOf(turning(static_cast<std::uint32_t>(i / 10), static_cast<std::uint32_t>(i % 10)));
    }
    const AngleEpoch& epoch = angles.epochs[12 + e];
    EXPECT_EQ(epoch.startNs, kStartNs + 70 * kNanosPerSecond + static_cast<std::int64_t>(e) * kAngleEpochNs);
    EXPECT_NEAR(epoch.anglezDeg, sum / 500, 1e-9) << e;
    // Medians of every sample would give each sample about its own angle,
    // 4.5 samples' turn (0.0225°) more in the middle of the turn.
    if (e > 0 && e + 1 < samples / 500) {
      EXPECT_GT(std::abs(epoch.anglezDeg - ownSum / 500), 0.02) << e;
    }
  }
}

TEST(ArmAngle, RangesOnThreadsGiveOneThreadsAnglesBitForBit) {
  TempDir dir;
  LogFixture log;
  // A slow roll about y with a wobble, so that every median differs.
  const SampleAt rolling = [](std::uint32_t record, std::uint32_t sample) {
    const double t = record * 0.1 + sample * 0.01;
    const double roll = 0.02 * t + 0.3 * std::sin(1.7 * t);
    return std::array<std::int16_t, 3>{static_cast<std::int16_t>(std::lround(4096 * std::cos(roll))),
                                       static_cast<std::int16_t>(std::lround(300 * std::sin(5.1 * t))),
                                       static_cast<std::int16_t>(std::lround(4096 * std::sin(roll)))};
  };
  At100Hz(log, 0, 1200, rolling);
  // Then the clock steps back 30 s (into ranges that cannot know it) and runs on.
  At100Hz(log, 90, 600, rolling);
  const std::string path = log.Write(dir, "r0001");
  const ArmAngles one = ReadArmAngles({path}, kCounts4096);
  for (const std::uint32_t perRange : {7u, 50u, 333u}) {
    const ArmAngles many = ReadArmAngles({path}, kCounts4096, {}, {4, perRange});
    ASSERT_EQ(many.epochs.size(), one.epochs.size()) << perRange;
    for (std::size_t i = 0; i < one.epochs.size(); ++i) {
      EXPECT_EQ(many.epochs[i].startNs, one.epochs[i].startNs);
      EXPECT_EQ(many.epochs[i].samples, one.epochs[i].samples);
      EXPECT_EQ(std::memcmp(&many.epochs[i].anglezDeg, &one.epochs[i].anglezDeg, sizeof(double)), 0)
          << perRange << " epoch " << i << ": " << many.epochs[i].anglezDeg << " vs " << one.epochs[i].anglezDeg;
    }
  }
}

TEST(ArmAngle, LongerEpochsTakeTheMeanOfTheirFiveSecondValues) {
  ArmAngles angles;
  for (int i = 0; i < 12; ++i) angles.epochs.push_back({kStartNs + i * kAngleEpochNs, i < 6 ? 10.0 : 40.0, 500});
  EXPECT_EQ(angles.MeanOver(kStartNs, kStartNs + 60 * kNanosPerSecond), 25.0);
  EXPECT_EQ(angles.MeanOver(kStartNs + kNanosPerSecond, kStartNs + 2 * kNanosPerSecond), 10.0);  // a 1 s epoch
  EXPECT_EQ(angles.MeanOver(kStartNs + 3 * kNanosPerSecond, kStartNs + 7 * kNanosPerSecond), 10.0);
  EXPECT_EQ(angles.MeanOver(kStartNs + 28 * kNanosPerSecond, kStartNs + 31 * kNanosPerSecond), 25.0);
  EXPECT_TRUE(std::isnan(angles.MeanOver(kStartNs + 60 * kNanosPerSecond, kStartNs + 120 * kNanosPerSecond)));
}

TEST(ArmAngle, AnUnusableCalibrationIsRefused) {
  TempDir dir;
  LogFixture log;
  const std::string path = At100Hz(log, 0, 10, Constant(0, 0, 4096)).Write(dir, "r0001");
  EXPECT_THROW(ReadArmAngles({path}, Calibration::Uniform(0, 0)), AnalysisError);
}

}  // namespace
}  // namespace varnstead::analysis
