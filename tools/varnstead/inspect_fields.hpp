// The fields of raw logs and converted streams as `inspect` shows them,
// named after the engine's own names (timeText, markA, ..., extremeX,
// peakSample, peakIndex, pathMeasure, tailBytes, relativeTime, fraction).
// Copied fields are shown as the hex of their bytes in file order; samples
// as numbers, x0 y0 z0 for sample 0 through x9 y9 z9.
#ifndef VARNSTEAD_TOOL_INSPECT_FIELDS_HPP
#define VARNSTEAD_TOOL_INSPECT_FIELDS_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace varnstead_tool {

enum class StreamKind { RawLog, Full, Compact };

const char* KindName(StreamKind kind);
std::uint64_t RecordSizeOf(StreamKind kind);

// Numbers stay numbers in every format; texts are bytes (shown escaped or
// as UTF-8 of their Latin-1 reading).
using FieldValue = std::variant<std::int64_t, std::string>;

struct Field {
  std::string name;
  FieldValue value;
};

// The fields of record number `index` whose bytes are `record`. With a time
// base, a compact record's time is shown as well.
std::vector<Field> DecodeRecord(StreamKind kind, std::uint64_t index, std::span<const std::uint8_t> record,
                                std::optional<std::int32_t> timeBase);

std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_INSPECT_FIELDS_HPP
