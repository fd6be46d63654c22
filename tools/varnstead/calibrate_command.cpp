// varnstead calibrate: per-axis offsets and scales from the recording's own
// still periods, as JSON that the other commands' --calibration reads.
#include <cstdio>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/common/analysis_error.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "recording/output_file.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {

using varnstead::recording::RemoveTemporaryOutputOnInterrupt;

namespace {

namespace analysis = varnstead::analysis;

// The text ends at "Options:" because RunAnalysisCommand prints the shared input options next. Its
// limits (10 s, 13 mg, 0.3 g, 1000 iterations) are typed out here, not taken from the fit's code,
// so a change there has to be repeated here.
constexpr const char* kHelp =
    "usage: varnstead calibrate [options] LOG [LOG...]|FOLDER\n"
    "\n"
    "Finds the still periods of a recording (10 s windows, on whole multiples of\n"
    "10 s in UTC, whose per-axis standard deviation is under 13 mg of the typical\n"
    "vector length) and fits per-axis offsets and scales so that their mean\n"
    "vectors have a length of 1 g, repeating until nothing changes. Writes JSON:\n"
    "\"offset\" and \"scale\" in counts, so that g = (raw - offset) / scale per\n"
    "axis, the mean error | |a| - 1 g | of the windows before and after in mg,\n"
    "the iterations, \"converged\" and the windows used. It refuses (exit 65)\n"
    "when the still windows are too few, do not show every axis pointing at\n"
    "least 0.3 g up and 0.3 g down, or leave the fit still moving after 1000\n"
    "iterations (not converged); the commands that calibrate from the data\n"
    "refuse such a fit too. A fit whose error after is 10 mg or more, or not\n"
    "below the error before, makes the data no better: it is refused too (65),\n"
    "and the other commands read the recording with the device's own scale\n"
    "(where the fit starts) and say so.\n"
    "The fit starts at offset 0 and the typical vector length as the scale, or\n"
    "at the calibration given with --sample-offset/--sample-scale or\n"
    "--calibration (needed for counts that centre far from 0); the error before\n"
    "is that of the start.\n"
    "\n"
    "Options:\n";

constexpr const char* kExamples =
    "\n"
    "Example:\n"
    "  varnstead calibrate recording -o calibration.json\n"
    "  varnstead epochs recording --calibration calibration.json\n"
    "\n";

// The shared input options are the whole table: calibrate has none of its own, so a word such as
// --epoch is a usage error here.
constexpr OptionRule kOptions[] = {VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

// Reads the options first, then lists the logs, opens the output and only then fits, so that a bad
// option or an output that may not be replaced is refused before the recording is read for the
// fit. Each refusal leaves by an exception ahead of Commit, so no rejected calibration becomes a
// finished file.
int WriteCalibration(const ParsedArguments& parsed) {
  analysis::AutocalibrationOptions options;
  // Stays empty when no calibration was given; the fit then picks its own start.
  options.initial = GivenCalibration(parsed);
  options.threads = GivenJobs(parsed);
  const analysis::ReaderOptions range = GivenTimeRange(parsed);
  Console console(parsed.Has("quiet"));
  const std::vector<std::string> logs = InputLogs(parsed, "calibrate", console);
  RemoveTemporaryOutputOnInterrupt();
  // InputFiles adds the --calibration file to the logs, so "--calibration c.json -o c.json" is a
  // usage error and does not overwrite the starting values.
  TextOutput output(OutputPath(parsed), parsed.Has("force"), InputFiles(parsed, logs));
  // With several logs, the first one named stands for the recording in the messages.
  const std::string& input = parsed.Positionals()[0];
  analysis::AutocalibrationReport report;
  try {
    report = analysis::Autocalibrate(logs, options, range);
  } catch (const analysis::AnalysisError& failure) {
    // Other kinds go on to RunAnalysisCommand, which gives them their exit codes.
    if (failure.Kind() != analysis::ErrorKind::kCannotCalibrate) throw;
    throw ToolError(kExitDataError, input + ": " + failure.what());  // which recording, as everywhere
  }
  // Comes before the check on the fit's errors: a fit still moving is refused even if its error
  // after looks good.
  CheckConverged(input, report,
                 "its still windows leave some axis loosely tied: calibrate a recording with more "
                 "orientations, or give the device's own calibration to the other commands with --calibration");
  const std::string whyNotUsed = analysis::WhyFitNotUsed(report);
  // An empty reason means that the fit is good enough to use.
  if (!whyNotUsed.empty()) {
    // Told as the fit is, so that the errors that refuse it are seen.
    ReportRecording(console, input, report.read);
    ReportAutocalibration(console, report);
    throw ToolError(kExitDataError,
                    input + ": " + analysis::FitNotUsedMessage(whyNotUsed) +
                        ": the other commands read this recording with the device's own scale; give the "
                        "device's calibration with --calibration, or --sample-offset and --sample-scale");
  }
  // Readers of the JSON apply g = (raw - offset) / scale: with offset 20 and scale 4096, a raw
  // 4116 is 1 g.
  output.Append(analysis::AutocalibrationJson(report));
  // Committed before the reports, so that a write error (74) is not preceded by lines that read
  // like success.
  output.Commit();
  ReportRecording(console, input, report.read);
  ReportAutocalibration(console, report);
  return kExitOk;
}

}  // namespace

int RunCalibrate(std::span<const std::string> args) {
  return RunAnalysisCommand(args, kOptions, kHelp, kExamples, WriteCalibration);
}

}  // namespace varnstead_tool
