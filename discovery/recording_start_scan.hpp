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

#include "platform/directory_listing.hpp"
#include "platform/input_file.hpp"

namespace varnstead::discovery {

// How the scan opens a listed log by its wide path. The library passes
// InputFile::OpenWide; tests pass one that counts opens.
using WideFileOpener = std::function<std::optional<platform::InputFile>(const std::u16string& path)>;

// The scan of the folder that widePattern names (a folder path, a separator
// and a name pattern beginning with "*"), with now as the moment of the call
// in UTC seconds. Each listed name starting with lower-case "r" is joined to
// the pattern's part before its first "*"; the paths are read in ascending
// order of their code units, up to 512 bytes each, until the smallest start
// time so far lies after 2014-01-01T00:00:00Z and before now. Start times
// count through their low 32 bits, and only when those are positive. Returns
// that smallest time, or format::kNoRecordingStart when no log gave one.
std::int32_t ScanRecordingStart(const std::u16string& widePattern, std::int64_t now,
                                const platform::DirectoryLister& list, const WideFileOpener& open);

}  // namespace varnstead::discovery

#endif  // VARNSTEAD_DISCOVERY_RECORDING_START_SCAN_HPP
