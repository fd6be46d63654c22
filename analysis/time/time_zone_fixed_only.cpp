// A build without the IANA database (the Windows DLL's): UTC and fixed
// offsets only, and a named zone refused with what to give instead.
#include "analysis/common/analysis_error.hpp"
#include "analysis/time/time_zone_rules.hpp"

namespace varnstead::analysis {

std::shared_ptr<const TimeZoneRules> LookUpZoneRules(const std::string& name) {
  throw AnalysisError(ErrorKind::kBadArgument,
                      "time zone '" + name +
                          "': this build has no time zone database; give UTC or a fixed offset such as +01:00");
}

}  // namespace varnstead::analysis
