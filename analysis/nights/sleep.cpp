#include "analysis/nights/sleep.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/recording_pass.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kEpochNs = kAngleEpochNs;
constexpr double kEpochHours = static_cast<double>(kEpochNs) / static_cast<double>(kNanosPerHour);
constexpr double kEpochMinutes = static_cast<double>(kEpochNs) / static_cast<double>(kNanosPerMinute);

// A night's 5 s epochs, every one from the window's first on, with or
// without samples.
struct NightEpochs {
  std::int64_t firstNs = 0;
  std::vector<double> angle;           // NaN without samples
  std::vector<std::uint8_t> nonwear;   // the middle in a non-wear period
  std::vector<std::uint8_t> worn;      // samples, and not non-wear

  std::size_t Size() const { return angle.size(); }
  std::int64_t StartOf(std::size_t i) const { return firstNs + static_cast<std::int64_t>(i) * kEpochNs; }
};

std::int64_t FirstEpochIn(std::int64_t startNs) { return -format::FloorDiv(-startNs, kEpochNs) * kEpochNs; }

// The window's epochs (counted from the first that starts in it) whose middle
// lies in a non-wear period, as ranges in order, one where periods overlap.
std::vector<std::pair<std::int64_t, std::int64_t>> NonwearEpochRanges(const std::vector<Period>& nonwear,
                                                                      std::int64_t firstNs, std::int64_t count) {
  const std::int64_t endNs = firstNs + count * kEpochNs;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const Period& period : nonwear) {
    if (period.endNs <= firstNs || period.startNs >= endNs) continue;
    // Epoch i's middle is firstNs + i * 5 s + 2.5 s.
    const std::int64_t from = std::max<std::int64_t>(0, -format::FloorDiv(-(period.startNs - firstNs - kEpochNs / 2), kEpochNs));
    const std::int64_t to = std::min<std::int64_t>(count, -format::FloorDiv(-(period.endNs - firstNs - kEpochNs / 2), kEpochNs));
    if (from < to) ranges.emplace_back(from, to);
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> joined;
  for (const auto& range : ranges) {
    if (!joined.empty() && range.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

std::int64_t EpochCount(std::int64_t firstNs, std::int64_t endNs) {
  return endNs > firstNs ? (endNs - firstNs + kEpochNs - 1) / kEpochNs : 0;
}

std::vector<AngleEpoch>::const_iterator FirstAngleFrom(const ArmAngles& angles, std::int64_t timeNs) {
  return std::lower_bound(angles.epochs.begin(), angles.epochs.end(), timeNs,
                          [](const AngleEpoch& epoch, std::int64_t time) { return epoch.startNs < time; });
}

// Worn and non-wear epochs of a window, from the epochs with samples alone:
// as cheap for a window that holds a few epochs as the few.
struct Wear {
  std::int64_t worn = 0, nonwear = 0;
};

Wear WearOfWindow(const ArmAngles& angles, const std::vector<Period>& nonwear, std::int64_t startNs,
                  std::int64_t endNs) {
  const std::int64_t firstNs = FirstEpochIn(startNs);
  const auto ranges = NonwearEpochRanges(nonwear, firstNs, EpochCount(firstNs, endNs));
  Wear wear;
  for (const auto& [from, to] : ranges) wear.nonwear += to - from;
  auto range = ranges.begin();
  for (auto it = FirstAngleFrom(angles, firstNs); it != angles.epochs.end() && it->startNs < endNs; ++it) {
    const std::int64_t index = (it->startNs - firstNs) / kEpochNs;
    while (range != ranges.end() && range->second <= index) ++range;
    wear.worn += range == ranges.end() || index < range->first;
  }
  return wear;
}

NightEpochs EpochsOfWindow(const ArmAngles& angles, const std::vector<Period>& nonwear, std::int64_t startNs,
                           std::int64_t endNs) {
  NightEpochs night;
  night.firstNs = FirstEpochIn(startNs);
  const std::int64_t count = EpochCount(night.firstNs, endNs);
  night.angle.assign(static_cast<std::size_t>(count), kNaN);
  night.nonwear.assign(static_cast<std::size_t>(count), 0);
  night.worn.assign(static_cast<std::size_t>(count), 0);
  for (auto it = FirstAngleFrom(angles, night.firstNs); it != angles.epochs.end() && it->startNs < endNs; ++it) {
    night.angle[static_cast<std::size_t>((it->startNs - night.firstNs) / kEpochNs)] = it->anglezDeg;
  }
  for (const auto& [from, to] : NonwearEpochRanges(nonwear, night.firstNs, count)) {
    std::fill(night.nonwear.begin() + static_cast<std::ptrdiff_t>(from), night.nonwear.begin() + static_cast<std::ptrdiff_t>(to),
              std::uint8_t{1});
  }
  for (std::size_t i = 0; i < night.Size(); ++i) night.worn[i] = !std::isnan(night.angle[i]) && !night.nonwear[i];
  return night;
}

// |angle - angle before|, NaN where either is missing.
std::vector<double> AngleChanges(const NightEpochs& night) {
  std::vector<double> change(night.Size(), kNaN);
  for (std::size_t i = 1; i < night.Size(); ++i) change[i] = std::fabs(night.angle[i] - night.angle[i - 1]);
  return change;
}

// The median of the `width` values around each one (width / 2 - 1 before,
// width / 2 after for an even width) that are not NaN: the middle value of
// the window kept sorted as it moves on, or the mean of the two middle
// values. (A window sorted afresh for each value cost a tenth of a second
// for a week's nights.)
std::vector<double> RollingMedian(const std::vector<double>& values, int width) {
  width = std::max(width, 1);
  const auto before = static_cast<std::size_t>((width - 1) / 2);
  const auto after = static_cast<std::size_t>(width / 2);
  const std::size_t n = values.size();
  std::vector<double> medians(n, kNaN), window;
  const auto take = [&](std::size_t j) {
    if (!std::isnan(values[j])) window.insert(std::upper_bound(window.begin(), window.end(), values[j]), values[j]);
  };
  const auto drop = [&](std::size_t j) {
    if (!std::isnan(values[j])) window.erase(std::lower_bound(window.begin(), window.end(), values[j]));
  };
  for (std::size_t j = 0; j < std::min(n, after); ++j) take(j);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + after < n) take(i + after);
    if (i > before) drop(i - before - 1);
    const std::size_t held = window.size();
    if (held == 0) continue;
    medians[i] = held % 2 == 1 ? window[held / 2] : (window[held / 2 - 1] + window[held / 2]) / 2;
  }
  return medians;
}

// The p-quantile with linear interpolation between the order statistics
// at (n - 1) p; NaN of nothing.
double Quantile(std::vector<double> values, double p) {
  if (values.empty()) return kNaN;
  std::sort(values.begin(), values.end());
  const double at = static_cast<double>(values.size() - 1) * p;
  const auto below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

struct Run {
  std::size_t begin, end;  // epochs [begin, end)
};

std::vector<Run> RunsOf(const std::vector<std::uint8_t>& flags) {
  std::vector<Run> runs;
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

std::size_t EpochsIn(std::int64_t ns) { return static_cast<std::size_t>(ns / kEpochNs); }

// The SPT window's epochs; none (begin == end) when no run was kept.
Run SleepPeriod(const NightEpochs& night, const std::vector<double>& change, const SleepRule& rule,
                double& limitDeg) {
  const std::vector<double> x = RollingMedian(change, rule.medianEpochs);
  std::vector<double> wornX;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (night.worn[i] && !std::isnan(x[i])) wornX.push_back(x[i]);
  }
  limitDeg = std::clamp(rule.limitFactor * Quantile(std::move(wornX), rule.percentile), rule.leastLimitDeg,
                        rule.mostLimitDeg);
  std::vector<std::uint8_t> still(x.size(), 0);
  for (std::size_t i = 0; i < x.size(); ++i) still[i] = night.worn[i] && x[i] < limitDeg;  // NaN is never under
  std::vector<Run> blocks;
  for (const Run& run : RunsOf(still)) {
    if (run.end - run.begin <= EpochsIn(rule.keptRunLongerThanNs)) continue;
    if (!blocks.empty() && run.begin - blocks.back().end < EpochsIn(rule.joinedWhenApartUnderNs)) {
      blocks.back().end = run.end;
    } else {
      blocks.push_back(run);
    }
  }
  Run longest{0, 0};
  for (const Run& block : blocks) {
    if (block.end - block.begin > longest.end - longest.begin) longest = block;
  }
  return longest;
}

// Epochs in sustained inactivity bouts.
std::vector<std::uint8_t> InactivityBouts(const NightEpochs& night, const std::vector<double>& change,
                                          const SleepRule& rule) {
  std::vector<std::uint8_t> asleep(night.Size(), 0);
  for (std::size_t i = 0; i < night.Size();) {
    if (!night.worn[i]) {
      ++i;
      continue;
    }
    // The run from i on without a posture change between its epochs.
    std::size_t end = i + 1;
    while (end < night.Size() && night.worn[end] && !(change[end] > rule.postureChangeDeg)) ++end;
    if (end - i >= EpochsIn(rule.leastBoutNs)) std::fill(asleep.begin() + i, asleep.begin() + end, 1);
    i = end;
  }
  return asleep;
}

// "15 h 59 min", the minutes cut down, so that a night just short of the
// hours needed never reads as having them.
std::string HoursAndMinutes(double hours) {
  const auto minutes = static_cast<long long>(std::floor(hours * 60));
  char text[48];
  std::snprintf(text, sizeof text, "%lld h %lld min", minutes / 60, minutes % 60);
  return text;
}

void JudgeNight(Night& night, const NightEpochs& epochs, const SleepRule& rule) {
  const std::vector<double> change = AngleChanges(epochs);
  const Run period = SleepPeriod(epochs, change, rule, night.limitDeg);
  if (period.begin == period.end) {
    night.judged = false;
    night.reason = "no stretch without movement longer than 30 minutes";
    return;
  }
  const std::vector<std::uint8_t> bouts = InactivityBouts(epochs, change, rule);
  std::vector<std::uint8_t> asleep(bouts.begin() + static_cast<std::ptrdiff_t>(period.begin),
                                   bouts.begin() + static_cast<std::ptrdiff_t>(period.end));
  const std::vector<Run> sleepRuns = RunsOf(asleep);
  std::size_t asleepEpochs = 0;
  for (const Run& run : sleepRuns) {
    asleepEpochs += run.end - run.begin;
    night.sleepBouts.push_back({epochs.StartOf(period.begin + run.begin), epochs.StartOf(period.begin + run.end)});
  }
  const std::size_t windowEpochs = period.end - period.begin;
  night.judged = true;
  night.onsetNs = epochs.StartOf(period.begin);
  night.wakeNs = epochs.StartOf(period.end);
  night.sptHours = static_cast<double>(windowEpochs) * kEpochHours;
  night.sleepHours = static_cast<double>(asleepEpochs) * kEpochHours;
  night.wasoMinutes = static_cast<double>(windowEpochs - asleepEpochs) * kEpochMinutes;
  night.awakenings = sleepRuns.empty() ? 0 : static_cast<int>(sleepRuns.size()) - 1;
  night.efficiency = static_cast<double>(asleepEpochs) / static_cast<double>(windowEpochs);
}

}  // namespace

std::vector<Night> FindNights(const ArmAngles& angles, const std::vector<Period>& nonwear, const TimeZone& zone,
                              const NightOptions& options) {
  if (options.nightFromNs < 0 || options.nightFromNs >= kNanosPerDay) {
    throw AnalysisError(ErrorKind::kBadArgument, "a night starts at a time of day from 00:00 to 23:59");
  }
  std::vector<Night> nights;
  if (angles.epochs.empty()) return nights;
  // The night of an instant: the local date of the wall time a night's start earlier.
  const auto nightOf = [&](std::int64_t utcNs) {
    return format::FloorDiv(LocalTimeNs(zone, utcNs) - options.nightFromNs, kNanosPerDay);
  };
  // Every night that holds samples, in order; a recording whose clock
  // leaps gives the nights it lands in, not the years between.
  for (auto next = angles.epochs.begin(); next != angles.epochs.end();) {
    const std::int64_t date = nightOf(next->startNs);
    Night night;
    night.date = date;
    night.startNs = UtcOfLocalDayNs(zone, date, options.nightFromNs);
    night.endNs = UtcOfLocalDayNs(zone, date + 1, options.nightFromNs);
    // The epochs of a night are laid out only for one worn long enough.
    const Wear wear = WearOfWindow(angles, nonwear, night.startNs, night.endNs);
    night.wornHours = static_cast<double>(wear.worn) * kEpochHours;
    night.nonwearMinutes = static_cast<double>(wear.nonwear) * kEpochMinutes;
    if (night.wornHours < options.leastWornHours) {
      char least[32];
      std::snprintf(least, sizeof least, "%g h", options.leastWornHours);
      night.reason = "worn " + HoursAndMinutes(night.wornHours) + " (under " + least + ")";
    } else {
      JudgeNight(night, EpochsOfWindow(angles, nonwear, night.startNs, night.endNs), options.rule);
    }
    next = std::lower_bound(next, angles.epochs.end(), std::max(night.endNs, next->startNs + 1),
                            [](const AngleEpoch& epoch, std::int64_t time) { return epoch.startNs < time; });
    nights.push_back(std::move(night));
  }
  return nights;
}

NightTable ReadNights(const std::vector<std::string>& logs, const Calibration& calibration, const TimeZone& zone,
                      const NightOptions& options, const ReaderOptions& reader, unsigned threads) {
  NightTable table;
  // Non-wear from the usual 60 s epochs, which are not kept.
  EpochOptions epochOptions;
  epochOptions.threads = threads;
  RecordingSummary read = ReadRecording(logs, calibration, epochOptions, reader, [](const Epoch&, const ArmAngles&) {});
  table.nonwear = std::move(read.epochs.nonwear);
  table.info = std::move(read.epochs.info);
  table.account = std::move(read.account);
  table.nights = FindNights(read.angles, table.nonwear, zone, options);
  return table;
}

}  // namespace varnstead::analysis
