// varnstead counts: a recording's activity counts per epoch (Neishabouri et
// al. 2022), per axis and as vector magnitude, with the count-based
// non-wear, sleep and intensity methods as columns.
#include <optional>
#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "analysis/counts/count_table.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "recording/output_file.hpp"
#include "table_text.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {
namespace {

namespace analysis = varnstead::analysis;

// Adjacent string literals are joined at compile time, so VARNSTEAD_TIME_ZONE_HELP has to expand
// to a string literal to fit in the middle. The numbers in the text, such as the gain and the cut
// points, are typed out and not taken from the analysis constants: whoever changes one of those,
// or a rule in kOptions, has to change this text as well.
constexpr const char* kHelp =
    "usage: varnstead counts [options] LOG [LOG...]|FOLDER\n"
    "\n"
    "Writes one row per epoch that holds samples (CSV, or --format json):\n"
    "activity counts as Neishabouri et al. (2022, Scientific Reports 12:16860)\n"
    "define them. Per axis, the samples in g are brought to 30 Hz by the published\n"
    "method (30 to 100 Hz in steps of 10 Hz: zeros inserted, a first-order\n"
    "low-pass, every M-th sample kept), rounded to 3 decimals, band-passed by the\n"
    "published 7th-order filter (started as if the first value had always been\n"
    "there), scaled by 17.127404, set to 0 below 4 and held at 128 above it,\n"
    "floored, brought to 10 Hz (the floor of each mean of 3) and summed per epoch.\n"
    "The filters start afresh after every gap. Columns:\n"
    "  start          the epoch's start, in --timezone with its offset\n"
    "  axis_x, axis_y, axis_z  the counts of each axis\n"
    "  vm             sqrt(axis_x^2 + axis_y^2 + axis_z^2)\n"
    "  partial        1 when samples are missing from the epoch (the recording's\n"
    "                 ends, a gap): fewer than 10 values a second of it\n"
    "  nonwear        with --nonwear: 1 in a non-wear period\n"
    "  sleep          with --sleep: 1 when scored asleep\n"
    "  intensity      with --cut-points: the minute's level\n"
    "  approximate    1 on every row when the counts come from --counts-resample\n"
    "The counts need g: give --sample-offset and --sample-scale or --calibration;\n"
    "without them the recording is first calibrated from its own still periods.\n"
    "\n"
    "Count methods (60 s epochs; on the axis of --count-axis):\n"
    "  --nonwear choi     Choi et al. 2011: at least 90 minutes of zero counts; a\n"
    "                     spike of 1 or 2 non-zero minutes is allowed within them\n"
    "                     where the 30 minutes before and the 30 after it are zero\n"
    "  --nonwear troiano  Troiano et al. 2007: at least 60 minutes of zero counts;\n"
    "                     1 or 2 consecutive minutes of 1 to 100 counts allowed; a\n"
    "                     minute above 100 or a third non-zero minute ends it at its\n"
    "                     last zero\n"
    "  --sleep cole-kripke  Cole et al. 1992, 60 s form: A = min(counts / 100,\n"
    "                     300), D = 0.001 (106 A[t-4] + 54 A[t-3] + 58 A[t-2] +\n"
    "                     76 A[t-1] + 230 A[t] + 74 A[t+1] + 67 A[t+2]); asleep when\n"
    "                     D < 1\n"
    "  --sleep sadeh      Sadeh et al. 1994: x = min(counts, 300), PS = 7.601 -\n"
    "                     0.065 mean(x[t-5..t+5]) - 1.08 NAT - 0.056 SD(x[t-5..t]) -\n"
    "                     0.703 ln(x[t] + 1), NAT the minutes of t-5..t+5 with\n"
    "                     50 <= x < 100, SD with n - 1; asleep when PS > -4\n"
    "                     Both scores take minutes beyond the recording, or\n"
    "                     without samples, as 0.\n"
    "  --cut-points troiano  Troiano et al. 2008, counts per minute: sedentary\n"
    "                     < 100 <= light < 2020 <= moderate < 5999 <= vigorous\n"
    "  --cut-points freedson  Freedson et al. 1998: light < 1952 <= moderate\n"
    "                     < 5725 <= vigorous < 9499 <= very_vigorous\n"
    "  --cut-points A,B,C  sedentary < A <= light < B <= moderate < C <= vigorous\n"
    "  A minute without samples ends a run of zeros.\n"
    "\n"
    "Options:\n"
    "      --epoch LENGTH     60s (the default), whole seconds from 1s\n"
    VARNSTEAD_TIME_ZONE_HELP
    "      --align clock|first-sample  epochs on the clock of --timezone (the\n"
    "                         default), or from the first sample, as the published\n"
    "                         method cuts them\n"
    "      --count-axis x|y|z|vm  the series of the count methods: y (the\n"
    "                         default) is the literature's \"axis 1\"\n"
    "      --gain published|firmware  17.127404 (the published value, the\n"
    "                         default) or 17.128125\n"
    "      --counts-resample linear|fir  for a rate the published method does\n"
    "                         not define (such as 25 Hz, refused without it): the\n"
    "                         samples interpolated linearly onto 30 Hz at their\n"
    "                         own times, or by a windowed sinc (Lanczos, 3 lobes)\n"
    "                         in each stretch; the counts are then approximate,\n"
    "                         and say so\n"
    "      --format csv|json  csv, or a JSON array of objects (default: json for\n"
    "                         an output named .json or .json.gz, else csv)\n";

constexpr const char* kExamples =
    "\n"
    "Examples:\n"
    "  varnstead counts examples/recording --calibration device.json\n"
    "  varnstead counts week --nonwear choi --sleep cole-kripke --cut-points troiano\n"
    "\n";

// Each rule gives the long name, the one-letter form ('\0' for none) and whether a value follows.
// The functions below repeat the names as plain strings, so a rename here has to be made there
// too.
constexpr OptionRule kOptions[] = {{"epoch", '\0', true},           {"align", '\0', true},
                                   {"count-axis", '\0', true},      {"gain", '\0', true},
                                   {"counts-resample", '\0', true}, {"nonwear", '\0', true},
                                   {"sleep", '\0', true},           {"cut-points", '\0', true},
                                   {"format", '\0', true},          VARNSTEAD_TIME_ZONE_OPTION,
                                   VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

// Turns --epoch into nanoseconds, one minute when it is absent. Both bounds are themselves
// accepted, and the remainder test refuses fractions of a second: 1.5 s is 1500000000 ns and
// leaves 500000000 after division by a second.
std::int64_t GivenCountEpoch(const ParsedArguments& parsed) {
  const auto text = parsed.Value("epoch");
  if (!text) return analysis::kNanosPerMinute;
  const std::int64_t length = ParseDurationNs(*text, "--epoch");
  if (length < analysis::kShortestCountEpochNs || length > analysis::kLongestCountEpochNs ||
      length % analysis::kNanosPerSecond != 0) {
    throw UsageError("--epoch: whole seconds from 1s to 60s for counts, not '" + *text + "'");
  }
  return length;
}

// Looks the option's value up in a short list of names and returns what the matching name stands
// for, or `otherwise` when the option was not given. The comparison is exact, so upper and lower
// case differ. T need not be an enumeration: --gain maps its names straight to doubles.
template <typename T>
T Choice(const ParsedArguments& parsed, const char* option, std::initializer_list<std::pair<const char*, T>> choices,
         T otherwise) {
  const auto text = parsed.Value(option);
  if (!text) return otherwise;
  std::string names;
  for (const auto& [name, value] : choices) {
    if (*text == name) return value;
    // The names for the message are gathered while searching, and the list is complete when the
    // loop runs out because nothing matched. A wrong --align value is thus answered with "--align:
    // clock or first-sample, not '...'".
    names += names.empty() ? name : std::string(" or ") + name;
  }
  throw UsageError(std::string("--") + option + ": " + names + ", not '" + *text + "'");
}

// A known name wins; other text is cut at its commas and read as numbers. Whether the thresholds
// make a usable set is left to OwnCutPoints, whose AnalysisError becomes a UsageError here, so
// that the mistake is reported as one of the command line and not of the data.
analysis::CutPointSet GivenCutPoints(const std::string& text) {
  if (const auto named = analysis::NamedCutPoints(text)) return *named;
  std::vector<double> thresholds;
  std::size_t from = 0;
  // The test is <= and not <, so that a trailing comma still yields its empty last field. In
  // "100,2020,5999", 13 characters long, the fields start at 0, 4 and 9; the last finds no further
  // comma and ends at 13, and `from` becomes 14, which ends the loop.
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const auto value = ParseDouble(text.substr(from, comma - from));
    // An unreadable field keeps its place as NaN. If it were dropped, "100,abc,2020,5999" would
    // pass as three good thresholds; kept, it makes a list of four.
    if (!value) thresholds.push_back(std::numeric_limits<double>::quiet_NaN());
    else thresholds.push_back(*value);
    from = comma + 1;
  }
  try {
    return analysis::OwnCutPoints(thresholds);
  } catch (const analysis::AnalysisError&) {
    throw UsageError("--cut-points: troiano, freedson or three increasing counts per minute such as 100,2020,5999, not '" +
                     text + "'");
  }
}

// Gathers the count methods; those not asked for keep the defaults of CountMethods. epochNs has to
// be the length the counts are really made with, since the check at the end rests on it.
analysis::CountMethods GivenMethods(const ParsedArguments& parsed, std::int64_t epochNs) {
  analysis::CountMethods methods;
  methods.axis = Choice<analysis::CountAxis>(parsed, "count-axis",
                                             {{"x", analysis::CountAxis::kX},
                                              {"y", analysis::CountAxis::kY},
                                              {"z", analysis::CountAxis::kZ},
                                              {"vm", analysis::CountAxis::kVectorMagnitude}},
                                             analysis::kDefaultCountAxis);
  // Has is asked first so that the method stays untouched without the option; the fallback handed
  // to Choice would otherwise switch Choi on for every run. --sleep is handled the same way.
  if (parsed.Has("nonwear")) {
    methods.nonwear = Choice<analysis::NonwearMethod>(
        parsed, "nonwear", {{"choi", analysis::NonwearMethod::kChoi}, {"troiano", analysis::NonwearMethod::kTroiano}},
        analysis::NonwearMethod::kChoi);
  }
  if (parsed.Has("sleep")) {
    methods.sleep = Choice<analysis::SleepMethod>(
        parsed, "sleep", {{"cole-kripke", analysis::SleepMethod::kColeKripke}, {"sadeh", analysis::SleepMethod::kSadeh}},
        analysis::SleepMethod::kColeKripke);
  }
  if (const auto cuts = parsed.Value("cut-points")) methods.cutPoints = GivenCutPoints(*cuts);
  // The methods reckon in minutes, one epoch each: on 30 s epochs, 90 zero rows would be only 45
  // minutes. Such a combination is refused instead of being scored.
  if (methods.Any() && epochNs != analysis::kNanosPerMinute) {
    throw UsageError("--nonwear, --sleep and --cut-points are defined on 60 s epochs (--epoch 60s)");
  }
  return methods;
}

analysis::CountOptions GivenCountOptions(const ParsedArguments& parsed) {
  analysis::CountOptions options;
  options.epochNs = GivenCountEpoch(parsed);
  options.zone = GivenTimeZone(parsed);
  options.alignment = Choice<analysis::CountAlignment>(
      parsed, "align",
      {{"clock", analysis::CountAlignment::kClock}, {"first-sample", analysis::CountAlignment::kFirstSample}},
      analysis::CountAlignment::kClock);
  options.gain = Choice<double>(parsed, "gain",
                                {{"published", analysis::CountConstants::kPublishedGain},
                                 {"firmware", analysis::CountConstants::kFirmwareGain}},
                                analysis::CountConstants::kPublishedGain);
  // Without --counts-resample the value is kRefuse, so approximate counts are made only on
  // request.
  options.otherRates = Choice<analysis::CountResampling>(parsed, "counts-resample",
                                                         {{"linear", analysis::CountResampling::kLinear},
                                                          {"fir", analysis::CountResampling::kFir}},
                                                         analysis::CountResampling::kRefuse);
  return options;
}

// Every option is read and checked first; then the logs are listed, the calibration is settled,
// the output opened, the counts made and the table written. A mistyped option is thus reported
// before a long recording is read.
int WriteCounts(const ParsedArguments& parsed) {
  analysis::CountOptions options = GivenCountOptions(parsed);
  const analysis::CountMethods methods = GivenMethods(parsed, options.epochNs);
  const std::string outputPath = OutputPath(parsed);
  const bool jsonName = outputPath.ends_with(".json") || outputPath.ends_with(".json.gz");
  // An explicit --format outranks the file name: with an output named out.json and --format csv,
  // the file holds CSV.
  const std::string format = parsed.Value("format").value_or(jsonName ? "json" : "csv");
  if (format != "csv" && format != "json") throw UsageError("--format: csv or json, not '" + format + "'");
  const unsigned threads = GivenJobs(parsed);
  options.threads = threads;
  const std::optional<analysis::CalibrationUsed> given = GivenCalibrationUsed(parsed);
  const analysis::ReaderOptions range = GivenTimeRange(parsed);
  Console console(parsed.Has("quiet"));
  const std::vector<std::string> logs = InputLogs(parsed, "counts", console);
  // The first input stands for the recording in the messages, also when several logs were named.
  const std::string& input = parsed.Positionals()[0];

  // `given` is empty when the options name no calibration, and one is then sought in the recording
  // itself. The same `range` goes to this step and to CountActivity.
  const analysis::Calibration calibration =
      GivenOrFoundCalibration(given, input, logs, range, console, threads).calibration;
  // Called before the output is opened, so that the clean-up is already in place if the long count
  // is interrupted.
  varnstead::recording::RemoveTemporaryOutputOnInterrupt();
  TextOutput output(outputPath, parsed.Has("force"), InputFiles(parsed, logs));
  analysis::CountTable counts;
  try {
    counts = analysis::CountActivity(logs, calibration, options, range);
  } catch (const analysis::AnalysisError& error) {
    // A bare throw passes the original error on unchanged, with its own kind and text.
    if (error.Kind() != analysis::ErrorKind::kUnusableData || error.what() == std::string()) throw;
    const std::string message = error.what();
    // The kind alone does not tell the error about the sampling rate from other unusable data, so
    // its text is searched. Rewording that message in the analysis code would lose the hint about
    // --counts-resample without any compile error.
    if (message.find("published counts") == std::string::npos) throw;
    throw ToolError(kExitDataError, message + " (--counts-resample linear or fir)");
  }
  analysis::Table table;
  // The columns are settled after counting because `approximate` is known only then.
  // AppendCountRows below gets the same `methods`, which keeps the rows in step with this list.
  table.columns = analysis::CountColumns(methods, counts.approximate);
  analysis::TimeFormatter time(analysis::TimeStyle::kIso, options.zone);
  analysis::AppendCountRows(counts, methods, time, table);
  TableText text(format == "json" ? TableFormat::kJson : TableFormat::kCsv, table.columns);
  // Opening and Closing are written even when there are no rows, since a JSON array needs both its
  // ends to be valid.
  output.Append(text.Opening());
  output.Append(text.Rows(table.rows));
  output.Append(text.Closing());
  // The reports follow the commit, so that nothing is announced as written if committing throws.
  output.Commit();
  ReportRecording(console, input, counts.info);
  if (counts.approximate) {
    console.Warning(input + ": the counts are approximate: " + std::to_string(counts.rateHz) +
                    " Hz is no rate the published method defines, and the samples were resampled to 30 Hz (" +
                    (options.otherRates == analysis::CountResampling::kFir ? "windowed sinc" : "linearly") + ")");
  }
  console.Report(Counted(counts.epochs.size(), "epoch") + " of counts (" + DescribeCalibration(calibration) +
                 ") written to " + output.Name());
  return kExitOk;
}

}  // namespace

int RunCounts(std::span<const std::string> args) {
  return RunAnalysisCommand(args, kOptions, kHelp, kExamples, WriteCounts);
}

}  // namespace varnstead_tool
