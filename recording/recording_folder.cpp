#include "recording/recording_folder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>

#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "format/record_time.hpp"
#include "platform/input_file.hpp"
#include "recording/input_check.hpp"
#include "recording/output_file.hpp"
#include "recording/recording_error.hpp"

namespace varnstead::recording {
namespace {

namespace fs = std::filesystem;
namespace format = varnstead::format;

// Both endings ConvertedName gives must stay in this list, or a folder converted in place would
// offer its own outputs as logs next time. ".csv.gz" needs its own entry because such a name does
// not end in ".csv".
constexpr std::string_view kOutputEndings[] = {".full", ".compact", ".csv", ".csv.gz", ".png", ".svg", ".pdf", ".json"};

// Names listed in one message, at most; the rest are counted.
constexpr std::size_t kNamesListed = 20;

// The field may give no usable time (the year 2013, digits out of range):
// that is the log's data, not a sign that the file is something else.
bool HasStartTimeField(const std::string& headerText) {
  using format::StartTimeVerdict;
  const StartTimeVerdict verdict = format::ReadHeaderStartTime(headerText).verdict;
  return verdict != StartTimeVerdict::kNoField && verdict != StartTimeVerdict::kWrongFieldLength;
}

// Hundredths of a second since 1970 of a record's time text, when its
// fourteen bytes are digits that name a real time of day on a real date; the
// device writes no other. (The engine carries any bytes through its formula;
// this only tells a log from a file that merely has a log's header.)
std::optional<std::int64_t> HundredthsOfTimeText(const std::uint8_t* text) {
  if (!format::IsRealTimeText(text)) return std::nullopt;
  const std::int64_t seconds = format::RecordSeconds(text);
  if (seconds < 0) return std::nullopt;
  return seconds * 100 + format::RecordHundredths(text);
}

// What an entry is: a log with the times of its first and last records (in
// hundredths; none without a whole record), or the reason it is none.
struct Examined {
  std::string whyNoLog;  // "" for a log
  // Stays false for a log without a whole record, which is kept as a log but takes no part in the
  // overlap check.
  bool timed = false;
  std::int64_t earliest = 0;
  std::int64_t latest = 0;
};

// Returns why the read failed, or "" when the bytes were read. Even then time may be empty, when
// the bytes name no time. The two outcomes are kept apart because Examine forgives the second one
// for a last record, but not the first.
std::string TimeTextOfRecord(platform::InputFile& file, std::uint64_t record, std::optional<std::int64_t>& time) {
  std::array<std::uint8_t, format::log_record::kTimeTextSize> text{};
  if (file.ReadAt(static_cast<std::int64_t>(format::RecordFileOffset(record)), text) != text.size()) {
    return "its records cannot be read";
  }
  time = HundredthsOfTimeText(text.data());
  return "";
}

// What the bytes of a regular file say it is (see Examine).
Examined ExamineBytes(const RecordingEntry& entry) {
  try {
    platform::InputFile file = OpenInput(entry.path);
    const auto size = static_cast<std::uint64_t>(file.Size());
    const auto shape = MeasureRawLogOfSize(size);
    if (!shape) return {std::to_string(size) + " bytes, no usable size"};
    std::array<std::uint8_t, format::kHeaderSize> header{};
    if (file.Read(header) != header.size()) return {"its header cannot be read"};
    if (!HasStartTimeField(format::HeaderText(header))) return {"no start-time field in its header"};
    if (shape->wholeRecords == 0) return {};
    std::optional<std::int64_t> first, last;
    if (std::string why = TimeTextOfRecord(file, 0, first); !why.empty()) return {why};
    if (!first) return {"its first record's time text is not a time"};
    if (std::string why = TimeTextOfRecord(file, shape->wholeRecords - 1, last); !why.empty()) return {why};
    const std::int64_t end = last.value_or(*first);
    return {"", true, std::min(*first, end), std::max(*first, end)};
  } catch (const RecordingError& problem) {
    const std::string message = problem.what();
    return {message.substr(std::min(message.size(), entry.path.size() + 2))};
  }
}

Examined Examine(const RecordingEntry& entry) {
  if (!entry.regularFile) return {"not a regular file"};
  if (IsOutputName(entry.name)) return {"named as an output, never a log"};
  return ExamineBytes(entry);
}

// log is an index into the selected logs, not into the folder's entries, so it holds only while
// that vector keeps its order.
struct Span {
  std::size_t log;
  std::int64_t earliest;
  std::int64_t latest;
};

// Each log whose first record lies within the times of a log before it (in
// time order), paired with the one whose times reach furthest.
std::vector<OverlappingLogs> FindOverlaps(const std::vector<RecordingEntry>& logs, std::vector<Span> spans) {
  // Equal starts fall back to the index, so the pairs found do not depend on how the sort treats
  // ties.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.earliest != b.earliest ? a.earliest < b.earliest : a.log < b.log;
  });
  std::vector<OverlappingLogs> overlaps;
  const Span* furthest = nullptr;
  // Comparing with the furthest-reaching span, not the previous one, finds overlaps across a short
  // log. With A 0 to 100, B 10 to 20 and C 50 to 60, C misses B but lies within A, giving the
  // pairs A-B and A-C. Each log adds at most one pair. The ends count as inside: a log starting at
  // 100 would overlap A too.
  for (const Span& span : spans) {
    if (furthest && span.earliest <= furthest->latest) {
      // The lower index goes first, whichever log began earlier, so a pair reads in the order of
      // the logs.
      const auto [first, second] = std::minmax(furthest->log, span.log);
      overlaps.push_back({logs[first].name, logs[second].name});
    }
    if (!furthest || span.latest > furthest->latest) furthest = &span;
  }
  std::sort(overlaps.begin(), overlaps.end(), [](const OverlappingLogs& a, const OverlappingLogs& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  return overlaps;
}

// The entries of folder whose names begin with "r", in byte order of the
// names, and the names of the others.
std::vector<RecordingEntry> ListFolder(const std::string& folder, std::vector<std::string>* otherNames) {
  // stat follows symbolic links, so a link to a folder is taken as a folder.
  struct stat facts {};
  if (::stat(folder.c_str(), &facts) != 0) {
    throw RecordingError(ErrorKind::kMissingInput, folder + ": " + DescribeLookupError(errno, "folder"));
  }
  if (!S_ISDIR(facts.st_mode)) throw RecordingError(ErrorKind::kMissingInput, folder + ": not a folder");
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) throw RecordingError(ErrorKind::kMissingInput, folder + ": cannot be listed: " + error.message());
  std::vector<RecordingEntry> entries;
  // Avoids a doubled slash: "data" and "data/" both give "data/r0001".
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // A failed increment turns the iterator into the end iterator, so the loop simply stops. The
  // test of error after it is what tells a broken listing from a finished one.
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    const std::string name = listing->path().filename().string();
    if (name.empty() || name[0] != 'r') {
      if (otherNames) otherNames->push_back(name);
      continue;
    }
    // Has its own error code so that one entry whose kind cannot be told does not fail the whole
    // listing. Such an entry counts as not regular, and Examine passes it over.
    std::error_code kindError;
    entries.push_back({name, prefix + name, listing->is_regular_file(kindError)});
  }
  if (error) throw RecordingError(ErrorKind::kMissingInput, folder + ": cannot be listed: " + error.message());
  // std::string orders by unsigned bytes, as the engine orders a recording.
  std::sort(entries.begin(), entries.end(),
            [](const RecordingEntry& a, const RecordingEntry& b) { return a.name < b.name; });
  if (otherNames) std::sort(otherNames->begin(), otherNames->end());
  return entries;
}

