/*
 * Turns waking-day results into table cells: one row per window, and two averages per number for
 * the summary. A single list of name, decimals and getter drives the header, the rows and the
 * summary, so a number added there appears in all of them in the same place. The cells around that
 * list are written by hand, once as names and once as values, and the two orders must be kept
 * equal. Summary averages take valid windows alone, while the day rows show invalid ones too.
 */
#include "analysis/days/waking_day_table.hpp"

#include <cmath>
#include <functional>

#include "analysis/common/table_decimals.hpp"
#include "analysis/days/activity_table.hpp"
#include "analysis/days/recording_activity.hpp"
#include "analysis/time/time_text.hpp"

namespace varnstead::analysis {
namespace {

struct WakingColumn {
  std::string name;
  int decimals;
  std::function<double(const WakingDay&)> number;
};

const char* const kIntensities[] = {"inactive", "light", "moderate", "vigorous"};

// A longer of 0 means that no longer length exists. The lengths 10, 5 and 1 thus give "10", "5_10"
// and "1_5".
std::string Lengths(int longer, int shorter) {
  return longer == 0 ? std::to_string(shorter) : std::to_string(shorter) + "_" + std::to_string(longer);
}

// Bouts of a kind: the longest "_<L>", the others "_<l>_<L>" (at least l,
// under the next longer L), as minutes and as counts.
void AddBoutColumns(std::vector<WakingColumn>& columns, const char* kind, const std::array<int, 3>& minutes,
                    BoutKind WakingDay::*member) {
  // The minutes of all three lengths come before their counts, which is why there are two loops
  // and not one.
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    const std::string lengths = Lengths(i == 0 ? 0 : minutes[i - 1], minutes[i]);
    // The getter outlives this call inside the static list, so it captures the member pointer and
    // the index by value.
    columns.push_back({std::string("day_") + kind + "_bout_" + lengths + "_minutes", kMinuteDecimals,
                       [member, i](const WakingDay& d) { return (d.*member).minutes[i]; }});
  }
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    const std::string lengths = Lengths(i == 0 ? 0 : minutes[i - 1], minutes[i]);
    // Zero decimals also mark the column as a count for AppendWakingSummaryCells.
    columns.push_back({std::string("day_") + kind + "_bouts_" + lengths, 0,
                       [member, i](const WakingDay& d) { return static_cast<double>((d.*member).count[i]); }});
  }
}

void AddIntensityColumns(std::vector<WakingColumn>& columns, const std::string& prefix, const std::string& suffix,
                         BandTimes WakingDay::*member) {
  // The index k picks both the name and the band, so kIntensities must keep the order of the
  // numbers IntensityOf returns in waking_days.cpp.
  for (std::size_t k = 0; k < 4; ++k) {
    columns.push_back({prefix + kIntensities[k] + suffix, kMinuteDecimals,
                       [member, k](const WakingDay& d) { return (d.*member)[k]; }});
  }
}

const std::vector<WakingColumn>& Columns() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The push order is the column order of the table and of the summary.
  static const std::vector<WakingColumn> columns = [] {
    std::vector<WakingColumn> c;
    c.push_back({"day_minutes", kMinuteDecimals, [](const WakingDay& d) { return d.dayMinutes; }});
    c.push_back({"spt_minutes", kMinuteDecimals, [](const WakingDay& d) { return d.sptMinutes; }});
    c.push_back({"day_spt_minutes", kMinuteDecimals, [](const WakingDay& d) { return d.dayMinutes + d.sptMinutes; }});
    c.push_back({"nonwear_percent_day", kMgDecimals, [](const WakingDay& d) { return d.nonwearPercentDay; }});
    c.push_back({"nonwear_percent_spt", kMgDecimals, [](const WakingDay& d) { return d.nonwearPercentSpt; }});
    c.push_back({"nonwear_percent_day_spt", kMgDecimals, [](const WakingDay& d) { return d.nonwearPercentAll; }});
    c.push_back({"spt_sleep_minutes", kMinuteDecimals, [](const WakingDay& d) { return d.sptSleepMinutes; }});
    AddIntensityColumns(c, "spt_wake_", "_minutes", &WakingDay::sptWake);
    AddIntensityColumns(c, "day_", "_unbouted_minutes", &WakingDay::dayUnbouted);
    AddBoutColumns(c, "mvpa", kMvpaBoutMinutes, &WakingDay::mvpa);
    AddBoutColumns(c, "inactive", kInactiveBoutMinutes, &WakingDay::inactive);
    AddBoutColumns(c, "light", kLightBoutMinutes, &WakingDay::light);
    AddIntensityColumns(c, "day_total_", "_minutes", &WakingDay::dayTotal);
    c.push_back({"enmo_day_mg", kMgDecimals, [](const WakingDay& d) { return d.enmoDayMg; }});
    c.push_back({"enmo_spt_mg", kMgDecimals, [](const WakingDay& d) { return d.enmoSptMg; }});
    c.push_back({"enmo_day_spt_mg", kMgDecimals, [](const WakingDay& d) { return d.enmoAllMg; }});
    c.push_back({"most_active_60min_mg", kMgDecimals, [](const WakingDay& d) { return d.mostActive60MinMg; }});
    c.push_back({"most_active_30min_mg", kMgDecimals, [](const WakingDay& d) { return d.mostActive30MinMg; }});
    return c;
  }();
  return columns;
}

