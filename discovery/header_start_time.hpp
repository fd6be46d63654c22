// The start time that the recording device writes into the text at the front
// of every log header: a 31-character field between the text's first
// backslash and its first comma, with the date and the time of day as
// two-digit numbers at fixed positions.
#ifndef VARNSTEAD_DISCOVERY_HEADER_START_TIME_HPP
#define VARNSTEAD_DISCOVERY_HEADER_START_TIME_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnstead::discovery {

inline constexpr std::size_t kStartTimeFieldLength = 31;

// UTC seconds of the start time in headerText (the header's bytes up to its
// first NUL), in full 64 bits. 0 when the text holds no usable field: no
// backslash, no comma, a comma before the backslash, a field of any length
// but 31, or the year digits "13". -1 when the fields give a time the UTC
// conversion cannot represent. The digits are not checked: any byte enters
// the two-digit formula with its own code.
std::int64_t ParseHeaderStartTime(std::string headerText);

}  // namespace varnstead::discovery

#endif  // VARNSTEAD_DISCOVERY_HEADER_START_TIME_HPP
