/*
 * Turns the options that analysis commands share into checked values, and words the reports they
 * share. RunAnalysisCommand is the way in: it parses the arguments, prints help or takes the input
 * list, then runs the command's own work with analysis errors translated. Within that work the
 * time range, calibration and logs are read from the parsed arguments; a calibration given by
 * option is used as it is, and without one it is fitted from the logs themselves. Bad options
 * leave as UsageError, a failed calibration as ToolError. No state is kept here between calls;
 * results travel as return values and text goes to the Console passed in.
 */
#include "analysis_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/time/time_text.hpp"
#include "exit_codes.hpp"
#include "input_list.hpp"
#include "recording/input_check.hpp"
#include "recording/recording_error.hpp"
#include "recording/recording_folder.hpp"
#include "standard_output.hpp"
#include "tool_error.hpp"
#include "utc_text.hpp"

namespace varnstead_tool {

using varnstead::recording::DescribePassedOver;
using varnstead::recording::LogsOfInput;
using varnstead::recording::NamedLogs;
using varnstead::recording::RecordingError;
using varnstead::recording::PathsOf;
using varnstead::recording::RecordingLogs;

namespace {

namespace analysis = varnstead::analysis;
using analysis::kNanosPerSecond;

// ReportRecording gives this many gaps a line each and sums up the rest in one line.
constexpr std::size_t kGapsListed = 20;

// The switch has no default, so a compiler can warn when a new ErrorKind lacks a case.
// WithAnalysisErrors turns kBadArgument into a UsageError before it calls this.
int ExitCodeOf(analysis::ErrorKind kind) {
  switch (kind) {
    case analysis::ErrorKind::kMissingInput: return kExitNoInput;
    case analysis::ErrorKind::kUnusableData: return kExitDataError;
    case analysis::ErrorKind::kReadFailed: return kExitIoError;
    case analysis::ErrorKind::kCannotCalibrate: return kExitDataError;
    case analysis::ErrorKind::kBadArgument: return kExitUsage;
  }
  // Reached only by a value that matches none of the cases; it counts as a data error.
  return kExitDataError;
}

// Three decimals, so 1500000000 ns reads "1.500 s". The 32 bytes hold even the largest 64-bit
// count, about 9223372036.855 s.
std::string Seconds(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ns) / 1e9);
  return text;
}

}  // namespace

const char* const kAnalysisManualHelp =
    "\nThe manual, in the source tree: docs/analysis.md (every outcome and default,\n"
    "its definition and source), docs/columns.md (every column of every table).\n\n";

const char* const kAnalysisInputHelp =
    "  -o, --output FILE      where to write (default standard output, also \"-\");\n"
    "                         a name ending in .gz is compressed\n"
    "  -f, --force            replace FILE if it exists\n"
    "      --sample-offset N  with --sample-scale S: g = (raw - N) / S on every axis,\n"
    "      --sample-scale S   the numbers a host gives SetParameters\n"
    "      --calibration FILE offset and scale per axis, as `varnstead calibrate`\n"
    "                         writes them\n"
    "      --from TIME        only samples at or after TIME: ISO-8601 with a fraction\n"
    "                         and Z or an offset (2015-06-01T10:00:00.5+02:00), the\n"
    "                         wall time of --timezone without either\n"
    "                         (2015-06-01T10:00), or UTC seconds after @\n"
    "                         (@1433145600.25), exact to the nanosecond\n"
    "      --to TIME          only samples before TIME\n"
    "  -q, --quiet            report nothing but errors\n"
    "  -h, --help             show this help\n";

const char* const kReadingJobsHelp =
    "  -j, --jobs N           read the recording in ranges of records on N threads\n"
    "                         at once, 1 to 256 (default: the processors, at most\n"
    "                         8), for the calibration from the data and the epochs;\n"
    "                         the results are those of one thread, bit for bit\n"
    "                         (--threads N is the older name)\n";

