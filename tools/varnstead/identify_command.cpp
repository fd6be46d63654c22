// varnstead identify: when a recording began, as the engine determines it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "format/recording_start.hpp"
#include "platform/directory_listing.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_start.hpp"
#include "tool_error.hpp"
#include "utc_text.hpp"

namespace varnstead_tool {

using varnstead::recording::ListRecording;
using varnstead::recording::ScanRecording;
using varnstead::recording::WhyNoStartTime;

namespace {

constexpr const char* kHelp =
    "usage: varnstead identify [options] FOLDER\n"
    "\n"
    "Prints when the recording in FOLDER began: UTC seconds and the ISO-8601 UTC\n"
    "time, on one line. The engine reads the headers of the files whose names\n"
    "begin with \"r\", in byte order of the names, and stops at the first log\n"
    "after which the earliest start time so far lies after 2014-01-01T00:00:00Z\n"
    "and before now; the recording start is that earliest time. This is the\n"
    "default time base of `varnstead convert --compact`.\n"
    "\n"
    "Options:\n"
    "  -v, --verbose   also list each log's own header start time and whether\n"
    "                  the scan read it\n"
    "  -h, --help      show this help\n"
    "\n"
    "Example:\n"
    "  $ varnstead identify examples/recording\n"
    "  1433145600 2015-06-01T08:00:00Z\n"
    "\n";

// The help option is listed here because this command parses its arguments itself and does not go
// through RunAnalysisCommand.
constexpr OptionRule kOptions[] = {{"verbose", 'v', false}, {"help", 'h', false}};

using varnstead::discovery::ScanAccount;
using varnstead::discovery::ScannedLog;

// Tells one log's outcome in words: not opened, no start time, or a time, with a remark when it
// does not count.
std::string DescribeStart(const ScannedLog& log) {
  if (!log.opened) {
    std::error_code error;
    // The file system is asked again here, only to choose the wording; the error code keeps a
    // failure from throwing.
    return std::filesystem::is_regular_file(varnstead::platform::NarrowPath(log.path), error)
               ? "cannot be opened, passed over"
               : "not a regular file, passed over";
  }
  const std::int64_t seconds = log.start.seconds;
  if (seconds == 0 || seconds == -1) return "no start time: " + WhyNoStartTime(log.start);
  std::string text = std::to_string(seconds) + "  " + FormatUtc(seconds);
  // 2147483647 seconds is that very second, the largest signed 32-bit value; one more wraps to
  // -2147483648, which is not positive. The time is still shown, so that the reader sees why the
  // log was left out.
  if (!varnstead::discovery::CountedStartTime(log.start)) text += "  (after 2038-01-19T03:14:07Z, does not count)";
  return text;
}

// Goes through the logs twice, since the width of the first column is known only when every name
// has been seen. `names` keeps the order of account.logs, and one index serves both.
void PrintScanAccount(const ScanAccount& account) {
  std::vector<std::string> names;
  std::size_t nameWidth = 4;
  for (const ScannedLog& log : account.logs) {
    names.push_back(varnstead::platform::NarrowPath(log.name));
    nameWidth = std::max(nameWidth, names.back().size());
  }
  // The * in the format takes its width from an int argument, hence the cast.
  std::printf("%-*s  %-4s  %s\n", static_cast<int>(nameWidth), "log", "read", "header start time");
  for (std::size_t i = 0; i < account.logs.size(); ++i) {
    const ScannedLog& log = account.logs[i];
    // A log the scan reached but could not open is shown as "no", since nothing was read from it.
    std::printf("%-*s  %-4s  %s\n", static_cast<int>(nameWidth), names[i].c_str(),
                log.readByScan && log.opened ? "yes" : "no", DescribeStart(log).c_str());
  }
  if (account.logs.empty()) std::printf("(no file whose name begins with \"r\")\n");
  // Holds a position in account.logs and not a name, and is empty when the scan ran to the end.
  if (account.stoppedAfter) {
    std::printf("the scan stopped after %s: the earliest time was plausible\n", names[*account.stoppedAfter].c_str());
  } else {
    std::printf("the scan read every log: no earliest time was plausible before the end\n");
  }
}

}  // namespace

int RunIdentify(std::span<const std::string> args) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  // Tested before the number of inputs, so that --help works without a folder.
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    std::fputs(kConversionManualHelp, stdout);
    std::fputs(kExitCodeHelp, stdout);
    return kExitOk;
  }
  if (parsed.Positionals().size() != 1) throw UsageError("identify needs exactly one FOLDER");
  const std::string& folder = parsed.Positionals()[0];
  const bool verbose = parsed.Has("verbose");
  // One listing, the engine's, for the account and the number alike.
  const ScanAccount account = ScanRecording(
      folder, verbose ? varnstead::discovery::ScanExtent::kEveryLog : varnstead::discovery::ScanExtent::kUntilPlausible);
  // Called for the exception it may throw; the result is not used. If it returns, the folder could
  // be listed but holds no matching file, and the error below says so.
  if (account.logs.empty()) ListRecording(folder);  // says why, when the folder is missing or unreadable
  // Printed before the result is judged, so that the list also appears when no log gives a start,
  // which is when it helps most.
  if (verbose) PrintScanAccount(account);
  const std::int32_t start = account.recordingStart;
  if (start == varnstead::format::kNoRecordingStart) {
    // The list may still sit in stdout's buffer; flushing it first puts it ahead of the error
    // message.
    std::fflush(stdout);
    throw ToolError(kExitDataError, folder + ": no log gives a recording start" +
                                        (account.logs.empty() ? " (no file whose name begins with \"r\")" : ""));
  }
  std::printf("%d %s\n", start, FormatUtc(start).c_str());
  return kExitOk;
}

}  // namespace varnstead_tool
