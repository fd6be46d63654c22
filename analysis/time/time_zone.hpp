// Local time: the rules of a time zone, by which a wearer's days and nights
// are cut. UTC, a fixed offset, or a named zone of the IANA database with its
// daylight-saving changes (where the build has the database: the Windows
// build knows UTC and fixed offsets only, and refuses names).
#ifndef VARNSTEAD_ANALYSIS_TIME_TIME_ZONE_HPP
#define VARNSTEAD_ANALYSIS_TIME_TIME_ZONE_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/time/time_units.hpp"

namespace varnstead::analysis {

class TimeZoneRules;

// A time zone's rules: UTC, a fixed offset ("+02:00", "-05:30"), or an IANA
// name ("Europe/London") with its daylight-saving changes.
//
// Local days: the local date of utcNs is floor((utcNs + OffsetNs(utcNs)) / day);
// the day's start is UtcOfLocalNs(date × day); a night from noon is
// UtcOfLocalNs(date × day + 12 h). A day across a change to or from summer
// time thus has 23 or 25 hours.
class TimeZone {
 public:
  static TimeZone Utc();
  // Throws AnalysisError(kBadArgument) unless |offsetSeconds| is under a day.
  static TimeZone FixedOffset(std::int64_t offsetSeconds);
  // "UTC" and "Z", a fixed offset "+HH:MM" or "-HH:MM" (also "+HH", "+HHMM"),
  // or an IANA zone name. Throws AnalysisError(kBadArgument) naming an
  // unknown zone.
  static TimeZone Named(std::string_view name);

  // "UTC", "+02:00", or the IANA name.
  const std::string& Name() const { return name_; }
  // Local time less UTC at the UTC instant utcNs, in nanoseconds.
  std::int64_t OffsetNs(std::int64_t utcNs) const;
  // The UTC instant of a local wall time: in a skipped hour the instant
  // after the change, in a repeated hour the first of the two.
  std::int64_t UtcOfLocalNs(std::int64_t localNs) const;

 private:
  TimeZone(std::string name, std::int64_t fixedOffsetNs, std::shared_ptr<const TimeZoneRules> rules)
      : name_(std::move(name)), fixedOffsetNs_(fixedOffsetNs), rules_(std::move(rules)) {}

  std::string name_;
  std::int64_t fixedOffsetNs_ = 0;              // when rules_ is empty
  std::shared_ptr<const TimeZoneRules> rules_;  // a named zone's changes
};

// The wall time of an instant, as nanoseconds since 1970-01-01 00:00 local
// (held at the ends of the range).
std::int64_t LocalTimeNs(const TimeZone& zone, std::int64_t utcNs);
// The local date of an instant, as days since 1970-01-01.
std::int64_t LocalDay(const TimeZone& zone, std::int64_t utcNs);
// The instant of a wall time on a local date: the day's start for 0, a
// night's start from noon for 12 h (TimeZone::UtcOfLocalNs's rules in skipped
// and repeated hours).
std::int64_t UtcOfLocalDayNs(const TimeZone& zone, std::int64_t day, std::int64_t intoDayNs);

// "+01:00", "-05:30", "+00:00" ("+00:01:15" for the rare offset of odd seconds).
std::string OffsetText(std::int64_t offsetNs);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_TIME_TIME_ZONE_HPP
