#include "analysis/epochs/epochs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "generator/recording_generator.hpp"
#include "support/log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::Constant;
using testing::kFixtureStart;
using testing::LogFixture;
using testing::TempDir;

constexpr std::int64_t kStartNs = kFixtureStart * kNanosPerSecond;

EpochOptions Seconds(std::int64_t seconds) {
  EpochOptions options;
  options.lengthNs = seconds * kNanosPerSecond;
  return options;
}

struct ConstantCase {
  const char* name;
  std::array<std::int16_t, 3> raw;  // at 1000 counts per g
  double lengthG;
  double enmoMg;
};

class ConstantVectorTest : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantVectorTest, EnmoAndMadAreExact) {
  TempDir dir;
  const auto [x, y, z] = GetParam().raw;
  const std::string path = LogFixture().Records(kFixtureStart, 0, 600, Constant(x, y, z)).Write(dir, "r0001");
  const EpochTable table = SummarizeEpochs({path}, Calibration::Uniform(0, 1000), Seconds(60));
  ASSERT_EQ(table.epochs.size(), 1u);
  const Epoch& epoch = table.epochs[0];
  EXPECT_EQ(epoch.startNs, kStartNs);
  EXPECT_EQ(epoch.samples, 6000u);
  EXPECT_EQ(epoch.meanLengthG, GetParam().lengthG);
  EXPECT_EQ(epoch.enmoMg, GetParam().enmoMg);
  EXPECT_EQ(epoch.madMg, 0.0);
  EXPECT_EQ(epoch.meanG[2], z / 1000.0);
  EXPECT_EQ(epoch.standardDeviationG[0], 0.0);
  EXPECT_EQ(epoch.coverage, 1.0);
  EXPECT_TRUE(epoch.still);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConstantVectorTest,
                         ::testing::Values(ConstantCase{"OneG", {0, 0, 1000}, 1.0, 0.0},
                                           ConstantCase{"TwoG", {0, -2000, 0}, 2.0, 1000.0},
                                           ConstantCase{"HalfG", {500, 0, 0}, 0.5, 0.0},
                                           ConstantCase{"ThreeFourFive", {0, 3000, 4000}, 5.0, 4000.0},
                                           ConstantCase{"Zero", {0, 0, 0}, 0.0, 0.0}),
                         [](const auto& test) { return test.param.name; });

TEST(EpochTest, EpochsAlignToWholeMultiplesOfTheLengthInUtc) {
  TempDir dir;
  // From 08:00:07.00 for 10 s: epochs of 5 s at :05, :10 and :15.
  const std::string path = LogFixture().Records(kFixtureStart + 7, 0, 100, Constant(0, 0, 1000)).Write(dir, "r0001");
  const EpochTable table = SummarizeEpochs({path}, Calibration::Uniform(0, 1000), Seconds(5));
  ASSERT_EQ(table.epochs.size(), 3u);
  const std::int64_t s = kNanosPerSecond;
  EXPECT_EQ(table.epochs[0].startNs, kStartNs + 5 * s);
  EXPECT_EQ(table.epochs[0].samples, 300u);
  EXPECT_EQ(table.epochs[0].coverage, 0.6);
  EXPECT_EQ(table.epochs[1].samples, 500u);
  EXPECT_EQ(table.epochs[2].startNs, kStartNs + 15 * s);
  EXPECT_EQ(table.epochs[2].samples, 200u);
}

TEST(EpochTest, MeasuresOfAnAlternatingSignalAreItsKnownMoments) {
  TempDir dir;
  // z alternates between 0.5 g and 1.5 g: lengths 0.5 and 1.5, mean 1.
  const testing::SampleAt alternating = [](std::uint32_t, std::uint32_t s) {
    return std::array<std::int16_t, 3>{0, 0, static_cast<std::int16_t>(s % 2 == 0 ? 500 : 1500)};
  };
  const std::string path = LogFixture().Records(kFixtureStart, 0, 10, alternating).Write(dir, "r0001");
  const EpochTable table = SummarizeEpochs({path}, Calibration::Uniform(0, 1000), Seconds(1));
  ASSERT_EQ(table.epochs.size(), 1u);
  const Epoch& epoch = table.epochs[0];
  EXPECT_DOUBLE_EQ(epoch.meanLengthG, 1.0);
  EXPECT_DOUBLE_EQ(epoch.enmoMg, 250.0);  // half the samples exceed 1 g by 0.5 g
  EXPECT_DOUBLE_EQ(epoch.madMg, 500.0);
  EXPECT_NEAR(epoch.standardDeviationG[2], std::sqrt(100 * 0.25 / 99), 1e-12);
  EXPECT_FALSE(epoch.still);
}

