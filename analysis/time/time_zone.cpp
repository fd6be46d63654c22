/*
 * Converts between UTC instants and local wall times, and parses and prints zone offsets. A
 * TimeZone either holds rules, to which it passes the questions, or has null rules and one fixed
 * offset. Named picks between the two, and the local day functions build on OffsetNs and
 * UtcOfLocalNs, so they treat both kinds alike. Sums near the ends of the range are held there
 * instead of wrapping.
 */
#include "analysis/time/time_zone.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "analysis/common/analysis_error.hpp"
#include "analysis/time/time_units.hpp"
#include "analysis/time/time_zone_rules.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// a - b, held at the ends of the range: wall times within a day of them are
// no instants any recording has.
std::int64_t SaturatingDifference(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Subtracting a positive value can only overflow downwards, and a negative one only upwards, so
  // the sign of b picks the end.
  return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::optional<int> TwoDigits(std::string_view text) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return std::nullopt;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// "+HH:MM", "+HHMM" or "+HH" (or "-"), hours under 24, as seconds east of UTC.
std::optional<std::int64_t> ParseOffsetSeconds(std::string_view text) {
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int sign = text[0] == '-' ? -1 : 1;
  const auto hours = TwoDigits(text.substr(1, 2));
  std::string_view rest = text.substr(3);
  if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
  // Minutes may be left out only when the text is exactly sign and hours: "+02" passes, while
  // "+02:" leaves an empty rest and is refused. "-05:30" gives -(5 * 3600 + 30 * 60) = -19,800.
  const auto minutes = rest.empty() && text.size() == 3 ? std::optional<int>(0) : TwoDigits(rest);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return sign * (*hours * 3600 + *minutes * 60);
}

}  // namespace

TimeZone TimeZone::Utc() { return TimeZone("UTC", 0, nullptr); }

TimeZone TimeZone::FixedOffset(std::int64_t offsetSeconds) {
  // Checked before the multiplication below, which therefore cannot overflow.
  if (offsetSeconds <= -kSecondsPerDay || offsetSeconds >= kSecondsPerDay) {
    throw AnalysisError(ErrorKind::kBadArgument,
                        "time zone offset of " + std::to_string(offsetSeconds) + " s: not under a day");
  }
  const std::int64_t offsetNs = offsetSeconds * kNanosPerSecond;
  // The name is rewritten in one form, so "+0200" and "+02" are both called "+02:00".
  return TimeZone(OffsetText(offsetNs), offsetNs, nullptr);
}

TimeZone TimeZone::Named(std::string_view name) {
  if (name == "UTC" || name == "Z") return Utc();
  if (const auto offset = ParseOffsetSeconds(name)) return FixedOffset(*offset);
  // Text that starts with a sign but did not parse, such as "+25:00", stops here with a hint on
  // the form and is not looked up as a name.
  if (name.empty() || name[0] == '+' || name[0] == '-') {
    throw AnalysisError(ErrorKind::kBadArgument,
                        "unknown time zone '" + std::string(name) + "' (an offset is written +HH:MM or -HH:MM)");
  }
  std::string text(name);
  // The lookup must come before the move on the next line, which gives text away.
  auto rules = LookUpZoneRules(text);
  return TimeZone(std::move(text), 0, std::move(rules));
}

std::int64_t TimeZone::OffsetNs(std::int64_t utcNs) const {
  return rules_ ? rules_->OffsetNs(utcNs) : fixedOffsetNs_;
}

std::int64_t TimeZone::UtcOfLocalNs(std::int64_t localNs) const {
  return rules_ ? rules_->UtcOfLocalNs(localNs) : SaturatingDifference(localNs, fixedOffsetNs_);
}

std::int64_t LocalTimeNs(const TimeZone& zone, std::int64_t utcNs) {
  // Adds the offset by subtracting its negative, so that the one saturating helper serves both
  // directions.
  return SaturatingDifference(utcNs, -zone.OffsetNs(utcNs));
}

std::int64_t LocalDay(const TimeZone& zone, std::int64_t utcNs) {
  // Rounding down puts the last nanosecond before local midnight of 1970-01-01 in day -1, not day
  // 0.
  return format::FloorDiv(LocalTimeNs(zone, utcNs), kNanosPerDay);
}

std::int64_t UtcOfLocalDayNs(const TimeZone& zone, std::int64_t day, std::int64_t intoDayNs) {
  constexpr std::int64_t kLastDay = std::numeric_limits<std::int64_t>::max() / kNanosPerDay - 1;
  // Days are held within 106,750 either way, so the product below fits in 64 bits. The time of day
  // is added to the wall time before conversion, so noon stays noon on a day of 23 or 25 hours.
  const std::int64_t heldDay = std::clamp(day, -kLastDay, kLastDay);
  return zone.UtcOfLocalNs(SaturatingDifference(heldDay * kNanosPerDay, -intoDayNs));
}

std::string OffsetText(std::int64_t offsetNs) {
  const std::int64_t seconds = format::FloorDiv(offsetNs, kNanosPerSecond);
  const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
  char text[16] = {seconds < 0 ? '-' : '+'};
  char* at = text + 1;
  const auto put = [&at](std::int64_t value) {
    *at++ = static_cast<char>('0' + value / 10 % 10);
    *at++ = static_cast<char>('0' + value % 10);
  };
  // For -19,800 s the magnitude gives 19,800 / 3600 = 5 and 330 % 60 = 30, so "-05:30".
  put(magnitude / 3600 % 100);
  *at++ = ':';
  put(magnitude / 60 % 60);
  if (magnitude % 60 != 0) {
    *at++ = ':';
    put(magnitude % 60);
  }
  return std::string(text, at);
}

}  // namespace varnstead::analysis
