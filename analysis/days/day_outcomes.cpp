/*
 * Turns one day's epoch values into the figures reported for it. SummarizeDay copies the epochs
 * into plain vectors and hands the whole day's values to each measure; the worn hours, the day's
 * validity and the worn mean rest on the worn epochs alone. The least and most active cases share
 * one search over a day's epochs and another over a profile that may have gaps, with the
 * comparison passed in. Nothing is kept between calls, and the measures divide by the epoch length
 * unchecked, so the options have to pass CheckActivityOptions first.
 */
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

// A part epoch is dropped, and the floor of 1 keeps a short length from becoming an empty window:
// 10 minutes of 5 s epochs are 120, 1 minute of 15-minute epochs is 1.
std::size_t EpochsIn(std::int64_t lengthNs, std::int64_t epochNs) {
  return static_cast<std::size_t>(std::max<std::int64_t>(1, lengthNs / epochNs));
}

// A running sum that stays within a rounding of the exact one however many
// values come and go (Neumaier's compensation), so that windows of equal
// sums compare equal however far they lie from the start.
class SlidingSum {
 public:
  void Reset() { sum_ = compensation_ = 0; }
  void Add(double value) {
    const double total = sum_ + value;
    // Recovers what the addition rounded away, starting from the larger operand. Adding 1e16 and
    // then 1 leaves sum_ at 1e16 and puts the 1 in compensation_. Compiler options that reorder
    // floating-point terms would cancel this to 0.
    compensation_ += std::fabs(sum_) >= std::fabs(value) ? (sum_ - total) + value : (value - total) + sum_;
    sum_ = total;
  }
  double Value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0;
  double compensation_ = 0;
};

using Better = std::function<bool(double candidate, double best)>;

// The best of a day's windows of windowEpochs starting every stepEpochs,
// the middle of equals, by the window's first epoch; a window wraps to the
// day's first epoch. Each window is summed afresh, so that equal windows
// compare equal wherever they lie.
struct DayWindow {
  bool found = false;
  double meanMg = kNoValue;
  std::size_t firstEpoch = 0;
};

DayWindow BestDayWindow(std::span<const double> dayMg, std::size_t windowEpochs, std::size_t stepEpochs,
                        const Better& better) {
  DayWindow best;
  const std::size_t n = dayMg.size();
  // A step of 0 would never advance the search, and a window longer than the day would count some
  // epochs twice through the wrap.
  if (windowEpochs == 0 || stepEpochs == 0 || windowEpochs > n) return best;
  SlidingSum whole;
  for (const double value : dayMg) whole.Add(value);
  // Negated so that a NaN in the day, which makes the sum NaN, also gives no window.
  if (!(whole.Value() > 0)) return best;
  std::vector<std::size_t> tied;
  // The bound leaves out the last start: with n = 17280 (24 h of 5 s) and a step of 120, first
  // runs from 0 to 17040 and 17160 is not tried. A step as long as the day leaves no start, and so
  // no window.
  for (std::size_t first = 0; first + stepEpochs < n; first += stepEpochs) {
    SlidingSum sum;
    for (std::size_t k = 0; k < windowEpochs; ++k) sum.Add(dayMg[(first + k) % n]);
    const double mean = sum.Value() / static_cast<double>(windowEpochs);
    // best.meanMg is NaN until a window is taken, and no comparison with NaN holds, so the first
    // window has to win by the empty list.
    const bool beats = tied.empty() || better(mean, best.meanMg);
    if (beats) {
      best.meanMg = mean;
      tied.clear();
    }
    if (beats || mean == best.meanMg) tied.push_back(first);
  }
  if (tied.empty()) return best;
  best.found = true;
  // The starts were tried in ascending order, so this is the middle one in time: index 2 of 5
  // equal starts, index 1 of 4.
  best.firstEpoch = tied[(tied.size() + 1) / 2 - 1];
  return best;
}

