// Rows that persist (--rows-dir DIR): each recording's rows of a table kept
// in DIR as a file of its own as soon as they are done, whole or not at
// all, so that a run killed, or stopped by a full disk, loses only the
// recordings under way, and a rerun with the same options computes only
// the rest. The options are kept beside the rows; a recording whose logs
// changed (by size or time) is made again.
#ifndef VARNSTEAD_TOOL_ROWS_STORE_HPP
#define VARNSTEAD_TOOL_ROWS_STORE_HPP

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/days/activity_table.hpp"
#include "arguments.hpp"
#include "table_text.hpp"

namespace varnstead_tool {

// The option and its help lines.
#define VARNSTEAD_ROWS_DIR_OPTION {"rows-dir", '\0', true}
#define VARNSTEAD_ROWS_DIR_HELP                                                            \
  "      --rows-dir DIR     keep each recording's rows in DIR as soon as they are\n"     \
  "                         done (a file named from its path, whole or not at\n"       \
  "                         all), with the options beside them; a rerun takes the\n"   \
  "                         rows kept, unless the recording's logs changed (size\n"    \
  "                         or time), and computes only the rest; other options\n"     \
  "                         are refused unless --force, which makes every\n"          \
  "                         recording's rows again. A recording that failed keeps\n"  \
  "                         none and is tried again\n"

class RowsStore {
 public:
  // DIR of --rows-dir (made if missing) for the table of command, when
  // given. Its options are every option of the command line that shapes the
  // rows, with the contents of the files they name: a folder that holds
  // rows of other options is a usage error unless --force, which keeps
  // these options in their place.
  static std::optional<RowsStore> Open(const ParsedArguments& parsed, const std::string& command,
                                       std::vector<std::string> columns);

  // The rows kept for input, when they were made with these options from
  // its logs as they are now.
  std::optional<std::vector<StoredRow>> Find(const std::string& input, const std::vector<std::string>& logs) const;
  // Keeps input's rows, made from logs as they were before the reading.
  // Throws RecordingError when the file cannot be written.
  void Keep(const std::string& input, const std::string& logsStamp,
            std::span<const std::vector<varnstead::analysis::Cell>> rows) const;
  // The sizes and times of logs, taken before they are read.
  static std::string LogsStamp(const std::vector<std::string>& logs);

 private:
  RowsStore(std::string dir, std::string optionsKey, std::vector<std::string> columns)
      : dir_(std::move(dir)), optionsKey_(std::move(optionsKey)), columns_(std::move(columns)) {}
  std::string FileOf(const std::string& input) const;
  std::string KeyLine(const std::string& logsStamp) const;

  std::string dir_;
  std::string optionsKey_;
  std::vector<std::string> columns_;
};

// One recording's rows through the store, when there is one: those kept,
// when still good, else make()'s, kept at once (keepError tells a row file
// that could not be written; the rows still go to the table).
struct RecordingRows {
  std::vector<StoredRow> rows;
  bool kept = false;
  std::string keepError;
};
RecordingRows RowsThrough(const RowsStore* store, const std::string& input, const std::vector<std::string>& logs,
                          const std::function<std::vector<std::vector<varnstead::analysis::Cell>>()>& make);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_ROWS_STORE_HPP
