// The arm's angle to the horizontal per 5 s epoch, the field's measure of
// posture for sleep (van Hees 2015, 2018), in the field's reference form:
// each stretch of samples between gaps is taken at every step-th sample
// from its first, the step max(⌊rate / 10⌋, 1) (10 at 100 Hz); on each axis
// the median of the calibrated samples there over an odd window of 5 s of
// steps (51 at 100 Hz; cut at the ends of the stretch, where it holds the
// samples that exist) stands for the step samples from its own; every
// sample takes
//   angle_z = atan(z / sqrt(x² + y²)) in degrees
// of its medians, and the angles are averaged over the 5 s epochs (whole
// multiples of 5 s in UTC). Longer or shorter epochs take the mean of the
// 5 s values that overlap them.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_ARM_ANGLE_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_ARM_ANGLE_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

inline constexpr std::int64_t kAngleEpochNs = 5 * kNanosPerSecond;

// One 5 s epoch that holds samples.
struct AngleEpoch {
  std::int64_t startNs = 0;
  double anglezDeg = 0;
  std::uint32_t samples = 0;
};

struct ArmAngles {
  std::vector<AngleEpoch> epochs;  // in time order, one per 5 s epoch with samples

  // The mean of the 5 s values whose epochs overlap [startNs, endNs); NaN
  // when none of them holds samples.
  double MeanOver(std::int64_t startNs, std::int64_t endNs) const;
};

struct ArmAngleOptions {
  // Ranges of this many records on up to this many threads at once (only
  // for the whole recording), with the results of one thread, bit for bit.
  unsigned threads = 1;
  std::uint32_t recordsPerRange = 1 << 17;
};

// Reads the recording (its logs in order) once for its angles alone:
// ReadRecording (recording_pass.hpp) without the epochs. Throws AnalysisError
// as the sample reader does, and kBadArgument for a calibration that is not
// finite.
ArmAngles ReadArmAngles(const std::vector<std::string>& logs, const Calibration& calibration,
                        const ReaderOptions& reader = {}, const ArmAngleOptions& options = {});

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_ARM_ANGLE_HPP
