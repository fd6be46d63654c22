#include "table_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/common/json_text.hpp"

namespace varnstead_tool {
namespace {

using varnstead::analysis::Cell;

std::string NumberText(const Cell& cell) {
  char text[64];
  auto written = std::to_chars(text, text + sizeof text, cell.number, std::chars_format::fixed, cell.decimals);
  if (written.ec != std::errc{}) written = std::to_chars(text, text + sizeof text, cell.number);
  std::string number(text, written.ptr);
  // No "-0.000" for a value that rounds to nothing.
  if (number[0] == '-' && number.find_first_not_of("-0.") == std::string::npos) number.erase(0, 1);
  return number;
}

std::string CsvField(const Cell& cell) {
  if (cell.kind == Cell::Kind::kNumber) return NumberText(cell);
  if (cell.kind == Cell::Kind::kEmpty) return {};
  return CsvText(cell.text);
}

nlohmann::ordered_json JsonValue(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kEmpty:
      return nullptr;
    case Cell::Kind::kText:
    case Cell::Kind::kDate:
    case Cell::Kind::kTime:
      return cell.text;
    case Cell::Kind::kNumber:
      // The value as the CSV writes it, to its decimals.
      if (cell.decimals == 0) return static_cast<std::int64_t>(cell.number);
      return std::stod(NumberText(cell));
    case Cell::Kind::kFlag:
      return cell.number != 0;
  }
  return nullptr;
}

// A number that is not finite has no value in either form: its cell is
// left empty and the row's notes name its column.
std::vector<Cell> WithFiniteNumbers(const std::vector<Cell>& row, const std::vector<std::string>& columns,
                                    std::ptrdiff_t notes) {
  std::vector<Cell> finite = row;
  std::string named;
  for (std::size_t i = 0; i < finite.size(); ++i) {
    if (finite[i].kind != Cell::Kind::kNumber || std::isfinite(finite[i].number)) continue;
    finite[i] = Cell::Missing(Cell::Kind::kNumber, finite[i].decimals);
    named += (named.empty() ? "" : ", ") + columns[i];
  }
  if (named.empty() || notes < 0) return finite;
  Cell& note = finite[static_cast<std::size_t>(notes)];
  const std::string told = "not finite: " + named;
  note = Cell::Text(note.kind == Cell::Kind::kText && !note.text.empty() ? note.text + "; " + told : told);
  return finite;
}

}  // namespace

std::string CsvText(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string TableText::Opening() const {
  if (format_ == TableFormat::kJson) return "[";
  std::string header;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) header += ',';
    header += columns_[i];
  }
  return header + '\n';
}

std::string TableText::Rows(std::span<const std::vector<Cell>> rows) {
  const auto notes = std::find(columns_.begin(), columns_.end(), "notes");
  const std::ptrdiff_t notesAt = notes == columns_.end() ? -1 : notes - columns_.begin();
  std::string text;
  for (const std::vector<Cell>& given : rows) {
    const std::vector<Cell> row = WithFiniteNumbers(given, columns_, notesAt);
    if (format_ == TableFormat::kCsv) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) text += ',';
        text += CsvField(row[i]);
      }
      text += '\n';
      continue;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < row.size(); ++i) object[columns_[i]] = JsonValue(row[i]);
    text += anyRow_ ? ",\n" : "\n";
    anyRow_ = true;
    text += varnstead::analysis::JsonText(object);
  }
  return text;
}

std::string TableText::Closing() const { return format_ == TableFormat::kJson ? "\n]\n" : ""; }

}  // namespace varnstead_tool
