// The stream a conversion gives: the log's 512 header bytes unchanged, one
// output record per whole log record, and one marker byte when the log ends
// in a partial record.
#ifndef VARNSTEAD_FORMAT_CONVERTED_STREAM_HPP
#define VARNSTEAD_FORMAT_CONVERTED_STREAM_HPP

#include <cstddef>
#include <cstdint>
#include <optional>

#include "format/raw_log.hpp"

namespace varnstead::format {

// The byte that ends a stream whose log ends in a partial record: ASCII "1".
inline constexpr std::uint8_t kPartialRecordMarker = 0x31;

// The length of the stream of a log of this shape, at recordSize bytes per
// output record.
constexpr std::uint64_t ConvertedStreamSize(const LogShape& shape, std::size_t recordSize) {
  return kHeaderSize + std::uint64_t{recordSize} * shape.wholeRecords +
         (shape.EndsInPartialRecord() ? 1 : 0);
}

// What a stream's length says, read back: its records and whether the
// marker ends it.
struct StreamShape {
  std::uint64_t wholeRecords;
  bool endsInMarker;
};

// Empty for a length that no stream of recordSize-byte records has.
constexpr std::optional<StreamShape> MeasureConvertedStream(std::uint64_t size, std::size_t recordSize) {
  if (size <= kHeaderSize) return std::nullopt;
  const std::uint64_t body = size - kHeaderSize;
  if (body % recordSize > 1) return std::nullopt;
  return StreamShape{body / recordSize, body % recordSize == 1};
}

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_CONVERTED_STREAM_HPP
