// varnstead_bench: the conversion and the recording start scan, measured
// beside what they cannot avoid (reading the log, listing the folder) in the
// same run, interleaved and repeated, each run in its own child process.
//   varnstead_bench [--data DIR] [--sizes MiB,MiB,...] [--runs N] [--no-identify]
//                   [--no-threads | --threads-only] [--tool PROGRAM]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench_data.hpp"
#include "conversion_measurements.hpp"
#include "identify_measurements.hpp"
#include "measure.hpp"
#include "thread_measurements.hpp"

namespace varnstead::bench {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// Both scan folders get this many logs, so the listing and the scans deal with the same number of
// files.
constexpr std::uint32_t kFolderLogCount = 10'000;
constexpr std::int64_t kPlausibleStart = 1'433'145'600;  // 2015-06-01T08:00:00Z
constexpr std::int64_t kTimelessStart = 1'370'073'600;   // 2013: a year the header field refuses

// The defaults hold for a run without arguments. Each switch turns parts off and none turns one
// back on, so --no-threads together with --threads-only leaves nothing to measure, and Main ends
// with 0 after its title line. dataDir is relative to the working directory, so a run started
// elsewhere generates its logs anew there.
struct Options {
  std::string dataDir = "bench/data";
  std::vector<std::uint32_t> sizesMiB{64, 256, 1024};
  int runs = 7;
  bool identify = true;
  bool singleThread = true;  // the tables of conversions on one thread
  bool threads = true;       // the tables of conversions side by side
  std::string tool;          // the varnstead program; empty: its tables are left out
};

// Ends the process with 64, the usage code of sysexits.h, which keeps a mistyped command apart
// from the 1 that a missed target or a wrong output gives. Being noreturn, it needs no return or
// error value after it in the parsers.
[[noreturn]] void Usage() {
  std::fprintf(
      stderr,
      "usage: varnstead_bench [--data DIR] [--sizes MiB,MiB,...] [--runs N] [--no-identify]\n"
      "                       [--no-threads | --threads-only] [--tool PROGRAM]\n");
  std::exit(64);
}

// Splits the text at its commas, in the order given; that order matters later, because the last
// size is the one checked when all logs are small. An empty piece, as in "64,,256", reads as 0 and
// ends in Usage, as does an empty text, so the list returned has at least one size. A comma at the
// very end is accepted.
std::vector<std::uint32_t> ParseSizes(const std::string& text) {
  std::vector<std::uint32_t> sizes;
  std::size_t at = 0;
  while (at < text.size()) {
    // For the last piece find gives npos, which the minimum turns into the end of the text.
    // "64,256" is cut at 2, then from 3 to 6; at becomes 7 and the loop ends.
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const unsigned long size = std::strtoul(text.substr(at, comma - at).c_str(), nullptr, 10);
    if (size == 0 || size > 2047) Usage();  // a usable log stays below 2 GiB
    sizes.push_back(static_cast<std::uint32_t>(size));
    at = comma + 1;
  }
  if (sizes.empty()) Usage();
  return sizes;
}

// An option that lacks its value fails the hasValue test and falls through to Usage, like an
// unknown word. When an option is repeated, the last one counts.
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
      // atoi gives 0 for text that is no number, and the maximum lifts that and negative counts to
      // 1. Summarise reads the first sample of each row, so a run of zero rounds must not get
      // through.
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--no-identify") {
      options.identify = false;
    } else if (arg == "--no-threads") {
      options.threads = false;
    } else if (arg == "--threads-only") {
      options.singleThread = options.identify = false;
    } else if (arg == "--tool" && hasValue) {
      options.tool = argv[++i];
    } else {
      Usage();
    }
  }
  return options;
}

