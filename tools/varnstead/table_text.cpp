#include "table_text.hpp"

#include <charconv>
#include <cstdio>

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

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string JsonValue(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kEmpty:
      return "null";
    case Cell::Kind::kText:
      return JsonString(cell.text);
    case Cell::Kind::kNumber:
      return NumberText(cell);
    case Cell::Kind::kFlag:
      return cell.number != 0 ? "true" : "false";
    case Cell::Kind::kDate:
    case Cell::Kind::kTime:
      return JsonString(cell.text);
  }
  return "null";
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
  std::string text;
  for (const std::vector<Cell>& row : rows) {
    if (format_ == TableFormat::kCsv) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) text += ',';
        text += CsvField(row[i]);
      }
      text += '\n';
      continue;
    }
    text += anyRow_ ? ",\n{" : "\n{";
    anyRow_ = true;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += ',';
      text += JsonString(columns_[i]);
      text += ':';
      text += JsonValue(row[i]);
    }
    text += '}';
  }
  return text;
}

std::string TableText::Closing() const { return format_ == TableFormat::kJson ? "\n]\n" : ""; }

}  // namespace varnstead_tool
