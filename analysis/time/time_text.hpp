// Times as every table writes them: ISO-8601 with milliseconds and the
// zone's offset at that instant, "+00:00" for UTC, never "Z"
// ("2015-06-01T08:00:00.120+00:00", "2021-03-28T03:00:00.000+01:00"), or
// UTC seconds with three decimals ("1433145600.120"), rounded to the nearest
// millisecond. One form for every instant, so that tables join on text. Written into a
// caller's buffer without allocating, fast enough for tens of millions of
// rows a second: the date and the time down to the minute (or the whole
// seconds) are worked out again only when they change.
#ifndef VARNSTEAD_ANALYSIS_TIME_TIME_TEXT_HPP
#define VARNSTEAD_ANALYSIS_TIME_TIME_TEXT_HPP

#include <cstdint>
#include <string>

#include "analysis/common/table.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

enum class TimeStyle { kIso, kUnixSeconds };

// At most this many characters for any time.
inline constexpr std::size_t kLongestTimeText = 40;

class TimeFormatter {
 public:
  explicit TimeFormatter(TimeStyle style) : style_(style) {}
  // ISO-8601 times in the zone's local time with its offset; UTC seconds
  // stay UTC seconds. Without a zone, UTC with "+00:00".
  TimeFormatter(TimeStyle style, const TimeZone& zone) : style_(style), zone_(zone), local_(true) {}

  // Writes the text at out (room for kLongestTimeText) and returns its end.
  char* Write(std::int64_t timeNs, char* out);
  std::string Text(std::int64_t timeNs);

 private:
  char* WriteIso(std::int64_t millis, char* out);

  TimeStyle style_;
  TimeZone zone_ = TimeZone::Utc();
  bool local_ = false;  // the zone's offsets change: look them up
  std::int64_t cachedOffsetNs_ = 0;
  std::string offsetText_ = "+00:00";  // for cachedOffsetNs_
  // "2015-06-01T08:00:" for the years 1000..9999.
  static constexpr std::size_t kMinuteTextLength = 17;
  std::int64_t cachedMinute_ = INT64_MIN;
  std::int64_t minuteStartMillis_ = 0;
  char minuteText_[kLongestTimeText] = {};  // "2015-06-01T08:00:"
  std::size_t minuteLength_ = 0;
  std::int64_t cachedSecond_ = INT64_MIN;
  char secondText_[kLongestTimeText] = {};  // "1433145600."
  std::size_t secondLength_ = 0;
};

// "2015-06-01" of a date counted in days since 1970-01-01.
std::string DateText(std::int64_t date);

// A table's cell of a date, and of an instant in the zone's local time.
Cell DateCell(std::int64_t date);
Cell TimeCell(std::int64_t utcNs, const TimeZone& zone);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_TIME_TIME_TEXT_HPP