// The runs of one measurement reduced to a table row. A median shrugs off a single disturbed run,
// while the peak is the largest of them, so one run above a memory limit is enough to miss that
// target.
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
  // Needs at least one sample, and a reference as long as samples with the same round at the same
  // index. RunInterleaved gives both.
  std::vector<double> seconds, ratios, faults, user, system;
  double peak = 0;
  for (std::size_t round = 0; round < samples.size(); ++round) {
    const Sample& sample = samples[round];
    seconds.push_back(sample.seconds);
    // The median of these ratios can differ from the ratio of the medians. Times of 90, 120 and
    // 100 ms over floors of 50, 40 and 60 ms give 1.8, 3.0 and 1.67, whose median is 1.8, though
    // the medians 100 and 50 would give 2.0.
    ratios.push_back(sample.seconds / reference[round].seconds);
    faults.push_back(static_cast<double>(sample.minorFaults));
    user.push_back(sample.userSeconds);
    system.push_back(sample.systemSeconds);
    peak = std::max(peak, static_cast<double>(sample.peakResidentBytes));
  }
  // Filled by position, so the order here must follow the fields of Summary: most of them are
  // doubles, and a swap would compile unnoticed.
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
      // With three measurements round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0,
      // 1. Each index comes up once a round, so samples[index][round] belongs to that round, the
      // pairing that Summarise relies on.
      const std::size_t index = (k + static_cast<std::size_t>(round)) % measurements.size();
      samples[index].push_back(MeasureInChild(*measurements[index]));
    }
  }
  return samples;
}

// Both maps get the same keys from MeasureLog. A Row that is absent was not measured on this
// machine or build: printers of optional rows ask contains first, the others use at, which throws
// if the row is missing.
struct LogResults {
  BenchLog log;
  std::map<Row, std::string> names;
  std::map<Row, Summary> rows;
};

LogResults MeasureLog(const BenchLog& log, int runs) {
  const std::vector<RowMeasurement> rows = ConversionMeasurements(log, CompactSettings{});
  // These point into rows, which must stay alive and unchanged until the runs are over. The loop
  // below takes its elements by reference, since the address of a copy would dangle after each
  // turn.
  std::vector<const Measurement*> measurements;
  for (const RowMeasurement& row : rows) measurements.push_back(&row.measurement);
  (void)MeasureInChild(rows.front().measurement);  // the log into the page cache
  const std::vector<std::vector<Sample>> samples = RunInterleaved(measurements, runs);

  LogResults results{log, {}, {}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const Sample& sample : samples[i]) {
      // An expected size of 0 means there is nothing to compare. Otherwise each run is checked,
      // not just the first, because a time for a result of the wrong size would say nothing about
      // the conversion; the whole benchmark stops there.
      if (rows[i].expectedResultBytes != 0 && sample.output != rows[i].expectedResultBytes) {
        std::fprintf(stderr, "bench: %s gave %llu bytes, not %llu\n",
                     rows[i].measurement.name.c_str(),
                     static_cast<unsigned long long>(sample.output),
                     static_cast<unsigned long long>(rows[i].expectedResultBytes));
        std::exit(1);
      }
    }
    results.names[rows[i].row] = rows[i].measurement.name;
    // The first measurement is the reference for all rows, so the column "x floor" is true only
    // while ConversionMeasurements lists the floor first. The floor's own ratio comes out as 1.
    results.rows[rows[i].row] = Summarise(samples[i], samples.front());
  }
  return results;
}