// Four hours at 10 Hz: light movement, then 100 minutes off the body from
// 01:00 (the plan's start is midnight), then light movement again.
samples::RecordingPlan OffBodyPlan() {
  samples::RecordingPlan plan;
  plan.sampleRateHz = 10;
  plan.recordsPerLog = 2000;
  samples::Segment moving;
  moving.kind = samples::Segment::Kind::kMovement;
  moving.gravity = {0.2, -0.9, 0.38};
  moving.amplitudeG = 0.15;
  moving.frequencyHz = 1.3;
  moving.noiseG = 0.01;
  samples::Segment table;
  table.kind = samples::Segment::Kind::kOffBody;
  table.noiseG = 0.002;
  moving.seconds = 3600;
  plan.segments.push_back(moving);
  table.seconds = 100 * 60;
  plan.segments.push_back(table);
  moving.seconds = 80 * 60;
  plan.segments.push_back(moving);
  return plan;
}

TEST(NonwearTest, AKnownOffBodyPeriodIsFoundAndItsEpochsMarked) {
  TempDir dir;
  const samples::RecordingPlan plan = OffBodyPlan();
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  const EpochTable table = SummarizeEpochs(logs, Calibration::Uniform(0, 4096), Seconds(60));
  ASSERT_EQ(table.epochs.size(), 240u);
  ASSERT_EQ(table.nonwear.size(), 1u);
  // Off the body 01:00..02:40: the quarter-hour windows inside it cover 01:00..02:30.
  const std::int64_t minute = 60 * kNanosPerSecond;
  const std::int64_t start = plan.startTime * kNanosPerSecond;
  EXPECT_EQ(table.nonwear[0].startNs, start + 60 * minute);
  EXPECT_EQ(table.nonwear[0].endNs, start + 150 * minute);
  for (const Epoch& epoch : table.epochs) {
    const std::int64_t at = (epoch.startNs - start) / minute;
    EXPECT_EQ(epoch.nonwear, at >= 60 && at < 150) << at;
    if (epoch.nonwear) {
      EXPECT_TRUE(epoch.still) << at;
    }
    if (at < 60 || at >= 160) {
      EXPECT_GT(epoch.enmoMg, 5.0) << at;
    }
  }
}

TEST(NonwearTest, InvalidTimeTakesTheWearAtTheEdgesOfAShortRecording) {
  TempDir dir;
  const samples::RecordingPlan plan = OffBodyPlan();
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  const EpochTable table = SummarizeEpochs(logs, Calibration::Uniform(0, 4096), Seconds(60));
  // Off the body from 01:00, within 2.5 h of the start, and until 02:30,
  // within 2.75 h of the end: the hour before and the 90 minutes after are
  // the device being handled, so the whole 4 h are invalid.
  const std::int64_t start = plan.startTime * kNanosPerSecond;
  ASSERT_EQ(table.invalid.size(), 1u);
  EXPECT_EQ(table.invalid[0].startNs, start);
  EXPECT_EQ(table.invalid[0].endNs, start + 240 * 60 * kNanosPerSecond);
}

TEST(NonwearTest, StillWithOneChangeOfPostureIsStillButWorn) {
  TempDir dir;
  samples::RecordingPlan plan;
  plan.sampleRateHz = 10;
  samples::Segment sitting;
  sitting.seconds = 1800;
  sitting.gravity = {0.25, -0.55, 0.8};
  plan.segments.push_back(sitting);
  sitting.gravity = {0.05, -0.45, 0.89};
  plan.segments.push_back(sitting);
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  const EpochTable table = SummarizeEpochs(logs, Calibration::Uniform(0, 4096), Seconds(60));
  ASSERT_EQ(table.epochs.size(), 60u);
  EXPECT_TRUE(table.nonwear.empty());
  for (const Epoch& epoch : table.epochs) EXPECT_TRUE(epoch.still);
}

