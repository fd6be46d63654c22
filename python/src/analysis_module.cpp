// The analysis library for Python: samples with their own times, units and
// calibration, epochs, autocalibration, resampling. Columns are filled by the
// library in C++ with the GIL released and handed to numpy as they are: each
// array's memory is a vector that a capsule owns, so no sample is copied.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "analysis/days/activity_table.hpp"
#include "analysis/epochs/arm_angle.hpp"
#include "analysis/calibration/autocalibration.hpp"
#include "analysis/calibration/calibration.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/epochs/recording_pass.hpp"
#include "analysis/resampling/resample.hpp"
#include "analysis/reading/samples.hpp"
#include "analysis/time/time_zone.hpp"
#include "python/src/activity_module.hpp"
#include "python/src/analysis_module.hpp"
#include "python/src/path_error.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_identity.hpp"

namespace py = pybind11;
namespace fs = std::filesystem;
namespace analysis = varnstead::analysis;

// Notes each log's size before a reading, for CheckUnchanged to compare afterwards. The error_code
// form of file_size does not throw on a file system error, so a log that cannot be measured does
// not stop the call here.
LogSizes::LogSizes(const std::vector<std::string>& logs) : logs_(logs) {
  for (const std::string& log : logs_) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(log, error);
    // The largest value marks a size that could not be had.
    sizes_.push_back(error ? std::uintmax_t(-1) : size);
  }
}

// To be called once the reading is over, and may be called with the GIL released, as it touches no
// Python object. It throws at the first log whose size differs from the one noted; a log that
// could not be measured then or now is left out of the comparison.
void LogSizes::CheckUnchanged() const {
  for (std::size_t i = 0; i < logs_.size(); ++i) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(logs_[i], error);
    if (!error && sizes_[i] != std::uintmax_t(-1) && size != sizes_[i]) {
      throw analysis::AnalysisError(analysis::ErrorKind::kReadFailed,
                                    logs_[i] + ": grew while the recording was read; read it again once it is complete");
    }
  }
}

namespace {

constexpr const char* kNoSuchLogOrFolder = "no such log or folder";

// The first `length` elements of values, as a numpy array that owns them.
template <typename T>
py::array_t<T> HandOver(std::vector<T>&& values, std::size_t length) {
  // The vector moves to the heap, which leaves its buffer where it is, and the capsule becomes the
  // array's base: numpy then uses the memory without a copy, and the vector is deleted when the
  // last array or view on it goes. length must not exceed the vector's size. With room for 1000
  // samples and 900 delivered, the array shows 900 and the spare 100 stay allocated as long as it
  // lives.
  auto* owned = new std::vector<T>(std::move(values));
  py::capsule owner(owned, [](void* vector) { delete static_cast<std::vector<T>*>(vector); });
  // The stride is in bytes, so 2 for int16 counts and 8 for times and doubles. Without the owner
  // as base, pybind11 would copy the data.
  return py::array_t<T>({static_cast<py::ssize_t>(length)}, {static_cast<py::ssize_t>(sizeof(T))}, owned->data(),
                        owner);
}

using Axes = std::array<double, 3>;

// Empty when neither half is given, and each caller gives that its own meaning: Samples hands over
// raw counts, Resampled works in counts, Autocalibrate sets no start. One half alone is completed
// with offset 0 or scale 1.
std::optional<analysis::Calibration> CalibrationOf(std::optional<Axes> offset, std::optional<Axes> scale) {
  if (!offset && !scale) return std::nullopt;
  analysis::Calibration calibration{offset.value_or(Axes{0, 0, 0}), scale.value_or(Axes{1, 1, 1})};
  // Checked here, before the callers open a log.
  analysis::CheckCalibration(calibration);
  return calibration;
}

// What Python tells of a reading's calibration and of the entries passed
// over, for the account.
struct AccountGiven {
  // The bound functions fill this as {calibration, passedOver}, so the two fields must keep their
  // order. The defaults stand for a caller that tells nothing.
  varnstead_python::PythonCalibration calibration{"device", 0, 0, ""};
  varnstead_python::PythonPassedOver passedOver;

