// Epochs made by hand for the activity tests: one a minute, with the ENMO
// a function of their start gives.
#ifndef VARNSTEAD_TESTS_ANALYSIS_ACTIVITY_FIXTURE_HPP
#define VARNSTEAD_TESTS_ANALYSIS_ACTIVITY_FIXTURE_HPP

#include <functional>
#include <vector>

#include "analysis/days/day_outcomes.hpp"
#include "analysis/epochs/epochs.hpp"

namespace varnstead::analysis::testing {

inline std::vector<Epoch> MinuteEpochs(std::int64_t fromNs, std::int64_t toNs,
                                       const std::function<double(std::int64_t)>& enmo) {
  std::vector<Epoch> epochs;
  for (std::int64_t t = fromNs; t < toNs; t += kNanosPerMinute) {
    Epoch epoch;
    epoch.startNs = t;
    epoch.samples = 600;
    epoch.enmoMg = enmo(t);
    epoch.madMg = 1;
    epochs.push_back(epoch);
  }
  return epochs;
}

inline ActivityOptions MinuteOptions() {
  ActivityOptions options;
  options.epochNs = kNanosPerMinute;
  return options;
}

}  // namespace varnstead::analysis::testing

#endif  // VARNSTEAD_TESTS_ANALYSIS_ACTIVITY_FIXTURE_HPP
