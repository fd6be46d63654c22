// The analysis tables as text: CSV (a header line, then one line per row;
// empty cells stay empty, texts holding a comma, quote or line break are
// quoted) or JSON (an array of objects, one per row, empty cells null).
#ifndef VARNSTEAD_TOOL_TABLE_TEXT_HPP
#define VARNSTEAD_TOOL_TABLE_TEXT_HPP

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/days/activity_table.hpp"

namespace varnstead_tool {

// kStored: the CSV of rows kept for a later run, every text quoted, so
// that reading it back tells texts from numbers as JSON needs them.
enum class TableFormat { kCsv, kJson, kStored };

// A cell as written: a number keeps the digits it was written with.
struct WrittenCell {
  varnstead::analysis::Cell::Kind kind = varnstead::analysis::Cell::Kind::kEmpty;
  std::string text;
};
using StoredRow = std::vector<WrittenCell>;

// A row's cells as written.
StoredRow FieldsOf(const std::vector<varnstead::analysis::Cell>& row);

// The rows of a kStored text (its header line first), or nothing when the
// text is not such a table of these columns.
std::optional<std::vector<StoredRow>> ParseStoredRows(std::string_view text, const std::vector<std::string>& columns);

// A text as one CSV field: quoted when it holds a comma, quote or line break.
std::string CsvText(const std::string& text);

class TableText {
 public:
  TableText(TableFormat format, std::vector<std::string> columns) : format_(format), columns_(std::move(columns)) {}

  std::string Opening() const;
  std::string Rows(std::span<const std::vector<varnstead::analysis::Cell>> rows);
  std::string Rows(std::span<const StoredRow> rows);
  std::string Closing() const;

 private:
  TableFormat format_;
  std::vector<std::string> columns_;
  bool anyRow_ = false;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_TABLE_TEXT_HPP
