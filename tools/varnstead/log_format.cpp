/*
 * Measures logs and streams by their size alone and decodes numbers and record times from their
 * bytes. The functions share no state, and a size that does not fit the rules gives an empty
 * optional. Reads are at fixed offsets, so the caller must supply enough bytes.
 */
#include "log_format.hpp"

#include <limits>

#include "format/raw_log.hpp"
#include "format/two_digit_number.hpp"
#include "format/utc_time.hpp"

namespace varnstead_tool::log_format {

using varnstead::format::DigitPairValue;

std::optional<Shape> MeasureRawLog(std::uint64_t size) {
  // No file of more than 2^63 bytes exists, and none is a usable log.
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  const auto shape = varnstead::format::MeasureRawLog(static_cast<std::int64_t>(size));
  if (!shape) return std::nullopt;
  return Shape{shape->wholeRecords, shape->partialBytes};
}

// recordSize must not be zero. For full records, 701 bytes leave a body of 189: two records of 94
// and one marker byte. A header alone is refused, and the marker's value is not looked at.
std::optional<Shape> MeasureStream(std::uint64_t size, std::uint64_t recordSize) {
  if (size <= kHeaderSize) return std::nullopt;
  const std::uint64_t body = size - kHeaderSize;
  if (body % recordSize > 1) return std::nullopt;
  return Shape{body / recordSize, body % recordSize};
}

std::int16_t ReadInt16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would reach
// the sign bit.
std::uint32_t ReadUint32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

RecordTime ReadRecordTime(std::span<const std::uint8_t, raw::kTimeTextSize> timeText) {
  const auto number = [timeText](std::size_t at) { return DigitPairValue(timeText[at], timeText[at + 1]); };
  // Offsets follow hhmmssffddmmyy, so the year is at 12. Digits 24 give 124 years since 1900,
  // which is 2024, and month 01 becomes 0.
  const varnstead::format::BrokenDownUtc fields{.yearsSince1900 = number(12) + 100,
                                                  .monthFromZero = number(10) - 1,
                                                  .dayOfMonth = number(8),
                                                  .hour = number(0),
                                                  .minute = number(2),
                                                  .second = number(4)};
  RecordTime time;
  time.seconds = varnstead::format::UtcToSeconds(fields);
  // Set whether or not the seconds could be worked out, and cut to the low 8 bits.
  time.fraction = static_cast<std::uint8_t>(number(6));
  return time;
}

}  // namespace varnstead_tool::log_format
