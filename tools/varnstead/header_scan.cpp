/*
 * Walks a recording folder in listing order, decodes the start time in each log's header and works
 * out at which log a search for the earliest plausible time ends. AccountForScan drives the rest:
 * a regular file's opening bytes become text, the text becomes a HeaderStartTime, and its narrowed
 * seconds feed a running minimum. Logs past the stop are still decoded for display, but no longer
 * touch that minimum.
 */
#include "header_scan.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>

#include "format/header_start_time.hpp"
#include "log_format.hpp"

namespace varnstead_tool {
namespace {

constexpr std::size_t kStartFieldLength = 31;
constexpr std::int32_t kNoStartTime = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kPlausibilityFloor = 1'388'534'400;  // 2014-01-01T00:00:00Z

std::optional<std::string> ReadHeaderTextOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::array<std::uint8_t, log_format::kHeaderSize> header{};
  file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  // A file shorter than the buffer sets the stream's fail state, yet gcount still holds the bytes
  // that arrived, so a short log yields its short text and not nullopt.
  const auto got = static_cast<std::size_t>(file.gcount());
  return HeaderText(std::span<const std::uint8_t>(header.data(), got));
}

}  // namespace

std::string HeaderText(std::span<const std::uint8_t> header) {
  std::string text;
  for (const std::uint8_t byte : header) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

HeaderStartTime ReadHeaderStartTime(const std::string& headerText) {
  HeaderStartTime result;
  const std::size_t backslash = headerText.find('\\');
  const std::size_t comma = headerText.find(',');
  // Refusing a comma ahead of the backslash also keeps the unsigned length below from wrapping.
  if (backslash == std::string::npos || comma == std::string::npos || comma < backslash) {
    result.why = "no start-time field (no backslash followed by a comma)";
    return result;
  }
  const std::string field = headerText.substr(backslash + 1, comma - backslash - 1);
  result.field = field;
  // Must precede the tests of characters 4 and 5, which a shorter field might not have.
  if (field.size() != kStartFieldLength) {
    result.why = "the start-time field has " + std::to_string(field.size()) + " characters, not 31";
    return result;
  }
  if (field[4] == '1' && field[5] == '3') {
    result.why = "the start-time field gives the year 2013, which does not count";
    return result;
  }
  result.seconds = varnstead::format::ParseHeaderStartTime(headerText);
  if (result.seconds == -1) result.why = "the start-time field gives no time from 1970 to 3000";
  return result;
}

std::int32_t NarrowStartTime(std::int64_t seconds) {
  // Keeps the low 32 bits: 2147483648 becomes -2147483648, and 4294967297 becomes 1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
}

ScanAccount AccountForScan(const std::string& folder, std::int64_t now) {
  ScanAccount account;
  std::int32_t minimum = kNoStartTime;
  for (const RecordingEntry& entry : ListRecording(folder)) {
    ScannedLog log;
    log.entry = entry;
    log.readByScan = !account.stoppedAfter.has_value();
    // A folder or device does not open as a log, and reading one could block.
    const std::optional<std::string> text = entry.regularFile ? ReadHeaderTextOf(entry.path) : std::nullopt;
    log.opened = text.has_value();
    if (log.opened) log.start = ReadHeaderStartTime(*text);
    if (log.readByScan && log.opened) {
      const std::int32_t start = NarrowStartTime(log.start.seconds);
      // The minimum can only fall, so once it is at or below the floor no later log can stop the
      // scan.
      if (start > 0) minimum = std::min(minimum, start);
      // Past 2038 the starting value itself would pass the test, so the scan
      // also asks that some log gave a time.
      if (minimum != kNoStartTime && minimum > kPlausibilityFloor && std::int64_t{minimum} < now) {
        account.stoppedAfter = entry.name;
      }
    }
    account.logs.push_back(std::move(log));
  }
  return account;
}

}  // namespace varnstead_tool
