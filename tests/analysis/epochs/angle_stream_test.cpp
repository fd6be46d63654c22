// AngleStream against the plainest reading of its definition: every sample's
// medians from the sorted windows of its stretch, its angle from them, the
// angles summed per 5 s epoch in sample order. The samples come in blocks of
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

// The medians of the window [from, to) on each axis, as sorting its values
// would find them.
std::array<double, 3> SortedMedians(const Samples& samples, std::size_t from, std::size_t to) {
  std::array<double, 3> medians{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::vector<std::int16_t>& raw = axis == 0 ? samples.x : axis == 1 ? samples.y : samples.z;
    std::vector<double> window;
    for (std::size_t i = from; i < to; ++i) window.push_back(kCalibration.ToG(static_cast<int>(axis), raw[i]));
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

// The epochs as a stream of samples in order gives them: a sample outside
// the open epoch opens the one that holds it; only the first keeps its
// angles.
std::vector<PartialEpoch> ReferenceEpochs(const Samples& samples, std::size_t half, std::uint64_t coreBegin,
                                          std::uint64_t coreEnd) {
  const std::size_t count = samples.timeNs.size();
  std::vector<std::size_t> stretchEnds(count);
  for (std::size_t i = count; i-- > 0;) {
    stretchEnds[i] = i + 1 == count || samples.gapsBefore.count(i + 1) > 0 ? i + 1 : stretchEnds[i + 1];
  }
  std::vector<PartialEpoch> epochs;
  std::size_t stretchBegin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (samples.gapsBefore.count(i) > 0) stretchBegin = i;
    if (i < coreBegin || i >= coreEnd) continue;
    const std::size_t stretchEnd = stretchEnds[i];
    const std::size_t from = std::max(stretchBegin, i >= half ? i - half : 0);
    const std::size_t to = std::min(stretchEnd, i + half + 1);
    const double angle = AngleOf(SortedMedians(samples, from, to));
    const std::int64_t time = samples.timeNs[i];
    if (epochs.empty() || time < epochs.back().startNs || time >= epochs.back().startNs + kAngleEpochNs) {
      epochs.push_back({format::FloorDiv(time, kAngleEpochNs) * kAngleEpochNs, 0, 0, {}});
    }
    epochs.back().sum += angle;
    ++epochs.back().samples;
    if (epochs.size() == 1) epochs.back().angles.push_back(angle);
  }
  return epochs;
}

// The samples through AngleStream in blocks of the given sizes (used in
// turn), each block with the gaps that fall in it.
std::vector<PartialEpoch> StreamEpochs(const Samples& samples, std::size_t half, std::uint64_t coreBegin,
                                       std::uint64_t coreEnd, const std::vector<std::size_t>& blockSizes) {
  AngleStream stream(kCalibration, half, coreBegin, coreEnd);
  std::size_t first = 0;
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
  return stream.Finish();
}

void ExpectSameEpochs(const std::vector<PartialEpoch>& got, const std::vector<PartialEpoch>& expected,
                      const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(got[i].startNs, expected[i].startNs) << what << " epoch " << i;
    ASSERT_EQ(got[i].samples, expected[i].samples) << what << " epoch " << i;
    // The same medians summed in the same order give the same bits.
    ASSERT_EQ(got[i].sum, expected[i].sum) << what << " epoch " << i;
    ASSERT_EQ(got[i].angles, expected[i].angles) << what << " epoch " << i;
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

TEST(AngleStream, GivesTheSortedWindowsMediansAndTheirAnglesSummedInOrder) {
  struct Case {
    const char* what;
    std::size_t half;
    std::vector<std::size_t> blockSizes;
  };
  const Case cases[] = {
      {"whole windows in large blocks", 250, {65'536}},
      {"blocks cut anywhere", 250, {1, 7, 250, 251, 1023, 1024, 1025, 4096}},
      {"short windows, one-sample blocks", 3, {1}},
      {"windows of one sample", 0, {5, 64}},
  };
  const Samples samples = MixedSamples(7);
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  for (const Case& c : cases) {
    ExpectSameEpochs(StreamEpochs(samples, c.half, 0, kAll, c.blockSizes), ReferenceEpochs(samples, c.half, 0, kAll),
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
  for (const std::size_t half : {2u, 250u}) {
    const std::vector<PartialEpoch> expected = ReferenceEpochs(samples, half, 0, kAll);
    for (const std::vector<std::size_t>& blockSizes :
         std::vector<std::vector<std::size_t>>{{1024}, {1, 3, 17, 333}, {65'536}}) {
      ExpectSameEpochs(StreamEpochs(samples, half, 0, kAll, blockSizes), expected,
                       "half " + std::to_string(half) + ", blocks from " + std::to_string(blockSizes[0]));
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
    ExpectSameEpochs(StreamEpochs(samples, 250, begin, end, {1000}), ReferenceEpochs(samples, 250, begin, end),
                     "core " + std::to_string(begin) + ".." + std::to_string(end));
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
  ExpectSameEpochs(StreamEpochs(samples, 250, 0, kAll, {65'536}), ReferenceEpochs(samples, 250, 0, kAll),
                   "rests and jumps");
}

TEST(AngleStream, SamplesUnderANanosecondApartTakeAWindowOfANanosecondsSpacing) {
  // A record interval under 10 ns gives a sample period of 0 (or less, from
  // a caller): no division by it, and the half window of samples 1 ns
  // apart, wider than any stretch here, so that each median is its
  // stretch's; the ring holds only the samples a stretch brings.
  for (const std::int64_t periodNs : {0, -5}) EXPECT_EQ(AngleMedianHalfWindow(periodNs), AngleMedianHalfWindow(1));
  // 2.5 s of samples 1 ns apart, as far as a size_t counts a window of
  // twice as many and one.
  EXPECT_EQ(AngleMedianHalfWindow(1), std::min<std::uint64_t>(2'500'000'000, (SIZE_MAX - 1) / 2));
  Samples samples;
  Generator generator(13);
  generator.Append(samples, Kind::kSpread, 700);
  generator.Append(samples, Kind::kJitter, 500);
  samples.gapsBefore = {900};
  const std::size_t half = AngleMedianHalfWindow(0);
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  ExpectSameEpochs(StreamEpochs(samples, half, 0, kAll, {256}), ReferenceEpochs(samples, half, 0, kAll),
                   "half window of samples 1 ns apart");
}

}  // namespace
}  // namespace varnstead::analysis
