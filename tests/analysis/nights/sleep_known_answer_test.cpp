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

// The plan with the seconds [from, to) after its start taken by `replacement`.
samples::RecordingPlan Replaced(samples::RecordingPlan plan, double from, double to, samples::Segment replacement) {
  std::vector<samples::Segment> segments;
  double at = 0;
  for (const samples::Segment& segment : plan.segments) {
    const double end = at + segment.seconds;
    if (end <= from || at >= to) {
      segments.push_back(segment);
    } else {
      if (at < from) segments.push_back(segment), segments.back().seconds = from - at;
      if (segments.empty() || segments.back().label != replacement.label) {
        segments.push_back(replacement), segments.back().seconds = to - from;
      }
      if (end > to) segments.push_back(segment), segments.back().seconds = end - to;
    }
    at = end;
  }
  plan.segments = std::move(segments);
  return plan;
}

TEST(SleepKnownAnswer, ThreeHoursOffTheWristOrWithoutSamplesInsideANightAreWakeAfterOnset) {
  // Three generated nights; the second night's 01:00-04:00 UTC on a table or
  // missing (three of the recording's one-hour logs left out). Those hours
  // take the other nights' posture, so the window spans the night as the
  // plan has it, and they are wake after sleep onset with the awakening
  // (which falls inside them or not) and the invalid eighth of the night.
  const samples::RecordingPlan plain = samples::NightsPlan(3, 10, 7);
  const double from = 37 * 3600.0, to = 40 * 3600.0;  // after the first noon
  samples::Segment table;
  table.kind = samples::Segment::Kind::kOffBody;
  table.gravity = {0, 0, 1};
  table.noiseG = 0.001;
  table.label = "off body";
  for (const bool gap : {false, true}) {
    testing::TempDir dir;
    samples::RecordingPlan plan = gap ? plain : Replaced(plain, from, to, table);
    plan.recordsPerLog /= 6;  // an hour
    std::vector<std::string> logs;
    ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
    if (gap) logs.erase(logs.begin() + 37, logs.begin() + 40);
    const NightTable nights = ReadNights(logs, Calibration::Uniform(0, 4096), TimeZone::Utc(), {}, {}, 4);
    const TrueNight real = TruthOf(plain)[1];
    ASSERT_EQ(nights.nights.size(), 3u) << gap;
    const Night& night = nights.nights[1];
    ASSERT_TRUE(night.judged) << gap << ": " << night.reason;
    EXPECT_EQ(night.guider, "HDCZA");
    const std::int64_t offNs = (plain.startTime + static_cast<std::int64_t>(from)) * kNanosPerSecond;
    const std::int64_t backNs = (plain.startTime + static_cast<std::int64_t>(to)) * kNanosPerSecond;
    EXPECT_LE(std::abs(night.windowOnsetNs - real.onsetNs), 3 * kMinuteNs) << gap;
    EXPECT_LE(std::abs(night.windowWakeNs - real.wakeNs), 3 * kMinuteNs) << gap;
    EXPECT_LE(std::abs(night.onsetNs - real.onsetNs), 3 * kMinuteNs) << gap;
    EXPECT_LE(std::abs(night.wakeNs - real.wakeNs), 3 * kMinuteNs) << gap;
    const double awakeOutside = static_cast<double>(std::max<std::int64_t>(0, offNs - real.awake.startNs) -
                                                    std::max<std::int64_t>(0, offNs - real.awake.endNs) +
                                                    std::max<std::int64_t>(0, real.awake.endNs - backNs) -
                                                    std::max<std::int64_t>(0, real.awake.startNs - backNs)) /
                                kMinuteNs;
    EXPECT_DOUBLE_EQ(night.invalidMinutes, 180.0) << gap;
    EXPECT_DOUBLE_EQ(night.fractionInvalid, 0.125) << gap;
    EXPECT_NEAR(night.wasoMinutes, 180.0 + awakeOutside, 3.0) << gap << " " << awakeOutside;
    EXPECT_NEAR(night.sleepHours, real.asleepHours - 3 + (10 - awakeOutside) / 60.0, 0.1) << gap;
    EXPECT_GE(night.awakenings, awakeOutside > 0 ? 2 : 1) << gap;
    EXPECT_LE(night.awakenings, 3) << gap;
  }
}

TEST(SleepKnownAnswer, ANapIsSleepOutsideTheWindow) {
  // A still nap of 40 minutes at 15:00 UTC of the second day: a bout of the
  // second night that does not overlap its window, which stays where the
  // plan has it.
  const samples::RecordingPlan plain = samples::NightsPlan(3, 10, 7);
  samples::Segment nap;
  nap.gravity = {0.3, -0.2, 0.93};
  nap.label = "nap";
  testing::TempDir dir;
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), Replaced(plain, 27 * 3600.0, 27 * 3600.0 + 2400, nap), &logs));
  const NightTable nights = ReadNights(logs, Calibration::Uniform(0, 4096), TimeZone::Utc(), {}, {}, 4);
  const TrueNight real = TruthOf(plain)[1];
  const Night& night = nights.nights[1];
  ASSERT_TRUE(night.judged) << night.reason;
  EXPECT_LE(std::abs(night.windowOnsetNs - real.onsetNs), 3 * kMinuteNs);
  EXPECT_NEAR(night.boutsAwakeHours, 40.0 / 60, 1.0 / 60);
  EXPECT_EQ(nights.nights[0].boutsAwakeHours, 0.0);
  EXPECT_NEAR(night.sleepHours, real.asleepHours, 0.1);
}

}  // namespace
}  // namespace varnstead::analysis
