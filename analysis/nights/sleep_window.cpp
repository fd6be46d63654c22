#include "analysis/nights/sleep_window.hpp"

#include <algorithm>
#include <cmath>

namespace varnstead::analysis {
namespace {

// x of the window rule: the median of the changes between the angles of
// each centred window, 0 where the window does not fit (those zeros are
// ordinary values of x later on). The window is kept sorted as it moves.
std::vector<double> MedianChanges(std::span<const double> angles, int width) {
  const std::size_t n = angles.size();
  std::vector<double> x(n, 0.0);
  const auto before = static_cast<std::size_t>((width + 1) / 2 - 1);  // 29 of 60: one more after
  const auto after = static_cast<std::size_t>(width / 2);
  const std::size_t changes = before + after;
  if (width < 2 || n < changes + 1) return x;
  const auto change = [&](std::size_t k) { return std::fabs(angles[k + 1] - angles[k]); };
  std::vector<double> window;
  window.reserve(changes);
  for (std::size_t k = 0; k < changes; ++k) window.insert(std::upper_bound(window.begin(), window.end(), change(k)), change(k));
  for (std::size_t i = before;; ++i) {
    x[i] = changes % 2 == 1 ? window[changes / 2] : (window[changes / 2 - 1] + window[changes / 2]) / 2;
    if (i + after + 1 >= n) break;
    const double leaving = change(i - before), entering = change(i + after);
    window.erase(std::lower_bound(window.begin(), window.end(), leaving));
    window.insert(std::upper_bound(window.begin(), window.end(), entering), entering);
  }
  return x;
}

// Linear between the order statistics at (n - 1) p.
double Quantile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const double at = static_cast<double>(values.size() - 1) * p;
  const auto below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

}  // namespace

std::vector<EpochRun> RunsOf(std::span<const std::uint8_t> flags) {
  std::vector<EpochRun> runs;
  for (std::size_t i = 0; i < flags.size();) {
    if (!flags[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < flags.size() && flags[end]) ++end;
    runs.push_back({i, end});
    i = end;
  }
  return runs;
}

SleepWindowRun FindSleepWindow(std::span<const double> angles, const SleepRule& rule) {
  SleepWindowRun found;
  if (angles.empty()) return found;
  const std::vector<double> x = MedianChanges(angles, rule.medianAngles);
  found.limitDeg = std::clamp(rule.limitFactor * Quantile(x, rule.percentile), rule.leastLimitDeg, rule.mostLimitDeg);
  std::vector<std::uint8_t> still(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) still[i] = x[i] < found.limitDeg;
  // Short runs go first, so that two long runs are joined only across
  // movement, not across a short run between them.
  std::vector<EpochRun> kept;
  for (const EpochRun& run : RunsOf(still)) {
    if (run.Length() <= rule.droppedRunAtMostEpochs) continue;
    if (!kept.empty() && run.first - kept.back().end < rule.filledGapUnderEpochs) {
      kept.back().end = run.end;
    } else {
      kept.push_back(run);
    }
  }
  for (const EpochRun& run : kept) {
    if (run.Length() > found.run.Length()) found.run = run;
  }
  return found;
}

std::vector<std::uint8_t> SustainedInactivity(std::span<const double> angles, const SleepRule& rule) {
  const std::size_t n = angles.size();
  std::vector<std::size_t> changes;  // the epoch before each posture change
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (std::fabs(angles[k + 1] - angles[k]) > rule.postureChangeDeg) changes.push_back(k);
  }
  std::vector<std::uint8_t> inactive(n, 0);
  bool anyBout = false;
  for (std::size_t q = 0; q + 1 < changes.size(); ++q) {
    if (changes[q + 1] - changes[q] <= rule.boutChangesApartOverEpochs) continue;
    std::fill(inactive.begin() + static_cast<std::ptrdiff_t>(changes[q]),
              inactive.begin() + static_cast<std::ptrdiff_t>(changes[q + 1]) + 1, std::uint8_t{1});
    anyBout = true;
  }
  if (!anyBout && changes.size() < rule.allInactiveUnderChanges) std::fill(inactive.begin(), inactive.end(), 1);
  return inactive;
}

}  // namespace varnstead::analysis
