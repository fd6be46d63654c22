/*
 * Builds the rows that time the recording start scan on two folders, one whose first log gives a
 * start time and one where no log does. Each scan row follows a row that does only the file system
 * work, so the two times can be read side by side. Building the rows runs nothing: they hold
 * lambdas with their own copies of the folder names.
 */
#include "identify_measurements.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "format/raw_log.hpp"
#include "format/recording_start.hpp"
#include "platform/input_file.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kNoStartTime = format::kNoRecordingStart;

// What any scan must do first: the names that begin with "r", in order.
std::vector<std::string> ListLogs(const std::string& folder) {
  std::vector<std::string> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == 'r') paths.push_back(folder + "/" + name);
  }
  // directory_iterator promises no order, so without the sort the logs could be opened in another
  // order on another folder.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::uint64_t ReadEveryHeader(const std::string& folder) {
  std::uint64_t headers = 0;
  std::array<std::uint8_t, format::kHeaderSize> header{};
  for (const std::string& path : ListLogs(folder)) {
    std::optional<platform::InputFile> file = platform::InputFile::Open(path);
    // A file that cannot be opened or is empty is left out of the count; one shorter than a header
    // still counts.
    if (file && file->Read(header) > 0) ++headers;
  }
  return headers;
}

std::uint64_t Scan(const std::string& folder) {
  // A row's expected start goes through the same cast, so even a negative time would compare
  // equal.
  return static_cast<std::uint64_t>(Varnstead::Engine::DetermineIdentifier(folder + "/*"));
}

}  // namespace

std::vector<IdentifyRow> IdentifyMeasurements(const std::string& plausibleFolder,
                                              std::int64_t plausibleStart,
                                              const std::string& timelessFolder) {
  return {
      {{"listing of the folder", nullptr,
        [plausibleFolder](Keeper&) { return std::uint64_t{ListLogs(plausibleFolder).size()}; }},
       false,
       0},
      {{"DetermineIdentifier, first log plausible", nullptr,
        [plausibleFolder](Keeper&) { return Scan(plausibleFolder); }},
       true,
       static_cast<std::uint64_t>(plausibleStart)},
      {{"listing, then every header opened and read", nullptr,
        [timelessFolder](Keeper&) { return ReadEveryHeader(timelessFolder); }},
       false,
       0},
      {{"DetermineIdentifier, no log gives a time", nullptr,
        [timelessFolder](Keeper&) { return Scan(timelessFolder); }},
       true,
       kNoStartTime},
  };
}

}  // namespace varnstead::bench
