/*
 * Keeps the finished table rows of each recording in a folder, so that a rerun with the same
 * options and unchanged logs can read them back instead of computing them. Open ties the folder to
 * one set of options, and each recording gets a CSV file whose first line is a key made from those
 * options and the state of its logs. RowsThrough drives the rest: it returns stored rows when the
 * key matches, and otherwise makes them and tries to store them.
 */
#include "rows_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "recording/output_file.hpp"
#include "recording/recording_error.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_identity.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {
namespace {

namespace fs = std::filesystem;
namespace recording = varnstead::recording;

// Options that choose where and how the table is written, or how fast it
// is made, never what its rows hold.
const std::set<std::string, std::less<>> kNotShapingRows = {"output", "force", "quiet", "help", "jobs", "threads",
                                                            "format", "inputs", "rows-dir"};
// Options that name a file whose contents shape the rows.
const std::set<std::string, std::less<>> kNamingFiles = {"calibration", "sleep-diary"};

// Cannot clash with a recording's file, since those names end in ".csv".
constexpr const char* kOptionsFile = ".options";

// FNV-1a: a digest that stays the same from run to run and machine to machine.
std::uint64_t Digest(std::string_view bytes, std::uint64_t digest = 0xcbf29ce484222325ULL) {
  for (const char c : bytes) {
    // The cast keeps bytes above 127 from being sign-extended, so the digest does not depend on
    // whether char is signed. Passing an earlier digest in continues it: Digest(b, Digest(a))
    // equals Digest of a followed by b.
    digest ^= static_cast<unsigned char>(c);
    digest *= 0x100000001b3ULL;
  }
  return digest;
}

std::string Hex(std::uint64_t value) {
  // Sixteen digits and the terminating zero; 255 becomes "00000000000000ff".
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A file that cannot be opened gives nullopt, an empty one an empty string; callers rely on the
// difference.
std::optional<std::string> Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Callers may write to a name already in use: the options file after --force, a recording's file
// after its logs changed.
void WriteWhole(const std::string& path, const std::string& text) {
  recording::WriteOutputFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                             {true, "--force"});
}

// The options as a text, one a line: what a rerun must give again.
std::string OptionsText(const ParsedArguments& parsed, const std::string& command) {
  std::string text = "varnstead " + command + "\n";
  for (const auto& [name, value] : parsed.Options()) {
    // A rerun with --jobs 8 instead of 4 therefore gives the same text and finds its rows.
    if (kNotShapingRows.contains(name)) continue;
    text += "--" + name + "=" + value;
    if (kNamingFiles.contains(name)) {
      // The contents count as well as the name, so editing a calibration file in place makes the
      // options differ.
      const auto contents = Contents(value);
      text += contents ? " (contents " + Hex(Digest(*contents)) + ")" : " (cannot be read)";
    }
    text += "\n";
  }
  return text;
}

}  // namespace

std::optional<RowsStore> RowsStore::Open(const ParsedArguments& parsed, const std::string& command,
                                         std::vector<std::string> columns) {
  const auto dir = parsed.Value("rows-dir");
  if (!dir) return std::nullopt;
  if (dir->empty()) throw UsageError("--rows-dir needs a folder");
  std::error_code error;
  fs::create_directories(*dir, error);
  // This test decides, whatever create_directories reported, and it sets error anew. A regular
  // file at the path leaves error clear, hence the second wording.
  if (!fs::is_directory(*dir, error)) {
    throw ToolError(kExitCannotCreate, *dir + ": cannot be the folder of --rows-dir" +
                                           (error ? ": " + error.message() : ": it is no folder"));
  }
  const std::string options = OptionsText(parsed, command);
  const std::string optionsPath = (fs::path(*dir) / kOptionsFile).string();
  const auto kept = Contents(optionsPath);
  if (kept && *kept != options && !parsed.Has("force")) {
    throw UsageError("--rows-dir " + *dir + ": holds rows of other options (" + optionsPath +
                     "); give --force to make every recording's rows again with these");
  }
  // An empty optional also differs from options, so the first run in a folder writes the file too.
  if (kept != options) WriteWhole(optionsPath, options);
  // The digest goes into every key line, so after --force rows of the earlier options no longer
  // match and need not be deleted.
  return RowsStore(*dir, Hex(Digest(options)), std::move(columns));
}

