// The recording start: the earliest start time among the headers of the logs
// in a recording's folder. The logs are the entries whose names begin with
// "r"; they are read in name order, and the scan stops as soon as the
// earliest time so far is plausible, so a folder whose first log carries a
// sound time costs one header read.
#ifndef VARNSTEAD_DISCOVERY_RECORDING_START_SCAN_HPP
#define VARNSTEAD_DISCOVERY_RECORDING_START_SCAN_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/header_start_time.hpp"
#include "format/recording_start.hpp"
#include "platform/directory_listing.hpp"
#include "platform/input_file.hpp"

namespace varnstead::discovery {

// How the scan opens a listed log by its wide path. The library passes
// InputFile::OpenWide; tests pass one that counts opens.
using WideFileOpener = std::function<std::optional<platform::InputFile>(const std::u16string& path)>;

// Where the scan looks: the pattern the folder is listed with, and what each
// listed name is joined to for its path.
struct ScanLocation {
  std::u16string listingPattern;
  std::u16string pathPrefix;
};

// As the exported scan takes its pattern (a folder path, a separator and a
// name pattern beginning with "*"): names are joined to the part before the
// pattern's first "*", so "folder/r*" joins them to "folder/r".
ScanLocation LocationOfPattern(const std::u16string& widePattern);

// A folder and a name pattern given apart, so that a folder whose path holds
// a "*" is found too. An empty folder is the working folder.
ScanLocation LocationInFolder(const std::u16string& folder, const std::u16string& namePattern);

// What the scan did with one entry whose name begins with "r".
struct ScannedLog {
  std::u16string name;
  std::u16string path;
  bool readByScan = false;  // reached before the scan stopped (whether or not it opened)
  bool opened = false;      // opened as a file; start is its header's reading
  format::HeaderStartTime start{format::StartTimeVerdict::kNoField, std::nullopt, 0};
};

struct ScanAccount {
  std::vector<ScannedLog> logs;              // in the order the scan reads them
  std::optional<std::size_t> stoppedAfter;   // the log after which the minimum was plausible
  std::int32_t recordingStart = format::kNoRecordingStart;
};

// The start time as the scan counts it: its low 32 bits, read as signed,
// and only when positive. Empty for the refusals' 0, the conversion's -1 and
// times past 2038-01-19T03:14:07Z that read negative.
std::optional<std::int32_t> CountedStartTime(const format::HeaderStartTime& start);

enum class ScanExtent {
  kUntilPlausible,  // as the scan reads: nothing after the stop is opened
  kEveryLog,        // the logs after the stop are opened too, to show their headers
};

// The scan of location with now as the moment of the call in UTC seconds.
// Each listed name starting with lower-case "r" is joined to the location's
// prefix; the paths are read in ascending order of their code units, up to
// 512 bytes each, until the smallest start time so far lies after
// 2014-01-01T00:00:00Z and before now. Start times count through their low
// 32 bits, and only when those are positive. The recording start is that
// smallest time, or format::kNoRecordingStart when no log gave one; logs read
// past the stop (kEveryLog) never change it.
ScanAccount AccountForScan(const ScanLocation& location, std::int64_t now, const platform::DirectoryLister& list,
                           const WideFileOpener& open, ScanExtent extent);

// The same rule over logs given one by one, read in the order given: the
// logs named on a command line rather than listed from a folder.
ScanAccount AccountForLogs(std::vector<ScannedLog> logs, std::int64_t now, const WideFileOpener& open,
                           ScanExtent extent);

// The recording start alone, for the pattern the exported scan takes.
std::int32_t ScanRecordingStart(const std::u16string& widePattern, std::int64_t now,
                                const platform::DirectoryLister& list, const WideFileOpener& open);

// The scan of folder (a narrow path as the host passes it) for names that
// namePattern matches, on the platform's own folders, files and clock.
ScanAccount ScanFolder(const std::string& folder, const std::string& namePattern, ScanExtent extent);

// The scan of the logs at paths (narrow, in that order), on the platform's
// own files and clock. Each log's name is its path.
ScanAccount ScanLogs(const std::vector<std::string>& paths, ScanExtent extent);

}  // namespace varnstead::discovery

#endif  // VARNSTEAD_DISCOVERY_RECORDING_START_SCAN_HPP
