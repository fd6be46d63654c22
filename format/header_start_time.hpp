// The start time that the recording device writes into the text at the front
// of every log header: a 31-character field between the text's first
// backslash and its first comma, with the date and the time of day as
// two-digit numbers at fixed positions.
#ifndef VARNSTEAD_FORMAT_HEADER_START_TIME_HPP
#define VARNSTEAD_FORMAT_HEADER_START_TIME_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnstead::format {

inline constexpr std::size_t kStartTimeFieldLength = 31;

// Positions within the start-time field, counted from the character after
// the backslash. The others are not read.
namespace start_time_field {
inline constexpr std::size_t kYear = 4;  // within the century: 2000 plus this
inline constexpr std::size_t kMonth = 6;
inline constexpr std::size_t kDay = 8;
inline constexpr std::size_t kHour = 11;
inline constexpr std::size_t kMinute = 13;
inline constexpr std::size_t kSecond = 15;
}  // namespace start_time_field

// The header's text: its bytes up to the first NUL among them, or all of
// them. A log shorter than a header gives only the bytes it has.
std::string HeaderText(std::span<const std::uint8_t> headerBytes);

// What a header text says about its start time.
enum class StartTimeVerdict {
  kTime,              // seconds holds the start time
  kNoField,           // no backslash, no comma, or the comma first
  kWrongFieldLength,  // a field of any length but 31
  kYear2013,          // the year digits "13", never taken as a start time
  kUnrepresentable,   // the fields give no time from 1970 through 3000
};

struct HeaderStartTime {
  StartTimeVerdict verdict;
  std::optional<std::string> field;  // between the first backslash and the first comma
  // UTC seconds in full 64 bits; 0 for the refusals, -1 when unrepresentable.
  std::int64_t seconds;
};

// The digits are not checked: any byte enters the two-digit formula with its
// own code.
HeaderStartTime ReadHeaderStartTime(std::string_view headerText);

// The start time alone: 0 when the text holds no usable field, -1 when the
// fields give a time the UTC conversion cannot represent.
std::int64_t ParseHeaderStartTime(std::string headerText);

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_HEADER_START_TIME_HPP
