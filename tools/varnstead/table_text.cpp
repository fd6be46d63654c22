/*
 * Turns table cells into text and reads the stored form back into rows. Each cell is first fixed
 * as a WrittenCell, its kind with its text, and CSV and JSON are both made from that, so rows from
 * ParseStoredRows render through the same code as fresh ones. The output is Opening, then the Rows
 * results in order, then Closing. In JSON, anyRow_ carries over between Rows calls to place the
 * commas, so one TableText serves one output.
 */
#include "table_text.hpp"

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
  // Fixed notation can outgrow the buffer: 1e300 with two decimals needs 304 characters. The
  // shortest form, 1e+300, then stands in, without the asked decimals.
  if (written.ec != std::errc{}) written = std::to_chars(text, text + sizeof text, cell.number);
  std::string number(text, written.ptr);
  // No "-0.000" for a value that rounds to nothing.
  if (number[0] == '-' && number.find_first_not_of("-0.") == std::string::npos) number.erase(0, 1);
  return number;
}

WrittenCell WrittenOf(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kNumber:
      return {cell.kind, NumberText(cell)};
    case Cell::Kind::kFlag:
      // CsvField and JsonValue compare with exactly "1", so any nonzero number is brought to that
      // one spelling here.
      return {cell.kind, cell.number != 0 ? "1" : "0"};
    case Cell::Kind::kEmpty:
      return {cell.kind, {}};
    default:
      return {cell.kind, cell.text};
  }
}

std::string QuotedText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside the text is doubled, which ReadStoredField undoes: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Kept rows tell a flag from a number by its word, a text by its quotes (a
// date or time is written as the text it is).
std::string CsvField(const WrittenCell& field, bool stored) {
  switch (field.kind) {
    case Cell::Kind::kEmpty:
    case Cell::Kind::kNumber:
      return field.text;
    case Cell::Kind::kFlag:
      return stored ? (field.text == "1" ? "true" : "false") : field.text;
    default:
      // Stored texts are quoted even when empty, so "" reads back as a text and a bare nothing as
      // an empty cell.
      return stored ? QuotedText(field.text) : CsvText(field.text);
  }
}

// The number as the CSV writes it, to its decimals; a text that is no
// finite number (the tables leave such cells empty) as null.
nlohmann::ordered_json NumberOf(const std::string& text) {
  const char* end = text.data() + text.size();
  // Whole numbers are read as integers, since a double would turn 9007199254740993 into
  // 9007199254740992.
  if (text.find_first_of(".eE") == std::string::npos) {
    std::int64_t whole = 0;
    if (std::from_chars(text.data(), end, whole).ptr == end) return whole;
  }
  double value = 0;
  const auto parsed = std::from_chars(text.data(), end, value);
  // from_chars also accepts "nan" and "inf", which JSON cannot hold, hence the finite check.
  if (parsed.ptr != end || parsed.ec != std::errc{} || !std::isfinite(value)) return nullptr;
  return value;
}

nlohmann::ordered_json JsonValue(const WrittenCell& field) {
  switch (field.kind) {
    case Cell::Kind::kEmpty:
      return nullptr;
    case Cell::Kind::kText:
    case Cell::Kind::kDate:
    case Cell::Kind::kTime:
      return field.text;
    case Cell::Kind::kNumber:
      return NumberOf(field.text);
    case Cell::Kind::kFlag:
      return field.text == "1";
  }
  return nullptr;
}

// One field of a kStored text from at: a quoted text, or up to the next
// comma or line end a flag (true, false) or a number (empty for an empty
// cell). False when the text
// is cut short or malformed.
bool ReadStoredField(std::string_view text, std::size_t& at, WrittenCell& field) {
  field = {};
  if (at < text.size() && text[at] == '"') {
    // Dates and times come back as kText too; JsonValue writes all three kinds alike.
    field.kind = Cell::Kind::kText;
    for (++at; at < text.size(); ++at) {
      if (text[at] != '"') {
        field.text += text[at];
      } else if (at + 1 < text.size() && text[at + 1] == '"') {
        field.text += '"';
        ++at;
      } else {
        // Steps past the closing quote, leaving at on the separator, which ParseStoredRows checks.
        ++at;
        return true;
      }
    }
    return false;
  }
  const std::size_t end = text.find_first_of(",\n", at);
  // Even the last field needs a separator after it, so a number cut off at the end of the text is
  // not taken for a whole one.
  if (end == std::string_view::npos) return false;
  field.text = std::string(text.substr(at, end - at));
  if (field.text.find_first_of("\"\r") != std::string::npos) return false;
  field.kind = field.text.empty() ? Cell::Kind::kEmpty : Cell::Kind::kNumber;
  if (field.text == "true" || field.text == "false") {
    field.kind = Cell::Kind::kFlag;
    field.text = field.text == "true" ? "1" : "0";
  }
  at = end;
  return true;
}

}  // namespace

std::string CsvText(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  return QuotedText(text);
}

std::optional<std::vector<StoredRow>> ParseStoredRows(std::string_view text,
                                                     const std::vector<std::string>& columns) {
  std::string header;
  for (std::size_t i = 0; i < columns.size(); ++i) header += (i > 0 ? "," : "") + columns[i];
  header += '\n';
  // The header must match what Opening writes, byte for byte, so a change to one needs the other.
  // A header alone gives an empty list, not nullopt.
  if (!text.starts_with(header)) return std::nullopt;
  std::vector<StoredRow> rows;
  std::size_t at = header.size();
  while (at < text.size()) {
    StoredRow row(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!ReadStoredField(text, at, row[i])) return std::nullopt;
      const char after = i + 1 < columns.size() ? ',' : '\n';
      // Holds each row to the column count: with three columns, "1,2\n" fails at the line end
      // after 2, where a comma is due.
      if (at >= text.size() || text[at] != after) return std::nullopt;
      ++at;
    }
    rows.push_back(std::move(row));
  }
  return rows;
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

StoredRow FieldsOf(const std::vector<Cell>& row) {
  StoredRow fields;
  fields.reserve(row.size());
  for (const Cell& cell : row) fields.push_back(WrittenOf(cell));
  return fields;
}

std::string TableText::Rows(std::span<const std::vector<Cell>> rows) {
  std::vector<StoredRow> fields;
  fields.reserve(rows.size());
  for (const std::vector<Cell>& row : rows) fields.push_back(FieldsOf(row));
  return Rows(fields);
}

std::string TableText::Rows(std::span<const StoredRow> rows) {
  std::string text;
  for (const StoredRow& row : rows) {
    if (format_ != TableFormat::kJson) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) text += ',';
        text += CsvField(row[i], format_ == TableFormat::kStored);
      }
      text += '\n';
      continue;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // Keys keep the column order. Cells beyond the columns are dropped, and a short row simply
    // lacks the later keys.
    for (std::size_t i = 0; i < row.size() && i < columns_.size(); ++i) object[columns_[i]] = JsonValue(row[i]);
    // The separator goes before each object, so no comma trails the last one, and Closing after no
    // rows still gives a valid empty array.
    text += anyRow_ ? ",\n" : "\n";
    anyRow_ = true;
    text += varnstead::analysis::JsonText(object);
  }
  return text;
}

std::string TableText::Closing() const { return format_ == TableFormat::kJson ? "\n]\n" : ""; }

}  // namespace varnstead_tool