const char* const kRecordingInputHelp =
    "\n"
    "A FOLDER is one recording. Its logs are the regular files whose names begin\n"
    "with a lowercase \"r\" (r0001) and that can be logs: 513 to 2147483646 bytes,\n"
    "a start-time field in the header text, a first record that begins with a\n"
    "time. They are read in byte order of the names. Outputs (names ending .full,\n"
    ".compact, .csv, .csv.gz, .png, .svg, .pdf, .json) are never logs; the entries\n"
    "passed over are named on standard error. When the times of two logs overlap\n"
    "(a copy such as r0004.bak beside r0004) the folder is refused (65), as the\n"
    "time would count twice: name the logs to take one by one instead, LOG\n"
    "[LOG...], which are read in order of their paths, as given.\n";

// "+02:00", "-05:30", "+0530", "2", "-11": hours east of UTC, within a day.
std::optional<int> ParseUtcOffset(std::string_view text) {
  // The result is in seconds, negative west of UTC: "2" gives 7200, "-05:30" gives -19800. Text
  // that cannot be read gives nullopt rather than an exception, so that GivenTimeZone can report
  // its own error.
  if (text.empty()) return std::nullopt;
  const int sign = text[0] == '-' ? -1 : 1;
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  std::string_view hoursText = text, minutesText;
  // The colon is looked for before the length: "5:30" also has four characters, and cutting it
  // after two would give "5:" and "30".
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    hoursText = text.substr(0, colon);
    minutesText = text.substr(colon + 1);
  } else if (text.size() == 4) {
    hoursText = text.substr(0, 2);
    minutesText = text.substr(2);
  }
  // Digits alone after the one sign: "++2" or "+-2" is no offset.
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // An empty part passes this test, which lets "2" through without minutes; the next lines then
  // take the minutes as 0.
  if (!digits(hoursText) || !digits(minutesText)) return std::nullopt;
  const auto hours = ParseInt64(hoursText);
  const auto minutes = minutesText.empty() ? std::optional<std::int64_t>(0) : ParseInt64(minutesText);
  // Hours take one or two digits and minutes exactly two, so "530" and "2:5" are refused as
  // ambiguous. The limit is on the sum, 840 minutes either side of UTC: "14:00" passes and "14:01"
  // does not.
  if (!hours || !minutes || hoursText.size() > 2 || (!minutesText.empty() && minutesText.size() != 2) ||
      *hours < 0 || *minutes < 0 || *minutes > 59 || *hours * 60 + *minutes > 14 * 60) {
    return std::nullopt;
  }
  // The sign goes on last, over hours and minutes together. On the hours alone, "-05:30" would
  // come out as four and a half hours west.
  return sign * static_cast<int>(*hours * 3600 + *minutes * 60);
}

// Zone names come first; a bare offset is tried only after Named has refused the text. Without
// --timezone the zone is UTC.
analysis::TimeZone GivenTimeZone(const ParsedArguments& parsed) {
  const auto name = parsed.Value("timezone");
  if (!name) return analysis::TimeZone::Utc();
  try {
    return analysis::TimeZone::Named(*name);
  } catch (const analysis::AnalysisError& error) {
    // Hours alone ("2", "-5") as every command takes them.
    if (const auto offset = ParseUtcOffset(*name)) return analysis::TimeZone::FixedOffset(*offset);
    // When the text is no offset either, the message kept is the one from the name lookup.
    throw UsageError(std::string("--timezone: ") + error.what());
  }
}

// Accepts a calibration file, or offset and scale together, or neither. An empty result means
// nothing was given, which is what sends GivenOrFoundCalibration to the data.
std::optional<analysis::Calibration> GivenCalibration(const ParsedArguments& parsed) {
  const auto offset = parsed.DoubleValue("sample-offset");
  const auto scale = parsed.DoubleValue("sample-scale");
  const auto file = parsed.Value("calibration");
  if (offset.has_value() != scale.has_value()) {
    throw UsageError(offset ? "--sample-offset needs --sample-scale" : "--sample-scale needs --sample-offset");
  }
  // Testing the offset alone is enough, as the check above has made sure that offset and scale are
  // both there or both absent.
  if (offset && file) throw UsageError("--calibration or --sample-offset/--sample-scale, not both");
  if (file) {
    varnstead::recording::OpenInput(*file);  // a FIFO, a folder or a missing file told as such
    return analysis::ReadCalibrationFile(*file);
  }
  if (!offset) return std::nullopt;
  const analysis::Calibration calibration = analysis::Calibration::Uniform(*offset, *scale);
  try {
    // Numbers that parse can still make an unusable calibration. Catching the refusal here lets
    // the message name the two options they came from.
    analysis::CheckCalibration(calibration);
  } catch (const analysis::AnalysisError& error) {
    throw UsageError(std::string("--sample-offset/--sample-scale: ") + error.what());
  }
  return calibration;
}

