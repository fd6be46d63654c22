// The nights of generated recordings, whose sleep is known: still postures
// held for 15 to 80 minutes with 1 s twitches and quick turns, one awakening
// of 10 minutes, active days around them.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/nights/sleep.hpp"
#include "generator/recording_generator.hpp"
#include "support/test_files.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kMinuteNs = kNanosPerMinute;

struct TrueNight {
  std::int64_t onsetNs = 0, wakeNs = 0;
  Period awake;  // the awakening
  double asleepHours = 0;
};

std::vector<TrueNight> TruthOf(const samples::RecordingPlan& plan) {
  std::vector<TrueNight> nights;
  double at = 0;
  bool inNight = false;
  for (const samples::Segment& segment : plan.segments) {
    const std::int64_t from = (plan.startTime + static_cast<std::int64_t>(at)) * kNanosPerSecond;
    const std::int64_t to = from + static_cast<std::int64_t>(segment.seconds * 1e9);
    if (segment.label == "asleep") {
      if (!inNight) nights.push_back({from, to, {}, 0});
      inNight = true;
      nights.back().wakeNs = to;
      nights.back().asleepHours += segment.seconds / 3600;
    } else if (segment.label == "awake in the night") {
      nights.back().awake = {from, to};
    } else if (segment.label != "turning over") {
      inNight = false;
    }
    at += segment.seconds;
  }
  return nights;
}

TEST(SleepKnownAnswer, GeneratedNightsAreFoundWithinMinutes) {
  testing::TempDir dir;
  samples::RecordingPlan plan = samples::NightsPlan(3, 25, 7);
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  const NightTable table = ReadNights(logs, Calibration::Uniform(0, 4096), TimeZone::Utc(), {}, {}, 4);
  const std::vector<TrueNight> truth = TruthOf(plan);
  ASSERT_EQ(truth.size(), 3u);
  ASSERT_EQ(table.nights.size(), 3u);
  // A sleeping wrist that twitches is worn.
  EXPECT_TRUE(table.nonwear.empty()) << table.nonwear.size();
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const Night& night = table.nights[i];
    const TrueNight& real = truth[i];
    ASSERT_TRUE(night.judged) << i << ": " << night.reason;
    EXPECT_EQ(night.nonwearMinutes, 0.0);
    EXPECT_LE(std::abs(night.onsetNs - real.onsetNs), 3 * kMinuteNs) << i;
    EXPECT_LE(std::abs(night.wakeNs - real.wakeNs), 3 * kMinuteNs) << i;
    EXPECT_NEAR(night.sleepHours, real.asleepHours, 0.1) << i;
    EXPECT_NEAR(night.wasoMinutes, 10.0, 3.0) << i;
    // The awakening is a run awake between two bouts, where it was.
    const auto awakening = std::adjacent_find(night.sleepBouts.begin(), night.sleepBouts.end(),
                                              [&](const Period& before, const Period& after) {
                                                return after.startNs - before.endNs > 5 * kMinuteNs;
                                              });
    ASSERT_NE(awakening, night.sleepBouts.end()) << i;
    EXPECT_LE(std::abs(awakening->endNs - real.awake.startNs), kMinuteNs) << i;
    EXPECT_LE(std::abs((awakening + 1)->startNs - real.awake.endNs), kMinuteNs) << i;
    EXPECT_GE(night.awakenings, 1) << i;
  }
}

}  // namespace
}  // namespace varnstead::analysis
