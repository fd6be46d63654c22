// The three forms `inspect` writes: a table for people, and CSV and JSON
// lines for people's own analysis. CSV and JSON lines carry the same field
// names and values; texts are read as Latin-1 so any byte survives as a
// character.
#ifndef VARNSTEAD_TOOL_INSPECT_OUTPUT_HPP
#define VARNSTEAD_TOOL_INSPECT_OUTPUT_HPP

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "inspect_fields.hpp"

namespace varnstead_tool {

enum class OutputFormat { Table, Csv, JsonLines };

class FieldWriter {
 public:
  virtual ~FieldWriter() = default;
  // One record (or the summary): the first call fixes the columns.
  virtual void Write(const std::vector<Field>& fields) = 0;
};

std::unique_ptr<FieldWriter> MakeFieldWriter(OutputFormat format, std::FILE* out);

// The summary of a file as "name: value" lines, for the table form.
void WriteSummaryLines(const std::vector<Field>& fields, std::FILE* out);

// Escapes for each form.
std::string TableText(const std::string& bytes);
std::string CsvEscapes(const std::string& bytes);
std::string CsvCell(const FieldValue& value);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_INSPECT_OUTPUT_HPP
