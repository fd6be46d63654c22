// The recording start scan, retold for a person. The engine answers with one
// number; `identify --verbose` also shows each log's own header start time
// and which logs the scan read. This module reads headers the way the scan
// does (up to 512 bytes, the text up to the first NUL, the start-time field
// between the first backslash and the first comma) and follows the same
// order and stop rule. The number the tool prints is always the engine's.
#ifndef VARNSTEAD_TOOL_HEADER_SCAN_HPP
#define VARNSTEAD_TOOL_HEADER_SCAN_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recording_folder.hpp"

namespace varnstead_tool {

struct HeaderStartTime {
  std::optional<std::string> field;  // the text between the first backslash and the first comma
  std::int64_t seconds = 0;          // 0: no usable start time; -1: not representable
  std::string why;                   // for a person, when seconds is 0 or -1
};

// The header's text: its bytes up to the first NUL, or all of them.
std::string HeaderText(std::span<const std::uint8_t> header);

// The start time a header text carries, decoded as the scan decodes it.
HeaderStartTime ReadHeaderStartTime(const std::string& headerText);

// The scan counts a start time only when its low 32 bits, read as signed,
// are positive.
std::int32_t NarrowStartTime(std::int64_t seconds);

struct ScannedLog {
  RecordingEntry entry;
  bool opened = false;
  HeaderStartTime start;
  bool readByScan = false;
};

struct ScanAccount {
  std::vector<ScannedLog> logs;
  std::optional<std::string> stoppedAfter;  // the log after which the minimum was plausible
};

// Reads the header of every entry whose name begins with "r" and marks those
// the scan reads with the clock at `now`.
ScanAccount AccountForScan(const std::string& folder, std::int64_t now);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_HEADER_SCAN_HPP
