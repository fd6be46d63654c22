// What the analysis commands (samples, epochs, calibrate) share: reading
// their units, calibration, time range, epoch length and rate from the
// command line, turning the analysis library's errors into the tool's exit
// codes, and the lines that tell a person what was read.
#ifndef VARNSTEAD_TOOL_ANALYSIS_OPTIONS_HPP
#define VARNSTEAD_TOOL_ANALYSIS_OPTIONS_HPP

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/calibration/calibration.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/reading/recording_account.hpp"
#include "analysis/reading/samples.hpp"
#include "analysis/time/time_zone.hpp"
#include "arguments.hpp"
#include "recording/recording_folder.hpp"
#include "console.hpp"

namespace varnstead_tool {

// The options every analysis command takes, for its option table.
#define VARNSTEAD_ANALYSIS_INPUT_OPTIONS                                                          \
  {"sample-offset", '\0', true}, {"sample-scale", '\0', true}, {"calibration", '\0', true},     \
      {"from", '\0', true}, {"to", '\0', true}, {"output", 'o', true}, {"force", 'f', false},   \
      {"quiet", 'q', false}, {"help", 'h', false}, {"jobs", 'j', true}, {"threads", '\0', true}

// The help lines of the account's columns, which the rows of days, summary
// and sleep end with.
#define VARNSTEAD_ACCOUNT_HELP                                                          \
  "  sample_rate_hz, logs_passed_over, gap_count, gap_hours, samples_set_aside,\n"     \
  "  nonwear_hours    the recording's account: its rate, the files that could\n"       \
  "                   have been logs and were passed over, its gaps and the time\n"    \
  "                   they leave without samples, the samples set aside, the\n"        \
  "                   hours not worn\n"                                                \
  "  calibration      device, file, data (fitted to the still periods), or\n"         \
  "                   none (...) when that fit did not help: read with the\n"          \
  "                   device's own scale\n"                                            \
  "  calibration_error_before_mg, calibration_error_after_mg  of a fit\n"             \
  "  notes            what was passed over, set aside or refused, in one line\n"

// The help lines of those options.
extern const char* const kAnalysisInputHelp;
// Where the manual tells more, printed before the exit codes.
extern const char* const kAnalysisManualHelp;
// What a FOLDER's logs are, and how to name logs one by one.
extern const char* const kRecordingInputHelp;

// --timezone, for the commands that have local days or nights, and its help lines.
#define VARNSTEAD_TIME_ZONE_OPTION {"timezone", '\0', true}
#define VARNSTEAD_TIME_ZONE_HELP                                                \
  "      --timezone NAME    the wearer's local time: an IANA zone such as\n"    \
  "                         Europe/London or America/New_York (with its\n"     \
  "                         daylight-saving changes), a fixed offset such as\n" \
  "                         +02:00, or UTC (the default)\n"
// --timezone NAME: UTC (the default), a fixed offset or an IANA zone name; a
// name the build does not know is a usage error naming it.
varnstead::analysis::TimeZone GivenTimeZone(const ParsedArguments& parsed);

// "+02:00", "-05:30", "+0530", "2", "-11": seconds east of UTC, within 14 h.
std::optional<int> ParseUtcOffset(std::string_view text);

// A calibration the person gave: --sample-offset with --sample-scale (the
// engine's one offset and scale), or --calibration FILE. Usage errors for
// half of a pair or both kinds at once.
std::optional<varnstead::analysis::Calibration> GivenCalibration(const ParsedArguments& parsed);
// The same with its source for the account: the device's numbers or a file.
std::optional<varnstead::analysis::CalibrationUsed> GivenCalibrationUsed(const ParsedArguments& parsed);

// --from and --to: ISO-8601 with Z or an offset, the wall time of
// --timezone without either, or UTC seconds after "@" (digits alone are
// refused); --from must come before --to.
varnstead::analysis::ReaderOptions GivenTimeRange(const ParsedArguments& parsed);

// "60s", "5 s", "500ms", "15min", "1h"; a bare number is seconds. Not
// checked against a range: one beyond +-1e18 ns reads as that bound.
std::int64_t ParseDurationNs(std::string_view text, std::string_view option);
// --epoch LENGTH, from 1ms to 1h: checked when read, before any calibration
// from the data has read the recording.
std::int64_t ParseEpochLengthNs(const std::string& text);
// "50Hz", "50".
std::int64_t ParseRateHz(std::string_view text, std::string_view option);

// The LOG, LOGs or FOLDER of the command, as its logs: a folder's as convert
// takes them (66 when it has none, 65 when two overlap; a warning naming
// what was passed over), several logs in order of their paths.
std::vector<std::string> InputLogs(const ParsedArguments& parsed, std::string_view command, Console& console,
                                   std::vector<varnstead::analysis::PassedOverLog>* passedOver = nullptr);
// The entries passed over that the account counts as logs (MayHaveBeenLog).
std::vector<varnstead::analysis::PassedOverLog> PassedOverLogs(const varnstead::recording::RecordingLogs& recording);
// The same, saying nothing of what was passed over.
std::vector<std::string> InputLogs(const ParsedArguments& parsed, std::string_view command);
std::string OutputPath(const ParsedArguments& parsed);  // "-" without -o; -o "" is a usage error
// The files the command reads, which no output may be: the logs, and the
// --calibration FILE when one is given.
std::vector<std::string> InputFiles(const ParsedArguments& parsed, std::vector<std::string> logs);
// The logs of every recording a table of several names (a folder's as it
// takes them), for InputFiles; a folder that cannot be listed fails in its
// own row later.
std::vector<std::string> LogsNamedBy(const std::vector<std::string>& inputs);

// Runs work, turning an AnalysisError into the ToolError of its kind.
int WithAnalysisErrors(const std::function<int()>& work);

// An analysis command from its arguments: the help (its own text, the input
// options, its examples and the exit codes) when asked for, else work on the
// parsed arguments, with analysis errors turned into the tool's.
int RunAnalysisCommand(std::span<const std::string> args, std::span<const OptionRule> rules, const char* help,
                       const char* examples, const std::function<int(const ParsedArguments&)>& work);

// The threads an analysis reads a recording on unless told: the
// processors, at most 8.
unsigned DefaultAnalysisThreads();
// -j/--jobs N (--threads N, its older name): 1 to 256, else the default.
unsigned GivenJobs(const ParsedArguments& parsed);

// The calibration found from the recording's still periods, read in ranges
// on up to threads threads; where there are too few, ToolError 65 naming the
// input and what to give instead.
varnstead::analysis::AutocalibrationReport CalibrationFromData(const std::string& input,
                                                               const std::vector<std::string>& logs,
                                                               const varnstead::analysis::ReaderOptions& range,
                                                               unsigned threads = DefaultAnalysisThreads());

// ToolError 65 for a fit that ran out of iterations before it converged,
// naming the input and wayRound.
void CheckConverged(const std::string& input, const varnstead::analysis::AutocalibrationReport& report,
                    const std::string& wayRound);

// The calibration the person gave, or else the one found from the data
// (reported on the console, as calibrate reports it), or the device's own
// scale where that fit does not help (with a warning saying why).
varnstead::analysis::CalibrationUsed GivenOrFoundCalibration(
    const std::optional<varnstead::analysis::CalibrationUsed>& given, const std::string& input,
    const std::vector<std::string>& logs, const varnstead::analysis::ReaderOptions& range, Console& console,
    unsigned threads = DefaultAnalysisThreads());
// The warning that a fit from the data was not used, when it was not.
void WarnFitNotUsed(Console& console, const std::string& input, const varnstead::analysis::CalibrationUsed& used);

std::string DescribeCalibration(const varnstead::analysis::Calibration& calibration);
// "40 samples from ... to ... at 100 Hz in 2 logs, 1 gap", with the samples
// set aside where the clock went back, one line per gap (the first twenty)
// and the longest of the rest.
void ReportRecording(Console& console, const std::string& input, const varnstead::analysis::RecordingInfo& info);
// The samples an epoch had no room for, when there were any.
void ReportCrowdedOut(Console& console, std::uint64_t samples);
// "  not worn: START .. END", one line per period.
void ReportNonwear(Console& console, const std::vector<varnstead::analysis::Period>& periods);
void ReportAutocalibration(Console& console, const varnstead::analysis::AutocalibrationReport& report);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_ANALYSIS_OPTIONS_HPP
