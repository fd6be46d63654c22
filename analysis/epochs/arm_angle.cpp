/*
 * Averages 5 s arm angles over a requested span, and gets those angles from the shared recording
 * pass with its epochs switched off.
 */
#include "analysis/epochs/arm_angle.hpp"

#include <algorithm>
#include <limits>

#include "analysis/epochs/recording_pass.hpp"

namespace varnstead::analysis {

double ArmAngles::MeanOver(std::int64_t startNs, std::int64_t endNs) const {
  // The first epoch that ends after startNs.
  auto it = std::lower_bound(epochs.begin(), epochs.end(), startNs,
                             [](const AngleEpoch& epoch, std::int64_t time) { return epoch.startNs + kAngleEpochNs <= time; });
  double sum = 0;
  std::size_t count = 0;
  // Each overlapping epoch weighs the same, however small its overlap or sample count: for 7 s to
  // 12 s, those starting at 5 s and 10 s count equally.
  for (; it != epochs.end() && it->startNs < endNs; ++it, ++count) sum += it->anglezDeg;
  return count > 0 ? sum / static_cast<double>(count) : std::numeric_limits<double>::quiet_NaN();
}

ArmAngles ReadArmAngles(const std::vector<std::string>& logs, const Calibration& calibration,
                        const ReaderOptions& reader, const ArmAngleOptions& options) {
  // Only the thread count and range size are carried over.
  EpochOptions ranges;
  ranges.threads = options.threads;
  ranges.recordsPerRange = options.recordsPerRange;
  return ReadRecording(logs, calibration, ranges, reader, {}, {.epochs = false, .angles = true}).angles;
}

}  // namespace varnstead::analysis
