/*
 * Lays 60 s count epochs on a continuous minute grid and scores its minutes as nonwear, as sleep
 * or by intensity level. MinutesOf builds the grid from CountSeries; the scoring functions only
 * read it and return one entry per grid minute, so ofEpoch leads from an epoch to its result.
 * Minutes without an epoch hold a count of 0 and are marked not present: nonwear runs break at
 * them, whereas sleep and intensity scoring take the 0 as it stands.
 */
#include "analysis/counts/count_methods.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

// A minute past the end or without an epoch is no zero, so the run and window searches stop there
// without bounds checks of their own.
bool ZeroAt(const MinuteGrid& minutes, std::size_t i) {
  return i < minutes.counts.size() && minutes.present[i] && minutes.counts[i] == 0;
}

bool ZerosIn(const MinuteGrid& minutes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!ZeroAt(minutes, i)) return false;
  return true;
}

// The end of the run of zeros from `from`.
std::size_t EndOfZeros(const MinuteGrid& minutes, std::size_t from) {
  while (ZeroAt(minutes, from)) ++from;
  return from;
}

// Choi: where the spike at `spike` may stay inside the run, the minute after
// it; else empty.
std::optional<std::size_t> ChoiSpikeEnd(const MinuteGrid& minutes, std::size_t spike) {
  constexpr std::size_t kLongestSpike = 2, kWindow = 30;
  std::size_t end = spike;
  while (end < minutes.counts.size() && minutes.present[end] && minutes.counts[end] != 0) {
    if (++end - spike > kLongestSpike) return std::nullopt;
  }
  // The first test keeps the unsigned spike - kWindow from wrapping. A spike with fewer than 30
  // grid minutes after it fails too, as does a missing minute, which leaves end at spike.
  if (spike < kWindow || !ZerosIn(minutes, spike - kWindow, spike) || !ZerosIn(minutes, end, end + kWindow)) {
    return std::nullopt;
  }
  return end;
}

// Troiano: one or two minutes of 1 to 100 counts, then a zero.
std::optional<std::size_t> TroianoSpikeEnd(const MinuteGrid& minutes, std::size_t spike) {
  constexpr std::size_t kLongestSpike = 2;
  constexpr double kMostCounts = 100;
  std::size_t end = spike;
  while (end < minutes.counts.size() && minutes.present[end] && minutes.counts[end] != 0) {
    // Counts of 40, 90, 0 give spike + 2; 40, 101, 0 or three nonzero minutes end the run.
    if (minutes.counts[end] > kMostCounts || ++end - spike > kLongestSpike) return std::nullopt;
  }
  if (!ZeroAt(minutes, end)) return std::nullopt;
  return end;
}

// Minutes outside the grid read as 0, so the sleep windows keep their full length at both ends.
double Value(const std::vector<double>& x, std::ptrdiff_t i) {
  return i >= 0 && i < static_cast<std::ptrdiff_t>(x.size()) ? x[static_cast<std::size_t>(i)] : 0.0;
}

}  // namespace

// Each set has one label more than thresholds, in the order of the levels IntensityMinutes gives;
// level 0 is sedentary in one set and light in the other.
std::optional<CutPointSet> NamedCutPoints(std::string_view name) {
  if (name == "troiano") return CutPointSet{"troiano", {100, 2020, 5999}, {"sedentary", "light", "moderate", "vigorous"}};
  if (name == "freedson") {
    return CutPointSet{"freedson", {1952, 5725, 9499}, {"light", "moderate", "vigorous", "very_vigorous"}};
  }
  return std::nullopt;
}

CutPointSet OwnCutPoints(const std::vector<double>& thresholds) {
  // The size is tested first because the comparisons index three elements. IntensityMinutes
  // searches the thresholds by bisection, which needs them sorted.
  const bool increasing = thresholds.size() == 3 && std::all_of(thresholds.begin(), thresholds.end(),
                                                                [](double t) { return std::isfinite(t); }) &&
                          thresholds[0] < thresholds[1] && thresholds[1] < thresholds[2];
  if (!increasing) {
    throw AnalysisError(ErrorKind::kBadArgument, "cut points are three increasing counts per minute, such as 100,2020,5999");
  }
  return CutPointSet{"own", thresholds, {"sedentary", "light", "moderate", "vigorous"}};
}

std::vector<double> CountSeries(const std::vector<CountEpoch>& epochs, CountAxis axis) {
  std::vector<double> series;
  series.reserve(epochs.size());
  for (const CountEpoch& epoch : epochs) {
    // Apart from the vector magnitude, the enum's value is itself the index into counts.
    series.push_back(axis == CountAxis::kVectorMagnitude ? epoch.vectorMagnitude
                                                         : static_cast<double>(epoch.counts[static_cast<int>(axis)]));
  }
  return series;
}

