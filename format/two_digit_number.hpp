// The two-digit numbers of the log's texts (the record time, the header's
// start time), read as the device's software reads them.
#ifndef VARNSTEAD_FORMAT_TWO_DIGIT_NUMBER_HPP
#define VARNSTEAD_FORMAT_TWO_DIGIT_NUMBER_HPP

#include <cstdint>

namespace varnstead::format {

// 10 * first + second - 528 (528 is eleven times the code of "0"), the bytes
// taken as signed 8-bit characters and never checked, so any bytes give some
// number (-1936..869).
constexpr int DigitPairValue(std::uint8_t first, std::uint8_t second) {
  return 10 * static_cast<std::int8_t>(first) + static_cast<std::int8_t>(second) - 528;
}

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_TWO_DIGIT_NUMBER_HPP
