// The count table: one row per epoch that holds count values, with the
// count methods asked for as columns. Its columns are defined here once, so
// the tool's CSV and JSON and the Python package's data frames agree.
#ifndef VARNSTEAD_ANALYSIS_COUNTS_COUNT_TABLE_HPP
#define VARNSTEAD_ANALYSIS_COUNTS_COUNT_TABLE_HPP

#include <optional>
#include <string>
#include <vector>

#include "analysis/common/table.hpp"
#include "analysis/counts/activity_counts.hpp"
#include "analysis/counts/count_methods.hpp"
#include "analysis/time/time_text.hpp"

namespace varnstead::analysis {

struct CountMethods {
  CountAxis axis = kDefaultCountAxis;
  std::optional<NonwearMethod> nonwear;
  std::optional<SleepMethod> sleep;
  std::optional<CutPointSet> cutPoints;

  bool Any() const { return nonwear || sleep || cutPoints; }
};

// Throws AnalysisError kBadArgument when a method is asked for on epochs
// other than 60 s.
void CheckCountMethods(const CountMethods& methods, std::int64_t epochNs);

// Each epoch's marks from the methods asked for (empty vectors for the others).
struct CountMarks {
  std::vector<bool> nonwear;
  std::vector<bool> sleep;
  std::vector<std::string> intensity;
};
CountMarks MarkEpochs(const CountTable& table, const CountMethods& methods);

// start, axis_x, axis_y, axis_z, vm, partial, then nonwear, sleep,
// intensity as asked for, and approximate for counts from a rate the
// published method does not define.
std::vector<std::string> CountColumns(const CountMethods& methods, bool approximate);
void AppendCountRows(const CountTable& table, const CountMethods& methods, TimeFormatter& time, Table& out);

// "Choi 2011", "Cole-Kripke 1992", ... for reports.
std::string NonwearMethodName(NonwearMethod method);
std::string SleepMethodName(SleepMethod method);
std::string CountAxisName(CountAxis axis);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COUNTS_COUNT_TABLE_HPP
