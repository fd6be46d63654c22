// varnstead convert: one log, several logs or a recording folder into full
// or compact streams, each written whole or not at all.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <array>
#include <exception>
#include <system_error>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "console.hpp"
#include "conversion/conversion_driver.hpp"
#include "conversion/ranged_conversion.hpp"
#include "exit_codes.hpp"
#include "force_rule.hpp"
#include "format/compact_record_layout.hpp"
#include "format/converted_stream.hpp"
#include "format/full_record_layout.hpp"
#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "format/recording_start.hpp"
#include "recording/input_check.hpp"
#include "recording/output_file.hpp"
#include "recording/output_flusher.hpp"
#include "recording/recording_folder.hpp"
#include "recording/recording_start.hpp"
#include "side_by_side.hpp"
#include "standard_output.hpp"
#include "tool_error.hpp"
#include "utc_text.hpp"
#include "varnstead/engine.hpp"

namespace varnstead_tool {

using varnstead::recording::AtomicOutput;
using varnstead::recording::CompanionProblem;
using varnstead::recording::CompanionsOf;
using varnstead::recording::ConversionFailure;
using varnstead::recording::ConvertedName;
using varnstead::recording::DescribeLookupError;
using varnstead::recording::DescribeOverlaps;
using varnstead::recording::DescribePassedOver;
using varnstead::recording::FileIdentity;
using varnstead::recording::IdentifiedInput;
using varnstead::recording::IdentifyInputs;
using varnstead::recording::IdentityOf;
using varnstead::recording::InputThatIs;
using varnstead::recording::LogsOfFolder;
using varnstead::recording::NameOfPath;
using varnstead::recording::NamedLogProblem;
using varnstead::recording::RecordingError;
using varnstead::recording::RecordingEntry;
using varnstead::recording::RecordingLogs;
using varnstead::recording::RecordingStartAmong;
using varnstead::recording::RecordingStartOf;
using varnstead::recording::RemoveTemporaryOutputOnInterrupt;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHelp =
    "usage: varnstead convert [options] FOLDER\n"
    "       varnstead convert [options] LOG [LOG...]\n"
    "\n"
    "Converts raw logs of the motion recording device into full records (94 bytes\n"
    "each: the log record less its two unused blocks; the default) or compact\n"
    "records (41 bytes: the time relative to a time base and a summary of the ten\n"
    "samples). Each output holds the log's 512-byte header, one record per whole\n"
    "log record, and the byte 0x31 when the log ends in a partial record.\n"
    "\n"
    "A FOLDER is one recording: its logs are the files whose names begin with a\n"
    "lowercase \"r\" that can be logs (a regular file of 513 to 2147483646 bytes\n"
    "whose header text carries the start-time field, a backslash, 31 characters\n"
    "and a comma, and whose first record begins with a time); outputs (names\n"
    "ending .full, .compact, .csv, .csv.gz, .png, .svg, .pdf, .json) are never\n"
    "logs. One line names the files passed over and why, and a warning the logs\n"
    "whose times overlap (a copy such as r0004.bak): a conversion takes no notice\n"
    "of time, so both are converted, but the analysis commands refuse such a\n"
    "folder. The logs are\n"
    "converted in byte order of the names (r1, r10, r9), each with the log that\n"
    "follows it as its companion; the last has none. Several LOGs are taken the\n"
    "same way, ordered by their paths; one that cannot be read as a log is\n"
    "reported and no other log's companion. A compact record's path measure\n"
    "(the length of the path its normalised samples trace) runs into the first\n"
    "sample of the next record, and the last record's into the companion's first\n"
    "sample.\n"
    "\n"
    "Output:\n"
    "  -o, --output PATH       one LOG: the output file, or an existing folder to\n"
    "                          write into; a FOLDER or several LOGs: the output\n"
    "                          folder, made if missing. Default: the current folder.\n"
    "                          Names are the log's name plus \".full\" or \".compact\":\n"
    "                          r0001 gives r0001.compact. \"-\" with one LOG:\n"
    "                          standard output (not a terminal). Streams are\n"
    "                          never compressed, so a FILE ending .gz is refused.\n"
    "  -f, --force             replace output files that exist (regular files\n"
    "                          only: a device, FIFO, socket, folder or symbolic\n"
    "                          link is never replaced)\n"
    "      --full              full records (the default)\n"
    "      --compact           compact records\n"
    "\n"
    "Compact records only:\n"
    "      --time-base T       what relative times count from: UTC seconds\n"
    "                          (1433145600), an ISO-8601 UTC time\n"
    "                          (2015-06-01T08:00:00Z), or \"recording\" (the\n"
    "                          default): the recording start of the logs being\n"
    "                          converted. For a FOLDER that is the start the\n"
    "                          engine finds there (`varnstead identify`); for\n"
    "                          one LOG the start time in its own header; for\n"
    "                          several LOGs the earliest of their header start\n"
    "                          times, read in order by the engine's rule.\n"
    "      --sample-offset X   subtracted from every raw axis value (default 0)\n"
    "      --sample-scale X    divides every raw axis value after the offset,\n"
    "                          e.g. counts per g (default 1: raw counts)\n"
    "      --path-resolution N path-measure units per unit of normalised path\n"
    "                          length (default 1)\n"
    "      --path-limit N      the longest path, in normalised units, stored as\n"
    "                          measured; longer ones are stored as 16777215\n"
    "                          (FFFFFF). Default: 16777215 / path resolution, so\n"
    "                          every stored measure is exact or marked as capped.\n"
    "      --companion LOG     with one LOG: the log that follows it\n"
    "\n"
    "Other:\n"
    "  -j, --jobs N            convert up to N logs at once, or the records of one\n"
    "                          log on N threads (default: one per core). Outputs,\n"
    "                          messages, their order and the exit code are those of\n"
    "                          --jobs 1. Records go into their places in the output\n"
    "                          as they are converted, a few MiB per thread at once,\n"
    "                          and each output is flushed to the disk while the\n"
    "                          next logs convert.\n"
    "  -q, --quiet             report nothing but errors\n"
    "  -h, --help              show this help\n"
    "\n"
    "Each output is written to an unnamed file beside it and takes its name only\n"
    "when complete, so a failure, an interrupt or even SIGKILL leaves no partial\n"
    "file. No output may be one of the inputs (compared by device and inode).\n"
    "A log that cannot be converted is reported and the others are still\n"
    "converted; the exit code is then that of the first failure. What was\n"
    "converted is reported on standard error, with a progress bar when it is a\n"
    "terminal.\n"
    "Keep outputs out of the recording folder: their names begin with \"r\" too.\n"
    "\n"
    "Examples:\n"
    "  varnstead convert examples/sample.log -o sample.full\n"
    "  varnstead convert --compact examples/recording -o converted\n"
    "  varnstead convert --compact --time-base 2015-06-01T08:00:00Z \\\n"
    "      --sample-scale 4096 --path-resolution 1000 r0001 --companion r0002\n"
    "\n";

constexpr OptionRule kOptions[] = {
    {"output", 'o', true},          {"force", 'f', false},        {"full", '\0', false},
    {"compact", '\0', false},       {"time-base", '\0', true},    {"sample-offset", '\0', true},
    {"sample-scale", '\0', true},   {"path-limit", '\0', true},   {"path-resolution", '\0', true},
    {"companion", '\0', true},      {"quiet", 'q', false},        {"help", 'h', false},
    {"jobs", 'j', true},
};

// These names must match the long names in kOptions, since ChosenLevel looks them up as
// ParseArguments stored them.
constexpr const char* kCompactOnly[] = {"time-base", "sample-offset", "sample-scale",
                                        "path-limit", "path-resolution", "companion"};

constexpr std::uint64_t kLargeConversion = 64ULL << 20;  // input bytes worth a progress bar
// Standard output is written in slices of this size so that the bar can move between them.
constexpr std::size_t kWriteChunk = 1U << 20;

// What a compact conversion needs beyond the logs. The defaults stand unused for full records; for
// compact ones ReadCompactSettings fills every number in.
struct CompactSettings {
  double sampleOffset = 0.0;
  double sampleScale = 1.0;
  std::int32_t pathLimit = 0;
  std::int32_t pathResolution = 1;
  std::optional<std::int32_t> fixedTimeBase;  // none: the recording start of the logs converted
};

// One log's conversion. Planning sets the three paths; both sizes stay 0 until Converter::Run
// measures the log. The log's path also serves as the key for its time base.
struct Job {
  std::string log;
  std::string companion;  // empty: none
  std::string output;
  std::uint64_t size = 0;        // of the log
  std::uint64_t outputSize = 0;  // of its stream, as the log's size gives it
};

// The jobs stand in the order they are converted and reported, which is also the order
// LinkCompanions goes by. The two text lines stay empty when several logs are named or one is
// given alone.
struct Plan {
  std::vector<Job> jobs;
  std::optional<std::string> recordingFolder;  // set when a folder was given
  std::string passedOver;                      // the folder's entries that are no log, in one line
  std::string overlaps;                        // the logs whose times overlap, in one line
};

Varnstead::DataLevel ChosenLevel(const ParsedArguments& parsed) {
  if (parsed.Has("full") && parsed.Has("compact")) throw UsageError("--full and --compact exclude each other");
  if (parsed.Has("compact")) return Varnstead::DataLevel::Compact;
  // An option that would have no effect on full records is refused rather than ignored, so a
  // forgotten --compact is noticed.
  for (const char* name : kCompactOnly) {
    if (parsed.Has(name)) throw UsageError(std::string("--") + name + " applies to compact records only (add --compact)");
  }
  return Varnstead::DataLevel::Full;
}

// None: the recording start of the logs converted.
std::optional<std::int32_t> ReadTimeBase(const std::string& text) {
  if (text == "recording") return std::nullopt;
  if (const auto timeBase = ParseTimeBase(text)) return timeBase;
  throw UsageError("--time-base: '" + text +
                   "' is not \"recording\", nor UTC seconds or an ISO-8601 UTC time from "
                   "1901-12-13T20:45:52Z to 2038-01-19T03:14:07Z");
}

CompactSettings ReadCompactSettings(const ParsedArguments& parsed) {
  CompactSettings settings;
  settings.sampleOffset = parsed.DoubleValue("sample-offset").value_or(0.0);
  settings.sampleScale = parsed.DoubleValue("sample-scale").value_or(1.0);
  settings.pathResolution = parsed.Int32Value("path-resolution").value_or(1);
  // The resolution must be read first, because the default limit is derived from it: by the rule
  // in the help, a resolution of 1000 gives 16777215 / 1000 = 16777.
  settings.pathLimit = parsed.Int32Value("path-limit").value_or(varnstead::format::DefaultPathLimit(settings.pathResolution));
  if (const auto text = parsed.Value("time-base")) settings.fixedTimeBase = ReadTimeBase(*text);
  return settings;
}

// The engine's derivation for a host that sets the four numbers: the
// ceiling is the product in 32-bit two's-complement arithmetic.
std::int32_t PathCeiling(const CompactSettings& settings) {
  // Two 32-bit factors always fit a 64-bit product, and going through unsigned types keeps the low
  // 32 bits. A limit of 70000 with a resolution of 70000 makes 4900000000, which wraps to
  // 605032704.
  const std::int64_t product = std::int64_t{settings.pathLimit} * settings.pathResolution;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(product)));
}

