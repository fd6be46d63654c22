// The full record: a log record without the two blocks that no output
// carries, every other byte unchanged and in its order.
#ifndef VARNSTEAD_CONVERSION_FULL_RECORD_HPP
#define VARNSTEAD_CONVERSION_FULL_RECORD_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "conversion/raw_log.hpp"

namespace varnstead::conversion {

inline constexpr std::size_t kFullRecordSize = 94;

// Byte offsets of the runs of a full record.
namespace full_record {
inline constexpr std::size_t kTimeThroughShortC = 0;  // log record bytes 0..30
inline constexpr std::size_t kSamples = 31;           // log record bytes 37..96
inline constexpr std::size_t kTailBytes = 91;         // log record bytes 157..159
}  // namespace full_record

void BuildFullRecord(std::span<const std::uint8_t, kRecordSize> logRecord,
                     std::span<std::uint8_t, kFullRecordSize> fullRecord) noexcept;

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_FULL_RECORD_HPP
