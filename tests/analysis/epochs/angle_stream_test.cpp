// AngleStream against the plainest reading of its definition: each stretch
// taken at every step-th sample from its first, each sample's medians from
// the sorted window about the step that holds it, its angle from them, the
// angles summed per 5 s epoch in sample order (a run of samples with the
// same medians as its angle × its samples). The samples come in blocks of
// many sizes with gaps anywhere in them, so that windows are cut at every
// kind of place; the values run from spread over the whole 16-bit range to
// long runs of one value, where the medians stay for many samples.
#include "analysis/epochs/angle_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "analysis/epochs/arm_angle.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kStartNs = 1'433'145'600 * kNanosPerSecond;
constexpr std::int64_t kPeriodNs = 10'000'000;
const Calibration kCalibration{{3.5, -7.25, 12.0}, {4101.0, 4089.5, -4093.0}};

struct Samples {
  std::vector<std::int64_t> timeNs;
  std::vector<std::int16_t> x, y, z;
  std::set<std::uint64_t> gapsBefore;  // indices of samples that follow a gap
};

// Stretches of the kinds of values a window can meet.
enum class Kind { kSpread, kExtremes, kStill, kJitter, kRamp };

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : state_(seed) {}

  void Append(Samples& samples, Kind kind, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      std::array<std::int16_t, 3> value{};
      for (std::size_t axis = 0; axis < 3; ++axis) value[axis] = Value(kind, axis, samples.x.size());
      const std::int64_t last = samples.timeNs.empty() ? kStartNs : samples.timeNs.back();
      samples.timeNs.push_back(last + kPeriodNs);
      samples.x.push_back(value[0]);
      samples.y.push_back(value[1]);
      samples.z.push_back(value[2]);
    }
  }

  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  std::int16_t Value(Kind kind, std::size_t axis, std::size_t index) {
    const auto base = static_cast<int>(axis) * 1500 - 1000;
    switch (kind) {
      case Kind::kSpread: return static_cast<std::int16_t>(Next() & 0xFFFF);
      case Kind::kExtremes: return Next() % 2 ? std::int16_t{32767} : std::int16_t{-32768};
      case Kind::kStill: return static_cast<std::int16_t>(base);
      case Kind::kJitter: return static_cast<std::int16_t>(base + static_cast<int>(Next() % 3) - 1);
      case Kind::kRamp: return static_cast<std::int16_t>(base + static_cast<int>(index % 700) * (axis == 1 ? -3 : 2));
    }
    return 0;
  }

  std::uint32_t state_;
};

// The medians on each axis of the values at the given samples, as sorting
// them would find them.
std::array<double, 3> SortedMedians(const Samples& samples, const std::vector<std::size_t>& at) {
  std::array<double, 3> medians{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::vector<std::int16_t>& raw = axis == 0 ? samples.x : axis == 1 ? samples.y : samples.z;
    std::vector<double> window;
    for (const std::size_t i : at) window.push_back(kCalibration.ToG(static_cast<int>(axis), raw[i]));
    const std::size_t n = window.size();
    const auto middle = window.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(window.begin(), middle, window.end());
    medians[axis] = n % 2 == 1 ? *middle : (*std::max_element(window.begin(), middle) + *middle) / 2;
  }
  return medians;
}

double AngleOf(const std::array<double, 3>& g) {
  const double horizontal = std::sqrt(g[0] * g[0] + g[1] * g[1]);
  if (!(horizontal > 0)) return g[2] > 0 ? 90.0 : g[2] < 0 ? -90.0 : 0.0;
  return std::atan(g[2] / horizontal) * (180.0 / std::numbers::pi);
}

struct ReferenceEpoch {
  std::int64_t startNs = 0;
  std::uint32_t samples = 0;
  std::vector<AngleRun> runs;  // consecutive samples of the same medians

  double Mean() const {
    double sum = 0;
    for (const AngleRun& run : runs) sum += run.angle * run.samples;
    return sum / samples;
  }
};