// A path that is missing or cannot be looked up counts as no folder instead of throwing; a
// symbolic link to a folder counts as one.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder leaves the bare name, and a trailing slash is not doubled.
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Gives false when the comparison fails, so an output folder that does not exist yet is taken as
// different.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// "-" is looked up as the open standard output, since the shell may have pointed it at one of the
// input files.
std::optional<FileIdentity> IdentityOfOutput(const std::string& output) {
  return output == kStandardOutputName ? IdentityOfStandardOutput() : IdentityOf(output);
}

// Before anything is written: no planned output may be any input of the run,
// or converting one log would replace another before its turn.
void CheckOutputsAreNoInputs(const Plan& plan) {
  std::vector<std::string> paths;
  for (const Job& job : plan.jobs) {
    // Companions count as inputs too: a compact conversion still reads from them.
    for (const std::string* input : {&job.log, &job.companion}) {
      if (!input->empty()) paths.push_back(*input);
    }
  }
  const std::vector<IdentifiedInput> inputs = IdentifyInputs(paths);
  for (const Job& job : plan.jobs) {
    const auto output = IdentityOfOutput(job.output);
    // An output without an identity has nothing to compare with the inputs and passes.
    if (!output) continue;
    if (const auto input = InputThatIs(*output, inputs)) {
      const std::string target = job.output == kStandardOutputName ? "standard output" : job.output;
      throw ToolError(kExitUsage, target + ": the output of " + job.log + " is the input " + *input +
                                      " of this conversion; nothing was written");
    }
  }
}

