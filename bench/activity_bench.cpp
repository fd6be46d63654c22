// varnstead_activity_bench: varnstead summary and days on the 1 GiB log, and
// a cohort of generated recordings summarised with --jobs 1 and --jobs 8,
// each beside the floor (the same files read to nowhere in 1 MiB reads) and
// dd bs=1M reading them, in the same run, interleaved and repeated, each run
// in its own child process. The cohort's floor reads each file in a process
// of its own, as dd does. The tool's tables go to /dev/null. With --week, a
// generated week of nights at 100 Hz instead (make-recording nights --days 7
// --rate 100): sleep and summary on 8 threads and on one beside the floor
// and dd of its logs, each read once in a process of its own.
//   varnstead_activity_bench --tool PATH [--data DIR] [--runs N] [--recordings N] [--week 1]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "floor_read.hpp"
#include "generator/recording_generator.hpp"
#include "measure.hpp"

namespace varnstead::bench {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kSummaryTarget = 3.0;        // x floor, summary of one log on 8 threads
constexpr double kCohortSpeedUpTarget = 4.0;  // --jobs 1 over --jobs 8
constexpr double kFloorAgreement = 0.10;      // floor against dd
constexpr double kWeekTarget = 2.0;           // x floor, sleep and summary of the week on 8 threads
constexpr double kWeekOneThreadTarget = 15.0;  // x floor, on one thread

struct Options {
  std::string tool;
  std::string dataDir = "bench/data";
  int runs = 3;
  int recordings = 32;
  bool week = false;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: varnstead_activity_bench --tool PATH [--data DIR] [--runs N] [--recordings N] [--week 1]\n");
  std::exit(64);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--tool")
      options.tool = value;
    else if (arg == "--data")
      options.dataDir = value;
    else if (arg == "--runs")
      options.runs = std::max(1, std::atoi(value.c_str()));
    else if (arg == "--recordings")
      options.recordings = std::max(2, std::atoi(value.c_str()));
    else if (arg == "--week")
      options.week = value == "1";
    else
      Usage();
  }
  if (options.tool.empty() || argc % 2 == 0) Usage();
  return options;
}

// A day of the known activity at 25 Hz per recording, generated once.
std::vector<std::string> CachedCohort(const std::string& dataDir, int count) {
  std::vector<std::string> folders;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c%02d", i);
    const std::string folder = dataDir + "/activity-cohort/" + name;
    folders.push_back(folder);
    if (std::filesystem::exists(folder + "/r0004")) continue;
    std::filesystem::create_directories(folder);
    samples::RecordingPlan plan = samples::ActivityPlan(1, 25);
    plan.seed = static_cast<std::uint32_t>(i);
    if (!samples::WriteRecording(folder, plan)) {
      std::fprintf(stderr, "bench: cannot write %s\n", folder.c_str());
      std::exit(1);
    }
  }
  return folders;
}

// A week of nights at 100 Hz, generated once: what make-recording nights
// --days 7 --rate 100 writes.
std::string CachedWeek(const std::string& dataDir) {
  const std::string folder = dataDir + "/week-100hz";
  const std::string written = folder + ".written";  // beside it: the folder holds logs alone
  if (std::filesystem::exists(written)) return folder;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  samples::RecordingPlan plan = samples::NightsPlan(7, 100, 1);
  plan.sampleRateHz = 100;
  if (!samples::WriteRecording(folder, plan)) {
    std::fprintf(stderr, "bench: cannot write %s\n", folder.c_str());
    std::exit(1);
  }
  std::FILE* mark = std::fopen(written.c_str(), "w");
  if (mark != nullptr) std::fclose(mark);
  return folder;
}

std::vector<std::string> FilesOf(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) logs.push_back(entry.path().string());
    std::sort(logs.begin(), logs.end());
    files.insert(files.end(), logs.begin(), logs.end());
  }
  return files;
}

Measurement FloorRow(std::vector<std::string> files) {
  return {"floor: read to nowhere", nullptr, [files](Keeper&) {
            std::uint64_t bytes = 0;
            for (const std::string& file : files) bytes += ReadToNowhere(file);
            return bytes;
          }};
}

// The floor of many files as dd bs=1M, run once a file, measures them: each
// file read to nowhere by this program started again on its own (as dd is
// started), timed by that process from its opening of the file to its last
// read, and the times summed. (A fresh process's 1 MiB buffer costs its
// pages' first touch, about as much as reading 8 MiB from the page cache;
// one process reading every file through one buffer takes half the time.)
constexpr const char* kReadToNowhere = "--read-to-nowhere";

int ReadToNowhereAndTell(const std::string& file) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t bytes = ReadToNowhere(file);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%llu %.9f\n", static_cast<unsigned long long>(bytes), seconds);
  return bytes > 0 ? 0 : 1;
}

