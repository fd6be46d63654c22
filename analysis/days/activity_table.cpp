/*
 * Analyses one recording into an ActivityReport and lays reports out as rows of a day table and a
 * summary table. The calibration comes first; one pass over the logs then feeds the day collector
 * and yields the angles and non-wear periods that the nights need, and the waking days are built
 * from both. Lists of columns with accessor functions drive many names and cells alike, while
 * other cells are pushed by hand in the order of their names. A table's columns must be set, for
 * the report's day window, before rows are appended.
 */
#include "analysis/days/activity_table.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "analysis/common/table_decimals.hpp"
#include "analysis/epochs/recording_pass.hpp"
#include "analysis/days/waking_day_table.hpp"
#include "analysis/time/time_text.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

using format::FloorDiv;

constexpr int kFitDecimals = 6;
constexpr int kIndexDecimals = 3;  // the Sleep Regularity Index, as the field rounds it

// A column of the day table: a number, or a text when `text` is given.
struct DayColumn {
  const char* name;
  int decimals;
  // Null in a text column. MeanOver calls it without a test, so a column with averaged set must
  // have it.
  double (*number)(const DayOutcomes&);
  std::string (*text)(const DayOutcomes&, const TimeZone&);
  bool averaged;  // the summary gives its mean over the valid days
  bool flag = false;  // a yes or no
};

// An empty string stands for no window found; CellOf turns it into an empty cell, so such a day
// shows no clock time at all.
std::string StartText(const ActiveWindow& window, const TimeZone& zone) {
  return window.found ? LocalTimeOfDayText(window.startNs, zone) : std::string();
}