Plan PlanFolder(const std::string& folder, const std::string& outputFolder, Varnstead::DataLevel level) {
  // Also catches a run without -o from inside the recording folder, because the output folder is
  // then ".".
  if (SameFile(folder, outputFolder)) {
    throw UsageError("the output folder is the recording folder " + folder +
                     "; outputs there would be taken for logs (give -o)");
  }
  Plan plan;
  plan.recordingFolder = folder;
  const RecordingLogs recording = LogsOfFolder(folder);
  for (const RecordingEntry& log : recording.logs) {
    // The companion stays empty here and is filled in by LinkCompanions once the whole list
    // stands.
    plan.jobs.push_back({log.path, "", JoinPath(outputFolder, ConvertedName(log.name, level))});
  }
  plan.passedOver = DescribePassedOver(folder, recording.passedOver);
  plan.overlaps = DescribeOverlaps(folder, recording.overlaps);
  return plan;
}

// Takes the logs by value because it sorts its own copy. The sorted order decides the order of
// conversion and which log is the companion of which.
Plan PlanLogs(std::vector<std::string> logs, const std::string& outputFolder, Varnstead::DataLevel level) {
  std::sort(logs.begin(), logs.end());
  // Sorting brings equal paths side by side. This finds equal spellings; "r1" and "./r1" get past
  // it, but meet in the check on output names below.
  if (std::adjacent_find(logs.begin(), logs.end()) != logs.end()) throw UsageError("a log is given twice");
  Plan plan;
  std::map<std::string, std::string> sourceOfOutput;
  for (const std::string& log : logs) {
    if (IsFolder(log)) throw UsageError(log + " is a folder: give one folder, or logs only");
    const std::string output = JoinPath(outputFolder, ConvertedName(NameOfPath(log), level));
    // Logs from different folders may share a name: a/r1 and b/r1 would both become r1.full in the
    // output folder. The second emplace fails, and the map still names the first log for the
    // message.
    if (!sourceOfOutput.emplace(output, log).second) {
      throw UsageError(log + " and " + sourceOfOutput[output] + " would both be written to " + output);
    }
    plan.jobs.push_back({log, "", output});
  }
  return plan;
}

