// Count, mean, sum of squared deviations, least and greatest value of a run
// of numbers, mergeable without going back to the numbers (so that epochs
// combine into non-wear windows exactly as if the samples were summed again).
#ifndef VARNSTEAD_ANALYSIS_COMMON_SUMMARY_STATISTICS_HPP
#define VARNSTEAD_ANALYSIS_COMMON_SUMMARY_STATISTICS_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace varnstead::analysis {

struct RunningStatistics {
  std::uint64_t count = 0;
  double mean = 0;
  double squaredDeviations = 0;  // sum of (value - mean)^2
  double least = std::numeric_limits<double>::infinity();
  double greatest = -std::numeric_limits<double>::infinity();

  // Two passes over the values: the mean first, then the deviations from it.
  static RunningStatistics Of(std::span<const double> values) {
    RunningStatistics stats;
    if (values.empty()) return stats;
    double sum = 0;
    for (const double value : values) sum += value;
    stats.count = values.size();
    stats.mean = sum / static_cast<double>(values.size());
    double squares = 0;
    double least = values[0], greatest = values[0];
    for (const double value : values) {
      const double deviation = value - stats.mean;
      squares += deviation * deviation;
      least = std::min(least, value);
      greatest = std::max(greatest, value);
    }
    stats.squaredDeviations = squares;
    stats.least = least;
    stats.greatest = greatest;
    return stats;
  }

  // The pairwise combination of two runs' moments.
  void Merge(const RunningStatistics& other) {
    if (other.count == 0) return;
    if (count == 0) {
      *this = other;
      return;
    }
    const double n = static_cast<double>(count) + static_cast<double>(other.count);
    const double delta = other.mean - mean;
    mean += delta * static_cast<double>(other.count) / n;
    squaredDeviations += other.squaredDeviations +
                         delta * delta * static_cast<double>(count) * static_cast<double>(other.count) / n;
    count += other.count;
    least = std::min(least, other.least);
    greatest = std::max(greatest, other.greatest);
  }

  // With n - 1 in the denominator, as pandas and R compute it; 0 for fewer
  // than two values.
  double StandardDeviation() const {
    return count < 2 ? 0.0 : std::sqrt(squaredDeviations / static_cast<double>(count - 1));
  }
  double Range() const { return count == 0 ? 0.0 : greatest - least; }
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COMMON_SUMMARY_STATISTICS_HPP
