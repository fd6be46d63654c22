/*
 * Folds the epochs' states into 30 s bins, files them by local date and scores each date against
 * the one after it. Add can be called for several series: their bins gather in binsOfDate_, and a
 * bin that is not fully known leaves its slot as it was. Days reads what has been added so far and
 * changes nothing.
 */
#include "analysis/nights/sleep_regularity.hpp"

#include <cmath>

#include "analysis/epochs/arm_angle.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kBinNs = 30 * kNanosPerSecond;
constexpr std::int64_t kEpochsPerBin = kBinNs / kAngleEpochNs;
constexpr std::size_t kBinsPerDay = static_cast<std::size_t>(kNanosPerDay / kBinNs);

// Rounded to `decimals` with halves to even, as the field's tables are.
double Rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::nearbyint(value * scale) / scale;
}

}  // namespace

void SleepRegularity::Add(std::int64_t firstNs, std::span<const SleepState> states) {
  if (states.empty()) return;
  const std::int64_t lastNs = firstNs + static_cast<std::int64_t>(states.size() - 1) * kAngleEpochNs;
  for (std::int64_t bin = format::FloorDiv(firstNs, kBinNs); bin <= format::FloorDiv(lastNs, kBinNs); ++bin) {
    const std::int64_t binNs = bin * kBinNs;
    int asleep = 0;
    bool known = true;
    for (std::int64_t k = 0; k < kEpochsPerBin && known; ++k) {
      // A bin is judged from one call's states alone: with firstNs at 10 s the bin at 0 s stays
      // unknown, and the bin at 30 s starts at index 4.
      const std::int64_t index = (binNs - firstNs) / kAngleEpochNs + k;
      // Epochs outside the series are as unknown as invalid ones.
      known = binNs >= firstNs && index < static_cast<std::int64_t>(states.size()) &&
              states[static_cast<std::size_t>(index)] != SleepState::kUnknown;
      asleep += known && states[static_cast<std::size_t>(index)] == SleepState::kAsleep;
    }
    const std::int64_t localNs = LocalTimeNs(zone_, binNs);
    const std::int64_t date = format::FloorDiv(localNs, kNanosPerDay);
    // The date gets its row even when the bin is unknown, and so counts towards the three dates
    // Days needs.
    std::vector<SleepState>& bins = binsOfDate_[date];
    if (bins.empty()) bins.assign(kBinsPerDay, SleepState::kUnknown);
    const auto slot = static_cast<std::size_t>((localNs - date * kNanosPerDay) / kBinNs);
    // In an hour repeated when summer time ends, the later bin takes the slot.
    if (known) bins[slot] = 2 * asleep > kEpochsPerBin ? SleepState::kAsleep : SleepState::kAwake;
  }
}

std::vector<RegularityOfDay> SleepRegularity::Days() const {
  std::vector<RegularityOfDay> days;
  if (binsOfDate_.size() < 3) return days;
  for (auto it = binsOfDate_.begin(); it != binsOfDate_.end(); ++it) {
    // Looked up by date, since the map's next key may lie days later.
    const auto next = binsOfDate_.find(it->first + 1);
    if (next == binsOfDate_.end()) continue;
    std::size_t known = 0, same = 0;
    for (std::size_t slot = 0; slot < kBinsPerDay; ++slot) {
      const SleepState a = it->second[slot], b = next->second[slot];
      if (a == SleepState::kUnknown || b == SleepState::kUnknown) continue;
      ++known;
      same += a == b;
    }
    if (known == 0) continue;
    // With 2000 bins known on both dates and 1700 of them alike, the index is -100 + 200 × 0.85 =
    // 70 and the fraction 2000 / 2880 = 0.6944.
    days.push_back({it->first,
                    Rounded(-100.0 + 200.0 * static_cast<double>(same) / static_cast<double>(known), 3),
                    Rounded(static_cast<double>(known) / static_cast<double>(kBinsPerDay), 4)});
  }
  return days;
}

}  // namespace varnstead::analysis
