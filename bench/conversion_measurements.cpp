/*
 * Builds the list of timed measurements made on one log, each row pairing a setup step and a run
 * step with the byte count the run is expected to return. The Keeper passed to both steps carries
 * data from setup to run and holds results past the end of the run. The lambdas capture the log
 * and settings by value, so the list does not depend on the caller's arguments staying alive. Rows
 * that need an unavailable builder path or absent plain exports are left out, so a row is
 * identified by its Row value and not by its position.
 */
#include "conversion_measurements.hpp"

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "conversion/compact_record.hpp"
#include "floor_read.hpp"
#include "format/compact_record_layout.hpp"
#include "format/converted_stream.hpp"
#include "format/full_record_layout.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::bench {
namespace {

using Varnstead::DataLevel;
using Varnstead::Engine;

// The trailing partial bytes count here too, unlike in the builder rows, whose size is whole
// records times record size.
std::uint64_t ResultBytes(const BenchLog& log, std::size_t recordSize) {
  return format::ConvertedStreamSize(format::LogShape{log.wholeRecords, log.partialBytes}, recordSize);
}

// The seconds come from the DdRead itself and are handed over through the Keeper. A failed read
// returns 0 bytes, which cannot match the size of a log that has any.
std::uint64_t ReadWithDdReporting(const BenchLog& log, Keeper& keep) {
  const std::optional<DdRead> read = ReadWithDd(log.path);
  if (!read) return 0;
  keep.reportedSeconds = read->seconds;
  return read->bytes;
}

std::vector<std::uint8_t> Prepare(const BenchLog& log, DataLevel level,
                                  const CompactSettings& settings) {
  // The limit is passed multiplied by the resolution: the defaults give 1000 * 100 = 100000. Both
  // factors are 32-bit, so their product must stay within 2147483647.
  return Engine::PrepareData(log.path, "", level, settings.sampleOffset, settings.sampleScale,
                             static_cast<std::int32_t>(log.startTime),
                             settings.pathLimit * settings.pathResolution,
                             static_cast<double>(settings.pathResolution));
}

// Fresh memory of a result's size, written once front to back: the page
// faults and the stores that any result of that size costs.
std::uint64_t FillFreshMemory(std::uint64_t bytes) {
  // The size must be at least 1, because the last byte is read back below.
  const auto size = static_cast<std::size_t>(bytes);
  // The for_overwrite form leaves the bytes uninitialized, so the memset is the first write to
  // them. Plain make_unique would zero the block first and the row would count two passes.
  auto memory = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::memset(memory.get(), 0x5A, size);
  const std::uint64_t last = memory[size - 1];
  memory.release();  // left to the end of the child, like every result
  return last == 0x5A ? bytes : 0;
}

// Keeps large blocks on the heap and the heap unreturned, so that a second
// conversion reuses the memory the first one faulted in.
void KeepFreedMemoryMapped() {
  // With no mmap allowed, malloc takes large blocks from the heap; a block with its own mapping
  // would be unmapped as soon as it was freed.
  mallopt(M_MMAP_MAX, 0);
  // A threshold of -1 turns trimming off, so free does not give the top of the heap back to the
  // system.
  mallopt(M_TRIM_THRESHOLD, -1);
}

// The log's whole records, in memory before the clock starts.
std::vector<std::uint8_t> WholeRecordsOf(const BenchLog& log) {
  // A failed open, a failed seek and a short read all leave the stream in a failed state, so the
  // single test at the end covers them and yields an empty vector.
  std::ifstream in(log.path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(format::kHeaderSize));
  std::vector<std::uint8_t> records(std::uint64_t{format::kRecordSize} * log.wholeRecords);
  in.read(reinterpret_cast<char*>(records.data()), static_cast<std::streamsize>(records.size()));
  return in ? records : std::vector<std::uint8_t>{};
}

// The compact builder alone, on one path, over a log already in memory into
// a result already faulted in: the records' cost without reading or paging.
Measurement BuilderMeasurement(const BenchLog& log, const CompactSettings& settings,
                               conversion::CompactPath path) {
  // These are the values Prepare passes to PrepareData; change both together, or the builder rows
  // no longer measure the same conversion.
  const conversion::CompactParameters parameters{
      settings.sampleOffset, settings.sampleScale, static_cast<std::int32_t>(log.startTime),
      settings.pathLimit * settings.pathResolution, static_cast<double>(settings.pathResolution)};
  return {std::string("builder alone, log in memory, ") + conversion::CompactPathName(path),
          [log](Keeper& keep) {
            keep.more = WholeRecordsOf(log);
            // Writing zeros touches the whole result here in setup, which keeps its page faults
            // out of the run.
            keep.bytes.assign(std::uint64_t{format::kCompactRecordSize} * log.wholeRecords, 0);
          },
          [log, parameters, path](Keeper& keep) -> std::uint64_t {
            // Empty means a failed read or a log without a whole record. Returning here also keeps
            // the subtraction below from wrapping at 0.
            if (keep.more.empty()) return 0;
            conversion::CompactRecordBuilder builder(parameters, log.wholeRecords, path);
            // The last record has none after it in the buffer, so it goes through Build on its
            // own. With 1000 records, BuildFollowed takes 0 to 998 and Build takes 999; with one
            // record, BuildFollowed is given a count of 0.
            const std::size_t followed = log.wholeRecords - 1;
            builder.BuildFollowed(keep.more.data(), followed, keep.bytes.data());
            builder.Build(std::span<const std::uint8_t, format::kRecordSize>(
                              keep.more.data() + format::kRecordSize * followed, format::kRecordSize),
                          nullptr,
                          std::span<std::uint8_t, format::kCompactRecordSize>(
                              keep.bytes.data() + format::kCompactRecordSize * followed,
                              format::kCompactRecordSize));
            return keep.bytes.size();
          }};
}

// A measurement whose child first holds the builder to path.
Measurement OnPath(Measurement measurement, conversion::CompactPath path) {
  measurement.name += std::string(", ") + conversion::CompactPathName(path) + " forced";
  // The old setup is moved into the new lambda before the assignment replaces it, so the wrapper
  // owns it.
  measurement.setup = [path, setup = std::move(measurement.setup)](Keeper& keep) {
    // The path is set before the inner setup, so a conversion done there is already held to it.
    conversion::ChooseCompactPath(path);
    // Several measurements have a null setup, which must not be called.
    if (setup) setup(keep);
  };
  return measurement;
}

bool Available(conversion::CompactPath path) {
  for (const conversion::CompactPath available : conversion::AvailableCompactPaths()) {
    if (available == path) return true;
  }
  return false;
}

}  // namespace

