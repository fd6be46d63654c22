// The measurements made on one log, all in the same run so that their
// ratios hold however the machine drifts: the floor (reading the log to
// nowhere), the conversions, and the parts that the full conversion's time
// is made of.
#ifndef VARNSTEAD_BENCH_CONVERSION_MEASUREMENTS_HPP
#define VARNSTEAD_BENCH_CONVERSION_MEASUREMENTS_HPP

#include <cstdint>
#include <optional>
#include <vector>

#include "bench_data.hpp"
#include "conversion/compact_path.hpp"
#include "measure.hpp"

namespace varnstead::bench {

// The numbers a host would set for a sensor of 4096 counts per g, with path
// measures in hundredths up to 1000.
struct CompactSettings {
  double sampleOffset = 0.0;
  double sampleScale = 4096.0;
  std::int32_t pathLimit = 1000;
  std::int32_t pathResolution = 100;
};

enum class Row {
  Floor,
  Dd,
  Full,
  Compact,
  ConvertFull,
  ConvertCompact,
  CopyCompactResult,
  FullIntoMappedMemory,
  FreshFullMemory,
  CompactIntoMappedMemory,
  FreshCompactMemory,
  // PrepareData and ConvertData at level compact with the builder held to
  // a path below the fastest, and the builder alone on each path.
  CompactFourLanes,
  ConvertCompactFourLanes,
  CompactOneRecord,
  BuilderOneRecord,
  BuilderFourLanes,
  BuilderEightLanes,
};

// The builder alone on a path: its row, or none where the processor lacks it.
std::optional<Row> BuilderRow(conversion::CompactPath path);

struct RowMeasurement {
  Row row;
  Measurement measurement;
  std::uint64_t expectedResultBytes;  // 0: not checked
};

std::vector<RowMeasurement> ConversionMeasurements(const BenchLog& log,
                                                   const CompactSettings& settings);

// ConvertData with the mode character given ('f' full, 'c' compact), where
// the plain exports are built; empty otherwise.
std::optional<Measurement> ConvertDataMeasurement(const BenchLog& log,
                                                  const CompactSettings& settings, char mode);

std::uint64_t FullResultBytes(const BenchLog& log);
std::uint64_t CompactResultBytes(const BenchLog& log);

}  // namespace varnstead::bench

#endif  // VARNSTEAD_BENCH_CONVERSION_MEASUREMENTS_HPP
