// The arm's angle worked out along a stream of samples. Each stretch between
// gaps is taken at every step-th sample from its first (the step keeps about
// 10 of them a second); on each axis the median of those within `half` of
// one another on either side (cut at the ends of the stretch) stands for the
// step samples that begin at it; every sample takes the angle of its
// medians to the horizontal, and the angles are averaged over 5 s epochs. A
// recording read in ranges runs one stream per range; the ranges' epochs
// join in order.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_ANGLE_STREAM_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_ANGLE_STREAM_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

// Where the medians are taken and how many they span.
struct AngleMedianWindow {
  std::uint64_t step = 1;  // a median on every step-th sample of a stretch
  std::size_t half = 0;    // of those medians' samples on either side: 2 half + 1 in a window

  std::size_t Width() const noexcept { return 2 * half + 1; }
  // The samples before and after a sample that its medians reach, at most.
  std::uint64_t ReachSamples() const noexcept { return half * step + step - 1; }
};

// At a recording's sample period: a step of max(⌊rate / 10⌋, 1) samples, and
// an odd window of the steps in 5 s (51 at 100 Hz; 63 at 25 Hz, where the
// step is 2). Periods under a nanosecond are taken as a nanosecond.
AngleMedianWindow AngleMedianWindowAt(std::int64_t samplePeriodNs);

// The samples of one epoch that share one set of medians, and their angle.
struct AngleRun {
  std::uint64_t firstSample = 0;  // stream index of the sample the medians were taken at
  double angle = 0;
  std::uint32_t samples = 0;
};

// A 5 s epoch being summed, a run of samples after another. A run that goes
// on where the last one added stopped (the same medians) is the same run, so
// that an epoch summed in pieces by consecutive streams is the epoch one
// stream sums.
struct PartialEpoch {
  std::int64_t startNs = 0;
  double sum = 0;  // of the runs before the last, each its angle × its samples, in order
  AngleRun last;
  std::uint32_t samples = 0;
  std::vector<AngleRun> runs;  // every run, for a range's first epoch only

  void Add(const AngleRun& run) {
    if (samples > 0 && last.firstSample == run.firstSample) {
      last.samples += run.samples;
    } else {
      if (samples > 0) sum += last.angle * static_cast<double>(last.samples);
      last = run;
    }
    samples += run.samples;
  }
  double Mean() const;
};

// The angles of one stretch of samples after another, summed into 5 s
// epochs for the samples whose stream index is in [coreBegin, coreEnd).
// Stream indexes are those of the whole recording; the stretch of the first
// sample added began at `origin` (a gap, or the recording's first sample).
class AngleStream {
 public:
  AngleStream(const Calibration& calibration, AngleMedianWindow window, std::uint64_t coreBegin,
              std::uint64_t coreEnd, std::uint64_t origin = 0);
  ~AngleStream();
  AngleStream(const AngleStream&) = delete;
  AngleStream& operator=(const AngleStream&) = delete;

  // The next samples of the stream; a gap before a sample ends its stretch.
  void Add(const SampleBlock& block);
  // Where the samples summed end, when it is known only once they are read:
  // before any sample from there on is added.
  void EndCoreAt(std::uint64_t coreEnd);
  // Ends the last stretch and returns the epochs summed, the first one with
  // its runs, for the range before it to go on summing.
  std::vector<PartialEpoch> Finish();
  // Whether samples of the core lie in the stretch that began at `origin`,
  // no gap among the samples added having told where it began.
  bool ReliesOnOrigin() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_ANGLE_STREAM_HPP
