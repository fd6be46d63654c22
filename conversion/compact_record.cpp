#include "conversion/compact_record.hpp"

#include <algorithm>

namespace varnstead::conversion {

void BuildCompactRecord(std::span<const std::uint8_t, kRecordSize> /*logRecord*/,
                        const std::uint8_t* /*nextSample*/,
                        const CompactParameters& /*parameters*/,
                        std::span<std::uint8_t, kCompactRecordSize> compactRecord) noexcept {
  std::fill(compactRecord.begin(), compactRecord.end(), std::uint8_t{0});
}

}  // namespace varnstead::conversion
