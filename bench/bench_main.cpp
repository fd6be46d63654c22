// varnstead_bench: the conversion and the recording start scan, measured
// beside what they cannot avoid (reading the log, listing the folder) in the
// same run, interleaved and repeated, each run in its own child process.
//   varnstead_bench [--data DIR] [--sizes MiB,MiB,...] [--runs N] [--no-identify]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.hpp"
#include "conversion_measurements.hpp"
#include "identify_measurements.hpp"
#include "measure.hpp"

namespace varnstead::bench {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::uint32_t kFolderLogCount = 10'000;
constexpr std::int64_t kPlausibleStart = 1'433'145'600;  // 2015-06-01T08:00:00Z
constexpr std::int64_t kTimelessStart = 1'370'073'600;   // 2013: a year the header field refuses

struct Options {
  std::string dataDir = "bench/data";
  std::vector<std::uint32_t> sizesMiB{64, 256, 1024};
  int runs = 7;
  bool identify = true;
};

[[noreturn]] void Usage() {
  std::fprintf(
      stderr,
      "usage: varnstead_bench [--data DIR] [--sizes MiB,MiB,...] [--runs N] [--no-identify]\n");
  std::exit(64);
}

std::vector<std::uint32_t> ParseSizes(const std::string& text) {
  std::vector<std::uint32_t> sizes;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const unsigned long size = std::strtoul(text.substr(at, comma - at).c_str(), nullptr, 10);
    if (size == 0 || size > 2047) Usage();  // a usable log stays below 2 GiB
    sizes.push_back(static_cast<std::uint32_t>(size));
    at = comma + 1;
  }
  if (sizes.empty()) Usage();
  return sizes;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--data" && hasValue) {
      options.dataDir = argv[++i];
    } else if (arg == "--sizes" && hasValue) {
      options.sizesMiB = ParseSizes(argv[++i]);
    } else if (arg == "--runs" && hasValue) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--no-identify") {
      options.identify = false;
    } else {
      Usage();
    }
  }
  return options;
}

struct Summary {
  double seconds;        // median
  double ratio;          // median over the rounds of the time over that round's reference
  double peakBytes;      // largest of the runs
  double faults;         // median
  double userSeconds;    // median
  double systemSeconds;  // median
  std::uint64_t output;  // of the first run
};

// reference: the floor's samples, one per round like these. Each round's
// ratio compares runs made moments apart, so the machine's drift from round
// to round cancels out.
Summary Summarise(const std::vector<Sample>& samples, const std::vector<Sample>& reference) {
  std::vector<double> seconds, ratios, faults, user, system;
  double peak = 0;
  for (std::size_t round = 0; round < samples.size(); ++round) {
    const Sample& sample = samples[round];
    seconds.push_back(sample.seconds);
    ratios.push_back(sample.seconds / reference[round].seconds);
    faults.push_back(static_cast<double>(sample.minorFaults));
    user.push_back(sample.userSeconds);
    system.push_back(sample.systemSeconds);
    peak = std::max(peak, static_cast<double>(sample.peakResidentBytes));
  }
  return {Median(seconds), Median(ratios),        peak, Median(faults), Median(user),
          Median(system),  samples.front().output};
}

// Every measurement once per round, the order rotated from round to round so
// that none always runs first or after the same neighbour.
std::vector<std::vector<Sample>> RunInterleaved(const std::vector<const Measurement*>& measurements,
                                                int runs) {
  std::vector<std::vector<Sample>> samples(measurements.size());
  for (int round = 0; round < runs; ++round) {
    for (std::size_t k = 0; k < measurements.size(); ++k) {
      const std::size_t index = (k + static_cast<std::size_t>(round)) % measurements.size();
      samples[index].push_back(MeasureInChild(*measurements[index]));
    }
  }
  return samples;
}

struct LogResults {
  BenchLog log;
  std::map<Row, std::string> names;
  std::map<Row, Summary> rows;
};