// One 1 s epoch of samples of (0, 0, z), z in milli-g, a given time apart,
// summarised at a usual 10 Hz.
struct OneEpochCase {
  const char* name;
  std::vector<std::int16_t> zMg;
  std::int64_t apartMs;
  double enmoMg;
  double coverage;
};
void PrintTo(const OneEpochCase& c, std::ostream* os) { *os << c.name; }

class OneEpochTest : public ::testing::TestWithParam<OneEpochCase> {};

TEST_P(OneEpochTest, EnmoTruncatesEverySampleAndCoverageStaysAtMostOne) {
  const OneEpochCase& c = GetParam();
  std::vector<std::int64_t> times;
  std::vector<std::int16_t> zeros(c.zMg.size(), 0);
  for (std::size_t i = 0; i < c.zMg.size(); ++i) times.push_back(kStartNs + static_cast<std::int64_t>(i) * c.apartMs * kNanosPerMilli);
  std::vector<Epoch> epochs;
  EpochSummarizer summarizer(Calibration::Uniform(0, 1000), Seconds(1), kNanosPerSecond / 10,
                             [&](const Epoch& epoch) { epochs.push_back(epoch); });
  summarizer.Add(SampleBlock{times, zeros, zeros, c.zMg, 0, {}});
  summarizer.Finish();
  ASSERT_EQ(epochs.size(), 1u);
  EXPECT_NEAR(epochs[0].enmoMg, c.enmoMg, 1e-9);
  EXPECT_EQ(epochs[0].coverage, c.coverage);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, OneEpochTest,
    ::testing::Values(
        // The unpaired last sample, under 1 g, adds nothing (not 1 g less).
        OneEpochCase{"OddCountLastUnderOneG", {1200, 1200, 500}, 100, 400.0 / 3, 0.3},
        OneEpochCase{"OddCountAllUnderOneG", {500, 500, 500}, 100, 0.0, 0.3},
        OneEpochCase{"OneSampleUnderOneG", {500}, 100, 0.0, 0.1},
        OneEpochCase{"EvenCount", {1200, 500}, 100, 100.0, 0.2},
        // Records closer together than usual: 14 samples 70 ms apart.
        OneEpochCase{"CloserThanUsual", std::vector<std::int16_t>(14, 1000), 70, 0.0, 1.0},
        OneEpochCase{"JustFull", std::vector<std::int16_t>(10, 1000), 100, 0.0, 1.0},
        OneEpochCase{"JustShort", std::vector<std::int16_t>(9, 1000), 100, 0.0, 0.9}),
    [](const auto& test) { return test.param.name; });

// Non-wear at the edges of its rule, on samples made here at 10 Hz and
// 1000 counts per g (one count a milli-g), handed straight to the summarizer.
constexpr std::int64_t kTenthNs = kNanosPerSecond / 10;
constexpr std::int64_t kMinuteNs = 60 * kNanosPerSecond;
constexpr std::int64_t kSamplesPerMinute = 600;

// An axis's value in mg at sample k of a stretch.
using AxisSignal = std::function<std::int16_t(std::int64_t k)>;

AxisSignal Level(std::int16_t mg) {
  return [=](std::int64_t) { return mg; };
}
// Within a count or two of a level: a device at rest.
AxisSignal Quiet(std::int16_t mg = 0) {
  return [=](std::int64_t k) { return static_cast<std::int16_t>(mg + (k % 2 == 0 ? 1 : -1)); };
}
// A minute at +amplitude, a minute at -amplitude: a standard deviation of the
// amplitude (a hair more, with n - 1) and a range of twice it.
AxisSignal Square(std::int16_t amplitude) {
  return [=](std::int64_t k) {
    return static_cast<std::int16_t>((k / kSamplesPerMinute) % 2 == 0 ? amplitude : -amplitude);
  };
}
// Resting, with a 1 s twitch of the given height every 3 minutes: a range of
// that height and a standard deviation of a thirteenth of it.
AxisSignal Twitch(std::int16_t height) {
  return [=](std::int64_t k) { return static_cast<std::int16_t>(k % (3 * kSamplesPerMinute) < 10 ? height : 0); };
}
// Far from still: a swing of 200 mg from sample to sample.
AxisSignal Moving() {
  return [](std::int64_t k) { return static_cast<std::int16_t>(k % 2 == 0 ? 200 : -200); };
}

