/*
 * Converts between UTC text and whole seconds or nanoseconds since 1970. The parsers check the
 * layout first, then the ranges of the fields, and compute only after that, answering bad input
 * with an empty optional instead of an exception. ParseUtc takes UTC dates and times in whole
 * seconds; ParseUtcNs adds plain second counts, fractions and zone offsets; ParseTimeBase takes a
 * count or ParseUtc's text and narrows it to 32 bits. No state is kept between calls.
 */
#include "utc_text.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "format/utc_time.hpp"

namespace varnstead_tool {
namespace {

using varnstead::format::FloorDiv;
using varnstead::format::kSecondsPerDay;

// Days since 1970-01-01, which is day 0; 1970-01-02 gives 1 and earlier dates are negative. The
// date must exist, which both callers make sure of with ok() beforehand.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month},
                            std::chrono::day{day}};
  return sys_days{date}.time_since_epoch().count();
}

// Reads exactly count digits starting at the given place, and answers false rather than reading
// past the end. After a failure value may hold part of a number, so it counts only when the answer
// is true.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Whole seconds whose nanoseconds (with any fraction) fit in 64 bits.
constexpr std::int64_t kMostSecondsInNanos = 9'223'372'035;

// Reads up to nine digits of a fraction of a second at text's start, as
// nanoseconds; what follows is left in text.
std::optional<std::int64_t> ReadFractionNs(std::string_view& text) {
  std::int64_t ns = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (digits == 9) return std::nullopt;  // finer than a nanosecond
    ns = ns * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  // Fills up to nine digits: "25" was read as 25 and is multiplied by ten seven times, giving
  // 250,000,000 ns, a quarter of a second.
  for (std::size_t unit = digits; unit < 9; ++unit) ns *= 10;
  text.remove_prefix(digits);
  return ns;
}

// [-+]SECONDS[.FRACTION]
std::optional<std::int64_t> ParseSecondsNs(std::string_view text) {
  // The sign is remembered and taken off here, and applied at the end to seconds and fraction
  // together: "-1.5" becomes -1,500,000,000 and not -500,000,000.
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc{} || end == text.data() || seconds > kMostSecondsInNanos) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  std::int64_t fraction = 0;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    const auto read = ReadFractionNs(text);
    if (!read) return std::nullopt;
    fraction = *read;
  }
  // Anything left over makes the text no plain number. ParseUtcNs relies on this: of "2024-05-01"
  // only 2024 is read here, and the rest sends it on to be read as a date.
  if (!text.empty()) return std::nullopt;
  // The largest seconds let through with nine nines as fraction give 9,223,372,035,999,999,999,
  // still below the 64-bit limit of 9,223,372,036,854,775,807.
  const std::int64_t ns = seconds * kNanosPerSecond + fraction;
  return negative ? -ns : ns;
}

// "Z", "+HH:MM", "+HHMM" or "+HH" (or "-"), as seconds to subtract from the
// local time; nothing at all is UTC.
std::optional<std::int64_t> ParseZoneSeconds(std::string_view text) {
  if (text.empty() || text == "Z") return 0;
  if (text.front() != '+' && text.front() != '-') return std::nullopt;
  const int sign = text.front() == '-' ? -1 : 1;
  int hours = 0, minutes = 0;
  if (!ReadDigits(text, 1, 2, hours)) return std::nullopt;
  // The length picks the form: six characters for "+05:30", five for "+0530", three for "+05".
  // Other lengths are refused.
  if (text.size() == 6 && text[3] == ':') {
    if (!ReadDigits(text, 4, 2, minutes)) return std::nullopt;
  } else if (text.size() == 5) {
    if (!ReadDigits(text, 3, 2, minutes)) return std::nullopt;
  } else if (text.size() != 3) {
    return std::nullopt;
  }
  if (hours > 23 || minutes > 59) return std::nullopt;
  // "+02:00" gives 7,200, and subtracting it turns 12:00 local time into 10:00 UTC; "-0530" gives
  // -19,800, so subtracting it moves the time later.
  return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

// -1 lies outside 0..99, which the longer form takes as no hundredths to write.
std::string FormatUtc(std::int64_t seconds) { return FormatUtc(seconds, -1); }

std::string FormatUtc(std::int64_t seconds, int hundredths) {
  using namespace std::chrono;
  // Rounded down, not towards zero, so that the second of the day is never negative: -1 gives day
  // -1 and second 86,399, written as 1969-12-31T23:59:59Z.
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  char text[48];
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", int{date.year()},
                             unsigned{date.month()}, unsigned{date.day()}, static_cast<int>(secondOfDay / 3600),
                             static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
  if (hundredths >= 0 && hundredths <= 99) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%02d", hundredths);
  }
  return std::string(text, static_cast<std::size_t>(length)) + "Z";
}