// A new path needs a case here: ConversionMeasurements dereferences the result for every available
// path.
std::optional<Row> BuilderRow(conversion::CompactPath path) {
  if (!Available(path)) return std::nullopt;
  switch (path) {
    case conversion::CompactPath::OneRecord: return Row::BuilderOneRecord;
    case conversion::CompactPath::FourLanes: return Row::BuilderFourLanes;
    case conversion::CompactPath::EightLanes: return Row::BuilderEightLanes;
  }
  return std::nullopt;
}

std::uint64_t FullResultBytes(const BenchLog& log) { return ResultBytes(log, format::kFullRecordSize); }
std::uint64_t CompactResultBytes(const BenchLog& log) { return ResultBytes(log, format::kCompactRecordSize); }

std::vector<RowMeasurement> ConversionMeasurements(const BenchLog& log,
                                                   const CompactSettings& settings) {
  const std::uint64_t fullBytes = FullResultBytes(log);
  const std::uint64_t compactBytes = CompactResultBytes(log);
  const auto prepare = [log, settings](DataLevel level) {
    return [log, settings, level](Keeper& keep) {
      // Storing the result in the Keeper leaves its release outside the run.
      keep.bytes = Prepare(log, level, settings);
      return std::uint64_t{keep.bytes.size()};
    };
  };
  // A conversion after a first one whose freed memory stays mapped: the
  // record building alone, without the result's fresh pages.
  const auto prepareOnceBefore = [log, settings](DataLevel level) {
    return [log, settings, level](Keeper&) {
      // This must come before the conversion, whose result is dropped at once so that its memory
      // is free for the run to reuse.
      KeepFreedMemoryMapped();
      (void)Prepare(log, level, settings);
    };
  };
  const auto fillFresh = [](std::uint64_t bytes) {
    return [bytes](Keeper&) { return FillFreshMemory(bytes); };
  };

  std::vector<RowMeasurement> rows;
  rows.push_back({Row::Floor,
                  {"floor: read to nowhere", nullptr,
                   [log](Keeper&) { return ReadToNowhere(log.path); }},
                  log.bytes});
  rows.push_back({Row::Dd,
                  {"dd bs=1M of the same log", nullptr,
                   [log](Keeper& keep) { return ReadWithDdReporting(log, keep); }},
                  log.bytes});
  rows.push_back({Row::Full, {"PrepareData Full", nullptr, prepare(DataLevel::Full)}, fullBytes});
  rows.push_back(
      {Row::Compact, {"PrepareData Compact", nullptr, prepare(DataLevel::Compact)}, compactBytes});
  // An empty optional means the plain exports are not built, and the row is skipped.
  if (std::optional<Measurement> convert = ConvertDataMeasurement(log, settings, 'f')) {
    rows.push_back({Row::ConvertFull, std::move(*convert), fullBytes});
  }
  if (std::optional<Measurement> convert = ConvertDataMeasurement(log, settings, 'c')) {
    rows.push_back({Row::ConvertCompact, std::move(*convert), compactBytes});
  }
  rows.push_back(
      {Row::CopyCompactResult,
       {"copy of the compact result into fresh memory",
        [log, settings](Keeper& keep) { keep.bytes = Prepare(log, DataLevel::Compact, settings); },
        [](Keeper& keep) {
          // Setup leaves this vector untouched, so the assign has to allocate, and the run pays
          // for new memory as well as the copy.
          keep.more.assign(keep.bytes.begin(), keep.bytes.end());
          return keep.more.size();
        }},
       compactBytes});
  // Setup and run convert at the same level, so the run asks for a result of the size just freed.
  rows.push_back({Row::FullIntoMappedMemory,
                  {"Full into memory already mapped", prepareOnceBefore(DataLevel::Full),
                   prepare(DataLevel::Full)},
                  fullBytes});
  rows.push_back({Row::FreshFullMemory,
                  {"fresh memory of the full result's size", nullptr, fillFresh(fullBytes)},
                  fullBytes});
  rows.push_back({Row::CompactIntoMappedMemory,
                  {"Compact into memory already mapped", prepareOnceBefore(DataLevel::Compact),
                   prepare(DataLevel::Compact)},
                  compactBytes});
  rows.push_back({Row::FreshCompactMemory,
                  {"fresh memory of the compact result's size", nullptr, fillFresh(compactBytes)},
                  compactBytes});
  using conversion::CompactPath;
  const Measurement compact{"PrepareData Compact", nullptr, prepare(DataLevel::Compact)};
  // Four lanes are forced only where eight exist; elsewhere the row would not hold the builder
  // below its fastest path. A processor with one and four lanes therefore gets CompactOneRecord
  // but not CompactFourLanes.
  if (Available(CompactPath::EightLanes)) {
    rows.push_back({Row::CompactFourLanes, OnPath(compact, CompactPath::FourLanes), compactBytes});
    // Asked for again because the earlier measurement was moved into its own row.
    if (std::optional<Measurement> convert = ConvertDataMeasurement(log, settings, 'c')) {
      rows.push_back({Row::ConvertCompactFourLanes, OnPath(std::move(*convert), CompactPath::FourLanes),
                      compactBytes});
    }
  }
  if (Available(CompactPath::FourLanes))
    rows.push_back({Row::CompactOneRecord, OnPath(compact, CompactPath::OneRecord), compactBytes});
  for (const CompactPath path : conversion::AvailableCompactPaths()) {
    // The dereference holds because the path comes from the same list that BuilderRow checks. Only
    // whole records are built here, so partial bytes are not in the expected size.
    rows.push_back({*BuilderRow(path), BuilderMeasurement(log, settings, path),
                    std::uint64_t{format::kCompactRecordSize} * log.wholeRecords});
  }
  return rows;
}

}  // namespace varnstead::bench
