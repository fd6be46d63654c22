// What one conversion works in: the staging buffers of its records. Every
// conversion has its own, so any number of threads may convert at once.
#ifndef VARNSTEAD_CONVERSION_CONVERSION_CONTEXT_HPP
#define VARNSTEAD_CONVERSION_CONVERSION_CONTEXT_HPP

#include <array>
#include <cstdint>

#include "format/raw_log.hpp"

namespace varnstead::conversion {

using RecordBuffer = std::array<std::uint8_t, format::kRecordSize>;

// A record is used where it lies in the read buffer; only a record that two
// reads share is gathered into a staging buffer, and the current record is
// moved out of the read buffer before a refill would overwrite it.
struct ConversionContext {
  RecordBuffer currentRecord;
  RecordBuffer lookAhead;        // the record after the current one
  RecordBuffer companionRecord;  // the companion log's first record
};

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_CONVERSION_CONTEXT_HPP
