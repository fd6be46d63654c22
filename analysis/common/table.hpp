// A table of results as its writers take it: named columns and rows of
// cells, so that the tool's CSV and JSON and the Python package's data
// frames are made from one table.
#ifndef VARNSTEAD_ANALYSIS_COMMON_TABLE_HPP
#define VARNSTEAD_ANALYSIS_COMMON_TABLE_HPP

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnstead::analysis {

// One value of a table: empty, a text, a number written with `decimals`
// decimals (integers with none), a flag (1 or 0; true or false in JSON), a
// date or an instant. Dates and instants carry their text as every table
// writes it and their value for the writers that keep types.
struct Cell {
  enum class Kind { kEmpty, kText, kNumber, kFlag, kDate, kTime };
  Kind kind = Kind::kEmpty;
  std::string text;
  double number = 0;
  int decimals = 0;
  std::int64_t time = 0;      // kDate: days since 1970-01-01; kTime: UTC nanoseconds
  std::int64_t offsetNs = 0;  // kTime: the zone's offset at that instant
  Kind missing = Kind::kEmpty;  // kEmpty: what the cell would hold, for writers that keep types

  static Cell Empty() { return {}; }
  // An empty cell of a column of that kind.
  static Cell Missing(Kind kind, int decimals = 0) {
    Cell cell;
    cell.missing = kind;
    cell.decimals = decimals;
    return cell;
  }
  static Cell Text(std::string text) { return {Kind::kText, std::move(text), 0, 0}; }
  // NaN gives an empty cell.
  static Cell Number(double value, int decimals) {
    if (std::isnan(value)) return Missing(Kind::kNumber, decimals);
    return {Kind::kNumber, {}, value, decimals};
  }
  static Cell Flag(bool value) { return {Kind::kFlag, value ? "1" : "0", value ? 1.0 : 0.0, 0}; }
  // The texts come from time_text.hpp (DateCell, TimeCell).
  static Cell Date(std::int64_t date, std::string text) { return {Kind::kDate, std::move(text), 0, 0, date}; }
  static Cell Time(std::int64_t utcNs, std::int64_t offsetNs, std::string text) {
    return {Kind::kTime, std::move(text), 0, 0, utcNs, offsetNs};
  }
};

struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

// A number that is not finite has no value in any table: its cell is left
// empty and the row's "notes" (when the table has them) name its column.
inline void EmptyNumbersNotFinite(const std::vector<std::string>& columns, std::vector<Cell>& row) {
  std::string named;
  for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i) {
    if (row[i].kind != Cell::Kind::kNumber || std::isfinite(row[i].number)) continue;
    row[i] = Cell::Missing(Cell::Kind::kNumber, row[i].decimals);
    named += (named.empty() ? "" : ", ") + columns[i];
  }
  for (std::size_t i = 0; i < row.size() && i < columns.size() && !named.empty(); ++i) {
    if (columns[i] != "notes") continue;
    const std::string told = "not finite: " + named;
    row[i] = Cell::Text(row[i].kind == Cell::Kind::kText && !row[i].text.empty() ? row[i].text + "; " + told : told);
  }
}

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COMMON_TABLE_HPP