void LinkCompanions(Plan& plan) {
  std::vector<std::string> logs;
  for (const Job& job : plan.jobs) logs.push_back(job.log);
  const std::vector<std::string> companions = CompanionsOf(logs);
  // Relies on CompanionsOf giving one entry per log in the same order, with an empty string where
  // a log has no companion.
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) plan.jobs[i].companion = companions[i];
}

// An existing folder is left as it is. The error of the first lookup is not reported, since
// create_directories sets the variable afresh.
void MakeOutputFolder(const std::string& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return;
  fs::create_directories(folder, error);
  if (error) throw ToolError(kExitCannotCreate, folder + ": cannot create the output folder: " + error.message());
}

// Settles what is converted and where it goes. One log may go to a file, a folder or standard
// output; a folder or several logs need an output folder. Companions are linked for the latter
// two, while a single log has just the one named by --companion.
Plan PlanConversion(const ParsedArguments& parsed, Varnstead::DataLevel level) {
  const std::vector<std::string>& inputs = parsed.Positionals();
  if (inputs.empty()) throw UsageError("convert needs a log or a recording folder");
  const std::optional<std::string> output = parsed.Value("output");
  if (output && output->empty()) throw UsageError("-o needs a file or folder name");
  // A missing path also counts as single here, since it is no folder; the lstat below then turns
  // it into a "no input" error.
  const bool single = inputs.size() == 1 && !IsFolder(inputs[0]);
  struct stat facts {};
  // Looks up a lone input only. Among several, one that is missing is reported at its own turn,
  // and the others are still converted.
  if (inputs.size() == 1 && ::lstat(inputs[0].c_str(), &facts) != 0) {
    throw ToolError(kExitNoInput, inputs[0] + ": " + DescribeLookupError(errno, "file or folder"));
  }
  if (parsed.Has("companion") && !single) throw UsageError("--companion goes with one log only");
  // With no -o the optional is empty and compares unequal, so this is false.
  const bool toStandardOutput = output == kStandardOutputName;
  if (toStandardOutput && !single) throw UsageError("-o - (standard output) takes one log");
  if (toStandardOutput) CheckStandardOutputTakesBytes();
  Plan plan;
  if (single) {
    const std::string& log = inputs[0];
    std::string target = ConvertedName(NameOfPath(log), level);
    if (output) {
      // For the log r0001 and full records, "-o out/" gives out/r0001.full, and so does "-o out"
      // when out is a folder; otherwise out itself is the file.
      target = !toStandardOutput && (IsFolder(*output) || output->back() == '/') ? JoinPath(*output, target)
                                                                                  : *output;
    }
    // A trailing slash asks for a folder even when there is none yet, so it is made here; without
    // the slash the name is taken as a file.
    if (output && output->back() == '/') MakeOutputFolder(*output);
    // The analysis commands compress a name ending .gz; a stream is written
    // as the engine gives it, so such a name would promise what it is not.
    if (!toStandardOutput && target.ends_with(".gz")) {
      throw UsageError(target + ": convert writes streams uncompressed; name it without .gz (or -o - | gzip)");
    }
    plan.jobs.push_back({log, parsed.Value("companion").value_or(""), target});
    return plan;
  }
  const std::string outputFolder = output.value_or(".");
  plan = inputs.size() == 1 ? PlanFolder(inputs[0], outputFolder, level) : PlanLogs(inputs, outputFolder, level);
  LinkCompanions(plan);
  // Made after the planning, so a usage error found there leaves no new folder behind.
  MakeOutputFolder(outputFolder);
  return plan;
}

// The recording start of logs named one by one: the scan's rule over their
// headers in the order they are converted, the earliest start time, read
// until it is plausible.
std::int32_t RecordingStartOfLogs(const Plan& plan) {
  // The jobs are already in conversion order, and that order is passed on unchanged to the scan.
  std::vector<std::string> logs;
  for (const Job& job : plan.jobs) logs.push_back(job.log);
  const std::int32_t start = RecordingStartAmong(logs);
  if (start != varnstead::format::kNoRecordingStart) return start;
  if (plan.jobs.size() == 1) {
    throw ToolError(kExitDataError, plan.jobs[0].log + ": its header gives no start time (give --time-base)");
  }
  // Lists all the logs, separated by commas, because no single one is to blame.
  std::string named;
  for (const Job& job : plan.jobs) named += (named.empty() ? "" : ", ") + job.log;
  throw ToolError(kExitDataError, named + ": no header of these logs gives a start time (give --time-base)");
}

// The recording start of a folder, asked of the engine once per folder.
class RecordingStarts {
 public:
  std::int32_t For(const std::string& folder) {
    const auto known = starts_.find(folder);
    if (known != starts_.end()) return known->second;
    const std::int32_t start = RecordingStartOf(folder);
    if (start == varnstead::format::kNoRecordingStart) {
      throw ToolError(kExitDataError, folder + ": no log gives a recording start (give --time-base)");
    }
    // Reached with a real start only; a folder without one throws above and is not remembered.
    starts_.emplace(folder, start);
    return start;
  }

