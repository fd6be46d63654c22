// The compact record: the record's time relative to the caller's time base,
// its status fields, and a 15-byte summary in place of the ten samples (the
// per-axis extremes, the longest normalised sample, the path measure).
// Integers are little-endian.
#ifndef VARNSTEAD_FORMAT_COMPACT_RECORD_LAYOUT_HPP
#define VARNSTEAD_FORMAT_COMPACT_RECORD_LAYOUT_HPP

#include <cstddef>
#include <cstdint>

#include "format/raw_log.hpp"

namespace varnstead::format {

inline constexpr std::size_t kCompactRecordSize = 41;

// Byte offsets and sizes of the fields of a compact record.
namespace compact_record {
inline constexpr std::size_t kRelativeTime = 0;  // uint32: record time - timeBase
inline constexpr std::size_t kRelativeTimeSize = 4;
inline constexpr std::size_t kFraction = 4;  // the hundredths digits' value
// markA through shortC, log record bytes 14..30, at these offsets:
inline constexpr std::size_t kMarkA = 5;
inline constexpr std::size_t kMarkB = 6;
inline constexpr std::size_t kMarkC = 7;
inline constexpr std::size_t kValueA = 8;
inline constexpr std::size_t kValueB = 12;
inline constexpr std::size_t kShortA = 16;
inline constexpr std::size_t kShortB = 18;
inline constexpr std::size_t kShortC = 20;
inline constexpr std::size_t kMarksAndValuesSize = log_record::kBlockA - log_record::kMarkA;
inline constexpr std::size_t kExtremeX = 22;  // int16 per axis, x, y, z
inline constexpr std::size_t kExtremeY = 24;
inline constexpr std::size_t kExtremeZ = 26;
inline constexpr std::size_t kExtremeSize = 2;
inline constexpr std::size_t kPeakSample = 28;  // raw sample of greatest length
inline constexpr std::size_t kPeakIndex = 34;
inline constexpr std::size_t kPathMeasure = 35;  // low 24 bits of the capped measure
inline constexpr std::size_t kPathMeasureSize = 3;
inline constexpr std::size_t kTailBytes = 38;  // log record bytes 157..159
}  // namespace compact_record

// A path measure above the ceiling is stored as all ones.
inline constexpr std::uint32_t kCappedPathMeasure = 0xFFFF'FFFFU;

// The largest measure the stored bytes hold as it is.
inline constexpr std::uint32_t kLargestStoredPathMeasure = 0xFF'FFFFU;

// The path limit to use when the caller gives none: the longest path whose
// measure at this resolution the stored bytes still hold, so that every
// stored measure is exact or reads as capped. 0 for a resolution below 1.
constexpr std::int32_t DefaultPathLimit(std::int32_t resolution) {
  if (resolution < 1) return 0;
  return static_cast<std::int32_t>(kLargestStoredPathMeasure / static_cast<std::uint32_t>(resolution));
}

static_assert(compact_record::kShortC - compact_record::kMarkA == log_record::kShortC - log_record::kMarkA);
static_assert(compact_record::kExtremeX == compact_record::kMarkA + compact_record::kMarksAndValuesSize);
static_assert(compact_record::kPeakIndex == compact_record::kPeakSample + kSampleSize);
static_assert(compact_record::kTailBytes + log_record::kTailBytesSize == kCompactRecordSize);

// Only the low 32 bits of the record time take part, so this wraps where a
// signed difference could overflow.
constexpr std::uint32_t RelativeTime(std::int64_t recordSeconds, std::int32_t timeBase) {
  return static_cast<std::uint32_t>(recordSeconds) - static_cast<std::uint32_t>(timeBase);
}

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_COMPACT_RECORD_LAYOUT_HPP
