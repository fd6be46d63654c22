// The full record: a log record without the two blocks that no output
// carries, every other byte unchanged and in its order.
#ifndef VARNSTEAD_CONVERSION_FULL_RECORD_HPP
#define VARNSTEAD_CONVERSION_FULL_RECORD_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "format/full_record_layout.hpp"
#include "format/raw_log.hpp"

namespace varnstead::conversion {

void BuildFullRecord(std::span<const std::uint8_t, format::kRecordSize> logRecord,
                     std::span<std::uint8_t, format::kFullRecordSize> fullRecord) noexcept;

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_FULL_RECORD_HPP
