// The decimals each quantity is written with, the same in every table: a
// 5 s epoch is 0.0014 h and 0.0833 min, so hours and minutes keep four.
#ifndef VARNSTEAD_ANALYSIS_COMMON_TABLE_DECIMALS_HPP
#define VARNSTEAD_ANALYSIS_COMMON_TABLE_DECIMALS_HPP

namespace varnstead::analysis {

inline constexpr int kHourDecimals = 4;
inline constexpr int kMinuteDecimals = 4;
inline constexpr int kMgDecimals = 3;
inline constexpr int kFractionDecimals = 4;  // shares of 0 .. 1: efficiency, coverage

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COMMON_TABLE_DECIMALS_HPP
