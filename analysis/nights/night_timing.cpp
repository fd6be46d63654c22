/*
 * Gathers the values of the judged nights into one list per measure, then reduces each list to a
 * mean and, where it is reported, a deviation. Durations go through plain arithmetic, while clock
 * times go through a circular version, since 23:00 and 01:00 should average to midnight and not to
 * noon.
 */
#include "analysis/nights/night_timing.hpp"

#include <cmath>
#include <numbers>

#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

// For 7, 8 and 9 the mean is 8, the squares sum to 2 and the deviation is sqrt(2 / 2) = 1.
Spread SpreadOf(const std::vector<double>& values) {
  Spread spread;
  if (values.empty()) return spread;
  double sum = 0;
  for (const double value : values) sum += value;
  spread.mean = sum / static_cast<double>(values.size());
  if (values.size() < 2) return spread;
  double squares = 0;
  for (const double value : values) squares += (value - spread.mean) * (value - spread.mean);
  spread.sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
  return spread;
}

// Clock times (ns after local midnight) on the circle of a day.
Spread ClockSpreadOf(const std::vector<double>& times) {
  Spread spread;
  if (times.empty()) return spread;
  constexpr double kDay = static_cast<double>(kNanosPerDay);
  double x = 0, y = 0;
  for (const double time : times) {
    x += std::cos(2 * std::numbers::pi * time / kDay);
    y += std::sin(2 * std::numbers::pi * time / kDay);
  }
  // Times spread evenly round the clock have no mean.
  if (std::hypot(x, y) < 1e-9 * static_cast<double>(times.size())) return spread;
  // To the second, as clock times are told, within 00:00:00 .. 23:59:59.
  double mean = std::round(std::atan2(y, x) / (2 * std::numbers::pi) * kDay / 1e9) * 1e9;
  // atan2 gives -12 h to 12 h, so 23:00 arrives as -1 h. Rounding comes first, so that a mean 0.3
  // s before midnight becomes 00:00:00 and not 24:00:00.
  if (mean < 0) mean += kDay;
  if (mean >= kDay) mean -= kDay;
  spread.mean = mean;
  std::vector<double> deviations;
  for (const double time : times) {
    // fmod keeps the sign of the difference, so both sides are folded, into -12 h up to but not
    // including 12 h.
    double deviation = std::fmod(time - mean, kDay);
    if (deviation >= kDay / 2) deviation -= kDay;
    if (deviation < -kDay / 2) deviation += kDay;
    deviations.push_back(deviation / static_cast<double>(kNanosPerMinute));
  }
  if (times.size() >= 2) {
    double squares = 0;
    for (const double deviation : deviations) squares += deviation * deviation;
    spread.sd = std::sqrt(squares / static_cast<double>(times.size() - 1));
  }
  return spread;
}

double TimeOfDayNs(std::int64_t utcNs, const TimeZone& zone) {
  const std::int64_t localNs = LocalTimeNs(zone, utcNs);
  // Division rounding down keeps a negative local time within the day: -1 h gives 23 h, where
  // truncation would leave -1 h.
  return static_cast<double>(localNs - format::FloorDiv(localNs, kNanosPerDay) * kNanosPerDay);
}

}  // namespace

NightTiming TimingOfJudgedNights(const std::vector<Night>& nights, const TimeZone& zone) {
  NightTiming timing;
  std::vector<double> onsets, wakes, midpoints, spt, window, sleep, sri, sriValid;
  for (const Night& night : nights) {
    if (!night.judged) continue;
    ++timing.judged;
    onsets.push_back(TimeOfDayNs(night.onsetNs, zone));
    wakes.push_back(TimeOfDayNs(night.wakeNs, zone));
    midpoints.push_back(TimeOfDayNs(night.midpointNs, zone));
    spt.push_back(night.sptHours);
    // Elapsed time between two instants, so a change of clocks within the window does not distort
    // it.
    window.push_back(static_cast<double>(night.windowWakeNs - night.windowOnsetNs) / static_cast<double>(kNanosPerHour));
    sleep.push_back(night.sleepHours);
    // A single NaN would turn the whole mean into NaN; both lists grow together so that they cover
    // the same nights.
    if (!std::isnan(night.sri)) {
      sri.push_back(night.sri);
      sriValid.push_back(night.sriFractionValid);
    }
  }
  timing.onsetOfDayNs = ClockSpreadOf(onsets);
  timing.wakeOfDayNs = ClockSpreadOf(wakes);
  timing.midpointOfDayNs = ClockSpreadOf(midpoints);
  timing.sptHours = SpreadOf(spt);
  timing.windowHours = SpreadOf(window);
  timing.sleepHours = SpreadOf(sleep);
  timing.sri = SpreadOf(sri).mean;
  timing.sriFractionValid = SpreadOf(sriValid).mean;
  return timing;
}

}  // namespace varnstead::analysis
