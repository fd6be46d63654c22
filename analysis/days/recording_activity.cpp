#include "analysis/days/recording_activity.hpp"

#include <algorithm>
#include <cmath>
#include <map>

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
  return {date, UtcOfLocalDayNs(zone, date, 0), UtcOfLocalDayNs(zone, date + 1, 0)};
}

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
  if (!(squares > 0)) return rhythm;
  double between = 0;
  for (const auto& [hourOfDay, hourSumCount] : byHour) {
    const auto& [hourSum, count] = hourSumCount;
    const double deviation = hourSum / static_cast<double>(count) - mean;
    between += static_cast<double>(count) * deviation * deviation;
  }
  rhythm.interdailyStability = between / squares;
  double successive = 0;
  std::size_t pairs = 0;
  for (std::size_t i = 1; i < hours.size(); ++i) {
    if (hours[i].startNs - hours[i - 1].startNs != kNanosPerHour) continue;
    const double step = hours[i].meanMg - hours[i - 1].meanMg;
    successive += step * step;
    ++pairs;
  }
  if (pairs > 0) rhythm.intradailyVariability = n * successive / (static_cast<double>(pairs) * squares);
  return rhythm;
}

double RelativeAmplitude(double leastMg, double mostMg) {
  const double total = mostMg + leastMg;
  if (!(total > 0)) return kNoValue;
  return (mostMg - leastMg) / total;
}

ActivityCollector::ActivityCollector(const ActivityOptions& options, TimeZone zone)
    : options_(options), zone_(std::move(zone)) {
  CheckActivityOptions(options_);
  profileSums_.assign(ProfileSlots(options_.epochNs), 0.0);
  profileCounts_.assign(profileSums_.size(), 0);
}

void ActivityCollector::Add(const Epoch& epoch) {
  const std::int64_t offsetNs = zone_.OffsetNs(epoch.startNs);
  const std::int64_t localNs = epoch.startNs + offsetNs;
  if (!day_ || epoch.startNs >= day_->endNs || epoch.startNs < day_->startNs) {
    CloseDay();
    day_ = CalendarDayOf(zone_, epoch.startNs);
  }
  const bool worn = !epoch.nonwear;
  dayEpochs_.push_back({epoch.startNs, epoch.enmoMg, epoch.madMg, worn});
  daySlots_.push_back(static_cast<std::size_t>(FloorMod(localNs, kNanosPerDay) / options_.epochNs));

  const std::int64_t localHour = FloorDiv(localNs, kNanosPerHour);
  const std::int64_t hourStartNs = localHour * kNanosPerHour - offsetNs;
  if (!hourOpen_ || hourStartNs != hour_.startNs) {
    CloseHour();
    hourOpen_ = true;
    hour_ = {hourStartNs, static_cast<int>(FloorMod(localHour, 24)), 0};
  }
  if (worn) {
    ++hourWornEpochs_;
    hourSum_ += epoch.enmoMg;
  }
}

void ActivityCollector::CloseHour() {
  if (hourOpen_ && hourWornEpochs_ * options_.epochNs >= kNanosPerHour) {
    hour_.meanMg = hourSum_ / static_cast<double>(hourWornEpochs_);
    hours_.push_back(hour_);
  }
  hourOpen_ = false;
  hourWornEpochs_ = 0;
  hourSum_ = 0;
}

void ActivityCollector::CloseDay() {
  if (!day_) return;
  DayOutcomes outcomes = SummarizeDay(*day_, dayEpochs_, options_);
  if (outcomes.valid) {
    for (std::size_t i = 0; i < dayEpochs_.size(); ++i) {
      if (!dayEpochs_[i].worn) continue;
      profileSums_[daySlots_[i]] += dayEpochs_[i].enmoMg;
      ++profileCounts_[daySlots_[i]];
    }
  }
  result_.days.push_back(std::move(outcomes));
  dayEpochs_.clear();
  daySlots_.clear();
  day_.reset();
}

RecordingActivity ActivityCollector::Finish() {
  CloseDay();
  CloseHour();
  result_.rhythm = RhythmOf(hours_);
  result_.hoursInRhythm = hours_.size();
  std::vector<double> profile(profileSums_.size(), kNoValue);
  for (std::size_t slot = 0; slot < profile.size(); ++slot) {
    if (profileCounts_[slot] > 0) profile[slot] = profileSums_[slot] / static_cast<double>(profileCounts_[slot]);
  }
  const auto slots = [&](std::int64_t lengthNs) {
    return static_cast<std::size_t>(std::max<std::int64_t>(1, lengthNs / options_.epochNs));
  };
  result_.l5 = LeastActiveProfileWindow(profile, slots(options_.leastActiveNs));
  result_.m10h = MostActiveProfileWindow(profile, slots(options_.mostActiveNs));
  result_.l5StartOfDayNs = static_cast<std::int64_t>(result_.l5.firstSlot) * options_.epochNs;
  result_.m10hStartOfDayNs = static_cast<std::int64_t>(result_.m10h.firstSlot) * options_.epochNs;
  if (result_.l5.found && result_.m10h.found) {
    result_.relativeAmplitude = RelativeAmplitude(result_.l5.meanMg, result_.m10h.meanMg);
  }
  RecordingActivity finished = std::move(result_);
  result_ = {};
  return finished;
}

}  // namespace varnstead::analysis