 private:
  std::map<std::string, std::int32_t> starts_;
};

// A log's messages held until the report of the log before it, its
// progress on the bar at once.
class HeldMessagesLiveBar : public HeldReports {
 public:
  explicit HeldMessagesLiveBar(Reporter& console) : console_(console) {}
  // Goes around the holding: progress reaches the console at once, while the messages wait for
  // ShowOn.
  void Progress(std::uint64_t done, const std::string& label) override { console_.Progress(done, label); }

 private:
  Reporter& console_;
};

class Converter {
 public:
  Converter(Varnstead::DataLevel level, CompactSettings settings, bool force, unsigned jobs,
            Console& console)
      : level_(level), settings_(settings), force_(force), jobs_(jobs), console_(console) {}

  // Converts every job, reporting each; returns the exit code.
  int Run(Plan& plan) {
    if (!plan.passedOver.empty()) console_.Report(plan.passedOver);
    if (!plan.overlaps.empty()) {
      console_.Warning(plan.overlaps + "; each is converted as it is, but read together they would count that "
                                       "time twice");
    }
    std::map<std::string, std::int32_t> timeBases = ResolveTimeBases(plan);
    // The bar counts the bytes of each log as its records are converted and
    // the bytes of its stream as they are written.
    std::uint64_t total = 0;
    for (Job& job : plan.jobs) {
      std::error_code error;
      const std::uintmax_t size = fs::file_size(job.log, error);
      job.size = error ? 0 : size;
      job.outputSize = ExpectedOutputSize(job.size);
      total += job.size + job.outputSize;
    }
    if (plan.jobs.size() > 1 || total >= kLargeConversion) console_.StartProgress(total);
    int exitCode = kExitOk;
    std::size_t converted = 0;
    std::uint64_t bytesWritten = 0;
    // What a log's conversion came to, taken in the logs' order.
    const auto count = [&](const Outcome& outcome) {
      if (outcome.failure == kExitOk) {
        bytesWritten += outcome.bytesWritten;
        ++converted;
      } else if (exitCode == kExitOk) {
        exitCode = outcome.failure;
      }
    };
    ConsoleReporter console(console_);
    const std::size_t logsAtOnce = std::min<std::size_t>(jobs_, plan.jobs.size());
    // Threads beyond one per log go to each log's records.
    const unsigned threadsPerLog = std::max(1U, static_cast<unsigned>(jobs_ / logsAtOnce));
    // Once the storage for the outputs is full, no log is begun: those
    // from here on are named in one line instead of failing one by one.
    std::optional<std::size_t> notConvertedFrom;
    if (logsAtOnce <= 1) {
      // One log after the other, each output flushed and named while the
      // next one converts: its messages wait for the report of the one
      // before, the bar moves as it goes.
      std::optional<std::pair<std::size_t, Outcome>> flushing;  // the log, its outcome
      // Settles the log being flushed; true when it was not for want of space.
      const auto settleFlushing = [&] {
        if (!flushing) return true;
        Settle(plan.jobs[flushing->first], flushing->second, console);
        count(flushing->second);
        const bool full = flushing->second.storageFull;
        if (full) notConvertedFrom = flushing->first + 1;
        flushing.reset();
        return !full;
      };
      for (std::size_t i = 0; i < plan.jobs.size() && !notConvertedFrom; ++i) {
        const Job& job = plan.jobs[i];
        HeldMessagesLiveBar reports(console);
        Outcome outcome;
        try {
          outcome = ConvertAndReport(job, timeBases[job.log], threadsPerLog, done_, reports);
        } catch (...) {
          settleFlushing();  // what ends the tool ends it at this log's turn
          throw;
        }
        done_ += job.size + job.outputSize;
        if (!settleFlushing()) {
          // The one before could not be flushed for want of space: this one
          // is not kept either, as if it had never begun.
          Discard(job, outcome);
          break;
        }
        reports.ShowOn(console);
        if (outcome.storageFull) notConvertedFrom = i + 1;
        flushing.emplace(i, std::move(outcome));
        console_.Progress(done_, "");
      }
      settleFlushing();
    } else {
      std::vector<std::int32_t> timeBaseOf;
      for (const Job& job : plan.jobs) timeBaseOf.push_back(timeBases[job.log]);
      std::optional<std::size_t> redoFrom;
      std::vector<HeldReports> held(plan.jobs.size());
      std::vector<Outcome> outcomes(plan.jobs.size());
      // What ends the tool (running out of memory outside a conversion)
      // ends it at that log's turn, as it would one log after another.
      std::vector<std::exception_ptr> unexpected(plan.jobs.size());
      // The bar: what is shown, and how far every log after it has come.
      const auto moveBar = [&](std::size_t first) {
        std::uint64_t done = done_;
        for (std::size_t i = first; i < held.size(); ++i) done += held[i].Done();
        console_.Progress(done, first < held.size() ? held[first].Label() : "");
      };
      RunInOrder(
          plan.jobs.size(), static_cast<unsigned>(logsAtOnce),
          [&](std::size_t i) {
            try {
              outcomes[i] = ConvertAndReport(plan.jobs[i], timeBaseOf[i], threadsPerLog, 0, held[i]);
            } catch (...) {
              unexpected[i] = std::current_exception();
            }
          },
          moveBar,
          [&](std::size_t i) {
            if (redoFrom || notConvertedFrom) {
              Discard(plan.jobs[i], outcomes[i]);
              return;
            }
            if (outcomes[i].storageFull || outcomes[i].skipped) {
              // Perhaps only for the space the logs after it took meanwhile:
              // those are discarded, and from this one on the logs are
              // converted one at a time, as --jobs 1 converts them.
              redoFrom = i;
              return;
            }
            held[i].ShowOn(console);
            if (unexpected[i]) std::rethrow_exception(unexpected[i]);
            Settle(plan.jobs[i], outcomes[i], console);
            count(outcomes[i]);
            if (outcomes[i].storageFull) notConvertedFrom = i + 1;
            done_ += plan.jobs[i].size + plan.jobs[i].outputSize;
            moveBar(i + 1);
          });
      storageFull_ = false;
      for (std::size_t i = redoFrom.value_or(plan.jobs.size()); i < plan.jobs.size(); ++i) {
        Outcome outcome = ConvertAndReport(plan.jobs[i], timeBaseOf[i], jobs_, done_, console);
        Settle(plan.jobs[i], outcome, console);
        count(outcome);
        done_ += plan.jobs[i].size + plan.jobs[i].outputSize;
        console_.Progress(done_, "");
        if (outcome.storageFull) {
          notConvertedFrom = i + 1;
          break;
        }
      }
    }
    ReportNotConverted(plan, notConvertedFrom);
    console_.EndProgress();
    if (notConvertedFrom && exitCode == kExitOk) exitCode = kExitIoError;
    if (plan.jobs.size() > 1) {
      const std::size_t failed = plan.jobs.size() - converted;
      console_.Report(std::to_string(plan.jobs.size()) + " logs: " + std::to_string(converted) + " converted, " +
                      std::to_string(failed) + " failed; " + std::to_string(bytesWritten) + " bytes written");
    }
    return exitCode;
  }

