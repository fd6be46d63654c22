// varnstead sleep: each night of a recording in the wearer's local time, its
// sleep period window and the sleep within it, as the field's heuristics
// find them without a sleep diary.
#include <cstdio>
#include <string>

#include "analysis/common/table_decimals.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/time/time_text.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "recording/output_file.hpp"
#include "table_text.hpp"

namespace varnstead_tool {

using varnstead::recording::RemoveTemporaryOutputOnInterrupt;
namespace {

namespace analysis = varnstead::analysis;

constexpr const char* kHelp =
    "usage: varnstead sleep [options] LOG|FOLDER\n"
    "\n"
    "Writes one CSV row per night: the window from one local noon to the next\n"
    "(--night-from), named by the date of its evening, 23 or 25 hours long\n"
    "across a change of summer time. A night is judged when at least\n"
    "--night-hours of it are worn: 5 s epochs with samples whose middle lies in\n"
    "no non-wear period (60-minute windows moved by 15 minutes in which at least\n"
    "two axes have a standard deviation under 13 mg and a range under 50 mg).\n"
    "\n"
    "The arm's angle per 5 s epoch (van Hees 2015): on each axis the rolling\n"
    "median of the calibrated samples over 5 s, then atan(z / sqrt(x^2 + y^2))\n"
    "in degrees per sample, averaged over the epoch.\n"
    "The sleep period time window (SPT; HDCZA, van Hees 2018): x is the rolling\n"
    "median over 5 minutes (60 epochs) of the change of the angle between\n"
    "consecutive epochs; the limit is 15 x the 10th percentile of x over the\n"
    "night's worn epochs, held within 0.13..0.50 degrees; worn epochs with x\n"
    "under it are without movement; runs of them longer than 30 minutes are\n"
    "kept, kept runs less than 60 minutes apart joined, and the longest block\n"
    "is the window.\n"
    "Sleep (sustained inactivity bouts, van Hees 2015): a posture change is a\n"
    "change of the angle above 5 degrees between consecutive epochs; a run of at\n"
    "least 5 minutes of worn epochs without one is a bout; sleep is the bouts'\n"
    "time inside the window.\n"
    "Columns:\n"
    "  night            the evening's local date\n"
    "  onset, wake      the window's start and end (ISO-8601 with the zone's offset)\n"
    "  spt_hours        the window's length\n"
    "  sleep_hours      sleep inside it\n"
    "  waso_minutes     the window's time not asleep (wake after sleep onset)\n"
    "  awakenings       runs not asleep between two runs asleep in the window\n"
    "  efficiency       sleep / window, 0..1\n"
    "  worn_hours       the night's worn time\n"
    "  nonwear_minutes  the night's time in non-wear periods\n"
    "  judged           1 when the night was judged, else 0\n"
    "  reason           why not (empty when judged)\n"
    VARNSTEAD_ACCOUNT_HELP
    "The angles need g: give --sample-offset and --sample-scale or --calibration;\n"
    "without them the recording is first calibrated from its own still periods,\n"
    "as `varnstead calibrate` does, and refused when that is not possible.\n"
    "\n"
    "Options:\n"
    VARNSTEAD_TIME_ZONE_HELP
    "      --night-from HH:MM the local time a night starts at (default 12:00)\n"
    "      --night-hours H    the worn hours a night needs to be judged (default 16)\n";

constexpr const char* kExamples =
    "\n"
    "Example (two nights made by the build's examples/make-recording):\n"
    "  make-recording nights nights --days 2\n"
    "  varnstead sleep nights --timezone Europe/London\n"
    "\n";

constexpr const char* kHeader =
    "night,onset,wake,spt_hours,sleep_hours,waso_minutes,awakenings,efficiency,worn_hours,nonwear_minutes,judged,"
    "reason";

constexpr OptionRule kOptions[] = {{"night-from", '\0', true}, {"night-hours", '\0', true},
                                   VARNSTEAD_TIME_ZONE_OPTION, VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

// "12:00", "18:30": the time after local midnight.
std::int64_t ParseNightFrom(const std::string& text) {
  const auto digits = [&](std::size_t at) {
    return text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9'
               ? (text[at] - '0') * 10 + (text[at + 1] - '0')
               : -1;
  };
  const int hours = text.size() == 5 && text[2] == ':' ? digits(0) : -1;
  const int minutes = hours >= 0 ? digits(3) : -1;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
    throw UsageError("--night-from: a local time such as 12:00 or 18:30, not '" + text + "'");
  }
  return hours * analysis::kNanosPerHour + minutes * analysis::kNanosPerMinute;
}

analysis::NightOptions GivenNightOptions(const ParsedArguments& parsed) {
  analysis::NightOptions options;
  if (const auto from = parsed.Value("night-from")) options.nightFromNs = ParseNightFrom(*from);
  if (parsed.Has("night-hours")) {
    const auto hours = parsed.DoubleValue("night-hours");
    if (!hours || !(*hours > 0 && *hours <= 25)) throw UsageError("--night-hours: hours above 0, at most 25");
    options.leastWornHours = *hours;
  }
  return options;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string NightRow(const analysis::Night& night, const analysis::TimeZone& zone) {
  std::string row = analysis::DateText(night.date) + ",";
  if (night.judged) {
    analysis::TimeFormatter local(analysis::TimeStyle::kIso, zone);
    row += local.Text(night.onsetNs) + "," + local.Text(night.wakeNs) +
           "," + Fixed(night.sptHours, analysis::kHourDecimals) + "," + Fixed(night.sleepHours, analysis::kHourDecimals) +
           "," + Fixed(night.wasoMinutes, analysis::kMinuteDecimals) + "," + std::to_string(night.awakenings) + "," +
           Fixed(night.efficiency, analysis::kFractionDecimals) + ",";
  } else {
    row += ",,,,,,,";
  }
  row += Fixed(night.wornHours, analysis::kHourDecimals) + "," + Fixed(night.nonwearMinutes, analysis::kMinuteDecimals) + "," + (night.judged ? "1" : "0") + "," +
         night.reason;
  return row;
}

int WriteNights(const ParsedArguments& parsed) {
  const analysis::TimeZone zone = GivenTimeZone(parsed);
  const analysis::NightOptions options = GivenNightOptions(parsed);
  const unsigned threads = GivenJobs(parsed);
  const std::optional<analysis::CalibrationUsed> given = GivenCalibrationUsed(parsed);
  const analysis::ReaderOptions range = GivenTimeRange(parsed);
  Console console(parsed.Has("quiet"));
  std::vector<analysis::PassedOverLog> passedOver;
  const std::vector<std::string> logs = InputLogs(parsed, "sleep", console, &passedOver);
  const std::string& input = parsed.Positionals()[0];

  const analysis::CalibrationUsed calibration = GivenOrFoundCalibration(given, input, logs, range, console, threads);
  RemoveTemporaryOutputOnInterrupt();
  TextOutput output(OutputPath(parsed), parsed.Has("force"), logs);
  analysis::NightTable table = analysis::ReadNights(logs, calibration.calibration, zone, options, range, threads);
  table.account.logsPassedOver = std::move(passedOver);
  table.account.calibration = calibration.account;
  // Every night's row ends with the recording's account, as the day tables do.
  TableText account(TableFormat::kCsv, analysis::AccountColumns());
  const std::vector<std::vector<analysis::Cell>> accountRow = {analysis::AccountCells(table.account)};
  const std::string accountCells = account.Rows(accountRow);
  output.Append(std::string(kHeader) + "," + account.Opening());
  std::size_t judged = 0;
  for (const analysis::Night& night : table.nights) {
    output.Append(NightRow(night, zone) + "," + accountCells);
    judged += night.judged;
  }
  output.Commit();
  ReportRecording(console, input, table.info);
  console.Report(Counted(table.nights.size(), "night") + " (" + std::to_string(judged) + " judged, in " +
                 zone.Name() + ") written to " + output.Name());
  return kExitOk;
}

}  // namespace

int RunSleep(std::span<const std::string> args) {
  return RunAnalysisCommand(args, kOptions, kHelp, kExamples, WriteNights);
}

}  // namespace varnstead_tool
