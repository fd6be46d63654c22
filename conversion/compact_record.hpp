// The compact record: the record's time relative to the caller's time base,
// its status fields, and a 15-byte summary in place of the ten samples: the
// per-axis extremes, the longest normalised sample and the path measure that
// the normalised samples trace up to the first sample of the record after.
#ifndef VARNSTEAD_CONVERSION_COMPACT_RECORD_HPP
#define VARNSTEAD_CONVERSION_COMPACT_RECORD_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "conversion/compact_lanes.hpp"
#include "conversion/compact_path.hpp"
#include "format/compact_record_layout.hpp"
#include "format/raw_log.hpp"
#include "format/record_time.hpp"

namespace varnstead::conversion {

// The numbers a compact conversion takes from its caller.
struct CompactParameters {
  double sampleOffset;
  double sampleScale;
  std::int32_t timeBase;
  std::int32_t pathCeiling;  // compared as an unsigned 32-bit number
  double pathScale;
};

// Logs of at least this many records normalise through a table of every raw
// value (512 KiB): filling it takes the divisions of some 2,000 records, which
// a log of this length repays twice over.
inline constexpr std::uint32_t kRecordsWorthANormalisedTable = 4096;

// Builds the compact records of one conversion, with what stays the same
// across the conversion's records worked out once: the normalised value of
// each raw axis value (for long logs), the start of the day while the record
// date is unchanged, and the record's seconds while its time text is
// unchanged but for the hundredths. Records whose successors lie beside them
// go through the lanes of the builder's path in batches. The tests hold
// every path to a plain reference, byte for byte.
class CompactRecordBuilder {
 public:
  // path: the fastest available at or below it.
  CompactRecordBuilder(const CompactParameters& parameters, std::uint32_t recordCount,
                       CompactPath path = ChosenCompactPath());

  // One record. nextSample points to the six bytes of the sample that
  // follows the record's tenth (from the following record or the companion
  // log), or is null when there is none and the path measure covers nine
  // steps.
  void Build(std::span<const std::uint8_t, format::kRecordSize> logRecord, const std::uint8_t* nextSample,
             std::span<std::uint8_t, format::kCompactRecordSize> compactRecord) noexcept;

  // The compact records of count log records lying back to back from
  // records on, each followed by the next: the record after the last lies
  // there too, and only its first sample is read. compactRecords has room
  // for count records.
  void BuildFollowed(const std::uint8_t* records, std::size_t count,
                     std::uint8_t* compactRecords) noexcept;

  bool UsesNormalisedTable() const noexcept { return normalisedByRawBits_ != nullptr; }
  CompactPath Path() const noexcept { return path_; }
  // How the lanes normalise: by division, unless a cheaper form gave the
  // division's own result for every raw value.
  lanes::Normalising LaneNormalising() const noexcept { return laneParameters_.normalising; }

 private:
  void BuildBatch(const std::uint8_t* records, std::uint8_t* compactRecords) noexcept;

  CompactParameters parameters_;
  // Indexed by the raw value's 16 bits; null when the log is too short.
  std::unique_ptr<double[]> normalisedByRawBits_;
  format::RecordSecondsCache recordSeconds_;
  CompactPath path_;
  lanes::LaneParameters laneParameters_;
};

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_COMPACT_RECORD_HPP
