/*
 * Packs one log record into its shorter output form with three fixed-size copies at layout
 * offsets, allocating nothing and checking nothing at run time, since the spans' types fix both
 * lengths.
 */
#include "conversion/full_record.hpp"

#include <cstring>

namespace varnstead::conversion {

using namespace format;

void BuildFullRecord(std::span<const std::uint8_t, kRecordSize> logRecord,
                     std::span<std::uint8_t, kFullRecordSize> fullRecord) noexcept {
  const std::uint8_t* in = logRecord.data();
  std::uint8_t* out = fullRecord.data();
  // This one copy spans several adjacent fields, so both layouts must keep them in the same order.
  std::memcpy(out + full_record::kTimeThroughShortC, in + log_record::kTimeText,
              full_record::kTimeThroughShortCSize);
  std::memcpy(out + full_record::kSamples, in + log_record::kSamples, full_record::kSamplesSize);
  std::memcpy(out + full_record::kTailBytes, in + log_record::kTailBytes,
              log_record::kTailBytesSize);
}

}  // namespace varnstead::conversion
