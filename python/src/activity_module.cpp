// The activity outcomes for Python: a recording read once into the day
// table and its summary row, or into its night table, each cell handed over
// as None, a str, an int or a float, under the tool's column names.
#include "python/src/activity_module.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/calibration/calibration.hpp"
#include "analysis/days/activity_table.hpp"
#include "analysis/calibration/calibration.hpp"
#include "analysis/days/day_outcomes.hpp"
#include "analysis/nights/night_table.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/nights/sleep_diary.hpp"
#include "analysis/time/time_zone.hpp"
#include "format/utc_time.hpp"
#include "python/src/analysis_module.hpp"

namespace py = pybind11;
namespace analysis = varnstead::analysis;

namespace {

using Axes = std::array<double, 3>;

// datetime.date(1970, 1, 1).toordinal()
constexpr std::int64_t kOrdinalOf1970 = 719'163;

// Turns one table cell into its Python value; AccountDict and RowsOf both go through here, so a
// kind is handed over alike in the account and in the tables. It makes Python objects, so the
// caller must hold the GIL.
py::object ValueOf(const analysis::Cell& cell) {
  switch (cell.kind) {
    case analysis::Cell::Kind::kEmpty:
      // Of the kind its column holds, so that a column without values keeps it.
      if (cell.missing == analysis::Cell::Kind::kTime) return py::module_::import("pandas").attr("NaT");
      // A missing number with decimals becomes NaN, which a float column can hold. A missing whole
      // number falls through to None, since an int has no NaN.
      if (cell.missing == analysis::Cell::Kind::kNumber && cell.decimals > 0) return py::float_(NAN);
      return py::none();
    case analysis::Cell::Kind::kText:  // names and paths keep bytes that are not UTF-8
      return FileSystemText(cell.text);
    case analysis::Cell::Kind::kNumber:
      // A column with no decimals holds whole numbers, so 41.0 is handed over as the int 41. The
      // cast cuts off a fraction, it does not round.
      if (cell.decimals == 0) return py::int_(static_cast<long long>(cell.number));
      return py::float_(cell.number);
    case analysis::Cell::Kind::kFlag:
      return py::bool_(cell.number != 0);
    case analysis::Cell::Kind::kDate: {
      const py::module_ datetime = py::module_::import("datetime");
      // A date cell counts days from 1970-01-01 while Python's ordinals count from year 1, hence
      // the shift: 16587 gives 719163 + 16587 = 735750, which is 2015-06-01.
      return datetime.attr("date").attr("fromordinal")(kOrdinalOf1970 + cell.time);
    }
    case analysis::Cell::Kind::kTime: {
      // The instant with the offset the table writes it with; the package
      // gives whole columns the zone itself.
      const py::module_ datetime = py::module_::import("datetime");
      // timedelta takes microseconds and the cell holds nanoseconds: an offset of two hours is
      // 7,200,000,000,000 ns, so 7,200,000,000 microseconds.
      const py::object offset = datetime.attr("timezone")(
          datetime.attr("timedelta")(py::arg("microseconds") = cell.offsetNs / 1000));
      const py::object epoch = datetime.attr("datetime")(1970, 1, 1, py::arg("tzinfo") = datetime.attr("timezone").attr("utc"));
      // Adding to an aware epoch keeps the sum in whole microseconds, where a float timestamp
      // could lose the last digits. FloorDiv rounds down before 1970 too: -1500 ns becomes -2
      // microseconds, where plain division would give -1.
      const py::object instant = epoch + datetime.attr("timedelta")(py::arg("microseconds") = varnstead::format::FloorDiv(cell.time, 1000));
      // The same instant, shown with the cell's offset; astimezone changes the clock reading and
      // not the moment.
      return instant.attr("astimezone")(offset);
    }
  }
  // Each case above returns, so this is reached just for a kind value outside the enum's cases.
  return py::none();
}

}  // namespace

