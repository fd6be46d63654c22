// The analysis tables as text: CSV (a header line, then one line per row;
// empty cells stay empty, texts holding a comma, quote or line break are
// quoted) or JSON (an array of objects, one per row, empty cells null).
#ifndef VARNSTEAD_TOOL_TABLE_TEXT_HPP
#define VARNSTEAD_TOOL_TABLE_TEXT_HPP

#include <span>
#include <string>
#include <vector>

#include "analysis/days/activity_table.hpp"

namespace varnstead_tool {

enum class TableFormat { kCsv, kJson };

// A text as one CSV field: quoted when it holds a comma, quote or line break.
std::string CsvText(const std::string& text);

class TableText {
 public:
  TableText(TableFormat format, std::vector<std::string> columns) : format_(format), columns_(std::move(columns)) {}

  std::string Opening() const;
  std::string Rows(std::span<const std::vector<varnstead::analysis::Cell>> rows);
  std::string Closing() const;

 private:
  TableFormat format_;
  std::vector<std::string> columns_;
  bool anyRow_ = false;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_TABLE_TEXT_HPP
