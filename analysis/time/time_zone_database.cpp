// Named zones from the system's IANA database (Debian's tzdata), read through
// the date library's time_zone; its rules are kept for the program's life, so
// a TimeZone holds a pointer to them.
#include <chrono>
#include <exception>
#include <limits>

#include <date/tz.h>

#include "analysis/common/analysis_error.hpp"
#include "analysis/time/time_units.hpp"
#include "analysis/time/time_zone_rules.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

using Seconds = std::chrono::seconds;

std::int64_t WholeSeconds(std::int64_t ns) { return format::FloorDiv(ns, kNanosPerSecond); }

// seconds × 1e9 + subsecondNs, held at the ends of the nanosecond range.
std::int64_t NanosOf(std::int64_t seconds, std::int64_t subsecondNs) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  if (seconds > kMost / kNanosPerSecond - 1) return kMost;
  if (seconds < std::numeric_limits<std::int64_t>::min() / kNanosPerSecond + 1) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return seconds * kNanosPerSecond + subsecondNs;
}

class DatabaseZoneRules final : public TimeZoneRules {
 public:
  explicit DatabaseZoneRules(const date::time_zone* zone) : zone_(zone) {}

  std::int64_t OffsetNs(std::int64_t utcNs) const override {
    const date::sys_seconds instant{Seconds{WholeSeconds(utcNs)}};
    return zone_->get_info(instant).offset.count() * kNanosPerSecond;
  }

  std::int64_t UtcOfLocalNs(std::int64_t localNs) const override {
    const std::int64_t seconds = WholeSeconds(localNs);
    const std::int64_t subsecondNs = localNs - seconds * kNanosPerSecond;
    const date::local_seconds wall{Seconds{seconds}};
    const date::local_info info = zone_->get_info(wall);
    if (info.result == date::local_info::nonexistent) {
      // Every wall time the clocks skip is the moment they skip.
      return NanosOf(info.second.begin.time_since_epoch().count(), 0);
    }
    // Unique, or the earlier of a repeated hour: the offset before the change.
    return NanosOf(seconds - info.first.offset.count(), subsecondNs);
  }

 private:
  const date::time_zone* zone_;
};

}  // namespace

std::shared_ptr<const TimeZoneRules> LookUpZoneRules(const std::string& name) {
  const date::time_zone* zone = nullptr;
  try {
    zone = date::locate_zone(name);
  } catch (const std::exception&) {
    throw AnalysisError(ErrorKind::kBadArgument,
                        "unknown time zone '" + name + "' (an IANA name such as Europe/London, UTC, or +HH:MM)");
  }
  return std::make_shared<DatabaseZoneRules>(zone);
}

}  // namespace varnstead::analysis