std::optional<std::int64_t> ParseUtc(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length is tested before the dashes are looked at, as the first four digits alone do not
  // prove that places 4 and 7 exist.
  if (!ReadDigits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !ReadDigits(text, 5, 2, month) ||
      text[7] != '-' || !ReadDigits(text, 8, 2, day)) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(10);
  // A date alone, or one followed by "Z", skips the time and means midnight.
  if (!rest.empty() && rest != "Z") {
    // Nine characters are the separator and HH:MM:SS; unlike in ParseUtcNs, the seconds must be
    // there.
    if (rest.size() < 9 || (rest[0] != 'T' && rest[0] != ' ') || !ReadDigits(rest, 1, 2, hour) ||
        rest[3] != ':' || !ReadDigits(rest, 4, 2, minute) || rest[6] != ':' || !ReadDigits(rest, 7, 2, second)) {
      return std::nullopt;
    }
    rest.remove_prefix(9);
    if (!rest.empty() && rest != "Z") return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // ReadDigits lets through any two digits, so the calendar is checked here: 2024-02-29 passes,
  // 2023-02-29 does not. A leap second written as 60 is refused.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kSecondsPerDay +
         hour * 3600 + minute * 60 + second;
}

std::optional<std::int64_t> ParseUtcNs(std::string_view text) {
  // A number is tried first, so "2024" means 2,024 seconds after 1970 and not a year.
  if (const auto seconds = ParseSecondsNs(text)) return seconds;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !ReadDigits(text, 5, 2, month) ||
      text[7] != '-' || !ReadDigits(text, 8, 2, day)) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(10);
  std::int64_t fractionNs = 0;
  if (!rest.empty() && (rest[0] == 'T' || rest[0] == ' ')) {
    if (rest.size() < 6 || !ReadDigits(rest, 1, 2, hour) || rest[3] != ':' || !ReadDigits(rest, 4, 2, minute)) {
      return std::nullopt;
    }
    rest.remove_prefix(6);
    // Seconds may be left out, and a fraction is looked for only after them. Each part read is
    // taken off the front, so that what remains is the zone.
    if (!rest.empty() && rest[0] == ':') {
      if (!ReadDigits(rest, 1, 2, second)) return std::nullopt;
      rest.remove_prefix(3);
      if (!rest.empty() && (rest[0] == '.' || rest[0] == ',')) {
        rest.remove_prefix(1);
        const auto fraction = ReadFractionNs(rest);
        if (!fraction) return std::nullopt;
        fractionNs = *fraction;
      }
    }
  }
  // Reached without a time as well: "2024-05-01+02:00" is midnight at that offset, 22:00 UTC on
  // the day before. Leftover characters that form no zone make the whole text invalid.
  const auto zone = ParseZoneSeconds(rest);
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!zone || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                                   kSecondsPerDay + hour * 3600 + minute * 60 + second - *zone;
  // Checked before the multiplication below, which could otherwise overflow; the zone is already
  // counted in.
  if (seconds > kMostSecondsInNanos || seconds < -kMostSecondsInNanos) return std::nullopt;
  // The fraction is added before 1970 too, as it runs forward from the second: 23:59:59.5 on
  // 1969-12-31 is -1,000,000,000 + 500,000,000 = -500,000,000.
  return seconds * kNanosPerSecond + fractionNs;
}

std::optional<std::int32_t> ParseTimeBase(std::string_view text) {
  std::optional<std::int64_t> seconds;
  std::int64_t number = 0;
  // from_chars takes a minus but no plus, so a leading plus is removed first.
  const std::string_view digits = !text.empty() && text.front() == '+' ? text.substr(1) : text;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The number must use up the whole text; "2024-05-01" stops after 2024 and goes to ParseUtc.
  // Empty text fails both ways and gives no value.
  if (!digits.empty() && error == std::errc{} && end == digits.data() + digits.size()) {
    seconds = number;
  } else {
    seconds = ParseUtc(text);
  }
  // The narrowing below keeps the value only within these limits; the latest time that fits is
  // 2,147,483,647, or 2038-01-19T03:14:07Z.
  if (!seconds || *seconds < INT32_MIN || *seconds > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*seconds);
}

}  // namespace varnstead_tool
