/*
 * Resamples one stretch of three-axis samples to 30 Hz while they arrive. Add holds the samples,
 * gives each value once its last tap has come and drops what no later value reaches; Finish gives
 * the rest. One object serves one stretch, since nothing resets its counters: all calls of Add
 * first, then one of Finish.
 */
#include "analysis/counts/fir_thirty_hz.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnstead::analysis {
namespace {

constexpr double kLobes = 3;
constexpr double kThirtyHz = 30;

double Sinc(double x) {
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

}  // namespace

FirThirtyHz::FirThirtyHz(double rateHz)
    : rateHz_(rateHz), scale_(std::min(1.0, kThirtyHz / rateHz)), halfWidth_(kLobes / scale_) {}

FirThirtyHz::Value FirThirtyHz::At(std::uint64_t index, double at) const {
  // At 60 Hz scale_ is 0.5 and halfWidth_ is 6, so the value at place 10 looks at samples 4 to 16;
  // the two ends, where x is 3 or -3, are skipped below.
  const auto first = static_cast<std::int64_t>(std::ceil(at - halfWidth_));
  const auto last = static_cast<std::int64_t>(std::floor(at + halfWidth_));
  std::array<double, 3> sum{};
  double weights = 0;
  for (std::int64_t k = first; k <= last; ++k) {
    const double x = scale_ * (at - static_cast<double>(k));
    if (std::fabs(x) >= kLobes) continue;
    const double w = Sinc(x) * Sinc(x / kLobes);
    // Places before the first sample or after the last take the edge's value.
    const std::int64_t held = std::clamp<std::int64_t>(k, static_cast<std::int64_t>(heldFrom_),
                                                      static_cast<std::int64_t>(taken_) - 1);
    const auto& sample = held_[static_cast<std::size_t>(held - static_cast<std::int64_t>(heldFrom_))];
    for (int axis = 0; axis < 3; ++axis) sum[axis] += w * sample[axis];
    weights += w;
  }
  // The weights made to sum to 1, so that a still device stays still.
  return {index, {sum[0] / weights, sum[1] / weights, sum[2] / weights, 0.0}};
}

void FirThirtyHz::Add(const std::array<double, 3>& sample, std::vector<Value>& out) {
  held_.push_back(sample);
  ++taken_;
  for (;;) {
    const double at = static_cast<double>(next_) * rateHz_ / kThirtyHz;
    // At 60 Hz value 0 reaches up to sample 6, so it waits until seven samples are taken.
    if (std::floor(at + halfWidth_) >= static_cast<double>(taken_)) break;
    out.push_back(At(next_, at));
    ++next_;
  }
  // Keep what the next value's taps reach back to.
  const double nextAt = static_cast<double>(next_) * rateHz_ / kThirtyHz;
  const auto keepFrom = static_cast<std::uint64_t>(std::max(0.0, std::ceil(nextAt - halfWidth_)));
  // One sample is kept in any case, so that At has an edge to hold.
  while (heldFrom_ < keepFrom && held_.size() > 1) {
    held_.pop_front();
    ++heldFrom_;
  }
}

void FirThirtyHz::Finish(std::vector<Value>& out) {
  // With no samples, taken_ - 1 would wrap round to a huge unsigned number and At would read an
  // empty deque.
  if (taken_ == 0) return;
  for (;;) {
    const double at = static_cast<double>(next_) * rateHz_ / kThirtyHz;
    if (at > static_cast<double>(taken_ - 1)) break;
    out.push_back(At(next_, at));
    ++next_;
  }
}

}  // namespace varnstead::analysis
