#include "analysis/counts/count_filters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/counts/count_reference.hpp"

namespace varnstead::analysis {
namespace {

using testing::ReferenceTenHz;

constexpr double kGain = CountConstants::kPublishedGain;

// The samples of one axis at rateHz for `seconds`, value(t) in g.
template <typename Value>
std::vector<double> Signal(int rateHz, double seconds, Value value) {
  std::vector<double> g(static_cast<std::size_t>(seconds * rateHz));
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = value(static_cast<double>(i) / rateHz);
  return g;
}

// The streaming filters' 10 Hz values of x (y and z given the same).
std::vector<std::int64_t> Streamed(const std::vector<double>& x, int rateHz, double gain = kGain) {
  PublishedStretchCounts counts(*PublishedResamplePlan(rateHz), gain);
  std::vector<AxisCounts> values;
  for (const double v : x) counts.Add(v, 0.25 * v, 1.0 - v, values);
  std::vector<std::int64_t> out;
  for (const AxisCounts& value : values) out.push_back(value[0]);
  return out;
}

// A wrist's movement: a few sines and a burst, with a tilt of gravity.
double Movement(double t) {
  return 0.35 * std::sin(2 * std::numbers::pi * 0.9 * t) + 0.2 * std::sin(2 * std::numbers::pi * 2.7 * t + 1) +
         (std::fmod(t, 7.0) < 1.5 ? 0.8 * std::sin(2 * std::numbers::pi * 1.6 * t) : 0.0) + 0.6;
}

// The band-pass's gain and phase at f Hz, from the published coefficients.
std::complex<double> Response(double hz) {
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / CountConstants::kFilterRateHz);
  std::complex<double> b = 0, a = 0, power = 1;
  for (std::size_t k = 0; k < CountConstants::kBandPassB.size(); ++k, power *= z) {
    b += CountConstants::kBandPassB[k] * power;
    a += CountConstants::kBandPassA[k] * power;
  }
  return b / a;
}

double Sum(const std::vector<std::int64_t>& values, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to && i < values.size(); ++i) sum += static_cast<double>(values[i]);
  return sum;
}

TEST(CountFilters, DefinedRatesAndTheirResampling) {
  struct Case {
    int rate, up, down;
    bool lowPass;
  };
  for (const Case c : {Case{30, 1, 1, false}, Case{40, 3, 4, true}, Case{50, 3, 5, true}, Case{60, 1, 2, false},
                       Case{70, 3, 7, true}, Case{80, 3, 8, true}, Case{90, 1, 3, false}, Case{100, 3, 10, true}}) {
    const auto plan = PublishedResamplePlan(c.rate);
    ASSERT_TRUE(plan) << c.rate;
    EXPECT_EQ(plan->up, c.up) << c.rate;
    EXPECT_EQ(plan->down, c.down) << c.rate;
    EXPECT_EQ(plan->lowPass, c.lowPass) << c.rate;
  }
  for (const int rate : {0, 10, 20, 25, 32, 45, 64, 110, 128, 256}) EXPECT_FALSE(PublishedResamplePlan(rate)) << rate;
}

TEST(CountFilters, StreamingEqualsThePlainWholeArrayCountsAtEveryDefinedRate) {
  for (const int rate : {30, 40, 50, 60, 70, 80, 90, 100}) {
    const std::vector<double> g = Signal(rate, 95.3, Movement);
    const std::vector<std::int64_t> expected = ReferenceTenHz(g, rate, kGain);
    EXPECT_GT(Sum(expected, 0, expected.size()), 1000) << rate;
    EXPECT_EQ(Streamed(g, rate), expected) << rate;
  }
}

TEST(CountFilters, AStillDeviceCountsNothing) {
  for (const int rate : {30, 40, 50, 60, 70, 80, 90, 100}) {
    const std::vector<std::int64_t> values = Streamed(Signal(rate, 120, [](double) { return 0.987; }), rate);
    ASSERT_EQ(values.size(), 1200u) << rate;
    // Where no zeros are inserted the filters start in their steady state;
    // elsewhere the resampler's ripple meets the band-pass's start, and
    // settles within seconds.
    const std::size_t settled = rate % 30 == 0 ? 0 : 100;
    EXPECT_EQ(Sum(values, settled, values.size()), 0) << rate;
  }
}

