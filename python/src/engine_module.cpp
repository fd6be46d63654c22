// varnstead._engine: the library's C++ interface for Python. Conversions run
// with the GIL released, so threads convert side by side; the silent empty
// results of the engine become exceptions that name the file and the cause.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "entry/prepare_arguments.hpp"
#include "format/compact_record_layout.hpp"
#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "format/recording_start.hpp"
#include "platform/input_file.hpp"
#include "python/src/activity_module.hpp"
#include "python/src/analysis_module.hpp"
#include "python/src/counts_module.hpp"
#include "python/src/path_error.hpp"
#include "recording/input_check.hpp"
#include "recording/output_file.hpp"
#include "recording/recording_error.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_identity.hpp"
#include "recording/recording_start.hpp"
#include "varnstead/engine.hpp"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

using Varnstead::DataLevel;
using Varnstead::Engine;

using varnstead_python::PathError;
using varnstead_python::ThrowPathError;

// The Python exception of a recording's failure, as the tool has its exit code.
PyObject* ExceptionOf(varnstead::recording::ErrorKind kind) {
  using varnstead::recording::ErrorKind;
  // Without a default label, a compiler that warns of unhandled enumerators can point out a kind
  // added later. The return after the switch serves a value outside the list. The pointers are
  // borrowed references that the caller must not release.
  switch (kind) {
    case ErrorKind::kBadArgument: return PyExc_ValueError;
    case ErrorKind::kMissingInput: return PyExc_FileNotFoundError;
    case ErrorKind::kUnusableData: return PyExc_ValueError;
    case ErrorKind::kOutOfMemory: return PyExc_MemoryError;
    case ErrorKind::kExists: return PyExc_FileExistsError;
    case ErrorKind::kCannotCreate: return PyExc_OSError;
    case ErrorKind::kIoFailed: return PyExc_OSError;
  }
  return PyExc_OSError;
}

// Why the log at path gives the engine nothing; throws.
[[noreturn]] void ThrowWhyUnusable(const std::string& path) {
  // Opens the log again and tests the possible causes in order: not opened, size not usable, and,
  // when both are fine, a failed reading as the one cause left. It throws C++ exceptions and sets
  // no Python error itself, because ReadLogHeader and TimeBaseFor reach it with the GIL released.
  const std::optional<varnstead::platform::InputFile> log = varnstead::platform::InputFile::Open(path);
  if (!log) varnstead_python::ThrowWhyNotOpened(path);
  if (!varnstead::format::MeasureRawLog(log->Size())) {
    // pybind11 turns std::invalid_argument into ValueError. The limits in the text come from the
    // format's constants, so the message follows them if they change.
    throw std::invalid_argument(path + ": size not usable: " + std::to_string(log->Size()) +
                                " bytes (a raw log has " +
                                std::to_string(varnstead::format::kSmallestUsableSize) + " to " +
                                std::to_string(varnstead::format::kLargestUsableSize) + ")");
  }
  throw PathError(EIO, "cannot be read in full (the log changed while it was read, or the device failed)", path);
}

// The one log at path, opened as the engine opens its inputs; throws why not.
varnstead::platform::InputFile OpenLog(const std::string& path) {
  std::optional<varnstead::platform::InputFile> log = varnstead::platform::InputFile::Open(path);
  // The test for an open file must come first, since the size is read through the optional. Both
  // failures go to one function, which finds out again which of them it was.
  if (!log || !varnstead::format::MeasureRawLog(log->Size())) ThrowWhyUnusable(path);
  // The file is moved out of the optional, so the caller owns it and holds it open for as long as
  // it keeps the value.
  return std::move(*log);
}

