// The methods the literature defines on minute counts: non-wear (Choi et al.
// 2011; Troiano et al. 2007), sleep scoring (Cole et al. 1992; Sadeh et al.
// 1994) and intensity by cut points (Troiano et al. 2008; Freedson et al.
// 1998; or a person's own). Each reads one series: the counts of one axis
// ("axis 1" of the literature: the vertical axis of a device worn at the
// hip, y by default) or their vector magnitude.
//
// The minutes are those of a table of 60 s epochs, on its grid; a minute of
// the grid without samples is no minute of zeros: it ends a non-wear run,
// and the sleep scores' windows take it, like the minutes beyond either end
// of the recording, as zero.
#ifndef VARNSTEAD_ANALYSIS_COUNTS_COUNT_METHODS_HPP
#define VARNSTEAD_ANALYSIS_COUNTS_COUNT_METHODS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/counts/activity_counts.hpp"

namespace varnstead::analysis {

enum class CountAxis { kX, kY, kZ, kVectorMagnitude };
inline constexpr CountAxis kDefaultCountAxis = CountAxis::kY;

enum class NonwearMethod { kChoi, kTroiano };
enum class SleepMethod { kColeKripke, kSadeh };

// Intensity levels: a minute whose count is at least thresholds[k - 1] and
// below thresholds[k] is at level k (names[k]); thresholds increase.
struct CutPointSet {
  std::string name;
  std::vector<double> thresholds;
  std::vector<std::string> names;  // one more than thresholds
};

// "troiano": sedentary < 100 <= light < 2020 <= moderate < 5999 <= vigorous;
// "freedson": light < 1952 <= moderate < 5725 <= vigorous < 9499 <=
// very_vigorous; empty for another name.
std::optional<CutPointSet> NamedCutPoints(std::string_view name);
// A person's A,B,C in counts per minute: sedentary < A <= light < B <=
// moderate < C <= vigorous. Throws AnalysisError kBadArgument unless three
// increasing finite numbers.
CutPointSet OwnCutPoints(const std::vector<double>& thresholds);

// The value each epoch of the table gives on that axis.
std::vector<double> CountSeries(const std::vector<CountEpoch>& epochs, CountAxis axis);

// Minutes of a table of 60 s epochs laid on one grid: counts, and whether
// the minute holds samples. Index 0 is the first epoch's minute.
struct MinuteGrid {
  std::vector<double> counts;
  std::vector<bool> present;
  std::vector<std::size_t> ofEpoch;  // each epoch's minute
};
// Throws AnalysisError kBadArgument unless the epochs are 60 s long.
MinuteGrid MinutesOf(const std::vector<CountEpoch>& epochs, std::int64_t epochNs, CountAxis axis);

// Per minute of the grid: 1 where not worn.
// Choi: at least 90 minutes of zeros, a spike of at most 2 minutes of
// non-zero counts allowed within them where the 30 minutes before it and the
// 30 after it are all zeros.
// Troiano: at least 60 minutes of zeros, one or two consecutive minutes of
// 1 to 100 counts allowed within them; a minute above 100, or a third
// non-zero minute in a row, ends the run at its last zero.
std::vector<bool> NonwearMinutes(const MinuteGrid& minutes, NonwearMethod method);

// Per minute of the grid: 1 where scored asleep.
// Cole-Kripke (60 s form): A = min(counts / 100, 300),
// D = 0.001 (106 A[t-4] + 54 A[t-3] + 58 A[t-2] + 76 A[t-1] + 230 A[t]
// + 74 A[t+1] + 67 A[t+2]); asleep when D < 1.
// Sadeh: x = min(counts, 300), PS = 7.601 - 0.065 mean(x[t-5..t+5])
// - 1.08 NAT - 0.056 SD(x[t-5..t]) - 0.703 ln(x[t] + 1), NAT the minutes of
// t-5..t+5 with 50 <= x < 100, SD with n - 1; asleep when PS > -4.
std::vector<bool> SleepMinutes(const MinuteGrid& minutes, SleepMethod method);

// Per minute of the grid: the index of its level among set.names.
std::vector<std::size_t> IntensityMinutes(const MinuteGrid& minutes, const CutPointSet& set);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COUNTS_COUNT_METHODS_HPP
