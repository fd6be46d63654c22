// The time of a log record: fourteen characters hhmmssffddmmyy, seven
// two-digit numbers (ff the hundredths), UTC, the year 2000 plus yy. No byte
// is checked: every one enters the two-digit formula, and fields outside
// their usual ranges carry over in the UTC conversion.
#ifndef VARNSTEAD_FORMAT_RECORD_TIME_HPP
#define VARNSTEAD_FORMAT_RECORD_TIME_HPP

#include <cstddef>
#include <cstdint>

#include "format/two_digit_number.hpp"
#include "format/utc_time.hpp"

namespace varnstead::format {

// Where the two-digit numbers lie within the time text.
namespace time_text {
inline constexpr std::size_t kHour = 0;
inline constexpr std::size_t kMinute = 2;
inline constexpr std::size_t kSecond = 4;
inline constexpr std::size_t kHundredths = 6;
inline constexpr std::size_t kDay = 8;
inline constexpr std::size_t kMonth = 10;
inline constexpr std::size_t kYear = 12;
inline constexpr std::size_t kDate = kDay;  // day, month and year, six bytes
inline constexpr std::size_t kDateSize = 6;
}  // namespace time_text

// The device writes the years 2000..2099 as their last two digits.
inline constexpr int kYearsFrom1900To2000 = 100;

constexpr int TimeTextNumber(const std::uint8_t* timeText, std::size_t at) {
  return DigitPairValue(timeText[at], timeText[at + 1]);
}

constexpr BrokenDownUtc RecordTimeFields(const std::uint8_t* timeText) {
  using namespace time_text;
  return {.yearsSince1900 = TimeTextNumber(timeText, kYear) + kYearsFrom1900To2000,
          .monthFromZero = TimeTextNumber(timeText, kMonth) - 1,
          .dayOfMonth = TimeTextNumber(timeText, kDay),
          .hour = TimeTextNumber(timeText, kHour),
          .minute = TimeTextNumber(timeText, kMinute),
          .second = TimeTextNumber(timeText, kSecond)};
}

// hour * 3600 + minute * 60 + second, as the fields give them.
constexpr int SecondOfDay(const std::uint8_t* timeText) {
  using namespace time_text;
  return TimeTextNumber(timeText, kHour) * 3600 + TimeTextNumber(timeText, kMinute) * 60 +
         TimeTextNumber(timeText, kSecond);
}

// The hundredths in 8-bit arithmetic: digits give 0..99, other bytes wrap.
constexpr std::uint8_t RecordHundredths(const std::uint8_t* timeText) {
  return static_cast<std::uint8_t>(TimeTextNumber(timeText, time_text::kHundredths));
}

// UTC seconds of the record time, or -1 where no time from 1970 through 3000
// results.
inline std::int64_t RecordSeconds(const std::uint8_t* timeText) noexcept {
  return UtcToSeconds(RecordTimeFields(timeText));
}

struct RecordTime {
  std::int64_t seconds;     // -1 when the digits give no representable time
  std::uint8_t hundredths;  // in 8-bit arithmetic
};

inline RecordTime DecodeRecordTime(const std::uint8_t* timeText) noexcept {
  return {RecordSeconds(timeText), RecordHundredths(timeText)};
}

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_RECORD_TIME_HPP
