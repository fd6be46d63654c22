/*
 * Writes instants as ISO-8601 text with an offset, or as Unix seconds, into a caller's buffer, and
 * builds table cells from them. Write rounds to milliseconds first and splits afterwards, so a
 * carry reaches the minute, the hour and the date. The formatter keeps its last offset, minute and
 * second as text and reuses them while they still apply, which pays off for times in order. Since
 * writing changes these caches, threads must not share a formatter without a lock.
 */
#include "analysis/time/time_text.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "analysis/common/summary_statistics.hpp"
#include "analysis/time/time_units.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kMillisPerMinute = 60'000;

// Milliseconds, rounded half up, without overflow at the ends of the range.
std::int64_t RoundToMillis(std::int64_t timeNs) {
  const std::int64_t millis = format::FloorDiv(timeNs, kNanosPerMilli);
  // The remainder after FloorDiv is not negative, so halves go up on both sides of zero: 1,500,000
  // ns gives 2 and -1,500,000 ns gives -1.
  return millis + (timeNs - millis * kNanosPerMilli >= kNanosPerMilli / 2);
}

// "00" .. "99".
struct DigitPairs {
  // The pair for n starts at 2 * n, so 47 is read from bytes 94 and 95; there is no terminator.
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// Seconds of the minute and milliseconds: "SS.mmm".
char* PutSecondsAndMillis(char* out, unsigned millisOfMinute) {
  const unsigned seconds = millisOfMinute / 1000, millis = millisOfMinute % 1000;
  std::memcpy(out, kDigitPairs.text + 2 * seconds, 2);
  out[2] = '.';
  out[3] = static_cast<char>('0' + millis / 100);
  std::memcpy(out + 4, kDigitPairs.text + 2 * (millis % 100), 2);
  return out + 6;
}

// Fills from the right, so short values get leading zeros: 45 with a count of 3 gives "045".
char* PutDigits(char* out, unsigned value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + count;
}

}  // namespace

char* TimeFormatter::Write(std::int64_t timeNs, char* out) {
  if (style_ == TimeStyle::kIso) {
    std::int64_t localNs = timeNs;
    if (local_) {
      const std::int64_t offsetNs = zone_.OffsetNs(timeNs);
      // The cached offset starts at 0 with the text "+00:00", so the pair matches before the first
      // lookup. Both must change together.
      if (offsetNs != cachedOffsetNs_) {
        cachedOffsetNs_ = offsetNs;
        offsetText_ = OffsetText(offsetNs);
      }
      localNs = LocalTimeNs(zone_, timeNs);
    }
    // Rounding before the split turns 08:00:59.9996 into 08:01:00.000 instead of a 60th second.
    out = WriteIso(RoundToMillis(localNs), out);
    std::memcpy(out, offsetText_.data(), offsetText_.size());
    return out + offsetText_.size();
  }
  const std::int64_t millis = RoundToMillis(timeNs);
  const std::int64_t seconds = format::FloorDiv(millis, 1000);
  if (seconds != cachedSecond_) {
    cachedSecond_ = seconds;
    const int written = std::snprintf(secondText_, sizeof secondText_, "%lld.", static_cast<long long>(seconds));
    secondLength_ = written > 0 ? static_cast<std::size_t>(written) : 0;
  }
  std::memcpy(out, secondText_, secondLength_);
  return PutDigits(out + secondLength_, static_cast<unsigned>(millis - seconds * 1000), 3);
}

char* TimeFormatter::WriteIso(std::int64_t millis, char* out) {
  // Within the minute already written out: no division.
  const std::int64_t intoMinute = millis - minuteStartMillis_;
  // The length check also rejects the first call: minuteStartMillis_ starts at 0, which would
  // otherwise match the first minute of 1970 while minuteText_ is still empty.
  if (intoMinute >= 0 && intoMinute < kMillisPerMinute && minuteLength_ == kMinuteTextLength) {
    std::memcpy(out, minuteText_, kMinuteTextLength);
    return PutSecondsAndMillis(out + kMinuteTextLength, static_cast<unsigned>(intoMinute));
  }
  const std::int64_t minute = format::FloorDiv(millis, kMillisPerMinute);
  if (minute != cachedMinute_) {
    minuteStartMillis_ = minute * kMillisPerMinute;
    cachedMinute_ = minute;
    using namespace std::chrono;
    // Minute 1441 is day 1, minute 1, "1970-01-02T00:01:"; minute -1 is day -1, minute 1439,
    // "1969-12-31T23:59:".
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
  return PutSecondsAndMillis(out, static_cast<unsigned>(millis - minute * kMillisPerMinute));
}

std::string TimeFormatter::Text(std::int64_t timeNs) {
  char text[kLongestTimeText];
  // Write adds no terminator, so the string is built from the start and the returned end.
  return std::string(text, Write(timeNs, text));
}

std::string DateText(std::int64_t date) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{date}}};
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

Cell DateCell(std::int64_t date) { return Cell::Date(date, DateText(date)); }

Cell TimeCell(std::int64_t utcNs, const TimeZone& zone) {
  // The cell gets the instant in UTC beside its offset; only the text is shifted to local time.
  // The formatter is new for each call, so its caches do not carry over to the next cell.
  return Cell::Time(utcNs, zone.OffsetNs(utcNs), TimeFormatter(TimeStyle::kIso, zone).Text(utcNs));
}

}  // namespace varnstead::analysis