// With 23 names the first 20 are written, followed by " and 3 more".
std::string ListOfNames(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i) list += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamesListed) list += " and " + std::to_string(names.size() - kNamesListed) + " more";
  return list;
}

// Builds the error and leaves the throwing to LogsOfFolder. It is meant for a recording without
// logs: only then do two empty lists prove that the folder is empty.
RecordingError NoLogIn(const std::string& folder, const RecordingLogs& recording,
                       const std::vector<std::string>& otherNames) {
  std::string message =
      folder + ": no raw log (logs are the files whose names begin with a lowercase \"r\" and that can be logs)";
  if (recording.passedOver.empty() && otherNames.empty()) message += "; the folder is empty";
  const std::string passedOver = DescribePassedOver(folder, recording.passedOver);
  if (!passedOver.empty()) message += "; " + passedOver;
  if (!otherNames.empty()) {
    message += "; passed over as not beginning with a lowercase \"r\": " + ListOfNames(otherNames);
  }
  return RecordingError(ErrorKind::kMissingInput, message);
}

}  // namespace

std::string DescribeOverlaps(const std::string& folder, const std::vector<OverlappingLogs>& overlaps) {
  if (overlaps.empty()) return "";
  std::string pairs;
  for (std::size_t i = 0; i < overlaps.size() && i < kNamesListed; ++i) {
    pairs += (i == 0 ? "" : ", ") + overlaps[i].first + " and " + overlaps[i].second;
  }
  if (overlaps.size() > kNamesListed) pairs += " and " + std::to_string(overlaps.size() - kNamesListed) + " more";
  return folder + ": the times of " + pairs + " overlap (a copy of a log?)";
}

