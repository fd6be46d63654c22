// The compact record built the plain way: every number computed afresh for
// each record, in the order the layout's rules give, with no table, no
// cached day and no vector lanes. It is the yardstick every fast path of the
// library's builder is held to, byte for byte.
#ifndef VARNSTEAD_TESTS_SUPPORT_REFERENCE_COMPACT_RECORD_HPP
#define VARNSTEAD_TESTS_SUPPORT_REFERENCE_COMPACT_RECORD_HPP

#include <cstdint>
#include <span>

#include "conversion/compact_record.hpp"
#include "format/compact_record_layout.hpp"
#include "format/raw_log.hpp"

namespace varnstead::testing {

// nextSample points to the six bytes of the sample that follows the record's
// tenth, or is null when there is none and the path measure covers nine
// steps.
void ReferenceCompactRecord(std::span<const std::uint8_t, format::kRecordSize> logRecord,
                            const std::uint8_t* nextSample, const conversion::CompactParameters& parameters,
                            std::span<std::uint8_t, format::kCompactRecordSize> compactRecord) noexcept;

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_REFERENCE_COMPACT_RECORD_HPP