// A label for tables and messages; calculations use the byte count itself. 512 MiB stays "512
// MiB", and from 1024 MiB on the size is rounded to whole GiB, so 1280 MiB reads "1 GiB".
std::string SizeText(std::uint64_t bytes) {
  char text[32];
  if (bytes >= (std::uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.0f GiB", static_cast<double>(bytes) / (kMiB * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / kMiB);
  }
  return text;
}

// Divides by the whole records alone: the bytes of a partial last record add to the time but not
// to the count. 0.1 s over a million records is 100 ns each.
double NanosecondsPerRecord(const LogResults& results, const Summary& summary) {
  return summary.seconds * 1e9 / results.log.wholeRecords;
}

void PrintConversionTable(const std::vector<LogResults>& all) {
  std::printf(
      "\n| log | measurement | median ms | x floor | ns/record | MiB/s | records/s | peak memory "
      "MiB | result MiB |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|\n");
  for (const LogResults& results : all) {
    const double logMiB = static_cast<double>(results.log.bytes) / kMiB;
    // The list fixes the order of the table lines, independent of the map's. A new Row shows up
    // here only once it is added to the list.
    for (const Row row : {Row::Floor, Row::Dd, Row::Full, Row::ConvertFull, Row::Compact,
                          Row::ConvertCompact, Row::CompactFourLanes, Row::ConvertCompactFourLanes,
                          Row::CompactOneRecord, Row::CopyCompactResult}) {
      if (!results.rows.contains(row)) continue;
      const Summary& s = results.rows.at(row);
      // For the floor and dd the output is not a conversion result, so their last column keeps the
      // dash.
      const bool producesResult = row != Row::Floor && row != Row::Dd;
      char resultMiB[32] = "-";
      if (producesResult)
        std::snprintf(resultMiB, sizeof resultMiB, "%.1f", static_cast<double>(s.output) / kMiB);
      std::printf("| %s | %s | %.1f | %.2f | %.1f | %.0f | %.2fM | %.1f | %s |\n",
                  SizeText(results.log.bytes).c_str(), results.names.at(row).c_str(),
                  s.seconds * 1e3, s.ratio, NanosecondsPerRecord(results, s), logMiB / s.seconds,
                  results.log.wholeRecords / s.seconds / 1e6, s.peakBytes / kMiB, resultMiB);
    }
  }
}

void PrintBreakdownTable(const std::vector<LogResults>& all, const char* level,
                         std::initializer_list<Row> parts) {
  std::printf("\nWhere the %s conversion's time goes\n\n", level);
  std::printf(
      "| log | part | median ms | x floor | ns/record | program ms | kernel ms | page faults "
      "|\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|--:|\n");
  for (const LogResults& results : all) {
    for (const Row row : parts) {
      // The parts named by the caller must have been measured, as at throws otherwise. Median,
      // program and kernel time are each a median of their own and may come from different rounds,
      // so the last two need not add up to the first.
      const Summary& s = results.rows.at(row);
      std::printf("| %s | %s | %.1f | %.2f | %.1f | %.1f | %.1f | %.0f |\n",
                  SizeText(results.log.bytes).c_str(), results.names.at(row).c_str(),
                  s.seconds * 1e3, s.ratio, NanosecondsPerRecord(results, s), s.userSeconds * 1e3,
                  s.systemSeconds * 1e3, s.faults);
    }
  }
}

// The compact builder on each path the processor has, over the log in
// memory, beside the floor of reading the same log.
void PrintBuilderTable(const std::vector<LogResults>& all) {
  std::printf("\nThe compact builder alone, per path (log in memory, result faulted in)\n\n");
  std::printf("| log | path | median ms | x floor | ns/record |\n|---|---|--:|--:|--:|\n");
  for (const LogResults& results : all) {
    for (const conversion::CompactPath path : conversion::AvailableCompactPaths()) {
      // BuilderRow has to give a row for each available path, and MeasureLog must have measured
      // it: the result is dereferenced unchecked. A path added to the library needs its row in
      // both places.
      const Summary& s = results.rows.at(*BuilderRow(path));
      std::printf("| %s | %s | %.1f | %.2f | %.1f |\n", SizeText(results.log.bytes).c_str(),
                  conversion::CompactPathName(path), s.seconds * 1e3, s.ratio,
                  NanosecondsPerRecord(results, s));
    }
    const Summary& floor = results.rows.at(Row::Floor);
    const Summary& dd = results.rows.at(Row::Dd);
    std::printf("| %s | (floor %.1f ms, dd %.1f ms) | | | |\n", SizeText(results.log.bytes).c_str(),
                floor.seconds * 1e3, dd.seconds * 1e3);
  }
}

// The floor is honest only while it reads as fast as dd does: a slower floor
// would flatter every ratio measured against it. Logs too short to read in
// much more than a few milliseconds are shown, not held to it, beside longer
// ones: there a millisecond of the machine's jitter is already a tenth.
constexpr double kFloorAgreement = 0.10;
// With the default sizes the 64 MiB log is printed but cannot fail the check, while the 256 and
// 1024 MiB logs can.
constexpr std::uint64_t kFloorCheckedLogBytes = std::uint64_t{256} << 20;

bool PrintFloorAgreement(const std::vector<LogResults>& all) {
  std::printf("\nThe floor beside dd bs=1M on the same log, same run (medians)\n\n");
  // Settled before the loop, because whether the last log is held to the limit depends on all the
  // others.
  const bool anyLong = std::any_of(all.begin(), all.end(), [](const LogResults& results) {
    return results.log.bytes >= kFloorCheckedLogBytes;
  });
  bool agree = true;
  for (const LogResults& results : all) {
    const double floor = results.rows.at(Row::Floor).seconds;
    const double dd = results.rows.at(Row::Dd).seconds;
    // Addresses are compared, which works because results refers to the element itself; a copy in
    // the loop would never match. The last log is the last one named in --sizes: for 16,64 that is
    // the 64 MiB log.
    const double ratio = floor / dd;
    // A run of short logs only is held to it on its last.
    const bool checked = results.log.bytes >= kFloorCheckedLogBytes ||
                         (&results == &all.back() && !anyLong);
    // The limit works both ways. A floor/dd of 1.08 passes; 1.15 fails as too slow, and 0.85 fails
    // too, since a floor that much faster than dd is no match for it either.
    const bool within = std::abs(ratio - 1) <= kFloorAgreement;
    if (checked) agree = agree && within;
    std::printf("- %s: floor %.1f ms, dd %.1f ms, floor/dd %.2f (within %.0f %%: %s)\n",
                SizeText(results.log.bytes).c_str(), floor * 1e3, dd * 1e3, ratio,
                kFloorAgreement * 100, within ? "yes" : checked ? "NO" : "no, not checked");
  }
  return agree;
}

bool PrintTarget(const char* what, double value, double limit, const char* unit) {
  const bool met = value <= limit;
  std::printf("- %s: %.2f%s (target at most %.2f%s): %s\n", what, value, unit, limit, unit,
              met ? "met" : "MISSED");
  return met;
}

// Time per MiB of log across the sizes: the largest over the smallest.
double GrowthSpread(const std::vector<LogResults>& all, Row row) {
  // The start values lie outside real times, so the first log replaces both. 32 ms for 64 MiB is
  // 0.5 ms per MiB and 563.2 ms for 1024 MiB is 0.55, a spread of 10 %. Which of the logs is the
  // slower one makes no difference.
  double lowest = 1e300, highest = 0;
  for (const LogResults& results : all) {
    const double perMiB =
        results.rows.at(row).seconds / (static_cast<double>(results.log.bytes) / kMiB);
    lowest = std::min(lowest, perMiB);
    highest = std::max(highest, perMiB);
  }
  return (highest / lowest - 1) * 100;
}

// Speed targets hold on logs of 256 MiB and more, where the fixed costs of a
// call no longer count; a run of smaller logs only is held to them on its
// largest.
constexpr std::uint64_t kTargetLogBytes = std::uint64_t{256} << 20;
constexpr double kFullTarget = 2.2;     // x floor
constexpr double kCompactTarget = 3.5;  // x floor, one record at a time
constexpr double kCompactEightLanesTarget = 3.0;
constexpr double kCompactFourLanesTarget = 4.0;

// The compact conversion's target on the fastest path the processor has.
double CompactTarget() {
  // Counts on the library listing at least one path and the fastest last. Without a default label,
  // compilers that warn about unhandled enumerators can point here when a path is added; until it
  // has a case, it gets the limit of one record at a time.
  switch (conversion::AvailableCompactPaths().back()) {
    case conversion::CompactPath::EightLanes: return kCompactEightLanesTarget;
    case conversion::CompactPath::FourLanes: return kCompactFourLanesTarget;
    case conversion::CompactPath::OneRecord: break;
  }
  return kCompactTarget;
}
constexpr double kSpareMemoryMiB = 16;  // peak memory beyond the result

// Returns how many targets this log missed; check adds them up. Rows that were not measured are
// passed over and count as neither met nor missed.
int PrintTargetsOfLog(const LogResults& results) {
  const auto& rows = results.rows;
  std::printf("\nTargets on the %s log\n\n", SizeText(results.log.bytes).c_str());
  int missed = 0;
  const auto check = [&missed](const char* what, double value, double limit, const char* unit) {
    if (!PrintTarget(what, value, limit, unit)) ++missed;
  };
  // Each entry yields two checks, one of time against the floor and one of memory. The result's
  // size comes from the log's shape, not from the run, so extra memory cannot hide behind a larger
  // output.
  struct Conversion {
    Row row;
    const char* ratioLine;
    const char* memoryLine;
    double target;
    std::uint64_t resultBytes;
  };
  const Conversion conversions[] = {
      {Row::Full, "PrepareData Full, x floor", "PrepareData Full peak memory beyond the result, MiB",
       kFullTarget, FullResultBytes(results.log)},
      {Row::ConvertFull, "ConvertData \"f\", x floor",
       "ConvertData \"f\" peak memory beyond the result, MiB", kFullTarget,
       FullResultBytes(results.log)},
      {Row::Compact, "PrepareData Compact, x floor",
       "PrepareData Compact peak memory beyond the result, MiB", CompactTarget(),
       CompactResultBytes(results.log)},
      {Row::ConvertCompact, "ConvertData \"c\", x floor",
       "ConvertData \"c\" peak memory beyond the result, MiB", CompactTarget(),
       CompactResultBytes(results.log)},
      {Row::CompactFourLanes, "PrepareData Compact, four lanes forced, x floor",
       "PrepareData Compact, four lanes forced, peak memory beyond the result, MiB",
       kCompactFourLanesTarget, CompactResultBytes(results.log)},
      {Row::ConvertCompactFourLanes, "ConvertData \"c\", four lanes forced, x floor",
       "ConvertData \"c\", four lanes forced, peak memory beyond the result, MiB",
       kCompactFourLanesTarget, CompactResultBytes(results.log)},
  };
  for (const Conversion& conversion : conversions) {
    if (!rows.contains(conversion.row)) continue;
    const Summary& s = rows.at(conversion.row);
    check(conversion.ratioLine, s.ratio, conversion.target, "");
    // The peak of the child process includes the result it holds, so that is taken off first. A
    // peak of 310 MiB with a result of 300 MiB leaves 10, within the 16 allowed.
    check(conversion.memoryLine, (s.peakBytes - static_cast<double>(conversion.resultBytes)) / kMiB,
          kSpareMemoryMiB, "");
  }
  if (rows.contains(Row::ConvertCompact)) {
    // Both ratios are in floors and so is the copy's, so the floor cancels out and the value is in
    // copies. With 3.1 against 2.8 and a copy at 0.5, the extra 0.3 is 0.6 of a copy. Should
    // ConvertData measure faster, the value is negative and passes. Compact and CopyCompactResult
    // must be present whenever ConvertCompact is.
    const double extra = rows.at(Row::ConvertCompact).ratio - rows.at(Row::Compact).ratio;
    check("ConvertData \"c\" beyond PrepareData Compact, in copies of the result",
          extra / rows.at(Row::CopyCompactResult).ratio, 1.0, "");
  } else {
    std::printf("- ConvertData: not measured, the library has no plain exports yet\n");
  }
  return missed;
}

int PrintTargets(const std::vector<LogResults>& all) {
  int missed = 0;
  bool anyLarge = false;
  for (const LogResults& results : all) {
    if (results.log.bytes < kTargetLogBytes) continue;
    anyLarge = true;
    missed += PrintTargetsOfLog(results);
  }
  // Falls back to the last log in the order of --sizes. all must not be empty, which ParseSizes
  // ensures.
  if (!anyLarge) missed += PrintTargetsOfLog(all.back());
  // A single log would have a spread of 0 and meet the target without showing anything. Small logs
  // take part here, although they are exempt from the speed targets above.
  if (all.size() > 1) {
    std::printf("\nAcross the sizes\n\n");
    for (const auto& [row, line] :
         {std::pair{Row::Full, "Full, spread of time per MiB across the sizes"},
          std::pair{Row::Compact, "Compact, spread of time per MiB across the sizes"}}) {
      if (!PrintTarget(line, GrowthSpread(all, row), 20, " %")) ++missed;
    }
  }
  return missed;
}

// A group of measurements beside its floor (the first) and dd (the second):
// each row's time, its ratio to the floor, its speed-up over the row of one
// thread (or one job) of the same kind, and its peak memory (the tool's own).
// dd runs once per log; over many small logs its own start on each (the
// open, its buffer) adds up, so only a group of one log holds the floor to
// agree with it.
struct GroupResults {
  std::vector<Summary> rows;  // in the order of the group's measurements
  bool floorAgrees = true;
};

// rows needs the floor at index 0 and dd at index 1, as the reference and the agreement line below
// go by position. The results keep the order of rows, so ToolRow can use one index for both.
GroupResults MeasureGroup(const std::string& title, const std::vector<GroupMeasurement>& rows, int runs,
                          bool oneLog) {
  std::vector<const Measurement*> measurements;
  for (const GroupMeasurement& row : rows) measurements.push_back(&row.measurement);
  (void)MeasureInChild(rows.front().measurement);  // the logs into the page cache
  const std::vector<std::vector<Sample>> samples = RunInterleaved(measurements, runs);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const Sample& sample : samples[i]) {
      if (rows[i].expectedOutputBytes != 0 && sample.output != rows[i].expectedOutputBytes) {
        std::fprintf(stderr, "bench: %s gave %llu bytes, not %llu\n",
                     rows[i].measurement.name.c_str(), static_cast<unsigned long long>(sample.output),
                     static_cast<unsigned long long>(rows[i].expectedOutputBytes));
        std::exit(1);
      }
    }
  }
  std::printf("\n%s\n\n| measurement | median ms | x floor | speed-up over 1 | MiB/s of log | peak memory MiB |\n",
              title.c_str());
  std::printf("|---|--:|--:|--:|--:|--:|\n");
  // The size of the group's logs is read from the floor's expected output, the bytes it has to
  // read. That row must therefore carry the real count, or the MiB/s column is wrong for the whole
  // group.
  const double logMiB = static_cast<double>(rows.front().expectedOutputBytes) / kMiB;
  double oneThreadSeconds = 0;
  GroupResults results;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Summary s = Summarise(samples[i], samples.front());
    results.rows.push_back(s);
    // The row of one thread sets the base for those after it, until the next such row replaces it.
    // Each kind must therefore list its row of one first: 400 ms on one thread and 100 ms on eight
    // give 4.00. Rows with 0 threads, which have no such base, keep the dash.
    if (rows[i].threads == 1) oneThreadSeconds = s.seconds;
    char speedUp[32] = "-";
    if (rows[i].threads > 0 && oneThreadSeconds > 0)
      std::snprintf(speedUp, sizeof speedUp, "%.2f", oneThreadSeconds / s.seconds);
    std::printf("| %s | %.1f | %.2f | %s | %.0f | %.1f |\n", rows[i].measurement.name.c_str(),
                s.seconds * 1e3, s.ratio, speedUp, logMiB / s.seconds, s.peakBytes / kMiB);
  }
  const double floor = results.rows[0].seconds;
  const double dd = results.rows[1].seconds;
  const bool within = std::abs(floor / dd - 1) <= kFloorAgreement;
  std::printf("\n- floor %.1f ms, dd %.1f ms, floor/dd %.2f (within %.0f %%: %s)\n", floor * 1e3,
              dd * 1e3, floor / dd, kFloorAgreement * 100,
              within ? "yes" : oneLog ? "NO" : "no; dd started once per log, not held to it");
  // A group of many logs reports agreement whatever it measured, so it cannot fail the run in
  // Main; the printed line still shows the difference.
  results.floorAgrees = within || !oneLog;
  return results;
}