ActiveWindow WindowOfDay(std::span<const double> dayMg, std::int64_t dayStartNs, std::int64_t epochNs,
                         std::int64_t windowNs, std::int64_t stepNs, const Better& better) {
  const DayWindow window = BestDayWindow(dayMg, EpochsIn(windowNs, epochNs), EpochsIn(stepNs, epochNs), better);
  if (!window.found) return {};
  return {true, window.meanMg, dayStartNs + static_cast<std::int64_t>(window.firstEpoch) * epochNs};
}

// Slides one window round the circle, adding the newest slot and taking out the oldest, and
// considers only windows without a NaN. Unlike the search over a day, it tries every slot as a
// start and keeps the first of equal windows.
ProfileWindow BestProfileWindow(std::span<const double> slots, std::size_t length, const Better& better) {
  ProfileWindow best;
  const std::size_t count = slots.size();
  if (length == 0 || length > count) return best;
  SlidingSum sum;
  std::size_t run = 0;
  // i is the window's last slot before wrapping. With 24 slots and a length of 5 it ends at 27,
  // whose window covers slots 23, 0, 1, 2 and 3, so each slot is a start once.
  for (std::size_t i = 0; i + 1 < count + length; ++i) {
    const double value = slots[i % count];
    // A NaN could not be subtracted out of the sum again, so the window starts over after a gap.
    if (std::isnan(value)) {
      run = 0;
      sum.Reset();
      continue;
    }
    sum.Add(value);
    // run counts the slots since the last gap; once it exceeds length, the slot leaving lies after
    // that gap and is a number.
    if (++run > length) sum.Add(-slots[(i - length) % count]);
    if (run < length) continue;
    const double candidate = sum.Value();
    // All windows are equally long, so their sums rank as their means do; meanMg holds a sum until
    // the division below.
    if (!best.found || better(candidate, best.meanMg)) best = {true, candidate, (i + 1 - length) % count};
  }
  // The winner is added up afresh, so its mean does not depend on the slots that passed through
  // the sliding sum before it.
  if (best.found) {
    double plain = 0;
    for (std::size_t k = 0; k < length; ++k) plain += slots[(best.firstSlot + k) % count];
    best.meanMg = plain / static_cast<double>(length);
  }
  return best;
}

// Both comparisons must stay strict: BestDayWindow clears its list of equal starts whenever a
// candidate counts as better.
const Better kLess = [](double candidate, double best) { return candidate < best; };
const Better kMore = [](double candidate, double best) { return candidate > best; };

// A break of more than this is too long for a bout.
constexpr std::int64_t kLongestBoutBreakNs = 60 * kNanosPerSecond;

