/*
 * Words the verdict on a header's start time, and gets a recording's start by handing a folder or
 * a list of logs to the discovery scans. Both start functions ask for the kUntilPlausible extent
 * and keep only the recordingStart of the account.
 */
#include "recording/recording_start.hpp"

namespace varnstead::recording {

using varnstead::format::StartTimeVerdict;

// Gives "" for a usable time, so an empty result means there is nothing to explain.
std::string WhyNoStartTime(const varnstead::format::HeaderStartTime& start) {
  switch (start.verdict) {
    case StartTimeVerdict::kTime: return "";
    case StartTimeVerdict::kNoField: return "no start-time field (no backslash followed by a comma)";
    case StartTimeVerdict::kWrongFieldLength:
      return "the start-time field has " + std::to_string(start.field ? start.field->size() : 0) +
             " characters, not " + std::to_string(varnstead::format::kStartTimeFieldLength);
    case StartTimeVerdict::kYear2013: return "the start-time field gives the year 2013, which does not count";
    case StartTimeVerdict::kUnrepresentable: return "the start-time field gives no time from 1970 to 3000";
  }
  return "";
}

varnstead::discovery::ScanAccount ScanRecording(const std::string& folder,
                                                varnstead::discovery::ScanExtent extent) {
  // An empty path names no folder (the engine would take the working one).
  if (folder.empty()) return {};
  // The folder and the name pattern go apart, so any folder name works.
  return varnstead::discovery::ScanFolder(folder, "*", extent);
}

// For an empty path nothing is scanned, and the start is that of a default account.
std::int32_t RecordingStartOf(const std::string& folder) {
  return ScanRecording(folder, varnstead::discovery::ScanExtent::kUntilPlausible).recordingStart;
}

// Considers only the logs given, whatever else their folders hold.
std::int32_t RecordingStartAmong(const std::vector<std::string>& logs) {
  return varnstead::discovery::ScanLogs(logs, varnstead::discovery::ScanExtent::kUntilPlausible).recordingStart;
}

}  // namespace varnstead::recording
