#include "analysis/counts/count_filters.hpp"

#include <cmath>
#include <cstring>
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

template <typename Array>
bool SameBits(const Array& a, const Array& b) {
  return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

}  // namespace

std::optional<ResamplePlan> PublishedResamplePlan(int rateHz) {
  if (rateHz < 30 || rateHz > 100 || rateHz % 10 != 0) return std::nullopt;
  const int common = std::gcd(rateHz, CountConstants::kFilterRateHz);
  const int up = CountConstants::kFilterRateHz / common;
  return ResamplePlan{rateHz, up, rateHz / common, up > 1};
}

const char* PublishedRatesText() { return "30, 40, 50, 60, 70, 80, 90 and 100 Hz"; }

ThirtyHzCounts::ThirtyHzCounts(double gain) : gain_(gain) {}


bool ThirtyHzCounts::Add(const std::array<double, 4>& values, AxisCounts& tenHz) {
  thread_local std::vector<Completed> done;
  done.clear();
  AddRun(&values, 1, done);
  if (done.empty()) return false;
  tenHz = done.front().counts;
  return true;
}

void ThirtyHzCounts::AddRun(const std::array<double, 4>* values, std::size_t n, std::vector<Completed>& done) {
  if (n == 0) return;
  if (taken_ == 0) {
    static const auto kUnitState = ConstantSignalState();
    for (std::size_t i = 0; i < kOrder; ++i)
      for (int lane = 0; lane < kLanes; ++lane) state_[i][lane] = kUnitState[i] * values[0][lane];
  }
  // Each axis in a pass of its own, its state in registers.
  std::array<std::vector<std::int64_t>, kCountAxes> counts;
  std::vector<std::size_t> completing;
  Pass(0, values, n, counts[0], &completing);
  Pass(1, values, n, counts[1], nullptr);
  Pass(2, values, n, counts[2], nullptr);
  for (std::size_t k = 0; k < completing.size(); ++k) {
    done.push_back({completing[k], {counts[0][k], counts[1][k], counts[2][k]}});
  }
  taken_ += n;
}

void ThirtyHzCounts::AddAxisRun(int axis, const std::array<double, 4>* values, std::size_t n,
                                std::vector<std::int64_t>& counts, std::vector<std::size_t>* completing) {
  if (n == 0) return;
  if (taken_ == 0) {
    static const auto kUnitState = ConstantSignalState();
    for (std::size_t i = 0; i < kOrder; ++i) state_[i][static_cast<std::size_t>(axis)] = kUnitState[i] * values[0][static_cast<std::size_t>(axis)];
  }
  Pass(axis, values, n, counts, completing);
  taken_ += n;
}

void ThirtyHzCounts::Pass(int axis, const std::array<double, 4>* values, std::size_t n, std::vector<std::int64_t>& counts,
                          std::vector<std::size_t>* completing) {
  const auto& b = CountConstants::kBandPassB;
  const auto& a = CountConstants::kBandPassA;
  static_assert(kOrder == 7, "the pass below is written out for the published 7th order");
  constexpr int kPerTenHz = CountConstants::kFilterRateHz / CountConstants::kCountRateHz;
  const auto lane = static_cast<std::size_t>(axis);
  // The states named one by one, so that they stay in registers.
  double s0 = state_[0][lane], s1 = state_[1][lane], s2 = state_[2][lane], s3 = state_[3][lane],
         s4 = state_[4][lane], s5 = state_[5][lane], s6 = state_[6][lane];
  double sum = sum3_[lane];
  const double gain = gain_;
  auto phase = static_cast<int>(taken_ % kPerTenHz);
  for (std::size_t v = 0; v < n; ++v) {
    const double x = values[v][lane];
    const double y = b[0] * x + s0;
    s0 = b[1] * x + s1 - a[1] * y;
    s1 = b[2] * x + s2 - a[2] * y;
    s2 = b[3] * x + s3 - a[3] * y;
    s3 = b[4] * x + s4 - a[4] * y;
    s4 = b[5] * x + s5 - a[5] * y;
    s5 = b[6] * x + s6 - a[6] * y;
    s6 = b[7] * x - a[7] * y;
    double magnitude = std::fabs(y * gain);
    magnitude = magnitude < CountConstants::kDeadBand ? 0.0 : std::min(magnitude, CountConstants::kCeiling);
    // Whole parts of values from 0 to 128: truncation is the floor.
    sum += static_cast<double>(static_cast<int>(magnitude));
    if (++phase == kPerTenHz) {
      phase = 0;
      // Sums of whole numbers up to 384: their thirds truncate to the floor.
      counts.push_back(static_cast<std::int64_t>(sum / kPerTenHz));
      if (completing != nullptr) completing->push_back(v);
      sum = 0;
    }
  }
  const double states[kOrder] = {s0, s1, s2, s3, s4, s5, s6};
  for (std::size_t i = 0; i < kOrder; ++i) state_[i][lane] = states[i];
  sum3_[lane] = sum;
}

bool ThirtyHzResampler::SameState(const ThirtyHzResampler& other) const noexcept {
  return plan_.rateHz == other.plan_.rateHz && started_ == other.started_ && untilKept_ == other.untilKept_ &&
         SameBits(input_, other.input_) && SameBits(output_, other.output_);
}

ThirtyHzResampler::ThirtyHzResampler(const ResamplePlan& plan) : plan_(plan) {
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

bool ThirtyHzResampler::Add(const std::array<double, 4>& sample, std::array<double, 4>& thirty) {
  if (!started_) {
    // As if the first value had always been there.
    for (int lane = 0; lane < kLanes; ++lane) {
      output_[lane] = steadyOutput_ * sample[lane];
      input_[lane] = steadyInput_ * sample[lane];
    }
    started_ = true;
  }
  const double up = plan_.up;
  bool kept = false;
  for (int r = 0; r < plan_.up; ++r) {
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
    if (untilKept_ == 0) {
      for (int lane = 0; lane < kLanes; ++lane) thirty[lane] = ThirtyHzCounts::RoundToMilli(raised[lane]);
      kept = true;
      untilKept_ = plan_.down;
    }
    --untilKept_;
  }
  return kept;
}

}  // namespace varnstead::analysis