 private:
  std::map<std::string, std::int32_t> ResolveTimeBases(const Plan& plan) {
    std::map<std::string, std::int32_t> timeBases;
    // Full records hold no relative times, so the map stays empty and no time base is reported.
    if (level_ != Varnstead::DataLevel::Compact) return timeBases;
    if (settings_.fixedTimeBase) {
      const std::int32_t timeBase = *settings_.fixedTimeBase;
      // Every log gets the same base, so relative times agree across the outputs of one run.
      for (const Job& job : plan.jobs) timeBases[job.log] = timeBase;
      console_.Report("time base " + std::to_string(timeBase) + " (" + FormatUtc(timeBase) + ")");
      return timeBases;
    }
    std::int32_t timeBase = 0;
    std::string whence;
    // A folder's start comes from the scan of the folder, while logs named one by one use just
    // their own headers.
    if (plan.recordingFolder) {
      timeBase = RecordingStarts().For(*plan.recordingFolder);
      whence = "the recording start of " + *plan.recordingFolder;
    } else {
      timeBase = RecordingStartOfLogs(plan);
      whence = plan.jobs.size() == 1 ? "the start time in the header of " + plan.jobs[0].log
                                     : "the recording start of the " + std::to_string(plan.jobs.size()) + " logs";
    }
    for (const Job& job : plan.jobs) timeBases[job.log] = timeBase;
    console_.Report("time base " + std::to_string(timeBase) + " (" + FormatUtc(timeBase) + ", " + whence + ")");
    return timeBases;
  }

  // A bad companion costs a warning, not the conversion: what suffers is the last record's path
  // measure. Full records do not use a companion, so nothing is said about it there.
  void WarnAboutCompanion(const Job& job, Reporter& reporter) {
    if (level_ != Varnstead::DataLevel::Compact || job.companion.empty()) return;
    if (const auto problem = CompanionProblem(job.companion)) {
      reporter.Warning(job.log + ": companion " + problem->what() +
                       "; the last record's path measure leaves out the step into it");
    }
  }

  struct Outcome {
    int failure = kExitOk;  // the exit code of what went wrong
    std::uint64_t bytesWritten = 0;
    std::future<void> committed;  // while the output waits for its flush and its name
    bool storageFull = false;     // it failed for want of space for its output
    bool skipped = false;         // never begun: the storage was full already
  };

  // A log converted after the storage filled up: its output, once named,
  // is removed again, so that what is kept is every log up to the failure.
  static void Discard(const Job& job, Outcome& outcome) {
    if (!outcome.committed.valid()) return;
    try {
      outcome.committed.get();
    } catch (const RecordingError&) {
      return;  // never named
    }
    std::error_code error;
    fs::remove(job.output, error);
  }