double MeanOf(std::span<const double> values) {
  if (values.empty()) return kNoValue;
  double sum = 0;
  for (const double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

}  // namespace

bool EpochDividesAnHour(std::int64_t epochNs) {
  // The range test comes first, so the last remainder never divides by 0. 7 s fails because 3600
  // leaves 2 over, and 1.5 s because it is no whole number of seconds.
  return epochNs >= kNanosPerSecond && epochNs <= kNanosPerHour && epochNs % kNanosPerSecond == 0 &&
         kNanosPerHour % epochNs == 0;
}

void CheckActivityOptions(const ActivityOptions& options) {
  const auto refuse = [](const std::string& what) { throw AnalysisError(ErrorKind::kBadArgument, what); };
  // Checked first because the step test below takes a remainder by the epoch length. refuse
  // throws, so only the first broken rule is reported.
  if (!EpochDividesAnHour(options.epochNs)) refuse(std::string("the epoch: ") + kDayEpochRule);
  const CutPoints& cuts = options.cutPoints;
  // A finite vigorous cut point bounds the two below it, so one finiteness test is enough; the
  // negated comparisons also refuse NaN.
  if (!std::isfinite(cuts.vigorousMg) || !(cuts.lightMg >= 0) || !(cuts.lightMg < cuts.moderateMg) ||
      !(cuts.moderateMg < cuts.vigorousMg)) {
    refuse("cut points: finite and increasing from 0 (light < moderate < vigorous, in mg)");
  }
  if (!(options.boutShare > 0 && options.boutShare <= 1)) refuse("the bout share: above 0, at most 1");
  // 25 h is the length of a local day on which the clock goes back an hour.
  if (!(options.validDayHours >= 0 && options.validDayHours <= 25)) refuse("valid-day hours: from 0 to 25");
  if (options.boutNs < options.epochNs) refuse("bouts: at least one epoch long");
  if (options.leastActiveNs < options.epochNs || options.mostActiveNs < options.epochNs) {
    refuse("the least and most active windows: at least one epoch long");
  }
  if (options.activeWindowStepNs < options.epochNs || options.activeWindowStepNs > kNanosPerHour ||
      options.activeWindowStepNs % options.epochNs != 0) {
    refuse("the step between active windows: a whole number of epochs, at most 1 h");
  }
  const auto limit = [](double mg) { return std::isfinite(mg) && mg > 0 && mg <= 16000; };
  if (!limit(options.nonwearRangeMg) || !limit(options.nonwearStandardDeviationMg)) {
    refuse("the non-wear range and SD: above 0 and at most 16000 mg");
  }
}

BandMinutes IntensityBands(std::span<const double> enmoMg, const CutPoints& cuts, std::int64_t epochNs) {
  std::array<std::size_t, 4> counts{};
  for (const double enmo : enmoMg) {
    // Lower edges are inclusive: with the default cut points 100 mg is moderate and 99.9 mg light.
    const std::size_t band = enmo < cuts.lightMg ? 0 : enmo < cuts.moderateMg ? 1 : enmo < cuts.vigorousMg ? 2 : 3;
    ++counts[band];
  }
  return {MinutesOf(counts[0], epochNs), MinutesOf(counts[1], epochNs), MinutesOf(counts[2], epochNs),
          MinutesOf(counts[3], epochNs)};
}

std::size_t LongBreakEpochs(std::int64_t epochNs) {
  // One more epoch than fit in 60 s: 5 s epochs give 12 + 1 = 13, and 15-minute epochs give 0 + 1
  // = 1, where any single epoch below the threshold is a long break.
  return static_cast<std::size_t>(kLongestBoutBreakNs / epochNs) + 1;
}

// Labels the epochs, takes running sums of the labels, then marks one span for each run of
// qualifying centres. longBreakEpochs must be at least 1, since 1 is subtracted from it unsigned,
// and boutShare above 0, or a long break would not surely rule a window out.
std::vector<std::uint8_t> BoutEpochs(std::span<const double> dayMg, double thresholdMg, std::size_t boutEpochs,
                                     double boutShare, std::size_t longBreakEpochs) {
  const auto n = static_cast<std::int64_t>(dayMg.size());
  const auto k = static_cast<std::int64_t>(std::max<std::size_t>(boutEpochs, 1));
  std::vector<std::uint8_t> inBout(dayMg.size(), 0);
  if (n == 0) return inBout;
  // Epochs at or above the threshold, and their running count.
  std::vector<std::int64_t> ones(static_cast<std::size_t>(n) + 1, 0);
  for (std::int64_t j = 0; j < n; ++j) ones[j + 1] = ones[j] + (dayMg[j] >= thresholdMg ? 1 : 0);
  const auto onesIn = [&](std::int64_t from, std::int64_t to) {  // [from, to], clipped to the day
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, n - 1);
    return from > to ? 0 : ones[to + 1] - ones[from];
  };
  // Labels: 1 above, 0 below, -k in the middle of a long break (no epoch
  // above within its neighbourhood of longBreakEpochs), which no window
  // holding it can outweigh.
  const auto breakBefore = static_cast<std::int64_t>((longBreakEpochs - 1) / 2);
  // The neighbourhood counts the epoch itself: 13 epochs put 6 on each side, 2 put none before and
  // 1 after.
  const auto breakAfter = static_cast<std::int64_t>(longBreakEpochs - 1) - breakBefore;
  std::vector<std::int64_t> label(static_cast<std::size_t>(n));
  for (std::int64_t j = 0; j < n; ++j) {
    const bool above = dayMg[j] >= thresholdMg;
    // With k = 120, a window holding one -k sums to at most 119 - 120 = -1, below any positive
    // share.
    label[j] = above ? 1 : onesIn(j - breakBefore, j + breakAfter) == 0 ? -k : 0;
  }
  std::vector<std::int64_t> sums(static_cast<std::size_t>(n) + 1, 0);
  // Taken before any bout is marked and not updated afterwards, so marks written to label change
  // where later bouts begin and end but not which centres qualify.
  for (std::int64_t j = 0; j < n; ++j) sums[j + 1] = sums[j] + label[j];
  // Centre j's window of k epochs, one more after it than before when k is
  // even; only windows wholly inside the day can qualify.
  const std::int64_t before = (k + 1) / 2 - 1, after = k / 2;
  const auto qualifies = [&](std::int64_t j) {
    if (j - before < 0 || j + after >= n) return false;
    // 96 of 120 divides to the same double as 0.8, so a window holding exactly the share
    // qualifies.
    return static_cast<double>(sums[j + after + 1] - sums[j - before]) / static_cast<double>(k) >= boutShare;
  };
  constexpr std::int64_t kAssigned = 2;
  for (std::int64_t j = 0; j < n; ++j) {
    if (!qualifies(j)) continue;
    std::int64_t last = j;
    while (last + 1 < n && qualifies(last + 1)) ++last;
    // The run's bout: from the first epoch above the threshold not yet in a
    // bout at or after its first window's start, to the last such at or
    // before its last window's end.
    std::int64_t from = j - k / 2, to = last + k / 2;
    while (from < n - 1 && (from < 0 || label[from] != 1)) ++from;
    while (to > 0 && (to >= n || label[to] != 1)) --to;
    // The mark also covers epochs below the threshold, and it differs from the other labels, so no
    // later search stops on these epochs as being at 1.
    for (std::int64_t i = std::min(from, to); i <= std::max(from, to); ++i) label[i] = kAssigned;
    j = last;
  }
  for (std::int64_t j = 0; j < n; ++j) inBout[j] = label[j] == kAssigned ? 1 : 0;
  return inBout;
}

