#include "analysis/counts/count_filters.hpp"

#include <cmath>
#include <numbers>
#include <numeric>

namespace varnstead::analysis {
namespace {

constexpr int kLanes = 4;

// The band-pass's state (transposed direct form) after a constant input of
// 1 for ever: its steady output y = sum(b) / sum(a), and each state the sum
// of b_j - a_j y over the coefficients after it. Scaled by a stretch's
// first value, it starts the filter as if that value had always been there.
std::array<double, CountConstants::kBandPassB.size() - 1> ConstantSignalState() {
  const auto& b = CountConstants::kBandPassB;
  const auto& a = CountConstants::kBandPassA;
  const double steady = std::accumulate(b.begin(), b.end(), 0.0) / std::accumulate(a.begin(), a.end(), 0.0);
  std::array<double, CountConstants::kBandPassB.size() - 1> state{};
  double sum = 0;
  for (std::size_t j = b.size() - 1; j >= 1; --j) {
    sum += b[j] - a[j] * steady;
    state[j - 1] = sum;
  }
  return state;
}

}  // namespace

std::optional<ResamplePlan> PublishedResamplePlan(int rateHz) {
  if (rateHz < 30 || rateHz > 100 || rateHz % 10 != 0) return std::nullopt;
  const int common = std::gcd(rateHz, CountConstants::kFilterRateHz);
  const int up = CountConstants::kFilterRateHz / common;
  return ResamplePlan{rateHz, up, rateHz / common, up > 1};
}

const char* PublishedRatesText() { return "30, 40, 50, 60, 70, 80, 90 and 100 Hz"; }

double ThirtyHzCounts::RoundToMilli(double value) {
  // nearbyint rounds halves to even in the default rounding mode.
  return std::nearbyint(value * 1000.0) / 1000.0;
}

ThirtyHzCounts::ThirtyHzCounts(double gain) : gain_(gain) {}

bool ThirtyHzCounts::Add(const std::array<double, 4>& values, AxisCounts& tenHz) {
  const auto& b = CountConstants::kBandPassB;
  const auto& a = CountConstants::kBandPassA;
  Lanes x;
  for (int lane = 0; lane < kLanes; ++lane) x[lane] = RoundToMilli(values[lane]);
  if (taken_ == 0) {
    static const auto kUnitState = ConstantSignalState();
    for (std::size_t i = 0; i < kOrder; ++i)
      for (int lane = 0; lane < kLanes; ++lane) state_[i][lane] = kUnitState[i] * x[lane];
  }
  Lanes y;
  for (int lane = 0; lane < kLanes; ++lane) y[lane] = b[0] * x[lane] + state_[0][lane];
  for (std::size_t i = 0; i + 1 < kOrder; ++i) {
    for (int lane = 0; lane < kLanes; ++lane) {
      state_[i][lane] = b[i + 1] * x[lane] + state_[i + 1][lane] - a[i + 1] * y[lane];
    }
  }
  for (int lane = 0; lane < kLanes; ++lane) state_[kOrder - 1][lane] = b[kOrder] * x[lane] - a[kOrder] * y[lane];
  for (int lane = 0; lane < kLanes; ++lane) {
    double magnitude = std::fabs(y[lane] * gain_);
    magnitude = magnitude < CountConstants::kDeadBand ? 0.0 : std::min(magnitude, CountConstants::kCeiling);
    sum3_[lane] += std::floor(magnitude);
  }
  ++taken_;
  constexpr int kPerTenHz = CountConstants::kFilterRateHz / CountConstants::kCountRateHz;
  if (taken_ % kPerTenHz != 0) return false;
  for (int axis = 0; axis < kCountAxes; ++axis) tenHz[axis] = static_cast<std::int64_t>(std::floor(sum3_[axis] / kPerTenHz));
  sum3_ = {};
  return true;
}

PublishedStretchCounts::PublishedStretchCounts(const ResamplePlan& plan, double gain) : plan_(plan), counts_(gain) {
  // The bilinear form of a one-pole low-pass cut at the original rate's
  // Nyquist frequency, at the raised rate.
  const double up = plan.up;
  a_ = std::numbers::pi / (std::numbers::pi + 2 * up);
  b_ = (std::numbers::pi - 2 * up) / (std::numbers::pi + 2 * up);
  // Its output just before a sample, where the samples had all been 1 for
  // ever: the zeros inserted make that output ripple with the period of
  // `up`, so it is found by running the filter until the ripple repeats
  // (|b| < 1: each period shrinks what is left of the start by |b|^up).
  double input = 0, output = 0;
  for (int period = 0; period < kSteadyPeriods; ++period) {
    for (int r = 0; r < plan.up; ++r) {
      const double raised = r == 0 ? up : 0.0;
      output = a_ * raised + a_ * input - b_ * output;
      input = raised;
    }
  }
  steadyOutput_ = output;
  steadyInput_ = input;
}

void PublishedStretchCounts::Emit(const std::array<double, 4>& value, std::vector<AxisCounts>& tenHz) {
  AxisCounts done;
  if (counts_.Add(value, done)) tenHz.push_back(done);
}

void PublishedStretchCounts::Add(double x, double y, double z, std::vector<AxisCounts>& tenHz) {
  const std::array<double, 4> sample{x, y, z, 0.0};
  if (!started_) {
    // As if the first value had always been there.
    for (int lane = 0; lane < kLanes; ++lane) {
      output_[lane] = steadyOutput_ * sample[lane];
      input_[lane] = steadyInput_ * sample[lane];
    }
    started_ = true;
  }
  const double up = plan_.up;
  for (int r = 0; r < plan_.up; ++r, ++upIndex_) {
    std::array<double, 4> raised{};
    if (r == 0) {
      for (int lane = 0; lane < kLanes; ++lane) raised[lane] = sample[lane] * up;
    }
    if (plan_.lowPass) {
      std::array<double, 4> filtered;
      for (int lane = 0; lane < kLanes; ++lane) {
        filtered[lane] = a_ * raised[lane] + a_ * input_[lane] - b_ * output_[lane];
      }
      input_ = raised;
      output_ = filtered;
      raised = filtered;
    }
    if (upIndex_ % static_cast<std::uint64_t>(plan_.down) == 0) Emit(raised, tenHz);
  }
}

}  // namespace varnstead::analysis