// Covers path, size and modification time in the order given, without reading the logs. A log of
// 1200 bytes changed at 50 s and 7 ns adds "1200 50.7"; a missing one adds "missing" instead of
// failing.
std::string RowsStore::LogsStamp(const std::vector<std::string>& logs) {
  std::uint64_t digest = Digest("");
  for (const std::string& log : logs) {
    struct stat facts {};
    const bool found = ::stat(log.c_str(), &facts) == 0;
    digest = Digest(log + '\n', digest);
    digest = Digest(found ? std::to_string(facts.st_size) + " " + std::to_string(facts.st_mtim.tv_sec) + "." +
                                std::to_string(facts.st_mtim.tv_nsec) + "\n"
                          : "missing\n",
                    digest);
  }
  return Hex(digest);
}

std::string RowsStore::FileOf(const std::string& input) const {
  std::error_code error;
  fs::path absolute = fs::absolute(input, error);
  // Made absolute and normalized, so "week" and "./week" from one folder share a digest.
  const std::string whole = (error ? fs::path(input) : absolute).lexically_normal().string();
  // Two recordings of one name stay apart by the digest of their paths; the
  // root's name, "/", names no file.
  std::string name = recording::RecordingName(input).substr(0, 100);
  std::replace(name.begin(), name.end(), '/', '_');
  // At most 100 + 1 + 16 + 4 = 121 bytes of name, however long the recording's is.
  return (fs::path(dir_) / (name + "-" + Hex(Digest(whole)) + ".csv")).string();
}

std::string RowsStore::KeyLine(const std::string& logsStamp) const {
  return "# varnstead rows: options " + optionsKey_ + ", logs " + logsStamp + "\n";
}

std::optional<std::vector<StoredRow>> RowsStore::Find(const std::string& input,
                                                      const std::vector<std::string>& logs) const {
  const auto text = Contents(FileOf(input));
  const std::string key = KeyLine(LogsStamp(logs));
  // The key ends in a newline, so the whole first line must agree; a stale file counts as not
  // found.
  if (!text || !text->starts_with(key)) return std::nullopt;
  return ParseStoredRows(std::string_view(*text).substr(key.size()), columns_);
}

// Takes the stamp from the caller, because one computed here would describe the logs after the
// reading.
void RowsStore::Keep(const std::string& input, const std::string& logsStamp,
                     std::span<const std::vector<varnstead::analysis::Cell>> rows) const {
  TableText text(TableFormat::kStored, columns_);
  WriteWhole(FileOf(input), KeyLine(logsStamp) + text.Opening() + text.Rows(rows));
}

RecordingRows RowsThrough(const RowsStore* store, const std::string& input, const std::vector<std::string>& logs,
                          const std::function<std::vector<std::vector<varnstead::analysis::Cell>>()>& make) {
  RecordingRows result;
  if (store != nullptr) {
    if (auto kept = store->Find(input, logs)) {
      result.rows = std::move(*kept);
      result.kept = true;
      return result;
    }
  }
  // Taken before the reading: a log that changes meanwhile is made again next time.
  const std::string stamp = store != nullptr ? RowsStore::LogsStamp(logs) : std::string();
  const std::vector<std::vector<varnstead::analysis::Cell>> rows = make();
  result.rows.reserve(rows.size());
  // Brought into the same form as stored rows, so callers need not care where the rows came from.
  for (const auto& row : rows) result.rows.push_back(FieldsOf(row));
  if (store != nullptr) {
    try {
      store->Keep(input, stamp, rows);
    } catch (const recording::RecordingError& failure) {
      // Failing to store costs only the next run's time: the rows are still returned, with the
      // reason beside them.
      result.keepError = failure.what();
    }
  }
  return result;
}

}  // namespace varnstead_tool
