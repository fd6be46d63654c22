#include "analysis/days/day_outcomes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

double MinutesOf(std::size_t epochs, std::int64_t epochNs) {
  return static_cast<double>(epochs) * static_cast<double>(epochNs) / static_cast<double>(kNanosPerMinute);
}

std::size_t EpochsIn(std::int64_t lengthNs, std::int64_t epochNs) {
  return static_cast<std::size_t>(std::max<std::int64_t>(1, lengthNs / epochNs));
}

bool Follows(const ActivityEpoch& before, const ActivityEpoch& epoch, std::int64_t epochNs) {
  return before.worn && epoch.worn && epoch.startNs - before.startNs == epochNs;
}

// A running sum that stays within a rounding of the exact one however many
// values come and go (Neumaier's compensation), so that windows of equal
// sums compare equal however far they lie from the start.
class SlidingSum {
 public:
  void Reset() { sum_ = compensation_ = 0; }
  void Add(double value) {
    const double total = sum_ + value;
    compensation_ += std::fabs(sum_) >= std::fabs(value) ? (sum_ - total) + value : (value - total) + sum_;
    sum_ = total;
  }
  double Value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0;
  double compensation_ = 0;
};

double MeanOf(std::span<const ActivityEpoch> epochs) {
  double sum = 0;
  for (const ActivityEpoch& epoch : epochs) sum += epoch.enmoMg;
  return sum / static_cast<double>(epochs.size());
}

using Better = std::function<bool(double candidate, double best)>;

ActiveWindow BestWindow(std::span<const ActivityEpoch> epochs, std::int64_t epochNs, std::int64_t windowNs,
                        const Better& better) {
  const std::size_t length = EpochsIn(windowNs, epochNs);
  ActiveWindow best;
  std::size_t bestFirst = 0;
  SlidingSum sum;
  std::size_t run = 0;
  for (std::size_t i = 0; i < epochs.size(); ++i) {
    if (!epochs[i].worn) {
      run = 0;
      continue;
    }
    if (run == 0 || !Follows(epochs[i - 1], epochs[i], epochNs)) {
      run = 0;
      sum.Reset();
    }
    sum.Add(epochs[i].enmoMg);
    if (++run > length) sum.Add(-epochs[i - length].enmoMg);
    if (run < length) continue;
    const double candidate = sum.Value();
    if (!best.found || better(candidate, best.meanMg)) {
      best = {true, candidate, epochs[i + 1 - length].startNs};
      bestFirst = i + 1 - length;
    }
  }
  // The mean reported is the plain sum of the window chosen, in time order.
  if (best.found) best.meanMg = MeanOf(epochs.subspan(bestFirst, length));
  return best;
}

ProfileWindow BestProfileWindow(std::span<const double> slots, std::size_t length, const Better& better) {
  ProfileWindow best;
  const std::size_t count = slots.size();
  if (length == 0 || length > count) return best;
  SlidingSum sum;
  std::size_t run = 0;
  for (std::size_t i = 0; i + 1 < count + length; ++i) {
    const double value = slots[i % count];
    if (std::isnan(value)) {
      run = 0;
      sum.Reset();
      continue;
    }
    sum.Add(value);
    if (++run > length) sum.Add(-slots[(i - length) % count]);
    if (run < length) continue;
    const double candidate = sum.Value();
    if (!best.found || better(candidate, best.meanMg)) best = {true, candidate, (i + 1 - length) % count};
  }
  if (best.found) {
    double plain = 0;
    for (std::size_t k = 0; k < length; ++k) plain += slots[(best.firstSlot + k) % count];
    best.meanMg = plain / static_cast<double>(length);
  }
  return best;
}

const Better kLess = [](double candidate, double best) { return candidate < best; };
const Better kMore = [](double candidate, double best) { return candidate > best; };

}  // namespace

