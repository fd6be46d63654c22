// What a study reports of one day of activity, from the day's epochs in
// time order (each with its ENMO and whether the device was worn): the time
// recorded and worn, the mean acceleration while worn, the time in each band
// of intensity, moderate-to-vigorous time and bouts, the MX metrics, the
// intensity gradient, and the least and most active hours. Pure functions of
// the epochs, one per outcome, so that each is checked on cases worked by
// hand; SummarizeDay puts them together.
//
// Time is counted in whole epochs: an epoch that holds samples is recorded
// time, one outside a non-wear period worn time, each for its full length.
#ifndef VARNSTEAD_ANALYSIS_DAYS_DAY_OUTCOMES_HPP
#define VARNSTEAD_ANALYSIS_DAYS_DAY_OUTCOMES_HPP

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
  std::int64_t leastActiveNs = 5 * kNanosPerHour;  // L5
  std::int64_t mostActiveNs = 10 * kNanosPerHour;  // M10
};

// Bouts, L5 and M10 span whole epochs: their lengths over the epoch's,
// rounded down. Throws AnalysisError kBadArgument for an epoch outside
// 1 ms .. 1 h, cut points that are not finite or not increasing from 0, a
// bout share outside (0, 1], valid-day hours outside 0..25, or a bout or
// window shorter than an epoch.
void CheckActivityOptions(const ActivityOptions& options);

struct ActivityEpoch {
  std::int64_t startNs = 0;
  double enmoMg = 0;
  double madMg = 0;
  bool worn = false;
};

struct BandMinutes {
  double inactive = 0;
  double light = 0;
  double moderate = 0;
  double vigorous = 0;
};

// Minutes of the worn epochs in each band.
BandMinutes IntensityBands(std::span<const double> wornEnmoMg, const CutPoints& cuts, std::int64_t epochNs);

// Minutes in bouts. Every window of boutNs of consecutive worn epochs (one
// epoch after another, no gap, none not worn) in which at least boutShare of
// the epochs are at or above thresholdMg is a bout from its first to its
// last epoch at or above the threshold; bouts that overlap are one. The
// epochs under the threshold within a bout count as bout time.
double BoutMinutes(std::span<const ActivityEpoch> epochs, std::int64_t epochNs, double thresholdMg, std::int64_t boutNs,
                   double boutShare);

// The MX metric: the ENMO above which the most active `minutes` of the worn
// epochs lie, which is the k-th greatest epoch for k = minutes of epochs;
// no value when fewer epochs were worn.
double MxMg(std::span<const double> wornEnmoMg, double minutes, std::int64_t epochNs);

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
IntensityGradient IntensityGradientOf(std::span<const double> wornEnmoMg, std::int64_t epochNs);

// The window of windowNs of consecutive worn epochs with the least (or the
// most) mean ENMO; the earliest of equals. found is false when no such
// window fits.
struct ActiveWindow {
  bool found = false;
  double meanMg = kNoValue;
  std::int64_t startNs = 0;
};
ActiveWindow LeastActiveWindow(std::span<const ActivityEpoch> epochs, std::int64_t epochNs, std::int64_t windowNs);
ActiveWindow MostActiveWindow(std::span<const ActivityEpoch> epochs, std::int64_t epochNs, std::int64_t windowNs);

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

struct DayOutcomes {
  CalendarDay day;
  double hoursRecorded = 0;
  double hoursWorn = 0;
  bool valid = false;
  double enmoMg = kNoValue;  // means over the worn epochs
  double madMg = kNoValue;
  BandMinutes bands;
  double mvpaMinutes = 0;
  double mvpaBoutMinutes = 0;
  double m60Mg = kNoValue;
  double m30Mg = kNoValue;
  double m10Mg = kNoValue;
  IntensityGradient gradient;
  ActiveWindow l5;
  ActiveWindow m10h;
};

// Every outcome of one day from its epochs in time order.
DayOutcomes SummarizeDay(const CalendarDay& day, std::span<const ActivityEpoch> epochs, const ActivityOptions& options);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_DAYS_DAY_OUTCOMES_HPP
