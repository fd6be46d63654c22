// The arm's angle worked out along a stream of samples: on each axis the
// median of the samples within a half window on either side of each one
// (cut at the ends of its stretch), the angle of those medians to the
// horizontal, and the angles summed into 5 s epochs. A recording read in
// ranges runs one stream per range; the ranges' epochs join in order.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_ANGLE_STREAM_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_ANGLE_STREAM_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

// A 5 s epoch being summed, in sample order, with its angles kept where
// another range may add to it.
struct PartialEpoch {
  std::int64_t startNs = 0;
  double sum = 0;
  std::uint32_t samples = 0;
  std::vector<double> angles;  // for a range's first epoch only
};

// Half the median's window in samples: 2.5 s at the recording's rate.
std::size_t AngleMedianHalfWindow(std::int64_t samplePeriodNs);

// The angles of one stretch of samples after another, each from the
// medians of the samples within `half` samples of it in its stretch,
// summed into 5 s epochs for the samples whose stream index is in
// [coreBegin, coreEnd).
class AngleStream {
 public:
  AngleStream(const Calibration& calibration, std::size_t half, std::uint64_t coreBegin, std::uint64_t coreEnd);
  ~AngleStream();
  AngleStream(const AngleStream&) = delete;
  AngleStream& operator=(const AngleStream&) = delete;

  // The next samples of the stream; a gap before a sample ends its stretch.
  void Add(const SampleBlock& block);
  // Ends the last stretch and returns the epochs summed, the first one with
  // its angles, for the range before it to go on summing.
  std::vector<PartialEpoch> Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_ANGLE_STREAM_HPP