// Adds where the calibration came from. Asking for --calibration settles it, because
// GivenCalibration has already refused a mix of the file and the two numbers.
std::optional<analysis::CalibrationUsed> GivenCalibrationUsed(const ParsedArguments& parsed) {
  const std::optional<analysis::Calibration> given = GivenCalibration(parsed);
  if (!given) return std::nullopt;
  return analysis::UseOfGiven(*given, parsed.Has("calibration") ? analysis::CalibrationSource::kFile
                                                                : analysis::CalibrationSource::kDevice);
}

// A time of --from or --to: UTC seconds only after "@", so that 20150601 is
// never read as a moment of 1970; an ISO-8601 time without "Z" or an offset
// is the wall time of the zone.
std::optional<std::int64_t> GivenTimeNs(const std::string& text, const analysis::TimeZone& zone) {
  // Drops at most one sign: the condition is a bool, so remove_prefix gets 0 or 1, and 0 for an
  // empty text. Only the characters are checked here; "1.2.3" passes and is left to ParseUtcNs.
  const auto isSeconds = [](std::string_view number) {
    number.remove_prefix(number.starts_with('+') || number.starts_with('-'));
    return !number.empty() && number.find_first_not_of("0123456789.") == std::string_view::npos;
  };
  if (text.starts_with('@')) {
    const std::string_view seconds = std::string_view(text).substr(1);
    // After "@" only a plain number will do, so "@2015-06-01" is refused instead of being read as
    // a date.
    return isSeconds(seconds) ? ParseUtcNs(seconds) : std::nullopt;
  }
  if (isSeconds(text)) return std::nullopt;
  const auto time = ParseUtcNs(text);
  if (!time) return std::nullopt;
  // The search starts at index 10, just past "2015-06-01", so that the hyphens of the date are not
  // taken for an offset. In "2015-06-01T10:00:00.5+02:00" it finds the "+" at index 21; in
  // "2015-06-01T10:00" it finds nothing.
  const bool offsetGiven = text.size() > 10 && text.find_first_of("Zz+-", 10) != std::string::npos;
  // Without an offset, ParseUtcNs has read the wall time as if it were UTC, so the zone has to
  // move it to the true moment.
  return offsetGiven ? *time : zone.UtcOfLocalNs(*time);
}

// A bound that is not given keeps the default of ReaderOptions. Both bounds are read in the same
// zone, the one of --timezone.
analysis::ReaderOptions GivenTimeRange(const ParsedArguments& parsed) {
  const analysis::TimeZone zone = GivenTimeZone(parsed);
  analysis::ReaderOptions range;
  // The assignment at the end of the loop tells the two names apart by their first letter alone,
  // so a further name here would need a different test there.
  for (const char* name : {"from", "to"}) {
    const auto text = parsed.Value(name);
    if (!text) continue;
    const auto time = GivenTimeNs(*text, zone);
    if (!time) {
      throw UsageError(std::string("--") + name + ": not a time such as 2015-06-01T08:00:00.250+00:00, " +
                       "2015-06-01T10:00 (in --timezone) or @1433145600.25 (UTC seconds): '" + *text + "'");
    }
    (name[0] == 'f' ? range.fromNs : range.toNs) = *time;
  }
  // Equal times are refused too: samples count from --from on and before --to, so such a range
  // could hold none.
  if (range.fromNs >= range.toNs) throw UsageError("--from must come before --to");
  return range;
}