// What the device did from one minute to another (after a quarter hour);
// minutes no stretch covers hold no samples.
struct Stretch {
  std::int64_t fromMinute, toMinute;
  std::array<AxisSignal, 3> axes;
};

struct Summarized {
  std::vector<Epoch> epochs;
  std::vector<Period> nonwear;
};

Summarized SummarizeStretches(const std::vector<Stretch>& stretches, std::int64_t epochMinutes = 1) {
  Summarized out;
  EpochOptions options;
  options.lengthNs = epochMinutes * kMinuteNs;
  EpochSummarizer summarizer(Calibration::Uniform(0, 1000), options, kTenthNs,
                             [&](const Epoch& epoch) { out.epochs.push_back(epoch); });
  std::vector<std::int64_t> times;
  std::vector<std::int16_t> values[3];
  for (const Stretch& stretch : stretches) {
    for (std::int64_t k = 0; k < (stretch.toMinute - stretch.fromMinute) * kSamplesPerMinute; ++k) {
      times.push_back(kStartNs + stretch.fromMinute * kMinuteNs + k * kTenthNs);
      for (std::size_t axis = 0; axis < 3; ++axis) values[axis].push_back(stretch.axes[axis](k));
    }
  }
  summarizer.Add(SampleBlock{times, values[0], values[1], values[2], 0, {}});
  summarizer.Finish();
  out.nonwear = summarizer.NonwearPeriods();
  return out;
}

