// varnstead days and varnstead summary: the activity outcomes a study
// reports, one row per local day of each recording or one row per
// recording, for any number of recordings side by side. A recording that
// cannot be analysed gives a row with its error and never stops the others.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "analysis/days/activity_table.hpp"
#include "analysis/days/day_outcomes.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "input_list.hpp"
#include "recording/output_file.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_identity.hpp"
#include "rows_store.hpp"
#include "side_by_side.hpp"
#include "table_text.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {
namespace {

namespace analysis = varnstead::analysis;
namespace recording = varnstead::recording;

// Printed by both commands: RunActivityCommand puts it right after the command's own text, which
// is why kSummaryHelp can speak of each day column below. The defaults in brackets, such as 16
// hours or 40,100,400 mg, are plain text here and are not taken from ActivityOptions, so a changed
// default has to be changed here too. VARNSTEAD_ACCOUNT_HELP is joined by literal concatenation
// and so must expand to a string literal.
constexpr const char* kDefinitions =
    "Days are local calendar days, midnight to midnight in --timezone (a day on\n"
    "which the clocks change has 23 or 25 hours), summarised as the field's\n"
    "reference tool summarises them. Epochs (--epoch, 5 s by default) are\n"
    "summarised as `varnstead epochs` does: ENMO, the mean of max(0, |a| - 1 g),\n"
    "and MAD, the mean amplitude deviation (van Hees 2013; Vaha-Ypya 2015), after\n"
    "the autocalibration to local gravity (van Hees 2014) unless a calibration is\n"
    "given.\n"
    "Invalid time, per quarter hour: each 60-minute window (one every 15 minutes)\n"
    "flags the quarter hours it covers for each axis whose range is under\n"
    "--nonwear-range-mg (50) and SD under --nonwear-sd-mg (13) in it; a quarter\n"
    "hour flagged on 2 axes of 3 is not worn (van Hees 2011, 2013), as is one\n"
    "without samples; wear between two non-wear stretches is invalid when under\n"
    "6 h and 0.3 x the non-wear around it, under 3 h and 0.8 x it, or under 3 h\n"
    "after more than 1 h off in the last day of the recording; so is wear before\n"
    "a first non-wear within 2.5 h of the start or after a last one within\n"
    "2.75 h of the end. An epoch that holds samples is recorded time, one outside\n"
    "invalid time worn time. Each epoch not worn takes the mean of the worn ones\n"
    "at the same time of day (24-hour blocks from the recording's first epoch;\n"
    "not with one block alone), and a short first or last day is padded so at\n"
    "its own clock time: the day's outcomes are of the whole day.\n"
    "The day columns:\n"
    "  hours_recorded, hours_worn\n"
    "  valid            1 when hours_worn >= --valid-day-hours (16)\n"
    "  enmo_mg, mad_mg  means over the whole day\n"
    "  enmo_worn_mg     the mean over the worn epochs alone\n"
    "  inactive_minutes, light_minutes, moderate_minutes, vigorous_minutes\n"
    "                   epochs by ENMO against --cut-points L,M,V (40,100,400 mg;\n"
    "                   Hildebrand 2014, 2017): inactive < L <= light < M <=\n"
    "                   moderate < V <= vigorous\n"
    "  mvpa_minutes     moderate + vigorous\n"
    "  mvpa_bout_minutes, mvpa_bout_1_minutes, mvpa_bout_5_minutes,\n"
    "  mvpa_bout_10_minutes  time in bouts of --bout-minutes (10), 1, 5 and 10\n"
    "                   minutes, found as the reference tool finds them: a bout\n"
    "                   runs around each run of epochs whose centred window holds\n"
    "                   at least --bout-share (80 %) epochs at or above M, from\n"
    "                   its first such epoch not yet in a bout to its last; a\n"
    "                   break of more than 60 s below M is never within one\n"
    "  m60_mg, m30_mg, m10_mg  MX metrics (Rowlands 2019): the ENMO above which the\n"
    "                   day's most active 60, 30, 10 minutes lie (the k-th\n"
    "                   greatest epoch)\n"
    "  ig_gradient, ig_intercept, ig_rsquared  intensity gradient (Rowlands 2018):\n"
    "                   minutes in 25 mg bins from 0 to 4000 mg and one bin from\n"
    "                   4000 mg up (mid-point 6000), the least-squares line of\n"
    "                   ln(minutes) on ln(mid-point) over the bins with time\n"
    "  least_active_5h_mg, least_active_5h_start, most_active_5h_mg,\n"
    "  most_active_5h_start, most_active_10h_mg, most_active_10h_start  the\n"
    "                   least active 5 hours (L5) and most active 5 and 10 hours\n"
    "                   (M5, M10; Witting 1990; Van Someren 1999): windows\n"
    "                   starting every --lx-resolution (10 min) from midnight to\n"
    "                   the last step but one, a window past midnight going on at\n"
    "                   the same day's start, the middle of equal windows taken;\n"
    "                   start in local time\n"
    "  onset, wake, sleep_hours  of the night that begins that evening (local\n"
    "                   noon to noon), when judged: its onset, wake and sleep as\n"
    "                   `varnstead sleep` gives them, in local time with the offset\n"
    VARNSTEAD_ACCOUNT_HELP
    "  error            why a recording gave no days (its one row)\n";

// Ends in a blank line because kDefinitions follows it without a separator of its own.
constexpr const char* kDaysHelp =
    "usage: varnstead days [options] LOG|FOLDER...\n"
    "\n"
    "Writes one row per local day of each recording (CSV, or --format json), in\n"
    "the order the recordings are given; each row names its recording (the\n"
    "folder's or log's name, also for one given as . or ..) and its path as\n"
    "given, which tells apart two recordings of one name (site1/p01, site2/p01).\n"
    "\n";

// Describes the columns of the summary alone. The day columns it averages and the account it ends
// with are explained in kDefinitions, which is printed next, so the two texts have to agree.
constexpr const char* kSummaryHelp =
    "usage: varnstead summary [options] LOG|FOLDER...\n"
    "\n"
    "Writes one row per recording (CSV, or --format json), in the order given:\n"
    "  recording, path  the folder's or log's name, and its path as given\n"
    "  start, end       the first and last sample, in local time\n"
    "  days_recorded, valid_days, valid_weekdays, valid_weekend_days\n"
    "  mean_COLUMN, mean_COLUMN_weekday, mean_COLUMN_weekend, mean_COLUMN_weighted\n"
    "                   the mean of each day column below over the valid days, the\n"
    "                   valid Monday to Friday ones, the valid Saturdays and\n"
    "                   Sundays, and the week's (5 x weekday + 2 x weekend) / 7\n"
    "                   (the one kind alone when the other has no valid day)\n"
    "  nights_judged, mean_night_spt_hours, mean_night_sleep_hours,\n"
    "  mean_night_waso_minutes, mean_night_awakenings, mean_night_efficiency\n"
    "                   the means over the judged nights\n"
    "  sd_night_spt_hours, mean_night_window_hours, sd_night_window_hours,\n"
    "  sd_night_sleep_hours  sample standard deviations (n - 1) over the judged\n"
    "                   nights, and the mean of window_wake - window_onset\n"
    "  mean_night_onset, mean_night_wake, mean_night_midpoint  their local clock\n"
    "                   times (HH:MM:SS) averaged on the 24-hour circle, with\n"
    "  sd_night_onset_minutes, sd_night_wake_minutes, sd_night_midpoint_minutes\n"
    "                   each night's deviation taken the short way round the clock\n"
    "  sri, sri_fraction_valid  the mean of the judged nights' Sleep Regularity\n"
    "                   Index (as `varnstead sleep` gives it) and its fraction\n"
    "  is, iv           interdaily stability and intradaily variability\n"
    "                   (Witting 1990) of the hourly means x_i of ENMO over the\n"
    "                   local clock hours worn throughout, N of them, p hours of\n"
    "                   the day:\n"
    "                   IS = N sum_h (mean_h - mean)^2 / (p sum_i (x_i - mean)^2),\n"
    "                   each hour of the day weighed by the hours seen at it\n"
    "                   (the same when all are seen equally often),\n"
    "                   IV = N sum_i (x_i - x_i-1)^2\n"
    "                          / ((N - 1) sum_i (x_i - mean)^2),\n"
    "                   with steps only between hours that follow one another\n"
    "  least_active_5h_mg, least_active_5h_start, most_active_10h_mg,\n"
    "  most_active_10h_start  of the mean 24-hour profile of the\n"
    "                   valid days (worn epochs, by local time of day; windows may\n"
    "                   wrap past midnight)\n"
    "  ra               relative amplitude, (M10 - L5) / (M10 + L5) of that profile\n"
    "  offset_x..z, scale_x..z, calibration_error_mg  the calibration used and\n"
    "                   its error (of a fit from the data)\n"
    "  error            why the recording could not be summarised, or its notes\n"
    "                   when a fault changed the outcome (never empty then)\n"
    "and the account of the recording, as the day columns end with it.\n"
    "\n";

// The last part of the help. An option lives in three places that nothing here ties together: its
// lines in this text, its entry in kOptions, and the code that reads it in ParseActivityOptions or
// WriteTable.
constexpr const char* kActivityOptionsHelp =
    "\n"
    "Options:\n" VARNSTEAD_TIME_ZONE_HELP
    "      --epoch LENGTH     5s (the default), 15s, 60s, 15min, ...: a whole\n"
    "                         number of seconds that divides an hour, 1s to 1h\n"
    "      --cut-points L,M,V light, moderate and vigorous from L, M and V mg\n"
    "                         (40,100,400)\n"
    "      --bout-minutes N   the shortest bout (10)\n"
    "      --bout-share S     the part of a bout at or above M, above 0 and at most\n"
    "                         1 (0.8)\n"
    "      --valid-day-hours H  worn hours that make a day valid (16)\n"
    "      --lx-resolution LENGTH  between the starts of L5, M5 and M10 (10min;\n"
    "                         1min for the finer grid), a whole number of epochs\n"
    "      --nonwear-range-mg R  an axis is still in a non-wear window when its\n"
    "                         range is under R mg (50, the published rule; the\n"
    "                         reference tool's default is 150 since 2023)\n"
    "      --nonwear-sd-mg S  and its SD under S mg (13)\n"
    "      --window calendar|ww|mm  the days: local calendar days (the default),\n"
    "                         or the reference tool's waking-day report: waking\n"
    "                         to waking (ww) or midnight to midnight (mm) with\n"
    "                         the nights' sleep period (see below)\n"
    "      --format csv|json  csv, or a JSON array of objects (default: json for\n"
    "                         an output named .json or .json.gz, else csv)\n"
    "  -j, --jobs N           analyse up to N recordings at once (default: one per\n"
    "                         core); one recording alone reads on up to 8 threads;\n"
    "                         the rows are those of --jobs 1\n" VARNSTEAD_INPUT_LIST_HELP VARNSTEAD_ROWS_DIR_HELP;

// Printed for both commands whether or not --window is given. It leans on kDefinitions before it,
// for the imputation of epochs and for the bout finder it calls the one above.
constexpr const char* kWakingDefinitions =
    "\n"
    "With --window ww or mm, a row per window of the reference tool's waking-day\n"
    "report: ww from one judged night's wake to the next night's wake (the next\n"
    "night inside it), mm each local day within 12 h of the first onset and the\n"
    "last wake; windows of 15 minutes or less are left out. Epochs (imputed as\n"
    "for the calendar days) in a night's sleep period (onset to wake) are SPT,\n"
    "the rest waking time. The columns, in minutes unless named otherwise:\n"
    "  window, date, weekday, start, end  ww or mm, the local date and weekday\n"
    "                   of the start, the window's first epoch and its end\n"
    "  onset, wake      ww: of the night the window ends with; mm: the last\n"
    "                   onset and the first wake within the day\n"
    "  day_minutes, spt_minutes, day_spt_minutes  waking time, SPT, both\n"
    "  nonwear_percent_day, nonwear_percent_spt, nonwear_percent_day_spt  the\n"
    "                   share of not worn epochs in each, in %\n"
    "  spt_sleep_minutes  asleep in the SPT (in the night's sleep bouts)\n"
    "  spt_wake_inactive_minutes .. spt_wake_vigorous_minutes  awake in the SPT,\n"
    "                   by ENMO against the cut points (lower bound inclusive)\n"
    "  day_inactive_unbouted_minutes .. day_vigorous_unbouted_minutes  waking\n"
    "                   time in no bout, by intensity\n"
    "  day_mvpa_bout_10_minutes, day_mvpa_bout_5_10_minutes,\n"
    "  day_mvpa_bout_1_5_minutes  waking time in MVPA bouts (at or above M,\n"
    "                   --bout-share) of 10 minutes, of 5 and of 1 found after\n"
    "                   them; day_inactive_bout_30_minutes, _20_30_, _10_20_\n"
    "                   (under L, 90 %) and day_light_bout_10_minutes, _5_10_,\n"
    "                   _1_5_ (L to M, --bout-share) likewise, each kind on the\n"
    "                   epochs no earlier bout took (the bout finder above, on\n"
    "                   the whole recording); day_mvpa_bouts_10 ..\n"
    "                   day_light_bouts_1_5 the number of bouts in the window\n"
    "                   (one across its edge counts in both)\n"
    "  day_total_inactive_minutes .. day_total_vigorous_minutes  waking time by\n"
    "                   intensity, bouts ignored\n"
    "  enmo_day_mg, enmo_spt_mg, enmo_day_spt_mg  mean ENMO of each\n"
    "  most_active_60min_mg, most_active_30min_mg  the quantile (linear between\n"
    "                   order statistics) of the window's ENMO at (H - 1) / H\n"
    "                   and (H - 0.5) / H of its H hours\n"
    "  valid            1 when at least 2/3 of the waking time is worn, both\n"
    "                   waking time and SPT are there and (mm) the window lasts\n"
    "                   23 hours\n"
    "summary --window ww|mm adds valid_windows and, for each number of that\n"
    "table, COLUMN_pla (the mean over the valid windows) and COLUMN_wei\n"
    "((5 x the weekday mean + 2 x the weekend mean) / 7, by the start's date).\n";

// Handed to RunAnalysisCommand as an argument of its own, apart from the rest of the help.
constexpr const char* kExamples =
    "\n"
    "Examples:\n"
    "  varnstead days week --timezone +02:00\n"
    "  varnstead summary cohort/* --jobs 8 -o summary.csv\n"
    "\n";

// Each entry gives the long name, the one-letter form or '\0' for none, and true for an option
// that takes a value, as all those spelled out here do. The macros add the entries shared with
// other commands.
constexpr OptionRule kOptions[] = {
    VARNSTEAD_TIME_ZONE_OPTION,   {"epoch", '\0', true},      {"cut-points", '\0', true},
    {"bout-minutes", '\0', true}, {"bout-share", '\0', true}, {"valid-day-hours", '\0', true},
    {"lx-resolution", '\0', true}, {"nonwear-range-mg", '\0', true}, {"nonwear-sd-mg", '\0', true},
    {"window", '\0', true},
    {"format", '\0', true},       {"jobs", 'j', true},        VARNSTEAD_INPUT_LIST_OPTION,
    VARNSTEAD_ROWS_DIR_OPTION,    VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

// The upper end of the clamp in WriteTable: one recording with 32 jobs is read on 8 threads, not
// 32. The help for --jobs states the same number in words.
constexpr unsigned kMostThreadsPerRecording = 8;

// Which command is running. It selects the columns, the function that appends rows, the name the
// rows store is opened under and the wording of the usage error. Unqualified, Table means this
// choice; analysis::Table is the one that holds columns and rows.
enum class Table { kDays, kSummary };

// Splits the text at its first two commas and wants a number in each of the three parts, or throws
// UsageError. The values are not compared with one another here; the options go to
// CheckActivityOptions as a whole later.
analysis::CutPoints ParseCutPoints(const std::string& text) {
  analysis::CutPoints cuts;
  // The order of these pointers is the order of the numbers in the option: L, M, V.
  double* values[] = {&cuts.lightMg, &cuts.moderateMg, &cuts.vigorousMg};
  std::size_t from = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    // The third part runs to the end of the text, so a fourth number is not silently dropped:
    // 40,100,400,500 hands "400,500" to ParseDouble. For 40,100,400 the parts start at 0, 3 and 7
    // and end at 2, 6 and 10.
    const std::size_t comma = i < 2 ? text.find(',', from) : text.size();
    // A missing comma must be caught before substr: 40,100 finds none in the second round and
    // fails there. After a comma that was found, from is at most the text's length, so substr
    // cannot throw, and a text ending in a comma gives an empty last part.
    const auto value = comma == std::string::npos ? std::nullopt : ParseDouble(text.substr(from, comma - from));
    if (!value) throw UsageError("--cut-points: three numbers in mg such as 40,100,400, not '" + text + "'");
    *values[i] = *value;
    // After the third round this lies past the end of the text, which does no harm because the
    // loop is over.
    from = comma + 1;
  }
  return cuts;
}

// Matches the whole word, with case counting: WW is refused. It is called only when --window was
// given; otherwise the window ActivityOptions starts with stays.
analysis::DayWindow ParseWindow(const std::string& text) {
  if (text == "calendar") return analysis::DayWindow::kCalendar;
  if (text == "ww") return analysis::DayWindow::kWakingToWaking;
  if (text == "mm") return analysis::DayWindow::kMidnightToMidnight;
  throw UsageError("--window: calendar, ww or mm, not '" + text + "'");
}

// Starts from the defaults of ActivityOptions and overwrites only what was given. The rules that
// join two options are tested after both are read, so the order on the command line does not
// matter. Every refusal leaves as UsageError, and WriteTable calls this before it opens any
// output.
analysis::ActivityOptions ParseActivityOptions(const ParsedArguments& parsed) {
  analysis::ActivityOptions options;
  if (const auto epoch = parsed.Value("epoch")) options.epochNs = ParseEpochLengthNs(*epoch);
  if (const auto cuts = parsed.Value("cut-points")) options.cutPoints = ParseCutPoints(*cuts);
  if (const auto minutes = parsed.DoubleValue("bout-minutes")) {
    // Written as a negated range so that NaN is refused too, since both comparisons are false for
    // it. The upper bound also keeps the conversion below within 64 bits: a day is 8.64e13 ns.
    if (!(*minutes > 0 && *minutes <= 24 * 60)) throw UsageError("--bout-minutes: above 0, at most a day");
    // Minutes to nanoseconds, with any fraction of a nanosecond cut off: 10 gives 600,000,000,000.
    options.boutNs = static_cast<std::int64_t>(*minutes * 60e9);
  }
  // Taken as typed, like the other plain numbers below; CheckActivityOptions is given them
  // together with the rest.
  if (const auto share = parsed.DoubleValue("bout-share")) options.boutShare = *share;
  if (const auto hours = parsed.DoubleValue("valid-day-hours")) options.validDayHours = *hours;
  if (const auto step = parsed.Value("lx-resolution")) {
    options.activeWindowStepNs = ParseDurationNs(*step, "lx-resolution");
  }
  if (const auto range = parsed.DoubleValue("nonwear-range-mg")) options.nonwearRangeMg = *range;
  if (const auto deviation = parsed.DoubleValue("nonwear-sd-mg")) options.nonwearStandardDeviationMg = *deviation;
  // Tested ahead of CheckActivityOptions, so that the message names the option as the user typed
  // it.
  if (!analysis::EpochDividesAnHour(options.epochNs)) throw UsageError(std::string("--epoch: ") + analysis::kDayEpochRule);
  // Holds for a bout length that was not given as well: with the 10 minutes the help names as the
  // default, --epoch 15min alone is refused, because 600 s is less than 900 s.
  if (options.boutNs < options.epochNs) throw UsageError("--bout-minutes: at least one epoch (--epoch) long");
  if (const auto window = parsed.Value("window")) options.window = ParseWindow(*window);
  try {
    // Run last, on the finished options, so that it sees the values that will be used.
    analysis::CheckActivityOptions(options);
  } catch (const analysis::AnalysisError& error) {
    // A bad option is a fault of the command line, not of a recording. As a UsageError it ends the
    // command at once instead of turning into one failed row per recording.
    throw UsageError(error.what());
  }
  return options;
}

// What one recording gave: its report, or the exit code and line of its failure.
struct Outcome {
  // Tells which fields count: when true, rows and line; when false, exitCode and error. AnalyseOne
  // sets it last.
  bool analysed = false;
  // Also carries kept, true for rows of an earlier run, and keepError, which is filled when the
  // rows are good but could not be stored for a rerun.
  RecordingRows rows;
  std::string line;  // what the recording gave, for the console
  std::optional<analysis::CalibrationUsed> used;  // made now, not kept
  // Set before the analysis starts, so it may be filled for a recording that then fails;
  // WriteTable warns of it in both cases.
  std::string passedOver;
  int exitCode = kExitOk;
  std::string error;
};

// Filled once by WriteTable and then read by every AnalyseOne, several of which may run at the
// same time. Nothing in it may change once RunInOrder has started.
struct Settings {
  analysis::ActivityOptions options;
  analysis::TimeZone zone = analysis::TimeZone::Utc();
  // Empty when the user gave no calibration; it is passed on as it is, and the analysis then has
  // to find one from the data.
  std::optional<analysis::CalibrationUsed> given;
  analysis::ReaderOptions range;
  // Threads for one recording, not for the whole run. WriteTable divides the jobs so that
  // recordings at once times threads never exceeds them.
  unsigned threads = 1;
};

// Builds the console line of a recording analysed in this run. A report for waking-day windows has
// its rows in wakingDays and a calendar report in activity.days, so the window decides which list
// is counted and whether the unit is a window or a day.
std::string Describe(const std::string& input, const analysis::ActivityReport& report) {
  std::size_t valid = 0, count = 0;
  if (report.window != analysis::DayWindow::kCalendar) {
    for (const analysis::WakingDay& day : report.wakingDays) valid += day.valid ? 1 : 0;
    count = report.wakingDays.size();
  } else {
    for (const analysis::DayOutcomes& day : report.activity.days) valid += day.valid ? 1 : 0;
    count = report.activity.days.size();
  }
  const char* unit = report.window != analysis::DayWindow::kCalendar ? "window" : "day";
  // Fetched first so that a recording without notes gets no dangling semicolon at the end of its
  // line.
  const std::string notes = report.account.Notes();
  return input + ": " + Counted(count, unit) + ", " + std::to_string(valid) + " valid (" +
         DescribeCalibration(report.calibration) + ")" + (notes.empty() ? "" : "; " + notes);
}

// The recording's rows of the table, made or kept (store: --rows-dir).
Outcome AnalyseOne(const std::string& input, const Settings& settings, Table kind, const RowsStore* store) {
  // Failures below are written into this outcome and do not leave the function, so a worker that
  // meets a bad recording goes on with the next.
  Outcome outcome;
  try {
    // The lambda hands its results out through outcome, captured by reference. The exit code it
    // returns is not looked at here, because analysed already tells success.
    WithAnalysisErrors([&] {
      const recording::RecordingLogs logs = recording::LogsOfInput(input);
      outcome.passedOver = recording::DescribePassedOver(input, logs.passedOver);
      // The inner lambda makes the rows. When kept rows are used in its place, line and used are
      // not filled by it, which is why the line is set afterwards and used stays empty. A null
      // store means that --rows-dir was not given.
      outcome.rows = RowsThrough(store, input, recording::PathsOf(logs.logs), [&] {
        analysis::ActivityReport report;
        try {
          report = analysis::AnalyseActivity(recording::PathsOf(logs.logs), settings.given, settings.options,
                                             settings.zone, settings.threads, settings.range);
          // The analysis was given only the paths of the logs to read, so the ones passed over
          // have to be added here. This must come before Describe and the row functions, which
          // both take the report with its account.
          report.account.logsPassedOver = PassedOverLogs(logs);
        } catch (const analysis::AnalysisError& failure) {
          // Only this kind of failure is reworded, because the user can get past it by giving a
          // calibration. Any other goes on unchanged with the bare throw.
          if (failure.Kind() != analysis::ErrorKind::kCannotCalibrate) throw;
          throw ToolError(kExitDataError, input + ": " + failure.what() +
                                              " (give --calibration, or --sample-offset and --sample-scale)");
        }
        // Must be taken here, while the report exists: it ends with this lambda, and only the rows
        // are returned.
        outcome.line = Describe(input, report);
        outcome.used = analysis::CalibrationUsed{report.calibration, report.account.calibration};
        analysis::Table table;
        table.columns = kind == Table::kDays ? analysis::DayColumns() : analysis::SummaryColumns();
        const std::string name = recording::RecordingName(input);
        if (kind == Table::kDays) {
          analysis::AppendDayRows(name, input, report, settings.zone, table);
        } else {
          analysis::AppendSummaryRow(name, input, report, settings.zone, table);
        }
        // Only the rows go back. The heading is written once for all recordings, from the columns
        // WriteTable holds.
        return table.rows;
      });
      if (outcome.rows.kept) outcome.line = input + ": rows kept from an earlier run";
      // The last step on purpose: an exception anywhere above leaves it false, and the outcome
      // then counts as a failure.
      outcome.analysed = true;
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
    // std::bad_alloc is itself a std::exception, so this clause has to stand before the general
    // one; otherwise the user would get the library's text and not a plain sentence.
    outcome.exitCode = kExitOsError;
    outcome.error = input + ": not enough memory";
  } catch (const std::exception& failure) {  // a thread that could not start, say: this recording only
    outcome.exitCode = kExitOsError;
    outcome.error = input + ": " + failure.what();
  }
  return outcome;
}

// Runs a whole command: reads the options, analyses the recordings side by side, and writes their
// rows in the order given. What can be refused on the command line's account is parsed before the
// output is opened. The result is kExitOk, or the code of the first recording in input order that
// went wrong, while the table is still written in full.
int WriteTable(const ParsedArguments& parsed, Table kind) {
  const std::vector<std::string>& inputs = parsed.Positionals();
  if (inputs.empty())
    throw UsageError(std::string(kind == Table::kDays ? "days" : "summary") + " needs a LOG or FOLDER");
  Settings settings;
  settings.options = ParseActivityOptions(parsed);
  settings.zone = GivenTimeZone(parsed);
  settings.given = GivenCalibrationUsed(parsed);
  settings.range = GivenTimeRange(parsed);
  // Without --format the output's name chooses, so that days.json holds JSON.
  const std::string outputPath = OutputPath(parsed);
  const bool jsonName = outputPath.ends_with(".json") || outputPath.ends_with(".json.gz");
  // A given --format wins over the output's name, so days.json with --format csv holds CSV.
  const std::string format = parsed.Value("format").value_or(jsonName ? "json" : "csv");
  if (format != "csv" && format != "json") throw UsageError("--format: csv or json, not '" + format + "'");
  const unsigned jobs = GivenSideBySideJobs(parsed);
  // No more recordings run at once than there are. The inputs are known not to be empty here, and
  // jobs must be at least 1, because the next line divides by this.
  const auto atOnce = static_cast<unsigned>(std::min<std::size_t>(jobs, inputs.size()));
  // The jobs left over go to threads within each recording. With 8 jobs, 3 recordings get 8 / 3 =
  // 2 threads each, 20 recordings get 1 each, and a single one gets all 8.
  settings.threads = std::clamp(jobs / atOnce, 1u, kMostThreadsPerRecording);
  Console console(parsed.Has("quiet"));
  // Holds the columns for the heading and the store, and later the single row of each failed
  // recording. Rows of analysed recordings do not pass through it.
  analysis::Table table;
  const analysis::DayWindow window = settings.options.window;
  table.columns = kind == Table::kDays ? analysis::DayColumns(window) : analysis::SummaryColumns(window);
  // Opened under the command's name and with its columns, which depend on the window, since rows
  // of one table do not fit the other.
  const std::optional<RowsStore> store = RowsStore::Open(parsed, kind == Table::kDays ? "days" : "summary",
                                                         table.columns);

  // Comes before the output is opened, so that it is already in force during the long part of the
  // run.
  recording::RemoveTemporaryOutputOnInterrupt();
  TextOutput output(outputPath, parsed.Has("force"), InputFiles(parsed, LogsNamedBy(inputs)));
  TableText text(format == "json" ? TableFormat::kJson : TableFormat::kCsv, table.columns);
  // Opening, then the rows, then Closing have to be appended in this order to give a complete
  // table, above all for JSON, where they make up one array.
  output.Append(text.Opening());
  // Given its full size now, so that each worker writes only to its own element without a lock. It
  // must not grow while they run.
  std::vector<Outcome> outcomes(inputs.size());
  int exitCode = kExitOk;
  std::size_t failed = 0;
  // The first function does the analysis and may run for several recordings at once. The last one
  // alone touches the console, the output, table, exitCode and failed, without a lock, so it
  // relies on being called for one recording at a time and in input order.
  RunInOrder(
      inputs.size(), atOnce,
      [&](std::size_t i) { outcomes[i] = AnalyseOne(inputs[i], settings, kind, store ? &*store : nullptr); },
      [](std::size_t) {},
      [&](std::size_t i) {
        Outcome& outcome = outcomes[i];
        // Stands before the split into success and failure because it applies to both.
        if (!outcome.passedOver.empty()) console.Warning(outcome.passedOver);
        if (outcome.analysed) {
          console.Report(outcome.line);
          if (outcome.used) WarnFitNotUsed(console, inputs[i], *outcome.used);
          if (!outcome.rows.keepError.empty()) {
            // The recording itself succeeded, so its rows still go into the table and it is not
            // counted as failed. Only the exit code shows that something could not be stored.
            console.Error(outcome.rows.keepError + " (its rows are in the table, not kept for a rerun)");
            if (exitCode == kExitOk) exitCode = kExitIoError;
          }
          output.Append(text.Rows(outcome.rows.rows));
        } else {
          console.Error(outcome.error);
          // The table is used again for each failure; without this, every failed row would be
          // written once more with the next one.
          table.rows.clear();
          analysis::AppendFailedRow(recording::RecordingName(inputs[i]), inputs[i], outcome.error, table);
          output.Append(text.Rows(table.rows));
          // The first problem in input order decides the exit code. If the second recording fails
          // on its data and the fifth for lack of memory, the command returns the data error;
          // later failures are only counted.
          if (exitCode == kExitOk) exitCode = outcome.exitCode;
          ++failed;
        }
        // Frees the rows as soon as they are written, so a long list of recordings does not keep
        // all its rows in memory until the end.
        outcome = {};
      });
  output.Append(text.Closing());
  // Reached also when recordings failed, since their error rows belong to the table. An exception
  // before this point leaves the output uncommitted.
  output.Commit();
  // Comes after Commit, so that the words about where the table was written are true when printed.
  // With one recording its own line says enough.
  if (inputs.size() > 1) {
    console.Report(std::to_string(inputs.size()) + " recordings: " + std::to_string(inputs.size() - failed) +
                   " analysed, " + std::to_string(failed) + " failed; written to " + output.Name());
  }
  return exitCode;
}

// Joins the parts of the help in the order their references to above and below need. The joined
// string is a local that must outlive the call, because RunAnalysisCommand gets only a pointer
// into it.
int RunActivityCommand(std::span<const std::string> args, const char* help, Table kind) {
  const std::string fullHelp = std::string(help) + kDefinitions + kWakingDefinitions + kActivityOptionsHelp;
  return RunAnalysisCommand(args, kOptions, fullHelp.c_str(), kExamples,
                            [kind](const ParsedArguments& parsed) { return WriteTable(parsed, kind); });
}

}  // namespace

// Differs from RunSummary only in the opening help text and the kind of table.
int RunDays(std::span<const std::string> args) { return RunActivityCommand(args, kDaysHelp, Table::kDays); }

int RunSummary(std::span<const std::string> args) { return RunActivityCommand(args, kSummaryHelp, Table::kSummary); }

}  // namespace varnstead_tool