// Lets a folder through silently and throws for everything else, so that the library's folder
// functions are called only on a path that was a folder a moment ago.
void CheckFolder(const std::string& folder) {
  std::error_code error;
  // The overload with an error code reports failures through it instead of throwing
  // filesystem_error, so each case can become a PathError with its own number.
  const fs::file_status status = fs::status(folder, error);
  // A missing folder is told in the words of the analysis functions.
  if (status.type() == fs::file_type::not_found) throw PathError(ENOENT, "no such log or folder", folder);
  // A missing path may set the error code as well as the not_found type, so the test above has to
  // stay ahead of this one to keep its own wording.
  if (error) ThrowPathError(error.value(), folder);
  if (!fs::is_directory(status)) ThrowPathError(ENOTDIR, folder);
}

// The match is exact, so "Full" is refused. Both callers look the level up before they touch any
// file, so a wrong level is reported even when the path is wrong too.
DataLevel LevelNamed(const std::string& name) {
  if (name == "full") return DataLevel::Full;
  if (name == "compact") return DataLevel::Compact;
  throw std::invalid_argument("level must be \"full\" or \"compact\", not \"" + name + "\"");
}

// Python integers arrive as 64 bits while the engine's parameters have 32. The range is tested
// before the cast, so 2147483648 raises ValueError rather than becoming -2147483648; the name in
// what tells the caller which argument it was.
std::int32_t SignedThirtyTwoBits(const char* what, std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    throw std::invalid_argument(std::string(what) + " " + std::to_string(value) +
                                " does not fit in signed 32 bits (-2147483648 to 2147483647)");
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t RecordingStart(const std::string& folder) {
  CheckFolder(folder);
  std::int32_t start;
  {
    // If the library throws here, leaving the block takes the GIL back before pybind11 turns the
    // exception into a Python error.
    py::gil_scoped_release release;
    start = varnstead::recording::RecordingStartOf(folder);
  }
  // The library tells "no start" by a reserved value of the same integer type, so it must be
  // caught here or Python would receive it as a time.
  if (start == varnstead::format::kNoRecordingStart) {
    throw std::invalid_argument(folder + ": no log gives a recording start");
  }
  return start;
}

// Plain C++ data, so that it can be filled while the GIL is released and turned into Python
// objects afterwards.
struct LogHeader {
  std::int64_t size = 0;
  std::array<std::uint8_t, varnstead::format::kHeaderSize> bytes{};
  std::string text;
};

LogHeader ReadLogHeader(const std::string& path) {
  varnstead::platform::InputFile log = OpenLog(path);
  LogHeader header;
  header.size = log.Size();
  // OpenLog has accepted the size, so a short read here means the log changed after it was opened
  // or could not be read. The exact count is required because the header text is taken from the
  // whole array.
  if (log.Read(header.bytes) != header.bytes.size()) ThrowWhyUnusable(path);
  header.text = varnstead::format::HeaderText(header.bytes);
  return header;
}

// The start time of one log as the recording start counts it, if it gives
// one.
std::optional<std::int32_t> StartTimeOf(const std::string& log) {
  // Passing a list of one log applies the same rules as for a folder's logs. The reserved value
  // for "none" becomes an empty optional, so callers cannot take it for a time.
  const std::int32_t start = varnstead::recording::RecordingStartAmong({log});
  if (start == varnstead::format::kNoRecordingStart) return std::nullopt;
  return start;
}

// A compact conversion of one log counts from the start time in its header
// unless told otherwise, as the tool does.
std::int32_t TimeBaseFor(const std::string& log, DataLevel level, std::optional<std::int64_t> timeBase) {
  // A given time base wins and is range-checked even at the full level, where the records do not
  // use it. Without one, full gives 0 and compact takes the header's time: a header start of
  // 1388534400 makes a record one second later count as 1.
  if (timeBase) return SignedThirtyTwoBits("time_base", *timeBase);
  if (level != DataLevel::Compact) return 0;  // full records carry no relative time
  // The opened file is dropped at once; only the checks made in opening it matter here. Without
  // them, an unusable log could be reported as one whose header lacks a start time.
  OpenLog(log);  // a log that cannot be used says so first
  if (const auto start = StartTimeOf(log)) return *start;
  throw std::invalid_argument(log + ": its header gives no start time (give time_base)");
}

// Checks the names and numbers, converts with the GIL released, explains an empty result, warns of
// an unusable companion and then copies the records into a Python bytes object. The settings
// travel in a local value, so concurrent calls do not disturb one another's.
py::bytes Convert(const fs::path& logPath, const std::string& levelName, std::optional<fs::path> companionPath,
                  std::optional<std::int64_t> timeBase, double sampleOffset, double sampleScale,
                  std::int64_t pathLimit, std::int64_t pathResolution) {
  const std::string log = logPath.string();
  // The empty string stands for no companion, both in the call to the engine and in the test
  // before the warning.
  const std::string companion = companionPath ? companionPath->string() : "";
  const DataLevel level = LevelNamed(levelName);
  // The numbers as SetParameters stores them and ConvertData derives them.
  const varnstead::entry::EngineParameters store{sampleOffset, sampleScale,
                                                 SignedThirtyTwoBits("path_limit", pathLimit),
                                                 SignedThirtyTwoBits("path_resolution", pathResolution)};
  std::vector<std::uint8_t> result;
  {
    // Everything up to the end of the block uses C++ strings and numbers only. TimeBaseFor may
    // read the log, which is why it too is called in here and not before.
    py::gil_scoped_release release;
    const char mode = level == DataLevel::Compact ? 'c' : 'f';
    const varnstead::entry::PrepareArguments arguments =
        varnstead::entry::DerivePrepareArguments(store, mode, TimeBaseFor(log, level, timeBase));
    result = Engine::PrepareData(log, companion, arguments.level, arguments.sampleOffset, arguments.sampleScale,
                                 arguments.timeBase, arguments.pathCeiling, arguments.pathScale);
  }
  // An output holds at least the log's header, so an empty one can only mean failure. The engine
  // does not give the cause, so it is looked for afterwards, with the GIL held again.
  if (result.empty()) ThrowWhyUnusable(log);
  // The companion matters only to the path measure of the last compact record, so full conversions
  // say nothing about it. The check follows a successful conversion, so a failed one raises its
  // error without a warning first.
  if (level == DataLevel::Compact && !companion.empty()) {
    // The engine leaves such a companion out without a word; say so, as the tool does.
    if (const auto problem = varnstead::recording::CompanionProblem(companion)) {
      const std::string warning = log + ": companion " + problem->what() +
                                  "; the last record's path measure leaves out the step into it";
      // A built-in function has no Python frame, so level 1 would name the Python line that called
      // this one, and 2 names the caller of that. Under a filter that makes warnings errors, this
      // call throws and the finished conversion is dropped.
      py::module_::import("warnings").attr("warn")(FileSystemText(warning), py::handle(PyExc_UserWarning), 2);
    }
  }
  // The bytes object is new and no other thread sees it yet, so the copy
  // into it (and the release of the result) need not hold the GIL.
  PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(result.size()));
  if (made == nullptr) throw py::error_already_set();
  // Takes over the only reference, so the object is released if anything after this throws. Its
  // contents are not set until the copy below, so it must not be handed out earlier.
  py::bytes bytes = py::reinterpret_steal<py::bytes>(made);
  {
    py::gil_scoped_release release;
    std::memcpy(PyBytes_AS_STRING(made), result.data(), result.size());
    // Swapping with an empty temporary frees the buffer here, while the GIL is still released;
    // clear() would keep the memory until the function returns.
    std::vector<std::uint8_t>().swap(result);
  }
  return bytes;
}