// The order here is the order of the columns, in the calendar day table and, for the averaged
// ones, in the summary; one entry serves the names and the cells of both. The start times have no
// number to average, and valid would always average to 1, as the means are taken over valid days.
// The indexes into mvpaBoutsOf must agree with the names: 0 for 1 minute, 1 for 5 and 2 for 10.
const DayColumn kDayColumns[] = {
    {"hours_recorded", kHourDecimals, [](const DayOutcomes& d) { return d.hoursRecorded; }, nullptr, true},
    {"hours_worn", kHourDecimals, [](const DayOutcomes& d) { return d.hoursWorn; }, nullptr, true},
    {"valid", 0, [](const DayOutcomes& d) { return d.valid ? 1.0 : 0.0; }, nullptr, false, true},
    {"enmo_mg", kMgDecimals, [](const DayOutcomes& d) { return d.enmoMg; }, nullptr, true},
    {"enmo_worn_mg", kMgDecimals, [](const DayOutcomes& d) { return d.enmoWornMg; }, nullptr, true},
    {"mad_mg", kMgDecimals, [](const DayOutcomes& d) { return d.madMg; }, nullptr, true},
    {"inactive_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.bands.inactive; }, nullptr, true},
    {"light_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.bands.light; }, nullptr, true},
    {"moderate_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.bands.moderate; }, nullptr, true},
    {"vigorous_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.bands.vigorous; }, nullptr, true},
    {"mvpa_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.mvpaMinutes; }, nullptr, true},
    {"mvpa_bout_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.mvpaBoutMinutes; }, nullptr, true},
    {"mvpa_bout_1_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.mvpaBoutsOf[0]; }, nullptr, true},
    {"mvpa_bout_5_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.mvpaBoutsOf[1]; }, nullptr, true},
    {"mvpa_bout_10_minutes", kMinuteDecimals, [](const DayOutcomes& d) { return d.mvpaBoutsOf[2]; }, nullptr, true},
    {"m60_mg", kMgDecimals, [](const DayOutcomes& d) { return d.m60Mg; }, nullptr, true},
    {"m30_mg", kMgDecimals, [](const DayOutcomes& d) { return d.m30Mg; }, nullptr, true},
    {"m10_mg", kMgDecimals, [](const DayOutcomes& d) { return d.m10Mg; }, nullptr, true},
    {"ig_gradient", kFitDecimals, [](const DayOutcomes& d) { return d.gradient.gradient; }, nullptr, true},
    {"ig_intercept", kFitDecimals, [](const DayOutcomes& d) { return d.gradient.intercept; }, nullptr, true},
    {"ig_rsquared", kFitDecimals, [](const DayOutcomes& d) { return d.gradient.rSquared; }, nullptr, true},
    {"least_active_5h_mg", kMgDecimals, [](const DayOutcomes& d) { return d.l5.meanMg; }, nullptr, true},
    {"least_active_5h_start", 0, nullptr, [](const DayOutcomes& d, const TimeZone& zone) { return StartText(d.l5, zone); }, false},
    {"most_active_5h_mg", kMgDecimals, [](const DayOutcomes& d) { return d.m5h.meanMg; }, nullptr, true},
    {"most_active_5h_start", 0, nullptr, [](const DayOutcomes& d, const TimeZone& zone) { return StartText(d.m5h, zone); }, false},
    {"most_active_10h_mg", kMgDecimals, [](const DayOutcomes& d) { return d.m10h.meanMg; }, nullptr, true},
    {"most_active_10h_start", 0, nullptr, [](const DayOutcomes& d, const TimeZone& zone) { return StartText(d.m10h, zone); },
     false},
};

// Of the night that begins the day's evening (judged nights only).
const char* const kNightColumns[] = {"onset", "wake", "sleep_hours"};

// Gives one cell for each name in kNightColumns, in that order, even without a judged night, so
// that the cells after them stay under their own names.
std::vector<Cell> NightCells(const Night* night, const TimeZone& zone) {
  if (night == nullptr || !night->judged) {
    return {Cell::Missing(Cell::Kind::kTime), Cell::Missing(Cell::Kind::kTime), Cell::Number(kNoValue, kHourDecimals)};
  }
  return {TimeCell(night->onsetNs, zone), TimeCell(night->wakeNs, zone),
          Cell::Number(night->sleepHours, kHourDecimals)};
}

// The nights' outcomes the summary gives the means of, over judged nights.
struct NightMeasure {
  const char* name;
  int decimals;
  // The summary averages this over the judged nights without skipping NaN, unlike MeanOver, so a
  // measure added here needs a number for each judged night.
  double (*number)(const Night&);
};
const NightMeasure kNightMeasures[] = {
    {"mean_night_spt_hours", kHourDecimals, [](const Night& n) { return n.sptHours; }},
    {"mean_night_sleep_hours", kHourDecimals, [](const Night& n) { return n.sleepHours; }},
    {"mean_night_waso_minutes", kMinuteDecimals, [](const Night& n) { return n.wasoMinutes; }},
    {"mean_night_awakenings", kMgDecimals, [](const Night& n) { return static_cast<double>(n.awakenings); }},
    {"mean_night_efficiency", kFractionDecimals, [](const Night& n) { return n.efficiency; }},
};

// The spread of the judged nights' timing (night_timing.hpp): clock times
// as local HH:MM:SS, their deviations in minutes.
const char* const kNightTimingColumns[] = {
    "sd_night_spt_hours",  "mean_night_window_hours", "sd_night_window_hours", "sd_night_sleep_hours",
    "mean_night_onset",    "sd_night_onset_minutes",  "mean_night_wake",       "sd_night_wake_minutes",
    "mean_night_midpoint", "sd_night_midpoint_minutes", "sri",                 "sri_fraction_valid"};

std::string TimeOfDayText(std::int64_t nsAfterMidnight);

// The cells follow kNightTimingColumns one for one; a change in either needs the same in the
// other. Nothing is converted here: the mean of a clock time goes to TimeOfDayText as nanoseconds
// after midnight, while its deviation is written as it stands under a name in minutes.
std::vector<Cell> NightTimingCells(const NightTiming& timing) {
  const auto clock = [](const Spread& spread) {
    // NaN is tested before the cast, since converting NaN to an integer is undefined in C++.
    return std::isnan(spread.mean) ? Cell::Empty() : Cell::Text(TimeOfDayText(static_cast<std::int64_t>(spread.mean)));
  };
  return {Cell::Number(timing.sptHours.sd, kHourDecimals),
          Cell::Number(timing.windowHours.mean, kHourDecimals),
          Cell::Number(timing.windowHours.sd, kHourDecimals),
          Cell::Number(timing.sleepHours.sd, kHourDecimals),
          clock(timing.onsetOfDayNs),
          Cell::Number(timing.onsetOfDayNs.sd, kMinuteDecimals),
          clock(timing.wakeOfDayNs),
          Cell::Number(timing.wakeOfDayNs.sd, kMinuteDecimals),
          clock(timing.midpointOfDayNs),
          Cell::Number(timing.midpointOfDayNs.sd, kMinuteDecimals),
          Cell::Number(timing.sri, kIndexDecimals),
          Cell::Number(timing.sriFractionValid, kFractionDecimals)};
}

Cell CellOf(const DayColumn& column, const DayOutcomes& day, const TimeZone& zone) {
  if (column.text != nullptr) {
    std::string text = column.text(day, zone);
    return text.empty() ? Cell::Empty() : Cell::Text(std::move(text));
  }
  if (column.flag) return Cell::Flag(column.number(day) != 0);
  return Cell::Number(column.number(day), column.decimals);
}

std::string TimeOfDayText(std::int64_t nsAfterMidnight) {
  // Fractions of a second are cut, not rounded. The hours wrap at 24, so a time of 25 h 30 min, or
  // 91800 s, gives 25 % 24 = 1 and reads "01:30:00". The input must not be negative, since % keeps
  // the sign.
  const std::int64_t seconds = FloorDiv(nsAfterMidnight, kNanosPerSecond);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

// The mean of a column over the days chosen, of the days that have a value.
double MeanOver(const std::vector<const DayOutcomes*>& days, const DayColumn& column) {
  double sum = 0;
  std::size_t count = 0;
  for (const DayOutcomes* day : days) {
    const double value = column.number(*day);
    // A day without a value counts in neither the sum nor the divisor: 4, NaN and 8 give 12 / 2 =
    // 6.
    if (std::isnan(value)) continue;
    sum += value;
    ++count;
  }
  return count == 0 ? kNoValue : sum / static_cast<double>(count);
}


}  // namespace

ActivityReport AnalyseActivity(const std::vector<std::string>& logs, const std::optional<CalibrationUsed>& given,
                               const ActivityOptions& options, const TimeZone& zone, unsigned threads,
                               const ReaderOptions& range) {
  CheckActivityOptions(options);
  ActivityReport report;
  const CalibrationUsed used = CalibrationOfRecording(logs, given, threads, range, &report.autocalibration);
  report.calibration = used.calibration;
  EpochOptions epochs;
  epochs.lengthNs = options.epochNs;
  epochs.threads = threads;
  // The options are in mg and the non-wear limits in g, hence the division by 1000.
  epochs.nonwear.rangeG = options.nonwearRangeMg / 1000;
  epochs.nonwear.standardDeviationG = options.nonwearStandardDeviationMg / 1000;
  ActivityCollector collector(options, zone);
  // Each epoch goes to the collector as it is read; the angles are ignored here, because
  // FindNights takes them from the result of the whole pass.
  const RecordingSummary read = ReadRecording(logs, report.calibration, epochs, range,
                                              [&](const Epoch& epoch, const ArmAngles&) { collector.Add(epoch); });
  report.info = read.epochs.info;
  report.account = read.account;
  // Must follow the copy of read.account, which would overwrite it.
  report.account.calibration = used.account;
  // Finish needs read.epochs.invalid, which is there only once the pass has ended.
  report.activity = collector.Finish(read.epochs.invalid);
  // The nights take the non-wear periods the epochs found, and the arm's angle.
  report.nights = FindNights(read.angles, read.epochs.nonwear, zone, {}, read.epochs.invalid);
  report.nightTiming = TimingOfJudgedNights(report.nights, zone);
  report.window = options.window;
  // Needs both the collector's series and the nights, so it stands after them; it is called for
  // the calendar window too.
  report.wakingDays = WakingDays(report.activity.series, report.nights, zone, options.window, options);
  // WakingDays is the last reader of the series here. It is emptied before the report is returned,
  // so code that takes the report cannot use it.
  report.activity.series = {};
  return report;
}

std::string WeekdayText(std::int64_t date) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // The names start at Sunday, so WeekdayOf must give 0 to 6 with 0 for Sunday. Date 0,
  // 1970-01-01, was a Thursday and needs index 4.
  return kNames[WeekdayOf(date)];
}

std::string LocalTimeOfDayText(std::int64_t utcNs, const TimeZone& zone) {
  const std::int64_t localNs = LocalTimeNs(zone, utcNs);
  // FloorDiv rounds down, so the rest lies within the day before 1970 as well: a local time of
  // -3600 s falls on day -1, and -3600 + 86400 = 82800 s gives "23:00:00".
  return TimeOfDayText(localNs - FloorDiv(localNs, kNanosPerDay) * kNanosPerDay);
}

std::vector<std::string> DayColumns(DayWindow window) {
  // The other windows have their own set of columns, and AppendDayRows branches on report.window
  // in the same way.
  if (window != DayWindow::kCalendar) return WakingDayColumns();
  std::vector<std::string> columns = {"recording", "path", "date", "weekday"};
  for (const DayColumn& column : kDayColumns) columns.emplace_back(column.name);
  for (const char* name : kNightColumns) columns.emplace_back(name);
  for (std::string& name : AccountColumns()) columns.push_back(std::move(name));
  columns.emplace_back("error");
  return columns;
}

void AppendDayRows(const std::string& recording, const std::string& path, const ActivityReport& report,
                   const TimeZone& zone, Table& table) {
  if (report.window != DayWindow::kCalendar) {
    AppendWakingDayRows(recording, path, report.wakingDays, report.window, zone, AccountCells(report.account), table);
    return;
  }
  for (const DayOutcomes& day : report.activity.days) {
    std::vector<Cell> row = {Cell::Text(recording), Cell::Text(path), DateCell(day.day.date),
                             Cell::Text(WeekdayText(day.day.date))};
    for (const DayColumn& column : kDayColumns) row.push_back(CellOf(column, day, zone));
    // Stays null when no night bears the day's date, and NightCells then gives missing cells. Of
    // two nights with one date, the later in the list is taken.
    const Night* night = nullptr;
    for (const Night& candidate : report.nights) {
      if (candidate.date == day.day.date) night = &candidate;
    }
    for (Cell& cell : NightCells(night, zone)) row.push_back(std::move(cell));
    for (Cell& cell : AccountCells(report.account)) row.push_back(std::move(cell));
    row.push_back(Cell::Empty());
    EmptyNumbersNotFinite(table.columns, row);
    table.rows.push_back(std::move(row));
  }
}

void AppendFailedRow(const std::string& recording, const std::string& path, const std::string& error, Table& table) {
  // The row's length comes from the table, so its columns must be set first; with none, row[0]
  // would be out of range. This fits the calendar day table and the summary alike, since both
  // begin with the recording and path and end with the error.
  std::vector<Cell> row(table.columns.size());
  row[0] = Cell::Text(recording);
  row[1] = Cell::Text(path);
  row.back() = Cell::Text(error);
  table.rows.push_back(std::move(row));
}

std::vector<std::string> SummaryColumns(DayWindow window) {
  std::vector<std::string> columns = {
      "recording", "path", "start", "end", "days_recorded", "valid_days", "valid_weekdays", "valid_weekend_days"};
  for (const DayColumn& column : kDayColumns) {
    if (!column.averaged) continue;
    // Each averaged column gives four names, with the suffix after the unit: enmo_mg gives
    // mean_enmo_mg, mean_enmo_mg_weekday, mean_enmo_mg_weekend and mean_enmo_mg_weighted.
    // AppendSummaryRow pushes the four means in this order.
    for (const char* over : {"", "_weekday", "_weekend", "_weighted"}) {
      columns.push_back(std::string("mean_") + column.name + over);
    }
  }
  columns.emplace_back("nights_judged");
  for (const NightMeasure& measure : kNightMeasures) columns.emplace_back(measure.name);
  for (const char* name : kNightTimingColumns) columns.emplace_back(name);
  // No accessors stand behind these names: AppendSummaryRow pushes their cells by hand in this
  // order. The least and most active windows here are those of the recording as a whole, not means
  // over its days.
  for (const char* name : {"is", "iv", "least_active_5h_mg", "least_active_5h_start", "most_active_10h_mg",
                           "most_active_10h_start", "ra", "offset_x",
                           "offset_y", "offset_z", "scale_x", "scale_y", "scale_z", "calibration_error_mg"}) {
    columns.emplace_back(name);
  }
  if (window != DayWindow::kCalendar) {
    for (std::string& name : WakingSummaryColumns()) columns.push_back(std::move(name));
  }
  for (std::string& name : AccountColumns()) columns.push_back(std::move(name));
  columns.emplace_back("error");
  return columns;
}

void AppendSummaryRow(const std::string& recording, const std::string& path, const ActivityReport& report,
                      const TimeZone& zone, Table& table) {
  const RecordingActivity& activity = report.activity;
  // Days that are not valid enter none of these lists, so they count in days_recorded but in no
  // mean of a day column.
  std::vector<const DayOutcomes*> valid, weekdays, weekends;
  for (const DayOutcomes& day : activity.days) {
    if (!day.valid) continue;
    valid.push_back(&day);
    (IsWeekend(day.day.date) ? weekends : weekdays).push_back(&day);
  }
  const bool any = report.info.samples > 0;
  std::vector<Cell> row = {Cell::Text(recording), Cell::Text(path),
                           any ? TimeCell(report.info.firstNs, zone) : Cell::Missing(Cell::Kind::kTime),
                           any ? TimeCell(report.info.lastNs, zone) : Cell::Missing(Cell::Kind::kTime),
                           Cell::Number(static_cast<double>(activity.days.size()), 0),
                           Cell::Number(static_cast<double>(valid.size()), 0),
                           Cell::Number(static_cast<double>(weekdays.size()), 0),
                           Cell::Number(static_cast<double>(weekends.size()), 0)};
  for (const DayColumn& column : kDayColumns) {
    if (!column.averaged) continue;
    // The plain mean leans towards the kind of day there is more of: five weekdays at 30 and one
    // weekend day at 60 give 210 / 6 = 35. WeekMean gets just the 30 and the 60, however many days
    // lie behind each.
    const double weekday = MeanOver(weekdays, column), weekend = MeanOver(weekends, column);
    for (const double mean : {MeanOver(valid, column), weekday, weekend, WeekMean(weekday, weekend)}) {
      row.push_back(Cell::Number(mean, column.decimals));
    }
  }
  std::vector<const Night*> judged;
  for (const Night& night : report.nights) {
    if (night.judged) judged.push_back(&night);
  }
  row.push_back(Cell::Number(static_cast<double>(judged.size()), 0));
  for (const NightMeasure& measure : kNightMeasures) {
    double sum = 0;
    for (const Night* night : judged) sum += measure.number(*night);
    row.push_back(Cell::Number(judged.empty() ? kNoValue : sum / static_cast<double>(judged.size()), measure.decimals));
  }
  for (Cell& cell : NightTimingCells(report.nightTiming)) row.push_back(std::move(cell));
  row.push_back(Cell::Number(activity.rhythm.interdailyStability, kFitDecimals));
  row.push_back(Cell::Number(activity.rhythm.intradailyVariability, kFitDecimals));
  row.push_back(Cell::Number(activity.l5.meanMg, kMgDecimals));
  // Without a window there is no start to tell, so the cell is left empty and shows no clock time.
  row.push_back(activity.l5.found ? Cell::Text(TimeOfDayText(activity.l5StartOfDayNs)) : Cell::Empty());
  row.push_back(Cell::Number(activity.m10h.meanMg, kMgDecimals));
  row.push_back(activity.m10h.found ? Cell::Text(TimeOfDayText(activity.m10hStartOfDayNs)) : Cell::Empty());
  row.push_back(Cell::Number(activity.relativeAmplitude, kFitDecimals));
  for (const double offset : report.calibration.offset) row.push_back(Cell::Number(offset, kFitDecimals));
  for (const double scale : report.calibration.scale) row.push_back(Cell::Number(scale, kFitDecimals));
  // The error of the calibration used: the fit's after, or its start's
  // where the fit was not used; none known for one given.
  const CalibrationAccount& calibration = report.account.calibration;
  row.push_back(Cell::Number(calibration.source == CalibrationSource::kNone ? calibration.errorBeforeMg
                                                                            : calibration.errorAfterMg,
                             kMgDecimals));
  // Same condition and place as in SummaryColumns; otherwise the account cells after it would
  // stand under the wrong names.
  if (report.window != DayWindow::kCalendar) AppendWakingSummaryCells(report.wakingDays, row);
  for (Cell& cell : AccountCells(report.account)) row.push_back(std::move(cell));
  // A fault that changed the outcome is told where a study looks for one.
  row.push_back(report.account.FaultMet() ? Cell::Text(report.account.Notes()) : Cell::Empty());
  EmptyNumbersNotFinite(table.columns, row);
  table.rows.push_back(std::move(row));
}

}  // namespace varnstead::analysis
