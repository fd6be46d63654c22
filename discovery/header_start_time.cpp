#include "discovery/header_start_time.hpp"

#include <string_view>

#include "conversion/raw_log.hpp"
#include "platform/utc_time.hpp"

namespace varnstead::discovery {
namespace {

// Positions within the start-time field, counted from the character after
// the backslash.
constexpr std::size_t kYear = 4;
constexpr std::size_t kMonth = 6;
constexpr std::size_t kDay = 8;
constexpr std::size_t kHour = 11;
constexpr std::size_t kMinute = 13;
constexpr std::size_t kSecond = 15;

// The device writes the years 2000..2099 as their last two digits.
constexpr int kYearsFrom1900To2000 = 100;

// The two-digit number starting at position. Non-digits are not refused: they
// take part with their codes.
int TwoDigitNumber(std::string_view field, std::size_t position) {
  return conversion::DigitPairValue(static_cast<unsigned char>(field[position]),
                                    static_cast<unsigned char>(field[position + 1]));
}

}  // namespace

std::int64_t ParseHeaderStartTime(std::string headerText) {
  const std::size_t backslash = headerText.find('\\');
  const std::size_t comma = headerText.find(',');
  if (backslash == std::string::npos || comma == std::string::npos || comma < backslash) return 0;
  const std::string_view field = std::string_view(headerText).substr(backslash + 1, comma - backslash - 1);
  if (field.size() != kStartTimeFieldLength) return 0;
  // Logs stamped 2013 are never taken as a start time.
  if (field[kYear] == '1' && field[kYear + 1] == '3') return 0;

  const platform::BrokenDownUtc start{
      .yearsSince1900 = TwoDigitNumber(field, kYear) + kYearsFrom1900To2000,
      .monthFromZero = TwoDigitNumber(field, kMonth) - 1,
      .dayOfMonth = TwoDigitNumber(field, kDay),
      .hour = TwoDigitNumber(field, kHour),
      .minute = TwoDigitNumber(field, kMinute),
      .second = TwoDigitNumber(field, kSecond),
  };
  return platform::UtcToSeconds(start);
}

}  // namespace varnstead::discovery
