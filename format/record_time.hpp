// The time of a log record: fourteen characters hhmmssffddmmyy, seven
// two-digit numbers (ff the hundredths), UTC, the year 2000 plus yy. No byte
// is checked: every one enters the two-digit formula, and fields outside
// their usual ranges carry over in the UTC conversion.
#ifndef VARNSTEAD_FORMAT_RECORD_TIME_HPP
#define VARNSTEAD_FORMAT_RECORD_TIME_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/raw_log.hpp"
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

// Whether the fourteen bytes are digits naming a real time of day on a real
// date, the only times the device writes. Any other comes from damaged
// bytes: the formula above still gives it a time (day 32 of June reads as
// July 2), but it says nothing of when the record was made.
constexpr bool IsRealTimeText(const std::uint8_t* timeText) {
  for (std::size_t i = 0; i < log_record::kTimeTextSize; ++i) {
    if (timeText[i] < '0' || timeText[i] > '9') return false;
  }
  using namespace time_text;
  const int year = 2000 + TimeTextNumber(timeText, kYear);
  const int month = TimeTextNumber(timeText, kMonth);
  const int day = TimeTextNumber(timeText, kDay);
  if (TimeTextNumber(timeText, kHour) > 23 || TimeTextNumber(timeText, kMinute) > 59 ||
      TimeTextNumber(timeText, kSecond) > 59 || month < 1 || month > 12 || day < 1) {
    return false;
  }
  constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= (month == 2 && leap ? 29 : kDaysInMonth[month - 1]);
}

struct RecordTime {
  std::int64_t seconds;     // -1 when the digits give no representable time
  std::uint8_t hundredths;  // in 8-bit arithmetic
};

inline RecordTime DecodeRecordTime(const std::uint8_t* timeText) noexcept {
  return {RecordSeconds(timeText), RecordHundredths(timeText)};
}

// RecordSeconds for records read in order, worked out afresh only when the
// time text changes beyond its hundredths: the day's start only when the
// date changes. The UTC conversion is linear in hour, minute and second, and
// the representable range runs from the start of a day to the end of one, so
// a time within a day whose start is representable is that start plus the
// second of the day; any other time goes through the whole conversion.
class RecordSecondsCache {
 public:
  std::int64_t Seconds(const std::uint8_t* timeText) noexcept {
    using namespace time_text;
    const std::uint8_t* date = timeText + kDate;
    const bool sameDate = haveCachedTime_ && std::memcmp(date, cachedDate_, kDateSize) == 0;
    if (sameDate && std::memcmp(timeText + kHour, cachedTimeOfDay_, kTimeOfDaySize) == 0) return cachedSeconds_;
    if (!sameDate) {
      std::memcpy(cachedDate_, date, kDateSize);
      BrokenDownUtc dayStart = RecordTimeFields(timeText);
      dayStart.hour = dayStart.minute = dayStart.second = 0;
      cachedDayStart_ = UtcToSeconds(dayStart);
    }
    std::memcpy(cachedTimeOfDay_, timeText + kHour, kTimeOfDaySize);
    haveCachedTime_ = true;
    const int secondOfDay = SecondOfDay(timeText);
    cachedSeconds_ = cachedDayStart_ >= 0 && secondOfDay >= 0 && secondOfDay < kSecondsPerDay
                         ? cachedDayStart_ + secondOfDay
                         : RecordSeconds(timeText);
    return cachedSeconds_;
  }

 private:
  static constexpr std::size_t kTimeOfDaySize = 6;  // hour, minute and second, from kHour
  std::uint8_t cachedDate_[time_text::kDateSize] = {};
  std::uint8_t cachedTimeOfDay_[kTimeOfDaySize] = {};
  bool haveCachedTime_ = false;
  std::int64_t cachedDayStart_ = -1;
  std::int64_t cachedSeconds_ = -1;
};

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_RECORD_TIME_HPP
