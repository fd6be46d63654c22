// The recording start scan, and Engine::DetermineIdentifier on the real file
// system and clock.
#include "discovery/recording_start_scan.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "format/recording_start.hpp"
#include "platform/clock.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::discovery {
namespace {

using format::kNoRecordingStart;

// The listed names are joined to what precedes the pattern's first "*" (the
// folder path and its separator, when the pattern is as expected).
std::u16string FolderPrefix(const std::u16string& widePattern) {
  return widePattern.substr(0, widePattern.find(u'*'));
}

// The full paths of the entries that may be logs, in the order they are
// read. Files and folders alike: a folder simply fails to open later.
// u16string compares its code units as unsigned 16-bit numbers, the shorter
// first on a common beginning, so r1 comes before r10 before r9.
std::vector<std::u16string> CandidateLogPaths(const std::u16string& widePattern,
                                              const platform::DirectoryLister& list) {
  const std::u16string prefix = FolderPrefix(widePattern);
  std::vector<std::u16string> paths;
  for (const std::u16string& name : list(widePattern)) {
    if (!name.empty() && name.front() == u'r') paths.push_back(prefix + name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Only the header of a log carries its start time; a log shorter than a
// header gives only the bytes it has.
std::string ReadHeaderText(platform::InputFile& log) {
  std::array<std::uint8_t, format::kHeaderSize> header{};
  const std::size_t bytesRead = log.Read(header);
  return format::HeaderText(std::span(header).first(bytesRead));
}

// A minimum after 2014 and before the scan began is trusted as the recording
// start. The starting value itself never is: before 2038 it is not below any
// clock, and past 2038 this keeps a folder whose first logs give no time
// from ending the scan before a later log gives one.
bool IsPlausibleStart(std::int32_t minimum, std::int64_t now) {
  return minimum != kNoRecordingStart && minimum > format::kPlausibleStartsAfter && std::int64_t{minimum} < now;
}

}  // namespace

std::int32_t ScanRecordingStart(const std::u16string& widePattern, std::int64_t now,
                                const platform::DirectoryLister& list, const WideFileOpener& open) {
  std::int32_t minimum = kNoRecordingStart;
  for (const std::u16string& path : CandidateLogPaths(widePattern, list)) {
    // One log open at a time: each closes at the end of its turn.
    std::optional<platform::InputFile> log = open(path);
    if (!log) continue;
    // Times past 2038 and the conversion's -1 read as 0 or less and do not count.
    const std::int32_t start = format::NarrowStartTime(format::ParseHeaderStartTime(ReadHeaderText(*log)));
    if (start > 0) minimum = std::min(minimum, start);
    if (IsPlausibleStart(minimum, now)) break;
  }
  return minimum;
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
