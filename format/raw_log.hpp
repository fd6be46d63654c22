// The raw log as the recording device writes it: a 512-byte header, then
// 160-byte records, then possibly the beginning of a record the device never
// finished. There is no magic number or count; the size alone tells how many
// records a log holds and whether it is usable at all.
#ifndef VARNSTEAD_FORMAT_RAW_LOG_HPP
#define VARNSTEAD_FORMAT_RAW_LOG_HPP

#include <cstddef>
#include <cstdint>
#include <optional>

#include "format/little_endian.hpp"

namespace varnstead::format {

inline constexpr std::size_t kHeaderSize = 512;
inline constexpr std::size_t kRecordSize = 160;

// Usable logs are 513 through 2,147,483,646 bytes long.
inline constexpr std::int64_t kSmallestUsableSize = kHeaderSize + 1;
inline constexpr std::int64_t kLargestUsableSize = 2'147'483'646;

// Byte offsets of the fields of one log record.
namespace log_record {
inline constexpr std::size_t kTimeText = 0;  // hhmmssffddmmyy, ASCII digits
inline constexpr std::size_t kTimeTextSize = 14;
inline constexpr std::size_t kMarkA = 14;
inline constexpr std::size_t kMarkB = 15;
inline constexpr std::size_t kMarkC = 16;
inline constexpr std::size_t kValueA = 17;  // four bytes, at an odd offset
inline constexpr std::size_t kValueB = 21;
inline constexpr std::size_t kShortA = 25;
inline constexpr std::size_t kShortB = 27;
inline constexpr std::size_t kShortC = 29;
inline constexpr std::size_t kBlockA = 31;  // six bytes no output carries
inline constexpr std::size_t kSamples = 37;
inline constexpr std::size_t kBlockB = 97;  // sixty bytes no output carries
inline constexpr std::size_t kTailBytes = 157;
inline constexpr std::size_t kTailBytesSize = 3;
}  // namespace log_record

// One three-axis sample: x, y, z as signed 16-bit little-endian values.
inline constexpr std::size_t kSampleSize = 6;
inline constexpr std::size_t kSamplesPerRecord = 10;
inline constexpr std::size_t kAxes = 3;

// Record offset of sample sampleIndex (0..9).
constexpr std::size_t SampleOffset(std::size_t sampleIndex) {
  return log_record::kSamples + kSampleSize * sampleIndex;
}

// The raw value of one axis (0 x, 1 y, 2 z) of the six sample bytes.
constexpr std::int16_t AxisValue(const std::uint8_t* sample, std::size_t axis) {
  return ReadInt16LE(sample + 2 * axis);
}

// File offset of record recordIndex.
constexpr std::uint64_t RecordFileOffset(std::uint64_t recordIndex) {
  return kHeaderSize + kRecordSize * recordIndex;
}

// What the size of a usable log says about its content.
struct LogShape {
  std::uint32_t wholeRecords;  // N
  std::uint32_t partialBytes;  // T, 0..159

  constexpr bool EndsInPartialRecord() const { return partialBytes > 0; }
};

// Empty for a size outside the usable range.
constexpr std::optional<LogShape> MeasureRawLog(std::int64_t size) {
  if (size < kSmallestUsableSize || size > kLargestUsableSize) return std::nullopt;
  const auto body = static_cast<std::uint64_t>(size) - kHeaderSize;
  return LogShape{static_cast<std::uint32_t>(body / kRecordSize),
                  static_cast<std::uint32_t>(body % kRecordSize)};
}

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_RAW_LOG_HPP
