// The compact record: the record's time relative to the caller's time base,
// its status fields, and a 15-byte summary in place of the ten samples.
#ifndef VARNSTEAD_CONVERSION_COMPACT_RECORD_HPP
#define VARNSTEAD_CONVERSION_COMPACT_RECORD_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "conversion/raw_log.hpp"

namespace varnstead::conversion {

inline constexpr std::size_t kCompactRecordSize = 41;

// The numbers a compact conversion takes from its caller.
struct CompactParameters {
  double sampleOffset;
  double sampleScale;
  std::int32_t timeBase;
  std::int32_t pathCeiling;  // compared as an unsigned 32-bit number
  double pathScale;
};

// nextSample points to the six bytes of the sample that follows the record's
// tenth (from the following record or the companion log), or is null when
// there is none and the path measure covers nine steps.
void BuildCompactRecord(std::span<const std::uint8_t, kRecordSize> logRecord,
                        const std::uint8_t* nextSample,
                        const CompactParameters& parameters,
                        std::span<std::uint8_t, kCompactRecordSize> compactRecord) noexcept;

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_COMPACT_RECORD_HPP
