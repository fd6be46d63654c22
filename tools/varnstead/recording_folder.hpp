// A recording as the engine sees it: the entries of a folder whose names
// begin with "r", in byte order of their names, and the search pattern that
// asks the engine for the folder's recording start. Also how `convert` takes
// a recording apart: which entries are its logs, each log's companion and
// the name of each output. The Python package builds these in too, so that
// its conversions are named and chained as the tool's are.
#ifndef VARNSTEAD_TOOL_RECORDING_FOLDER_HPP
#define VARNSTEAD_TOOL_RECORDING_FOLDER_HPP

#include <string>
#include <vector>

#include "varnstead/engine.hpp"

namespace varnstead_tool {

struct RecordingEntry {
  std::string name;
  std::string path;
  bool regularFile = false;
};

// Throws ToolError 66 when the folder is missing, is not a folder or cannot
// be listed.
std::vector<RecordingEntry> ListRecording(const std::string& folder);

// The logs `convert` takes from a recording folder: the paths of the regular
// files among ListRecording's entries, in its order. Throws as it does.
std::vector<std::string> RecordingLogPaths(const std::string& folder);

struct ChainedLog {
  std::string log;
  std::string companion;  // empty: none
};

// Logs in conversion order, each with the log after it as its companion,
// whose first sample ends the last compact record's path measure; the last
// log has none.
std::vector<ChainedLog> ChainLogs(const std::vector<std::string>& logs);

// The name of a log's output: "r0001" gives "r0001.full" or "r0001.compact".
std::string ConvertedName(const std::string& logName, Varnstead::DataLevel level);

// "FOLDER/*", the pattern DetermineIdentifier takes.
std::string SearchPattern(const std::string& folder);

// The folder a log lies in ("." for a bare name).
std::string FolderOfLog(const std::string& logPath);

// The last part of a path.
std::string NameOfPath(const std::string& path);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_RECORDING_FOLDER_HPP
