// The recording start as the engine finds it, and its reasons put into
// words for a person: why a header gives no start time, and what the scan
// did with each log of a folder. Nothing here reads a header or retells a
// rule of its own; every number and verdict is the engine's.
#ifndef VARNSTEAD_RECORDING_RECORDING_START_HPP
#define VARNSTEAD_RECORDING_RECORDING_START_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/recording_start_scan.hpp"
#include "format/header_start_time.hpp"

namespace varnstead::recording {

// Why a header gives no start time, for a person; empty when it gives one.
std::string WhyNoStartTime(const varnstead::format::HeaderStartTime& start);

// The engine's scan of folder (every entry, however the folder is named), with
// its account; kEveryLog also reads the headers of the logs after the stop.
varnstead::discovery::ScanAccount ScanRecording(const std::string& folder,
                                                varnstead::discovery::ScanExtent extent);

// The engine's recording start of folder, or format::kNoRecordingStart.
std::int32_t RecordingStartOf(const std::string& folder);

// The same rule over logs named one by one, read in the order given, or
// format::kNoRecordingStart.
std::int32_t RecordingStartAmong(const std::vector<std::string>& logs);

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_RECORDING_START_HPP
