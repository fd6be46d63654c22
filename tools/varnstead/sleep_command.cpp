// varnstead sleep: each night of a recording (or of several, side by side)
// in the wearer's local time, its sleep period window and the sleep within
// it, as the field's reference rules find them, with or without a diary.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/common/analysis_error.hpp"
#include "analysis/nights/night_table.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/nights/sleep_diary.hpp"
#include "analysis/time/time_text.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "input_list.hpp"
#include "rows_store.hpp"
#include "recording/output_file.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_identity.hpp"
#include "side_by_side.hpp"
#include "table_text.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {

using varnstead::recording::RemoveTemporaryOutputOnInterrupt;
namespace {

namespace analysis = varnstead::analysis;
namespace recording = varnstead::recording;

// Finds the nights of one recording or of several and writes them as one CSV or JSON table.
// WriteNights turns the options into a Settings, then handles one recording itself or passes
// several on to WriteSeveral. There RunInOrder runs NightsOfOne on worker threads, each task
// filling its own Outcome, while the calling thread shows messages and appends rows in the order
// of the inputs. Settings is not changed once the tasks have begun, so they share it without a
// lock. The output is committed once, after the table's closing text.
constexpr const char* kHelp =
    "usage: varnstead sleep [options] LOG [LOG...]|FOLDER [FOLDER...]\n"
    "\n"
    "Writes one CSV row per night (or --format json): the window from one local\n"
    "noon to the next (--night-from), named by the date of its evening, 23 or 25\n"
    "hours long across a change of summer time. Several FOLDERs are several\n"
    "recordings, up to --jobs at once, each calibrated on its own; their rows\n"
    "begin with the columns `recording` (the folder's name) and `path` (the\n"
    "folder as given, which tells apart two recordings of one name; with a\n"
    "diary, which names them, names must differ) and end with `error` (why a\n"
    "recording gave no nights, a missing one say: its one row).\n"
    "\n"
    "An epoch of 5 s is invalid when it holds no samples or its middle lies in a\n"
    "non-wear period (60-minute windows moved by 15 minutes in which at least\n"
    "two axes have a standard deviation under 13 mg and a range under 50 mg).\n"
    "The arm's angle per 5 s epoch (van Hees 2015): on each axis the rolling\n"
    "median of the calibrated samples over 5 s, then atan(z / sqrt(x^2 + y^2))\n"
    "in degrees per sample, averaged over the epoch. When the recording spans\n"
    "more than a day, an invalid epoch takes the mean angle of the valid epochs\n"
    "at the same time of day on the other days (else its own, or 0).\n"
    "The sleep period time window (SPT; HDCZA, van Hees 2018), over each night:\n"
    "x is the median of the 59 changes of the angle among the 60 epochs from 29\n"
    "before to 30 after (0 where they leave the night); the limit is 15 x the\n"
    "10th percentile of x (those zeros included), held within 0.13..0.50\n"
    "degrees; epochs with x under it are without movement; runs of them of 30\n"
    "minutes or less are dropped, gaps of under 60 minutes between the rest\n"
    "filled, and the longest run is the window, from its first epoch's start to\n"
    "its last epoch's end. A window ending in the night's last hour is looked\n"
    "for again 6 hours later (a day sleeper's), and kept when it ends after noon.\n"
    "Sleep (sustained inactivity bouts, van Hees 2015): a posture change is a\n"
    "change of the angle above 5 degrees between consecutive epochs; where two\n"
    "changes are more than 60 epochs apart, the epochs from the one to the other,\n"
    "both included, are a bout (so a one-epoch turn or a posture step wakes no\n"
    "one); invalid epochs are cut out of the bouts.\n"
    "The guider of a night is the diary's window (--sleep-diary), else HDCZA's,\n"
    "else the mean of the other nights' windows; a bout overlaps it when it\n"
    "starts before the guider's wake and ends after its onset.\n"
    "Columns:\n"
    "  night            the evening's local date\n"
    "  onset, wake      the start of the first and the end of the last bout that\n"
    "                   overlaps the guider (the guider's edges when none does);\n"
    "                   local ISO-8601 with the zone's offset\n"
    "  midpoint         halfway from onset to wake\n"
    "  spt_hours        wake - onset\n"
    "  sleep_hours      the overlapping bouts' time\n"
    "  waso_minutes     spt_hours less sleep_hours (wake after sleep onset,\n"
    "                   invalid time in it included)\n"
    "  awakenings       the overlapping bouts less one\n"
    "  efficiency       sleep_hours / spt_hours, 0..1\n"
    "  sleep_bouts_awake_hours  the night's bouts that do not overlap the guider\n"
    "  window_onset, window_wake  the guider's edges\n"
    "  guider           HDCZA, diary or mean of other nights (empty: none)\n"
    "  invalid_minutes  invalid epochs inside the guider\n"
    "  fraction_invalid invalid epochs of the night and those a 24-hour night\n"
    "                   lacks (before the recording's start, after its end, or\n"
    "                   in a 23-hour night), over 17280, at most 1\n"
    "  worn_hours       the night's valid epochs\n"
    "  nonwear_minutes  the night's epochs in non-wear periods\n"
    "  sri, sri_fraction_valid  the Sleep Regularity Index (Phillips 2017) of\n"
    "                   the night's date and the next from the bouts (invalid\n"
    "                   epochs unknown) in 30 s bins, asleep when 4 of a bin's 6\n"
    "                   epochs are: -100 + 200 x the bins in the same state on\n"
    "                   both dates over the bins known on both, and those bins\n"
    "                   over 2880; given when that fraction is above\n"
    "                   --night-hours / 24 and the recording has 3 dates\n"
    "  judged           1 when fraction_invalid <= (24 - --night-hours) / 24 and\n"
    "                   a bout overlaps the guider, else 0\n"
    "  reason           why not (empty when judged)\n"
    VARNSTEAD_ACCOUNT_HELP
    "The angles need g: give --sample-offset and --sample-scale or --calibration;\n"
    "without them each recording is first calibrated from its own still periods,\n"
    "as `varnstead calibrate` does, and refused when that is not possible.\n"
    "\n"
    "Options:\n"
    VARNSTEAD_TIME_ZONE_HELP
    "      --night-from HH:MM the local time a night starts at (default 12:00)\n"
    "      --night-hours H    the valid hours a night needs to be judged (default 16)\n"
    "      --sleep-diary FILE a sleep diary (CSV): a row per recording, named as\n"
    "                         the recording column names it, with onset and wake\n"
    "                         per night, in pairs from the second column (night 1\n"
    "                         is the first evening, or the evening before a start\n"
    "                         at or before 04:00), or per date under columns\n"
    "                         named with 'date', 'onset' and 'wake' (the wake of\n"
    "                         a date's night after the next date column)\n"
    "      --format csv|json  csv, or a JSON array of objects (default: json for\n"
    "                         an output named .json or .json.gz, else csv)\n"
    "  -j, --jobs N           recordings at once (default: one per core); one\n"
    "                         recording alone reads on up to 8 threads\n" VARNSTEAD_INPUT_LIST_HELP
    VARNSTEAD_ROWS_DIR_HELP "                         (several FOLDERs only)\n";

constexpr const char* kExamples =
    "\n"
    "Examples (nights made by the build's examples/make-recording):\n"
    "  make-recording nights nights --days 2\n"
    "  varnstead sleep nights --timezone Europe/London\n"
    "  varnstead sleep cohort/* --sleep-diary diary.csv -o nights.csv\n"
    "\n";

constexpr OptionRule kOptions[] = {{"night-from", '\0', true},  {"night-hours", '\0', true},
                                   {"sleep-diary", '\0', true}, {"format", '\0', true},
                                   VARNSTEAD_TIME_ZONE_OPTION,    VARNSTEAD_INPUT_LIST_OPTION,   VARNSTEAD_ROWS_DIR_OPTION,
                                   VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

constexpr unsigned kMostThreadsPerRecording = 8;

// "12:00", "18:30": the time after local midnight.
std::int64_t ParseNightFrom(const std::string& text) {
  // Reads two characters as a number from 0 to 99, or gives -1 when either is not a digit. It does
  // not check the length, so it may only be called once the text is known to have five characters.
  const auto digits = [&](std::size_t at) {
    return text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9'
               ? (text[at] - '0') * 10 + (text[at + 1] - '0')
               : -1;
  };
  // The size is tested before text[2] is touched. "18:30" gives 18 and then 30; "9:30" has four
  // characters, so hours is -1, the minutes are not read, and the text is refused below.
  const int hours = text.size() == 5 && text[2] == ':' ? digits(0) : -1;
  const int minutes = hours >= 0 ? digits(3) : -1;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
    throw UsageError("--night-from: a local time such as 12:00 or 18:30, not '" + text + "'");
  }
  // For 18:30 this is 18.5 hours, or 66,600 seconds, in nanoseconds.
  return hours * analysis::kNanosPerHour + minutes * analysis::kNanosPerMinute;
}

analysis::NightOptions GivenNightOptions(const ParsedArguments& parsed) {
  analysis::NightOptions options;
  // An option that is not given leaves the default that NightOptions sets for itself.
  if (const auto from = parsed.Value("night-from")) options.nightFromNs = ParseNightFrom(*from);
  if (parsed.Has("night-hours")) {
    const auto hours = parsed.DoubleValue("night-hours");
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // The upper limit is 25 because a night across the end of summer time lasts that long.
    if (!hours || !(*hours > 0 && *hours <= 25)) throw UsageError("--night-hours: hours above 0, at most 25");
    options.leastWornHours = *hours;
  }
  return options;
}

// Several inputs none of which is a log are several recordings (a missing
// one fails alone, in its row); logs named one by one are one recording.
bool IsLog(const std::string& path) {
  // The overloads with an error code do not throw: a path that cannot be examined counts as no
  // log, and its failure shows up later in that recording's own row.
  std::error_code error;
  return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

// What the whole command shares.
struct Settings {
  analysis::TimeZone zone = analysis::TimeZone::Utc();
  analysis::NightOptions options;
  // Empty when the command line gives no calibration; each recording is then calibrated from its
  // own data.
  std::optional<analysis::CalibrationUsed> given;
  analysis::ReaderOptions range;
  std::optional<analysis::SleepDiary> diary;
  // Threads for reading one recording, not the number of recordings at once.
  unsigned threads = 1;
};

// One of several recordings: its nights, or the exit code and line of its failure.
struct Outcome {
  // Stays empty when the rows came from the store, since nothing was read then. WriteSeveral uses
  // this to tell kept rows from new ones.
  std::optional<analysis::NightTable> table;
  analysis::CalibrationUsed calibration;
  // Complete rows, with the recording, path and error cells already in place.
  RecordingRows rows;  // of the table of several recordings
  std::string passedOver;
  int exitCode = kExitOk;
  // Empty means success. WriteSeveral decides by this text, so each failure has to set it along
  // with exitCode.
  std::string error;
};

// The calibration given or found, and the nights in outcome.
void ReadNightsOf(const std::string& input, const std::string& name, const recording::RecordingLogs& found,
                  const Settings& settings, Outcome& outcome) {
  const std::vector<std::string> logs = recording::PathsOf(found.logs);
  try {
    outcome.calibration = analysis::CalibrationOfRecording(logs, settings.given, settings.threads, settings.range);
  } catch (const analysis::AnalysisError& failure) {
    // Only a failed calibration gets the advice about options added, as only that can be avoided
    // by giving one. Other analysis errors go on unchanged to WithAnalysisErrors in NightsOfOne.
    if (failure.Kind() != analysis::ErrorKind::kCannotCalibrate) throw;
    throw ToolError(kExitDataError, input + ": " + failure.what() +
                                        " (give --calibration, or --sample-offset and --sample-scale)");
  }
  // The name picks the recording's row in the diary; without a diary a null pointer is passed.
  outcome.table = analysis::ReadNights(logs, outcome.calibration.calibration, settings.zone, settings.options,
                                       settings.range, settings.threads, settings.diary ? &*settings.diary : nullptr,
                                       name);
  // The account is completed only after ReadNights, whose result replaces the whole table, and
  // before AppendNightRows, which takes the account into the rows.
  outcome.table->account.logsPassedOver = PassedOverLogs(found);
  outcome.table->account.calibration = outcome.calibration.account;
}

// The recording's nights; with rows (the table of several recordings)
// also its rows there, made or kept (store: --rows-dir).
Outcome NightsOfOne(const std::string& input, const std::string& name, const Settings& settings, bool rows = false,
                    const RowsStore* store = nullptr) {
  Outcome outcome;
  // RunInOrder asks that tasks do not throw, so a failure ends here as an exit code and a line of
  // text, and the other recordings carry on.
  try {
    WithAnalysisErrors([&] {
      const recording::RecordingLogs found = recording::LogsOfInput(input);
      // Set before anything is read, so the warning about logs passed over is still shown when the
      // recording fails later.
      outcome.passedOver = recording::DescribePassedOver(input, found.passedOver);
      const std::vector<std::string> logs = recording::PathsOf(found.logs);
      if (!rows) {
        ReadNightsOf(input, name, found, settings, outcome);
        return kExitOk;
      }
      // The function given here runs only when the store has no good rows for this input, or when
      // there is no store. It fills outcome.table on the way, which is how the caller learns that
      // the nights were computed in this run.
      outcome.rows = RowsThrough(store, input, logs, [&] {
        ReadNightsOf(input, name, found, settings, outcome);
        analysis::Table table;
        analysis::AppendNightRows(outcome.table->nights, outcome.table->account, settings.zone, table);
        for (std::vector<analysis::Cell>& row : table.rows) {
          // Gives the row the shape of the columns in WriteSeveral: recording, path, the night
          // columns, error. A change to either side needs the same change in the other, and rows
          // already kept in a --rows-dir have this shape too.
          row.insert(row.begin(), {analysis::Cell::Text(name), analysis::Cell::Text(input)});
          // The error cell is empty in a good row; failed recordings get theirs from
          // AppendFailedRow.
          row.push_back(analysis::Cell::Empty());
        }
        return table.rows;
      });
      return kExitOk;
    });
  } catch (const ToolError& failure) {
    outcome.exitCode = failure.ExitCode();
    outcome.error = failure.what();
  } catch (const UsageError& failure) {
    outcome.exitCode = kExitUsage;
    outcome.error = failure.what();
  } catch (const recording::RecordingError& failure) {
    outcome.exitCode = ExitCodeOf(failure.Kind());
    outcome.error = failure.what();
  } catch (const std::bad_alloc&) {
    // Must stand before the handler for std::exception, its base class, which would otherwise take
    // it and lose this clearer message.
    outcome.exitCode = kExitOsError;
    outcome.error = input + ": not enough memory";
  } catch (const std::exception& failure) {  // a thread that could not start, say: this recording only
    outcome.exitCode = kExitOsError;
    outcome.error = input + ": " + failure.what();
  }
  return outcome;
}

std::string Judged(const analysis::NightTable& table) {
  std::size_t judged = 0;
  // judged counts as 0 or 1, so the sum is the number of nights judged.
  for (const analysis::Night& night : table.nights) judged += night.judged;
  // The parenthesis is left open on purpose: with one night judged the text ends in "(1 judged",
  // and each caller adds its own details and the closing one.
  return Counted(table.nights.size(), "night") + " (" + std::to_string(judged) + " judged";
}

// A diary's rows for recordings that are not among those given are told,
// never silently dropped.
void WarnOfUnknownDiaryRows(const Settings& settings, const std::string& path, const std::set<std::string>& names,
                            Console& console) {
  if (!settings.diary) return;
  for (const std::string& name : settings.diary->Recordings()) {
    // A warning only: the diary may cover a whole study while just some of its recordings are
    // given.
    if (names.count(name) == 0) console.Warning(path + ": no recording named " + name + " was given");
  }
}

int WriteSeveral(const ParsedArguments& parsed, const Settings& base, TableFormat format) {
  const std::vector<std::string>& inputs = parsed.Positionals();
  // A copy, because the number of threads per recording is set here and base is const.
  Settings settings = base;
  const unsigned jobs = GivenSideBySideJobs(parsed);
  // No more tasks at once than recordings. WriteNights comes here only with two inputs or more, so
  // the number of inputs cannot make this 0, and the division below relies on that.
  const auto atOnce = static_cast<unsigned>(std::min<std::size_t>(jobs, inputs.size()));
  // Shares the jobs out among the recordings under way: 16 jobs for 3 recordings give 5 threads
  // each, 8 jobs for 20 recordings give 1 each, and 64 jobs for 2 would give 32 but are held at 8.
  settings.threads = std::clamp(jobs / atOnce, 1u, kMostThreadsPerRecording);
  Console console(parsed.Has("quiet"));
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const std::string& input : inputs) {
    names.push_back(recording::RecordingName(input));
    // The insertion comes first in the condition so that it happens with or without a diary. Two
    // equal names are an error only with a diary, which knows recordings by name alone; otherwise
    // the path column tells them apart.
    if (!seen.insert(names.back()).second && settings.diary) {
      throw UsageError("two recordings are named " + names.back() + ": the diary's rows could not be told apart");
    }
  }
  // Needs the full set of names, so it waits until the loop is done.
  if (const auto path = parsed.Value("sleep-diary")) WarnOfUnknownDiaryRows(settings, *path, seen, console);

  analysis::Table table;
  table.columns = {"recording", "path"};
  for (std::string& column : analysis::NightColumns()) table.columns.push_back(std::move(column));
  table.columns.emplace_back("error");
  // Opened once the columns are complete, as they are handed to the store, and before the output,
  // so that a folder refused for its other options stops the command before an output is begun.
  const std::optional<RowsStore> store = RowsStore::Open(parsed, "sleep", table.columns);
  RemoveTemporaryOutputOnInterrupt();
  TextOutput output(OutputPath(parsed), parsed.Has("force"), InputFiles(parsed, LogsNamedBy(inputs)));
  TableText text(format, table.columns);
  output.Append(text.Opening());
  // Made at full size before the tasks start: each writes to its own element, and the vector must
  // not grow and move them meanwhile.
  std::vector<Outcome> outcomes(inputs.size());
  int exitCode = kExitOk;
  std::size_t failed = 0;
  RunInOrder(
      inputs.size(), atOnce,
      [&](std::size_t i) {
        // Runs on a worker thread, so it touches only element i and what is shared for reading.
        // Messages and output are left to the function below.
        outcomes[i] = NightsOfOne(inputs[i], names[i], settings, true, store ? &*store : nullptr);
      },
      [](std::size_t) {},
      [&](std::size_t i) {
        // Runs on the calling thread, in the order of the inputs and after task i has ended, so
        // the console, the output, exitCode and failed need no lock.
        Outcome& outcome = outcomes[i];
        if (!outcome.passedOver.empty()) console.Warning(outcome.passedOver);
        if (outcome.error.empty()) {
          // Without a table the rows were kept by an earlier run, and there is neither a count of
          // nights nor a calibration to tell.
          console.Report(outcome.table ? inputs[i] + ": " + Judged(*outcome.table) + ", " +
                                             DescribeCalibration(outcome.calibration.calibration) + ")"
                                       : inputs[i] + ": rows kept from an earlier run");
          if (outcome.table) WarnFitNotUsed(console, inputs[i], outcome.calibration);
          if (!outcome.rows.keepError.empty()) {
            console.Error(outcome.rows.keepError + " (its rows are in the table, not kept for a rerun)");
            // The rows still reach the table, but the exit code shows that a rerun will not find
            // them. A code set by an earlier input stays.
            if (exitCode == kExitOk) exitCode = kExitIoError;
          }
          output.Append(text.Rows(outcome.rows.rows));
        } else {
          console.Error(outcome.error);
          // A failed recording still takes one row with the same columns, so each input can be
          // found in the table.
          analysis::Table rows;
          rows.columns = table.columns;
          analysis::AppendFailedRow(names[i], inputs[i], outcome.error, rows);
          output.Append(text.Rows(rows.rows));
          // The first failure in the order of the inputs sets the exit code, whichever task ended
          // first, so it does not depend on the timing of the threads.
          if (exitCode == kExitOk) exitCode = outcome.exitCode;
          ++failed;
        }
        // Lets go of the nights and rows once written, so that memory holds only recordings under
        // way or waiting for their turn, not the whole cohort.
        outcome = {};
      });
  output.Append(text.Closing());
  // Reached even when recordings failed: the table is delivered with their error rows, and the
  // exit code tells of them. An exception out of RunInOrder skips this line.
  output.Commit();
  console.Report(std::to_string(inputs.size()) + " recordings: " + std::to_string(inputs.size() - failed) +
                 " analysed, " + std::to_string(failed) + " failed (in " + settings.zone.Name() + "); written to " +
                 output.Name());
  return exitCode;
}

int WriteNights(const ParsedArguments& parsed) {
  Settings settings;
  // The options are checked before any log is read, so that a mistake on the command line is told
  // at once.
  settings.zone = GivenTimeZone(parsed);
  settings.options = GivenNightOptions(parsed);
  settings.given = GivenCalibrationUsed(parsed);
  settings.range = GivenTimeRange(parsed);
  // Without --format the output's name chooses, so that nights.json holds JSON.
  const std::string outputPath = OutputPath(parsed);
  // Used only when --format is missing: nights.json.gz becomes JSON, but with --format csv the
  // same name holds CSV.
  const bool jsonName = outputPath.ends_with(".json") || outputPath.ends_with(".json.gz");
  const std::string formatName = parsed.Value("format").value_or(jsonName ? "json" : "csv");
  if (formatName != "csv" && formatName != "json") throw UsageError("--format: csv or json, not '" + formatName + "'");
  const TableFormat format = formatName == "json" ? TableFormat::kJson : TableFormat::kCsv;
  if (const auto path = parsed.Value("sleep-diary")) settings.diary = analysis::SleepDiary::Read(*path);
  const std::vector<std::string>& inputs = parsed.Positionals();
  // A single log among the inputs makes them all one recording. Two folders go to WriteSeveral; a
  // lone folder, or several logs, go on below.
  if (inputs.size() > 1 && std::none_of(inputs.begin(), inputs.end(), IsLog)) {
    return WriteSeveral(parsed, settings, format);
  }

  // One recording: a log, a folder, or the logs of one recording one by one.
  if (parsed.Has("rows-dir")) throw UsageError("--rows-dir goes with several FOLDERs, each recording's rows kept");
  settings.threads = GivenJobs(parsed);
  Console console(parsed.Has("quiet"));
  std::vector<analysis::PassedOverLog> passedOver;
  // Also collects the logs passed over, which go into the table's account further down.
  const std::vector<std::string> logs = InputLogs(parsed, "sleep", console, &passedOver);
  const std::string& input = inputs[0];
  // Logs named one by one take the recording's name from the first of them, and the diary is
  // searched under that name.
  const std::string name = recording::RecordingName(input);
  if (const auto path = parsed.Value("sleep-diary")) WarnOfUnknownDiaryRows(settings, *path, {name}, console);
  // With one recording there is no row for a failure: an exception from here on leaves this
  // function and ends the command.
  const analysis::CalibrationUsed calibration =
      GivenOrFoundCalibration(settings.given, input, logs, settings.range, console, settings.threads);
  RemoveTemporaryOutputOnInterrupt();
  TextOutput output(outputPath, parsed.Has("force"), InputFiles(parsed, logs));
  analysis::NightTable table =
      analysis::ReadNights(logs, calibration.calibration, settings.zone, settings.options, settings.range,
                           settings.threads, settings.diary ? &*settings.diary : nullptr, name);
  // As in ReadNightsOf, the account must be complete before AppendNightRows reads it.
  table.account.logsPassedOver = std::move(passedOver);
  table.account.calibration = calibration.account;
  analysis::Table rows;
  // One recording needs no recording, path or error column, so the rows are used just as
  // AppendNightRows makes them.
  rows.columns = analysis::NightColumns();
  analysis::AppendNightRows(table.nights, table.account, settings.zone, rows);
  TableText text(format, rows.columns);
  output.Append(text.Opening());
  output.Append(text.Rows(rows.rows));
  output.Append(text.Closing());
  output.Commit();
  ReportRecording(console, input, table.info);
  // Closes the parenthesis that Judged left open.
  console.Report(Judged(table) + ", in " + settings.zone.Name() + ") written to " + output.Name());
  return kExitOk;
}

}  // namespace

int RunSleep(std::span<const std::string> args) {
  return RunAnalysisCommand(args, kOptions, kHelp, kExamples, WriteNights);
}

}  // namespace varnstead_tool