// A number without a unit is in seconds; "15min" becomes 15 * 60e9 = 900000000000 ns. Negative and
// zero lengths are returned as they are, so the caller must check the range, as ParseEpochLengthNs
// does.
std::int64_t ParseDurationNs(std::string_view text, std::string_view option) {
  // The first suffix that matches wins, so "ms" has to stand before "s": "500ms" ends in both, and
  // taking off only the "s" would leave "500m", which is no number.
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"ms", 1e6}, {"min", 60e9}, {"s", 1e9}, {"h", 3600e9}};
  std::string_view number = text;
  double unit = 1e9;
  for (const auto& [suffix, ns] : kUnits) {
    // The text must be longer than the suffix, so a lone "s" stays whole and fails as a number.
    if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
      number = text.substr(0, text.size() - suffix.size());
      unit = ns;
      break;
    }
  }
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  const auto value = ParseDouble(number);
  // NaN has to be stopped here, since the clamp below would let it through and llround has no
  // defined result for it. An infinite value needs no such test, as the clamp brings it to 1e18.
  if (!value || std::isnan(*value)) {
    throw UsageError("--" + std::string(option) + ": not a duration such as 60s, 500ms or 15min: '" +
                     std::string(text) + "'");
  }
  // A length past what nanoseconds hold reads as the nearest that does, which
  // the caller's range then refuses in its own words.
  return static_cast<std::int64_t>(std::llround(std::clamp(*value * unit, -1e18, 1e18)));
}

// Both ends are allowed. A huge length such as "99999999h" arrives here as the clamped 1e18 ns and
// is refused like any other that is too long.
std::int64_t ParseEpochLengthNs(const std::string& text) {
  const std::int64_t lengthNs = ParseDurationNs(text, "epoch");
  if (lengthNs < analysis::kNanosPerMilli || lengthNs > analysis::kLongestEpochNs) {
    throw UsageError("--epoch " + text + ": from 1ms to 1h");
  }
  return lengthNs;
}

// Takes "100", "100Hz" or "100hz". Unlike ParseDurationNs, it trims no space before the unit.
std::int64_t ParseRateHz(std::string_view text, std::string_view option) {
  std::string_view number = text;
  // With more than two characters required, a lone "Hz" keeps its letters and is refused below.
  if (number.size() > 2 && (number.substr(number.size() - 2) == "Hz" || number.substr(number.size() - 2) == "hz")) {
    number.remove_suffix(2);
  }
  const auto value = ParseInt64(number);
  if (!value || *value < 1 || *value > 1'000'000) {
    throw UsageError("--" + std::string(option) + ": not a whole rate from 1Hz to 1000000Hz: '" + std::string(text) + "'");
  }
  return *value;
}

// Keeps only the entries that MayHaveBeenLog accepts, each with its reason. The warning in
// InputLogs is built from the full list instead, so the two can differ in length.
std::vector<analysis::PassedOverLog> PassedOverLogs(const RecordingLogs& recording) {
  std::vector<analysis::PassedOverLog> logs;
  for (const varnstead::recording::PassedOver& entry : recording.passedOver) {
    if (varnstead::recording::MayHaveBeenLog(entry)) logs.push_back({entry.entry.name, entry.why});
  }
  return logs;
}

// One argument may be a log or a folder, and what was passed over is then warned of and handed
// back. Several arguments are taken as logs named one by one; that path returns early and leaves
// passedOver as the caller set it. passedOver may be null when the caller has no use for the list.
std::vector<std::string> InputLogs(const ParsedArguments& parsed, std::string_view command, Console& console,
                                   std::vector<analysis::PassedOverLog>* passedOver) {
  if (parsed.Positionals().empty()) throw UsageError(std::string(command) + " needs a LOG or FOLDER");
  if (parsed.Positionals().size() > 1) {
    try {
      return NamedLogs(parsed.Positionals());
    } catch (const RecordingError& mistake) {
      // Only a mistake in the arguments becomes a usage error; other failures are rethrown
      // unchanged and keep their own kind.
      if (mistake.Kind() != varnstead::recording::ErrorKind::kBadArgument) throw;
      throw UsageError(mistake.what());  // a log given twice, a folder among logs
    }
  }
  const std::string& input = parsed.Positionals()[0];
  const RecordingLogs recording = LogsOfInput(input);
  const std::string described = DescribePassedOver(input, recording.passedOver);
  if (!described.empty()) console.Warning(described);
  if (passedOver != nullptr) *passedOver = PassedOverLogs(recording);
  return PathsOf(recording.logs);
}