// Header text is 8-bit characters as the device wrote them.
py::str Latin1(const std::string& text) {
  // Latin-1 gives each of the 256 byte values a character of the same number, so byte 0xB0 becomes
  // U+00B0 and no header content can make the decoding fail. UTF-8 would reject such a lone byte.
  PyObject* decoded = PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::dict ReadHeader(const fs::path& logPath) {
  const std::string path = logPath.string();
  LogHeader header;
  std::optional<std::int32_t> startTime;
  {
    py::gil_scoped_release release;
    // This has to come before the start time: it throws for an unusable log, so that an absent
    // start time afterwards speaks of the header and not of a log that could not be opened.
    header = ReadLogHeader(path);
    startTime = StartTimeOf(path);
  }
  const varnstead::format::HeaderStartTime reading = varnstead::format::ReadHeaderStartTime(header.text);
  // The result is used without a test because OpenLog accepted this same size. It is measured from
  // the stored number and not from the file again, so a log that grows meanwhile cannot make the
  // fields disagree.
  const auto shape = varnstead::format::MeasureRawLog(header.size);
  py::dict info;
  info["path"] = path;
  info["size"] = header.size;
  info["records"] = shape->wholeRecords;
  info["partial_bytes"] = shape->partialBytes;
  // Built with an explicit length, so NUL bytes inside the header are kept; the text field ends at
  // the first of them.
  info["header"] = py::bytes(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
  info["text"] = Latin1(header.text);
  // Both arms are wrapped as py::object because the conditional operator needs one common type for
  // a string or number and None.
  info["start_time_field"] = reading.field ? py::object(py::str(*reading.field)) : py::object(py::none());
  info["start_time"] = startTime ? py::object(py::int_(*startTime)) : py::object(py::none());
  // Exactly one of the two tells something: with a start time this is "", without one it holds the
  // reason.
  info["no_start_time"] = startTime ? std::string() : varnstead::recording::WhyNoStartTime(reading);
  const varnstead::recording::UnitDescription unit = varnstead::recording::DescribeUnit(header.text);
  info["unit"] = Latin1(unit.unit);
  info["unit_settings"] = Latin1(unit.settings);
  return info;
}

// (log, companion, output name) for each log of the recording in folder, as
// `varnstead convert FOLDER` takes them, the line naming the entries passed
// over as no log and the line naming the logs whose times overlap ("" for
// none).
py::tuple RecordingConversions(const std::string& folder, const std::string& levelName) {
  const DataLevel level = LevelNamed(levelName);
  CheckFolder(folder);
  varnstead::recording::RecordingLogs recording;
  std::vector<std::string> logs, companions;
  {
    py::gil_scoped_release release;
    // The three lists belong together by index: the paths and then the companions are derived from
    // the same ordered logs, so none may be sorted or filtered on its own before the loop below
    // joins them.
    recording = varnstead::recording::LogsOfFolder(folder);
    logs = varnstead::recording::PathsOf(recording.logs);
    companions = varnstead::recording::CompanionsOf(logs);
  }
  py::list conversions;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    // Names go out through FileSystemText because a plain conversion of std::string expects UTF-8
    // and would raise for a name in other bytes. An empty companion stays "".
    conversions.append(py::make_tuple(FileSystemText(logs[i]), FileSystemText(companions[i]),
                                      FileSystemText(varnstead::recording::ConvertedName(recording.logs[i].name, level))));
  }
  return py::make_tuple(conversions,
                        FileSystemText(varnstead::recording::DescribePassedOver(folder, recording.passedOver)),
                        FileSystemText(varnstead::recording::DescribeOverlaps(folder, recording.overlaps)));
}

// Writes data to path whole or not at all, through the library's unnamed
// file; False when an identical earlier output was already there.
bool WriteOutput(const fs::path& path, const py::bytes& data, bool force) {
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  // Gives a pointer into the object's own buffer, not a copy, and needs the GIL, so it comes
  // before the release. The length is returned separately, so NUL bytes in the data do no harm.
  if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
  // The bytes object is immutable and held by the caller while this runs.
  py::gil_scoped_release release;
  const auto written = varnstead::recording::WriteOutputFile(
      path.string(), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(size)),
      {force, "force=True"});
  // Failures leave by exception, so False means only that nothing had to be written.
  return written == varnstead::recording::OutputWritten::kWritten;
}

