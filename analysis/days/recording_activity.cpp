/*
 * Collects a recording's epochs, then summarises each local calendar day and the recording as a
 * whole. Add only stores; Finish sorts, clears the worn flag in invalid time, and then derives the
 * days, the mean daily profile with its windows, and the hourly rhythm, which all read the sorted
 * epochs with their final flags. Two grids are in play: the means that fill gaps follow 24-hour
 * slots counted from the first epoch, while days, profile and hours follow the local clock.
 */
#include "analysis/days/recording_activity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "analysis/epochs/imputation.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

using format::FloorDiv;

std::int64_t FloorMod(std::int64_t value, std::int64_t divisor) { return value - FloorDiv(value, divisor) * divisor; }

std::size_t ProfileSlots(std::int64_t epochNs) {
  return static_cast<std::size_t>((kNanosPerDay + epochNs - 1) / epochNs);
}

}  // namespace

CalendarDay CalendarDayOf(const TimeZone& zone, std::int64_t utcNs) {
  const std::int64_t date = LocalDay(zone, utcNs);
  // The end is the next local midnight, not 24 h later, so a day with a clock change comes out
  // shorter or longer.
  return {date, UtcOfLocalDayNs(zone, date, 0), UtcOfLocalDayNs(zone, date + 1, 0)};
}

// 0 is Sunday and 6 Saturday: date 3, 1970-01-04, gives 7 mod 7 = 0. The floored remainder keeps
// dates before 1970 in range.
int WeekdayOf(std::int64_t date) { return static_cast<int>(FloorMod(date + 4, 7)); }  // 1970-01-01 was a Thursday

bool IsWeekend(std::int64_t date) {
  const int weekday = WeekdayOf(date);
  return weekday == 0 || weekday == 6;
}

Rhythm RhythmOf(std::span<const HourMean> hours) {
  Rhythm rhythm;
  if (hours.size() < 2) return rhythm;
  const double n = static_cast<double>(hours.size());
  double sum = 0;
  for (const HourMean& hour : hours) sum += hour.meanMg;
  const double mean = sum / n;
  double squares = 0;
  std::map<int, std::pair<double, std::size_t>> byHour;  // hour of the day: sum, count
  for (const HourMean& hour : hours) {
    squares += (hour.meanMg - mean) * (hour.meanMg - mean);
    auto& [hourSum, count] = byHour[hour.hourOfDay];
    hourSum += hour.meanMg;
    ++count;
  }
  // Equal hours have no variance to divide by.
  if (!(squares > 0)) return rhythm;
  double between = 0;
  for (const auto& [hourOfDay, hourSumCount] : byHour) {
    const auto& [hourSum, count] = hourSumCount;
    const double deviation = hourSum / static_cast<double>(count) - mean;
    // Weighted by count, as hours of the day may be present unequally often. Means of 10 and 20 at
    // the same two hours on two days give 100 / 100 = 1.
    between += static_cast<double>(count) * deviation * deviation;
  }
  rhythm.interdailyStability = between / squares;
  double successive = 0;
  std::size_t pairs = 0;
  for (std::size_t i = 1; i < hours.size(); ++i) {
    // Hours on either side of a gap are not successive and form no pair.
    if (hours[i].startNs - hours[i - 1].startNs != kNanosPerHour) continue;
    const double step = hours[i].meanMg - hours[i - 1].meanMg;
    successive += step * step;
    ++pairs;
  }
  // The mean squared step over the variance: 10, 20, then 10, 20 a day later give 2 pairs and 4 *
  // 200 / (2 * 100) = 4.
  if (pairs > 0) rhythm.intradailyVariability = n * successive / (static_cast<double>(pairs) * squares);
  return rhythm;
}

double RelativeAmplitude(double leastMg, double mostMg) {
  const double total = mostMg + leastMg;
  if (!(total > 0)) return kNoValue;
  // Means of 2 and 38 mg give 36 / 40 = 0.9.
  return (mostMg - leastMg) / total;
}

