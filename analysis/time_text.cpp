/*
 * Writes UTC instants as ISO-8601 text ending in "Z", or as Unix seconds with three decimals.
 * Write rounds to milliseconds and picks the style; WriteIso then reuses the text of the last
 * minute, kept in the formatter, and formats the date again only when the minute changes. That
 * state changes while writing, so one formatter must not serve several threads at once.
 * FormatUtcSeconds stands apart and keeps nothing.
 */
#include "analysis/time_text.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "analysis/samples.hpp"
#include "analysis/summary_statistics.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kMillisPerMinute = 60'000;

// Milliseconds, rounded half up, without overflow at the ends of the range.
std::int64_t RoundToMillis(std::int64_t timeNs) {
  // Rounds down, then adds 1 if at least half a millisecond is left: 1,499,999 ns gives 1 and
  // 1,500,000 ns gives 2.
  return format::FloorDiv(timeNs, kNanosPerMilli) + (timeNs - format::FloorDiv(timeNs, kNanosPerMilli) * kNanosPerMilli >= kNanosPerMilli / 2);
}

// Writes exactly count digits with leading zeros and no terminator; digits beyond count are
// dropped.
char* PutDigits(char* out, unsigned value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + count;
}

}  // namespace

char* TimeFormatter::Write(std::int64_t timeNs, char* out) {
  const std::int64_t millis = RoundToMillis(timeNs);
  if (style_ == TimeStyle::kIso) return WriteIso(millis, out);
  const std::int64_t seconds = format::FloorDiv(millis, 1000);
  const auto fraction = static_cast<unsigned>(millis - seconds * 1000);
  // The limit is the whole buffer, so out must point at room for kLongestTimeText characters. The
  // terminator written here is overwritten by the point.
  const int written = std::snprintf(out, kLongestTimeText, "%lld", static_cast<long long>(seconds));
  out += written;
  *out++ = '.';
  return PutDigits(out, fraction, 3);
}

char* TimeFormatter::WriteIso(std::int64_t millis, char* out) {
  const std::int64_t minute = format::FloorDiv(millis, kMillisPerMinute);
  // cachedMinute_, minuteText_ and minuteLength_ belong together: changing one without the others
  // would put a wrong date on later times.
  if (minute != cachedMinute_) {
    cachedMinute_ = minute;
    using namespace std::chrono;
    const std::int64_t days = format::FloorDiv(minute, 1440);
    const year_month_day date{sys_days{std::chrono::days{days}}};
    const auto minuteOfDay = static_cast<unsigned>(minute - days * 1440);
    const int written = std::snprintf(minuteText_, sizeof minuteText_, "%04d-%02u-%02uT%02u:%02u:",
                                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                      static_cast<unsigned>(date.day()), minuteOfDay / 60, minuteOfDay % 60);
    minuteLength_ = written > 0 ? static_cast<std::size_t>(written) : 0;
  }
  std::memcpy(out, minuteText_, minuteLength_);
  out += minuteLength_;
  // Always below 60,000, so two digits hold the seconds. 67,045 ms is minute 1 with 7045 left,
  // "1970-01-01T00:01:07.045Z".
  const auto millisOfMinute = static_cast<unsigned>(millis - minute * kMillisPerMinute);
  out = PutDigits(out, millisOfMinute / 1000, 2);
  *out++ = '.';
  out = PutDigits(out, millisOfMinute % 1000, 3);
  *out++ = 'Z';
  return out;
}

std::string TimeFormatter::Text(std::int64_t timeNs) {
  char text[kLongestTimeText];
  // The end returned by Write sets the length, as the buffer holds no terminator there.
  return std::string(text, Write(timeNs, text));
}

std::string FormatUtcSeconds(std::int64_t seconds) {
  using namespace std::chrono;
  const std::int64_t days = format::FloorDiv(seconds, 86'400);
  const year_month_day date{sys_days{std::chrono::days{days}}};
  // Not negative even before 1970, because the days are rounded down. 90,061 s is day 1 with 3661
  // s left, "1970-01-02T01:01:01Z".
  const auto secondOfDay = static_cast<unsigned>(seconds - days * 86'400);
  char text[kLongestTimeText];
  const int written = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", static_cast<int>(date.year()),
                                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                    secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  return std::string(text, written > 0 ? static_cast<std::size_t>(written) : 0);
}

}  // namespace varnstead::analysis
