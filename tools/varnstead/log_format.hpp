// The bytes as the tool shows them: the raw log's record layout, the record
// time, and the layouts of the two converted streams. The engine is silent
// about why it refused a log and has no decoder for people, so the tool
// decodes for itself, with the engine's own size rule, two-digit numbers and
// UTC conversion.
#ifndef VARNSTEAD_TOOL_LOG_FORMAT_HPP
#define VARNSTEAD_TOOL_LOG_FORMAT_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varnstead_tool::log_format {

inline constexpr std::uint64_t kHeaderSize = 512;
inline constexpr std::uint64_t kRecordSize = 160;
inline constexpr std::uint64_t kFullRecordSize = 94;
inline constexpr std::uint64_t kCompactRecordSize = 41;
inline constexpr std::uint8_t kPartialMarker = 0x31;
inline constexpr int kSamplesPerRecord = 10;

// Offsets inside a raw log record.
namespace raw {
inline constexpr std::size_t kTimeText = 0;  // 14 digits hhmmssffddmmyy
inline constexpr std::size_t kTimeTextSize = 14;
inline constexpr std::size_t kMarkA = 14, kMarkB = 15, kMarkC = 16;
inline constexpr std::size_t kValueA = 17, kValueB = 21;
inline constexpr std::size_t kShortA = 25, kShortB = 27, kShortC = 29;
inline constexpr std::size_t kSamples = 37;
inline constexpr std::size_t kTailBytes = 157;
}  // namespace raw

// Offsets inside a full record: the raw record less its two unused blocks.
namespace full {
inline constexpr std::size_t kSamples = 31;
inline constexpr std::size_t kTailBytes = 91;
}  // namespace full

// Offsets inside a compact record.
namespace compact {
inline constexpr std::size_t kRelativeTime = 0, kFraction = 4;
inline constexpr std::size_t kMarkA = 5, kMarkB = 6, kMarkC = 7;
inline constexpr std::size_t kValueA = 8, kValueB = 12;
inline constexpr std::size_t kShortA = 16, kShortB = 18, kShortC = 20;
inline constexpr std::size_t kExtremeX = 22, kExtremeY = 24, kExtremeZ = 26;
inline constexpr std::size_t kPeakSample = 28, kPeakIndex = 34, kPathMeasure = 35;
inline constexpr std::size_t kTailBytes = 38;
}  // namespace compact

struct Shape {
  std::uint64_t wholeRecords = 0;
  std::uint64_t partialBytes = 0;  // raw log: the unfinished record; stream: 1 for the marker
};

// A raw log is usable only from 513 to 2,147,483,646 bytes.
std::optional<Shape> MeasureRawLog(std::uint64_t size);

// A converted stream: the header, whole records of recordSize bytes and at
// most the one marker byte.
std::optional<Shape> MeasureStream(std::uint64_t size, std::uint64_t recordSize);

std::int16_t ReadInt16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t ReadUint32(std::span<const std::uint8_t> bytes, std::size_t at);

struct RecordTime {
  std::int64_t seconds = -1;  // -1 when the digits give no representable time
  std::uint8_t fraction = 0;  // the two digits after the seconds, in 8-bit arithmetic
};

RecordTime ReadRecordTime(std::span<const std::uint8_t, raw::kTimeTextSize> timeText);

}  // namespace varnstead_tool::log_format

#endif  // VARNSTEAD_TOOL_LOG_FORMAT_HPP