double BoutMinutes(std::span<const double> enmoMg, std::int64_t epochNs, double thresholdMg, std::int64_t boutNs,
                   double boutShare) {
  const std::vector<std::uint8_t> inBout =
      BoutEpochs(enmoMg, thresholdMg, EpochsIn(boutNs, epochNs), boutShare, LongBreakEpochs(epochNs));
  std::size_t count = 0;
  for (const std::uint8_t in : inBout) count += in;
  return MinutesOf(count, epochNs);
}

double MxMg(std::span<const double> enmoMg, double minutes, std::int64_t epochNs) {
  // Rounded, not cut: 60 minutes of 5 s epochs are 720, and 10 minutes of 15-minute epochs, 0.67,
  // become 1. With 30-minute epochs 0.33 becomes 0, which gives no value.
  const double epochs = std::round(minutes * static_cast<double>(kNanosPerMinute) / static_cast<double>(epochNs));
  if (!(epochs >= 1) || epochs > static_cast<double>(enmoMg.size())) return kNoValue;
  const auto k = static_cast<std::size_t>(epochs);
  std::vector<double> values(enmoMg.begin(), enmoMg.end());
  // Settles only position k - 1 in descending order, without a full sort. It reorders its input,
  // hence the copy.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k - 1), values.end(), std::greater<>());
  return values[k - 1];
}

IntensityGradient IntensityGradientOf(std::span<const double> enmoMg, std::int64_t epochNs) {
  constexpr auto kFineBins = static_cast<std::size_t>(kGradientFineBinsEndMg / kGradientBinMg);
  std::array<std::size_t, kFineBins + 1> counts{};
  for (const double enmo : enmoMg) {
    // The 4000 / 25 = 160 fine bins have indices 0 to 159, and index 160 takes the rest; 110 mg
    // falls in bin 4, with middle 112.5 mg. Values at or below 0 go to bin 0 without a cast to
    // unsigned.
    const std::size_t bin = enmo >= kGradientFineBinsEndMg ? kFineBins
                            : enmo > 0                     ? static_cast<std::size_t>(enmo / kGradientBinMg)
                                                           : 0;
    ++counts[std::min(bin, kFineBins)];
  }
  std::vector<double> x, y;
  for (std::size_t bin = 0; bin <= kFineBins; ++bin) {
    // An empty bin has no place on the line, as ln(0) is minus infinity.
    if (counts[bin] == 0) continue;
    const double middle =
        bin == kFineBins ? kGradientLastBinMiddleMg : (static_cast<double>(bin) + 0.5) * kGradientBinMg;
    x.push_back(std::log(middle));
    y.push_back(std::log(MinutesOf(counts[bin], epochNs)));
  }
  IntensityGradient fit;
  // One point fixes no line; with two or more, the bin middles differ and sxx is above 0.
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
  // A syy of 0 means the bins hold equal time: the line is flat and there is no variance to
  // explain.
  fit.rSquared = syy > 0 ? sxy * sxy / (sxx * syy) : kNoValue;
  return fit;
}

