// The activity counts' part of varnstead._engine: a recording's counts per
// epoch as columns, with the count methods asked for.
#include "python/src/counts_module.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "analysis/counts/count_table.hpp"
#include "analysis/reading/recording_account.hpp"
#include "python/src/activity_module.hpp"

namespace py = pybind11;
namespace analysis = varnstead::analysis;

namespace {

using Axes = std::array<double, 3>;

// Marked noreturn so that Named, which yields a value only from inside its loop, can end with a
// call to this and need no return after it.
[[noreturn]] void Refuse(const std::string& what) { throw analysis::AnalysisError(analysis::ErrorKind::kBadArgument, what); }

// Maps an option's text to its value by an exact, case-sensitive match, first match winning. The
// loop collects the names it has passed, so a failed search already holds the whole list for its
// message: align "utc" builds "'clock'", then "'clock' or 'first-sample'", and ends as "align:
// 'clock' or 'first-sample', not 'utc'".
template <typename T>
T Named(const std::string& option, const std::string& given, std::initializer_list<std::pair<const char*, T>> names) {
  std::string known;
  for (const auto& [name, value] : names) {
    if (given == name) return value;
    known += (known.empty() ? "'" : " or '") + std::string(name) + "'";
  }
  Refuse(option + ": " + known + ", not '" + given + "'");
}

// Turns the method options into one value. An option left as None leaves its field as CountMethods
// made it, and Counts later tests these same fields to decide which extra columns to return.
analysis::CountMethods MethodsOf(const std::string& axis, const std::optional<std::string>& nonwear,
                                 const std::optional<std::string>& sleep,
                                 const std::optional<std::variant<std::string, std::vector<double>>>& cutPoints) {
  analysis::CountMethods methods;
  methods.axis = Named<analysis::CountAxis>("count_axis", axis,
                                            {{"x", analysis::CountAxis::kX},
                                             {"y", analysis::CountAxis::kY},
                                             {"z", analysis::CountAxis::kZ},
                                             {"vm", analysis::CountAxis::kVectorMagnitude}});
  if (nonwear) {
    methods.nonwear = Named<analysis::NonwearMethod>(
        "nonwear", *nonwear, {{"choi", analysis::NonwearMethod::kChoi}, {"troiano", analysis::NonwearMethod::kTroiano}});
  }
  if (sleep) {
    methods.sleep = Named<analysis::SleepMethod>(
        "sleep", *sleep, {{"cole-kripke", analysis::SleepMethod::kColeKripke}, {"sadeh", analysis::SleepMethod::kSadeh}});
  }
  if (cutPoints) {
    // The variant holds either a name or a list of numbers, so once get_if finds no string the
    // std::get in the other branch cannot fail.
    if (const auto* name = std::get_if<std::string>(&*cutPoints)) {
      methods.cutPoints = analysis::NamedCutPoints(*name);
      // An unknown name comes back as an empty result rather than an exception, so it must be
      // refused here; otherwise it would pass for no cut points asked for and the intensity column
      // would be missing silently.
      if (!methods.cutPoints) Refuse("cut_points: 'troiano', 'freedson' or three counts per minute, not '" + *name + "'");
    } else {
      methods.cutPoints = analysis::OwnCutPoints(std::get<std::vector<double>>(*cutPoints));
    }
  }
  return methods;
}

// Given a size and a pointer but no base object, array_t copies the values, so the array stays
// valid after the caller's vector is gone.
template <typename T>
py::array_t<T> Column(const std::vector<T>& values) {
  return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data());
}

