// The timing and regularity of a recording's judged nights, as a study
// reports them beside the per-night table: means and sample standard
// deviations (n - 1) of the durations, and of onset, wake and midpoint as
// local clock times averaged on the 24-hour circle (the direction of the
// mean of the unit vectors at each time), with each time's deviation taken
// the short way round the clock from that mean. NaN where there are too few
// nights (none for a mean, one for a deviation) or the times cancel out.
#ifndef VARNSTEAD_ANALYSIS_NIGHTS_NIGHT_TIMING_HPP
#define VARNSTEAD_ANALYSIS_NIGHTS_NIGHT_TIMING_HPP

#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/nights/sleep.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

struct Spread {
  double mean = std::numeric_limits<double>::quiet_NaN();
  double sd = std::numeric_limits<double>::quiet_NaN();
};

struct NightTiming {
  std::size_t judged = 0;
  Spread onsetOfDayNs, wakeOfDayNs, midpointOfDayNs;  // means as ns after local midnight; SDs in minutes
  Spread sptHours, windowHours, sleepHours;
  double sri = std::numeric_limits<double>::quiet_NaN();               // mean over the judged nights that have one
  double sriFractionValid = std::numeric_limits<double>::quiet_NaN();  // over the same nights
};

NightTiming TimingOfJudgedNights(const std::vector<Night>& nights, const TimeZone& zone);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_NIGHTS_NIGHT_TIMING_HPP
