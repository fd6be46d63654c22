// Imputation of invalid epochs, as the field's reference tool fills them:
// the recording is cut into 24-hour blocks from its first epoch (not from
// midnight; the last block is partial), and an epoch of the series that is
// not valid (not worn, or without samples) takes the mean of the valid
// values at the same slot (the same time after the recording's start) of
// every block. This fills a day's hours off the wrist with what the wearer
// did at that time on the other days, so that day outcomes are of a whole
// day and comparable across days.
//
// Generic over the measure: any per-epoch series (ENMO, MAD, the arm's
// angle) in time order, one value per epoch from the recording's first,
// with a validity flag per epoch and the epochs per 24 hours.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_IMPUTATION_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_IMPUTATION_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varnstead::analysis {

// The mean of each slot's valid values, built one value at a time, for
// series held sparsely (only the epochs with samples): epoch indexes count
// from the recording's first epoch, slot = index mod epochsPerDay.
class SlotMeans {
 public:
  explicit SlotMeans(std::size_t epochsPerDay);
  void Add(std::int64_t epochIndex, double value);
  // The mean of each slot, from the first epoch's slot on; `whenNone` for a
  // slot no block holds a valid value at.
  std::vector<double> Means(double whenNone) const;

 private:
  std::vector<double> sums_;
  std::vector<std::uint32_t> counts_;
};

// The slot of an epoch index (negative before the first epoch, for padding
// a first day): a time of day counted from the recording's first epoch.
std::size_t SlotOf(std::int64_t epochIndex, std::size_t epochsPerDay);

// Replaces each value whose flag is 0 by its slot's mean, when the series
// spans more than one 24-hour block (with one block there is no other day
// to take the time from, and the values stay as measured). Returns the slot
// means (the average day, from the first epoch's time of day), whenNone
// where no block is valid. Throws AnalysisError kBadArgument when the flags
// are not one per value or epochsPerDay is 0.
std::vector<double> ImputeBySlot(std::span<double> values, std::span<const std::uint8_t> valid,
                                 std::size_t epochsPerDay, double whenNone = 0);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_IMPUTATION_HPP
