/*
 * Builds the rows for converting logs on several threads and for running the tool with several job
 * counts. Both lists open with the yardstick rows over the same logs, then add a row for each
 * level and count. Building a list converts nothing: each row holds lambdas that own copies of
 * what they need, so it can run later in a child process. Work that fails in dd or the tool
 * returns 0 bytes, which then differs from the row's expected size.
 */
#include "thread_measurements.hpp"

#include <filesystem>
#include <tuple>
#include <optional>

#include "conversion/ranged_conversion.hpp"
#include "floor_read.hpp"
#include "platform/input_file.hpp"

namespace varnstead::bench {
namespace {

using Varnstead::DataLevel;

// A trailing partial record adds one byte whatever its length: 1000 whole records of 41 bytes and
// a partial one give 512 + 41,000 + 1 = 41,513.
std::uint64_t ResultBytes(const BenchLog& log, std::uint64_t recordSize) {
  return 512 + recordSize * log.wholeRecords + (log.partialBytes > 0 ? 1 : 0);
}

conversion::ConversionRequest RequestFor(const BenchLog& log, DataLevel level,
                                         const CompactSettings& settings) {
  // The path ceiling handed over is the product of limit and resolution, so 1000 at a resolution
  // of 100 becomes 100,000. The tool rows pass the two numbers as separate options instead.
  return {log.path, "", level,
          conversion::CompactParameters{settings.sampleOffset, settings.sampleScale,
                                        static_cast<std::int32_t>(log.startTime),
                                        settings.pathLimit * settings.pathResolution,
                                        static_cast<double>(settings.pathResolution)}};
}

// The floor and dd over every log, one after the other: what reading them
// once costs.
std::vector<GroupMeasurement> Yardsticks(const std::vector<BenchLog>& logs) {
  // Both rows must read exactly this many bytes, the sizes of all the logs added up.
  std::uint64_t bytes = 0;
  for (const BenchLog& log : logs) bytes += log.bytes;
  const char* what = logs.size() == 1 ? "the same log" : "every log in turn";
  return {
      {{"floor: read to nowhere", nullptr,
        [logs](Keeper&) {
          std::uint64_t total = 0;
          for (const BenchLog& log : logs) total += ReadToNowhere(log.path);
          return total;
        }},
       bytes, 0},
      {{std::string("dd bs=1M of ") + what, nullptr,
        [logs](Keeper& keep) {
          std::uint64_t total = 0;
          double seconds = 0;
          for (const BenchLog& log : logs) {
            const std::optional<DdRead> read = ReadWithDd(log.path);
            // One failed dd gives up the whole row; reportedSeconds stays unset, so no partial sum
            // of times passes for the full one.
            if (!read) return std::uint64_t{0};
            total += read->bytes;
            seconds += read->seconds;
          }
          // The sum of dd's own times leaves out starting dd once for each log, which would weigh
          // most on a recording of many small logs.
          keep.reportedSeconds = seconds;
          return total;
        }},
       bytes, 0},
  };
}

// Adds up the files directly in the folder; subfolders are not entered.
std::uint64_t BytesInFolder(const std::string& folder) {
  std::uint64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

}  // namespace

std::vector<GroupMeasurement> RangedMeasurements(const BenchLog& log,
                                                 const CompactSettings& settings,
                                                 const std::vector<unsigned>& threadCounts) {
  std::vector<GroupMeasurement> rows = Yardsticks({log});
  for (const auto& [level, name, recordSize] :
       {std::tuple{DataLevel::Full, "Full", 94}, std::tuple{DataLevel::Compact, "Compact", 41}}) {
    for (const unsigned threads : threadCounts) {
      // Built afresh for each row and captured by value, since level and log are gone or may be
      // gone when the row runs.
      const conversion::ConversionRequest request = RequestFor(log, level, settings);
      rows.push_back({{std::string(name) + " in ranges, " + std::to_string(threads) +
                           (threads == 1 ? " thread" : " threads"),
                       nullptr,
                       [request, threads](Keeper& keep) {
                         auto result = std::make_shared<conversion::RangedResult>(
                             conversion::ConvertRawLogInRanges(request, threads,
                                                               platform::InputFile::Open));
                         // The keeper shares ownership, so the result outlives this lambda and
                         // freeing it stays out of the measured time.
                         keep.other = result;
                         return std::uint64_t{result->Bytes().size()};
                       }},
                      ResultBytes(log, static_cast<std::uint64_t>(recordSize)), threads});
    }
  }
  return rows;
}

std::vector<GroupMeasurement> ToolMeasurements(const ToolRun& run, const CompactSettings& settings) {
  std::vector<GroupMeasurement> rows = Yardsticks(run.logs);
  // Each level must begin with two dashes: level + 2 below skips them to make folder names and
  // labels. The rows keep the pointer itself, so the text must outlive them.
  for (const char* level : run.levels) {
    const bool compact = std::string(level) == "--compact";
    // The size the tool's outputs must reach together, and also the amount dd writes. As dd counts
    // whole 1 MiB blocks, it is rounded up for dd: 2,500,000 bytes become 3 MiB.
    std::uint64_t expected = 0;
    for (const BenchLog& log : run.logs) expected += ResultBytes(log, compact ? 41 : 94);
    // What the outputs' bytes cost to write where they go and flush there,
    // in one file: the floor of writing them.
    const std::uint64_t mebibytes = (expected + (1 << 20) - 1) >> 20;
    const std::string ddFolder = run.outputFolder + "/dd-" + (level + 2);
    rows.push_back({{"dd bs=1M conv=fsync of the " + std::string(level + 2) + " outputs' bytes (" +
                         std::to_string(mebibytes) + " MiB) into their folder",
                     [ddFolder](Keeper&) {
                       // Both dd rows of a level use this folder, so each empties it first,
                       // untimed, and starts without the other's files.
                       std::filesystem::remove_all(ddFolder);
                       std::filesystem::create_directories(ddFolder);
                     },
                     [ddFolder, mebibytes](Keeper& keep) {
                       const std::optional<DdRead> written = WriteWithDd(ddFolder + "/zeros", mebibytes);
                       if (!written) return std::uint64_t{0};
                       // dd's figure covers the flush too, because conv=fsync makes it flush
                       // before it reports.
                       keep.reportedSeconds = written->seconds;
                       return written->bytes;
                     }},
                    mebibytes << 20, 0, level});
    // The same bytes as the outputs of many logs (or as eight files for
    // one log), eight written and flushed at a time, as --jobs 8 does: what
    // the place takes for files side by side, where one file has its
    // writes taken one at a time.
    const unsigned files = run.logs.size() > 1 ? static_cast<unsigned>(run.logs.size()) : 8;
    // Rounded up so the files together hold at least as much as the single one: 100 MiB over 12
    // files is 9 MiB each, 108 MiB in all, and the expected size below uses that larger total.
    const std::uint64_t eachMebibytes = (mebibytes + files - 1) / files;
    rows.push_back({{"dd bs=1M conv=fsync of the same bytes as " + std::to_string(files) + " files of " +
                         std::to_string(eachMebibytes) + " MiB, 8 at a time",
                     [ddFolder](Keeper&) {
                       std::filesystem::remove_all(ddFolder);
                       std::filesystem::create_directories(ddFolder);
                     },
                     [ddFolder, files, eachMebibytes](Keeper&) {
                       // No reportedSeconds here: the dd runs overlap, so their own times cannot
                       // be added up, and the child's clock around the whole batch counts.
                       return WriteFilesWithDd(ddFolder, files, eachMebibytes, 8).value_or(0);
                     }},
                    (eachMebibytes * files) << 20, 0, level});
    for (const unsigned jobs : run.jobCounts) {
      // A folder for each level and job count, such as full-jobs-8, keeps one row's outputs out of
      // another row's byte count.
      const std::string folder = run.outputFolder + "/" + (level + 2) + "-jobs-" + std::to_string(jobs);
      std::vector<std::string> arguments = {run.tool, "convert", level, "--force", "--quiet",
                                            "--jobs", std::to_string(jobs), "-o", folder + "/"};
      if (compact) {
        arguments.insert(arguments.end(),
                         {"--sample-offset", std::to_string(settings.sampleOffset), "--sample-scale",
                          std::to_string(settings.sampleScale), "--path-limit",
                          std::to_string(settings.pathLimit), "--path-resolution",
                          std::to_string(settings.pathResolution)});
      }
      arguments.push_back(run.input);
      // The setup only removes the folder. The tool has to create it, as BytesInFolder throws on a
      // folder that does not exist.
      rows.push_back({{std::string("varnstead convert ") + level + " --jobs " + std::to_string(jobs),
                       [folder](Keeper&) { std::filesystem::remove_all(folder); },
                       [arguments, folder](Keeper&) {
                         // argv only borrows the strings, which live in the lambda's own copy of
                         // arguments until the program has ended.
                         std::vector<const char*> argv;
                         for (const std::string& argument : arguments) argv.push_back(argument.c_str());
                         argv.push_back(nullptr);
                         // This argument type picks the RunProgram of floor_read.hpp, which
                         // returns false on failure; the one in measure.hpp would end the process.
                         if (!RunProgram(argv.data(), nullptr)) return std::uint64_t{0};
                         return BytesInFolder(folder);
                       }},
                      expected, jobs, level});
    }
  }
  return rows;
}

}  // namespace varnstead::bench
