// The Sleep Regularity Index (Phillips et al. 2017) of consecutive local
// calendar days, as the field computes it from sustained inactivity:
// the 5 s epochs' states (asleep, awake, or unknown where invalid) are
// gathered into 30 s bins of UTC (unknown unless all six epochs are known;
// asleep when at least four of the six are, so that three of six is awake),
// each date lays its bins out by local time of day (2880 a day), and for
// each date and the next, over the bins known on both:
//   sri            = -100 + 200 × (bins in the same state) / (bins known on both)
//   fraction_valid = (bins known on both) / 2880
// rounded to 3 and 4 decimals (halves to even). A recording of fewer than
// three dates has none.
#ifndef VARNSTEAD_ANALYSIS_SLEEP_REGULARITY_HPP
#define VARNSTEAD_ANALYSIS_SLEEP_REGULARITY_HPP

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

enum class SleepState : std::int8_t { kUnknown = -1, kAwake = 0, kAsleep = 1 };

struct RegularityOfDay {
  std::int64_t date = 0;  // the first of the two dates, days since 1970-01-01
  double sri = 0;
  double fractionValid = 0;
};

class SleepRegularity {
 public:
  explicit SleepRegularity(const TimeZone& zone) : zone_(zone) {}

  // The states of consecutive 5 s epochs from firstNs, a multiple of 5 s.
  void Add(std::int64_t firstNs, std::span<const SleepState> states);

  // One per date whose next date shares known bins with it, in order.
  std::vector<RegularityOfDay> Days() const;

 private:
  TimeZone zone_;
  std::map<std::int64_t, std::vector<SleepState>> binsOfDate_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_SLEEP_REGULARITY_HPP