  // The account of a reading with what Python told.
  py::dict Of(analysis::RecordingAccount account) const {
    // The account was taken by value, so these fields are written into a copy and the caller's
    // reading stays as it was.
    account.logsPassedOver = varnstead_python::PassedOverOf(passedOver);
    account.calibration = varnstead_python::CalibrationAccountOf(calibration);
    return varnstead_python::AccountDict(account);
  }
};

// The reader's own account of what it found, as plain Python values. It is built from a finished
// RecordingInfo, with the GIL held.
py::dict InfoDict(const analysis::RecordingInfo& info) {
  py::list logs;
  for (const analysis::LogSpan& log : info.logs) {
    logs.append(py::dict(py::arg("path") = FileSystemText(log.path), py::arg("records") = log.records,
                         py::arg("first_sample") = log.firstSample, py::arg("samples") = log.samplesDelivered));
  }
  py::list gaps;
  for (const analysis::Gap& gap : info.gaps) {
    // A gap names its log by index into info.logs; at() throws for an index outside the list
    // instead of reading past it.
    gaps.append(py::dict(py::arg("sample") = gap.sampleIndex, py::arg("end_ns") = gap.endNs,
                         py::arg("resume_ns") = gap.resumeNs, py::arg("log") = FileSystemText(info.logs.at(gap.log).path),
                         py::arg("record") = gap.record, py::arg("set_aside") = gap.samplesSetAside));
  }
  return py::dict(py::arg("logs") = logs, py::arg("record_interval_ns") = info.recordIntervalNs,
                  py::arg("sample_rate_hz") = info.sampleRateHz, py::arg("samples") = info.samples,
                  py::arg("first_ns") = info.firstNs, py::arg("last_ns") = info.lastNs, py::arg("gaps") = gaps,
                  py::arg("gap_count") = info.gapCount, py::arg("samples_set_aside") = info.samplesSetAside,
                  py::arg("set_aside") = py::dict(py::arg("clock_back") = info.setAside.clockBack,
                                                  py::arg("time_out_of_sequence") = info.setAside.timeOutOfSequence,
                                                  py::arg("time_not_real") = info.setAside.timeNotReal));
}

// The info with the account of the reading under "account".
py::dict InfoDict(const analysis::RecordingInfo& info, const analysis::RecordingAccount& account,
                  const AccountGiven& given) {
  // Starts from the plain info and adds one key, so callers that know the shorter form find the
  // same keys here.
  py::dict described = InfoDict(info);
  described["account"] = given.Of(account);
  return described;
}

}  // namespace