constexpr std::uint32_t kRangedLogMiB = 1024;
// 32 logs of 16 MiB make 512 MiB, as much as the tool's single large log, so the two groups
// convert the same amount and differ in how it is divided.
constexpr std::uint32_t kRecordingLogs = 32;
constexpr std::uint32_t kRecordingLogMiB = 16;
constexpr std::uint32_t kToolLargeLogMiB = 512;
// The tool, --jobs 8 over --jobs 1: on one large log with the outputs in
// memory, on the recording of many logs in memory and on the disk; and the
// peak memory of one log's conversion against its result.
constexpr double kOneLogSpeedUpTarget = 2.5;
constexpr double kManyLogsInMemorySpeedUpTarget = 4.0;
constexpr double kManyLogsOnDiskSpeedUpTarget = 3.0;
constexpr double kOneLogMemoryTarget = 0.25;  // of the result
// A memory file system, where an output's flush costs nothing.
constexpr const char* kMemoryFolder = "/dev/shm";

// The tool's groups: where the outputs went and what each row measured.
struct ToolGroup {
  // PrintToolTargets picks the targets by comparing this text with "in memory", so it must match
  // the name RunThreads gives the place word for word.
  std::string place;  // "on the disk", "in memory"
  bool oneLog;
  std::vector<GroupMeasurement> rows;
  GroupResults results;
};

