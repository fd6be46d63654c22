/*
 * Finds what to call a recording and what its unit says of itself. The name comes from the path
 * alone, by way of the folder a log lies in; the unit's words come from the log headers, read in
 * order until one has words around its start-time field. A log that cannot be opened is stepped
 * over.
 */
#include "recording/recording_identity.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "platform/input_file.hpp"

namespace varnstead::recording {
namespace {

namespace fs = std::filesystem;

// The result is a view into text, so text must outlive it; DescribeUnit copies it into strings at
// once.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<std::string> HeaderTextOf(const std::string& log) {
  std::optional<platform::InputFile> file = platform::InputFile::Open(log);
  if (!file) return std::nullopt;
  std::array<std::uint8_t, format::kHeaderSize> header{};
  const std::size_t read = file->Read(header);
  // Passes on only the bytes read, so a short file does not add the array's zeros to the text.
  return format::HeaderText(std::span<const std::uint8_t>(header.data(), read));
}

}  // namespace

std::string RecordingName(const std::string& logOrFolder) {
  std::error_code error;
  fs::path absolute = fs::absolute(logOrFolder, error);
  if (error) absolute = logOrFolder;
  absolute = absolute.lexically_normal();
  // Normalizing "/w/dir/.." leaves "/w/", which has no file name; its parent path "/w" then yields
  // "w".
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  // The root has no last part; a person calls it by its one letter.
  if (absolute == absolute.root_path()) return absolute.root_path().string();
  return absolute.filename().string();
}

UnitDescription DescribeUnit(const std::string& headerText) {
  using format::StartTimeVerdict;
  const StartTimeVerdict verdict = format::ReadHeaderStartTime(headerText).verdict;
  if (verdict == StartTimeVerdict::kNoField || verdict == StartTimeVerdict::kWrongFieldLength) return {};
  const std::string_view text = headerText;
  const std::size_t backslash = text.find('\\');
  const std::size_t comma = text.find(',');
  // Without a line break before the backslash, the unit's words start with the text itself.
  const std::size_t lineStart = text.find_last_of("\r\n", backslash);
  const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  const std::string_view after = text.substr(comma + 1);
  return {std::string(Trimmed(text.substr(from, backslash - from))),
          std::string(Trimmed(after.substr(0, after.find_first_of("\r\n"))))};
}

RecordingIdentity IdentifyRecording(const std::string& logOrFolder, const std::vector<std::string>& logs) {
  std::error_code error;
  const fs::path input(logOrFolder);
  RecordingIdentity identity;
  const bool folder = fs::is_directory(input, error);
  // A bare "r0001" has no parent path; "." stands in, and RecordingName makes it the working
  // folder's name.
  identity.name = RecordingName(folder                             ? logOrFolder
                                : input.parent_path().empty() ? std::string(".")
                                                               : input.parent_path().string());
  for (const std::string& log : logs) {
    const std::optional<std::string> text = HeaderTextOf(log);
    if (!text) continue;
    identity.unit = DescribeUnit(*text);
    // A field with no words on either side looks the same as none, so the search goes on.
    if (identity.unit != UnitDescription{}) break;
  }
  return identity;
}

}  // namespace varnstead::recording
