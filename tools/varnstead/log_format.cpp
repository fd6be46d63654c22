#include "log_format.hpp"

#include "utc_text.hpp"

namespace varnstead_tool::log_format {

std::int64_t TwoDigitNumber(std::uint8_t first, std::uint8_t second) {
  return 10 * std::int64_t{static_cast<std::int8_t>(first)} + std::int64_t{static_cast<std::int8_t>(second)} - 528;
}

std::optional<Shape> MeasureRawLog(std::uint64_t size) {
  if (size < kSmallestLog || size > kLargestLog) return std::nullopt;
  const std::uint64_t body = size - kHeaderSize;
  return Shape{body / kRecordSize, body % kRecordSize};
}

std::optional<Shape> MeasureStream(std::uint64_t size, std::uint64_t recordSize) {
  if (size <= kHeaderSize) return std::nullopt;
  const std::uint64_t body = size - kHeaderSize;
  if (body % recordSize > 1) return std::nullopt;
  return Shape{body / recordSize, body % recordSize};
}

std::int16_t ReadInt16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

std::uint32_t ReadUint32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

RecordTime ReadRecordTime(std::span<const std::uint8_t, raw::kTimeTextSize> timeText) {
  UtcFields fields;
  fields.hour = TwoDigitNumber(timeText[0], timeText[1]);
  fields.minute = TwoDigitNumber(timeText[2], timeText[3]);
  fields.second = TwoDigitNumber(timeText[4], timeText[5]);
  fields.day = TwoDigitNumber(timeText[8], timeText[9]);
  fields.monthFrom0 = TwoDigitNumber(timeText[10], timeText[11]) - 1;
  fields.yearsSince1900 = TwoDigitNumber(timeText[12], timeText[13]) + 100;
  RecordTime time;
  time.seconds = CarriedUtcSeconds(fields);
  time.fraction = static_cast<std::uint8_t>(10 * timeText[6] + timeText[7] - 528);
  return time;
}

}  // namespace varnstead_tool::log_format
