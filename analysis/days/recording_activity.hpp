// The activity of a whole recording, in the wearer's local time: the epochs
// gathered into local calendar days (each summarised by SummarizeDay), the
// rest-activity rhythm of its hours (interdaily stability and intradaily
// variability) and the least and most active hours of its mean 24-hour
// profile with their relative amplitude.
//
// A day is summarised as the field's reference tool summarises it: every
// epoch of the local day from midnight, the epochs not worn (in invalid
// time, or without samples) and the hours before the recording's start or
// after its end given the mean of the same time of day on the other days
// (imputation.hpp: slots counted from the recording's first epoch, so that
// a short first or last day is padded at its own clock time). Worn time
// alone gives the day's worn hours and enmo_worn_mg, the rhythm and the
// mean profile. Epochs arrive one at a time and are held (their times and
// two values) until the recording's invalid time is known.
#ifndef VARNSTEAD_ANALYSIS_DAYS_RECORDING_ACTIVITY_HPP
#define VARNSTEAD_ANALYSIS_DAYS_RECORDING_ACTIVITY_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/days/day_outcomes.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

// The local calendar day that holds a UTC instant, midnight to midnight.
CalendarDay CalendarDayOf(const TimeZone& zone, std::int64_t utcNs);

// 0 for Sunday .. 6 for Saturday, of a date counted in days since 1970-01-01.
int WeekdayOf(std::int64_t date);
bool IsWeekend(std::int64_t date);

// The mean ENMO of one local clock hour whose epochs were all worn.
struct HourMean {
  std::int64_t startNs = 0;  // UTC
  int hourOfDay = 0;         // local, 0..23
  double meanMg = 0;
};

// Interdaily stability and intradaily variability (Witting 1990) over N
// hourly means x_i in time order, with mean x̄, p hours of the day and x̄_h
// the mean of the n_h hours at h o'clock:
//   IS = N Σ_h (x̄_h − x̄)² / (p Σ_i (x_i − x̄)²)
//   IV = N Σ_i (x_i − x_{i−1})² / ((N − 1) Σ_i (x_i − x̄)²)
// Each hour of the day weighs by the hours seen at it, Σ_h n_h (x̄_h − x̄)²
// in IS's numerator, which is Witting's N/p Σ_h when every hour of the day is
// seen equally often and keeps IS within 0..1 when a recording starts or ends
// within a day. The successive differences are taken only between hours that
// follow one another, and N − 1 is the number of such pairs. No values when
// the means do not vary.
struct Rhythm {
  double interdailyStability = kNoValue;
  double intradailyVariability = kNoValue;
};
Rhythm RhythmOf(std::span<const HourMean> hours);

// (M10 − L5) / (M10 + L5); no value without both, or when both are 0.
double RelativeAmplitude(double leastMg, double mostMg);

struct RecordingActivity {
  std::vector<DayOutcomes> days;  // in time order, the days that hold epochs
  Rhythm rhythm;
  std::size_t hoursInRhythm = 0;
  // Of the mean 24-hour profile over the valid days, at the epoch's
  // resolution; the window may wrap past midnight. Start: after local midnight.
  ProfileWindow l5;
  ProfileWindow m10h;
  std::int64_t l5StartOfDayNs = 0;
  std::int64_t m10hStartOfDayNs = 0;
  double relativeAmplitude = kNoValue;
};

class ActivityCollector {
 public:
  // Throws AnalysisError kBadArgument for options CheckActivityOptions refuses.
  ActivityCollector(const ActivityOptions& options, TimeZone zone);

  // Epochs of options.epochNs in time order; one flagged non-wear is not
  // worn.
  void Add(const Epoch& epoch);
  // The recording's invalid time (any order): epochs whose middle lies in it
  // are not worn.
  RecordingActivity Finish(std::span<const Period> invalid = {});

 private:
  struct Held {
    std::int64_t startNs;
    double enmoMg;
    double madMg;
    bool worn;
  };

  void MarkInvalid(std::span<const Period> invalid);
  void SummarizeDays(RecordingActivity& result) const;
  std::vector<HourMean> WornHours() const;

  ActivityOptions options_;
  TimeZone zone_;
  std::vector<Held> held_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_DAYS_RECORDING_ACTIVITY_HPP