namespace varnstead_python {

// Columns and cells are two lists matched by index, so the library must give them in the same
// order and number. The detail keys are set afterwards, so one that shared a column's name would
// replace that column's value. Needs the GIL, which is why Activity and Nights call it after their
// release scope has closed.
py::dict AccountDict(const analysis::RecordingAccount& account) {
  py::dict described;
  const std::vector<std::string> columns = analysis::AccountColumns();
  const std::vector<analysis::Cell> cells = analysis::AccountCells(account);
  for (std::size_t i = 0; i < columns.size(); ++i) described[py::str(columns[i])] = ValueOf(cells[i]);
  py::list passedOver;
  for (const analysis::PassedOverLog& log : account.logsPassedOver) {
    passedOver.append(py::make_tuple(FileSystemText(log.name), FileSystemText(log.why)));
  }
  py::dict setAside;
  // Keyed by reason, so the reasons must differ from one another: a second part with the same
  // reason would replace the first one's count.
  for (const analysis::SetAsideSamples& part : account.setAside) setAside[py::str(part.reason)] = part.samples;
  described["passed_over"] = passedOver;
  described["set_aside"] = setAside;
  described["longest_gap_hours"] = account.longestGapHours;
  py::list logsRead;
  for (const std::string& log : account.logsRead) logsRead.append(FileSystemText(log));
  described["logs_read"] = logsRead;
  return described;
}

// Either half may be missing: no offset means 0 on the three axes and no scale means 1, so giving
// one alone leaves the other without effect.
analysis::CalibrationUsed GivenCalibrationUsed(const std::optional<Axes>& offset, const std::optional<Axes>& scale,
                                               const std::string& source) {
  const analysis::Calibration calibration{offset.value_or(Axes{0, 0, 0}), scale.value_or(Axes{1, 1, 1})};
  analysis::CheckCalibration(calibration);
  // After this check a source that is not "file" must be "device", which the choice below relies
  // on.
  if (source != "file" && source != "device") throw py::value_error("calibration_source: file or device");
  return analysis::UseOfGiven(calibration, source == "file" ? analysis::CalibrationSource::kFile
                                                            : analysis::CalibrationSource::kDevice);
}

// The tuple is unpacked by position, so its order here must match what Python builds. Nights uses
// this for its account, and so does AccountGiven in the analysis module.
analysis::CalibrationAccount CalibrationAccountOf(const PythonCalibration& chosen) {
  const auto& [source, beforeMg, afterMg, whyNotUsed] = chosen;
  // The spellings Python may use. A new CalibrationSource needs a row here before Python can name
  // it, and a look at `fitted` below.
  static constexpr std::pair<const char*, analysis::CalibrationSource> kSources[] = {
      {"device", analysis::CalibrationSource::kDevice},
      {"file", analysis::CalibrationSource::kFile},
      {"data", analysis::CalibrationSource::kData},
      {"none", analysis::CalibrationSource::kNone},
      {"counts", analysis::CalibrationSource::kCounts}};
  analysis::CalibrationAccount account;
  bool known = false;
  for (const auto& [name, kind] : kSources) {
    if (source == name) {
      account.source = kind;
      known = true;
    }
  }
  if (!known) throw py::value_error("calibration: device, file, data, none or counts, not " + source);
  // The two sources whose error figures are taken over. For the others the figures are replaced by
  // NaN, so the zeros of the default {"device", 0, 0, ""} do not read as a perfect fit of 0 mg.
  const bool fitted = account.source == analysis::CalibrationSource::kData ||
                      account.source == analysis::CalibrationSource::kNone;
  account.errorBeforeMg = fitted ? beforeMg : std::numeric_limits<double>::quiet_NaN();
  account.errorAfterMg = fitted ? afterMg : std::numeric_limits<double>::quiet_NaN();
  // The tuple carries no convergence flag, so this follows from the source alone.
  account.converged = fitted;
  account.whyNotUsed = whyNotUsed;
  return account;
}

// Works on C++ values alone and makes no Python object, so Activity and Nights may call it while
// the GIL is released.
std::vector<analysis::PassedOverLog> PassedOverOf(const PythonPassedOver& logs) {
  std::vector<analysis::PassedOverLog> passed;
  for (const auto& [name, why] : logs) passed.push_back({name.string(), why.string()});
  return passed;
}

}  // namespace varnstead_python