// The sizes here are written out by hand, while ThrowWhyUnusable prints them from the format's
// constants; a change to the limits or record sizes has to be made in both.
constexpr const char* kConvertDoc = R"(Convert one raw log into full or compact records.

Gives the same bytes as ``SetParameters(sample_offset, sample_scale,
path_limit, path_resolution)`` followed by ``ConvertData(log, companion, mode,
time_base)``, without touching the process-wide parameter store: the log's
512-byte header, one record per whole log record (94 bytes full, 41 bytes
compact) and the byte 0x31 when the log ends in a partial record. The GIL is
released while the library works.

Parameters
----------
log : str or os.PathLike
    The raw log.
level : {"full", "compact"}
    The kind of output record.
companion : str or os.PathLike, optional
    The log recorded after this one, whose first sample ends the path measure
    of the last compact record. A companion that cannot be used is left out,
    with a ``UserWarning`` that says why (as the tool warns).
time_base : int, optional
    UTC seconds that compact record times count from. None: the start time
    in the log's header, as the ``varnstead`` tool takes it for one log.
sample_offset, sample_scale : float
    Subtracted from, then dividing, every raw axis value (compact only).
path_limit, path_resolution : int
    The path measure's ceiling in normalised path lengths and its units per
    normalised path length; the ceiling is their product in 32-bit
    two's-complement arithmetic. Signed 32-bit values.