ActiveWindow LeastActiveWindow(std::span<const double> dayMg, std::int64_t dayStartNs, std::int64_t epochNs,
                               std::int64_t windowNs, std::int64_t stepNs) {
  return WindowOfDay(dayMg, dayStartNs, epochNs, windowNs, stepNs, kLess);
}

ActiveWindow MostActiveWindow(std::span<const double> dayMg, std::int64_t dayStartNs, std::int64_t epochNs,
                              std::int64_t windowNs, std::int64_t stepNs) {
  return WindowOfDay(dayMg, dayStartNs, epochNs, windowNs, stepNs, kMore);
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
  std::vector<double> enmo, mad, wornEnmo;
  enmo.reserve(epochs.size());
  mad.reserve(epochs.size());
  std::size_t recorded = 0;
  for (const ActivityEpoch& epoch : epochs) {
    enmo.push_back(epoch.enmoMg);
    mad.push_back(epoch.madMg);
    if (epoch.recorded) ++recorded;
    // The size of wornEnmo doubles as the count of worn epochs; 16 h of 5 s epochs are 11520.
    if (epoch.worn) wornEnmo.push_back(epoch.enmoMg);
  }
  const double hour = static_cast<double>(kNanosPerHour);
  outcomes.hoursRecorded = static_cast<double>(recorded) * static_cast<double>(epochNs) / hour;
  outcomes.hoursWorn = static_cast<double>(wornEnmo.size()) * static_cast<double>(epochNs) / hour;
  outcomes.valid = outcomes.hoursWorn >= options.validDayHours;
  outcomes.enmoMg = MeanOf(enmo);
  outcomes.madMg = MeanOf(mad);
  outcomes.enmoWornMg = MeanOf(wornEnmo);
  outcomes.bands = IntensityBands(enmo, options.cutPoints, epochNs);
  outcomes.mvpaMinutes = outcomes.bands.moderate + outcomes.bands.vigorous;
  const double moderate = options.cutPoints.moderateMg;
  outcomes.mvpaBoutMinutes = BoutMinutes(enmo, epochNs, moderate, options.boutNs, options.boutShare);
  for (std::size_t i = 0; i < kReportedBoutMinutes.size(); ++i) {
    // Each length is searched over the whole day anew, so the same epoch may count under several
    // lengths and the figures must not be added up.
    outcomes.mvpaBoutsOf[i] =
        BoutMinutes(enmo, epochNs, moderate, kReportedBoutMinutes[i] * kNanosPerMinute, options.boutShare);
  }
  outcomes.m60Mg = MxMg(enmo, 60, epochNs);
  outcomes.m30Mg = MxMg(enmo, 30, epochNs);
  outcomes.m10Mg = MxMg(enmo, 10, epochNs);
  outcomes.gradient = IntensityGradientOf(enmo, epochNs);
  // The first epoch may start a little after midnight, and window starts are counted from it.
  const std::int64_t startNs = epochs.empty() ? day.startNs : epochs.front().startNs;
  const std::int64_t step = options.activeWindowStepNs;
  outcomes.l5 = LeastActiveWindow(enmo, startNs, epochNs, options.leastActiveNs, step);
  outcomes.m5h = MostActiveWindow(enmo, startNs, epochNs, options.leastActiveNs, step);
  outcomes.m10h = MostActiveWindow(enmo, startNs, epochNs, options.mostActiveNs, step);
  return outcomes;
}

}  // namespace varnstead::analysis