// The same lookup and the same errors, for callers that have no console to pass.
std::vector<std::string> InputLogs(const ParsedArguments& parsed, std::string_view command) {
  Console quiet(true);
  return InputLogs(parsed, command, quiet);
}

// The logs come first in the result, in their order, followed by the calibration file and then the
// sleep diary where they are given. The vector is taken by value, so a caller can move its list
// in.
std::vector<std::string> InputFiles(const ParsedArguments& parsed, std::vector<std::string> logs) {
  for (const char* option : {"calibration", "sleep-diary"}) {
    if (const auto file = parsed.Value(option)) logs.push_back(*file);
  }
  return logs;
}

// Gathers what it can rather than reporting errors. A path that is not a folder is kept as given,
// even if it does not exist, since is_directory with an error code returns false instead of
// throwing.
std::vector<std::string> LogsNamedBy(const std::vector<std::string>& inputs) {
  std::vector<std::string> logs;
  for (const std::string& input : inputs) {
    std::error_code error;
    if (!std::filesystem::is_directory(input, error)) {
      logs.push_back(input);
      continue;
    }
    // A folder that LogsOfFolder refuses with a RecordingError adds no logs, and the loop goes on
    // to the next input.
    try {
      for (const std::string& log : PathsOf(varnstead::recording::LogsOfFolder(input).logs)) logs.push_back(log);
    } catch (const RecordingError&) {
    }
  }
  return logs;
}

// A missing -o means standard output, while an empty name given on purpose is an error.
std::string OutputPath(const ParsedArguments& parsed) {
  const std::string path = parsed.Value("output").value_or(kStandardOutputName);
  if (path.empty()) throw UsageError("-o needs a file name (or - for standard output)");
  return path;
}

// Only AnalysisError is translated. A UsageError or ToolError thrown inside the work passes
// through as it is, so messages worded closer to the cause, like those of CalibrationFromData, are
// kept.
int WithAnalysisErrors(const std::function<int()>& work) {
  try {
    return work();
  } catch (const analysis::AnalysisError& error) {
    if (error.Kind() == analysis::ErrorKind::kBadArgument) throw UsageError(error.what());
    throw ToolError(ExitCodeOf(error.Kind()), error.what());
  }
}

int RunAnalysisCommand(std::span<const std::string> args, std::span<const OptionRule> rules, const char* help,
                       const char* examples, const std::function<int(const ParsedArguments&)>& work) {
  ParsedArguments parsed = ParseArguments(args, rules);
  // Help is answered before the input list is taken and before any work, so it needs neither a LOG
  // nor readable input.
  if (parsed.Has("help")) {
    std::fputs(help, stdout);
    // -j once: a command that runs recordings side by side tells its own.
    if (std::strstr(help, "-j, --jobs") == nullptr) std::fputs(kReadingJobsHelp, stdout);
    std::fputs(kAnalysisInputHelp, stdout);
    std::fputs(kRecordingInputHelp, stdout);
    std::fputs(examples, stdout);
    std::fputs(kAnalysisManualHelp, stdout);
    std::fputs(kExitCodeHelp, stdout);
    return kExitOk;
  }
  // Changes parsed, so it must run before the work, which reads its inputs from there. It stands
  // outside WithAnalysisErrors, so its exceptions leave untranslated.
  TakeInputList(parsed);
  return WithAnalysisErrors([&] { return work(parsed); });
}

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and 16
// processors become 8.
unsigned DefaultAnalysisThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// --jobs wins when both names are given. With neither, the lookup of "threads" comes back empty
// and the default applies. The default stops at 8, but a given number may go up to 256.
unsigned GivenJobs(const ParsedArguments& parsed) {
  const auto jobs = parsed.WholeNumberValue(parsed.Has("jobs") ? "jobs" : "threads", 1, 256, "threads");
  return jobs ? static_cast<unsigned>(*jobs) : DefaultAnalysisThreads();
}