void RefuseOverlaps(const std::string& folder, const RecordingLogs& recording) {
  if (recording.overlaps.empty()) return;
  // The folder's logs but the later name of each pair (r0004.bak beside
  // r0004): what passed the folder's rule, so that naming them works.
  std::string take;
  for (const RecordingEntry& log : recording.logs) {
    const bool copy = std::any_of(recording.overlaps.begin(), recording.overlaps.end(),
                                  [&](const OverlappingLogs& pair) { return pair.second == log.name; });
    if (!copy) take += " " + log.path;
  }
  throw RecordingError(ErrorKind::kUnusableData, DescribeOverlaps(folder, recording.overlaps) +
                                                     ", so the recording would count that time twice; name the "
                                                     "logs to take one by one instead of the folder, such as:" +
                                                     take);
}

// Something must stand before the ending: "r.csv" is an output name, ".csv" alone is not. Case
// counts, so "r1.CSV" is none.
bool IsOutputName(std::string_view name) {
  return std::any_of(std::begin(kOutputEndings), std::end(kOutputEndings),
                     [&](std::string_view ending) { return name.size() > ending.size() && name.ends_with(ending); });
}

std::vector<RecordingEntry> ListRecording(const std::string& folder) { return ListFolder(folder, nullptr); }

// Keeps the order of the entries in both logs and passedOver.
RecordingLogs SelectLogs(const std::vector<RecordingEntry>& entries) {
  RecordingLogs selected;
  std::vector<Span> spans;
  for (const RecordingEntry& entry : entries) {
    Examined examined = Examine(entry);
    if (!examined.whyNoLog.empty()) {
      selected.passedOver.push_back({entry, std::move(examined.whyNoLog)});
      continue;
    }
    // The index is taken before the push below, when the size is still the position this log will
    // get.
    if (examined.timed) spans.push_back({selected.logs.size(), examined.earliest, examined.latest});
    selected.logs.push_back(entry);
  }
  selected.overlaps = FindOverlaps(selected.logs, std::move(spans));
  return selected;
}

RecordingLogs LogsOfFolder(const std::string& folder) {
  // Gathered only for the message when no log is left.
  std::vector<std::string> otherNames;
  RecordingLogs recording = SelectLogs(ListFolder(folder, &otherNames));
  if (recording.logs.empty()) throw NoLogIn(folder, recording, otherNames);
  return recording;
}

namespace {

// A log named by its path must open as a regular file; else the error says
// why in a person's words (a FIFO or a device is told as such, never waited
// on), before a reader would refuse it in general terms.
void CheckNamedLog(const std::string& path) {
  std::error_code error;
  if (fs::status(path, error).type() == fs::file_type::not_found) {
    throw RecordingError(ErrorKind::kMissingInput, path + ": no such log or folder");
  }
  OpenInput(path);
  // A size the readers refuse they tell in their own words.
  if (RawLogProblem(path)) return;
  if (auto problem = NamedLogProblem(path)) throw *std::move(problem);
}

}  // namespace

