/*
 * Averages values by their slot in the day, the epoch index modulo the epochs per day, and
 * overwrites invalid values in place with the mean of the valid ones sharing their slot.
 */
#include "analysis/epochs/imputation.hpp"

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {

SlotMeans::SlotMeans(std::size_t epochsPerDay) {
  // Keeps a zero divisor out of SlotOf, which Add calls with this size.
  if (epochsPerDay == 0) throw AnalysisError(ErrorKind::kBadArgument, "a day of imputation needs at least one epoch");
  sums_.assign(epochsPerDay, 0.0);
  counts_.assign(epochsPerDay, 0);
}

void SlotMeans::Add(std::int64_t epochIndex, double value) {
  const std::size_t slot = SlotOf(epochIndex, sums_.size());
  sums_[slot] += value;
  ++counts_[slot];
}

std::vector<double> SlotMeans::Means(double whenNone) const {
  std::vector<double> means(sums_.size(), whenNone);
  for (std::size_t slot = 0; slot < means.size(); ++slot) {
    if (counts_[slot] > 0) means[slot] = sums_[slot] / static_cast<double>(counts_[slot]);
  }
  return means;
}

std::size_t SlotOf(std::int64_t epochIndex, std::size_t epochsPerDay) {
  const auto perDay = static_cast<std::int64_t>(epochsPerDay);
  // The remainder takes the dividend's sign: with 1440 epochs a day, index -1 gives -1, which
  // becomes slot 1439.
  const std::int64_t slot = epochIndex % perDay;
  return static_cast<std::size_t>(slot < 0 ? slot + perDay : slot);
}

std::vector<double> ImputeBySlot(std::span<double> values, std::span<const std::uint8_t> valid,
                                 std::size_t epochsPerDay, double whenNone) {
  if (valid.size() != values.size()) throw AnalysisError(ErrorKind::kBadArgument, "one validity flag per value");
  SlotMeans slots(epochsPerDay);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (valid[i] != 0) slots.Add(static_cast<std::int64_t>(i), values[i]);
  }
  std::vector<double> means = slots.Means(whenNone);
  // Within a single day no slot has a second value to borrow from, so values stay unchanged,
  // invalid ones included.
  if (values.size() <= epochsPerDay) return means;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A slot without valid values on any day gives whenNone.
    if (valid[i] == 0) values[i] = means[i % epochsPerDay];
  }
  return means;
}

}  // namespace varnstead::analysis
