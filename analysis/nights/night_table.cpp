/*
 * Turns each night into a row of cells, driven by one array that holds a column's name, when it is
 * shown, its rounding and how its value is read from a Night. NightColumns walks that array for
 * the names and AppendNightRows walks it for the values, so a column added there lands in the same
 * place in both. The date before the array's columns, and the reason and account after them, are
 * written out in each function and must be kept in step by hand.
 */
#include "analysis/nights/night_table.hpp"

#include <cmath>

#include "analysis/common/table_decimals.hpp"
#include "analysis/time/time_text.hpp"

namespace varnstead::analysis {
namespace {

constexpr int kIndexDecimals = 3;  // the Sleep Regularity Index, as the field rounds it

// A night without a guider leaves its kWithGuider cells empty, because JudgeNight returns before
// it works out onset, sleep or the guider's invalid minutes. The kAlways values come from steps
// that need no guider, such as the worn hours and the regularity index.
enum class Shown { kAlways, kWithGuider };

// A column of the night table: a number, or a time when `time` is given.
struct NightColumn {
  const char* name;
  Shown shown;
  // Read only for columns with `number`; times and the guider pass 0.
  int decimals;
  // At most one of `number` and `time` is set. Both null marks the guider column, whose text comes
  // straight from the night.
  double (*number)(const Night&);
  std::int64_t (*time)(const Night&);
};

const NightColumn kNightColumns[] = {
    {"onset", Shown::kWithGuider, 0, nullptr, [](const Night& n) { return n.onsetNs; }},
    {"wake", Shown::kWithGuider, 0, nullptr, [](const Night& n) { return n.wakeNs; }},
    {"midpoint", Shown::kWithGuider, 0, nullptr, [](const Night& n) { return n.midpointNs; }},
    {"spt_hours", Shown::kWithGuider, kHourDecimals, [](const Night& n) { return n.sptHours; }, nullptr},
    {"sleep_hours", Shown::kWithGuider, kHourDecimals, [](const Night& n) { return n.sleepHours; }, nullptr},
    {"waso_minutes", Shown::kWithGuider, kMinuteDecimals, [](const Night& n) { return n.wasoMinutes; }, nullptr},
    {"awakenings", Shown::kWithGuider, 0, [](const Night& n) { return static_cast<double>(n.awakenings); }, nullptr},
    {"efficiency", Shown::kWithGuider, kFractionDecimals, [](const Night& n) { return n.efficiency; }, nullptr},
    {"sleep_bouts_awake_hours", Shown::kWithGuider, kHourDecimals, [](const Night& n) { return n.boutsAwakeHours; },
     nullptr},
    {"window_onset", Shown::kWithGuider, 0, nullptr, [](const Night& n) { return n.windowOnsetNs; }},
    {"window_wake", Shown::kWithGuider, 0, nullptr, [](const Night& n) { return n.windowWakeNs; }},
    {"guider", Shown::kWithGuider, 0, nullptr, nullptr},
    {"invalid_minutes", Shown::kWithGuider, kMinuteDecimals, [](const Night& n) { return n.invalidMinutes; }, nullptr},
    {"fraction_invalid", Shown::kAlways, kFractionDecimals, [](const Night& n) { return n.fractionInvalid; }, nullptr},
    {"worn_hours", Shown::kAlways, kHourDecimals, [](const Night& n) { return n.wornHours; }, nullptr},
    {"nonwear_minutes", Shown::kAlways, kMinuteDecimals, [](const Night& n) { return n.nonwearMinutes; }, nullptr},
    {"sri", Shown::kAlways, kIndexDecimals, [](const Night& n) { return n.sri; }, nullptr},
    {"sri_fraction_valid", Shown::kAlways, kFractionDecimals, [](const Night& n) { return n.sriFractionValid; }, nullptr},
    {"judged", Shown::kAlways, 0, [](const Night& n) { return n.judged ? 1.0 : 0.0; }, nullptr},
};

}  // namespace

std::vector<std::string> NightColumns() {
  std::vector<std::string> columns = {"night"};
  for (const NightColumn& column : kNightColumns) columns.emplace_back(column.name);
  columns.emplace_back("reason");
  for (std::string& name : AccountColumns()) columns.push_back(std::move(name));
  return columns;
}

// Rows go after those already in the table, whose column names are left to the caller.
void AppendNightRows(const std::vector<Night>& nights, const RecordingAccount& account, const TimeZone& zone,
                     Table& table) {
  const std::vector<Cell> accountCells = AccountCells(account);
  TimeFormatter local(TimeStyle::kIso, zone);
  for (const Night& night : nights) {
    std::vector<Cell> row = {Cell::Text(DateText(night.date))};
    const bool guided = !night.guider.empty();
    for (const NightColumn& column : kNightColumns) {
      if (column.shown == Shown::kWithGuider && !guided) {
        row.push_back(Cell::Empty());
      } else if (column.time != nullptr) {
        row.push_back(Cell::Text(local.Text(column.time(night))));
      } else if (column.number != nullptr) {
        row.push_back(Cell::Number(column.number(night), column.decimals));
      } else {
        // Reached only by the guider column; another column with both getters null would print the
        // guider's name as well.
        row.push_back(Cell::Text(night.guider));
      }
    }
    // JudgeNight gives a reason only to a night it does not judge, so a judged night has an empty
    // cell here.
    row.push_back(night.reason.empty() ? Cell::Empty() : Cell::Text(night.reason));
    row.insert(row.end(), accountCells.begin(), accountCells.end());
    table.rows.push_back(std::move(row));
  }
}

}  // namespace varnstead::analysis
