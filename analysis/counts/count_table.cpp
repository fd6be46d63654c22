/*
 * Turns a table of epochs with counts into output rows, and gives the names that the columns and
 * reports use. CheckCountMethods can refuse a request up front; AppendCountRows first has
 * MarkEpochs judge the epochs by the methods asked for, then writes one row per epoch. The column
 * names and the cells are built in two separate functions that test the same options in the same
 * order, so a column added to one must go into the other at the same place.
 */
#include "analysis/counts/count_table.hpp"

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

constexpr int kVectorMagnitudeDecimals = 3;

Cell Flag(bool value) { return Cell::Flag(value); }

}  // namespace

void CheckCountMethods(const CountMethods& methods, std::int64_t epochNs) {
  if (methods.Any() && epochNs != kNanosPerMinute) {
    throw AnalysisError(ErrorKind::kBadArgument,
                        "non-wear, sleep and cut points from counts are defined on 60 s epochs only");
  }
}

CountMarks MarkEpochs(const CountTable& table, const CountMethods& methods) {
  CountMarks marks;
  // Returning before MinutesOf matters: it throws for epochs that are not 60 s long, and a table
  // of such epochs is allowed as long as no method is asked for.
  if (!methods.Any()) return marks;
  const MinuteGrid minutes = MinutesOf(table.epochs, table.options.epochNs, methods.axis);
  // The methods judge the whole grid, gaps included, but rows exist only for epochs, so this picks
  // out the epochs' minutes. Epochs at minutes 0, 1 and 4 have a grid of five marks and get three.
  const auto perEpoch = [&](const std::vector<bool>& byMinute) {
    std::vector<bool> out;
    out.reserve(minutes.ofEpoch.size());
    for (const std::size_t minute : minutes.ofEpoch) out.push_back(byMinute[minute]);
    return out;
  };
  if (methods.nonwear) marks.nonwear = perEpoch(NonwearMinutes(minutes, *methods.nonwear));
  if (methods.sleep) marks.sleep = perEpoch(SleepMinutes(minutes, *methods.sleep));
  if (methods.cutPoints) {
    const std::vector<std::size_t> levels = IntensityMinutes(minutes, *methods.cutPoints);
    for (const std::size_t minute : minutes.ofEpoch) marks.intensity.push_back(methods.cutPoints->names[levels[minute]]);
  }
  return marks;
}

std::vector<std::string> CountColumns(const CountMethods& methods, bool approximate) {
  std::vector<std::string> columns = {"start", "axis_x", "axis_y", "axis_z", "vm", "partial"};
  if (methods.nonwear) columns.push_back("nonwear");
  if (methods.sleep) columns.push_back("sleep");
  if (methods.cutPoints) columns.push_back("intensity");
  // The caller must pass the table's own approximate value, since AppendCountRows decides by
  // table.approximate; otherwise rows and names differ in length.
  if (approximate) columns.push_back("approximate");
  return columns;
}

void AppendCountRows(const CountTable& table, const CountMethods& methods, TimeFormatter& time, Table& out) {
  const CountMarks marks = MarkEpochs(table, methods);
  out.rows.reserve(out.rows.size() + table.epochs.size());
  for (std::size_t e = 0; e < table.epochs.size(); ++e) {
    const CountEpoch& epoch = table.epochs[e];
    std::vector<Cell> row;
    row.push_back(Cell::Text(time.Text(epoch.startNs)));
    for (const std::int64_t count : epoch.counts) row.push_back(Cell::Number(static_cast<double>(count), 0));
    row.push_back(Cell::Number(epoch.vectorMagnitude, kVectorMagnitudeDecimals));
    row.push_back(Flag(epoch.partial));
    if (methods.nonwear) row.push_back(Flag(marks.nonwear[e]));
    if (methods.sleep) row.push_back(Flag(marks.sleep[e]));
    if (methods.cutPoints) row.push_back(Cell::Text(marks.intensity[e]));
    if (table.approximate) row.push_back(Flag(true));
    out.rows.push_back(std::move(row));
  }
}

std::string NonwearMethodName(NonwearMethod method) {
  return method == NonwearMethod::kChoi ? "Choi 2011" : "Troiano 2007";
}

std::string SleepMethodName(SleepMethod method) {
  return method == SleepMethod::kColeKripke ? "Cole-Kripke 1992" : "Sadeh 1994";
}

std::string CountAxisName(CountAxis axis) {
  switch (axis) {
    case CountAxis::kX:
      return "x";
    case CountAxis::kY:
      return "y";
    case CountAxis::kZ:
      return "z";
    case CountAxis::kVectorMagnitude:
      return "vm";
  }
  return "y";
}

}  // namespace varnstead::analysis
