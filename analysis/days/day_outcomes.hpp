// What a study reports of one day of activity, from every epoch of the
// local day in time order, its invalid time imputed and the hours before
// the recording's start or after its end padded (recording_activity.hpp),
// as the field's reference tool reports it (its day stage): the time
// recorded and worn, the mean acceleration of the whole day and of its worn
// time, the time in each band of intensity, moderate-to-vigorous time and
// bouts, the MX metrics, the intensity gradient, and the least and most
// active hours. Pure functions of the day's values, one per outcome, so that
// each is checked on cases worked by hand; SummarizeDay puts them together.
//
// Time is counted in whole epochs: an epoch that holds samples is recorded
// time, one that is also outside invalid time worn time, each for its full
// length.
#ifndef VARNSTEAD_ANALYSIS_DAYS_DAY_OUTCOMES_HPP
#define VARNSTEAD_ANALYSIS_DAYS_DAY_OUTCOMES_HPP

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "analysis/reading/samples.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The bands of intensity by a worn epoch's ENMO, in mg: inactive below
// lightMg, light from lightMg, moderate from moderateMg, vigorous from
// vigorousMg (the field's values for adults at the wrist by default).
struct CutPoints {
  double lightMg = 40;
  double moderateMg = 100;
  double vigorousMg = 400;
};

struct ActivityOptions {
  std::int64_t epochNs = 5 * kNanosPerSecond;
  CutPoints cutPoints;
  std::int64_t boutNs = 10 * kNanosPerMinute;
  double boutShare = 0.8;                          // of a bout's epochs at or above the moderate cut point
  double validDayHours = 16;                       // worn hours that make a day valid
  std::int64_t leastActiveNs = 5 * kNanosPerHour;  // L5 and M5
  std::int64_t mostActiveNs = 10 * kNanosPerHour;  // M10
  std::int64_t activeWindowStepNs = 10 * kNanosPerMinute;  // between the starts of L5, M5 and M10
  // A non-wear window's axis is still under both (epochs.hpp NonwearRule).
  double nonwearRangeMg = 50;
  double nonwearStandardDeviationMg = 13;
};

// Whether epochs of this length tile every hour, and so every day and
// every clock change, whole: 1 s to 60 min, a divisor of 3600 s. Others
// would leave a part of an epoch at a day's end (days of 24.0003 h).
bool EpochDividesAnHour(std::int64_t epochNs);
// The rule in words, for messages.
inline constexpr const char* kDayEpochRule =
    "a whole number of seconds from 1 s to 60 min that divides an hour (such as 5s, 30s, 1min or 15min)";

// Bouts, L5 and M10 span whole epochs: their lengths over the epoch's,
// rounded down. Throws AnalysisError kBadArgument for an epoch that does not
// divide an hour (EpochDividesAnHour), cut points that are not finite or not increasing from 0, a
// bout share outside (0, 1], valid-day hours outside 0..25, a bout or window
// shorter than an epoch, a step between windows that is no whole number of
// epochs from one epoch to an hour, or non-wear limits that are not above 0
// and finite.
void CheckActivityOptions(const ActivityOptions& options);

// One epoch of a day: its values (imputed or padded where not worn),
// whether it holds samples and whether those were worn.
struct ActivityEpoch {
  std::int64_t startNs = 0;
  double enmoMg = 0;
  double madMg = 0;
  bool worn = false;
  bool recorded = true;
};

struct BandMinutes {
  double inactive = 0;
  double light = 0;
  double moderate = 0;
  double vigorous = 0;
};

// Minutes of the epochs in each band.
BandMinutes IntensityBands(std::span<const double> enmoMg, const CutPoints& cuts, std::int64_t epochNs);

// Bouts as the reference tool finds them, over a day's epochs in order, k
// epochs long, with x = 1 for an epoch at or above thresholdMg, else 0:
//  1. a long break is a run of longBreakEpochs epochs at 0 (more than a
//     minute); the epoch in its middle is given -k, so that no window
//     holding it can be a bout (outside the day counts the same);
//  2. an epoch is a centre when the mean of x over the k epochs around it
//     (one more after than before when k is even) is at least boutShare;
//  3. each run of consecutive centres, in time order, is a bout from the
//     first epoch at 1, not yet in a bout, at or after k/2 before the run
//     to the last such at or before k/2 after it.
// Epochs at 0 inside a bout count as bout time. Because epochs already in a
// bout are no longer at 1, a bout overlapping an earlier one starts at its
// first epoch above the threshold after it. Returns 1 per epoch in a bout.
std::vector<std::uint8_t> BoutEpochs(std::span<const double> enmoMg, double thresholdMg, std::size_t boutEpochs,
                                     double boutShare, std::size_t longBreakEpochs);
