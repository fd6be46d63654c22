#include "format/utc_time.hpp"

#include <chrono>

namespace varnstead::format {
namespace {

using namespace std::chrono;

// The Gregorian calendar repeats every 400 years, which are exactly this many days.
constexpr std::int64_t kYearsPerCycle = 400;
constexpr std::int64_t kDaysPerCycle = 146'097;
constexpr int kCalendarBaseYear = 2000;

static_assert((sys_days{year{3001} / January / 1}.time_since_epoch().count()) * kSecondsPerDay - 1 ==
              kLatestRepresentableUtc);

// Days from 1970-01-01 to the first day of the given month. Any year is
// folded into 2000..2399 by whole cycles, so the standard calendar, whose
// years stop at +-32767, does the civil arithmetic for every input.
std::int64_t DaysToFirstOfMonth(std::int64_t fullYear, std::int64_t monthFromZero) {
  fullYear += FloorDiv(monthFromZero, 12);
  const auto month = static_cast<unsigned>(monthFromZero - 12 * FloorDiv(monthFromZero, 12)) + 1;
  const std::int64_t cycles = FloorDiv(fullYear - kCalendarBaseYear, kYearsPerCycle);
  const auto yearInCycle = static_cast<int>(fullYear - kYearsPerCycle * cycles);
  const sys_days first{year{yearInCycle} / std::chrono::month{month} / 1};
  return cycles * kDaysPerCycle + first.time_since_epoch().count();
}

}  // namespace

std::int64_t UtcToSeconds(const BrokenDownUtc& time) noexcept {
  const std::int64_t days =
      DaysToFirstOfMonth(std::int64_t{time.yearsSince1900} + 1900, time.monthFromZero) +
      (std::int64_t{time.dayOfMonth} - 1);
  const std::int64_t seconds = days * kSecondsPerDay + std::int64_t{time.hour} * 3600 +
                               std::int64_t{time.minute} * 60 + time.second;
  if (seconds < 0 || seconds > kLatestRepresentableUtc) return -1;
  return seconds;
}

}  // namespace varnstead::format
