// The full record: a log record without the two blocks that no output
// carries, every other byte unchanged and in its order, in three runs.
#ifndef VARNSTEAD_FORMAT_FULL_RECORD_LAYOUT_HPP
#define VARNSTEAD_FORMAT_FULL_RECORD_LAYOUT_HPP

#include <cstddef>

#include "format/raw_log.hpp"

namespace varnstead::format {

inline constexpr std::size_t kFullRecordSize = 94;

// Byte offsets of the runs of a full record. The fields of the first run
// (timeText through shortC) lie at their log record offsets.
namespace full_record {
inline constexpr std::size_t kTimeThroughShortC = 0;  // log record bytes 0..30
inline constexpr std::size_t kTimeThroughShortCSize = log_record::kBlockA - log_record::kTimeText;
inline constexpr std::size_t kSamples = 31;           // log record bytes 37..96
inline constexpr std::size_t kSamplesSize = log_record::kBlockB - log_record::kSamples;
inline constexpr std::size_t kTailBytes = 91;         // log record bytes 157..159
}  // namespace full_record

static_assert(full_record::kSamples == full_record::kTimeThroughShortC + full_record::kTimeThroughShortCSize);
static_assert(full_record::kTailBytes == full_record::kSamples + full_record::kSamplesSize);
static_assert(full_record::kTailBytes + log_record::kTailBytesSize == kFullRecordSize);

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_FULL_RECORD_LAYOUT_HPP
