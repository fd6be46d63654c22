// Samples at a uniform rate: times on the grid of whole multiples of
// 1 / rate in UTC, values linearly interpolated between the two samples on
// either side. Never across a gap (see samples.hpp), nor across two samples
// further apart than one and a half usual sample periods: the grid points in
// such a break get no sample. A rate above ten times the recording's invents
// more than it shows and is refused (so that a recording of a few sparse
// records cannot be made into millions of rows).
#ifndef VARNSTEAD_ANALYSIS_RESAMPLING_RESAMPLE_HPP
#define VARNSTEAD_ANALYSIS_RESAMPLING_RESAMPLE_HPP

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

inline constexpr std::int64_t kMostResampledPerSample = 10;

// Resampled values, counts or g as the resampler was made.
struct ResampledBlock {
  std::span<const std::int64_t> timeNs;
  std::span<const double> x, y, z;
  std::size_t Size() const noexcept { return timeNs.size(); }
};

class Resampler {
 public:
  // rateHz: whole samples per second, 1 .. 1,000,000 and at most ten times
  // the recording's (ten samples a sample period). units: the calibration
  // applied before interpolating (Calibration::Counts() for counts).
  // Throws AnalysisError kBadArgument for another rate.
  Resampler(std::int64_t rateHz, std::int64_t samplePeriodNs, const Calibration& units,
            std::function<void(const ResampledBlock&)> emit, std::size_t blockSize = 1 << 16);

  void Add(const SampleBlock& block);
  void Finish();

  // The grid: point j lies at floor(j * 1e9 / rate) ns.
  std::int64_t GridTime(std::int64_t index) const noexcept;
  // The first grid point at or after timeNs.
  std::int64_t GridIndexAtOrAfter(std::int64_t timeNs) const noexcept;

 private:
  void Bridge(std::int64_t nextTimeNs, const std::array<double, 3>& next);
  void Put(std::int64_t timeNs, const std::array<double, 3>& values);
  void Flush();

  std::int64_t rateHz_;
  std::int64_t widestStepNs_;
  CountsToG units_;
  std::function<void(const ResampledBlock&)> emit_;
  std::size_t blockSize_;

  bool havePrevious_ = false;
  std::int64_t previousNs_ = 0;
  std::array<double, 3> previous_{};
  std::int64_t nextIndex_ = 0;  // the first grid point not yet passed
  std::vector<std::int64_t> times_;
  std::array<std::vector<double>, 3> values_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_RESAMPLING_RESAMPLE_HPP
