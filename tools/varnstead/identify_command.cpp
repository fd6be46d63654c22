// varnstead identify: when a recording began, as the engine determines it.
#include <chrono>
#include <cstdio>
#include <limits>

#include "arguments.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "header_scan.hpp"
#include "recording_folder.hpp"
#include "tool_error.hpp"
#include "utc_text.hpp"
#include "varnstead/engine.hpp"

namespace varnstead_tool {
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

constexpr OptionRule kOptions[] = {{"verbose", 'v', false}, {"help", 'h', false}};

std::string DescribeStart(const ScannedLog& log) {
  if (!log.entry.regularFile) return "not a regular file, passed over";
  if (!log.opened) return "cannot be opened, passed over";
  if (log.start.seconds == 0 || log.start.seconds == -1) return "no start time: " + log.start.why;
  const std::int32_t counted = NarrowStartTime(log.start.seconds);
  std::string text = std::to_string(log.start.seconds) + "  " + FormatUtc(log.start.seconds);
  if (counted <= 0) text += "  (after 2038-01-19T03:14:07Z, does not count)";
  return text;
}

void PrintScanAccount(const std::string& folder) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const ScanAccount account = AccountForScan(folder, now);
  std::size_t nameWidth = 4;
  for (const ScannedLog& log : account.logs) nameWidth = std::max(nameWidth, log.entry.name.size());
  std::printf("%-*s  %-4s  %s\n", static_cast<int>(nameWidth), "log", "read", "header start time");
  for (const ScannedLog& log : account.logs) {
    std::printf("%-*s  %-4s  %s\n", static_cast<int>(nameWidth), log.entry.name.c_str(),
                log.readByScan && log.opened ? "yes" : "no", DescribeStart(log).c_str());
  }
  if (account.logs.empty()) std::printf("(no file whose name begins with \"r\")\n");
  if (account.stoppedAfter) {
    std::printf("the scan stopped after %s: the earliest time was plausible\n", account.stoppedAfter->c_str());
  } else {
    std::printf("the scan read every log: no earliest time was plausible before the end\n");
  }
}

}  // namespace

int RunIdentify(std::span<const std::string> args) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    std::fputs(kExitCodeHelp, stdout);
    return kExitOk;
  }
  if (parsed.Positionals().size() != 1) throw UsageError("identify needs exactly one FOLDER");
  const std::string& folder = parsed.Positionals()[0];
  const std::vector<RecordingEntry> entries = ListRecording(folder);  // says why a folder is missing
  if (parsed.Has("verbose")) PrintScanAccount(folder);
  const std::int32_t start = Varnstead::Engine::DetermineIdentifier(SearchPattern(folder));
  if (start == std::numeric_limits<std::int32_t>::max()) {
    std::fflush(stdout);
    throw ToolError(kExitDataError, folder + ": no log gives a recording start" +
                                        (entries.empty() ? " (no file whose name begins with \"r\")" : ""));
  }
  std::printf("%d %s\n", start, FormatUtc(start).c_str());
  return kExitOk;
}

}  // namespace varnstead_tool
