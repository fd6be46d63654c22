// The numbers of the recording start: signed 32-bit UTC seconds, a value
// for "no log gave one", and the moment after which a start is plausible.
#ifndef VARNSTEAD_FORMAT_RECORDING_START_HPP
#define VARNSTEAD_FORMAT_RECORDING_START_HPP

#include <cstdint>

namespace varnstead::format {

// The result when no log gives a start time (0x7FFFFFFF).
inline constexpr std::int32_t kNoRecordingStart = 2'147'483'647;
// 2014-01-01T00:00:00Z: a recording start at or before it is not trusted to
// end the scan.
inline constexpr std::int32_t kPlausibleStartsAfter = 1'388'534'400;

// A header's 64-bit start time as the recording start counts it: its low 32
// bits read as a signed number.
constexpr std::int32_t NarrowStartTime(std::int64_t seconds) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
}

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_RECORDING_START_HPP
