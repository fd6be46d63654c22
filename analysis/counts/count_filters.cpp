#include "analysis/counts/count_filters.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <system_error>
#include <thread>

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

namespace {

// Two lanes of doubles, each lane the scalar operation on its own: the
// filter of each axis gives the bits it gives alone.
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));

inline Pair Both(double value) { return Pair{value, value}; }

inline Pair Select(PairMask mask, Pair ifTrue, Pair ifFalse) {
  const PairMask chosen = (mask & std::bit_cast<PairMask>(ifTrue)) | (~mask & std::bit_cast<PairMask>(ifFalse));
  return std::bit_cast<Pair>(chosen);
}

// |v| below 4 is 0, above 128 is 128, then the floor: of a value from 0
// to 128, the nearest integer (adding and taking away 2^52 rounds to it),
// less one where that lies above it.
inline Pair DeadBand(Pair v) {
  const Pair magnitude = Select(v < 0.0, -v, v);
  const Pair held = Select(magnitude < CountConstants::kDeadBand, Both(0.0),
                           Select(magnitude > CountConstants::kCeiling, Both(CountConstants::kCeiling), magnitude));
  constexpr double kShift = 4503599627370496.0;
  const Pair nearest = (held + kShift) - kShift;
  return Select(nearest > held, nearest - 1.0, nearest);
}

}  // namespace

bool ThirtyHzCounts::Add(const std::array<double, 4>& values, AxisCounts& tenHz) {
  thread_local std::vector<Completed> done;
  done.clear();
  AddRun(&values, 1, done, false);
  if (done.empty()) return false;
  tenHz = done.front().counts;
  return true;
}

void ThirtyHzCounts::AddRun(const std::array<double, 4>* values, std::size_t n, std::vector<Completed>& done,
                            bool alongside) {
  if (n == 0) return;
  if (taken_ == 0) {
    static const auto kUnitState = ConstantSignalState();
    for (std::size_t i = 0; i < kOrder; ++i)
      for (int lane = 0; lane < kLanes; ++lane) state_[i][lane] = kUnitState[i] * values[0][lane];
  }
  // Lanes x, y in the first pair, z (and the unused lane) in the second,
  // each pair in a pass of its own, so that its state stays in registers;
  // the passes share nothing, so the second may run on a thread of its own.
  std::vector<std::array<std::int64_t, 2>> xy, z;
  std::vector<std::size_t> completing;
  bool ranAlongside = false;
  if (alongside && n >= kLeastAlongside) {
    try {
      std::thread second([&] { Pass(1, values, n, z, nullptr); });
      Pass(0, values, n, xy, &completing);
      second.join();
      ranAlongside = true;
    } catch (const std::system_error&) {  // no thread to be had: both passes here
      xy.clear();
      z.clear();
      completing.clear();
    }
  }
  if (!ranAlongside) {
    Pass(0, values, n, xy, &completing);
    Pass(1, values, n, z, nullptr);
  }
  for (std::size_t k = 0; k < completing.size(); ++k) done.push_back({completing[k], {xy[k][0], xy[k][1], z[k][0]}});
  taken_ += n;
}

void ThirtyHzCounts::Pass(int half, const std::array<double, 4>* values, std::size_t n,
                          std::vector<std::array<std::int64_t, 2>>& counts, std::vector<std::size_t>* completing) {
  const auto& b = CountConstants::kBandPassB;
  const auto& a = CountConstants::kBandPassA;
  constexpr int kPerTenHz = CountConstants::kFilterRateHz / CountConstants::kCountRateHz;
  const auto lane = static_cast<std::size_t>(2 * half);
  const Pair gain = Both(gain_);
  Pair state[kOrder];
  for (std::size_t i = 0; i < kOrder; ++i) state[i] = Pair{state_[i][lane], state_[i][lane + 1]};
  Pair sum = Pair{sum3_[lane], sum3_[lane + 1]};
  auto phase = static_cast<int>(taken_ % kPerTenHz);
  for (std::size_t v = 0; v < n; ++v) {
    const Pair x = Pair{values[v][lane], values[v][lane + 1]};
    const Pair y = Both(b[0]) * x + state[0];
    for (std::size_t i = 0; i + 1 < kOrder; ++i) state[i] = Both(b[i + 1]) * x + state[i + 1] - Both(a[i + 1]) * y;
    state[kOrder - 1] = Both(b[kOrder]) * x - Both(a[kOrder]) * y;
    sum += DeadBand(y * gain);
    if (++phase == kPerTenHz) {
      phase = 0;
      // Sums of whole numbers up to 384: their thirds truncate to the floor.
      counts.push_back({static_cast<std::int64_t>(sum[0] / kPerTenHz), static_cast<std::int64_t>(sum[1] / kPerTenHz)});
      if (completing != nullptr) completing->push_back(v);
      sum = Both(0.0);
    }
  }
  for (std::size_t i = 0; i < kOrder; ++i) {
    state_[i][lane] = state[i][0];
    state_[i][lane + 1] = state[i][1];
  }
  sum3_[lane] = sum[0];
  sum3_[lane + 1] = sum[1];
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
