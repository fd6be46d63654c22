/*
 * Turns lists of named values into table rows, CSV lines or JSON objects. A caller gets one writer
 * for its format and hands it each record's fields in turn; the table and CSV writers print a
 * heading on the first call and keep its columns. Calls on one writer must therefore pass the same
 * fields in the same order. Numbers are written in decimal, while texts go through the escapes or
 * the Latin-1 conversion of their form. The writers borrow the output file and leave write errors
 * to the caller.
 */
#include "inspect_output.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace varnstead_tool {
namespace {

// Two bytes are enough for any value from 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

std::string ToText(const FieldValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

// Samples are shown under their record, one line per axis.
bool IsSampleField(const std::string& name) {
  return name.size() == 2 && (name[0] == 'x' || name[0] == 'y' || name[0] == 'z') && name[1] >= '0' &&
         name[1] <= '9';
}

// Widths are fixed by the first record, so columns whose later values may be longer get room
// beforehand: 11 holds -2147483648 and 6 holds -32768. A name without a hint gets 0 and depends on
// its heading and first value.
std::size_t WidthHint(const std::string& name) {
  if (name == "time") return 23;
  if (name == "seconds" || name == "relativeTime") return 11;
  if (name == "record") return 6;
  if (name.rfind("extreme", 0) == 0 || name.rfind("peakSample", 0) == 0) return 6;
  if (name == "pathMeasure") return 8;
  return 0;
}

class TableWriter : public FieldWriter {
 public:
  explicit TableWriter(std::FILE* out) : out_(out) {}

  void Write(const std::vector<Field>& fields) override {
    if (widths_.empty()) WriteHeading(fields);
    std::string line;
    std::string axes[3];
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Field& field = fields[i];
      if (IsSampleField(field.name)) {
        // The letters x, y and z follow one another, so the difference is 0, 1 or 2.
        std::string& axis = axes[field.name[0] - 'x'];
        if (axis.empty()) axis = std::string(widths_[0], ' ') + "  " + field.name[0] + ":";
        char cell[16];
        std::snprintf(cell, sizeof cell, " %6s", ToText(field.value).c_str());
        axis += cell;
        continue;
      }
      AppendCell(line, TableText(ToText(field.value)), widths_[i], std::holds_alternative<std::int64_t>(field.value));
    }
    TrimEnd(line);
    std::fprintf(out_, "%s\n", line.c_str());
    for (const std::string& axis : axes) {
      if (!axis.empty()) std::fprintf(out_, "%s\n", axis.c_str());
    }
  }

 private:
  void WriteHeading(const std::vector<Field>& fields) {
    std::string line;
    for (const Field& field : fields) {
      const std::size_t width =
          std::max({field.name.size(), WidthHint(field.name), TableText(ToText(field.value)).size()});
      // Sample fields get a width too, though they have no heading, so that widths_ and fields
      // share their indexes in Write.
      widths_.push_back(width);
      if (!IsSampleField(field.name)) {
        AppendCell(line, field.name, width, std::holds_alternative<std::int64_t>(field.value));
      }
    }
    TrimEnd(line);
    std::fprintf(out_, "%s\n", line.c_str());
  }

  // For a line of blanks only, find_last_not_of gives npos, which plus 1 is 0, and the whole line
  // is erased.
  static void TrimEnd(std::string& line) { line.erase(line.find_last_not_of(' ') + 1); }

  // A text wider than its column is written whole and pushes the rest of the row along; the test
  // keeps the unsigned difference from wrapping.
  static void AppendCell(std::string& line, const std::string& text, std::size_t width, bool rightAligned) {
    if (!line.empty()) line += "  ";
    const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
    line += rightAligned ? padding + text : text + padding;
  }

  std::FILE* out_;
  std::vector<std::size_t> widths_;
};

class CsvWriter : public FieldWriter {
 public:
  explicit CsvWriter(std::FILE* out) : out_(out) {}

  void Write(const std::vector<Field>& fields) override {
    if (!headed_) {
      WriteLine(fields, [](const Field& field) { return CsvCell(FieldValue(field.name)); });
      headed_ = true;
    }
    WriteLine(fields, [](const Field& field) { return CsvCell(field.value); });
  }

 private:
  template <typename Cell>
  void WriteLine(const std::vector<Field>& fields, Cell cell) {
    std::string line;
    for (const Field& field : fields) {
      if (!line.empty()) line += ',';
      line += cell(field);
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
  }

  std::FILE* out_;
  bool headed_ = false;
};

class JsonLinesWriter : public FieldWriter {
 public:
  explicit JsonLinesWriter(std::FILE* out) : out_(out) {}

  // The ordered object keeps the keys in field order. Texts must become UTF-8 first, because dump
  // throws on bytes that are not valid UTF-8.
  void Write(const std::vector<Field>& fields) override {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    for (const Field& field : fields) {
      if (const auto* number = std::get_if<std::int64_t>(&field.value)) {
        line[field.name] = *number;
      } else {
        line[field.name] = Latin1ToUtf8(std::get<std::string>(field.value));
      }
    }
    // Every byte that is not ASCII as \u00XX, as the bytes were before.
    std::fputs((line.dump(-1, ' ', true) + "\n").c_str(), out_);
  }

 private:
  std::FILE* out_;
};

}  // namespace

std::unique_ptr<FieldWriter> MakeFieldWriter(OutputFormat format, std::FILE* out) {
  switch (format) {
    case OutputFormat::Csv: return std::make_unique<CsvWriter>(out);
    case OutputFormat::JsonLines: return std::make_unique<JsonLinesWriter>(out);
    case OutputFormat::Table: break;
  }
  return std::make_unique<TableWriter>(out);
}

// The extra 1 is for the colon: with startTimeText, 13 letters, as the longest name, names fill 14
// columns and two blanks follow.
void WriteSummaryLines(const std::vector<Field>& fields, std::FILE* out) {
  std::size_t width = 0;
  for (const Field& field : fields) width = std::max(width, field.name.size());
  for (const Field& field : fields) {
    std::fprintf(out, "%-*s  %s\n", static_cast<int>(width + 1), (field.name + ":").c_str(),
                 TableText(ToText(field.value)).c_str());
  }
}

// Control bytes become the table's escapes, so that every record stays on
// one line for line-based tools; a backslash is doubled, so that the escapes
// read back without doubt.
std::string CsvEscapes(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    if (c == '\\') {
      text += "\\\\";
    } else {
      const auto byte = static_cast<unsigned char>(c);
      text += byte < 0x20 || byte == 0x7F ? TableText(std::string(1, c)) : std::string(1, c);
    }
  }
  return text;
}

// The unsigned byte keeps %02x to two digits, so 0xE9 gives \xe9. A backslash passes unchanged
// here; CsvEscapes is the one that doubles it.
std::string TableText(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

// Escaping comes before the conversion, which leaves its ASCII output alone. Line breaks are
// escapes by the time quoting is decided, so in practice a comma or a quote calls for it: a"b,c
// becomes "a""b,c".
std::string CsvCell(const FieldValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  const std::string text = Latin1ToUtf8(CsvEscapes(std::get<std::string>(value)));
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}


}  // namespace varnstead_tool