// Returns only a report that has converged; otherwise it throws with the input's name and the
// options that avoid the fit.
analysis::AutocalibrationReport CalibrationFromData(const std::string& input, const std::vector<std::string>& logs,
                                                    const analysis::ReaderOptions& range, unsigned threads) {
  analysis::AutocalibrationOptions options;
  options.threads = threads;
  constexpr const char* kWayRound = "give --calibration, or --sample-offset and --sample-scale";
  analysis::AutocalibrationReport report;
  try {
    report = analysis::Autocalibrate(logs, options, range);
  } catch (const analysis::AnalysisError& failure) {
    // Only a failure to calibrate gets the advice to give a calibration; it would be no help with
    // a missing or unreadable log, so other kinds go on unchanged.
    if (failure.Kind() != analysis::ErrorKind::kCannotCalibrate) throw;
    throw ToolError(kExitDataError, input + ": " + failure.what() + " (" + kWayRound + ")");
  }
  // A fit that ran out of iterations comes back as an ordinary report with converged false, so it
  // has to be checked separately from the exceptions.
  CheckConverged(input, report, kWayRound);
  return report;
}

// Does nothing for a converged report. The advice is a parameter so that each caller can name the
// way round that fits its own options.
void CheckConverged(const std::string& input, const analysis::AutocalibrationReport& report,
                    const std::string& wayRound) {
  if (report.converged) return;
  char errors[96];
  std::snprintf(errors, sizeof errors, " (error %.2f mg before, %.2f mg after)", report.errorBeforeMg,
                report.errorAfterMg);
  throw ToolError(kExitDataError, input + ": the calibration from the data did not converge in " +
                                      std::to_string(report.iterations) + " iterations" + errors +
                                      ", so it is not used; " + wayRound);
}

// A given calibration is returned at once, without reading the logs. Otherwise there are two ways
// to fall short: a fit that does not converge ends the command through CalibrationFromData, while
// a converged one that UseOfFit does not take leads only to a warning, and the work goes on with
// the calibration in used.
analysis::CalibrationUsed GivenOrFoundCalibration(const std::optional<analysis::CalibrationUsed>& given,
                                                  const std::string& input, const std::vector<std::string>& logs,
                                                  const analysis::ReaderOptions& range, Console& console,
                                                  unsigned threads) {
  if (given) return *given;
  const analysis::AutocalibrationReport report = CalibrationFromData(input, logs, range, threads);
  // Reported before the decision on its use, so the figures of the fit appear even when the
  // warning below says that it was not used.
  ReportAutocalibration(console, report);
  const analysis::CalibrationUsed used = analysis::UseOfFit(report);
  WarnFitNotUsed(console, input, used);
  return used;
}

// Silent unless the source is kNone, so it can be called after each fit without a test first.
void WarnFitNotUsed(Console& console, const std::string& input, const analysis::CalibrationUsed& used) {
  if (used.account.source != analysis::CalibrationSource::kNone) return;
  console.Warning(input + ": " + analysis::FitNotUsedMessage(used.account.whyNotUsed) +
                  ": read with the device's own scale, " + DescribeCalibration(used.calibration));
}

// Six significant digits for each axis: offsets of 2048 and scales of 341 read "offset 2048, 2048,
// 2048, scale 341, 341, 341 counts".
std::string DescribeCalibration(const analysis::Calibration& calibration) {
  const auto triple = [](const std::array<double, 3>& v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.6g, %.6g, %.6g", v[0], v[1], v[2]);
    return std::string(text);
  };
  return "offset " + triple(calibration.offset) + ", scale " + triple(calibration.scale) + " counts";
}