// Finds the summary for a level and a number of jobs, or null when the group has no such row. Rows
// without a level are skipped before strcmp, which must not get a null pointer. The pointer
// returned leads into the group and lasts as long as its results stay unchanged.
const Summary* ToolRow(const ToolGroup& group, const char* level, unsigned jobs) {
  for (std::size_t i = 0; i < group.rows.size(); ++i) {
    const GroupMeasurement& row = group.rows[i];
    if (row.level != nullptr && std::strcmp(row.level, level) == 0 && row.threads == jobs) return &group.results.rows[i];
  }
  return nullptr;
}

int PrintToolTargets(const std::vector<ToolGroup>& groups) {
  std::printf("\nTargets of the tool (same run)\n\n");
  int missed = 0;
  for (const ToolGroup& group : groups) {
    const bool inMemory = group.place == "in memory";
    // One log with its outputs on the disk has no speed-up target, though its memory is checked
    // below. The other three combinations each have their own.
    if (!group.oneLog || inMemory) {
      const double target = group.oneLog ? kOneLogSpeedUpTarget
                            : inMemory   ? kManyLogsInMemorySpeedUpTarget
                                         : kManyLogsOnDiskSpeedUpTarget;
      for (const char* level : {"--full", "--compact"}) {
        const Summary* one = ToolRow(group, level, 1);
        const Summary* eight = ToolRow(group, level, 8);
        if (one == nullptr || eight == nullptr) continue;
        const std::string what = std::string(group.oneLog ? "one log" : "many logs") + ", outputs " + group.place +
                                 ", " + level + ", --jobs 8 over --jobs 1";
        // Here more is better, hence the test for at least. 3.0 s with one job and 1.0 s with
        // eight give 3.00, which meets the target for many logs on the disk and misses the 4.0 for
        // outputs in memory.
        const double speedUp = one->seconds / eight->seconds;
        const bool met = speedUp >= target;
        std::printf("- %s: %.2f (target at least %.2f): %s\n", what.c_str(), speedUp, target, met ? "met" : "MISSED");
        missed += met ? 0 : 1;
      }
    }
    if (group.oneLog) {
      for (const char* level : {"--full", "--compact"}) {
        for (const unsigned jobs : {1U, 8U}) {
          const Summary* row = ToolRow(group, level, jobs);
          if (row == nullptr) continue;
          const std::string what = std::string("one log, outputs ") + group.place + ", " + level + " --jobs " +
                                   std::to_string(jobs) + ", peak memory over the result";
          // The whole peak is set against the output, with nothing taken off, unlike the memory
          // check of the library's conversions: 100 MiB for an output of 500 MiB is 0.2. A share
          // below 1 means the process never held its result whole.
          const double share = row->peakBytes / static_cast<double>(row->output);
          const bool met = share <= kOneLogMemoryTarget;
          std::printf("- %s: %.3f (target at most %.2f): %s\n", what.c_str(), share, kOneLogMemoryTarget,
                      met ? "met" : "MISSED");
          missed += met ? 0 : 1;
        }
      }
    }
  }
  return missed;
}

