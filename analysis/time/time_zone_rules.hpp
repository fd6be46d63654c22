// The rules of a named zone, behind TimeZone: one implementation over the
// IANA database where the build has it, one that knows no names where not.
#ifndef VARNSTEAD_ANALYSIS_TIME_TIME_ZONE_RULES_HPP
#define VARNSTEAD_ANALYSIS_TIME_TIME_ZONE_RULES_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varnstead::analysis {

class TimeZoneRules {
 public:
  virtual ~TimeZoneRules() = default;
  // As TimeZone's, for instants and wall times in the nanosecond range.
  virtual std::int64_t OffsetNs(std::int64_t utcNs) const = 0;
  virtual std::int64_t UtcOfLocalNs(std::int64_t localNs) const = 0;
};

// The named zone's rules; throws AnalysisError(kBadArgument) naming an
// unknown zone (or, without a database, saying which zones are known).
std::shared_ptr<const TimeZoneRules> LookUpZoneRules(const std::string& name);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_TIME_TIME_ZONE_RULES_HPP
