// Waking-to-waking and midnight-to-midnight days, as the field's reference
// tool reports them beside its calendar days (its waking-window stage, the
// table most recent papers report): each window's epochs split by the
// nights' sleep period time (SPT) into waking time and the sleep period,
// and classed in each.
//
// Over the recording's imputed epochs (recording_activity.hpp), with the
// judged nights' SPT windows [onset, wake) and their sleep bouts:
//   in the SPT: asleep (in a sleep bout), else awake and inactive, light,
//     moderate or vigorous by ENMO against the cut points;
//   in waking time: bouts, found on the whole recording with the bout finder
//     of day_outcomes.hpp, longest first and each on the epochs no earlier
//     bout took: MVPA (at or above the moderate cut point, 80 %) of 10, 5 and
//     1 minutes, inactivity (under the light cut point, 90 %) of 30, 20 and
//     10 minutes, light (light to moderate, 80 %) of 10, 5 and 1 minutes; an
//     epoch in a bout counts as that bout's time, the rest as unbouted
//     inactive, light, moderate or vigorous time; the totals of each
//     intensity ignore the bouts.
// Windows: waking-to-waking from one night's wake to the next night's wake
// (the next night inside it; nights of consecutive dates), reporting the
// onset and wake of the night it ends with; midnight-to-midnight the local
// calendar days within 12 hours of the first onset and the last wake,
// reporting the last onset and the first wake in the day. Windows of 15
// minutes or less are left out.
// A window is valid when at least 2/3 of its waking time is worn, it holds
// both waking and SPT time, and (midnight to midnight) it lasts 23 hours.
#ifndef VARNSTEAD_ANALYSIS_DAYS_WAKING_DAYS_HPP
#define VARNSTEAD_ANALYSIS_DAYS_WAKING_DAYS_HPP

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/days/day_outcomes.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

// Minutes of each intensity: inactive, light, moderate, vigorous.
using BandTimes = std::array<double, 4>;

// Bouts of one kind at three lengths, longest first: the minutes of each
// length's bouts and how many of them lie (at least partly) in the window.
struct BoutKind {
  std::array<double, 3> minutes{};
  std::array<int, 3> count{};
};

struct WakingDay {
  std::int64_t date = 0;  // the local date of the window's start
  std::int64_t startNs = 0, endNs = 0;
  bool hasOnset = false, hasWake = false;  // of the nights the row reports
  std::int64_t onsetNs = 0, wakeNs = 0;
  double dayMinutes = 0, sptMinutes = 0;
  double nonwearPercentDay = kNoValue, nonwearPercentSpt = kNoValue, nonwearPercentAll = kNoValue;
  double sptSleepMinutes = 0;
  BandTimes sptWake{};         // awake in the SPT
  BandTimes dayUnbouted{};     // waking time outside bouts
  BandTimes dayTotal{};        // waking time, bouts ignored
  BoutKind mvpa, inactive, light;     // 10/5/1, 30/20/10, 10/5/1 minutes
  double enmoDayMg = kNoValue, enmoSptMg = kNoValue, enmoAllMg = kNoValue;
  double mostActive60MinMg = kNoValue, mostActive30MinMg = kNoValue;
  bool valid = false;
};

inline constexpr std::array<int, 3> kMvpaBoutMinutes = {10, 5, 1};
inline constexpr std::array<int, 3> kInactiveBoutMinutes = {30, 20, 10};
inline constexpr std::array<int, 3> kLightBoutMinutes = {10, 5, 1};
inline constexpr double kInactiveBoutShare = 0.9;

// The windows of a recording from every epoch from its first to its last
// (imputed and worn as recording_activity.hpp gives them, epochNs apart)
// and its nights (the judged ones are used). Bouts take cuts.moderateMg as
// the MVPA threshold and the share of ActivityOptions::boutShare for MVPA
// and light.
std::vector<WakingDay> WakingDays(std::span<const ActivityEpoch> series, const std::vector<Night>& nights,
                                  const TimeZone& zone, DayWindow window, const ActivityOptions& options);

// R's default quantile (type 7): linear between the order statistics at
// h = (n - 1) p; no value for no values.
double QuantileOf(std::vector<double> values, double p);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_DAYS_WAKING_DAYS_HPP