void CheckActivityOptions(const ActivityOptions& options) {
  const auto refuse = [](const std::string& what) { throw AnalysisError(ErrorKind::kBadArgument, what); };
  if (options.epochNs < kNanosPerMilli || options.epochNs > kNanosPerHour) refuse("the epoch: from 1 ms to 1 h");
  const CutPoints& cuts = options.cutPoints;
  if (!std::isfinite(cuts.vigorousMg) || !(cuts.lightMg >= 0) || !(cuts.lightMg < cuts.moderateMg) ||
      !(cuts.moderateMg < cuts.vigorousMg)) {
    refuse("cut points: finite and increasing from 0 (light < moderate < vigorous, in mg)");
  }
  if (!(options.boutShare > 0 && options.boutShare <= 1)) refuse("the bout share: above 0, at most 1");
  if (!(options.validDayHours >= 0 && options.validDayHours <= 25)) refuse("valid-day hours: from 0 to 25");
  if (options.boutNs < options.epochNs) refuse("bouts: at least one epoch long");
  if (options.leastActiveNs < options.epochNs || options.mostActiveNs < options.epochNs) {
    refuse("the least and most active windows: at least one epoch long");
  }
}

BandMinutes IntensityBands(std::span<const double> wornEnmoMg, const CutPoints& cuts, std::int64_t epochNs) {
  std::array<std::size_t, 4> counts{};
  for (const double enmo : wornEnmoMg) {
    const std::size_t band = enmo < cuts.lightMg ? 0 : enmo < cuts.moderateMg ? 1 : enmo < cuts.vigorousMg ? 2 : 3;
    ++counts[band];
  }
  return {MinutesOf(counts[0], epochNs), MinutesOf(counts[1], epochNs), MinutesOf(counts[2], epochNs),
          MinutesOf(counts[3], epochNs)};
}

double BoutMinutes(std::span<const ActivityEpoch> epochs, std::int64_t epochNs, double thresholdMg, std::int64_t boutNs,
                   double boutShare) {
  const std::size_t length = EpochsIn(boutNs, epochNs);
  const auto needed = static_cast<std::size_t>(std::ceil(boutShare * static_cast<double>(length) - 1e-9));
  const std::size_t n = epochs.size();
  const auto active = [&](std::size_t i) { return epochs[i].worn && epochs[i].enmoMg >= thresholdMg; };
  // The nearest active epoch at or after, and at or before, each epoch.
  std::vector<std::size_t> nextActive(n + 1, n), lastActive(n, n);
  for (std::size_t i = n; i-- > 0;) nextActive[i] = active(i) ? i : nextActive[i + 1];
  for (std::size_t i = 0; i < n; ++i) lastActive[i] = active(i) ? i : (i > 0 ? lastActive[i - 1] : n);
  // Epochs in a bout, as +1 at its first and -1 after its last.
  std::vector<int> boundaries(n + 1, 0);
  std::size_t run = 0, activeInWindow = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!epochs[i].worn || run == 0 || !Follows(epochs[i - 1], epochs[i], epochNs)) run = activeInWindow = 0;
    if (!epochs[i].worn) continue;
    activeInWindow += active(i) ? 1 : 0;
    if (++run > length) activeInWindow -= active(i - length) ? 1 : 0;
    if (run < length || activeInWindow < needed || activeInWindow == 0) continue;
    ++boundaries[nextActive[i + 1 - length]];
    --boundaries[lastActive[i] + 1];
  }
  std::size_t inBouts = 0;
  int depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    depth += boundaries[i];
    if (depth > 0) ++inBouts;
  }
  return MinutesOf(inBouts, epochNs);
}

double MxMg(std::span<const double> wornEnmoMg, double minutes, std::int64_t epochNs) {
  const double epochs = std::round(minutes * static_cast<double>(kNanosPerMinute) / static_cast<double>(epochNs));
  if (!(epochs >= 1) || epochs > static_cast<double>(wornEnmoMg.size())) return kNoValue;
  const auto k = static_cast<std::size_t>(epochs);
  std::vector<double> values(wornEnmoMg.begin(), wornEnmoMg.end());
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k - 1), values.end(), std::greater<>());
  return values[k - 1];
}

