// A table of results as its writers take it: named columns and rows of
// cells, so that the tool's CSV and JSON and the Python package's data
// frames are made from one table.
#ifndef VARNSTEAD_ANALYSIS_COMMON_TABLE_HPP
#define VARNSTEAD_ANALYSIS_COMMON_TABLE_HPP

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace varnstead::analysis {

// One value of a table: empty, a text, or a number written with `decimals`
// decimals (integers with none).
struct Cell {
  enum class Kind { kEmpty, kText, kNumber };
  Kind kind = Kind::kEmpty;
  std::string text;
  double number = 0;
  int decimals = 0;

  static Cell Empty() { return {}; }
  static Cell Text(std::string text) { return {Kind::kText, std::move(text), 0, 0}; }
  // NaN gives an empty cell.
  static Cell Number(double value, int decimals) {
    if (std::isnan(value)) return Empty();
    return {Kind::kNumber, {}, value, decimals};
  }
};

struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COMMON_TABLE_HPP