// The epochs as a stream of samples in order gives them: a sample outside
// the open epoch opens the one that holds it. The first stretch begins at
// sample 0.
std::vector<ReferenceEpoch> ReferenceEpochs(const Samples& samples, AngleMedianWindow window,
                                            std::uint64_t coreBegin, std::uint64_t coreEnd) {
  const std::size_t count = samples.timeNs.size();
  std::vector<std::size_t> stretchEnds(count);
  for (std::size_t i = count; i-- > 0;) {
    stretchEnds[i] = i + 1 == count || samples.gapsBefore.count(i + 1) > 0 ? i + 1 : stretchEnds[i + 1];
  }
  std::vector<ReferenceEpoch> epochs;
  std::size_t stretchBegin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (samples.gapsBefore.count(i) > 0) stretchBegin = i;
    if (i < coreBegin || i >= coreEnd) continue;
    // The stretch's medians are taken at its first sample and every step
    // after; this sample's at the last of them not after it.
    const std::size_t places = (stretchEnds[i] - stretchBegin + window.step - 1) / window.step;
    const std::size_t place = (i - stretchBegin) / window.step;
    std::vector<std::size_t> at;
    for (std::size_t p = place >= window.half ? place - window.half : 0; p < places && p <= place + window.half; ++p) {
      at.push_back(stretchBegin + p * window.step);
    }
    const double angle = AngleOf(SortedMedians(samples, at));
    const std::int64_t time = samples.timeNs[i];
    if (epochs.empty() || time < epochs.back().startNs || time >= epochs.back().startNs + kAngleEpochNs) {
      epochs.push_back({format::FloorDiv(time, kAngleEpochNs) * kAngleEpochNs, 0, {}});
    }
    ReferenceEpoch& epoch = epochs.back();
    const std::uint64_t firstSample = stretchBegin + place * window.step;
    if (epoch.runs.empty() || epoch.runs.back().firstSample != firstSample) epoch.runs.push_back({firstSample, angle, 0});
    ++epoch.runs.back().samples;
    ++epoch.samples;
  }
  return epochs;
}

// The samples from `first` on through AngleStream in blocks of the given
// sizes (used in turn), each block with the gaps that fall in it.
std::vector<PartialEpoch> StreamEpochs(const Samples& samples, AngleMedianWindow window, std::uint64_t coreBegin,
                                       std::uint64_t coreEnd, const std::vector<std::size_t>& blockSizes,
                                       std::size_t first = 0, std::uint64_t origin = 0, bool* reliesOnOrigin = nullptr) {
  AngleStream stream(kCalibration, window, coreBegin, coreEnd, origin);
  for (std::size_t b = 0; first < samples.timeNs.size(); ++b) {
    const std::size_t size = std::min(blockSizes[b % blockSizes.size()], samples.timeNs.size() - first);
    std::vector<Gap> gaps;
    for (std::uint64_t index : samples.gapsBefore) {
      if (index >= first && index < first + size) gaps.push_back(Gap{index, 0, 0, 0, 0});
    }
    SampleBlock block;
    block.timeNs = {samples.timeNs.data() + first, size};
    block.x = {samples.x.data() + first, size};
    block.y = {samples.y.data() + first, size};
    block.z = {samples.z.data() + first, size};
    block.firstIndex = first;
    block.gaps = gaps;
    stream.Add(block);
    first += size;
  }
  if (reliesOnOrigin != nullptr) *reliesOnOrigin = stream.ReliesOnOrigin();
  return stream.Finish();
}

void ExpectSameEpochs(const std::vector<PartialEpoch>& got, const std::vector<ReferenceEpoch>& expected,
                      const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(got[i].startNs, expected[i].startNs) << what << " epoch " << i;
    ASSERT_EQ(got[i].samples, expected[i].samples) << what << " epoch " << i;
    // The same medians summed in the same order give the same bits.
    ASSERT_EQ(got[i].Mean(), expected[i].Mean()) << what << " epoch " << i;
    if (i > 0) continue;
    // The first epoch keeps its runs, for a range before it to go on summing.
    ASSERT_EQ(got[i].runs.size(), expected[i].runs.size()) << what;
    for (std::size_t r = 0; r < expected[i].runs.size(); ++r) {
      ASSERT_EQ(got[i].runs[r].firstSample, expected[i].runs[r].firstSample) << what << " run " << r;
      ASSERT_EQ(got[i].runs[r].angle, expected[i].runs[r].angle) << what << " run " << r;
      ASSERT_EQ(got[i].runs[r].samples, expected[i].runs[r].samples) << what << " run " << r;
    }
  }
}

// Stretches of every kind, each long enough to fill a window many times,
// with runs of one value longer than a batch of medians.
Samples MixedSamples(std::uint32_t seed) {
  Samples samples;
  Generator generator(seed);
  for (const Kind kind : {Kind::kSpread, Kind::kStill, Kind::kJitter, Kind::kExtremes, Kind::kRamp, Kind::kStill,
                          Kind::kSpread, Kind::kJitter}) {
    generator.Append(samples, kind, 600 + generator.Next() % 900);
  }
  return samples;
}