namespace {

using varnstead_python::AccountDict;
using varnstead_python::CalibrationAccountOf;
using varnstead_python::GivenCalibrationUsed;
using varnstead_python::PassedOverOf;
using varnstead_python::PythonCalibration;
using varnstead_python::PythonPassedOver;

// One Python list per row, its values in the order of the table's columns, which are handed over
// separately. An empty table gives an empty list. Needs the GIL, through ValueOf.
py::list RowsOf(const analysis::Table& table) {
  py::list rows;
  for (const auto& row : table.rows) {
    py::list values;
    for (const analysis::Cell& cell : row) values.append(ValueOf(cell));
    rows.append(values);
  }
  return rows;
}

// Both tables of one analysis. They are filled while the GIL is released, then turned into Python
// lists once it is held again.
struct Tables {
  analysis::Table days;
  analysis::Table summary;
};

// The library's options of a day table from the call's arguments.
struct DayArguments {
  // Activity and CheckOptions fill this by position, so the field order is part of their calls.
  // epochNs, boutNs and lxStepNs share a type, as do the doubles next to each other: swapping two
  // of them would still compile and quietly change the results.
  std::int64_t epochNs;
  Axes cutPointsMg;
  std::int64_t boutNs;
  double boutShare;
  double validDayHours;
  std::int64_t lxStepNs;
  double nonwearRangeMg;
  double nonwearSdMg;
};

// The one place where call arguments become library options, so that what CheckOptions accepts is
// what Activity later runs with. Options not set here keep the library's defaults.
analysis::ActivityOptions OptionsOf(const DayArguments& given) {
  analysis::ActivityOptions options;
  options.epochNs = given.epochNs;
  options.cutPoints = {given.cutPointsMg[0], given.cutPointsMg[1], given.cutPointsMg[2]};
  options.boutNs = given.boutNs;
  options.boutShare = given.boutShare;
  options.validDayHours = given.validDayHours;
  // The argument lx_step_ns arrives here, under the library's different name for it.
  options.activeWindowStepNs = given.lxStepNs;
  options.nonwearRangeMg = given.nonwearRangeMg;
  options.nonwearStandardDeviationMg = given.nonwearSdMg;
  return options;
}

// The day rows and the summary row of one recording, under `name` and `path`.
py::dict Activity(const std::vector<std::filesystem::path>& logPaths, const std::filesystem::path& name,
                  const std::filesystem::path& path, std::optional<Axes> offset,
                  std::optional<Axes> scale, std::int64_t epochNs, Axes cutPointsMg, std::int64_t boutNs,
                  double boutShare, double validDayHours, std::int64_t lxStepNs, double nonwearRangeMg,
                  double nonwearSdMg, const std::string& timezone, unsigned threads,
                  std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs,
                  const std::string& calibrationSource, const varnstead_python::PythonPassedOver& passedOver) {
  const analysis::ActivityOptions options = OptionsOf(
      {epochNs, cutPointsMg, boutNs, boutShare, validDayHours, lxStepNs, nonwearRangeMg, nonwearSdMg});
  std::optional<analysis::CalibrationUsed> given;
  // With neither half given, `given` stays empty and goes to the library so; calibrationSource is
  // then not looked at, not even for its spelling.
  if (offset || scale) given = GivenCalibrationUsed(offset, scale, calibrationSource);
  // Besides the limits, RangeOf sets the hook that takes the GIL back between blocks, so Ctrl-C
  // works during the release below.
  const analysis::ReaderOptions range = RangeOf(fromNs, toNs);
  std::vector<std::string> logs;
  for (const std::filesystem::path& log : logPaths) logs.push_back(log.string());
  Tables tables;
  analysis::RecordingAccount account;
  {
    // Until this scope closes no Python object may be touched. That is why the tables and the
    // account are C++ values declared outside it: they carry the results out.
    py::gil_scoped_release release;
    // Looked up before the logs are read, so a wrong zone name fails at once and not after a long
    // reading.
    const analysis::TimeZone zone = analysis::TimeZone::Named(timezone);
    // Must be taken before the analysis opens the logs: the comparison afterwards is between these
    // sizes and the later ones.
    const LogSizes sizes(logs);
    // A thread count of 0 is raised to 1.
    analysis::ActivityReport report = analysis::AnalyseActivity(logs, given, options, zone, std::max(1u, threads), range);
    sizes.CheckUnchanged();
    // Has to come before the account is copied and before the rows are made from the report; set
    // later, the entries would be missing there.
    report.account.logsPassedOver = PassedOverOf(passedOver);
    // The report ends with this scope, and the account is needed after it.
    account = report.account;
    tables.days.columns = analysis::DayColumns();
    analysis::AppendDayRows(name.string(), path.string(), report, zone, tables.days);
    tables.summary.columns = analysis::SummaryColumns();
    analysis::AppendSummaryRow(name.string(), path.string(), report, zone, tables.summary);
  }
  // The summary table has the single row appended above, so its first row is handed over by itself
  // and not as a list of one.
  return py::dict(py::arg("day_columns") = tables.days.columns, py::arg("days") = RowsOf(tables.days),
                  py::arg("summary_columns") = tables.summary.columns, py::arg("summary") = RowsOf(tables.summary)[0],
                  py::arg("account") = AccountDict(account));
}

// The night table of one recording under the tool's columns, the times
// as local ISO-8601 text, and the recordings its diary names (None without).
py::dict Nights(const std::vector<std::filesystem::path>& logPaths, const std::filesystem::path& name, Axes offset,
                Axes scale,
                const std::string& timezone, std::int64_t nightFromNs, double nightHours,
                std::optional<std::string> diaryPath, std::optional<std::int64_t> fromNs,
                std::optional<std::int64_t> toNs, unsigned threads, const PythonCalibration& calibration,
                const PythonPassedOver& passedOver) {
  analysis::NightOptions options;
  options.nightFromNs = nightFromNs;
  // The argument night_hours is the library's leastWornHours; the names differ, the value is
  // passed as it is.
  options.leastWornHours = nightHours;
  const analysis::ReaderOptions range = RangeOf(fromNs, toNs);
  std::vector<std::string> logs;
  for (const std::filesystem::path& log : logPaths) logs.push_back(log.string());
  analysis::Table table;
  std::optional<analysis::SleepDiary> diary;
  {
    py::gil_scoped_release release;
    const analysis::TimeZone zone = analysis::TimeZone::Named(timezone);
    // Read before the logs, so that an unreadable diary ends the call early. It is declared
    // outside the scope because its recordings are listed in the result.
    if (diaryPath) diary = analysis::SleepDiary::Read(*diaryPath);
    const LogSizes sizes(logs);
    // The library gets a pointer into the optional, valid for the whole call since diary outlives
    // it, or null when no diary was given.
    analysis::NightTable nights =
        analysis::ReadNights(logs, analysis::Calibration{offset, scale}, zone, options, range, std::max(1u, threads),
                             diary ? &*diary : nullptr, name.string());
    sizes.CheckUnchanged();
    nights.account.logsPassedOver = PassedOverOf(passedOver);
    // Both account fields come from the caller and are set before the rows are appended, because
    // AppendNightRows takes this account.
    nights.account.calibration = CalibrationAccountOf(calibration);
    table.columns = analysis::NightColumns();
    analysis::AppendNightRows(nights.nights, nights.account, zone, table);
  }
  // Both branches are wrapped as py::object because the conditional needs one common type.
  return py::dict(py::arg("columns") = table.columns, py::arg("rows") = RowsOf(table),
                  py::arg("diary_recordings") = diary ? py::object(py::cast(diary->Recordings())) : py::object(py::none()));
}

// The options' checks of the library and the zone's look-up, before any
// recording is read.
void CheckOptions(std::int64_t epochNs, Axes cutPointsMg, std::int64_t boutNs, double boutShare, double validDayHours,
                  std::int64_t lxStepNs, double nonwearRangeMg, double nonwearSdMg, const std::string& timezone) {
  analysis::CheckActivityOptions(OptionsOf(
      {epochNs, cutPointsMg, boutNs, boutShare, validDayHours, lxStepNs, nonwearRangeMg, nonwearSdMg}));
  // The zone itself is dropped; the call is made for the error an unknown name raises.
  analysis::TimeZone::Named(timezone);
}

}  // namespace

