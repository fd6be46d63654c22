// varnstead plot: a picture of a recording, one row per calendar day, drawn
// from the epochs of the analysis with the calibration it finds or is given.
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "arguments.hpp"
#include "commands.hpp"
#include "console.hpp"
#include "exit_codes.hpp"
#include "plot/day_plot.hpp"
#include "analysis/nights/sleep_diary.hpp"
#include "plot/recording_plot.hpp"
#include "recording/output_file.hpp"
#include "recording/recording_identity.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {

using varnstead::recording::RemoveTemporaryOutputOnInterrupt;

namespace {

namespace analysis = varnstead::analysis;
namespace plot = varnstead::plot;

// The limits named here are enforced in ReadRequest, so a change to one needs the other: --width
// runs from 600 to 8000 there, and the measures are enmo and mad.
constexpr const char* kHelp =
    "usage: varnstead plot [options] LOG [LOG...]|FOLDER\n"
    "                      -o FILE.png|FILE.svg|FILE.pdf\n"
    "\n"
    "Draws a recording as one row per calendar day, 24 hours across: the epochs'\n"
    "ENMO (or the deviation of the vector length) as a filled trace, time without\n"
    "samples shaded grey, periods when the device was not worn tinted (by the rule\n"
    "`varnstead epochs --help` gives), still epochs marked below their row, and on\n"
    "the right of each day its mean while worn and the hours worn. The title block\n"
    "gives the recording's start, end, duration, sample count and the calibration\n"
    "used. A FOLDER is one recording, its logs in order. The output's extension\n"
    "chooses PNG, SVG or PDF; a PDF puts 14 days on a page, PNG and SVG grow\n"
    "taller.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE       the picture (.png, .svg or .pdf); required\n"
    "  -f, --force             replace FILE if it exists\n"
    "      --measure M         enmo (the default) or mad: the mean absolute\n"
    "                          deviation of the vector length\n"
    "      --epoch LENGTH      epoch length: 60s (the default), 5s, 1min, 15min ...\n"
    "      --timezone NAME     days begin at local midnight in this zone: an IANA\n"
    "                          zone such as Europe/London (a day across a change of\n"
    "                          summer time is drawn by its wall clock: the skipped\n"
    "                          hour stays empty, the repeated one is drawn over),\n"
    "                          a fixed offset such as +02:00, or UTC (the default);\n"
    "                          times in the title and the nights are local too\n"
    "      --utc-offset OFFSET a fixed offset: +02:00, -05:30, 2 (hours)\n"
    "      --full-scale MG     the measure in milli-g at the top of a row;\n"
    "                          default: chosen from the data (50, 100, 200, 500 ...)\n"
    "      --width PX          the picture's width in pixels at 100 dpi, 600 to 8000\n"
    "                          (default 1200); the title block wraps to fit it\n"
    "      --dpi N             PNG resolution (default 100; 200 doubles the pixels)\n"
    "      --from TIME         only samples at or after TIME: ISO-8601 with a\n"
    "                          fraction and Z or an offset, or UTC seconds\n"
    "      --to TIME           only samples before TIME\n"
    "      --sleep-diary FILE  a sleep diary, as `varnstead sleep --help` describes\n"
    "                          it: the nights it holds take its window, drawn as a\n"
    "                          second line under the sleep window's\n"
    "\n"
    "Calibration (how counts become g; default: found from the data's still\n"
    "periods, as `varnstead calibrate` finds it, and refused when it cannot be):\n"
    "      --calibration FILE  offsets and scales per axis, as calibrate writes them\n"
    "      --sample-offset N   with --sample-scale S: g = (raw - N) / S on every axis\n"
    "      --sample-scale S\n"
    "\n"
    "Other:\n"
    "  -j, --jobs N            read the recording, and calibrate from the data, on\n"
    "                          N threads (default: the processors, at most 8); the\n"
    "                          same picture as one thread\n"
    "  -q, --quiet             report nothing but errors\n"
    "  -h, --help              show this help\n"
    "\n"
    "Example (a week made by the build's examples/make-recording):\n"
    "  make-recording week days --days 7 --rate 10\n"
    "  varnstead plot week -o week.png\n"
    "\n";

// The names must match, letter for letter, those ReadRequest asks the parsed arguments for. The
// two macros bring in rules that are defined outside this list.
constexpr OptionRule kOptions[] = {{"measure", '\0', true},    {"epoch", '\0', true}, {"utc-offset", '\0', true},
                                   VARNSTEAD_TIME_ZONE_OPTION,
                                   {"full-scale", '\0', true}, {"width", '\0', true}, {"dpi", '\0', true},
                                   {"sleep-diary", '\0', true},  VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

// Once DrawPlot has set drawing.diary, the struct points into itself, at its own diary, so it must
// not be copied or moved from then on.
struct PlotRequest {
  plot::RecordingPlotRequest drawing;  // all but the calibration
  std::string output;
  unsigned jobs = 1;  // threads for the reading and the calibration from the data
  std::optional<analysis::Calibration> calibration;  // none given: found from the data
  std::optional<analysis::SleepDiary> diary;
};

// Turns the options into a request and throws UsageError at the first one that is wrong. It runs
// before the output is created, so a mistake here leaves no file behind. Where an option is
// absent, the drawing keeps the default it was constructed with; only the calibration stays open,
// for DrawPlot to settle.
PlotRequest ReadRequest(const ParsedArguments& parsed, Console& console) {
  PlotRequest request;
  request.drawing.logs = InputLogs(parsed, "plot", console);
  // With several LOGs the first one stands for the whole recording, here and in the messages of
  // DrawPlot.
  request.drawing.name = parsed.Positionals()[0];
  // The title names the recording, not the path to it: its folder's name and
  // the unit as the header's text gives it.
  const varnstead::recording::RecordingIdentity identity =
      varnstead::recording::IdentifyRecording(request.drawing.name, request.drawing.logs);
  request.drawing.title = identity.name;
  // A recording named "week" with unit "12" is titled "week (12)"; without a unit the brackets are
  // left out too.
  if (!identity.unit.unit.empty()) request.drawing.title += " (" + identity.unit.unit + ")";
  request.drawing.range = GivenTimeRange(parsed);
  const auto output = parsed.Value("output");
  if (!output) throw UsageError("plot needs the picture's name: -o FILE.png, FILE.svg or FILE.pdf");
  // The format follows from the name alone, so a wrong extension is refused before any epoch is
  // computed.
  const auto format = plot::PictureFormatOfName(*output);
  if (!format) throw UsageError("--output " + *output + ": the name must end in .png, .svg or .pdf");
  request.output = *output;
  request.drawing.format = *format;

  if (const auto measure = parsed.Value("measure")) {
    if (*measure == "enmo") {
      request.drawing.measure = plot::Measure::kEnmo;
    } else if (*measure == "mad") {
      request.drawing.measure = plot::Measure::kMad;
    } else {
      throw UsageError("--measure " + *measure + ": enmo or mad");
    }
  }
  if (const auto length = parsed.Value("epoch")) request.drawing.epochNs = ParseEpochLengthNs(*length);
  if (parsed.Has("timezone")) {
    // Checked before either zone is set; otherwise the block for --utc-offset below would silently
    // replace the named zone.
    if (parsed.Has("utc-offset")) throw UsageError("--timezone or --utc-offset, not both");
    request.drawing.picture.zone = GivenTimeZone(parsed);
  }
  if (const auto text = parsed.Value("utc-offset")) {
    const auto offset = ParseUtcOffset(*text);
    if (!offset) throw UsageError("--utc-offset " + *text + ": hours east of UTC, such as +02:00, -05:30 or 2");
    request.drawing.picture.zone = analysis::TimeZone::FixedOffset(*offset);
  }
  if (const auto scale = parsed.DoubleValue("full-scale")) {
    // Written as a negated range so that a NaN, which fails both comparisons, would be refused as
    // well. Zero is refused, 1e6 is still accepted.
    if (!(*scale > 0 && *scale <= 1e6)) throw UsageError("--full-scale: milli-g above 0, such as 200");
    request.drawing.picture.fullScaleMg = *scale;
  }
  if (const auto width = parsed.WholeNumberValue("width", 600, 8000, "pixels")) request.drawing.picture.width = *width;
  if (const auto dpi = parsed.DoubleValue("dpi")) {
    // Both ends are accepted, and the negation turns away a NaN as it does for --full-scale.
    if (!(*dpi >= 25 && *dpi <= 600)) throw UsageError("--dpi: from 25 to 600");
    request.drawing.picture.dpi = *dpi;
  }
  request.calibration = GivenCalibration(parsed);
  if (const auto diary = parsed.Value("sleep-diary")) {
    // Read here rather than while drawing, so a diary that cannot be used stops the command early.
    // The name handed on with it is the recording's plain name, not the title, which may carry the
    // unit.
    request.diary = analysis::SleepDiary::Read(*diary);
    request.drawing.diaryName = varnstead::recording::RecordingName(request.drawing.name);
  }
  request.jobs = GivenJobs(parsed);
  // One thread count serves both the drawing and the calibration from the data, which DrawPlot
  // passes request.jobs.
  request.drawing.threads = request.jobs;
  return request;
}

// The order matters: request, signal handling, output, calibration, picture, commit, reports. A
// failure at any step before Commit leaves the output uncommitted, and the summary lines are
// printed only for a picture that was committed.
int DrawPlot(const ParsedArguments& parsed) {
  Console console(parsed.Has("quiet"));
  PlotRequest request = ReadRequest(parsed, console);
  plot::RecordingPlotRequest& drawing = request.drawing;
  // A pointer into request, which therefore has to stay in place until PlotRecording has returned.
  if (request.diary) drawing.diary = &*request.diary;
  // Installed before the output is created, so that no temporary file exists while an interrupt
  // would still end the tool without removing it.
  RemoveTemporaryOutputOnInterrupt();
  // Created first, so that an output that exists stops the command before the
  // recording is read.
  TextOutput output(request.output, parsed.Has("force"), InputFiles(parsed, drawing.logs));
  // A calibration given by the user skips the search through the still periods altogether, and the
  // title block says "as given".
  if (request.calibration) {
    drawing.calibration = *request.calibration;
    drawing.calibrationText = DescribeCalibration(drawing.calibration) + ", as given";
  } else {
    // The fit gets the same logs and the same time range as the drawing, so --from and --to narrow
    // the data for both.
    const analysis::AutocalibrationReport report = CalibrationFromData(drawing.name, drawing.logs, drawing.range, request.jobs);
    ReportAutocalibration(console, report);
    // The fit may be turned down. From here on only used.calibration counts, not the report's own
    // figures, and the warning gets the same decision that the picture is drawn with.
    const analysis::CalibrationUsed used = analysis::UseOfFit(report);
    WarnFitNotUsed(console, drawing.name, used);
    // For 42 windows with errors of 12.34 and 1.87 mg this reads ", from 42 still windows (error
    // 12.3 mg before, 1.9 mg after)". snprintf cuts a longer text at the buffer's end rather than
    // writing past it.
    char errors[128];
    std::snprintf(errors, sizeof errors, ", from %zu still windows (error %.1f mg before, %.1f mg after)",
                  report.windows.size(), report.errorBeforeMg, report.errorAfterMg);
    drawing.calibration = used.calibration;
    // With the source kNone the error figures are dropped and the reason for not using the fit
    // takes their place, so the title never credits a fit that was not applied.
    drawing.calibrationText =
        DescribeCalibration(drawing.calibration) +
        (used.account.source == analysis::CalibrationSource::kNone ? ", the device's own: the fit did not help (" +
                                                                          used.account.whyNotUsed + ")"
                                                                    : std::string(errors));
  }
  // The whole picture is built in memory first, so a drawing that fails has not put a byte into
  // the output.
  std::vector<std::uint8_t> picture;
  analysis::EpochTable read;
  try {
    // The drawing also fills read, which supplies the recording and non-wear reports after the
    // commit; the logs need not be read again for them.
    picture = plot::PlotRecording(drawing, &read);
  } catch (const analysis::AnalysisError&) {
    // This handler has to stay first: were AnalysisError caught by one of the broader handlers
    // below, its own exit code would be lost.
    throw;  // WithAnalysisErrors gives it its exit code
  } catch (const std::length_error& tooLarge) {
    throw ToolError(kExitDataError, drawing.name + ": " + tooLarge.what());
  } catch (const std::bad_alloc&) {
    throw ToolError(kExitOsError, drawing.name + ": not enough memory to draw it");
  } catch (const std::runtime_error& failure) {
    // A remaining runtime error is put down to the picture, so the message names the output, where
    // the two handlers above name the recording.
    throw ToolError(kExitCannotCreate, request.output + ": " + failure.what());
  }
  // The length is passed explicitly because picture bytes may contain zeros, which would end a C
  // string early.
  output.Append(std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
  output.Commit();
  ReportRecording(console, drawing.name, read.info);
  ReportNonwear(console, read.nonwear);
  console.Report(drawing.name + ": " + std::to_string(picture.size()) + " bytes written to " + request.output);
  return kExitOk;
}

}  // namespace

// Help is answered before anything is required, so "plot --help" works without a log or -o.
// Parsing stands outside WithAnalysisErrors, so what it throws goes straight to the caller.
int RunPlot(std::span<const std::string> args) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    std::fputs(kAnalysisManualHelp, stdout);
    std::fputs(kExitCodeHelp, stdout);
    return kExitOk;
  }
  // The lambda holds parsed by reference, which is sound because it is run before this function
  // returns.
  return WithAnalysisErrors([&] { return DrawPlot(parsed); });
}

}  // namespace varnstead_tool