ActivityCollector::ActivityCollector(const ActivityOptions& options, TimeZone zone)
    : options_(options), zone_(std::move(zone)) {
  CheckActivityOptions(options_);
}

void ActivityCollector::Add(const Epoch& epoch) {
  held_.push_back({epoch.startNs, epoch.enmoMg, epoch.madMg, !epoch.nonwear});
}

// One sweep over epochs and periods together, which needs held_ sorted by start. Flags are only
// cleared, so non-wear found earlier stays.
void ActivityCollector::MarkInvalid(std::span<const Period> invalid) {
  std::vector<Period> periods(invalid.begin(), invalid.end());
  std::sort(periods.begin(), periods.end(), [](const Period& a, const Period& b) { return a.startNs < b.startNs; });
  std::int64_t reach = std::numeric_limits<std::int64_t>::min();  // the latest end of the periods passed
  std::size_t next = 0;
  for (Held& epoch : held_) {
    // The middle decides: a 5 s epoch starting at 10 s is marked by a period from 0 to 13 s, but
    // not by one ending at 12 s.
    const std::int64_t middleNs = epoch.startNs + options_.epochNs / 2;
    while (next < periods.size() && periods[next].startNs <= middleNs) reach = std::max(reach, periods[next++].endNs);
    if (middleNs < reach) epoch.worn = false;
  }
}

// Needs held_ sorted and not empty.
void ActivityCollector::SummarizeDays(RecordingActivity& result) const {
  const std::int64_t epochNs = options_.epochNs;
  const std::int64_t firstNs = held_.front().startNs;
  const auto perDay = static_cast<std::size_t>(std::max<std::int64_t>(1, kNanosPerDay / epochNs));
  const auto indexOf = [&](std::int64_t timeNs) { return FloorDiv(timeNs - firstNs, epochNs); };
  SlotMeans enmoSlots(perDay), madSlots(perDay);
  for (const Held& epoch : held_) {
    if (!epoch.worn) continue;
    enmoSlots.Add(indexOf(epoch.startNs), epoch.enmoMg);
    madSlots.Add(indexOf(epoch.startNs), epoch.madMg);
  }
  const std::vector<double> enmoMeans = enmoSlots.Means(0), madMeans = madSlots.Means(0);
  // With one 24-hour block there is no other day to take the time from.
  const bool impute = static_cast<std::size_t>(indexOf(held_.back().startNs)) + 1 > perDay;

  std::vector<double> profileSums(ProfileSlots(epochNs), 0.0);
  std::vector<std::uint32_t> profileCounts(profileSums.size(), 0);
  std::vector<ActivityEpoch> day;
  std::size_t next = 0;
  while (next < held_.size()) {
    // Each day is taken from the next epoch left, so a calendar day without any epoch gets no
    // entry.
    const CalendarDay calendarDay = CalendarDayOf(zone_, held_[next].startNs);
    day.clear();
    // The first grid start at or after midnight; subtracting 1 ns keeps a start exactly at
    // midnight. With a first epoch at 10:00:03 and 5 s epochs, the day begins at 00:00:03.
    for (std::int64_t index = indexOf(calendarDay.startNs - 1) + 1;; ++index) {
      const std::int64_t startNs = firstNs + index * epochNs;
      if (startNs >= calendarDay.endNs) break;
      // Epochs off the grid, or repeated where the clock went back, were
      // summarised already by the first at their time.
      while (next < held_.size() && held_[next].startNs < startNs) ++next;
      const std::size_t slot = SlotOf(index, perDay);
      if (next < held_.size() && held_[next].startNs == startNs) {
        const Held& epoch = held_[next++];
        const bool fill = !epoch.worn && impute;
        day.push_back({startNs, fill ? enmoMeans[slot] : epoch.enmoMg, fill ? madMeans[slot] : epoch.madMg,
                       epoch.worn, true});
      } else {
        // A missing epoch gets the slot means even when impute is false, as it has no value of its
        // own.
        day.push_back({startNs, enmoMeans[slot], madMeans[slot], false, false});
      }
    }
    while (next < held_.size() && held_[next].startNs < calendarDay.endNs) ++next;
    DayOutcomes outcomes = SummarizeDay(calendarDay, day, options_);
    if (outcomes.valid) {
      for (const ActivityEpoch& epoch : day) {
        if (!epoch.worn) continue;
        const std::int64_t localNs = epoch.startNs + zone_.OffsetNs(epoch.startNs);
        // Local time of day picks the slot, so an hour repeated by the clock adds to the same
        // slots twice.
        const auto slot = static_cast<std::size_t>(FloorMod(localNs, kNanosPerDay) / epochNs);
        profileSums[slot] += epoch.enmoMg;
        ++profileCounts[slot];
      }
    }
    result.days.push_back(std::move(outcomes));
  }

  std::vector<double> profile(profileSums.size(), kNoValue);
  for (std::size_t slot = 0; slot < profile.size(); ++slot) {
    // Slots without worn time stay NaN, and no profile window may include one.
    if (profileCounts[slot] > 0) profile[slot] = profileSums[slot] / static_cast<double>(profileCounts[slot]);
  }
  const auto slots = [&](std::int64_t lengthNs) {
    return static_cast<std::size_t>(std::max<std::int64_t>(1, lengthNs / epochNs));
  };
  result.l5 = LeastActiveProfileWindow(profile, slots(options_.leastActiveNs));
  result.m10h = MostActiveProfileWindow(profile, slots(options_.mostActiveNs));
  // Also 0 when no window was found, so found has to be read with it.
  result.l5StartOfDayNs = static_cast<std::int64_t>(result.l5.firstSlot) * epochNs;
  result.m10hStartOfDayNs = static_cast<std::int64_t>(result.m10h.firstSlot) * epochNs;
  if (result.l5.found && result.m10h.found) {
    result.relativeAmplitude = RelativeAmplitude(result.l5.meanMg, result.m10h.meanMg);
  }
}