TEST(CountFilters, ASineCountsAsTheFilterResponseAtItsFrequencySays) {
  // Amplitude chosen for a band-passed peak of 60 counts at 0.76 Hz, the
  // band-pass's peak: a 10 Hz value is then the mean of three floors of
  // 60 |sin|, which over whole cycles averages to about 60 * 2 / pi less
  // the dead band and the floors; worked out here sample by sample.
  const double hz = 0.76;
  const std::complex<double> h = Response(hz);
  const double amplitude = 60 / (std::abs(h) * kGain);
  const std::vector<double> g = Signal(30, 200, [&](double t) { return amplitude * std::sin(2 * std::numbers::pi * hz * t); });
  const std::vector<std::int64_t> values = Streamed(g, 30);
  double expected = 0;
  for (std::size_t k = 100; k < 1900; ++k) {
    double triple = 0;
    for (std::size_t j = 3 * k; j < 3 * k + 3; ++j) {
      const double v = std::fabs(60 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(j) / 30 + std::arg(h)));
      triple += v < 4 ? 0 : std::floor(std::min(v, 128.0));
    }
    expected += std::floor(triple / 3);
  }
  EXPECT_NEAR(Sum(values, 100, 1900), expected, 0.002 * expected);
  // The peak: the same amplitude counts less either side of it.
  for (const double other : {0.6, 0.95}) {
    const std::vector<double> beside =
        Signal(30, 200, [&](double t) { return amplitude * std::sin(2 * std::numbers::pi * other * t); });
    EXPECT_LT(Sum(Streamed(beside, 30), 100, 1900), 0.995 * expected) << other;
  }
}

TEST(CountFilters, TheDeadBandsEdges) {
  const double hz = 0.76;
  const double perCount = 1 / (std::abs(Response(hz)) * kGain);  // g of a band-passed peak of 1 count
  const auto sine = [&](double peak) {
    return Streamed(Signal(30, 120, [&](double t) { return peak * perCount * std::sin(2 * std::numbers::pi * hz * t); }), 30);
  };
  const std::vector<std::int64_t> below = sine(3.95), above = sine(4.2);
  EXPECT_EQ(Sum(below, 100, below.size()), 0);
  EXPECT_GT(Sum(above, 100, above.size()), 0);
  // Far above the ceiling every value is held at 128 but near the zero
  // crossings.
  const std::vector<std::int64_t> held = sine(20000);
  std::int64_t most = 0;
  for (const std::int64_t v : held) most = std::max(most, v);
  EXPECT_EQ(most, 128);
  EXPECT_GT(Sum(held, 100, held.size()), 0.98 * 128 * static_cast<double>(held.size() - 100));
}

TEST(CountFilters, TheGainScalesBeforeTheDeadBand) {
  const std::vector<double> g = Signal(50, 95, Movement);
  const double published = Sum(Streamed(g, 50, CountConstants::kPublishedGain), 0, 1000);
  const double firmware = Sum(Streamed(g, 50, CountConstants::kFirmwareGain), 0, 1000);
  EXPECT_EQ(Streamed(g, 50, CountConstants::kFirmwareGain), ReferenceTenHz(g, 50, CountConstants::kFirmwareGain));
  EXPECT_GE(firmware, published);
  EXPECT_LT(firmware, published * 1.001);
}

TEST(CountFilters, ResampledValuesRoundToThreeDecimalsHalvesToEven) {
  struct Case {
    double value, rounded;
  };
  for (const Case c : {Case{0.0025, 0.002}, Case{0.0035, 0.004}, Case{-0.0025, -0.002}, Case{1.2344, 1.234},
                       Case{0.9996, 1.0}, Case{-0.0004, -0.0}}) {
    EXPECT_EQ(ThirtyHzCounts::RoundToMilli(c.value), c.rounded) << c.value;
  }
}

}  // namespace
}  // namespace varnstead::analysis
