// The two rules of the field that read sleep from the arm's angle alone,
// over a series of consecutive 5 s epochs (invalid ones already given an
// imputed angle, missing ones 0°):
//
// The sleep period time window (HDCZA, van Hees et al. 2018, Sci Rep
// 8:12975), over one night's epochs 0 .. N-1:
//   x[i]   = the median of the 59 changes |a[k+1] - a[k]| between the 60
//            angles a[i-29] .. a[i+30]; 0 where that window leaves the night
//            (the first 29 and last 30 epochs)
//   limit  = 15 × the 10th percentile of all N values of x (those zeros
//            included; linear between order statistics), held within
//            [0.13°, 0.50°]
//   epochs with x < limit are "no movement"; runs of them of 30 minutes or
//   less are dropped; the gaps of movement shorter than 60 minutes between
//   the runs left are filled (never those before the first or after the
//   last); the window is the longest run (the earliest of equals), from its
//   first epoch's start to its last epoch's end.
//
// Sustained inactivity bouts (van Hees et al. 2015, PLoS ONE 10:e0142533),
// over the whole recording: a posture change follows epoch k when
// |a[k+1] - a[k]| > 5°; where two consecutive changes follow epochs more
// than 60 epochs (5 minutes) apart, the epochs from the first to the second,
// both included, are inactive. A bout therefore runs from the last epoch of
// one posture to the last epoch of the next, so that a single posture step
// or a one-epoch turn leaves no epoch active. A series with no such pair is
// all inactive when it holds fewer than 10 changes, else all active.
#ifndef VARNSTEAD_ANALYSIS_SLEEP_WINDOW_HPP
#define VARNSTEAD_ANALYSIS_SLEEP_WINDOW_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varnstead::analysis {

struct SleepRule {
  int medianAngles = 60;  // 5 minutes of angles, 59 changes
  double percentile = 0.10;
  double limitFactor = 15;
  double leastLimitDeg = 0.13;
  double mostLimitDeg = 0.50;
  std::size_t droppedRunAtMostEpochs = 360;  // 30 minutes
  std::size_t filledGapUnderEpochs = 720;    // 60 minutes
  double postureChangeDeg = 5;
  std::size_t boutChangesApartOverEpochs = 60;  // 5 minutes
  std::size_t allInactiveUnderChanges = 10;
};

// Epochs [first, end) of a night's series; none when first == end.
struct EpochRun {
  std::size_t first = 0, end = 0;

  bool Empty() const { return first == end; }
  std::size_t Length() const { return end - first; }
};

struct SleepWindowRun {
  EpochRun run;         // empty when no run of no movement was kept
  double limitDeg = 0;  // the no-movement limit of x
};

// The window over one night's angles.
SleepWindowRun FindSleepWindow(std::span<const double> angles, const SleepRule& rule = {});

// 1 for every inactive epoch of the series.
std::vector<std::uint8_t> SustainedInactivity(std::span<const double> angles, const SleepRule& rule = {});

// The runs of 1 of flags, in order.
std::vector<EpochRun> RunsOf(std::span<const std::uint8_t> flags);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_SLEEP_WINDOW_HPP