// Adds the functions under underscore names, for the package's own Python code to wrap.
// AnalysisError raised in them becomes a Python exception through the translator that BindAnalysis
// registers.
void BindActivity(py::module_& module) {
  const auto none = py::none();
  // py::arg names are matched to the C++ parameters by position, so a parameter moved in Activity
  // must move here too. offset and scale have defaults but required arguments follow them, so a
  // call that leaves them out must name the rest.
  module.def("_activity", &Activity, py::arg("logs"), py::arg("name"), py::arg("path"), py::arg("offset") = none,
             py::arg("scale") = none, py::arg("epoch_ns"), py::arg("cut_points_mg"), py::arg("bout_ns"),
             py::arg("bout_share"), py::arg("valid_day_hours"), py::arg("lx_step_ns"), py::arg("nonwear_range_mg"),
             py::arg("nonwear_sd_mg"), py::arg("timezone"), py::arg("threads"),
             py::arg("from_ns") = none, py::arg("to_ns") = none, py::arg("calibration_source") = "device",
             py::arg("passed_over") = varnstead_python::PythonPassedOver{});
  module.def("_check_activity_options", &CheckOptions, py::arg("epoch_ns"), py::arg("cut_points_mg"),
             py::arg("bout_ns"), py::arg("bout_share"), py::arg("valid_day_hours"), py::arg("lx_step_ns"),
             py::arg("nonwear_range_mg"), py::arg("nonwear_sd_mg"), py::arg("timezone"));
  // The default calibration is a tuple in the form CalibrationAccountOf takes; it gives an account
  // of source "device" with NaN for both errors.
  module.def("_nights", &Nights, py::arg("logs"), py::arg("name"), py::arg("offset"), py::arg("scale"),
             py::arg("timezone"), py::arg("night_from_ns"), py::arg("night_hours"), py::arg("sleep_diary") = none,
             py::arg("from_ns") = none, py::arg("to_ns") = none, py::arg("threads") = 1,
             py::arg("calibration") = PythonCalibration{"device", 0, 0, ""}, py::arg("passed_over") = PythonPassedOver{});
  module.def("_night_columns", [] { return analysis::NightColumns(); });
  module.def(
      "_sleep_diary_recordings",
      [](const std::string& path) {
        // The lambda returns by value, so the names outlive the temporary diary, and pybind11
        // makes the Python list after this release has ended.
        py::gil_scoped_release release;
        return analysis::SleepDiary::Read(path).Recordings();
      },
      py::arg("path"));
  module.def("_epoch_divides_an_hour", &analysis::EpochDividesAnHour, py::arg("epoch_ns"));
  module.attr("_day_epoch_rule") = analysis::kDayEpochRule;
  module.def("_day_columns", [] { return analysis::DayColumns(); });
  module.def("_summary_columns", [] { return analysis::SummaryColumns(); });
}
