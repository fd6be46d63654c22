// The recording start scan, and Engine::DetermineIdentifier on the real file
// system and clock.
#include "discovery/recording_start_scan.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "format/raw_log.hpp"
#include "platform/clock.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::discovery {
namespace {

// The entries that may be logs, in the order they are read. Files and
// folders alike: a folder simply fails to open later. u16string compares its
// code units as unsigned 16-bit numbers, the shorter first on a common
// beginning, so r1 comes before r10 before r9; all paths share the prefix,
// so this is the order of the names.
std::vector<ScannedLog> CandidateLogs(const ScanLocation& location, const platform::DirectoryLister& list) {
  std::vector<ScannedLog> logs;
  for (std::u16string& name : list(location.listingPattern)) {
    if (name.empty() || name.front() != u'r') continue;
    ScannedLog log;
    log.path = location.pathPrefix + name;
    log.name = std::move(name);
    logs.push_back(std::move(log));
  }
  std::sort(logs.begin(), logs.end(), [](const ScannedLog& a, const ScannedLog& b) { return a.path < b.path; });
  return logs;
}

// Only the header of a log carries its start time; a log shorter than a
// header gives only the bytes it has.
std::string ReadHeaderText(platform::InputFile& log) {
  std::array<std::uint8_t, format::kHeaderSize> header{};
  const std::size_t bytesRead = log.Read(header);
  return format::HeaderText(std::span(header).first(bytesRead));
}

// One log open at a time: each closes at the end of its turn.
void ReadStartTime(ScannedLog& log, const WideFileOpener& open) {
  std::optional<platform::InputFile> file = open(log.path);
  if (!file) return;
  log.opened = true;
  log.start = format::ReadHeaderStartTime(ReadHeaderText(*file));
}

// A minimum after 2014 and before the scan began is trusted as the recording
// start. The starting value itself never is: before 2038 it is not below any
// clock, and past 2038 this keeps a folder whose first logs give no time
// from ending the scan before a later log gives one.
bool IsPlausibleStart(std::int32_t minimum, std::int64_t now) {
  return minimum != format::kNoRecordingStart && minimum > format::kPlausibleStartsAfter &&
         std::int64_t{minimum} < now;
}

}  // namespace

std::optional<std::int32_t> CountedStartTime(const format::HeaderStartTime& start) {
  const std::int32_t narrowed = format::NarrowStartTime(start.seconds);
  if (narrowed <= 0) return std::nullopt;
  return narrowed;
}

ScanLocation LocationOfPattern(const std::u16string& widePattern) {
  return {widePattern, widePattern.substr(0, widePattern.find(u'*'))};
}

ScanLocation LocationInFolder(const std::u16string& folder, const std::u16string& namePattern) {
  const std::u16string prefix = platform::FolderPrefix(folder);
  return {prefix + namePattern, prefix};
}

ScanAccount AccountForScan(const ScanLocation& location, std::int64_t now, const platform::DirectoryLister& list,
                           const WideFileOpener& open, ScanExtent extent) {
  return AccountForLogs(CandidateLogs(location, list), now, open, extent);
}

ScanAccount AccountForLogs(std::vector<ScannedLog> logs, std::int64_t now, const WideFileOpener& open,
                           ScanExtent extent) {
  ScanAccount account;
  account.logs = std::move(logs);
  for (std::size_t i = 0; i < account.logs.size(); ++i) {
    ScannedLog& log = account.logs[i];
    const bool stopped = account.stoppedAfter.has_value();
    if (stopped && extent == ScanExtent::kUntilPlausible) break;
    ReadStartTime(log, open);
    if (stopped) continue;
    log.readByScan = true;
    if (!log.opened) continue;  // nothing recorded, no stop test
    if (const auto start = CountedStartTime(log.start)) {
      account.recordingStart = std::min(account.recordingStart, *start);
    }
    if (IsPlausibleStart(account.recordingStart, now)) account.stoppedAfter = i;
  }
  return account;
}

std::int32_t ScanRecordingStart(const std::u16string& widePattern, std::int64_t now,
                                const platform::DirectoryLister& list, const WideFileOpener& open) {
  return AccountForScan(LocationOfPattern(widePattern), now, list, open, ScanExtent::kUntilPlausible)
      .recordingStart;
}

ScanAccount ScanFolder(const std::string& folder, const std::string& namePattern, ScanExtent extent) {
  const ScanLocation location =
      LocationInFolder(platform::WidenSearchPattern(folder), platform::WidenSearchPattern(namePattern));
  return AccountForScan(location, platform::CurrentUtcSeconds(), platform::ListDirectory,
                        platform::InputFile::OpenWide, extent);
}

ScanAccount ScanLogs(const std::vector<std::string>& paths, ScanExtent extent) {
  std::vector<ScannedLog> logs;
  for (const std::string& path : paths) {
    ScannedLog log;
    log.path = platform::WidenSearchPattern(path);
    log.name = log.path;
    logs.push_back(std::move(log));
  }
  return AccountForLogs(std::move(logs), platform::CurrentUtcSeconds(), platform::InputFile::OpenWide, extent);
}

}  // namespace varnstead::discovery

namespace Varnstead {

std::int32_t Engine::DetermineIdentifier(std::string searchPattern) {
  const std::u16string widePattern = varnstead::platform::WidenSearchPattern(searchPattern);
  // Read once, before the listing: every log of the scan is judged against
  // the same moment.
  const std::int64_t now = varnstead::platform::CurrentUtcSeconds();
  return varnstead::discovery::ScanRecordingStart(widePattern, now, varnstead::platform::ListDirectory,
                                                  varnstead::platform::InputFile::OpenWide);
}

}  // namespace Varnstead