constexpr AngleMedianWindow k100Hz{10, 25};

TEST(AngleStream, GivesTheSortedWindowsMediansAndTheirAnglesSummedInOrder) {
  struct Case {
    const char* what;
    AngleMedianWindow window;
    std::vector<std::size_t> blockSizes;
  };
  const Case cases[] = {
      {"100 Hz, whole windows in large blocks", k100Hz, {65'536}},
      {"100 Hz, blocks cut anywhere", k100Hz, {1, 7, 250, 251, 1023, 1024, 1025, 4096, 4097}},
      {"25 Hz: a step of 2, 63 wide", {2, 31}, {333}},
      {"a step that divides no record", {7, 25}, {1, 9, 4096}},
      {"the widest window", {1, 50}, {1000}},
      {"short windows, one-sample blocks", {1, 3}, {1}},
      {"windows of one sample", {1, 0}, {5, 64}},
  };
  const Samples samples = MixedSamples(7);
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  for (const Case& c : cases) {
    ExpectSameEpochs(StreamEpochs(samples, c.window, 0, kAll, c.blockSizes), ReferenceEpochs(samples, c.window, 0, kAll),
                     c.what);
  }
}

TEST(AngleStream, WindowsAreCutAtGapsWhereverTheyFall) {
  Samples samples = MixedSamples(11);
  Generator picks(3);
  // Gaps at a block's first and last samples, two samples apart, and far
  // apart, so that stretches come shorter than half a window, shorter than
  // a window, and long; one sample alone between two gaps.
  for (std::uint64_t index : {1ul, 2ul, 4ul, 300ul, 501ul, 1024ul, 1025ul, 1027ul, 2047ul, 4000ul, 4001ul}) {
    samples.gapsBefore.insert(index);
  }
  while (samples.gapsBefore.size() < 40) samples.gapsBefore.insert(picks.Next() % samples.timeNs.size());
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  for (const AngleMedianWindow window : {AngleMedianWindow{1, 2}, k100Hz, AngleMedianWindow{3, 25}}) {
    const std::vector<ReferenceEpoch> expected = ReferenceEpochs(samples, window, 0, kAll);
    for (const std::vector<std::size_t>& blockSizes :
         std::vector<std::vector<std::size_t>>{{1024}, {1, 3, 17, 333}, {65'536}}) {
      ExpectSameEpochs(StreamEpochs(samples, window, 0, kAll, blockSizes), expected,
                       "step " + std::to_string(window.step) + ", blocks from " + std::to_string(blockSizes[0]));
    }
  }
}

TEST(AngleStream, OnlyTheCoresSamplesAreSummedAndTheFirstEpochKeepsItsAngles) {
  // A range's core begins and ends inside stretches, inside a gap's
  // neighbourhood and inside an epoch, and its medians still see the
  // samples around it.
  Samples samples = MixedSamples(5);
  samples.gapsBefore = {1500, 1510, 6000};
  // The clock steps back a minute once: the epochs it reopens are new ones.
  for (std::size_t i = 7000; i < samples.timeNs.size(); ++i) samples.timeNs[i] -= 60 * kNanosPerSecond;
  const std::pair<std::uint64_t, std::uint64_t> cores[] = {{0, 10}, {333, 1505}, {1503, 6002}, {2999, 9000}, {7001, 7500}};
  for (const auto& [begin, end] : cores) {
    ExpectSameEpochs(StreamEpochs(samples, k100Hz, begin, end, {1000}), ReferenceEpochs(samples, k100Hz, begin, end),
                     "core " + std::to_string(begin) + ".." + std::to_string(end));
  }
}

TEST(AngleStream, AStreamBegunInsideAStretchTakesItsMediansWhereTheStretchsOrigin) {
  // A range's stream is fed from the samples its medians reach before its
  // core, told where the stretch they lie in began; a gap among them tells
  // it instead. A stretch from 0, and from 1503, seen from 37 samples on.
  Samples samples = MixedSamples(9);
  samples.gapsBefore = {1503};
  const AngleMedianWindow window{7, 25};
  struct Case {
    std::size_t first;
    std::uint64_t origin, coreBegin, coreEnd;
    bool reliesOnOrigin;
  };
  const Case cases[] = {
      {37, 0, 37 + window.ReachSamples(), 1400, true},
      {1503 + 37, 1503, 1503 + 37 + window.ReachSamples(), 4000, true},
      {1200, 0, 1503, 3000, false},  // the gap begins the core's stretch
      {1000, 0, 1300, 1310, true},
  };
  for (const Case& c : cases) {
    bool relies = false;
    const std::string what = "from " + std::to_string(c.first) + ", core " + std::to_string(c.coreBegin);
    ExpectSameEpochs(StreamEpochs(samples, window, c.coreBegin, c.coreEnd, {500}, c.first, c.origin, &relies),
                     ReferenceEpochs(samples, window, c.coreBegin, c.coreEnd), what);
    EXPECT_EQ(relies, c.reliesOnOrigin) << what;
  }
}

TEST(AngleStream, MediansWalkingOverValuesGoneFromLongRestsFindTheSortedWindowsMedians) {
  // Postures held for a few windows with a jitter of a few counts, where a
  // window's values come back again and again, then a jump to another
  // posture and back: the values the rests' windows lost on their way are
  // walked over by medians moving far.
  Samples samples;
  Generator generator(17);
  const auto hold = [&](int base, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t last = samples.timeNs.empty() ? kStartNs : samples.timeNs.back();
      samples.timeNs.push_back(last + kPeriodNs);
      for (std::vector<std::int16_t>* axis : {&samples.x, &samples.y, &samples.z}) {
        axis->push_back(static_cast<std::int16_t>(base + static_cast<int>(generator.Next() % 7) - 3));
      }
    }
  };
  hold(1000, 2500);
  hold(-2000, 1500);
  hold(1010, 1500);
  generator.Append(samples, Kind::kSpread, 700);
  hold(1000, 1500);
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  for (const AngleMedianWindow window : {k100Hz, AngleMedianWindow{1, 50}}) {
    ExpectSameEpochs(StreamEpochs(samples, window, 0, kAll, {65'536}), ReferenceEpochs(samples, window, 0, kAll),
                     "rests and jumps, step " + std::to_string(window.step));
  }
}

TEST(AngleStream, TheStepAndWindowFollowTheRate) {
  struct Case {
    std::int64_t periodNs;
    std::uint64_t step;
    std::size_t width;
  };
  const Case cases[] = {
      {10'000'000, 10, 51},      // 100 Hz: a median every 10th sample, 5.1 s
      {40'000'000, 2, 63},       // 25 Hz: 12.5 a second, 5 s of them made odd
      {20'000'000, 5, 51},       // 50 Hz
      {5'000'000, 20, 51},       // 200 Hz
      {1'000'000, 100, 51},      // 1 kHz
      {3'000'000, 33, 51},       // 333 Hz: 10.1 a second, 50.5 rounded
      {60'000'000, 1, 83},       // 16.7 Hz: under 20 Hz every sample, 83.3
      {51'000'000, 1, 99},       // 19.6 Hz, the widest
      {100'000'000, 1, 51},      // 10 Hz
      {1'000'000'000, 1, 5},     // 1 Hz
      {10'000'000'000, 1, 1},    // a sample every 10 s: a window of one
      {3'600'000'000'000, 1, 1},
      {1, 100'000'000, 51},      // samples a nanosecond apart
      {0, 100'000'000, 51},      // and closer, from a caller
      {-5, 100'000'000, 51},
  };
  for (const Case& c : cases) {
    const AngleMedianWindow window = AngleMedianWindowAt(c.periodNs);
    EXPECT_EQ(window.step, c.step) << c.periodNs;
    EXPECT_EQ(window.Width(), c.width) << c.periodNs;
  }
}

TEST(AngleStream, SamplesUnderANanosecondApartTakeTheFirstOfEachStretch) {
  // A step of 10^8 samples is longer than any stretch here: each stretch
  // has one median, its first sample's, and costs only the samples it holds.
  Samples samples;
  Generator generator(13);
  generator.Append(samples, Kind::kSpread, 700);
  generator.Append(samples, Kind::kJitter, 500);
  samples.gapsBefore = {900};
  const AngleMedianWindow window = AngleMedianWindowAt(0);
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  ExpectSameEpochs(StreamEpochs(samples, window, 0, kAll, {256}), ReferenceEpochs(samples, window, 0, kAll),
                   "samples 1 ns apart");
}

}  // namespace
}  // namespace varnstead::analysis
