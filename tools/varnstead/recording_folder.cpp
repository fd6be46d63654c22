/*
 * Lists a recording folder and derives the names used in converting it. ListRecording reads the
 * folder, keeps the entries whose names begin with r and sorts them; RecordingLogPaths narrows
 * that list to regular files. ChainLogs pairs each path with its successor, so the order it is
 * given decides the companions. The remaining functions work on strings alone and do not touch the
 * file system.
 */
#include "recording_folder.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "exit_codes.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {
namespace {
namespace fs = std::filesystem;
}  // namespace

std::vector<RecordingEntry> ListRecording(const std::string& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (status.type() == fs::file_type::not_found) throw ToolError(kExitNoInput, folder + ": no such folder");
  if (!fs::is_directory(status)) throw ToolError(kExitNoInput, folder + ": not a folder");
  fs::directory_iterator listing(folder, error);
  if (error) throw ToolError(kExitNoInput, folder + ": cannot be listed: " + error.message());
  std::vector<RecordingEntry> entries;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // A failed increment sets error and turns the iterator into the end one, so the loop stops as if
  // finished. The check after it tells the two apart; without it, part of a recording would pass
  // for the whole.
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    const std::string name = listing->path().filename().string();
    if (name.empty() || name[0] != 'r') continue;
    // An entry whose kind cannot be determined counts as not regular and stays in the list,
    // instead of ending the listing.
    std::error_code kindError;
    entries.push_back({name, prefix + name, listing->is_regular_file(kindError)});
  }
  if (error) throw ToolError(kExitNoInput, folder + ": cannot be listed: " + error.message());
  // std::string orders by unsigned bytes, as the engine orders a recording.
  std::sort(entries.begin(), entries.end(),
            [](const RecordingEntry& a, const RecordingEntry& b) { return a.name < b.name; });
  return entries;
}

std::vector<std::string> RecordingLogPaths(const std::string& folder) {
  std::vector<std::string> logs;
  for (const RecordingEntry& entry : ListRecording(folder)) {
    if (entry.regularFile) logs.push_back(entry.path);
  }
  return logs;
}

std::vector<ChainedLog> ChainLogs(const std::vector<std::string>& logs) {
  std::vector<ChainedLog> chain;
  // Logs a, b and c give the pairs (a, b), (b, c) and (c, empty).
  for (std::size_t i = 0; i < logs.size(); ++i) chain.push_back({logs[i], i + 1 < logs.size() ? logs[i + 1] : ""});
  return chain;
}

std::string ConvertedName(const std::string& logName, Varnstead::DataLevel level) {
  return logName + (level == Varnstead::DataLevel::Compact ? ".compact" : ".full");
}

std::string SearchPattern(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder + "*" : folder + "/*";
}

std::string FolderOfLog(const std::string& logPath) {
  const std::size_t slash = logPath.rfind('/');
  if (slash == std::string::npos) return ".";
  // For /r0001 the folder is the root itself; cutting at the slash would leave an empty string.
  return slash == 0 ? "/" : logPath.substr(0, slash);
}

std::string NameOfPath(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Trailing slashes are gone by now, or week/ would give an empty name instead of week.
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace varnstead_tool
