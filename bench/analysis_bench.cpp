// varnstead_analysis_bench: the analysis commands and the library pieces
// under them on a large log, beside the floor (reading the log to nowhere in
// 1 MiB reads) and dd bs=1M reading the same log, in the same run,
// interleaved and repeated, each run in its own child process.
//   varnstead_analysis_bench --tool PATH [--data DIR] [--sizes MiB,...] [--runs N] [--rows WORD,...]
// --rows keeps, beside the floor and dd, the rows whose names hold one of
// the words (and the targets of those rows).
// The tool's runs write their CSV to /dev/null through standard output, so
// that the figure is the tool's own work and not the disk's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/counts/activity_counts.hpp"
#include "analysis/epochs/arm_angle.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/epochs/recording_pass.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/reading/samples.hpp"
#include "bench_data.hpp"
#include "floor_read.hpp"
#include "measure.hpp"

namespace varnstead::bench {
namespace {

// Times a fixed table of readings, library calls and tool commands on each requested log, and
// turns the times into medians, ratios to the floor and a count of missed targets that sets the
// exit status. Main stores the row filter before MeasureLog asks Rows for the table, since Rows
// reads it from a process-wide list. Rows puts the floor first and dd second, and MeasureLog
// relies on those two positions; it finds the other rows by their exact names. Each round measures
// each row once, so equal round numbers in two rows' samples belong together.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kEpochTarget = 3.0;            // x floor, varnstead epochs with a calibration
constexpr double kSleepTarget = 3.0;            // x floor, varnstead sleep with a calibration, 8 threads
// Held in rows per second; MeasureLog divides both this and the measured rate by 1e6, so the
// target prints as 20.00.
constexpr double kRowsPerSecondTarget = 20e6;   // varnstead samples to CSV
constexpr double kStillWindowSpeedUpTarget = 3.0;  // the still-window pass, 8 threads over 1
constexpr double kCountsTarget = 3.0;           // x floor, varnstead counts with a calibration, 8 threads
// Relative and two-sided: floor/dd agrees at about 0.90 to 1.10.
constexpr double kFloorAgreement = 0.10;        // floor against dd

struct Options {
  std::string tool;
  std::string dataDir = "bench/data";
  std::vector<std::uint32_t> sizesMiB{1024};
  int runs = 3;
  std::vector<std::string> rowWords;  // empty: every row
};

// Never returns, so ParseOptions can call it in the middle of a branch. Status 64 keeps a bad
// command line apart from the 1 that missed targets give.
[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: varnstead_analysis_bench --tool PATH [--data DIR] [--sizes MiB,...] [--runs N] [--rows WORD,...]\n");
  std::exit(64);
}

// Each option takes a value, so a name standing last without one ends in Usage, as does an unknown
// name. Given twice, --rows adds to its words while --sizes starts its list afresh.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage();
    const std::string value = argv[++i];
    if (arg == "--tool") {
      options.tool = value;
    } else if (arg == "--data") {
      options.dataDir = value;
    } else if (arg == "--runs") {
      // atoi gives 0 for text that is no number; the lower bound of 1 leaves each row with at
      // least one time to take a median of.
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--rows") {
      // "sleep,counts" gives "sleep" from 0 to 5, then "counts" from 6 to 12, and at = 13 ends the
      // loop. Empty words are dropped because an empty string is found in every name and would
      // keep every row.
      for (std::size_t at = 0; at <= value.size();) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        if (comma > at) options.rowWords.push_back(value.substr(at, comma - at));
        at = comma + 1;
      }
    } else if (arg == "--sizes") {
      // The given list replaces the default of 1024. An empty value leaves no sizes, which the
      // check after the loop turns into Usage.
      options.sizesMiB.clear();
      for (std::size_t at = 0; at < value.size();) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        const unsigned long size = std::strtoul(value.substr(at, comma - at).c_str(), nullptr, 10);
        // A zero covers items without a leading number, such as the empty one in ",512"; a
        // trailing comma as in "512," is accepted because the loop ends there. The upper bound
        // keeps the log under 2 GiB and makes the cast to 32 bits lossless.
        if (size == 0 || size > 2047) Usage();
        options.sizesMiB.push_back(static_cast<std::uint32_t>(size));
        at = comma + 1;
      }
    } else {
      Usage();
    }
  }
  if (options.tool.empty() || options.sizesMiB.empty()) Usage();
  return options;
}