  // One line for the logs not begun, rather than an error for each.
  void ReportNotConverted(const Plan& plan, std::optional<std::size_t> from) {
    if (!from || *from >= plan.jobs.size()) return;
    constexpr std::size_t kNamed = 20;
    std::string names;
    for (std::size_t i = *from; i < plan.jobs.size() && i < *from + kNamed; ++i) {
      names += (i == *from ? "" : ", ") + NameOfPath(plan.jobs[i].log);
    }
    const std::size_t left = plan.jobs.size() - *from;
    if (left > kNamed) names += " and " + std::to_string(left - kNamed) + " more";
    console_.Error(names + ": not converted: no space is left for the outputs");
  }

  // One log's conversion with its error, on any thread.
  Outcome ConvertAndReport(const Job& job, std::int32_t timeBase, unsigned threads,
                           std::uint64_t doneBefore, Reporter& reporter) {
    if (storageFull_) return {kExitIoError, 0, {}, true, true};
    try {
      return ConvertOne(job, timeBase, threads, doneBefore, reporter);
    } catch (const ToolError& failure) {
      reporter.Error(failure.what());
      return {failure.ExitCode(), 0, {}};
    } catch (const RecordingError& failure) {
      reporter.Error(failure.what());
      if (failure.StorageFull()) storageFull_ = true;
      return {ExitCodeOf(failure.Kind()), 0, {}, failure.StorageFull()};
    }
  }

  // Once the log's turn has come: waits for its output to take its name,
  // then reports it, or the failure to flush or name it.
  void Settle(const Job& job, Outcome& outcome, Reporter& reporter) {
    if (outcome.committed.valid()) {
      try {
        outcome.committed.get();
      } catch (const RecordingError& failure) {
        reporter.Error(failure.what());
        if (failure.StorageFull()) storageFull_ = true;
        outcome = {ExitCodeOf(failure.Kind()), 0, {}, failure.StorageFull()};
        return;
      }
    }
    if (outcome.failure == kExitOk) ReportConverted(job, outcome.bytesWritten, reporter);
  }

  // The output written; a file's still waiting for its flush. Throws
  // ToolError or RecordingError for this log. doneBefore: the progress of
  // the run when this log begins.
  Outcome ConvertOne(const Job& job, std::int32_t timeBase, unsigned threads, std::uint64_t doneBefore,
                     Reporter& reporter) {
    if (const auto problem = NamedLogProblem(job.log)) throw *problem;  // a file that is no log, whatever --force
    WarnAboutCompanion(job, reporter);
    const varnstead::conversion::ConversionRequest request{
        job.log, job.companion, level_,
        varnstead::conversion::CompactParameters{settings_.sampleOffset, settings_.sampleScale, timeBase,
                                                 PathCeiling(settings_),
                                                 static_cast<double>(settings_.pathResolution)}};
    try {
      if (job.output == kStandardOutputName) return {kExitOk, ConvertToStandardOutput(job, request, doneBefore, reporter), {}};
      return ConvertIntoFile(job, request, threads, doneBefore, reporter);
    } catch (const std::bad_alloc&) {
      throw ToolError(kExitOsError, job.log + ": not enough memory to convert it");
    } catch (const std::system_error&) {
      throw ToolError(kExitOsError, job.log + ": no thread could be started to convert it");
    }
  }

  // The log's records in pieces on threads, each piece written into its
  // place in the still unnamed output as it is done, so memory holds the
  // pieces in flight, never the whole result; then handed on to be flushed
  // and named while the next logs convert.
  Outcome ConvertIntoFile(const Job& job, const varnstead::conversion::ConversionRequest& request,
                          unsigned threads, std::uint64_t doneBefore, Reporter& reporter) {
    // Opened before the conversion, so an output that may not be replaced is refused before the
    // work is done.
    auto output = std::make_unique<AtomicOutput>(job.output, ForceRule(force_));
    const std::string label = NameOfPath(job.log) + ": converting";
    reporter.Progress(doneBefore, label);
    // At least 1, because the progress divides by it and a log may measure as having no whole
    // record.
    const std::uint64_t wholeRecords = std::max<std::uint64_t>(RecordsIn(job), 1);
    const varnstead::conversion::ConversionProgress progress = [&](std::uint32_t converted) {
      // Multiplies before dividing, since converted / wholeRecords alone would be 0 until the end.
      // With 1000000 bytes in all and 250 of 1000 records done, the log stands at 250000.
      reporter.Progress(doneBefore + (job.size + job.outputSize) * converted / wholeRecords, label);
    };
    const varnstead::conversion::PlacedResult placed{
        [](std::uint64_t) {},
        [&output](std::uint64_t offset, std::span<const std::uint8_t> bytes) { output->WriteAt(offset, bytes); }};
    const std::optional<std::uint64_t> length = varnstead::conversion::ConvertRawLogInPieces(
        request, threads, varnstead::platform::InputFile::Open, placed, progress);
    // Throwing here destroys the output uncommitted, so no file appears under its name.
    if (!length) throw ConversionFailure(job.log);
    // The flusher owns the output from here on. Settle later waits on the returned future, and the
    // length becomes the byte count of the report.
    return {kExitOk, *length, flusher_.Commit(std::move(output))};
  }

