// A recording as the people who hold one see it: the entries of a folder
// whose names begin with "r", in byte order of their names, which of them
// are taken for the recording's logs and why the others are passed over,
// each log's companion and the name of its output. The tool and the Python
// package both take, chain and name a recording's logs through these.
//
// The engine's own scan of a folder (the recording start) is another rule
// and stays as it is: it reads every entry whose name begins with "r".
#ifndef VARNSTEAD_RECORDING_RECORDING_FOLDER_HPP
#define VARNSTEAD_RECORDING_RECORDING_FOLDER_HPP

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recording_error.hpp"

#include "varnstead/engine.hpp"

namespace varnstead::recording {

struct RecordingEntry {
  std::string name;
  std::string path;
  bool regularFile = false;
};

// Throws RecordingError kMissingInput when the folder is missing, is not a
// folder, has a path too long or cannot be listed.
std::vector<RecordingEntry> ListRecording(const std::string& folder);

struct PassedOver {
  RecordingEntry entry;
  std::string why;
};

// Two logs whose record times overlap, by name: read together they would
// count the same time twice (a copy such as r0004.bak beside r0004).
struct OverlappingLogs {
  std::string first;
  std::string second;
};

struct RecordingLogs {
  std::vector<RecordingEntry> logs;
  std::vector<PassedOver> passedOver;
  std::vector<OverlappingLogs> overlaps;
};

// The outputs of the tool and the package, by the ends of their names: such a
// file is never a log, though a converted stream keeps the log's header.
bool IsOutputName(std::string_view name);

// The entries that can be logs: regular files that open, not named as an
// output, of a usable size (513 to 2147483646 bytes), whose header text
// carries the device's start-time field (a backslash, 31 characters and a
// comma), whatever time it gives, and whose first record, if any, begins with
// a time (hhmmssffddmmyy in digits, a real time of day and date). The others
// (a readme.txt, a folder, a file cut short, r0001.compact) are passed over,
// with the reason. Logs whose times overlap are listed in overlaps.
RecordingLogs SelectLogs(const std::vector<RecordingEntry>& entries);

// Why a file named as a log is none, by the rule SelectLogs applies to the
// bytes of a folder's entries (kUnusableData: "PATH: not a raw log: no
// start-time field in its header"), or RawLogProblem's error (no usable
// size, cannot be opened); nothing for a log. Its name is not looked at:
// a person named it. No option lifts it.
std::optional<RecordingError> NamedLogProblem(const std::string& path);

// A folder's logs as every command that takes a folder for one recording
// takes them. Throws RecordingError kMissingInput when the folder cannot be
// listed or no log is left (naming what was passed over, the entries whose
// names do not begin with "r" too).
RecordingLogs LogsOfFolder(const std::string& folder);

// One line naming the logs whose times overlap, or "" when none do.
std::string DescribeOverlaps(const std::string& folder, const std::vector<OverlappingLogs>& overlaps);

// What reads a recording in time refuses: logs whose times overlap would
// count that time twice. Throws RecordingError kUnusableData naming them and
// saying how to take the logs one by one instead. (A conversion is raw and
// takes no notice of time, so it only reports them.)
void RefuseOverlaps(const std::string& folder, const RecordingLogs& recording);

// The logs a path names, for every reader of a recording in time (the tool's
// analysis commands and the Python package alike): a path that is no folder
// is one log, refused as the folder's rule would pass it over; a
// folder's logs are LogsOfFolder(folder), refused when two overlap. Throws
// RecordingError kMissingInput when the path does not exist or a log cannot
// be opened as a regular file (OpenInput's words: a FIFO, a device, no
// permission), kUnusableData for a file that is no log (NamedLogProblem),
// and the errors of LogsOfFolder and RefuseOverlaps.
RecordingLogs LogsOfInput(const std::string& logOrFolder);

// Logs named one by one, as every reader of a recording in time takes them:
// the recording as told, in order of their paths (byte order), with no look
// at their times. Throws RecordingError kBadArgument for a path given twice,
// then kMissingInput or kUnusableData as LogsOfInput does for a log that is
// no folder, then kBadArgument for a folder among them or two paths that
// name one file.
std::vector<std::string> NamedLogs(std::vector<std::string> paths);

// The paths of the logs, in their order.
std::vector<std::string> PathsOf(const std::vector<RecordingEntry>& logs);

// An entry passed over that may have been meant as a log: a regular file
// not named as an output (a log cut short, one whose header is garbage, one
// gone before it was read), which a recording's account counts; a folder or
// r0001.compact is none.
bool MayHaveBeenLog(const PassedOver& passedOver);

// One line naming the entries passed over and why, or "" when there are none.
std::string DescribePassedOver(const std::string& folder, const std::vector<PassedOver>& passedOver);

// Each log's companion, in the order given: the next log that can be read as
// one (a file that is no log never lends its first sample); "" for the last.
std::vector<std::string> CompanionsOf(const std::vector<std::string>& logs);

// The name of a log's output: "r0001" gives "r0001.full" or "r0001.compact".
std::string ConvertedName(const std::string& logName, Varnstead::DataLevel level);

// "FOLDER/*", the pattern DetermineIdentifier takes.
std::string SearchPattern(const std::string& folder);

// The folder a log lies in ("." for a bare name).
std::string FolderOfLog(const std::string& logPath);

// The last part of a path as written: a log's file name. A recording's name
// is RecordingName's.
std::string NameOfPath(const std::string& path);

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_RECORDING_FOLDER_HPP