namespace {

// gap.log indexes info.logs, so the gap must come from this same info.
std::string DescribeGap(analysis::TimeFormatter& time, const analysis::RecordingInfo& info,
                        const analysis::Gap& gap) {
  // The later time is always the one subtracted from, so the length is never negative. With the
  // end at 10 s, a resume at 12.5 s reads "gap of 2.500 s" and one at 9 s reads "time goes back by
  // 1.000 s".
  const std::string what = gap.resumeNs >= gap.endNs ? "gap of " + Seconds(gap.resumeNs - gap.endNs)
                                                     : "time goes back by " + Seconds(gap.endNs - gap.resumeNs);
  std::string text = what + ": " + time.Text(gap.endNs) + " .. " + time.Text(gap.resumeNs) + ", before record " +
                     std::to_string(gap.record) + " of " + info.logs[gap.log].path + " (sample " +
                     std::to_string(gap.sampleIndex) + ")";
  if (gap.samplesSetAside > 0) text += ", " + std::to_string(gap.samplesSetAside) + " samples set aside after it";
  return text;
}

}  // namespace

// Writes one summary line, then indented lines for the gaps. gapCount counts all the gaps, while
// info.gaps may hold fewer of them, so the two are used for different things below.
void ReportRecording(Console& console, const std::string& input, const analysis::RecordingInfo& info) {
  analysis::TimeFormatter time(analysis::TimeStyle::kIso);
  std::string line = input + ": " + Counted(info.samples, "sample");
  // Without samples there is no first or last time to show, so the span is left out.
  if (info.samples > 0) line += " from " + time.Text(info.firstNs) + " to " + time.Text(info.lastNs);
  char rate[32];
  std::snprintf(rate, sizeof rate, " at %g Hz", info.sampleRateHz);
  line += rate;
  line += " in " + Counted(info.logs.size(), "log") + ", " + Counted(info.gapCount, "gap");
  if (const std::string setAside = analysis::DescribeSetAside(info.setAside); !setAside.empty()) line += ", " + setAside;
  console.Report(line);
  const std::size_t listed = std::min(info.gaps.size(), kGapsListed);
  for (std::size_t i = 0; i < listed; ++i) console.Report("  " + DescribeGap(time, info, info.gaps[i]));
  // With 50 gaps of which 30 are kept, 20 are listed, the line says "and 30 more gaps", and the
  // longest is sought among the 10 kept but not listed.
  if (info.gapCount > listed) {
    // The gaps kept beyond those listed include the longest of the rest.
    const auto longest = std::max_element(info.gaps.begin() + static_cast<std::ptrdiff_t>(listed), info.gaps.end(),
                                          [](const analysis::Gap& a, const analysis::Gap& b) {
                                            return a.LengthNs() < b.LengthNs();
                                          });
    std::string more = "  and " + std::to_string(info.gapCount - listed) + " more gaps";
    // When no gap is kept beyond those listed, max_element gets an empty range and returns end(),
    // which must not be dereferenced; the line then gives the count alone.
    if (longest != info.gaps.end()) more += "; the longest: " + DescribeGap(time, info, *longest);
    console.Report(more);
  }
}

// Silent at zero. The indent sets the line under the summary that ReportRecording writes.
void ReportCrowdedOut(Console& console, std::uint64_t samples) {
  if (samples == 0) return;
  console.Report("  " + std::to_string(samples) +
                 " samples left out of epochs already holding twice their length at the recording's rate "
                 "(times closer together than the recording's rate allows)");
}

// One indented line for each period, in the order given; an empty list prints nothing.
void ReportNonwear(Console& console, const std::vector<analysis::Period>& periods) {
  analysis::TimeFormatter time(analysis::TimeStyle::kIso);
  for (const analysis::Period& period : periods) {
    console.Report("  not worn: " + time.Text(period.startNs) + " .. " + time.Text(period.endNs));
  }
}

// Words both outcomes, as it does not check for convergence itself. Within GivenOrFoundCalibration
// only converged reports reach it.
void ReportAutocalibration(Console& console, const analysis::AutocalibrationReport& report) {
  char errors[160];
  std::snprintf(errors, sizeof errors, "error %.2f mg before, %.2f mg after, %s %d iterations",
                report.errorBeforeMg, report.errorAfterMg, report.converged ? "converged in" : "not converged in",
                report.iterations);
  console.Report("calibrated from " + std::to_string(report.windows.size()) + " still 10 s windows: " +
                 DescribeCalibration(report.calibration) + "; " + errors);
}

}  // namespace varnstead_tool
