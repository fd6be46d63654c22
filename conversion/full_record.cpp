#include "conversion/full_record.hpp"

#include <cstring>

namespace varnstead::conversion {

void BuildFullRecord(std::span<const std::uint8_t, kRecordSize> logRecord,
                     std::span<std::uint8_t, kFullRecordSize> fullRecord) noexcept {
  const std::uint8_t* in = logRecord.data();
  std::uint8_t* out = fullRecord.data();
  std::memcpy(out + full_record::kTimeThroughShortC, in + log_record::kTimeText,
              log_record::kBlockA - log_record::kTimeText);
  std::memcpy(out + full_record::kSamples, in + log_record::kSamples,
              log_record::kBlockB - log_record::kSamples);
  std::memcpy(out + full_record::kTailBytes, in + log_record::kTailBytes,
              log_record::kTailBytesSize);
}

}  // namespace varnstead::conversion
