// varnstead epochs: a log or recording summarised per epoch, in g, with the
// measures the field's analysis tools report and flags for still epochs and
// for the periods the device was not worn.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/epochs/recording_pass.hpp"
#include "analysis/time/time_text.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "input_list.hpp"
#include "recording/output_file.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_identity.hpp"
#include "table_text.hpp"

namespace varnstead_tool {

using varnstead::recording::DescribePassedOver;
using varnstead::recording::LogsOfInput;
using varnstead::recording::PathsOf;
using varnstead::recording::RecordingLogs;
using varnstead::recording::RecordingName;
using varnstead::recording::RemoveTemporaryOutputOnInterrupt;

namespace {

namespace analysis = varnstead::analysis;

// The text is one literal, joined from its pieces and the two macros at the end. The limits it
// quotes, such as 13 mg, 50 mg and 90 %, are typed out, so a change to the analysis has to be
// repeated here.
constexpr const char* kHelp =
    "usage: varnstead epochs [options] LOG [LOG...]|FOLDER [FOLDER...]\n"
    "\n"
    "Writes one CSV row per epoch that holds samples. Epochs start at whole\n"
    "multiples of their length in UTC. Several FOLDERs are several recordings,\n"
    "one after the other, each calibrated on its own; their rows begin with the\n"
    "columns `recording`, the folder's name, and `path`, the folder as given,\n"
    "which tells apart two recordings of one name. Columns:\n"
    "  start          the epoch's start: the local time of --timezone (UTC by\n"
    "                 default) with milliseconds and the zone's offset then,\n"
    "                 2021-03-28T03:00:00.000+01:00; UTC seconds with --time unix\n"
    "  samples        how many samples it holds: at most twice what its length takes\n"
    "                 at the recording's rate (records closer together come from a\n"
    "                 clock at fault; the rest are counted on standard error), and\n"
    "                 never a sample whose time is not after the one before (where\n"
    "                 the clock went back those are set aside and counted)\n"
    "  enmo_mg        the mean of max(0, |a| - 1 g), in milli-g\n"
    "  mad_mg         the mean absolute deviation of |a| about its epoch mean, in\n"
    "                 milli-g\n"
    "  x_mean_g .. z_mean_g, x_sd_g .. z_sd_g   per-axis mean and standard deviation\n"
    "  length_mean_g  the mean of |a|\n"
    "  anglez_deg     the arm's angle to the horizontal (van Hees 2015): on each axis\n"
    "                 the rolling median of the samples over 5 s, then\n"
    "                 atan(z / sqrt(x^2 + y^2)) in degrees per sample, averaged over\n"
    "                 5 s epochs; an epoch of another length has the mean of the 5 s\n"
    "                 values that overlap it\n"
    "  coverage       the part of the epoch its samples cover, 0..1\n"
    "  still          1 when every axis's standard deviation is under 13 mg\n"
    "  nonwear        1 when the epoch's middle lies in a non-wear period: 60-minute\n"
    "                 windows moved by 15 minutes in which at least two axes are\n"
    "                 still: standard deviation under 13 mg and range under 50 mg\n"
    "                 (van Hees 2011/2013); windows less than 90 % covered are not\n"
    "                 judged\n"
    "The measures need g: give --sample-offset and --sample-scale or --calibration;\n"
    "without them the recording is first calibrated from its own still periods, as\n"
    "`varnstead calibrate` does, and refused when that is not possible.\n"
    "\n"
    "Options:\n"
    "      --epoch LENGTH     60s (the default), 5s, 500ms, 15min, ... up to 1h\n"
    "      --time iso|unix    how the start is written\n"
    VARNSTEAD_TIME_ZONE_HELP VARNSTEAD_INPUT_LIST_HELP;

constexpr const char* kExamples =
    "\n"
    "Example:\n"
    "  varnstead epochs examples/recording --epoch 1s --sample-offset 0 \\\n"
    "      --sample-scale 4096\n"
    "  varnstead epochs week-1 week-2 --calibration device.json -o cohort.csv\n"
    "\n";

// The fifteen names stand in the order in which EpochRows::Write puts its fields. Nothing ties the
// two together, so a column added or moved here has to be added or moved there.
constexpr const char* kHeader =
    "start,samples,enmo_mg,mad_mg,x_mean_g,y_mean_g,z_mean_g,x_sd_g,y_sd_g,z_sd_g,length_mean_g,anglez_deg,coverage,still,nonwear\n";

constexpr OptionRule kOptions[] = {{"epoch", '\0', true}, {"time", '\0', true}, VARNSTEAD_TIME_ZONE_OPTION,
                                   VARNSTEAD_INPUT_LIST_OPTION, VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

// Writes the value with a fixed number of decimals and returns the position after it; no
// terminating NUL is written. If the fixed form does not fit in 64 characters, the shortest exact
// form is written over it from the same start: 1e60 with 6 decimals would need 61 + 1 + 6 = 68
// characters and becomes "1e+60".
char* Put(char* at, double value, int decimals) {
  const auto fixed = std::to_chars(at, at + 64, value, std::chars_format::fixed, decimals);
  return fixed.ec == std::errc{} ? fixed.ptr : std::to_chars(at, at + 64, value).ptr;
}

// The comma goes before the value, so this serves each number after the first field and leaves no
// comma at the row's end. The caller must have room for 65 characters.
char* PutField(char* at, double value, int decimals) {
  *at++ = ',';
  return Put(at, value, decimals);
}

// Formats epochs as CSV rows straight into the output's buffer. The constructor writes the header
// once; after that, StartRecording sets the leading fields and Write adds a row under them. The
// output is held by reference and has to outlive this object.
class EpochRows {
 public:
  // named: the rows begin with the recording's name and path.
  EpochRows(TextOutput& output, analysis::TimeFormatter time, std::int64_t lengthNs, bool named)
      : output_(output), time_(std::move(time)), lengthNs_(lengthNs) {
    // These two names match the fields passed to StartRecording. With `named` true, each recording
    // needs its two fields set before its first row, or the rows come out two columns short.
    if (named) output_.Append("recording,path,");
    output_.Append(kHeader);
  }

  // The recording the next rows belong to: the fields that begin each row,
  // with their commas ("" for none).
  void StartRecording(std::string fields) { recording_ = std::move(fields); }

  // An epoch, with the arm's angles of its recording so far (those it
  // overlaps among them).
  void Write(const analysis::Epoch& epoch, const analysis::ArmAngles& angles) {
    // Decimals per unit: a coverage of 2/3 is written as 0.6667, a mean of 1 g as 1.000000.
    constexpr int kMg = 3, kG = 6, kFraction = 4, kDegrees = 3;
    // A path may be longer than the room a row is given.
    if (!recording_.empty()) output_.Append(recording_);
    // Reserve comes after the Append above because both write to the same output: `at` has to
    // point behind the leading fields. From here on the row is written directly through the
    // pointer.
    char* at = output_.Reserve();
    at = time_.Write(epoch.startNs, at);
    *at++ = ',';
    // Sixteen characters hold counts up to 9999999999999999, far more than an epoch of at most an
    // hour contains.
    at = std::to_chars(at, at + 16, epoch.samples).ptr;
    at = PutField(at, epoch.enmoMg, kMg);
    at = PutField(at, epoch.madMg, kMg);
    for (const double mean : epoch.meanG) at = PutField(at, mean, kG);
    for (const double deviation : epoch.standardDeviationG) at = PutField(at, deviation, kG);
    at = PutField(at, epoch.meanLengthG, kG);
    // The angles come in 5 s steps of their own, so they are averaged over the epoch's span here
    // instead of being stored in the epoch. A 60 s epoch that starts on such a step takes in
    // twelve of them, a 1 s epoch lies within one.
    at = PutField(at, angles.MeanOver(epoch.startNs, epoch.startNs + lengthNs_), kDegrees);
    at = PutField(at, epoch.coverage, kFraction);
    *at++ = ',';
    *at++ = epoch.still ? '1' : '0';
    *at++ = ',';
    *at++ = epoch.nonwear ? '1' : '0';
    *at++ = '\n';
    // Tells the output how far the row reached; until then it does not know of the characters
    // written through `at`.
    output_.Advance(at);
    ++rows_;
  }

  // Runs on over all recordings and is not reset by StartRecording; the rows of one recording are
  // the difference between two readings.
  std::uint64_t Rows() const { return rows_; }

 private:
  TextOutput& output_;
  analysis::TimeFormatter time_;
  // Ends with a comma when it is not empty, since Write puts it directly before the start time.
  std::string recording_;
  // Has to equal the epoch length given to ReadRecording, or the angles would be averaged over
  // another span than the other measures.
  std::int64_t lengthNs_;
  std::uint64_t rows_ = 0;
};

// One recording of the command: what the person named and its logs.
struct Recording {
  // As typed by the person: it fills the `path` column and names the recording in messages.
  std::string input;
  std::string name;  // its folder's name, when several folders were given
  std::vector<std::string> logs;
};

// The overload with an error code does not throw; a path that is missing or cannot be examined
// simply counts as no folder. With such a path among several inputs, RecordingsOf hands them all
// to InputLogs.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Several folders are several recordings; anything else (a log, a folder,
// the logs of one recording named one by one) is one.
std::vector<Recording> RecordingsOf(const ParsedArguments& parsed, Console& console) {
  const std::vector<std::string>& inputs = parsed.Positionals();
  // One input that is no folder is enough to treat them all as a single recording: "week-1 week-2"
  // gives two recordings, "week-1 week-2 r1.log" goes to InputLogs as a whole.
  if (inputs.size() < 2 || !std::all_of(inputs.begin(), inputs.end(), IsFolder)) {
    std::vector<std::string> logs = InputLogs(parsed, "epochs", console);
    return {Recording{inputs.front(), "", std::move(logs)}};
  }
  std::vector<Recording> recordings;
  for (const std::string& folder : inputs) {
    // The logs are filled in below, once the folder has been listed and the files passed over have
    // been reported.
    Recording recording{folder, RecordingName(folder), {}};
    const RecordingLogs found = LogsOfInput(folder);
    const std::string passedOver = DescribePassedOver(folder, found.passedOver);
    if (!passedOver.empty()) console.Warning(passedOver);
    recording.logs = PathsOf(found.logs);
    recordings.push_back(std::move(recording));
  }
  return recordings;
}

// Checks the options, groups the inputs into recordings, opens one output for them all, then
// calibrates and reads one recording after the other. What there is to tell about each is kept
// until the output is complete.
int WriteEpochs(const ParsedArguments& parsed) {
  analysis::EpochOptions options;
  if (const auto length = parsed.Value("epoch")) options.lengthNs = ParseEpochLengthNs(*length);
  options.threads = GivenJobs(parsed);
  const std::string style = parsed.Value("time").value_or("iso");
  if (style != "iso" && style != "unix") throw UsageError("--time: iso or unix, not '" + style + "'");
  // Stays empty without --timezone, and the formatter is then built without a zone.
  const std::optional<analysis::TimeZone> zone =
      parsed.Has("timezone") ? std::optional(GivenTimeZone(parsed)) : std::nullopt;
  const std::optional<analysis::CalibrationUsed> given = GivenCalibrationUsed(parsed);
  const analysis::ReaderOptions range = GivenTimeRange(parsed);
  Console console(parsed.Has("quiet"));
  const std::vector<Recording> recordings = RecordingsOf(parsed, console);
  // The logs of all recordings together, so that the output is checked against every input and not
  // just those of the first recording.
  std::vector<std::string> allLogs;
  for (const Recording& recording : recordings) allLogs.insert(allLogs.end(), recording.logs.begin(), recording.logs.end());

  // The output is checked (and made) before any recording is read, so that
  // an output that exists or is one of the inputs stops the command at once.
  RemoveTemporaryOutputOnInterrupt();
  TextOutput output(OutputPath(parsed), parsed.Has("force"), InputFiles(parsed, allLogs));
  const analysis::TimeStyle timeStyle = style == "iso" ? analysis::TimeStyle::kIso : analysis::TimeStyle::kUnixSeconds;
  // The same test, more than one recording, decides the two extra header names here and the
  // leading fields in the loop below; the two have to change together.
  EpochRows rows(output, zone ? analysis::TimeFormatter(timeStyle, *zone) : analysis::TimeFormatter(timeStyle),
                 options.lengthNs, recordings.size() > 1);
  // Told once the output is complete, as for one recording.
  struct Account {
    analysis::RecordingInfo info;
    std::vector<analysis::Period> nonwear;
    std::uint64_t crowdedOut;
    std::string epochs;  // "N epochs (calibration)"
  };
  // Filled in the order of `recordings`, so that the same index serves both in the reports.
  std::vector<Account> accounts;
  for (const Recording& recording : recordings) {
    // Done anew for each recording: with no calibration in the options, each one is calibrated
    // from its own data.
    const analysis::Calibration calibration =
        GivenOrFoundCalibration(given, recording.input, recording.logs, range, console, options.threads).calibration;
    // CsvText is applied to the name and the path separately, so that a comma within either does
    // not split the column.
    rows.StartRecording(recordings.size() > 1 ? CsvText(recording.name) + "," + CsvText(recording.input) + "," : "");
    // If the first recording wrote 1440 rows, this is 1440 for the second, and a total of 2880
    // afterwards gives the second 1440 epochs.
    const std::uint64_t before = rows.Rows();
    analysis::EpochTable table =
        analysis::ReadRecording(recording.logs, calibration, options, range,
                                [&](const analysis::Epoch& epoch, const analysis::ArmAngles& angles) {
                                  // Rows go out through this callback as epochs are delivered, so
                                  // they are not gathered here; the returned table is used only
                                  // for the account.
                                  rows.Write(epoch, angles);
                                })
            .epochs;
    accounts.push_back({std::move(table.info), std::move(table.nonwear), table.samplesCrowdedOut,
                        Counted(rows.Rows() - before, "epoch") + " (" + DescribeCalibration(calibration) + ")"});
  }
  // One commit for all recordings: an error in the second one leaves this function before here,
  // and the rows of the first are not committed alone.
  output.Commit();
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    ReportRecording(console, recordings[i].input, accounts[i].info);
    ReportCrowdedOut(console, accounts[i].crowdedOut);
    ReportNonwear(console, accounts[i].nonwear);
    if (recordings.size() > 1) console.Report(recordings[i].name + ": " + accounts[i].epochs);
  }
  if (recordings.size() > 1) {
    console.Report(Counted(rows.Rows(), "epoch") + " of " + std::to_string(recordings.size()) +
                   " recordings written to " + output.Name());
  } else {
    // RecordingsOf returns at least one recording, so there is a first account.
    console.Report(accounts.front().epochs + " written to " + output.Name());
  }
  return kExitOk;
}

}  // namespace

int RunEpochs(std::span<const std::string> args) {
  return RunAnalysisCommand(args, kOptions, kHelp, kExamples, WriteEpochs);
}

}  // namespace varnstead_tool