Returns
-------
bytes

Raises
------
FileNotFoundError, IsADirectoryError, PermissionError
    The log cannot be opened.
ValueError
    The log is not a regular file or its size is not usable (513 to
    2147483646 bytes), the level is unknown, a number does not fit, or the
    log's header gives no start time when ``time_base`` is None.
OSError
    The log could not be read in full.
)";

// The choice among the headers is the library's work. RecordingStart adds the folder check and
// turns the "no start" value into the ValueError named here.
constexpr const char* kRecordingStartDoc = R"(The recording start of a folder of raw logs.

The earliest start time among the headers of the logs whose names begin with
"r", read in name order until the earliest so far lies after
2014-01-01T00:00:00Z and before now.

Parameters
----------
folder : str or os.PathLike

Returns
-------
int
    UTC seconds.

Raises
------
FileNotFoundError, NotADirectoryError
    The folder is missing or not a folder.
ValueError
    No log in the folder gives a start time.
)";

// The keys listed here are the ones ReadHeader fills in, and callers look them up by these names,
// so the two must change together.
constexpr const char* kReadHeaderDoc = R"(The header of a raw log and what its size tells.

Parameters
----------
log : str or os.PathLike

Returns
-------
dict
    ``path``; ``size`` in bytes; ``records``, the whole records, and
    ``partial_bytes``, those of an unfinished last record; ``header``, the
    512 bytes; ``text``, the header's text up to its first NUL byte (8-bit
    characters); ``start_time_field``, the text between its first backslash
    and first comma, or None; ``start_time``, the UTC seconds of the start
    time it carries as the recording start counts it, or None when it gives
    none, and then ``no_start_time`` says why ("" otherwise); ``unit``
    and ``unit_settings``, what the text says of the unit around its
    start-time field (the device's name for itself before it, the settings
    it recorded with after it, as written; "" without a field).

Raises
------
As :func:`convert` does for a log it cannot use.
)";

// The three results are told in the order of the tuple that RecordingConversions returns, which
// callers unpack by position.
constexpr const char* kRecordingConversionsDoc = R"(How the ``varnstead`` tool converts a recording folder.

Its logs are the entries whose names begin with a lowercase "r" that can
be logs (regular files of a usable size whose header carries a start-time
field and whose first record begins with a time; never an output such as
``r0001.compact``), in byte order of the names; the others are passed over.
Raises FileNotFoundError, naming what was passed over, when none is left.

Returns
-------
conversions : list of (log, companion, output_name)
    Each log in conversion order, its companion ("" for none) and the name
    of its output.
passed_over : str
    One line naming the entries passed over and why; "" for none.
overlaps : str
    One line naming the logs whose times overlap (a copy such as
    ``r0004.bak``); "" for none. Both are converted, as the tool does.

Paths are text as ``os.fsdecode`` gives it, so names that are not UTF-8
keep their bytes.
)";

constexpr const char* kWriteOutputDoc = R"(Write an output file whole or not at all.