// The epochs of a break longer than a minute, the longest allowed in a bout.
std::size_t LongBreakEpochs(std::int64_t epochNs);
// Minutes in bouts of boutNs.
double BoutMinutes(std::span<const double> enmoMg, std::int64_t epochNs, double thresholdMg, std::int64_t boutNs,
                   double boutShare);

// The MX metric: the ENMO above which the most active `minutes` of the
// epochs lie, which is the k-th greatest epoch for k = minutes of epochs;
// no value when there are fewer epochs.
double MxMg(std::span<const double> enmoMg, double minutes, std::int64_t epochNs);

// The intensity gradient: worn minutes in 25 mg bins from 0 to 4000 mg and
// one bin from 4000 mg up (mid-point 6000 mg), and the least-squares line of
// ln(minutes) on ln(bin mid-point) over the bins that hold time. No values
// with fewer than two such bins.
struct IntensityGradient {
  double gradient = kNoValue;
  double intercept = kNoValue;
  double rSquared = kNoValue;
};
inline constexpr double kGradientBinMg = 25;
inline constexpr double kGradientFineBinsEndMg = 4000;
inline constexpr double kGradientLastBinMiddleMg = 6000;
IntensityGradient IntensityGradientOf(std::span<const double> enmoMg, std::int64_t epochNs);

// The window of windowNs with the least (or the most) mean ENMO of a day's
// epochs, as the reference tool finds L5 and M10 (Witting 1990; Van Someren
// 1999): windows start every stepNs from the day's first epoch up to the
// last start but one; a window running past the day's end goes on at its
// start (the same day's early hours, not the next day's); of equal windows
// the middle start (the ceil(n/2)-th of n) is taken. No window when the
// day's mean is not above 0 or the window is longer than the day.
struct ActiveWindow {
  bool found = false;
  double meanMg = kNoValue;
  std::int64_t startNs = 0;
};
ActiveWindow LeastActiveWindow(std::span<const double> dayMg, std::int64_t dayStartNs, std::int64_t epochNs,
                               std::int64_t windowNs, std::int64_t stepNs);
ActiveWindow MostActiveWindow(std::span<const double> dayMg, std::int64_t dayStartNs, std::int64_t epochNs,
                              std::int64_t windowNs, std::int64_t stepNs);

// The same over a sequence of equally spaced means that wraps around (a mean
// 24-hour profile, NaN where there is none): the window's first slot.
struct ProfileWindow {
  bool found = false;
  double meanMg = kNoValue;
  std::size_t firstSlot = 0;
};
ProfileWindow LeastActiveProfileWindow(std::span<const double> slotMeansMg, std::size_t windowSlots);
ProfileWindow MostActiveProfileWindow(std::span<const double> slotMeansMg, std::size_t windowSlots);

// A local calendar day: its date (days since 1970-01-01 of the local
// calendar) and the UTC instants of its midnight and the next.
struct CalendarDay {
  std::int64_t date = 0;
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
};

// The bout lengths reported beside the one asked for, in minutes.
inline constexpr std::array<int, 3> kReportedBoutMinutes = {1, 5, 10};

struct DayOutcomes {
  CalendarDay day;
  double hoursRecorded = 0;
  double hoursWorn = 0;
  bool valid = false;
  double enmoMg = kNoValue;      // means over the whole day
  double madMg = kNoValue;
  double enmoWornMg = kNoValue;  // over the worn epochs alone
  BandMinutes bands;
  double mvpaMinutes = 0;
  double mvpaBoutMinutes = 0;   // bouts of ActivityOptions::boutNs
  std::array<double, kReportedBoutMinutes.size()> mvpaBoutsOf{};  // of 1, 5 and 10 minutes
  double m60Mg = kNoValue;
  double m30Mg = kNoValue;
  double m10Mg = kNoValue;
  IntensityGradient gradient;
  ActiveWindow l5;
  ActiveWindow m5h;
  ActiveWindow m10h;
};

// Every outcome of one day from all its epochs in time order.
DayOutcomes SummarizeDay(const CalendarDay& day, std::span<const ActivityEpoch> epochs, const ActivityOptions& options);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_DAYS_DAY_OUTCOMES_HPP
