// The activity of a whole recording, in the wearer's local time: the epochs
// gathered into local calendar days (each summarised by SummarizeDay), the
// rest-activity rhythm of its hours (interdaily stability and intradaily
// variability) and the least and most active hours of its mean 24-hour
// profile with their relative amplitude. Epochs arrive one at a time, and
// only the day under way is held.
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

  // Epochs of options.epochNs in time order.
  void Add(const Epoch& epoch);
  RecordingActivity Finish();

 private:
  void CloseDay();
  void CloseHour();

  ActivityOptions options_;
  TimeZone zone_;
  RecordingActivity result_;
  std::optional<CalendarDay> day_;
  std::vector<ActivityEpoch> dayEpochs_;
  std::vector<std::size_t> daySlots_;  // each epoch's slot of the 24-hour profile
  bool hourOpen_ = false;
  HourMean hour_;
  std::int64_t hourWornEpochs_ = 0;
  double hourSum_ = 0;
  std::vector<HourMean> hours_;
  std::vector<double> profileSums_;
  std::vector<std::uint32_t> profileCounts_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_DAYS_RECORDING_ACTIVITY_HPP