std::optional<RecordingError> NamedLogProblem(const std::string& path) {
  // What cannot be opened, or has no usable size, is told as the readers tell it.
  if (auto problem = RawLogProblem(path)) return problem;
  const Examined examined = ExamineBytes({NameOfPath(path), path, true});
  if (examined.whyNoLog.empty()) return std::nullopt;
  return RecordingError(ErrorKind::kUnusableData, path + ": not a raw log: " + examined.whyNoLog);
}

RecordingLogs LogsOfInput(const std::string& logOrFolder) {
  std::error_code error;
  // A failed lookup also answers false here, so a missing path reaches CheckNamedLog and is
  // reported there.
  if (!fs::is_directory(logOrFolder, error)) {
    CheckNamedLog(logOrFolder);
    return {{{NameOfPath(logOrFolder), logOrFolder, true}}, {}, {}};
  }
  RecordingLogs recording = LogsOfFolder(logOrFolder);
  RefuseOverlaps(logOrFolder, recording);
  return recording;
}

// The checks follow a fixed order, which decides the error reported when several apply: the same
// text twice, a log that cannot be opened, a folder, then two names of one file. Sorting first
// puts equal paths side by side for adjacent_find.
std::vector<std::string> NamedLogs(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  if (const auto twice = std::adjacent_find(paths.begin(), paths.end()); twice != paths.end()) {
    throw RecordingError(ErrorKind::kBadArgument, *twice + ": a log is given twice");
  }
  // What is missing comes first: "a b missing" meant three folders.
  const auto isFolder = [](const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
  };
  for (const std::string& path : paths) {
    // Folders are skipped, not refused, so that a missing path later in the order is still
    // reported before them.
    if (!isFolder(path)) CheckNamedLog(path);
  }
  if (const auto folder = std::find_if(paths.begin(), paths.end(), isFolder); folder != paths.end()) {
    throw RecordingError(ErrorKind::kBadArgument, *folder + " is a folder: give one folder, or logs only");
  }
  // Two spellings of one file ("r0001", "./r0001", a link) would read its time twice.
  std::map<std::pair<dev_t, ino_t>, std::string> pathOf;
  for (const IdentifiedInput& log : IdentifyInputs(paths)) {
    // An inode number is unique only within its device, so the key needs both. emplace leaves an
    // existing entry alone, so named->second is the earlier path of the two.
    const auto [named, fresh] = pathOf.emplace(std::pair(log.identity.device, log.identity.inode), log.path);
    if (!fresh) {
      throw RecordingError(ErrorKind::kBadArgument,
                           named->second + " and " + log.path + " name the same log: a log is given twice");
    }
  }
  return paths;
}

std::vector<std::string> PathsOf(const std::vector<RecordingEntry>& logs) {
  std::vector<std::string> paths;
  paths.reserve(logs.size());
  for (const RecordingEntry& log : logs) paths.push_back(log.path);
  return paths;
}

bool MayHaveBeenLog(const PassedOver& passedOver) {
  return passedOver.entry.regularFile && !IsOutputName(passedOver.entry.name);
}

// Unlike ListOfNames this has no limit: each entry is written with its reason, as in "d: passed
// over as no log: r1.csv (named as an output, never a log)".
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
  // Walking backwards lets next hold the nearest readable log after i, so each file is checked
  // once. With r1, a broken r2 and r3, the companions are r3, r3 and "": the broken log gets one
  // but never becomes one.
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

// "data/r0001" gives "data" and "/r0001" gives "/", where cutting at the slash would leave an
// empty name.
std::string FolderOfLog(const std::string& logPath) {
  const std::size_t slash = logPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : logPath.substr(0, slash);
}

// "data/" gives "data". The loop leaves a lone "/" standing, for which the result is empty.
std::string NameOfPath(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace varnstead::recording