struct WindowCase {
  const char* name;
  std::array<AxisSignal, 3> axes;  // for two hours
  bool notWorn;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class NonwearWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(NonwearWindowTest, AnAxisIsStillWhenQuietByBothMeasuresAndAWindowWhenTwoAre) {
  const Summarized got = SummarizeStretches({{0, 120, GetParam().axes}});
  if (GetParam().notWorn) {
    ASSERT_EQ(got.nonwear.size(), 1u);
    EXPECT_EQ(got.nonwear[0].startNs, kStartNs);
    EXPECT_EQ(got.nonwear[0].endNs, kStartNs + 120 * kMinuteNs);
  } else {
    EXPECT_TRUE(got.nonwear.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, NonwearWindowTest,
    ::testing::Values(WindowCase{"AllAxesAtRest", {Quiet(), Quiet(), Quiet(1000)}, true},
                      WindowCase{"TwoAxesStill", {Quiet(), Quiet(1000), Moving()}, true},
                      WindowCase{"OneAxisStill", {Quiet(1000), Moving(), Moving()}, false},
                      // A sleeping wrist: small spread, wide range.
                      WindowCase{"TwitchesOf100mg", {Twitch(100), Twitch(100), Twitch(100)}, false},
                      // Steady small movement: narrow range, wide spread.
                      WindowCase{"SquareWaveOf20mg", {Square(20), Square(20), Square(20)}, false},
                      WindowCase{"SpreadJustUnder13mg", {Square(12), Square(12), Level(1000)}, true},
                      WindowCase{"SpreadJustOver13mg", {Square(14), Square(14), Level(1000)}, false},
                      WindowCase{"RangeJustUnder50mg", {Twitch(46), Twitch(46), Level(1000)}, true},
                      // A range must lie under 50 mg: one of exactly 50 mg is worn.
                      WindowCase{"RangeOfExactly50mg", {Twitch(50), Twitch(50), Level(1000)}, false},
                      WindowCase{"RangeJustOver50mg", {Twitch(52), Twitch(52), Level(1000)}, false}),
    [](const auto& test) { return test.param.name; });

// Posture at rest, and the same device turned over (two axes change).
const std::array<AxisSignal, 3> kLying{Quiet(), Quiet(), Quiet(1000)};
const std::array<AxisSignal, 3> kTurned{Quiet(1000), Quiet(), Quiet()};
const std::array<AxisSignal, 3> kMoving{Moving(), Moving(), Moving()};

struct PeriodCase {
  const char* name;
  std::vector<Stretch> stretches;
  std::int64_t epochMinutes;
  std::vector<std::pair<std::int64_t, std::int64_t>> periods;  // in minutes
};
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class NonwearPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(NonwearPeriodTest, PeriodsAndTheEpochsWhoseMiddleLiesInThem) {
  const PeriodCase& c = GetParam();
  const Summarized got = SummarizeStretches(c.stretches, c.epochMinutes);
  ASSERT_EQ(got.nonwear.size(), c.periods.size());
  for (std::size_t i = 0; i < c.periods.size(); ++i) {
    EXPECT_EQ(got.nonwear[i].startNs, kStartNs + c.periods[i].first * kMinuteNs) << i;
    EXPECT_EQ(got.nonwear[i].endNs, kStartNs + c.periods[i].second * kMinuteNs) << i;
  }
  ASSERT_FALSE(got.epochs.empty());
  for (const Epoch& epoch : got.epochs) {
    const std::int64_t middle = epoch.startNs + c.epochMinutes * kMinuteNs / 2;
    bool inside = false;
    for (const auto& [from, to] : c.periods) {
      inside = inside || (middle >= kStartNs + from * kMinuteNs && middle < kStartNs + to * kMinuteNs);
    }
    EXPECT_EQ(epoch.nonwear, inside) << (epoch.startNs - kStartNs) / kMinuteNs;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, NonwearPeriodTest,
    ::testing::Values(
        // 55 of 60 minutes covered is enough to judge a window; 51 is not,
        // which leaves the windows over the gap unjudged and splits the period.
        PeriodCase{"GapOf5MinutesJudged", {{0, 90, kLying}, {95, 180, kLying}}, 1, {{0, 180}}},
        PeriodCase{"GapOf9MinutesNotJudged", {{0, 90, kLying}, {99, 180, kLying}}, 1, {{0, 90}, {105, 180}}},
        // A gap of 6 minutes leaves each window over it exactly 90 % of its
        // samples (54 of 60 minutes), which is enough.
        PeriodCase{"GapOf6MinutesJudgedAtExactly90Percent", {{0, 90, kLying}, {96, 180, kLying}}, 1, {{0, 180}}},
        // An hour still, turned over, an hour still: windows that touch.
        PeriodCase{"TouchingWindowsJoin", {{0, 60, kLying}, {60, 120, kTurned}}, 1, {{0, 120}}},
        // 10-minute epochs have their middles on the quarter hours 15 and 75,
        // the period's start (inside it) and end (outside).
        PeriodCase{"EpochMiddlesOnThePeriodsEdges",
                   {{0, 15, kMoving}, {15, 75, kLying}, {75, 150, kMoving}},
                   10,
                   {{15, 75}}}),
    [](const auto& test) { return test.param.name; });

// Two minutes, then the clock steps back 30 s and runs on for a minute.
TEST(EpochTest, SamplesWhoseTimeIsNotAfterTheLastAreSetAsideNotCountedTwice) {
  TempDir dir;
  LogFixture log;
  log.Records(kFixtureStart, 0, 1200, Constant(0, 0, 1000));
  log.Records(kFixtureStart + 90, 0, 600, Constant(0, 0, 1000));
  const EpochTable table = SummarizeEpochs({log.Write(dir, "r0001")}, Calibration::Uniform(0, 1000), Seconds(60));
  ASSERT_EQ(table.epochs.size(), 3u);
  EXPECT_EQ(table.epochs[1].samples, 6000u);
  EXPECT_EQ(table.epochs[1].coverage, 1.0);
  EXPECT_EQ(table.epochs[2].startNs, kStartNs + 120 * kNanosPerSecond);
  EXPECT_EQ(table.epochs[2].samples, 3000u);
  EXPECT_EQ(table.info.samplesSetAside, 3000u);
  EXPECT_EQ(table.samplesCrowdedOut, 0u);
}

// Ten minutes at 10 Hz (records a second apart), then records a hundredth
// of a second apart, each a gap with one sample after the last: ten times
// the recording's rate.
TEST(EpochTest, AnEpochHoldsAtMostTwiceItsLengthAtTheRecordingsRate) {
  TempDir dir;
  LogFixture log;
  for (int r = 0; r < 600; ++r) log.Record(kFixtureStart + r, 0, Constant(0, 0, 1000));
  for (int r = 0; r < 6000; ++r) log.Record(kFixtureStart + 600 + r / 100, r % 100, Constant(0, 0, 1000));
  const EpochTable table = SummarizeEpochs({log.Write(dir, "r0001")}, Calibration::Uniform(0, 1000), Seconds(60));
  EXPECT_DOUBLE_EQ(table.info.sampleRateHz, 10.0);
  // The first fast record gives its ten samples, each later one its last,
  // 0.9 s on: 90 of them fall into the next minute.
  EXPECT_EQ(table.info.samples, 6000u + 10u + 5999u);
  ASSERT_EQ(table.epochs.size(), 12u);
  EXPECT_EQ(table.epochs[9].samples, 600u);
  EXPECT_EQ(table.epochs[10].samples, 1200u);
  EXPECT_EQ(table.epochs[10].coverage, 1.0);
  EXPECT_EQ(table.epochs[11].samples, 90u);
  EXPECT_EQ(table.samplesCrowdedOut, 6009u - 1200u - 90u);
}

bool SameEpoch(const Epoch& a, const Epoch& b) {
  return a.startNs == b.startNs && a.samples == b.samples && a.meanG == b.meanG &&
         a.standardDeviationG == b.standardDeviationG && a.meanLengthG == b.meanLengthG && a.enmoMg == b.enmoMg &&
         a.madMg == b.madMg && a.coverage == b.coverage && a.still == b.still && a.nonwear == b.nonwear;
}

// Ranges of a few records on several threads, their edges falling inside
// epochs, across gaps, a step back in time and a log boundary: the same
// epochs to the bit, the same non-wear and the same account of the samples.
TEST(EpochTest, RangesOnThreadsGiveTheEpochsOfOneThread) {
  TempDir dir;
  samples::RecordingPlan plan = OffBodyPlan();
  plan.recordsPerLog = 5000;
  std::vector<std::string> logs;
  ASSERT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  // After the plan's four hours: a gap, then time going back 30 s for 300
  // records (set aside across range edges), a stuck clock, samples closer
  // than the rate allows, and a resumption within what was delivered.
  LogFixture extra;
  extra.Records(plan.startTime + 5 * 3600, 0, 700, Constant(0, 0, 4096));
  extra.Records(plan.startTime + 5 * 3600 - 30, 0, 300, Constant(300, 0, 4000));
  for (int r = 0; r < 250; ++r) extra.Record(plan.startTime + 5 * 3600 + 10, 0, Constant(0, 300, 4000));
  for (int r = 0; r < 3000; ++r) extra.Record(plan.startTime + 5 * 3600 + 80 + r / 100, r % 100, Constant(0, 0, 4096));
  extra.Records(plan.startTime + 5 * 3600 + 100, 0, 300, Constant(0, 0, 4096));
  logs.push_back(extra.Write(dir, "r9999"));
  const Calibration units = Calibration::Uniform(0, 4096);
  for (const std::int64_t seconds : {7, 60, 900}) {
    EpochOptions one = Seconds(seconds);
    const EpochTable expected = SummarizeEpochs(logs, units, one);
    for (const std::uint32_t perRange : {97u, 1000u, 4999u}) {
      EpochOptions many = one;
      many.threads = 3;
      many.recordsPerRange = perRange;
      const EpochTable got = SummarizeEpochs(logs, units, many);
      ASSERT_EQ(got.epochs.size(), expected.epochs.size()) << seconds << " s, " << perRange;
      for (std::size_t i = 0; i < got.epochs.size(); ++i) {
        ASSERT_TRUE(SameEpoch(got.epochs[i], expected.epochs[i])) << seconds << " s, " << perRange << ", epoch " << i;
      }
      ASSERT_EQ(got.nonwear.size(), expected.nonwear.size());
      EXPECT_EQ(got.info.samples, expected.info.samples);
      EXPECT_EQ(got.info.samplesSetAside, expected.info.samplesSetAside);
      EXPECT_EQ(got.samplesCrowdedOut, expected.samplesCrowdedOut);
      EXPECT_EQ(got.info.gapCount, expected.info.gapCount);
      EXPECT_EQ(got.info.gapNs, expected.info.gapNs);
      ASSERT_EQ(got.info.gaps.size(), expected.info.gaps.size());
      for (std::size_t i = 0; i < got.info.gaps.size(); ++i) {
        EXPECT_EQ(got.info.gaps[i].sampleIndex, expected.info.gaps[i].sampleIndex);
        EXPECT_EQ(got.info.gaps[i].endNs, expected.info.gaps[i].endNs);
        EXPECT_EQ(got.info.gaps[i].resumeNs, expected.info.gaps[i].resumeNs);
        EXPECT_EQ(got.info.gaps[i].samplesSetAside, expected.info.gaps[i].samplesSetAside);
      }
      for (std::size_t log = 0; log < got.info.logs.size(); ++log) {
        EXPECT_EQ(got.info.logs[log].firstSample, expected.info.logs[log].firstSample);
        EXPECT_EQ(got.info.logs[log].samplesDelivered, expected.info.logs[log].samplesDelivered);
      }
      EXPECT_EQ(got.info.lastNs, expected.info.lastNs);
    }
  }
}

// A range read in blocks of any size, each block ending anywhere in an
// epoch, keeps its head and tail as one block of its samples would: joined
// in order, the ranges give the stream's own epochs and non-wear.
TEST(EpochTest, ARangesBlocksOfAnySizeGiveTheEpochsOfOneStream) {
  // 50 minutes at 100 Hz, a wrist at rest and then moving, with a gap of
  // three minutes and then of 4.5 s (an epoch passed over whole).
  std::vector<std::int64_t> times;
  std::vector<std::int16_t> x, y, z;
  std::int64_t time = kStartNs + 7 * kNanosPerSecond / 10;
  for (std::size_t i = 0; i < 300'000; ++i) {
    if (i == 100'000) time += 3 * kNanosPerMinute;
    if (i == 200'000) time += 4500 * kNanosPerMilli;
    times.push_back(time);
    time += 10 * kNanosPerMilli;
    const auto wave = static_cast<std::int16_t>(i < 150'000 ? i % 3 : (i * 37) % 801);
    x.push_back(static_cast<std::int16_t>(200 + wave));
    y.push_back(static_cast<std::int16_t>(-300 - wave / 2));
    z.push_back(static_cast<std::int16_t>(4000 - wave));
  }
  const auto part = [&](std::size_t from, std::size_t to) {
    return SampleBlock{std::span(times).subspan(from, to - from), std::span(x).subspan(from, to - from),
                       std::span(y).subspan(from, to - from), std::span(z).subspan(from, to - from), from, {}};
  };
  const Calibration units = Calibration::Uniform(0, 4096);
  const std::int64_t period = 10 * kNanosPerMilli;
  for (const std::int64_t seconds : {7, 60}) {
    std::vector<Epoch> expected;
    EpochSummarizer whole(units, Seconds(seconds), period, [&](const Epoch& epoch) { expected.push_back(epoch); });
    whole.Add(part(0, times.size()));
    whole.Finish();
    for (const std::size_t rangeSamples : {40'000u, 77'777u}) {
      for (const std::size_t blockSamples : {1u, 13u, 4'096u}) {
        const std::string where = std::to_string(seconds) + " s epochs, ranges of " + std::to_string(rangeSamples) +
                                  " samples, blocks of " + std::to_string(blockSamples);
        std::vector<Epoch> got;
        EpochSummarizer joined(units, Seconds(seconds), period, [&](const Epoch& epoch) { got.push_back(epoch); });
        for (std::size_t first = 0; first < times.size(); first += rangeSamples) {
          const std::size_t end = std::min(times.size(), first + rangeSamples);
          RangeEpochs range(units, Seconds(seconds), period);
          for (std::size_t from = first; from < end; from += blockSamples) {
            range.Add(part(from, std::min(end, from + blockSamples)));
          }
          range.JoinInto(joined);
        }
        joined.Finish();
        ASSERT_EQ(got.size(), expected.size()) << where;
        for (std::size_t i = 0; i < got.size(); ++i) {
          ASSERT_TRUE(SameEpoch(got[i], expected[i])) << where << ", epoch " << i;
        }
        ASSERT_EQ(joined.NonwearPeriods().size(), whole.NonwearPeriods().size()) << where;
      }
    }
  }
}

TEST(EpochTest, RefusesLengthsAndCalibrationsThatMakeNoSense) {
  const auto emit = [](const Epoch&) {};
  EXPECT_THROW(EpochSummarizer(Calibration::Uniform(0, 1), Seconds(0), 10'000'000, emit), AnalysisError);
  EXPECT_THROW(EpochSummarizer(Calibration::Uniform(0, 1), Seconds(7200), 10'000'000, emit), AnalysisError);
  EXPECT_THROW(EpochSummarizer(Calibration::Uniform(0, 0), Seconds(60), 10'000'000, emit), AnalysisError);
}

}  // namespace
}  // namespace varnstead::analysis