MinuteGrid MinutesOf(const std::vector<CountEpoch>& epochs, std::int64_t epochNs, CountAxis axis) {
  if (epochNs != kNanosPerMinute) {
    throw AnalysisError(ErrorKind::kBadArgument, "the count methods are defined on 60 s epochs");
  }
  MinuteGrid grid;
  if (epochs.empty()) return grid;
  const std::vector<double> series = CountSeries(epochs, axis);
  const std::int64_t first = epochs.front().startNs;
  for (std::size_t e = 0; e < epochs.size(); ++e) {
    // Epochs must be in time order, none before the first. Starts at 0, 1 and 4 minutes give five
    // grid minutes, with 2 and 3 not present, and ofEpoch 0, 1, 4.
    const auto minute = static_cast<std::size_t>((epochs[e].startNs - first) / kNanosPerMinute);
    if (minute >= grid.counts.size()) {
      grid.counts.resize(minute + 1, 0.0);
      grid.present.resize(minute + 1, false);
    }
    grid.counts[minute] = series[e];
    grid.present[minute] = true;
    grid.ofEpoch.push_back(minute);
  }
  return grid;
}

std::vector<bool> NonwearMinutes(const MinuteGrid& minutes, NonwearMethod method) {
  const std::size_t n = minutes.counts.size();
  const std::size_t shortest = method == NonwearMethod::kChoi ? 90 : 60;
  std::vector<bool> nonwear(n, false);
  std::size_t i = 0;
  while (i < n) {
    if (!ZeroAt(minutes, i)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::size_t end = EndOfZeros(minutes, start);
    for (;;) {
      const std::optional<std::size_t> spikeEnd =
          method == NonwearMethod::kChoi ? ChoiSpikeEnd(minutes, end) : TroianoSpikeEnd(minutes, end);
      // A bridged spike is at least one minute long, so end moves forward on every turn.
      if (end >= n || !minutes.present[end] || !spikeEnd) break;
      end = EndOfZeros(minutes, *spikeEnd);
    }
    // Bridged spikes count towards the length: for Choi, 40 zeros, a 2-minute spike and 48 zeros
    // make 90 and are marked whole.
    if (end - start >= shortest) std::fill(nonwear.begin() + static_cast<std::ptrdiff_t>(start),
                                           nonwear.begin() + static_cast<std::ptrdiff_t>(end), true);
    i = end;
  }
  return nonwear;
}

std::vector<bool> SleepMinutes(const MinuteGrid& minutes, SleepMethod method) {
  const std::size_t n = minutes.counts.size();
  std::vector<double> x(n);
  std::vector<bool> asleep(n, false);
  if (method == SleepMethod::kColeKripke) {
    for (std::size_t i = 0; i < n; ++i) x[i] = std::min(minutes.counts[i] / 100.0, 300.0);
    constexpr double kWeights[7] = {106, 54, 58, 76, 230, 74, 67};  // t-4 .. t+2
    for (std::size_t t = 0; t < n; ++t) {
      double sum = 0;
      for (std::ptrdiff_t k = 0; k < 7; ++k) sum += kWeights[k] * Value(x, static_cast<std::ptrdiff_t>(t) - 4 + k);
      // With zeros around it, a minute of 400 counts scores 0.001 * 230 * 4 = 0.92, asleep; one of
      // 500 scores 1.15, awake.
      asleep[t] = 0.001 * sum < 1;
    }
    return asleep;
  }
  for (std::size_t i = 0; i < n; ++i) x[i] = std::min(minutes.counts[i], 300.0);
  for (std::size_t t = 0; t < n; ++t) {
    const auto at = static_cast<std::ptrdiff_t>(t);
    double sum = 0;
    int nat = 0;
    for (std::ptrdiff_t k = -5; k <= 5; ++k) {
      const double v = Value(x, at + k);
      sum += v;
      nat += v >= 50 && v < 100 ? 1 : 0;
    }
    double mean6 = 0;
    for (std::ptrdiff_t k = -5; k <= 0; ++k) mean6 += Value(x, at + k);
    mean6 /= 6;
    double squares = 0;
    for (std::ptrdiff_t k = -5; k <= 0; ++k) squares += (Value(x, at + k) - mean6) * (Value(x, at + k) - mean6);
    // The sample deviation of the six minutes ending at t, hence the divisor 5.
    const double sd = std::sqrt(squares / 5);
    // Away from the ends, a steady 40 counts scores about 2.4, asleep; a steady 60 puts all 11
    // minutes in nat and scores about -11, awake. The + 1 keeps the logarithm finite at zero
    // counts.
    const double score = 7.601 - 0.065 * (sum / 11) - 1.08 * nat - 0.056 * sd - 0.703 * std::log(x[t] + 1);
    asleep[t] = score > -4;
  }
  return asleep;
}

std::vector<std::size_t> IntensityMinutes(const MinuteGrid& minutes, const CutPointSet& set) {
  std::vector<std::size_t> levels(minutes.counts.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // The level is the number of thresholds at or below the count: with 100, 2020, 5999, a count
    // of 99 gives 0 and 100 gives 1.
    levels[i] = static_cast<std::size_t>(
        std::upper_bound(set.thresholds.begin(), set.thresholds.end(), minutes.counts[i]) - set.thresholds.begin());
  }
  return levels;
}

}  // namespace varnstead::analysis
