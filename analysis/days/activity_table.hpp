// The tables a study collects: one row per local day of each recording,
// and one row per recording. The columns, their order, names and units are
// defined here once, so the tool's CSV and JSON and the Python package's
// data frames are the same table. A recording that cannot be analysed gives
// a row with its name and error, the other cells empty.
#ifndef VARNSTEAD_ANALYSIS_DAYS_ACTIVITY_TABLE_HPP
#define VARNSTEAD_ANALYSIS_DAYS_ACTIVITY_TABLE_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/calibration/calibration.hpp"
#include "analysis/common/table.hpp"
#include "analysis/days/recording_activity.hpp"
#include "analysis/nights/night_timing.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/reading/samples.hpp"
#include "analysis/time/time_text.hpp"

namespace varnstead::analysis {

// What the days and the summary of one recording are made from.
struct ActivityReport {
  RecordingActivity activity;
  RecordingInfo info;
  Calibration calibration;  // the one used
  std::optional<AutocalibrationReport> autocalibration;  // when the data was fitted
  std::vector<Night> nights;                             // each night from local noon, named by its evening's date
  NightTiming nightTiming;                               // of the judged nights, in local time
  RecordingAccount account;  // the reading's, with the calibration's; the caller adds the logs passed over
};

// Reads the recording once for its epochs of options.epochNs and its arm's
// angle (and first for its still periods when the calibration comes from
// the data: given is empty; a fit that does not help is not used, see
// UseOfFit), on up to `threads` threads when there is no time range, and
// gathers its activity and sleep in local time. Throws AnalysisError as
// ReadRecording and Autocalibrate do.
ActivityReport AnalyseActivity(const std::vector<std::string>& logs, const std::optional<CalibrationUsed>& given,
                               const ActivityOptions& options, const TimeZone& zone, unsigned threads,
                               const ReaderOptions& range = {});

// Every row begins with the recording's name and its path as given: two
// recordings of one name (site1/p01, site2/p01) stay apart by their path.
std::vector<std::string> DayColumns();
// The day rows of one recording, or its one row with the error.
void AppendDayRows(const std::string& recording, const std::string& path, const ActivityReport& report,
                   const TimeZone& zone, Table& table);
void AppendFailedRow(const std::string& recording, const std::string& path, const std::string& error, Table& table);

std::vector<std::string> SummaryColumns();
// Its first and last sample in the zone's local time, as every time of a table.
void AppendSummaryRow(const std::string& recording, const std::string& path, const ActivityReport& report,
                      const TimeZone& zone, Table& table);

// "Mon".."Sun" of a date counted in days since 1970-01-01 (its text is DateText).
std::string WeekdayText(std::int64_t date);
// The local wall time of a UTC instant as "14:05:00".
std::string LocalTimeOfDayText(std::int64_t utcNs, const TimeZone& zone);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_DAYS_ACTIVITY_TABLE_HPP
