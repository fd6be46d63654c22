// Broken-down UTC time to seconds since 1970-01-01T00:00:00Z, with no time
// zone or daylight saving. Fields outside their usual ranges carry into the
// next larger unit in either direction: month -1 is December of the year
// before, day 0 the last day of the month before, second 60 the next minute.
// Our own arithmetic, the same on every platform, so that every build
// gives the same seconds for the same digits.
#ifndef VARNSTEAD_FORMAT_UTC_TIME_HPP
#define VARNSTEAD_FORMAT_UTC_TIME_HPP

#include <cstdint>

namespace varnstead::format {

struct BrokenDownUtc {
  int yearsSince1900;
  int monthFromZero;  // 0 for January
  int dayOfMonth;     // 1 for the first
  int hour;
  int minute;
  int second;
};

// The last moment the conversion represents: 3000-12-31T23:59:59Z.
inline constexpr std::int64_t kLatestRepresentableUtc = 32'535'215'999;

inline constexpr std::int64_t kSecondsPerDay = 86'400;

// value / divisor rounded towards minus infinity, for a positive divisor.
constexpr std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor < 0) ? quotient - 1 : quotient;
}

// Seconds since 1970-01-01T00:00:00Z, or -1 for a time before it or after
// 3000-12-31T23:59:59Z. Defined for every field value an int holds.
std::int64_t UtcToSeconds(const BrokenDownUtc& time) noexcept;

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_UTC_TIME_HPP