// The return value says whether the floors agreed with dd; missed targets are added to missed,
// which keeps what the caller had counted before.
bool RunThreads(const Options& options, int& missed) {
  const std::vector<unsigned> threadCounts{1, 2, 4, 8};
  bool floorsAgree = true;
  const BenchLog large = CachedLog(options.dataDir, kRangedLogMiB);
  std::fprintf(stderr, "bench: measuring the %s log in ranges\n", SizeText(large.bytes).c_str());
  // On bools &= evaluates its right side in any case. Written with && the measurement would be
  // skipped once a floor had disagreed.
  floorsAgree &= MeasureGroup("One " + SizeText(large.bytes) + " log in ranges on several threads",
                              RangedMeasurements(large, CompactSettings{}, threadCounts), options.runs, true)
                     .floorAgrees;
  if (options.tool.empty()) {
    std::printf("\nThe tool: not measured (give --tool)\n");
    return floorsAgree;
  }
  const BenchRecording recording = CachedRecording(options.dataDir, kRecordingLogs, kRecordingLogMiB);
  const BenchLog toolLog = CachedLog(options.dataDir, kToolLargeLogMiB);
  std::vector<std::pair<std::string, std::string>> places = {{"on the disk", options.dataDir + "/tool-outputs"}};
  if (std::filesystem::is_directory(kMemoryFolder)) {
    // The process id keeps the outputs of two benchmarks running at once apart, as this folder is
    // shared by the whole machine.
    places.push_back({"in memory", std::string(kMemoryFolder) + "/varnstead-bench-" + std::to_string(getpid())});
  } else {
    std::printf("\nThe tool with its outputs in memory: not measured (no %s)\n", kMemoryFolder);
  }
  std::vector<ToolGroup> groups;
  for (const auto& [place, outputs] : places) {
    const std::string where = " (outputs " + place + ", " + outputs + ")";
    std::fprintf(stderr, "bench: measuring the tool on a recording of %u logs, outputs %s\n", kRecordingLogs,
                 place.c_str());
    ToolGroup many{place, false,
                   ToolMeasurements({options.tool, recording.folder, recording.logs, outputs,
                                     {"--full", "--compact"}, {1, 8}},
                                    CompactSettings{}),
                   {}};
    many.results = MeasureGroup("The tool on a recording of " + std::to_string(kRecordingLogs) + " logs of " +
                                    std::to_string(kRecordingLogMiB) + " MiB" + where,
                                many.rows, options.runs, false);
    groups.push_back(std::move(many));
    std::fprintf(stderr, "bench: measuring the tool on one %s log, outputs %s\n", SizeText(toolLog.bytes).c_str(),
                 place.c_str());
    ToolGroup one{place, true,
                  ToolMeasurements({options.tool, toolLog.path, {toolLog}, outputs, {"--full", "--compact"}, {1, 8}},
                                   CompactSettings{}),
                  {}};
    one.results = MeasureGroup("The tool on one " + SizeText(toolLog.bytes) + " log" + where, one.rows,
                               options.runs, true);
    groups.push_back(std::move(one));
    // Both groups of a place write to the same folder, so it goes only after the second. In the
    // memory file system its files would otherwise go on taking up memory.
    std::filesystem::remove_all(outputs);
  }
  for (const ToolGroup& group : groups) floorsAgree &= group.results.floorAgrees;
  missed += PrintToolTargets(groups);
  return floorsAgree;
}