// Between blocks the GIL is taken back for a moment, so that Ctrl-C raises
// KeyboardInterrupt while a long recording is read, not after it.
static void RaisePendingSignals() {
  // Callers run with the GIL released, and both the check and the exception object need it, so it
  // is held until the throw has left this function. Python runs signal handlers in its main
  // thread; called from another thread, the check finds nothing to do.
  py::gil_scoped_acquire acquire;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// Shared by the readings here and in the activity module. A limit not given keeps the default of
// ReaderOptions, so None means no limit set by the caller.
analysis::ReaderOptions RangeOf(std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs) {
  analysis::ReaderOptions range;
  if (fromNs) range.fromNs = *fromNs;
  if (toNs) range.toNs = *toNs;
  // Without this hook a reading with the GIL released would give Python no chance to act on Ctrl-C
  // before its end.
  range.beforeEachBlock = RaisePendingSignals;
  return range;
}

namespace {

// Logs as Python gives them (str or os.PathLike, surrogate escapes
// included, as os.fsencode takes them), as the library names files.
std::vector<std::string> PathStrings(const std::vector<fs::path>& paths) {
  std::vector<std::string> strings;
  strings.reserve(paths.size());
  for (const fs::path& path : paths) strings.push_back(path.string());
  return strings;
}

// Each text goes through FileSystemText, like the other names and paths handed to Python. The GIL
// must be held.
py::list FileSystemTexts(const std::vector<std::string>& texts) {
  py::list list;
  for (const std::string& text : texts) list.append(FileSystemText(text));
  return list;
}

// A path that names nothing raises FileNotFoundError as every function of the
// package says it, with errno and filename set.
void RefuseMissing(const fs::path& logOrFolder) {
  // Only a path reported as not found is refused. Another failure, such as a folder that may not
  // be searched, gives a different file type and passes, for the later steps to meet.
  std::error_code statusError;
  if (fs::status(logOrFolder, statusError).type() != fs::file_type::not_found) return;
  // OSError and its subclasses take (errno, text, filename) as arguments and set the three
  // attributes from them, so the tuple's order matters.
  PyErr_SetObject(PyExc_FileNotFoundError,
                  py::make_tuple(ENOENT, kNoSuchLogOrFolder, FileSystemText(logOrFolder.string())).ptr());
  // Picks up the Python error set just above and carries it through C++ back to the caller.
  throw py::error_already_set();
}

// The logs of a log or folder as the tool's analysis commands take them, and
// the line naming the entries passed over ("" for none); with
// withPassedOver, also those of them the account counts, as (name, why),
// and every one of them as a dict of its name and why.
py::tuple RecordingLogs(const fs::path& logOrFolder, bool withPassedOver) {
  // The steps go from cheap to costly: the path must exist, a single file must open, and then the
  // folder is listed. The texts keep the input's own spelling.
  const std::string input = logOrFolder.string();
  RefuseMissing(logOrFolder);
  std::error_code statusError;
  // A folder is a valid input here, so the check for opening is for the rest. is_directory also
  // answers false on an error, which then goes to the check too.
  if (!fs::is_directory(logOrFolder, statusError)) varnstead_python::CheckOpens(input);
  varnstead::recording::RecordingLogs recording;
  {
    // Looking through a folder can be slow on a network drive, so other Python threads may run
    // meanwhile; the result is declared outside to outlive the release.
    py::gil_scoped_release release;
    recording = varnstead::recording::LogsOfInput(input);
  }
  py::list logs = FileSystemTexts(varnstead::recording::PathsOf(recording.logs));
  py::str described = FileSystemText(varnstead::recording::DescribePassedOver(input, recording.passedOver));
  // The length of the tuple depends on the flag: two values without it, four with it.
  if (!withPassedOver) return py::make_tuple(logs, described);
  py::list passedOver, entries;
  for (const varnstead::recording::PassedOver& entry : recording.passedOver) {
    // passedOver is a part of entries: with three entries passed over, one of which may have been
    // a log, it holds one pair and entries holds three dicts. The pairs have the form that the
    // passed_over arguments take, so Python can hand them back as they are.
    if (varnstead::recording::MayHaveBeenLog(entry)) {
      passedOver.append(py::make_tuple(FileSystemText(entry.entry.name), FileSystemText(entry.why)));
    }
    entries.append(py::dict(py::arg("name") = FileSystemText(entry.entry.name), py::arg("why") = FileSystemText(entry.why)));
  }
  return py::make_tuple(logs, described, passedOver, entries);
}

// The recording's name and what its first log's header says of the unit.
py::dict RecordingIdentity(const fs::path& logOrFolder, const std::vector<fs::path>& logPaths) {
  // Converted before the GIL is released, so that the release covers just the library's reading of
  // the recording.
  const std::vector<std::string> logs = PathStrings(logPaths);
  varnstead::recording::RecordingIdentity identity;
  {
    py::gil_scoped_release release;
    identity = varnstead::recording::IdentifyRecording(logOrFolder.string(), logs);
  }
  // Latin-1 gives each of the 256 byte values a character, so no header byte can make the decoding
  // fail, as UTF-8 could. A null result still has to be handled, for want of memory for instance.
  const auto latin1 = [](const std::string& text) {
    PyObject* decoded = PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
    if (decoded == nullptr) throw py::error_already_set();
    // The decoder returns a new reference, and steal takes it over; borrow would add one more and
    // the string would not be freed.
    return py::reinterpret_steal<py::str>(decoded);
  };
  py::dict described;
  // The name comes from the file system and is decoded as such, while the two unit texts are
  // header bytes and go through latin1.
  described["recording"] = FileSystemText(identity.name);
  described["unit"] = latin1(identity.unit.unit);
  described["unit_settings"] = latin1(identity.unit.settings);
  return described;
}

// 65,536 samples, about 11 minutes of a recording at 100 Hz. It bounds the work between two looks
// at Ctrl-C and the size of the pieces that ReadCounts, ReadG and Resampled handle.
constexpr std::size_t kBlockSamples = 1 << 16;

// The arrays are sized by the logs as measured before reading; a log that
// grows meanwhile (a device still writing) would overfill them.
[[noreturn]] void ThrowGrown(const analysis::SampleReader& reader) {
  // Called by ReadCounts and ReadG when more samples arrive than the arrays have room for. It
  // searches the logs from the end for one that has records: with 500, 20 and 0 records, the
  // second is named, since nothing came from the third. If none has records the last log is named.
  const analysis::RecordingInfo info = reader.Info();
  std::string log = info.logs.empty() ? std::string() : info.logs.back().path;
  for (auto span = info.logs.rbegin(); span != info.logs.rend(); ++span) {
    if (span->records > 0) {
      log = span->path;
      break;
    }
  }
  throw analysis::AnalysisError(analysis::ErrorKind::kReadFailed,
                                log + ": grew while the recording was read; read it again once it is complete");
}

// Counts straight into the arrays, a block at a time.
std::size_t ReadCounts(analysis::SampleReader& reader, std::span<std::int64_t> times,
                       std::array<std::vector<std::int16_t>, 3>& counts) {
  // Fills the arrays from the front; `delivered` is both the count so far and the next free place.
  // The four arrays must have the same size.
  std::size_t delivered = 0;
  for (;;) {
    RaisePendingSignals();
    // Not more than the room left. With room for 150,000 samples the passes take 65,536, 65,536
    // and 18,928, and a fourth takes 0.
    const std::size_t take = std::min(kBlockSamples, times.size() - delivered);
    const std::size_t got = reader.Read({times.subspan(delivered, take), std::span(counts[0]).subspan(delivered, take),
                                         std::span(counts[1]).subspan(delivered, take),
                                         std::span(counts[2]).subspan(delivered, take)});
    delivered += got;
    // A short block means the recording has ended. The test for 0 is needed when the samples fill
    // the arrays exactly: then got and take are both 0, the first test fails and the loop would go
    // on for good.
    if (got < take || take == 0) break;
  }
  std::array<std::int64_t, 1> time;
  std::array<std::int16_t, 1> x, y, z;
  // The arrays may be full with samples still to come. Asking for one more tells the two cases
  // apart: 0 means the end was reached, 1 means the logs hold more than was measured.
  if (reader.Read({time, x, y, z}) != 0) ThrowGrown(reader);
  return delivered;
}

// Like ReadCounts, but converts each block straight into the result arrays, so the whole recording
// is not held as counts as well.
std::size_t ReadG(analysis::SampleReader& reader, const analysis::Calibration& calibration,
                  std::span<std::int64_t> times, std::array<std::vector<double>, 3>& values) {
  const analysis::CountsToG units(calibration);
  std::size_t delivered = 0;
  reader.ForEachBlock(kBlockSamples, [&](const analysis::SampleBlock& block) {
    // Comes before the copy, since writing a block larger than the room left would run past the
    // arrays. It also keeps delivered within times.size(), so the subtraction cannot wrap.
    if (block.Size() > times.size() - delivered) ThrowGrown(reader);
    std::copy(block.timeNs.begin(), block.timeNs.end(), times.begin() + static_cast<std::ptrdiff_t>(delivered));
    // Puts the axes into an array so the loop can use one index for the raw counts, the
    // calibration's axis and the result.
    const std::array<std::span<const std::int16_t>, 3> raw{block.x, block.y, block.z};
    for (int axis = 0; axis < 3; ++axis) {
      units.Convert(axis, raw[axis], std::span<double>(values[axis]).subspan(delivered, block.Size()));
    }
    delivered += block.Size();
  });
  return delivered;
}

// Time, x, y, z and the recording's info: counts as int16 without a
// calibration, g as float64 with one.
py::tuple Samples(const std::vector<fs::path>& logPaths, std::optional<Axes> offset, std::optional<Axes> scale,
                  std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs, const AccountGiven& given) {
  const std::vector<std::string> logs = PathStrings(logPaths);
  const std::optional<analysis::Calibration> calibration = CalibrationOf(offset, scale);
  std::vector<std::int64_t> times;
  std::array<std::vector<std::int16_t>, 3> counts;
  std::array<std::vector<double>, 3> values;
  std::size_t delivered = 0;
  analysis::RecordingInfo info;
  {
    py::gil_scoped_release release;
    analysis::SampleReader reader(logs, RangeOf(fromNs, toNs));
    // Taken before reading starts; it is an upper bound, and delivered may turn out smaller, with
    // a limited range for instance. Sizing the arrays once avoids growing them during the reading.
    const std::size_t bound = reader.SampleCountBound();
    times.resize(bound);
    // Just the arrays of the kind asked for are allocated; the other set stays empty and is not
    // handed over.
    if (!calibration) {
      for (auto& axis : counts) axis.resize(bound);
      delivered = ReadCounts(reader, times, counts);
    } else {
      for (auto& axis : values) axis.resize(bound);
      delivered = ReadG(reader, *calibration, times, values);
    }
    // Asked for after the last sample, so that it covers the whole reading, and inside the scope,
    // where the reader still exists.
    info = reader.Info();
  }
  // The GIL is held again here, as making arrays requires. `delivered` cuts the unused tail off
  // each of the four, so they come out equally long.
  py::object time = HandOver(std::move(times), delivered);
  const py::dict described = InfoDict(info, analysis::AccountOfReading(info), given);
  if (!calibration) {
    return py::make_tuple(time, HandOver(std::move(counts[0]), delivered), HandOver(std::move(counts[1]), delivered),
                          HandOver(std::move(counts[2]), delivered), described);
  }
  return py::make_tuple(time, HandOver(std::move(values[0]), delivered), HandOver(std::move(values[1]), delivered),
                        HandOver(std::move(values[2]), delivered), described);
}

// Samples on a uniform grid of rateHz, in the calibration's units.
py::tuple Resampled(const std::vector<fs::path>& logPaths, std::int64_t rateHz, std::optional<Axes> offset,
                    std::optional<Axes> scale, std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs,
                    const AccountGiven& given) {
  const std::vector<std::string> logs = PathStrings(logPaths);
  // Without a calibration the values stay in counts, but still as float64, since a resampled value
  // need not be whole.
  const analysis::Calibration calibration = CalibrationOf(offset, scale).value_or(analysis::Calibration::Counts());
  std::vector<std::int64_t> times;
  std::array<std::vector<double>, 3> values;
  analysis::RecordingInfo info;
  {
    py::gil_scoped_release release;
    analysis::SampleReader reader(logs, RangeOf(fromNs, toNs));
    // The resampler calls this with each finished block, and the four columns grow together, so
    // they stay equally long. They are not sized beforehand: the output follows the new rate and
    // not the number of samples read.
    analysis::Resampler resampler(rateHz, reader.SamplePeriodNs(), calibration,
                                  [&](const analysis::ResampledBlock& block) {
                                    times.insert(times.end(), block.timeNs.begin(), block.timeNs.end());
                                    values[0].insert(values[0].end(), block.x.begin(), block.x.end());
                                    values[1].insert(values[1].end(), block.y.begin(), block.y.end());
                                    values[2].insert(values[2].end(), block.z.begin(), block.z.end());
                                  });
    reader.ForEachBlock(kBlockSamples, [&](const analysis::SampleBlock& block) { resampler.Add(block); });
    // After the last block and before the length is taken, so that samples put out at the end are
    // counted too.
    resampler.Finish();
    info = reader.Info();
  }
  // Taken before the first move: a vector that has been moved from no longer tells its length, and
  // the four arrays share this one.
  const std::size_t length = times.size();
  return py::make_tuple(HandOver(std::move(times), length), HandOver(std::move(values[0]), length),
                        HandOver(std::move(values[1]), length), HandOver(std::move(values[2]), length),
                        InfoDict(info, analysis::AccountOfReading(info), given));
}

// Holds two calibrations side by side: offset and scale are the fit as it came out, used_offset
// and used_scale are what a reading should apply. They can differ when not_used gives a reason.
py::dict ReportDict(const analysis::AutocalibrationReport& report) {
  // What a reading takes from the fit: the fit, or its start where it does not help.
  const analysis::CalibrationUsed used = analysis::UseOfFit(report);
  return py::dict(py::arg("offset") = report.calibration.offset, py::arg("scale") = report.calibration.scale,
                  py::arg("used_offset") = used.calibration.offset, py::arg("used_scale") = used.calibration.scale,
                  py::arg("not_used") = used.account.whyNotUsed,
                  py::arg("not_used_message") =
                      used.account.whyNotUsed.empty() ? std::string() : analysis::FitNotUsedMessage(used.account.whyNotUsed),
                  py::arg("error_before_mg") = report.errorBeforeMg, py::arg("error_after_mg") = report.errorAfterMg,
                  py::arg("iterations") = report.iterations, py::arg("converged") = report.converged, py::arg("windows_examined") = report.windowsExamined,
                  py::arg("windows_used") = report.windows.size(),
                  py::arg("json") = analysis::AutocalibrationJson(report));
}

py::dict Autocalibrate(const std::vector<fs::path>& logPaths, std::optional<Axes> initialOffset,
                       std::optional<Axes> initialScale, std::optional<std::int64_t> fromNs,
                       std::optional<std::int64_t> toNs) {
  const std::vector<std::string> logs = PathStrings(logPaths);
  analysis::AutocalibrationOptions options;
  // Stays empty when Python gives neither half, which leaves the choice of a start to the library.
  options.initial = CalibrationOf(initialOffset, initialScale);
  analysis::AutocalibrationReport report;
  {
    py::gil_scoped_release release;
    report = analysis::Autocalibrate(logs, options, RangeOf(fromNs, toNs));
  }
  return ReportDict(report);
}

// The epoch table as columns, the non-wear periods and the recording's info.
py::tuple Epochs(const std::vector<fs::path>& logPaths, std::int64_t lengthNs, Axes offset, Axes scale,
                 std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs, bool armAngle,
                 unsigned threads, const AccountGiven& given) {
  // Reads the recording once, then turns the library's list of epochs into one array per column.
  // The reading runs without the GIL; the columns are filled and handed over with it.
  const std::vector<std::string> logs = PathStrings(logPaths);
  analysis::EpochOptions options;
  options.lengthNs = lengthNs;
  options.threads = std::max(1u, threads);
  const analysis::Calibration calibration{offset, scale};
  analysis::RecordingSummary read;
  {
    py::gil_scoped_release release;
    // Noted before the reading opens the logs, and compared after it, because the reading itself
    // does not fill arrays of a fixed size that would show a log growing.
    const LogSizes sizes(logs);
    // One pass gives both the epochs and, if wanted, the arm's angles, so the logs are not read a
    // second time for them.
    read = analysis::ReadRecording(logs, calibration, options, RangeOf(fromNs, toNs), {},
                                   {.epochs = true, .angles = armAngle});
    sizes.CheckUnchanged();
  }
  const analysis::EpochTable& table = read.epochs;
  const analysis::ArmAngles& angles = read.angles;
  // The size of each column; a recording without epochs gives columns of length 0, not missing
  // ones.
  const std::size_t n = table.epochs.size();
  std::vector<std::int64_t> start(n);
  std::vector<std::uint32_t> samples(n);
  std::array<std::vector<double>, 3> mean{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
  std::array<std::vector<double>, 3> deviation{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
  std::vector<double> length(n), anglez(n), enmo(n), mad(n), coverage(n);
  // vector<bool> packs its values into bits and has no plain array to point at, so these two
  // cannot go through HandOver.
  std::vector<bool> still(n), nonwear(n);
  for (std::size_t i = 0; i < n; ++i) {
    const analysis::Epoch& epoch = table.epochs[i];
    start[i] = epoch.startNs;
    samples[i] = epoch.samples;
    for (int axis = 0; axis < 3; ++axis) {
      mean[axis][i] = epoch.meanG[axis];
      deviation[axis][i] = epoch.standardDeviationG[axis];
    }
    length[i] = epoch.meanLengthG;
    // The angles are a series of their own and are averaged over the span of this epoch. Without
    // armAngle there are none to ask; the 0.0 does not reach Python, as the column is then left
    // out below.
    anglez[i] = armAngle ? angles.MeanOver(epoch.startNs, epoch.startNs + lengthNs) : 0.0;
    enmo[i] = epoch.enmoMg;
    mad[i] = epoch.madMg;
    coverage[i] = epoch.coverage;
    still[i] = epoch.still;
    nonwear[i] = epoch.nonwear;
  }
  // The columns of `varnstead epochs`, in its order.
  py::dict columns;
  // A dict keeps the order of insertion, so the order of these statements is the order of the
  // columns in Python. Each vector is moved from here and must not be used afterwards.
  columns["start_ns"] = HandOver(std::move(start), n);
  columns["samples"] = HandOver(std::move(samples), n);
  columns["enmo_mg"] = HandOver(std::move(enmo), n);
  columns["mad_mg"] = HandOver(std::move(mad), n);
  const char* names[3] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    // Gives x_mean_g, y_mean_g and z_mean_g. The deviations have a loop of their own because the
    // three means come first in the order.
    columns[(std::string(names[axis]) + "_mean_g").c_str()] = HandOver(std::move(mean[axis]), n);
  }
  for (int axis = 0; axis < 3; ++axis) {
    columns[(std::string(names[axis]) + "_sd_g").c_str()] = HandOver(std::move(deviation[axis]), n);
  }
  columns["length_mean_g"] = HandOver(std::move(length), n);
  if (armAngle) columns["anglez_deg"] = HandOver(std::move(anglez), n);
  columns["coverage"] = HandOver(std::move(coverage), n);
  // Goes through a Python list of bools into a numpy array, so unlike the other columns this one
  // is copied.
  columns["still"] = py::array_t<bool>(py::cast(still));
  columns["nonwear"] = py::array_t<bool>(py::cast(nonwear));
  py::list periods;
  // Each period is a pair of start and end in nanoseconds, on the same clock as start_ns.
  for (const analysis::Period& period : table.nonwear) periods.append(py::make_tuple(period.startNs, period.endNs));
  return py::make_tuple(columns, periods, InfoDict(table.info, read.account, given));
}

// A zone by its name as the tool's --timezone takes it: its name, and its
// offset in seconds when it is fixed (None for a named zone's rules).
py::tuple TimeZoneOf(const std::string& name) {
  // An unknown name raises here, so Python can also use this to check a zone.
  const analysis::TimeZone zone = analysis::TimeZone::Named(name);
  // A fixed zone is known by its name: "UTC", or one that starts with a sign.
  const bool fixed = zone.Name() == "UTC" || zone.Name()[0] == '+' || zone.Name()[0] == '-';
  // For a fixed zone the offset at instant 0 holds at any other, so "+02:00" gives 7200. A named
  // zone can change with the season and has no single number to give.
  return py::make_tuple(zone.Name(), fixed ? py::object(py::int_(zone.OffsetNs(0) / analysis::kNanosPerSecond))
                                           : py::object(py::none()));
}

py::tuple CalibrationFile(const fs::path& path) {
  analysis::Calibration calibration;
  {
    py::gil_scoped_release release;
    varnstead_python::CheckOpens(path.string());  // a FIFO, a folder or a missing file told as such
    // Read without the GIL; the result lies outside the scope and is made into a pair of offset
    // and scale once the GIL is back.
    calibration = analysis::ReadCalibrationFile(path.string());
  }
  return py::make_tuple(calibration.offset, calibration.scale);
}

// The same pair as CalibrationFile gives, from text already in memory, so there is no file to wait
// for and the GIL is kept.
py::tuple CalibrationJson(const std::string& text) {
  const analysis::Calibration calibration = analysis::ParseCalibrationJson(text);
  return py::make_tuple(calibration.offset, calibration.scale);
}

}  // namespace

void BindAnalysis(py::module_& module) {
  // pybind11 tries its translators on an exception that leaves a bound function. This one catches
  // AnalysisError; anything else passes out of the rethrow to the next translator, so the standard
  // conversions still apply.
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const analysis::AnalysisError& error) {
      // Python's FileNotFoundError is a kind of OSError, so catching OSError covers the first two.
      // There is no default case: a new ErrorKind needs its own line, or no Python error would be
      // set for it.
      switch (error.Kind()) {
        case analysis::ErrorKind::kMissingInput: SetFileSystemError(PyExc_FileNotFoundError, error.what()); break;
        case analysis::ErrorKind::kReadFailed: SetFileSystemError(PyExc_OSError, error.what()); break;
        case analysis::ErrorKind::kUnusableData:
        case analysis::ErrorKind::kCannotCalibrate:
        case analysis::ErrorKind::kBadArgument: SetFileSystemError(PyExc_ValueError, error.what()); break;
      }
    }
  });
  const auto none = py::none();
  // with_passed_over is off by default, which gives callers the tuple of two.
  module.def("_recording_logs", &RecordingLogs, py::arg("log_or_folder"), py::arg("with_passed_over") = false);
  module.def(
      "_named_logs",
      [](const std::vector<fs::path>& logs) {
        // All names are checked before NamedLogs sees the first, so one missing path refuses the
        // whole list, with that path as the error's filename. Folders skip the check for opening
        // and go on to NamedLogs.
        for (const fs::path& log : logs) {
          RefuseMissing(log);
          std::error_code statusError;
          if (!fs::is_directory(log, statusError)) varnstead_python::CheckOpens(log.string());
        }
        return FileSystemTexts(varnstead::recording::NamedLogs(PathStrings(logs)));
      },
      py::arg("logs"));
  module.def("_recording_identity", &RecordingIdentity, py::arg("log_or_folder"), py::arg("logs"));
  // calibration and passed_over: what the account takes from the caller (see AccountGiven).
  const varnstead_python::PythonCalibration kDeviceCalibration{"device", 0, 0, ""};
  // pybind11 turns default arguments into Python objects while def runs, so these locals may end
  // with this function.
  const varnstead_python::PythonPassedOver kNothingPassedOver;
  // The lambda gathers the last two arguments into an AccountGiven, so Python sees flat keywords
  // while Samples takes one value. _resampled and _epochs do the same.
  module.def(
      "_samples",
      [](const std::vector<fs::path>& logs, std::optional<Axes> offset, std::optional<Axes> scale,
         std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs,
         const varnstead_python::PythonCalibration& calibration, const varnstead_python::PythonPassedOver& passedOver) {
        return Samples(logs, offset, scale, fromNs, toNs, {calibration, passedOver});
      },
      py::arg("logs"), py::arg("offset") = none, py::arg("scale") = none, py::arg("from_ns") = none,
      py::arg("to_ns") = none, py::arg("calibration") = kDeviceCalibration, py::arg("passed_over") = kNothingPassedOver);
  module.def(
      "_resampled",
      [](const std::vector<fs::path>& logs, std::int64_t rateHz, std::optional<Axes> offset, std::optional<Axes> scale,
         std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs,
         const varnstead_python::PythonCalibration& calibration, const varnstead_python::PythonPassedOver& passedOver) {
        return Resampled(logs, rateHz, offset, scale, fromNs, toNs, {calibration, passedOver});
      },
      py::arg("logs"), py::arg("rate_hz"), py::arg("offset") = none, py::arg("scale") = none,
      py::arg("from_ns") = none, py::arg("to_ns") = none, py::arg("calibration") = kDeviceCalibration,
      py::arg("passed_over") = kNothingPassedOver);
  // Takes no calibration or passed_over, unlike its neighbours, because its result carries no
  // account.
  module.def("_autocalibrate", &Autocalibrate, py::arg("logs"), py::arg("initial_offset") = none,
             py::arg("initial_scale") = none, py::arg("from_ns") = none, py::arg("to_ns") = none);
  // offset and scale are required here, where _samples lets them out: epochs are worked out in g,
  // so there is no form in raw counts.
  module.def(
      "_epochs",
      [](const std::vector<fs::path>& logs, std::int64_t lengthNs, Axes offset, Axes scale,
         std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs, bool armAngle, unsigned threads,
         const varnstead_python::PythonCalibration& calibration, const varnstead_python::PythonPassedOver& passedOver) {
        return Epochs(logs, lengthNs, offset, scale, fromNs, toNs, armAngle, threads, {calibration, passedOver});
      },
      py::arg("logs"), py::arg("length_ns"), py::arg("offset"), py::arg("scale"), py::arg("from_ns") = none,
      py::arg("to_ns") = none, py::arg("arm_angle") = true, py::arg("threads") = 1,
      py::arg("calibration") = kDeviceCalibration, py::arg("passed_over") = kNothingPassedOver);
  module.def("_time_zone", &TimeZoneOf, py::arg("name"));
  // Wrapped in a lambda so that the names are asked of the library at each call.
  module.def("_account_columns", [] { return analysis::AccountColumns(); });
  module.def("_calibration_file", &CalibrationFile, py::arg("path"));
  module.def("_calibration_json", &CalibrationJson, py::arg("text"));
}
