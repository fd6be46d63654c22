// Broken-down UTC time to seconds since 1970-01-01T00:00:00Z, with no time
// zone or daylight saving. Fields outside their usual ranges carry into the
// next larger unit in either direction: month -1 is December of the year
// before, day 0 the last day of the month before, second 60 the next minute.
// Portable code of our own, the same on every platform.
#ifndef VARNSTEAD_PLATFORM_UTC_TIME_HPP
#define VARNSTEAD_PLATFORM_UTC_TIME_HPP

#include <cstdint>

namespace varnstead::platform {

struct BrokenDownUtc {
  int yearsSince1900;
  int monthFromZero;  // 0 for January
  int dayOfMonth;     // 1 for the first
  int hour;
  int minute;
  int second;
};

// The first moment no conversion represents: 3001-01-01T00:00:00Z.
inline constexpr std::int64_t kLatestRepresentableUtc = 32'535'215'999;  // 3000-12-31T23:59:59Z

// Seconds since 1970-01-01T00:00:00Z, or -1 for a time before it or after
// 3000-12-31T23:59:59Z. Defined for every field value an int holds.
std::int64_t UtcToSeconds(const BrokenDownUtc& time) noexcept;

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_UTC_TIME_HPP