Measurement FloorOneProcessAFileRow(std::vector<std::string> files) {
  return {"floor: read to nowhere, one process a file", nullptr, [files](Keeper& keeper) {
            std::uint64_t bytes = 0;
            double seconds = 0;
            for (const std::string& file : files) {
              const char* const argv[] = {"/proc/self/exe", kReadToNowhere, file.c_str(), nullptr};
              std::string told;
              unsigned long long read = 0;
              double took = 0;
              if (!RunProgram(argv, &told) || std::sscanf(told.c_str(), "%llu %lf", &read, &took) != 2) std::exit(1);
              bytes += read;
              seconds += took;
            }
            keeper.reportedSeconds = seconds;
            return bytes;
          }};
}

Measurement DdRow(std::vector<std::string> files) {
  return {"dd bs=1M", nullptr, [files](Keeper& keeper) {
            std::uint64_t bytes = 0;
            double seconds = 0;
            for (const std::string& file : files) {
              const auto dd = ReadWithDd(file);
              if (!dd) std::exit(1);
              bytes += dd->bytes;
              seconds += dd->seconds;
            }
            keeper.reportedSeconds = seconds;
            return bytes;
          }};
}

Measurement ToolRow(std::string name, std::vector<std::string> words) {
  return {std::move(name), nullptr, [words](Keeper& keeper) -> std::uint64_t {
            keeper.reportedSeconds = RunProgram(words).seconds;
            return 0;
          }};
}

// Medians over interleaved rounds: each row's seconds and its seconds over
// the floor's of the same round.
std::vector<std::pair<double, double>> Measure(const std::vector<Measurement>& rows, int runs) {
  (void)MeasureInChild(rows[0]);  // the files into the page cache
  std::vector<std::vector<double>> seconds(rows.size());
  for (int round = 0; round < runs; ++round) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const std::size_t index = (k + static_cast<std::size_t>(round)) % rows.size();
      seconds[index].push_back(MeasureInChild(rows[index]).seconds);
    }
  }
  std::vector<std::pair<double, double>> medians;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<double> ratios;
    for (int round = 0; round < runs; ++round) ratios.push_back(seconds[i][round] / seconds[0][round]);
    medians.push_back({Median(seconds[i]), Median(ratios)});
  }
  return medians;
}

void PrintTable(const std::vector<Measurement>& rows, const std::vector<std::pair<double, double>>& results,
                double mib) {
  std::printf("| measurement | median ms | x floor | MiB/s |\n|---|--:|--:|--:|\n");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::printf("| %s | %.1f | %.2f | %.0f |\n", rows[i].name.c_str(), results[i].first * 1e3, results[i].second,
                mib / results[i].first);
  }
}

int Target(const char* what, double value, double limit, bool atMost) {
  const bool met = atMost ? value <= limit : value >= limit;
  std::printf("- %s: %.2f (target %s %.2f): %s\n", what, value, atMost ? "at most" : "at least", limit,
              met ? "met" : "MISSED");
  return met ? 0 : 1;
}

int MeasureLargeLog(const Options& options) {
  const BenchLog log = CachedLog(options.dataDir, 1024);
  const std::string& tool = options.tool;
  const std::vector<std::string> given = {"--sample-offset", "0", "--sample-scale", "4096"};
  const auto words = [&](const char* command, const char* jobs) {
    std::vector<std::string> all = {tool, command, log.path, "--jobs", jobs};
    all.insert(all.end(), given.begin(), given.end());
    return all;
  };
  const std::vector<Measurement> rows = {FloorRow({log.path}), DdRow({log.path}),
                                         ToolRow("varnstead summary (8 threads)", words("summary", "8")),
                                         ToolRow("varnstead days (8 threads)", words("days", "8")),
                                         ToolRow("varnstead summary --jobs 1 (1 thread)", words("summary", "1"))};
  const auto results = Measure(rows, options.runs);
  std::printf("\n%s (%.0f MiB, %u records), median of %d runs\n\n", log.path.c_str(),
              static_cast<double>(log.bytes) / kMiB, log.wholeRecords, options.runs);
  PrintTable(rows, results, static_cast<double>(log.bytes) / kMiB);
  const double floorOverDd = results[0].first / results[1].first;
  const bool agrees = std::abs(floorOverDd - 1) <= kFloorAgreement;
  std::printf("\n- floor %.1f ms beside dd %.1f ms: floor/dd %.2f (within %.0f %%: %s)\n", results[0].first * 1e3,
              results[1].first * 1e3, floorOverDd, kFloorAgreement * 100, agrees ? "yes" : "NO");
  return (agrees ? 0 : 1) + Target("varnstead summary on 8 threads, x floor", results[2].second, kSummaryTarget, true);
}