double MeanOver(const std::vector<const WakingDay*>& days, const WakingColumn& column) {
  double sum = 0;
  std::size_t count = 0;
  for (const WakingDay* day : days) {
    const double value = column.number(*day);
    // A NaN leaves both the sum and the count, so 10, NaN and 20 average 15, not 10.
    if (std::isnan(value)) continue;
    sum += value;
    ++count;
  }
  return count == 0 ? kNoValue : sum / static_cast<double>(count);
}

}  // namespace

const char* WindowName(DayWindow window) {
  return window == DayWindow::kWakingToWaking ? "ww" : window == DayWindow::kMidnightToMidnight ? "mm" : "calendar";
}

std::vector<std::string> WakingDayColumns() {
  // These nine names pair one to one with the cells that open each row in AppendWakingDayRows.
  std::vector<std::string> names = {"recording", "path", "window", "date", "weekday", "start", "end", "onset", "wake"};
  for (const WakingColumn& column : Columns()) names.push_back(column.name);
  names.emplace_back("valid");
  for (std::string& name : AccountColumns()) names.push_back(std::move(name));
  names.emplace_back("error");
  return names;
}

void AppendWakingDayRows(const std::string& recording, const std::string& path, const std::vector<WakingDay>& days,
                         DayWindow window, const TimeZone& zone, const std::vector<Cell>& account,
                         Table& table) {
  TimeFormatter local(TimeStyle::kIso, zone);
  for (const WakingDay& day : days) {
    // Onset and wake stay empty without their flags, since their default of 0 would otherwise
    // print as a real time.
    std::vector<Cell> row = {Cell::Text(recording),         Cell::Text(path), Cell::Text(WindowName(window)),
                             Cell::Text(DateText(day.date)), Cell::Text(WeekdayText(day.date)),
                             Cell::Text(local.Text(day.startNs)), Cell::Text(local.Text(day.endNs)),
                             day.hasOnset ? Cell::Text(local.Text(day.onsetNs)) : Cell::Empty(),
                             day.hasWake ? Cell::Text(local.Text(day.wakeNs)) : Cell::Empty()};
    for (const WakingColumn& column : Columns()) row.push_back(Cell::Number(column.number(day), column.decimals));
    row.push_back(Cell::Number(day.valid ? 1 : 0, 0));
    // The account goes between valid and error, as in WakingDayColumns, and must hold one cell for
    // each of AccountColumns.
    row.insert(row.end(), account.begin(), account.end());
    row.push_back(Cell::Empty());
    table.rows.push_back(std::move(row));
  }
}

std::vector<std::string> WakingSummaryColumns() {
  std::vector<std::string> names = {"valid_windows"};
  for (const WakingColumn& column : Columns()) {
    names.push_back(column.name + "_pla");
    names.push_back(column.name + "_wei");
  }
  return names;
}

void AppendWakingSummaryCells(const std::vector<WakingDay>& days, std::vector<Cell>& row) {
  // The pointers refer into days, which stays unchanged during the call.
  std::vector<const WakingDay*> valid, weekdays, weekends;
  for (const WakingDay& day : days) {
    if (!day.valid) continue;
    valid.push_back(&day);
    (IsWeekend(day.date) ? weekends : weekdays).push_back(&day);
  }
  // With no valid window this is 0 and the loop still adds its two cells per column, so the row
  // keeps its width.
  row.push_back(Cell::Number(static_cast<double>(valid.size()), 0));
  for (const WakingColumn& column : Columns()) {
    // Counts of 1 and 2 average 1.5, which the column's own zero decimals would lose.
    const int decimals = column.decimals == 0 ? kMinuteDecimals : column.decimals;  // means of counts
    row.push_back(Cell::Number(MeanOver(valid, column), decimals));
    // Four weekday windows of 30 and one weekend window of 65 give a plain mean of 37, but a
    // weighted one of (5 × 30 + 2 × 65) / 7 = 40.
    row.push_back(Cell::Number(WeekMean(MeanOver(weekdays, column), MeanOver(weekends, column)), decimals));
  }
}

}  // namespace varnstead::analysis