// A measurement with what the report needs beside its time. Rows that leave toolWords empty keep
// the peak memory sampled in the timed rounds.
struct Row {
  Measurement measurement;
  bool perSample = false;  // report samples (rows) per second
  std::vector<std::string> toolWords;  // for the tool's peak memory
};

// The --rows words, set once the options are read.
std::vector<std::string>& rowWordsOf() {
  // Built on first use and shared by reference, so what Main assigns here is what Rows later
  // reads.
  static std::vector<std::string> words;
  return words;
}

// Builds the table for one log; nothing is measured here. In each Measurement the second member is
// an optional preparation and the third is the work itself. New rows must go after the first two,
// which the report and the filter take by position.
std::vector<Row> Rows(const BenchLog& log, const std::string& tool) {
  std::vector<Row> rows;
  // Each lambda below copies this path, because the rows are run after this function has returned
  // and its locals are gone.
  const std::string path = log.path;
  rows.push_back({{"floor: read to nowhere", nullptr, [path](Keeper&) { return ReadToNowhere(path); }}, false, {}});
  rows.push_back({{"dd bs=1M",
                   nullptr,
                   [path](Keeper& keeper) -> std::uint64_t {
                     const auto dd = ReadWithDd(path);
                     // Without a result from dd there is no time to report, so the process running
                     // this row stops with status 1.
                     if (!dd) std::exit(1);
                     keeper.reportedSeconds = dd->seconds;
                     return dd->bytes;
                   }},
                  false,
                  {}});
  rows.push_back({{"SampleReader: every sample into arrays",
                   nullptr,
                   [path](Keeper&) -> std::uint64_t {
                     analysis::SampleReader reader({path});
                     // The four arrays have equal lengths and are refilled by each Read; the loop
                     // stops at the first Read that returns 0.
                     std::vector<std::int64_t> t(1 << 16);
                     std::vector<std::int16_t> x(1 << 16), y(1 << 16), z(1 << 16);
                     std::uint64_t samples = 0;
                     while (const std::size_t n = reader.Read({t, x, y, z})) samples += n;
                     return samples;
                   }},
                  true,
                  {}});
  rows.push_back({{"still windows (the autocalibration's pass)",
                   nullptr,
                   [path](Keeper&) -> std::uint64_t {
                     analysis::SampleReader reader({path});
                     // The finder needs the sample period before the first block, so the reader is
                     // opened first. Finish has to follow the last block.
                     analysis::StillWindowFinder finder({}, reader.SamplePeriodNs());
                     reader.ForEachBlock(1 << 16, [&](const analysis::SampleBlock& block) { finder.Add(block); });
                     finder.Finish();
                     return reader.Info().samples;
                   }},
                  true,
                  {}});
  rows.push_back({{"still windows in ranges on 8 threads",
                   nullptr,
                   [path](Keeper&) -> std::uint64_t {
                     analysis::AutocalibrationOptions options;
                     options.threads = 8;
                     const analysis::StillWindowFinder finder = analysis::FindStillWindows({path}, options);
                     // This counts windows, not samples. The M samples/s column does not use it:
                     // MeasureLog divides the log's own sample count by the median seconds.
                     return finder.WindowsExamined();
                   }},
                  true,
                  {}});
  rows.push_back({{"SummarizeEpochs 60 s, no output",
                   nullptr,
                   [path](Keeper&) -> std::uint64_t {
                     std::uint64_t epochs = 0;
                     // Offset 0 and scale 4096 are the same values the tool rows pass as
                     // --sample-offset and --sample-scale, so library and command rows work with
                     // one calibration.
                     const auto table = analysis::SummarizeEpochs({path}, analysis::Calibration::Uniform(0, 4096), {}, {},
                                                                  [&](const analysis::Epoch&) { ++epochs; });
                     return table.info.samples;
                   }},
                  true,
                  {}});
  rows.push_back({{"ReadArmAngles in ranges on 8 threads",
                   nullptr,
                   [path](Keeper&) -> std::uint64_t {
                     const analysis::ArmAngles angles =
                         analysis::ReadArmAngles({path}, analysis::Calibration::Uniform(0, 4096), {}, {8});
                     return angles.epochs.size();
                   }},
                  true,
                  {}});
  // The one reading the commands make, without their output: on one thread
  // and on eight, so that what keeps the threads from scaling shows.
  for (const unsigned threads : {1u, 8u}) {
    rows.push_back({{"ReadRecording: epochs 60 s and angles, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads"),
                     nullptr,
                     [path, threads](Keeper&) -> std::uint64_t {
                       analysis::EpochOptions options;
                       options.threads = threads;
                       const analysis::RecordingSummary read = analysis::ReadRecording(
                           {path}, analysis::Calibration::Uniform(0, 4096), options, {},
                           [](const analysis::Epoch&, const analysis::ArmAngles&) {});
                       return read.epochs.info.samples;
                     }},
                    true,
                    {}});
  }
  // Counts on one thread and on eight: the 30 Hz resampling in ranges on
  // the threads, the band-pass on the calling thread.
  for (const unsigned threads : {1u, 8u}) {
    rows.push_back({{"CountActivity 60 s, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads"),
                     nullptr,
                     [path, threads](Keeper&) -> std::uint64_t {
                       analysis::CountOptions options;
                       options.threads = threads;
                       return analysis::CountActivity({path}, analysis::Calibration::Uniform(0, 4096), options)
                           .info.samples;
                     }},
                    true,
                    {}});
  }
  // What sleep does on the calling thread once the reading is done.
  rows.push_back({{"FindNights of the week's angles (after the reading)",
                   [path](Keeper& keeper) {
                     // The preparation reads the recording and leaves the summary in the keeper,
                     // so that the work below consists of FindNights alone.
                     analysis::EpochOptions options;
                     options.threads = 8;
                     keeper.other = std::make_shared<analysis::RecordingSummary>(
                         analysis::ReadRecording({path}, analysis::Calibration::Uniform(0, 4096), options, {},
                                                 [](const analysis::Epoch&, const analysis::ArmAngles&) {}));
                   },
                   [](Keeper& keeper) -> std::uint64_t {
                     // The cast is not checked at run time: its type must stay the one the
                     // preparation stored. The reference outlives the temporary pointer because
                     // keeper.other still owns the summary.
                     const auto& read = *std::static_pointer_cast<analysis::RecordingSummary>(keeper.other);
                     return analysis::FindNights(read.angles, read.epochs.nonwear, analysis::TimeZone::Utc()).size();
                   }},
                  false,
                  {}});
  // The names double as keys: MeasureLog looks some of them up word for word, and renaming one
  // here alone would drop its target without a message.
  const std::vector<std::pair<std::string, std::vector<std::string>>> toolRows = {
      {"varnstead sleep -j 8, CSV", {tool, "sleep", path, "--sample-offset", "0", "--sample-scale", "4096", "-j", "8"}},
      {"varnstead epochs --epoch 60s, CSV", {tool, "epochs", path, "--sample-offset", "0", "--sample-scale", "4096"}},
      {"varnstead counts -j 8, CSV", {tool, "counts", path, "--sample-offset", "0", "--sample-scale", "4096", "-j", "8"}},
      {"varnstead counts -j 8 --nonwear choi --sleep cole-kripke --cut-points troiano, CSV",
       {tool, "counts", path, "--sample-offset", "0", "--sample-scale", "4096", "-j", "8", "--nonwear", "choi",
        "--sleep", "cole-kripke", "--cut-points", "troiano"}},
      {"varnstead epochs --epoch 60s --threads 1, CSV",
       {tool, "epochs", path, "--sample-offset", "0", "--sample-scale", "4096", "--threads", "1"}},
      {"varnstead samples, counts, ISO times, CSV", {tool, "samples", path}},
      {"varnstead samples --time unix, CSV", {tool, "samples", path, "--time", "unix"}},
      {"varnstead samples --units g, CSV", {tool, "samples", path, "--sample-offset", "0", "--sample-scale", "4096"}},
  };
  // Ten samples a record, widened first so that the product is not computed in 32 bits.
  const std::uint64_t samples = std::uint64_t{log.wholeRecords} * 10;
  // Two hours of the week's third day: only the records that may hold them are decoded.
  const std::string from = std::to_string(log.startTime + 2 * 86'400 + 2 * 3600);
  // From 180,000 s to 187,200 s after the log's start, which is 7,200 s or two hours.
  const std::string to = std::to_string(log.startTime + 2 * 86'400 + 4 * 3600);
  const std::vector<std::string> twoHours = {tool, "sleep", path, "--sample-offset", "0", "--sample-scale", "4096",
                                             "-j", "8", "--from", from, "--to", to};
  // Not marked as per sample, since dividing the whole log's sample count by the time of a
  // two-hour selection would give no real rate.
  rows.push_back({{"varnstead sleep -j 8 --from/--to two hours, CSV", nullptr,
                   [twoHours](Keeper& keeper) -> std::uint64_t {
                     keeper.reportedSeconds = RunProgram(twoHours).seconds;
                     return 0;
                   }},
                  false,
                  twoHours});
  for (const auto& [name, command] : toolRows) {
    const std::vector<std::string>& words = command;  // clang 14 captures no structured binding
    rows.push_back({{name, nullptr,
                     [words, samples](Keeper& keeper) -> std::uint64_t {
                       keeper.reportedSeconds = RunProgram(words).seconds;
                       return samples;
                     }},
                    true,
                    words});
  }
  if (!rowWordsOf().empty()) {
    // Kept whatever the words are, because ratios and the floor/dd check need both.
    std::vector<Row> kept(rows.begin(), rows.begin() + 2);  // the floor and dd
    for (std::size_t i = 2; i < rows.size(); ++i) {
      for (const std::string& word : rowWordsOf()) {
        if (rows[i].measurement.name.find(word) != std::string::npos) {
          kept.push_back(rows[i]);
          // One match is enough: with the words "sleep" and "choi", the long counts row holds both
          // and would otherwise be listed twice.
          break;
        }
      }
    }
    rows = std::move(kept);
  }
  return rows;
}

// The ratio is the median of the per-round ratios, not the quotient of two medians.
struct Result {
  double seconds;
  double ratio;
  double peakMiB;
};

// Returns how many targets were missed on this log, with a floor that disagrees with dd counted as
// one.
int MeasureLog(const BenchLog& log, const Options& options) {
  const std::vector<Row> rows = Rows(log, options.tool);
  (void)MeasureInChild(rows.front().measurement);  // the log into the page cache
  std::vector<std::vector<Sample>> samples(rows.size());
  for (int round = 0; round < options.runs; ++round) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
      // The starting row moves on by one each round: three rows run as 0 1 2, then 1 2 0, then 2 0
      // 1, so no row always has the first or last place.
      const std::size_t index = (k + static_cast<std::size_t>(round)) % rows.size();
      samples[index].push_back(MeasureInChild(rows[index].measurement));
    }
  }
  const double logMiB = static_cast<double>(log.bytes) / kMiB;
  const double sampleCount = static_cast<double>(log.wholeRecords) * 10;
  std::printf("\n%s (%u records, %.0f M samples), median of %d runs\n\n", log.path.c_str(), log.wholeRecords,
              sampleCount / 1e6, options.runs);
  std::printf("| measurement | median ms | x floor | MiB/s | M samples/s | peak memory MiB |\n");
  std::printf("|---|--:|--:|--:|--:|--:|\n");
  std::vector<Result> results;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<double> seconds, ratios;
    double peak = 0;
    for (std::size_t round = 0; round < samples[i].size(); ++round) {
      seconds.push_back(samples[i][round].seconds);
      // Dividing within a round cancels a slowdown that hits both. Rows of 0.30, 0.80 and 0.33 s
      // over floors of 0.10, 0.40 and 0.10 s give 3.0, 2.0 and 3.3, median 3.0.
      ratios.push_back(samples[i][round].seconds / samples[0][round].seconds);
      peak = std::max(peak, static_cast<double>(samples[i][round].peakResidentBytes));
    }
    // A tool row runs its command once more, outside the timed rounds, and the peak of that run
    // replaces the sampled one.
    if (!rows[i].toolWords.empty()) peak = static_cast<double>(RunProgram(rows[i].toolWords).peakBytes);
    const Result result{Median(seconds), Median(ratios), peak / kMiB};
    results.push_back(result);
    char perSample[32] = "-";
    if (rows[i].perSample) std::snprintf(perSample, sizeof perSample, "%.1f", sampleCount / result.seconds / 1e6);
    // MiB/s is the whole log's size over the median in every row, also where a row works on a part
    // of it.
    std::printf("| %s | %.1f | %.2f | %.0f | %s | %.1f |\n", rows[i].measurement.name.c_str(), result.seconds * 1e3,
                result.ratio, logMiB / result.seconds, perSample, result.peakMiB);
  }
  int missed = 0;
  const double floorOverDd = results[0].seconds / results[1].seconds;
  const bool agrees = std::abs(floorOverDd - 1) <= kFloorAgreement;
  std::printf("\n- floor %.1f ms beside dd %.1f ms: floor/dd %.2f (within %.0f %%: %s)\n", results[0].seconds * 1e3,
              results[1].seconds * 1e3, floorOverDd, kFloorAgreement * 100, agrees ? "yes" : "NO");
  missed += agrees ? 0 : 1;
  // A value exactly at the limit counts as met, whichever way the target points.
  const auto target = [&missed](const char* what, double value, double limit, bool atMost) {
    const bool met = atMost ? value <= limit : value >= limit;
    std::printf("- %s: %.2f (target %s %.2f): %s\n", what, value, atMost ? "at most" : "at least", limit,
                met ? "met" : "MISSED");
    missed += met ? 0 : 1;
  };
  // The result of a row, when it was measured.
  const auto resultOf = [&](std::string_view name) -> std::optional<Result> {
    // Rows and results share their indexes. A row left out by --rows gives nullopt, and its target
    // is then neither printed nor counted as missed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].measurement.name == name) return results[i];
    }
    return std::nullopt;
  };
  const auto epochs = resultOf("varnstead epochs --epoch 60s, CSV");
  if (epochs) target("varnstead epochs, x floor", epochs->ratio, kEpochTarget, true);
  const auto sleep = resultOf("varnstead sleep -j 8, CSV");
  if (sleep) target("varnstead sleep, x floor", sleep->ratio, kSleepTarget, true);
  const auto counts = resultOf("varnstead counts -j 8, CSV");
  if (counts) target("varnstead counts -j 8, x floor", counts->ratio, kCountsTarget, true);
  const auto samplesCsv = resultOf("varnstead samples, counts, ISO times, CSV");
  if (samplesCsv) target("varnstead samples, M rows/s", sampleCount / samplesCsv->seconds / 1e6, kRowsPerSecondTarget / 1e6, false);
  const auto stillOne = resultOf("still windows (the autocalibration's pass)");
  const auto stillEight = resultOf("still windows in ranges on 8 threads");
  // Needs both rows: --rows ranges keeps only the one on 8 threads, so the speed-up is skipped.
  // With both, 900 ms over 250 ms gives 3.60 and meets 3.00.
  if (stillOne && stillEight) {
    target("still windows, 1 thread over 8 threads", stillOne->seconds / stillEight->seconds, kStillWindowSpeedUpTarget,
           false);
  }
  return missed;
}

}  // namespace

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // Must come before the first MeasureLog, whose call to Rows reads these words.
  rowWordsOf() = options.rowWords;
  std::printf("varnstead analysis benchmark: each run in its own process; the tool's output to /dev/null\n");
  int missed = 0;
  for (const std::uint32_t size : options.sizesMiB) {
    const BenchLog log = CachedLog(options.dataDir, size);
    std::fprintf(stderr, "bench: measuring the analysis on the %u MiB log\n", size);
    missed += MeasureLog(log, options);
  }
  // Misses add up over all sizes but are reported as 1, since an exit status keeps only its low
  // eight bits and a count of 256 would read as success.
  return missed == 0 ? 0 : 1;
}

}  // namespace varnstead::bench

int main(int argc, char** argv) { return varnstead::bench::Main(argc, argv); }