int MeasureWeek(const Options& options) {
  const std::string folder = CachedWeek(options.dataDir);
  const std::vector<std::string> files = FilesOf({folder});
  double bytes = 0;
  for (const std::string& file : files) bytes += static_cast<double>(std::filesystem::file_size(file));
  const auto words = [&](const char* command, const char* jobs) {
    return std::vector<std::string>{options.tool, command,           folder, "--jobs", jobs, "--sample-offset", "0",
                                    "--sample-scale", "4096"};
  };
  const std::vector<std::vector<std::string>> toolWords = {words("sleep", "8"), words("summary", "8"),
                                                           words("days", "8"), words("sleep", "1"),
                                                           words("summary", "1")};
  const std::vector<Measurement> rows = {FloorOneProcessAFileRow(files),
                                         DdRow(files),
                                         ToolRow("varnstead sleep -j 8", toolWords[0]),
                                         ToolRow("varnstead summary -j 8", toolWords[1]),
                                         ToolRow("varnstead days -j 8", toolWords[2]),
                                         ToolRow("varnstead sleep -j 1", toolWords[3]),
                                         ToolRow("varnstead summary -j 1", toolWords[4]),
                                         FloorRow(files)};
  const auto results = Measure(rows, options.runs);
  std::printf("\na week of nights at 100 Hz (%zu logs, %.0f MiB), median of %d runs\n\n", files.size(), bytes / kMiB,
              options.runs);
  PrintTable(rows, results, bytes / kMiB);
  const double floorOverDd = results[0].first / results[1].first;
  const bool agrees = std::abs(floorOverDd - 1) <= kFloorAgreement;
  std::printf("\n- floor %.1f ms beside dd %.1f ms, both one process a file over %zu files: floor/dd %.2f (within %.0f %%: %s)\n",
              results[0].first * 1e3, results[1].first * 1e3, files.size(), floorOverDd, kFloorAgreement * 100,
              agrees ? "yes" : "NO");
  // What bounds the times on a shared machine: the processor time each
  // command takes over all its threads, beside the floor (the median of a
  // few runs after the rounds above).
  std::printf("\n| command | processor ms, all threads | processor / 8 threads, x floor |\n|---|--:|--:|\n");
  for (std::size_t row = 2; row <= 6; ++row) {
    std::vector<double> processor;
    for (int run = 0; run < options.runs; ++run) processor.push_back(RunProgram(toolWords[row - 2]).processorSeconds);
    std::printf("| %s | %.1f | %.2f |\n", rows[row].name.c_str(), Median(processor) * 1e3,
                Median(processor) / 8 / results[0].first);
  }
  return (agrees ? 0 : 1) + Target("sleep -j 8, x floor", results[2].second, kWeekTarget, true) +
         Target("summary -j 8, x floor", results[3].second, kWeekTarget, true) +
         Target("sleep -j 1, x floor", results[5].second, kWeekOneThreadTarget, true) +
         Target("summary -j 1, x floor", results[6].second, kWeekOneThreadTarget, true);
}

int MeasureCohort(const Options& options) {
  const std::vector<std::string> folders = CachedCohort(options.dataDir, options.recordings);
  const std::vector<std::string> files = FilesOf(folders);
  double bytes = 0;
  for (const std::string& file : files) bytes += static_cast<double>(std::filesystem::file_size(file));
  const auto words = [&](const char* jobs) {
    std::vector<std::string> all = {options.tool,      "summary", "--jobs",         jobs,
                                    "--sample-offset", "0",       "--sample-scale", "4096"};
    all.insert(all.end(), folders.begin(), folders.end());
    return all;
  };
  // dd reads one file a process, so the floor beside it does too; the floor
  // of one process reading them all is shown after the tool.
  const std::vector<Measurement> rows = {FloorOneProcessAFileRow(files), DdRow(files),
                                         ToolRow("varnstead summary --jobs 1", words("1")),
                                         ToolRow("varnstead summary --jobs 8", words("8")),
                                         FloorRow(files)};
  const auto results = Measure(rows, options.runs);
  std::printf("\n%d recordings of a day at 25 Hz (%zu logs, %.0f MiB), median of %d runs\n\n", options.recordings,
              files.size(), bytes / kMiB, options.runs);
  PrintTable(rows, results, bytes / kMiB);
  const double floorOverDd = results[0].first / results[1].first;
  const bool agrees = std::abs(floorOverDd - 1) <= kFloorAgreement;
  std::printf("\n- floor %.1f ms beside dd %.1f ms, both one process a file over %zu files: floor/dd %.2f (within %.0f %%: %s)\n",
              results[0].first * 1e3, results[1].first * 1e3, files.size(), floorOverDd, kFloorAgreement * 100,
              agrees ? "yes" : "NO");
  return (agrees ? 0 : 1) +
         Target("cohort, --jobs 1 over --jobs 8", results[2].first / results[3].first, kCohortSpeedUpTarget, false);
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kReadToNowhere) return ReadToNowhereAndTell(argv[2]);
  const Options options = ParseOptions(argc, argv);
  std::printf("varnstead activity benchmark: each run in its own process; the tool's tables to /dev/null\n");
  const int missed = options.week ? MeasureWeek(options) : MeasureLargeLog(options) + MeasureCohort(options);
  return missed == 0 ? 0 : 1;
}

}  // namespace varnstead::bench

int main(int argc, char** argv) { return varnstead::bench::Main(argc, argv); }
