/*
 * Turns a stream of sample blocks into values at a uniform rate. Add converts each sample, then
 * either lets Bridge interpolate the grid points since the previous sample or starts anew after a
 * break. Put collects the points and Flush hands them to the callback in blocks. The previous
 * sample and nextIndex_ carry over between calls of Add, so blocks must come in recording order,
 * and Finish must follow the last to deliver what is still held.
 */
#include "analysis/resampling/resample.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/common/analysis_error.hpp"
#include "analysis/common/summary_statistics.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {
constexpr std::int64_t kHighestRate = 1'000'000;
}  // namespace

// The comma operator runs CheckCalibration before units_ is built. A block size of 0 becomes 1,
// because Put compares the size after adding a point and would never meet 0.
Resampler::Resampler(std::int64_t rateHz, std::int64_t samplePeriodNs, const Calibration& units,
                     std::function<void(const ResampledBlock&)> emit, std::size_t blockSize)
    : rateHz_(rateHz),
      widestStepNs_(samplePeriodNs + samplePeriodNs / 2),
      units_((CheckCalibration(units), units)),
      emit_(std::move(emit)),
      blockSize_(std::max<std::size_t>(blockSize, 1)) {
  if (rateHz < 1 || rateHz > kHighestRate) {
    throw AnalysisError(ErrorKind::kBadArgument, "the rate must be a whole number of Hz from 1 to 1000000");
  }
  // rate x period above ten seconds' worth, put without the product.
  if (samplePeriodNs <= 0 || samplePeriodNs > kMostResampledPerSample * kNanosPerSecond / rateHz) {
    char most[32];
    std::snprintf(most, sizeof most, "%g", static_cast<double>(kMostResampledPerSample * kNanosPerSecond) /
                                              static_cast<double>(std::max<std::int64_t>(samplePeriodNs, 1)));
    throw AnalysisError(ErrorKind::kBadArgument, "the rate may be at most ten times the recording's: " +
                                                     std::string(most) + " Hz here");
  }
  times_.reserve(blockSize_);
  for (auto& values : values_) values.reserve(blockSize_);
}

// Split into seconds so that j * 1e9 never overflows.
std::int64_t Resampler::GridTime(std::int64_t index) const noexcept {
  // At 3 Hz, index 4 is second 1 and step 1, so 1,333,333,333 ns; index -1 is second -1 and step
  // 2, so -333,333,334 ns, still rounded down.
  const std::int64_t seconds = format::FloorDiv(index, rateHz_);
  const std::int64_t within = index - seconds * rateHz_;
  return seconds * kNanosPerSecond + within * kNanosPerSecond / rateHz_;
}

std::int64_t Resampler::GridIndexAtOrAfter(std::int64_t timeNs) const noexcept {
  const std::int64_t seconds = format::FloorDiv(timeNs, kNanosPerSecond);
  const std::int64_t within = timeNs - seconds * kNanosPerSecond;
  // ceil(within * rate / 1e9): within * rate stays below 1e15.
  return seconds * rateHz_ + (within * rateHz_ + kNanosPerSecond - 1) / kNanosPerSecond;
}

void Resampler::Add(const SampleBlock& block) {
  std::size_t gap = 0;
  for (std::size_t i = 0; i < block.Size(); ++i) {
    const std::int64_t time = block.timeNs[i];
    const std::array<double, 3> values{units_(0, block.x[i]), units_(1, block.y[i]), units_(2, block.z[i])};
    bool afterGap = false;
    // The cursor only moves forward, so the gaps must be sorted by sampleIndex. A gap counts only
    // at the very sample it names: with firstIndex 1000, a gap at 1003 makes i = 3 start anew.
    while (gap < block.gaps.size() && block.gaps[gap].sampleIndex <= block.firstIndex + i) {
      afterGap = afterGap || block.gaps[gap].sampleIndex == block.firstIndex + i;
      ++gap;
    }
    const std::int64_t step = time - previousNs_;
    // Repeated or backward times also count as a break, which keeps the span Bridge divides by
    // above zero.
    if (havePrevious_ && !afterGap && step > 0 && step <= widestStepNs_) {
      Bridge(time, values);
    } else {
      // A break: the sample before it keeps only a grid point it lies on.
      if (havePrevious_ && nextIndex_ <= GridIndexAtOrAfter(previousNs_) &&
          GridTime(GridIndexAtOrAfter(previousNs_)) == previousNs_) {
        Put(previousNs_, previous_);
      }
      nextIndex_ = GridIndexAtOrAfter(time);
    }
    havePrevious_ = true;
    previousNs_ = time;
    previous_ = values;
  }
}

// Every grid point from the previous sample up to (not including) the next.
void Resampler::Bridge(std::int64_t nextTimeNs, const std::array<double, 3>& next) {
  const auto span = static_cast<double>(nextTimeNs - previousNs_);
  for (;; ++nextIndex_) {
    const std::int64_t at = GridTime(nextIndex_);
    if (at >= nextTimeNs) break;
    if (at < previousNs_) continue;
    // With grid points every 10 ms and samples of 1 at 12 ms and 4 at 24 ms, the point at 20 ms
    // gets weight 8/12 and value 3. The point at 30 ms ends the loop and waits in nextIndex_ for
    // the next pair.
    const double weight = static_cast<double>(at - previousNs_) / span;
    Put(at, {previous_[0] + (next[0] - previous_[0]) * weight, previous_[1] + (next[1] - previous_[1]) * weight,
             previous_[2] + (next[2] - previous_[2]) * weight});
  }
}

void Resampler::Put(std::int64_t timeNs, const std::array<double, 3>& values) {
  times_.push_back(timeNs);
  for (std::size_t axis = 0; axis < 3; ++axis) values_[axis].push_back(values[axis]);
  if (times_.size() == blockSize_) Flush();
}

void Resampler::Flush() {
  if (times_.empty()) return;
  // The block only views these vectors, which are cleared and refilled afterwards, so the callback
  // must copy whatever it wants to keep.
  emit_(ResampledBlock{times_, values_[0], values_[1], values_[2]});
  times_.clear();
  for (auto& values : values_) values.clear();
}

void Resampler::Finish() {
  // Bridge stops short of its later sample, so a grid point exactly on the last sample is still
  // owed.
  if (havePrevious_ && GridTime(GridIndexAtOrAfter(previousNs_)) == previousNs_ &&
      nextIndex_ <= GridIndexAtOrAfter(previousNs_)) {
    Put(previousNs_, previous_);
  }
  havePrevious_ = false;
  Flush();
}

}  // namespace varnstead::analysis
