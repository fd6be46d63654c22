// The units of every time in the analysis: signed 64-bit nanoseconds since
// 1970-01-01T00:00:00Z, the unit of numpy's datetime64[ns].
#ifndef VARNSTEAD_ANALYSIS_TIME_TIME_UNITS_HPP
#define VARNSTEAD_ANALYSIS_TIME_TIME_UNITS_HPP

#include <cstdint>

namespace varnstead::analysis {

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerMilli = 1'000'000;
inline constexpr std::int64_t kNanosPerMinute = 60 * kNanosPerSecond;
inline constexpr std::int64_t kNanosPerHour = 60 * kNanosPerMinute;
inline constexpr std::int64_t kNanosPerDay = 24 * kNanosPerHour;

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_TIME_TIME_UNITS_HPP
