// A recording as the engine sees it: the entries of a folder whose names
// begin with "r", in byte order of their names, which of them are taken for
// the recording's logs, each log's companion and the name of its output. The
// tool and the Python package both take, chain and name a recording's logs
// through these.
#ifndef VARNSTEAD_RECORDING_RECORDING_FOLDER_HPP
#define VARNSTEAD_RECORDING_RECORDING_FOLDER_HPP

#include <string>
#include <vector>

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

struct RecordingLogs {
  std::vector<RecordingEntry> logs;
  std::vector<PassedOver> passedOver;
};

// The entries that can be logs: regular files that open, of a usable size
// (513 to 2147483646 bytes) and whose header text carries the device's
// start-time field (a backslash, 31 characters and a comma), whatever time it
// gives. The others (a readme.txt, a folder, a file cut short) are passed
// over, with the reason.
RecordingLogs SelectLogs(const std::vector<RecordingEntry>& entries);

// The logs a path names, for every reader of a recording (the tool's analysis
// commands and the Python package alike): a path that is no folder is one log,
// taken as named so that reading it fails loudly if it is none; a folder's
// logs are SelectLogs(ListRecording(folder)). Throws RecordingError
// kMissingInput when the path does not exist, the folder cannot be listed or
// it holds no log.
RecordingLogs LogsOfInput(const std::string& logOrFolder);

// The paths of the logs, in their order.
std::vector<std::string> PathsOf(const std::vector<RecordingEntry>& logs);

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

// The last part of a path.
std::string NameOfPath(const std::string& path);

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_RECORDING_FOLDER_HPP
