#include "recording/recording_folder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "recording/input_check.hpp"
#include "recording/recording_error.hpp"

namespace varnstead::recording {
namespace {

namespace fs = std::filesystem;
namespace format = varnstead::format;

// The field may give no usable time (the year 2013, digits out of range):
// that is the log's data, not a sign that the file is something else.
bool HasStartTimeField(const std::string& headerText) {
  using format::StartTimeVerdict;
  const StartTimeVerdict verdict = format::ReadHeaderStartTime(headerText).verdict;
  return verdict != StartTimeVerdict::kNoField && verdict != StartTimeVerdict::kWrongFieldLength;
}

// Why entry is no log, or "" when it can be one.
std::string WhyNoLog(const RecordingEntry& entry) {
  if (!entry.regularFile) return "not a regular file";
  try {
    varnstead::platform::InputFile file = OpenInput(entry.path);
    const auto size = static_cast<std::uint64_t>(file.Size());
    if (!MeasureRawLogOfSize(size)) return std::to_string(size) + " bytes, no usable size";
    std::array<std::uint8_t, varnstead::format::kHeaderSize> header{};
    if (file.Read(header) != header.size()) return "its header cannot be read";
    if (!HasStartTimeField(format::HeaderText(header))) return "no start-time field in its header";
  } catch (const RecordingError& problem) {
    const std::string message = problem.what();
    return message.substr(std::min(message.size(), entry.path.size() + 2));
  }
  return "";
}

}  // namespace

std::vector<RecordingEntry> ListRecording(const std::string& folder) {
  struct stat facts {};
  if (::stat(folder.c_str(), &facts) != 0) {
    throw RecordingError(ErrorKind::kMissingInput, folder + ": " + DescribeLookupError(errno, "folder"));
  }
  if (!S_ISDIR(facts.st_mode)) throw RecordingError(ErrorKind::kMissingInput, folder + ": not a folder");
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) throw RecordingError(ErrorKind::kMissingInput, folder + ": cannot be listed: " + error.message());
  std::vector<RecordingEntry> entries;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    const std::string name = listing->path().filename().string();
    if (name.empty() || name[0] != 'r') continue;
    std::error_code kindError;
    entries.push_back({name, prefix + name, listing->is_regular_file(kindError)});
  }
  if (error) throw RecordingError(ErrorKind::kMissingInput, folder + ": cannot be listed: " + error.message());
  // std::string orders by unsigned bytes, as the engine orders a recording.
  std::sort(entries.begin(), entries.end(),
            [](const RecordingEntry& a, const RecordingEntry& b) { return a.name < b.name; });
  return entries;
}

RecordingLogs SelectLogs(const std::vector<RecordingEntry>& entries) {
  RecordingLogs selected;
  for (const RecordingEntry& entry : entries) {
    std::string why = WhyNoLog(entry);
    if (why.empty()) {
      selected.logs.push_back(entry);
    } else {
      selected.passedOver.push_back({entry, std::move(why)});
    }
  }
  return selected;
}

RecordingLogs LogsOfInput(const std::string& logOrFolder) {
  std::error_code error;
  const fs::file_status status = fs::status(logOrFolder, error);
  if (status.type() == fs::file_type::not_found) throw RecordingError(ErrorKind::kMissingInput, logOrFolder + ": no such log or folder");
  if (!fs::is_directory(status)) return {{{NameOfPath(logOrFolder), logOrFolder, fs::is_regular_file(status)}}, {}};
  RecordingLogs recording = SelectLogs(ListRecording(logOrFolder));
  if (recording.logs.empty()) {
    const std::string passedOver = DescribePassedOver(logOrFolder, recording.passedOver);
    throw RecordingError(ErrorKind::kMissingInput, logOrFolder + ": no raw log (a file whose name begins with \"r\" and that can be a log)" +
                                      (passedOver.empty() ? "" : "; " + passedOver));
  }
  return recording;
}

std::vector<std::string> PathsOf(const std::vector<RecordingEntry>& logs) {
  std::vector<std::string> paths;
  paths.reserve(logs.size());
  for (const RecordingEntry& log : logs) paths.push_back(log.path);
  return paths;
}

std::string DescribePassedOver(const std::string& folder, const std::vector<PassedOver>& passedOver) {
  if (passedOver.empty()) return "";
  std::string line = folder + ": passed over as no log:";
  for (std::size_t i = 0; i < passedOver.size(); ++i) {
    line += (i == 0 ? " " : "; ") + passedOver[i].entry.name + " (" + passedOver[i].why + ")";
  }
  return line;
}

std::vector<std::string> CompanionsOf(const std::vector<std::string>& logs) {
  std::vector<std::string> companions(logs.size());
  std::string next;
  for (std::size_t i = logs.size(); i-- > 0;) {
    companions[i] = next;
    if (!RawLogProblem(logs[i])) next = logs[i];
  }
  return companions;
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
  return slash == 0 ? "/" : logPath.substr(0, slash);
}

std::string NameOfPath(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace varnstead::recording
