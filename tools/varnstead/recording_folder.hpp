// A recording as the engine sees it: the entries of a folder whose names
// begin with "r", in byte order of their names, and the search pattern that
// asks the engine for the folder's recording start.
#ifndef VARNSTEAD_TOOL_RECORDING_FOLDER_HPP
#define VARNSTEAD_TOOL_RECORDING_FOLDER_HPP

#include <string>
#include <vector>

namespace varnstead_tool {

struct RecordingEntry {
  std::string name;
  std::string path;
  bool regularFile = false;
};

// Throws ToolError 66 when the folder is missing, is not a folder or cannot
// be listed.
std::vector<RecordingEntry> ListRecording(const std::string& folder);

// "FOLDER/*", the pattern DetermineIdentifier takes.
std::string SearchPattern(const std::string& folder);

// The folder a log lies in ("." for a bare name).
std::string FolderOfLog(const std::string& logPath);

// The last part of a path.
std::string NameOfPath(const std::string& path);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_RECORDING_FOLDER_HPP