// The counts as columns (start in UTC nanoseconds), whether they are
// approximate, the rate taken, and the recording's account with the
// calibration and the entries passed over that Python tells.
py::tuple Counts(const std::vector<std::filesystem::path>& logPaths, std::int64_t epochNs, Axes offset, Axes scale,
                 std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs, const std::string& timezone,
                 const std::string& align, const std::string& gain, const std::optional<std::string>& resample,
                 const std::string& countAxis, const std::optional<std::string>& nonwear,
                 const std::optional<std::string>& sleep,
                 const std::optional<std::variant<std::string, std::vector<double>>>& cutPoints, unsigned threads,
                 const varnstead_python::PythonCalibration& calibration,
                 const varnstead_python::PythonPassedOver& passedOver) {
  std::vector<std::string> logs;
  for (const auto& path : logPaths) logs.push_back(path.string());
  analysis::CountOptions options;
  options.epochNs = epochNs;
  // A thread count of 0 is taken as 1.
  options.threads = std::max(1u, threads);
  options.zone = analysis::TimeZone::Named(timezone);
  options.alignment = Named<analysis::CountAlignment>(
      "align", align, {{"clock", analysis::CountAlignment::kClock}, {"first-sample", analysis::CountAlignment::kFirstSample}});
  options.gain = Named<double>("gain", gain,
                               {{"published", analysis::CountConstants::kPublishedGain},
                                {"firmware", analysis::CountConstants::kFirmwareGain}});
  if (resample) {
    options.otherRates = Named<analysis::CountResampling>(
        "resample", *resample, {{"linear", analysis::CountResampling::kLinear}, {"fir", analysis::CountResampling::kFir}});
  }
  // All options are turned into values and checked before the logs are read, so a misspelt name
  // fails at once and not after a long reading. The methods are checked together with the epoch
  // length.
  const analysis::CountMethods methods = MethodsOf(countAxis, nonwear, sleep, cutPoints);
  analysis::CheckCountOptions(options);
  analysis::CheckCountMethods(methods, options.epochNs);
  analysis::ReaderOptions range;
  // An end of the range that is not given keeps the ReaderOptions default.
  if (fromNs) range.fromNs = *fromNs;
  if (toNs) range.toNs = *toNs;
  analysis::CountTable table;
  analysis::CountMarks marks;
  {
    // The block works on C++ values only, with the paths already turned into strings, so other
    // Python threads may run meanwhile. The table and marks are declared outside it because the
    // columns are built from them once the GIL is held again.
    py::gil_scoped_release release;
    table = analysis::CountActivity(logs, analysis::Calibration{offset, scale}, options, range);
    marks = analysis::MarkEpochs(table, methods);
  }
  const std::size_t n = table.epochs.size();
  // Each column gets its full length at once, and index i means the same epoch in all of them; the
  // columns line up only as long as the loop fills every one.
  std::vector<std::int64_t> start(n), x(n), y(n), z(n);
  std::vector<double> vm(n);
  std::vector<bool> partial(n);
  for (std::size_t i = 0; i < n; ++i) {
    const analysis::CountEpoch& epoch = table.epochs[i];
    start[i] = epoch.startNs;
    x[i] = epoch.counts[0];
    y[i] = epoch.counts[1];
    z[i] = epoch.counts[2];
    vm[i] = epoch.vectorMagnitude;
    partial[i] = epoch.partial;
  }
  // The columns of `varnstead counts`, in its order.
  py::dict columns;
  columns["start_ns"] = Column(start);
  columns["axis_x"] = Column(x);
  columns["axis_y"] = Column(y);
  columns["axis_z"] = Column(z);
  columns["vm"] = Column(vm);
  // std::vector<bool> packs its values as bits and has no data pointer, so Column cannot take it.
  // The cast makes a Python list of bools first, and the array is built from that.
  columns["partial"] = py::array_t<bool>(py::cast(partial));
  // The key is there only when the method was asked for, so a caller must test for the column
  // rather than expect an empty one.
  if (methods.nonwear) columns["nonwear"] = py::array_t<bool>(py::cast(marks.nonwear));
  if (methods.sleep) columns["sleep"] = py::array_t<bool>(py::cast(marks.sleep));
  if (methods.cutPoints) columns["intensity"] = py::cast(marks.intensity);
  analysis::RecordingAccount account = analysis::AccountOfReading(table.info);
  // The reading gives the rest of the account; these two parts come from the caller's arguments
  // and replace whatever the account held for them.
  account.logsPassedOver = varnstead_python::PassedOverOf(passedOver);
  account.calibration = varnstead_python::CalibrationAccountOf(calibration);
  return py::make_tuple(columns, table.approximate, table.rateHz, varnstead_python::AccountDict(account));
}

}  // namespace

void BindCounts(py::module_& module) {
  const auto none = py::none();
  // A default of None arrives in Counts as an empty optional. The text defaults go through the
  // same name lookup as a caller's text, so "clock", "published" and "y" must stay among the names
  // listed there, or calls that leave them out would be refused.
  module.def("_counts", &Counts, py::arg("logs"), py::arg("epoch_ns"), py::arg("offset"), py::arg("scale"),
             py::arg("from_ns") = none, py::arg("to_ns") = none, py::arg("timezone") = "UTC",
             py::arg("align") = "clock", py::arg("gain") = "published", py::arg("resample") = none,
             py::arg("count_axis") = "y", py::arg("nonwear") = none, py::arg("sleep") = none,
             py::arg("cut_points") = none, py::arg("threads") = 1,
             py::arg("calibration") = varnstead_python::PythonCalibration{"device", 0, 0, ""},
             py::arg("passed_over") = varnstead_python::PythonPassedOver{});
}