LogResults MeasureLog(const BenchLog& log, int runs) {
  const std::vector<RowMeasurement> rows = ConversionMeasurements(log, CompactSettings{});
  std::vector<const Measurement*> measurements;
  for (const RowMeasurement& row : rows) measurements.push_back(&row.measurement);
  (void)MeasureInChild(rows.front().measurement);  // the log into the page cache
  const std::vector<std::vector<Sample>> samples = RunInterleaved(measurements, runs);

  LogResults results{log, {}, {}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const Sample& sample : samples[i]) {
      if (rows[i].expectedResultBytes != 0 && sample.output != rows[i].expectedResultBytes) {
        std::fprintf(stderr, "bench: %s gave %llu bytes, not %llu\n",
                     rows[i].measurement.name.c_str(),
                     static_cast<unsigned long long>(sample.output),
                     static_cast<unsigned long long>(rows[i].expectedResultBytes));
        std::exit(1);
      }
    }
    results.names[rows[i].row] = rows[i].measurement.name;
    results.rows[rows[i].row] = Summarise(samples[i], samples.front());
  }
  return results;
}

std::string SizeText(std::uint64_t bytes) {
  char text[32];
  if (bytes >= (std::uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.0f GiB", static_cast<double>(bytes) / (kMiB * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / kMiB);
  }
  return text;
}

void PrintConversionTable(const std::vector<LogResults>& all) {
  std::printf(
      "\n| log | measurement | median ms | x floor | MiB/s | records/s | peak memory MiB | result "
      "MiB |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|--:|\n");
  for (const LogResults& results : all) {
    const double logMiB = static_cast<double>(results.log.bytes) / kMiB;
    for (const Row row :
         {Row::Floor, Row::Full, Row::Compact, Row::ConvertCompact, Row::CopyCompactResult}) {
      if (!results.rows.contains(row)) continue;
      const Summary& s = results.rows.at(row);
      const bool producesResult = row != Row::Floor;
      char resultMiB[32] = "-";
      if (producesResult)
        std::snprintf(resultMiB, sizeof resultMiB, "%.1f", static_cast<double>(s.output) / kMiB);
      std::printf("| %s | %s | %.1f | %.2f | %.0f | %.2fM | %.1f | %s |\n",
                  SizeText(results.log.bytes).c_str(), results.names.at(row).c_str(),
                  s.seconds * 1e3, s.ratio, logMiB / s.seconds,
                  results.log.wholeRecords / s.seconds / 1e6, s.peakBytes / kMiB, resultMiB);
    }
  }
}

void PrintBreakdownTable(const std::vector<LogResults>& all) {
  std::printf("\nWhere the full conversion's time goes\n\n");
  std::printf("| log | part | median ms | x floor | program ms | kernel ms | page faults |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|\n");
  for (const LogResults& results : all) {
    for (const Row row : {Row::Floor, Row::FullIntoMappedMemory, Row::FreshMemoryPlain,
                          Row::FreshMemoryAdvised, Row::Full}) {
      const Summary& s = results.rows.at(row);
      std::printf("| %s | %s | %.1f | %.2f | %.1f | %.1f | %.0f |\n",
                  SizeText(results.log.bytes).c_str(), results.names.at(row).c_str(),
                  s.seconds * 1e3, s.ratio, s.userSeconds * 1e3, s.systemSeconds * 1e3, s.faults);
    }
  }
}

void PrintTarget(const char* what, double value, double limit, const char* unit) {
  std::printf("- %s: %.2f%s (target at most %.2f%s): %s\n", what, value, unit, limit, unit,
              value <= limit ? "met" : "MISSED");
}

// Time per MiB of log across the sizes: the largest over the smallest.
double GrowthSpread(const std::vector<LogResults>& all, Row row) {
  double lowest = 1e300, highest = 0;
  for (const LogResults& results : all) {
    const double perMiB =
        results.rows.at(row).seconds / (static_cast<double>(results.log.bytes) / kMiB);
    lowest = std::min(lowest, perMiB);
    highest = std::max(highest, perMiB);
  }
  return (highest / lowest - 1) * 100;
}

void PrintTargets(const std::vector<LogResults>& all) {
  const LogResults& largest = all.back();
  const auto& rows = largest.rows;
  std::printf("\nTargets on the %s log\n\n", SizeText(largest.log.bytes).c_str());
  PrintTarget("Full, x floor", rows.at(Row::Full).ratio, 2.5, "");
  PrintTarget("Compact, x floor", rows.at(Row::Compact).ratio, 4.0, "");
  if (rows.contains(Row::ConvertCompact)) {
    const double extra = rows.at(Row::ConvertCompact).ratio - rows.at(Row::Compact).ratio;
    PrintTarget("ConvertData beyond PrepareData Compact, in copies of the result",
                extra / rows.at(Row::CopyCompactResult).ratio, 1.0, "");
    const double result = static_cast<double>(CompactResultBytes(largest.log)) / kMiB;
    PrintTarget("ConvertData peak memory beyond twice the result, MiB",
                rows.at(Row::ConvertCompact).peakBytes / kMiB - 2 * result, 16, "");
  } else {
    std::printf("- ConvertData: not measured, the library has no plain exports yet\n");
  }
  PrintTarget(
      "PrepareData Full peak memory beyond the result, MiB",
      (rows.at(Row::Full).peakBytes - static_cast<double>(FullResultBytes(largest.log))) / kMiB, 16,
      "");
  PrintTarget(
      "PrepareData Compact peak memory beyond the result, MiB",
      (rows.at(Row::Compact).peakBytes - static_cast<double>(CompactResultBytes(largest.log))) /
          kMiB,
      16, "");
  if (all.size() > 1) {
    PrintTarget("Full, spread of time per MiB across the sizes", GrowthSpread(all, Row::Full), 20,
                " %");
    PrintTarget("Compact, spread of time per MiB across the sizes", GrowthSpread(all, Row::Compact),
                20, " %");
  }
}

void RunIdentify(const Options& options) {
  const std::string plausible =
      CachedLogFolder(options.dataDir, "logs-plausible", kPlausibleStart, kFolderLogCount);
  const std::string timeless =
      CachedLogFolder(options.dataDir, "logs-timeless", kTimelessStart, kFolderLogCount);
  const std::vector<IdentifyRow> rows = IdentifyMeasurements(plausible, kPlausibleStart, timeless);

  // A scan that finds nothing where the first log is plausible is not in
  // place yet; its times would mean nothing.
  const Sample probe = MeasureInChild(rows[1].measurement);
  if (probe.output != rows[1].expected) {
    std::printf(
        "\nRecording start scan: not measured, DetermineIdentifier found no start time in %s\n",
        plausible.c_str());
    return;
  }
  std::vector<const Measurement*> measurements;
  for (const IdentifyRow& row : rows) measurements.push_back(&row.measurement);
  const std::vector<std::vector<Sample>> samples = RunInterleaved(measurements, options.runs);

  std::printf("\nRecording start scan, folders of %u logs\n\n", kFolderLogCount);
  std::printf("| measurement | median ms | x listing |\n|---|--:|--:|\n");

  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const Sample& sample : samples[i]) {
      if (rows[i].isScan && sample.output != rows[i].expected) {
        std::fprintf(stderr, "bench: %s gave %llu\n", rows[i].measurement.name.c_str(),
                     static_cast<unsigned long long>(sample.output));
        std::exit(1);
      }
    }
    const Summary summary = Summarise(samples[i], samples.front());
    std::printf("| %s | %.2f | %.2f |\n", rows[i].measurement.name.c_str(), summary.seconds * 1e3,
                summary.ratio);
  }
}

std::string ProcessorModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

std::string Today() {
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{days};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int{date.year()}, unsigned{date.month()},
                unsigned{date.day()});
  return text;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::vector<BenchLog> logs;
  for (const std::uint32_t size : options.sizesMiB)
    logs.push_back(CachedLog(options.dataDir, size));

  std::printf(
      "varnstead.engine benchmark, %s, %s, %u cores; median of %d runs, each in its own process\n",
      Today().c_str(), ProcessorModel().c_str(), std::thread::hardware_concurrency(), options.runs);
  std::fflush(stdout);
  std::vector<LogResults> all;
  for (const BenchLog& log : logs) {
    std::fprintf(stderr, "bench: measuring the %s log\n", SizeText(log.bytes).c_str());
    all.push_back(MeasureLog(log, options.runs));
  }
  PrintConversionTable(all);
  PrintBreakdownTable(all);
  PrintTargets(all);
  if (options.identify) RunIdentify(options);
  return 0;
}

}  // namespace
}  // namespace varnstead::bench

int main(int argc, char** argv) { return varnstead::bench::Main(argc, argv); }