IntensityGradient IntensityGradientOf(std::span<const double> wornEnmoMg, std::int64_t epochNs) {
  constexpr auto kFineBins = static_cast<std::size_t>(kGradientFineBinsEndMg / kGradientBinMg);
  std::array<std::size_t, kFineBins + 1> counts{};
  for (const double enmo : wornEnmoMg) {
    const std::size_t bin = enmo >= kGradientFineBinsEndMg ? kFineBins
                            : enmo > 0                     ? static_cast<std::size_t>(enmo / kGradientBinMg)
                                                           : 0;
    ++counts[std::min(bin, kFineBins)];
  }
  std::vector<double> x, y;
  for (std::size_t bin = 0; bin <= kFineBins; ++bin) {
    if (counts[bin] == 0) continue;
    const double middle =
        bin == kFineBins ? kGradientLastBinMiddleMg : (static_cast<double>(bin) + 0.5) * kGradientBinMg;
    x.push_back(std::log(middle));
    y.push_back(std::log(MinutesOf(counts[bin], epochNs)));
  }
  IntensityGradient fit;
  if (x.size() < 2) return fit;
  const double n = static_cast<double>(x.size());
  double sumX = 0, sumY = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sumX += x[i];
    sumY += y[i];
  }
  const double meanX = sumX / n, meanY = sumY / n;
  double sxx = 0, sxy = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - meanX, dy = y[i] - meanY;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  fit.gradient = sxy / sxx;
  fit.intercept = meanY - fit.gradient * meanX;
  fit.rSquared = syy > 0 ? sxy * sxy / (sxx * syy) : kNoValue;
  return fit;
}

ActiveWindow LeastActiveWindow(std::span<const ActivityEpoch> epochs, std::int64_t epochNs, std::int64_t windowNs) {
  return BestWindow(epochs, epochNs, windowNs, kLess);
}

ActiveWindow MostActiveWindow(std::span<const ActivityEpoch> epochs, std::int64_t epochNs, std::int64_t windowNs) {
  return BestWindow(epochs, epochNs, windowNs, kMore);
}

ProfileWindow LeastActiveProfileWindow(std::span<const double> slotMeansMg, std::size_t windowSlots) {
  return BestProfileWindow(slotMeansMg, windowSlots, kLess);
}

ProfileWindow MostActiveProfileWindow(std::span<const double> slotMeansMg, std::size_t windowSlots) {
  return BestProfileWindow(slotMeansMg, windowSlots, kMore);
}

DayOutcomes SummarizeDay(const CalendarDay& day, std::span<const ActivityEpoch> epochs,
                         const ActivityOptions& options) {
  const std::int64_t epochNs = options.epochNs;
  DayOutcomes outcomes;
  outcomes.day = day;
  std::vector<double> wornEnmo;
  wornEnmo.reserve(epochs.size());
  double madSum = 0;
  for (const ActivityEpoch& epoch : epochs) {
    if (!epoch.worn) continue;
    wornEnmo.push_back(epoch.enmoMg);
    madSum += epoch.madMg;
  }
  const double hour = static_cast<double>(kNanosPerHour);
  outcomes.hoursRecorded = static_cast<double>(epochs.size()) * static_cast<double>(epochNs) / hour;
  outcomes.hoursWorn = static_cast<double>(wornEnmo.size()) * static_cast<double>(epochNs) / hour;
  outcomes.valid = outcomes.hoursWorn >= options.validDayHours;
  if (!wornEnmo.empty()) {
    double enmoSum = 0;
    for (const double enmo : wornEnmo) enmoSum += enmo;
    outcomes.enmoMg = enmoSum / static_cast<double>(wornEnmo.size());
    outcomes.madMg = madSum / static_cast<double>(wornEnmo.size());
  }
  outcomes.bands = IntensityBands(wornEnmo, options.cutPoints, epochNs);
  outcomes.mvpaMinutes = outcomes.bands.moderate + outcomes.bands.vigorous;
  outcomes.mvpaBoutMinutes =
      BoutMinutes(epochs, epochNs, options.cutPoints.moderateMg, options.boutNs, options.boutShare);
  outcomes.m60Mg = MxMg(wornEnmo, 60, epochNs);
  outcomes.m30Mg = MxMg(wornEnmo, 30, epochNs);
  outcomes.m10Mg = MxMg(wornEnmo, 10, epochNs);
  outcomes.gradient = IntensityGradientOf(wornEnmo, epochNs);
  outcomes.l5 = LeastActiveWindow(epochs, epochNs, options.leastActiveNs);
  outcomes.m10h = MostActiveWindow(epochs, epochNs, options.mostActiveNs);
  return outcomes;
}

}  // namespace varnstead::analysis
