// The conversion's process-wide buffers: the record being converted, the one
// after it, and one build area per output record kind. They are zero at load
// and outlive every call; within a call each is written before it is read, so
// no result depends on what an earlier conversion left in them.
#ifndef VARNSTEAD_CONVERSION_CONVERSION_BUFFERS_HPP
#define VARNSTEAD_CONVERSION_CONVERSION_BUFFERS_HPP

#include <array>
#include <cstdint>

#include "conversion/compact_record.hpp"
#include "conversion/full_record.hpp"
#include "format/compact_record_layout.hpp"
#include "format/full_record_layout.hpp"
#include "format/raw_log.hpp"

namespace varnstead::conversion {

using RecordBuffer = std::array<std::uint8_t, format::kRecordSize>;

struct ConversionBuffers {
  RecordBuffer currentRecord;
  RecordBuffer lookAhead;  // LookAheadBuffer
  std::array<std::uint8_t, format::kFullRecordSize> fullBuildArea;
  std::array<std::uint8_t, format::kCompactRecordSize> compactBuildArea;
};

// The one set of buffers of the process. Conversions must not overlap.
ConversionBuffers& ProcessConversionBuffers() noexcept;

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_CONVERSION_BUFFERS_HPP