// Reports times without targets, so nothing here adds to the missed count. The first row is the
// listing that the others are compared with, and the second must be the scan of the plausible
// folder, which the probe runs.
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
      // A scan must give the expected answer in each run, and a wrong one ends the benchmark. The
      // output of a plain listing is not compared.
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
    // rfind with position 0 tests whether the line starts with the words. The text wanted begins
    // two characters after the colon, past the blank. Where /proc/cpuinfo is missing or has no
    // such line, the fallback below is used.
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

std::string Today() {
  // system_clock counts from the Unix epoch, so this is the date in UTC and may differ from the
  // local one around midnight.
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{days};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int{date.year()}, unsigned{date.month()},
                unsigned{date.day()});
  return text;
}

// Assigns floorAgrees and missed instead of adding to them, so it must run before RunThreads,
// which builds on their values. The other way round, the misses of the tool would be lost.
void PrintSingleThreadTables(const std::vector<LogResults>& all, bool& floorAgrees, int& missed) {
  PrintConversionTable(all);
  PrintBreakdownTable(all, "full",
                      {Row::Floor, Row::FullIntoMappedMemory, Row::FreshFullMemory, Row::Full});
  PrintBreakdownTable(all, "compact",
                      {Row::Floor, Row::CompactIntoMappedMemory, Row::FreshCompactMemory, Row::Compact});
  PrintBuilderTable(all);
  floorAgrees = PrintFloorAgreement(all);
  missed = PrintTargets(all);
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // The logs of all sizes are made ready before the first measurement, so that writing one does
  // not fall between the runs of another. RunThreads prepares its own.
  std::vector<BenchLog> logs;
  if (options.singleThread) {
    for (const std::uint32_t size : options.sizesMiB) logs.push_back(CachedLog(options.dataDir, size));
  }

  std::printf(
      "varnstead.engine benchmark, %s, %s, %u cores; median of %d runs, each in its own process\n",
      Today().c_str(), ProcessorModel().c_str(), std::thread::hardware_concurrency(), options.runs);
  // Puts the title into a redirected output before the long measuring starts.
  std::fflush(stdout);
  bool floorAgrees = true;
  int missed = 0;
  if (options.singleThread) {
    std::vector<LogResults> all;
    for (const BenchLog& log : logs) {
      std::fprintf(stderr, "bench: measuring the %s log\n", SizeText(log.bytes).c_str());
      all.push_back(MeasureLog(log, options.runs));
    }
    PrintSingleThreadTables(all, floorAgrees, missed);
  }
  if (options.threads) floorAgrees &= RunThreads(options, missed);
  if (options.identify) RunIdentify(options);
  // Comes before the missed targets, since those are mostly ratios to the floor and cannot be
  // judged when it is off. Either case ends with 1, so a script can tell a failed run by its exit
  // code.
  if (!floorAgrees) {
    std::fprintf(stderr,
                 "bench: the floor disagrees with dd by more than %.0f %%: its ratios mean "
                 "nothing\n",
                 kFloorAgreement * 100);
    return 1;
  }
  if (missed > 0) {
    std::fprintf(stderr, "bench: %d target%s missed\n", missed, missed == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace varnstead::bench

int main(int argc, char** argv) { return varnstead::bench::Main(argc, argv); }
