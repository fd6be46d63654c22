// The nights of a recording in the wearer's local time, and the sleep in
// each, from the arm's angle per 5 s epoch (arm_angle.hpp) and the non-wear
// periods (epochs.hpp), by the rules of sleep_window.hpp.
//
// A night is the window from one local noon (NightOptions::nightFromNs after
// local midnight) to the next, named by the local date of its evening; it is
// 23 or 25 hours long across a change to or from summer time. An epoch is
// invalid when it holds no samples or its middle lies in a non-wear period
// or in the recording's invalid time.
//
// Invalid time is read as the wearer's usual posture at that time of day:
// when the recording spans more than 24 hours, an invalid epoch takes the
// mean angle of the valid epochs at the same slot of the other 24-hour
// blocks (imputation.hpp; 0° when there is none); a shorter recording keeps
// the angles it has, and 0° where it has none. The window and the bouts are
// found on those angles; the bouts are then cut out of invalid epochs, so
// that invalid time inside a window counts as wake after sleep onset.
//
// Each night's guider, the window its sleep is looked for in, is the diary's
// entry for it when one is given, else the HDCZA window over the night's
// angles (run again on the window 6 hours later when it ends in the hour
// before the next noon, and kept when that one ends at or after the noon: a
// day sleeper), else, when the night has no window, the mean of the other
// nights' windows (hours after the night's start).
// Then, over the night's bouts (an epoch's run of inactivity, from the start
// of its first epoch to the end of its last, cut at the night's edges):
//   onset, wake     the start of the first and the end of the last bout that
//                   overlaps the guider (start < guider's wake and end >
//                   guider's onset)
//   sleep           the overlapping bouts' time; WASO the rest of onset..wake
//   awakenings      the overlapping bouts less one
//   bouts awake     the bouts of the night that do not overlap the guider
// A night is judged when its invalid fraction (invalid epochs and epochs
// outside the recording over the night's epochs) is at most
// (24 - leastWornHours) / 24 (a third by default) and a bout overlaps its
// guider; otherwise its reason says why.
#ifndef VARNSTEAD_ANALYSIS_SLEEP_HPP
#define VARNSTEAD_ANALYSIS_SLEEP_HPP

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "analysis/epochs/arm_angle.hpp"
#include "analysis/calibration/calibration.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/reading/recording_account.hpp"
#include "analysis/reading/samples.hpp"
#include "analysis/nights/sleep_window.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

// A diary's night: the local clock times of falling asleep and waking (ns
// after local midnight, under 24 h) of the night that begins on the evening
// of `date` (days since 1970-01-01). Placed on the night as the field does:
// an onset before noon is the next day's, a wake at or before noon too; a
// day sleeper's (a wake after noon with an onset before noon or after the
// wake) onset before noon is the next day's, and a wake from noon to 18:00
// is the day after.
struct DiaryNight {
  std::int64_t date = 0;
  std::int64_t onsetOfDayNs = 0;
  std::int64_t wakeOfDayNs = 0;

  bool operator==(const DiaryNight&) const = default;
};

struct NightOptions {
  std::int64_t nightFromNs = 12 * kNanosPerHour;  // local wall time after midnight, 0 .. 24 h
  double leastWornHours = 16;                     // a night is judged with at most (24 - this) / 24 invalid
  SleepRule rule;
  std::vector<DiaryNight> diary;  // this recording's diary, any order
};

inline constexpr const char* kGuiderWindow = "HDCZA";
inline constexpr const char* kGuiderDiary = "diary";
inline constexpr const char* kGuiderOtherNights = "mean of other nights";

struct Night {
  std::int64_t date = 0;     // the evening's local date, days since 1970-01-01
  std::int64_t startNs = 0;  // the night [startNs, endNs), UTC
  std::int64_t endNs = 0;
  double wornHours = 0;        // valid epochs
  double nonwearMinutes = 0;   // epochs in non-wear periods
  double fractionInvalid = 1;  // invalid epochs and those outside the recording, of the night's
  bool judged = false;
  std::string reason;  // why not judged; empty when judged
  // The guider, when the night has one (guider not empty):
  std::string guider;
  double limitDeg = 0;  // HDCZA's no-movement limit, when it looked at the night
  std::int64_t windowOnsetNs = 0, windowWakeNs = 0;
  double invalidMinutes = 0;  // invalid epochs inside the guider
  // From the bouts that overlap the guider (the guider's edges when none does):
  std::int64_t onsetNs = 0, wakeNs = 0;
  std::int64_t midpointNs = 0;
  double sptHours = 0;
  double sleepHours = 0;
  double wasoMinutes = 0;
  int awakenings = 0;
  double efficiency = 0;            // sleep / SPT
  double boutsAwakeHours = 0;       // the night's bouts outside the guider
  std::vector<Period> sleepBouts;   // the overlapping bouts, in order
  // The Sleep Regularity Index of the night's date and the next, when
  // enough of both is valid (sleep_regularity.hpp); NaN otherwise.
  double sri = std::numeric_limits<double>::quiet_NaN();
  double sriFractionValid = std::numeric_limits<double>::quiet_NaN();
};

// Every night that holds epochs with samples, in order; `invalid` is the
// recording's invalid time (invalid_time.hpp), beside which epochs without
// samples or in a non-wear period are invalid too. Throws AnalysisError
// kBadArgument for a nightFromNs outside 0 .. 24 h.
std::vector<Night> FindNights(const ArmAngles& angles, const std::vector<Period>& nonwear, const TimeZone& zone,
                              const NightOptions& options = {}, std::span<const Period> invalid = {});

struct NightTable {
  std::vector<Night> nights;
  std::vector<Period> nonwear;
  RecordingInfo info;
  RecordingAccount account;  // the reading's; the caller adds the logs passed over and the calibration's source
};

class SleepDiary;

// Reads the recording (its logs in order) once, on up to `threads` threads,
// for its angles and its non-wear periods, and finds its nights; with a
// diary, with the diary's nights of `recording` (options.diary is then
// replaced by them).
NightTable ReadNights(const std::vector<std::string>& logs, const Calibration& calibration, const TimeZone& zone,
                      const NightOptions& options = {}, const ReaderOptions& reader = {}, unsigned threads = 1,
                      const SleepDiary* diary = nullptr, const std::string& recording = {});

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_SLEEP_HPP