std::vector<HourMean> ActivityCollector::WornHours() const {
  std::vector<HourMean> hours;
  HourMean hour;
  bool open = false;
  std::int64_t worn = 0;
  double sum = 0;
  const auto close = [&] {
    // Only hours worn in full count: 720 epochs of 5 s.
    if (open && worn * options_.epochNs >= kNanosPerHour) {
      hour.meanMg = sum / static_cast<double>(worn);
      hours.push_back(hour);
    }
    worn = 0;
    sum = 0;
  };
  for (const Held& epoch : held_) {
    const std::int64_t offsetNs = zone_.OffsetNs(epoch.startNs);
    const std::int64_t localHour = FloorDiv(epoch.startNs + offsetNs, kNanosPerHour);
    // Kept as a UTC instant, so the two passes of an hour repeated by the clock stay separate
    // entries with the same hourOfDay.
    const std::int64_t hourStartNs = localHour * kNanosPerHour - offsetNs;
    if (!open || hourStartNs != hour.startNs) {
      close();
      open = true;
      hour = {hourStartNs, static_cast<int>(FloorMod(localHour, 24)), 0};
    }
    if (epoch.worn) {
      ++worn;
      sum += epoch.enmoMg;
    }
  }
  close();
  return hours;
}

RecordingActivity ActivityCollector::Finish(std::span<const Period> invalid) {
  RecordingActivity result;
  // Stable, so of epochs with equal starts the one added first comes first, and SummarizeDays puts
  // that one in the day.
  std::stable_sort(held_.begin(), held_.end(), [](const Held& a, const Held& b) { return a.startNs < b.startNs; });
  MarkInvalid(invalid);
  if (!held_.empty()) SummarizeDays(result);
  const std::vector<HourMean> hours = WornHours();
  result.rhythm = RhythmOf(hours);
  result.hoursInRhythm = hours.size();
  // Leaves the collector empty, ready for another recording with the same options and zone.
  held_.clear();
  return result;
}

}  // namespace varnstead::analysis
