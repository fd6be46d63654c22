// The nights of a recording in the wearer's local time, and the sleep in
// each, from the arm's angle per 5 s epoch (arm_angle.hpp) and the non-wear
// periods (epochs.hpp).
//
// A night is the window from one local noon (NightOptions::nightFromNs after
// local midnight) to the next, named by the local date of its evening; it is
// 23 or 25 hours long across a change to or from summer time. A 5 s epoch is
// worn when it holds samples and its middle lies in no non-wear period. A
// night is judged only when at least leastWornHours of it are worn.
//
// The sleep period time window (SPT, HDCZA: van Hees et al. 2018, Sci Rep
// 8:12975), over the night's 5 s epochs:
//   d      = |angle_z - angle_z of the epoch before|
//   x      = the rolling median of d over 60 epochs (5 minutes; the 60
//            values from 29 epochs before to 30 after, those that exist)
//   limit  = 15 × the 10th percentile of x over the night's worn epochs
//            (linear between order statistics), held within [0.13°, 0.50°]
//   epochs with x under the limit and worn are "no movement"; runs of no
//   movement longer than 30 minutes are kept; kept runs less than 60
//   minutes apart are joined; the SPT window is the longest joined block
//   (the first of equals), from its first epoch's start (onset) to its last
//   epoch's end (wake).
// Sleep within it (sustained inactivity bouts: van Hees et al. 2015, PLoS
// ONE 10:e0142533): a posture change is d > 5° between consecutive epochs;
// a run of worn epochs of at least 5 minutes with no posture change between
// them is a bout; sleep is the bouts' time inside the SPT window, and an
// awakening a run of epochs not asleep between two asleep inside it.
//
// For the outcomes of a day (`days`), FindNights gives each night's onset,
// wake and sleep: the night that begins on a day's evening is the one whose
// date is that day.
#ifndef VARNSTEAD_ANALYSIS_NIGHTS_SLEEP_HPP
#define VARNSTEAD_ANALYSIS_NIGHTS_SLEEP_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/epochs/arm_angle.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/reading/recording_account.hpp"
#include "analysis/reading/samples.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

struct SleepRule {
  int medianEpochs = 60;  // of |d|, 5 minutes
  double percentile = 0.10;
  double limitFactor = 15;
  double leastLimitDeg = 0.13;
  double mostLimitDeg = 0.50;
  std::int64_t keptRunLongerThanNs = 30 * kNanosPerMinute;
  std::int64_t joinedWhenApartUnderNs = 60 * kNanosPerMinute;
  double postureChangeDeg = 5;
  std::int64_t leastBoutNs = 5 * kNanosPerMinute;
};

struct NightOptions {
  std::int64_t nightFromNs = 12 * kNanosPerHour;  // local wall time after midnight, 0 .. 24 h
  double leastWornHours = 16;
  SleepRule rule;
};

struct Night {
  std::int64_t date = 0;     // the evening's local date, days since 1970-01-01
  std::int64_t startNs = 0;  // the window [startNs, endNs), UTC
  std::int64_t endNs = 0;
  double wornHours = 0;
  double nonwearMinutes = 0;  // epochs of the window in non-wear periods
  bool judged = false;
  std::string reason;  // why not judged; empty when judged
  // When judged:
  double limitDeg = 0;   // the no-movement limit of x
  std::int64_t onsetNs = 0;  // the SPT window [onsetNs, wakeNs)
  std::int64_t wakeNs = 0;
  double sptHours = 0;
  double sleepHours = 0;
  double wasoMinutes = 0;  // the window's time not asleep
  int awakenings = 0;
  double efficiency = 0;          // sleep / window
  std::vector<Period> sleepBouts;  // the bouts' parts inside the SPT window, in order
};

// Every night that holds epochs with samples, in order. Throws AnalysisError kBadArgument for a nightFromNs outside 0 .. 24 h.
std::vector<Night> FindNights(const ArmAngles& angles, const std::vector<Period>& nonwear, const TimeZone& zone,
                              const NightOptions& options = {});

struct NightTable {
  std::vector<Night> nights;
  std::vector<Period> nonwear;
  RecordingInfo info;
  RecordingAccount account;  // the reading's; the caller adds the logs passed over and the calibration's source
};

// Reads the recording (its logs in order) once, on up to `threads` threads,
// for its angles and its non-wear periods, and finds its nights.
NightTable ReadNights(const std::vector<std::string>& logs, const Calibration& calibration, const TimeZone& zone,
                      const NightOptions& options = {}, const ReaderOptions& reader = {}, unsigned threads = 1);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_NIGHTS_SLEEP_HPP