The bytes go to a file without a name in the target's folder (or a short
hidden name where the file system has none), are flushed to the disk and
only then take the name, so a failure or a killed process leaves nothing.
Only a regular file is ever replaced, and only with ``force=True``: a
symbolic link, FIFO, device, socket or folder never is. Without ``force``, a
regular file that already holds exactly these bytes counts as this output
(returns False); any other file there raises OSError. The GIL is released
while it writes.
)";

}  // namespace

PYBIND11_MODULE(_engine, module) {
  module.doc() = "The varnstead.engine library's C++ interface (use the varnstead package).";
  module.attr("__version__") = VARNSTEAD_VERSION;

  // A translator sees every C++ exception that leaves a bound function. Whatever neither handler
  // catches escapes the lambda, and pybind11 then tries the next translator; that is how
  // std::invalid_argument still reaches the built-in one and becomes ValueError.
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      // Throwing the stored exception again is the way to recover its type, which the handlers
      // below then match.
      if (raised) std::rethrow_exception(raised);
    } catch (const PathError& error) {
      // OSError called with a number, a message and a file name picks its own subclass by the
      // number: ENOENT gives FileNotFoundError and ENOTDIR NotADirectoryError. The path becomes
      // the exception's filename attribute.
      PyErr_SetObject(PyExc_OSError, py::make_tuple(error.Code(), error.what(), FileSystemText(error.Path())).ptr());
    } catch (const varnstead::recording::RecordingError& error) {
      SetFileSystemError(ExceptionOf(error.Kind()), error.what());
    }
  });

  // Everything after level can be given by name only. The default path_limit does not follow
  // path_resolution: with resolution 2 and no limit, the ceiling is 16777215 * 2 = 33554430.
  module.def("convert", &Convert, kConvertDoc, py::arg("log"), py::arg("level") = "full", py::kw_only(),
             py::arg("companion") = py::none(), py::arg("time_base") = py::none(), py::arg("sample_offset") = 0.0,
             py::arg("sample_scale") = 1.0, py::arg("path_limit") = 16777215, py::arg("path_resolution") = 1);
  module.def(
      "_default_path_limit",
      [](std::int64_t pathResolution) {
        // The range check comes first, so a resolution beyond 32 bits raises ValueError instead of
        // being cut to another number.
        return varnstead::format::DefaultPathLimit(SignedThirtyTwoBits("path_resolution", pathResolution));
      },
      "The path limit the varnstead tool uses when none is given: the longest path whose measure the\n"
      "compact record holds at this resolution (0 for a resolution below 1).",
      py::arg("path_resolution"));
  module.def("recording_start", [](const fs::path& folder) { return RecordingStart(folder.string()); },
             kRecordingStartDoc, py::arg("folder"));
  module.def("read_header", &ReadHeader, kReadHeaderDoc, py::arg("log"));
  module.def("recording_conversions",
             [](const fs::path& folder, const std::string& level) { return RecordingConversions(folder.string(), level); },
             kRecordingConversionsDoc, py::arg("folder"), py::arg("level") = "full");
  // Typed as py::bytes, the argument refuses a bytearray with TypeError. That matters because the
  // buffer is read without the GIL, when another thread could alter a mutable object.
  module.def("_write_output", &WriteOutput, kWriteOutputDoc, py::arg("path"), py::arg("data"), py::kw_only(),
             py::arg("force") = false);
  module.def(
      "_recording_name",
      [](const fs::path& logOrFolder) {
        return FileSystemText(varnstead::recording::RecordingName(logOrFolder.string()));
      },
      "The name of a recording, a folder or a log, as the tool's tables and its outputs' folder name it (also for "
      "\".\" and \"..\"; \"\" for \"/\").",
      py::arg("log_or_folder"));
  // These add their functions to the same module object. pybind11 keeps translators for the whole
  // process, so the one registered above also serves a PathError or RecordingError from these
  // functions, unless one registered later takes it first.
  BindAnalysis(module);
  BindActivity(module);
  BindCounts(module);
}