  // Standard output takes the stream in order: the engine's conversion as
  // PrepareData makes it, then its bytes.
  std::uint64_t ConvertToStandardOutput(const Job& job, const varnstead::conversion::ConversionRequest& request,
                                        std::uint64_t doneBefore, Reporter& reporter) {
    StandardOutput output;
    const std::string name = NameOfPath(job.log);
    reporter.Progress(doneBefore, name + ": converting");
    const std::uint64_t wholeRecords = std::max<std::uint64_t>(RecordsIn(job), 1);
    const varnstead::conversion::ConversionProgress progress = [&](std::uint32_t converted) {
      // Converting covers the log's own size on the bar; the share of outputSize is left for the
      // writing below.
      reporter.Progress(doneBefore + job.size * converted / wholeRecords, name + ": converting");
    };
    // The whole result is held in memory here, unlike in ConvertIntoFile, so nothing reaches
    // standard output when the conversion fails.
    const std::vector<std::uint8_t> result =
        varnstead::conversion::ConvertRawLog(request, varnstead::platform::InputFile::Open, progress);
    if (result.empty()) throw ConversionFailure(job.log);
    const std::span<const std::uint8_t> bytes(result);
    for (std::size_t at = 0; at < bytes.size(); at += kWriteChunk) {
      // The last slice takes what is left: 2500000 bytes go out as two slices of 1048576 and one
      // of 402848.
      const std::size_t length = std::min(kWriteChunk, bytes.size() - at);
      output.Write(bytes.subspan(at, length));
      // Capped at the planned size, so a stream longer than expected cannot push the bar past this
      // log's share.
      reporter.Progress(doneBefore + job.size + std::min<std::uint64_t>(at + length, job.outputSize),
                        name + ": writing");
    }
    output.Commit();
    return bytes.size();
  }

  static std::uint64_t RecordsIn(const Job& job) {
    // A size that cannot be that of a log counts as no records; the callers above then divide by
    // 1.
    const auto shape = varnstead::format::MeasureRawLog(static_cast<std::int64_t>(job.size));
    return shape ? shape->wholeRecords : 0;
  }

  std::uint64_t ExpectedOutputSize(std::uint64_t logSize) const {
    const auto shape = varnstead::format::MeasureRawLog(static_cast<std::int64_t>(logSize));
    if (!shape) return 0;
    // By the layout in the help, 1000 whole records make a full stream of 512 + 1000 * 94 = 94512
    // bytes, and a partial record at the end adds 1.
    return varnstead::format::ConvertedStreamSize(*shape, varnstead::conversion::OutputRecordSize(level_));
  }

  void ReportConverted(const Job& job, std::size_t resultSize, Reporter& reporter) {
    const bool compact = level_ == Varnstead::DataLevel::Compact;
    const std::size_t recordSize = compact ? varnstead::format::kCompactRecordSize : varnstead::format::kFullRecordSize;
    // Works the record count back from the bytes written: 94512 bytes of full records, less the
    // header of 512, are 1000 records of 94.
    const auto shape = varnstead::format::MeasureConvertedStream(resultSize, recordSize);
    const std::uint64_t records = shape ? shape->wholeRecords : 0;
    std::string message = job.log + ": " + std::to_string(records) + (compact ? " compact" : " full") +
                          (records == 1 ? " record" : " records");
    if (shape && shape->endsInMarker) message += " and the partial-record marker";
    message += ", " + std::to_string(resultSize) + " bytes written to " +
               (job.output == kStandardOutputName ? "standard output" : job.output);
    if (!job.companion.empty() && compact) message += " (companion " + job.companion + ")";
    reporter.Report(message);
  }

  Varnstead::DataLevel level_;
  CompactSettings settings_;
  bool force_;
  unsigned jobs_;
  Console& console_;
  std::uint64_t done_ = 0;
  // Set once an output could not be written for want of space: no log is
  // begun after it.
  std::atomic<bool> storageFull_{false};
  // As many outputs flushed at once as logs are converted at once, and as
  // many waiting: a worker that gets further ahead waits for a place.
  varnstead::recording::OutputFlusher flusher_{jobs_, jobs_};
};

}  // namespace

int RunConvert(std::span<const std::string> args) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    std::fputs(kConversionManualHelp, stdout);
    std::fputs(kExitCodeHelp, stdout);
    return kExitOk;
  }
  const Varnstead::DataLevel level = ChosenLevel(parsed);
  const CompactSettings settings =
      level == Varnstead::DataLevel::Compact ? ReadCompactSettings(parsed) : CompactSettings{};
  Console console(parsed.Has("quiet"));
  Plan plan = PlanConversion(parsed, level);
  CheckOutputsAreNoInputs(plan);
  RemoveTemporaryOutputOnInterrupt();
  Converter converter(level, settings, parsed.Has("force"), GivenSideBySideJobs(parsed), console);
  return converter.Run(plan);
}

}  // namespace varnstead_tool
