/*
 * Cuts a recording's epochs into windows bounded by wakes or by local midnights and totals time,
 * bouts and ENMO in each. Sleep flags and bouts are worked out once over the whole recording, as
 * vectors parallel to the epochs, and each window then only counts over its index range [from,
 * to). Sleep must be marked first, because the bout search leaves sleep periods out. Times become
 * indices by arithmetic alone, so the epochs must be evenly spaced and without gaps.
 */
#include "analysis/days/waking_days.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/days/recording_activity.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

using format::FloorDiv;

// The test against this is inclusive, so a window of exactly 15 minutes is dropped.
constexpr std::int64_t kShortestWindowNs = 15 * kNanosPerMinute;
constexpr std::int64_t kNightEdgeReachNs = 12 * kNanosPerHour;
constexpr double kLeastWornPercentDay = 200.0 / 3;
// 1380 minutes, so a local day shortened to 23 hours by a clock change can still be valid.
constexpr double kLeastMidnightWindowMinutes = 23 * 60;

struct Series {
  std::span<const ActivityEpoch> epochs;
  std::int64_t firstNs = 0;
  std::int64_t epochNs = 0;

  std::size_t Size() const { return epochs.size(); }
  // The first epoch starting at or after timeNs, within 0 .. Size().
  std::size_t IndexFrom(std::int64_t timeNs) const {
    // Negating before and after the floor division rounds up. With 5 s epochs from 0, a time of 12
    // s gives index 3 (the epoch at 15 s), and 10 s gives exactly 2.
    const std::int64_t i = -FloorDiv(-(timeNs - firstNs), epochNs);
    // A time before the recording gives 0 and one after it gives Size(), so a window reaching
    // outside shrinks to the epochs that exist.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(Size())));
  }
};

std::size_t IntensityOf(double enmoMg, const CutPoints& cuts) {
  // A value equal to a cut point belongs to the higher band.
  return enmoMg < cuts.lightMg ? 0 : enmoMg < cuts.moderateMg ? 1 : enmoMg < cuts.vigorousMg ? 2 : 3;
}

// The pointers refer into nights, which must outlive them. WakingDays relies on the onset order
// for the first and last night and for pairing neighbours.
std::vector<const Night*> JudgedNights(const std::vector<Night>& nights) {
  std::vector<const Night*> judged;
  for (const Night& night : nights) {
    if (night.judged && night.wakeNs > night.onsetNs) judged.push_back(&night);
  }
  std::sort(judged.begin(), judged.end(), [](const Night* a, const Night* b) { return a->onsetNs < b->onsetNs; });
  return judged;
}

// Half-open, and needs from <= to <= flags.size().
void Mark(std::vector<std::uint8_t>& flags, std::size_t from, std::size_t to) {
  std::fill(flags.begin() + static_cast<std::ptrdiff_t>(from), flags.begin() + static_cast<std::ptrdiff_t>(to), 1);
}

// Each epoch's place: in a sleep period, and asleep in it.
struct SleepMarks {
  std::vector<std::uint8_t> spt, asleep;
};

SleepMarks MarkSleep(const Series& series, const std::vector<const Night*>& nights) {
  SleepMarks marks{std::vector<std::uint8_t>(series.Size(), 0), std::vector<std::uint8_t>(series.Size(), 0)};
  for (const Night* night : nights) {
    // An epoch already running at onset stays waking time: with 5 s epochs and an onset at 12 s,
    // the first one marked starts at 15 s.
    Mark(marks.spt, series.IndexFrom(night->onsetNs), series.IndexFrom(night->wakeNs));
    for (const Period& bout : night->sleepBouts) {
      // Cutting the bout to the night keeps sleep from being marked outside the sleep period.
      Mark(marks.asleep, series.IndexFrom(std::max(bout.startNs, night->onsetNs)),
           series.IndexFrom(std::min(bout.endNs, night->wakeNs)));
    }
  }
  return marks;
}

// The bouts of waking time, per kind and length, each epoch in one at most.
struct WakingBouts {
  std::array<std::vector<std::uint8_t>, 3> mvpa, inactive, light;
};

WakingBouts FindWakingBouts(const Series& series, const SleepMarks& sleep, const ActivityOptions& options) {
  const std::size_t n = series.Size();
  const CutPoints& cuts = options.cutPoints;
  // Shared by all three kinds and lengths: once a bout has an epoch, no later search can claim it.
  std::vector<std::uint8_t> taken(n, 0);
  std::vector<double> x(n);
  const auto find = [&](std::array<std::vector<std::uint8_t>, 3>& found, const std::array<int, 3>& minutes,
                        double share, std::size_t intensityFrom, std::size_t intensityTo) {
    for (std::size_t length = 0; length < minutes.size(); ++length) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t intensity = IntensityOf(series.epochs[i].enmoMg, cuts);
        // Rebuilt for every length because taken has grown. Sleeping and taken epochs become 0
        // instead of being removed, so positions in x still match time.
        x[i] = !sleep.spt[i] && !taken[i] && intensity >= intensityFrom && intensity < intensityTo ? 1 : 0;
      }
      // Ten minutes of 5 s epochs are 120. The minimum of 1 covers epochs longer than the bout,
      // where the division gives 0.
      const auto boutEpochs = static_cast<std::size_t>(
          std::max<std::int64_t>(1, minutes[length] * kNanosPerMinute / series.epochNs));
      // With x being 0 or 1, the threshold of 0.5 simply asks whether an epoch qualifies.
      const std::vector<std::uint8_t> inBout =
          BoutEpochs(x, 0.5, boutEpochs, share, LongBreakEpochs(series.epochNs));
      found[length].assign(n, 0);
      for (std::size_t i = 0; i < n; ++i) {
        // A share below 1 lets a bout span epochs that do not qualify, including taken or sleeping
        // ones, so those are filtered out again here.
        if (inBout[i] && !taken[i] && !sleep.spt[i]) found[length][i] = taken[i] = 1;
      }
    }
  };
  WakingBouts bouts;
  // Bands are half-open: 2 to 4 is moderate and vigorous. The order matters although the bands do
  // not overlap, because an MVPA bout can absorb light epochs as breaks, and light bouts must then
  // go without them.
  find(bouts.mvpa, kMvpaBoutMinutes, options.boutShare, 2, 4);
  find(bouts.inactive, kInactiveBoutMinutes, kInactiveBoutShare, 0, 1);
  find(bouts.light, kLightBoutMinutes, options.boutShare, 1, 2);
  return bouts;
}

double Minutes(std::size_t epochs, std::int64_t epochNs) {
  return static_cast<double>(epochs) * static_cast<double>(epochNs) / static_cast<double>(kNanosPerMinute);
}

double Percent(std::size_t part, std::size_t whole) {
  // An empty whole gives no value rather than 0 %, which would read as fully worn.
  return whole == 0 ? kNoValue : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

double Mean(double sum, std::size_t count) { return count == 0 ? kNoValue : sum / static_cast<double>(count); }

// Runs of a bout vector within [from, to): a bout across the window's edge
// counts in the windows on both sides.
int RunsWithin(const std::vector<std::uint8_t>& inBout, std::size_t from, std::size_t to) {
  int runs = 0;
  // Testing i == from first also avoids reading before the vector's start. Bouts of one length
  // that touch count as one run, since the flags hold no border between them.
  for (std::size_t i = from; i < to; ++i) runs += inBout[i] && (i == from || !inBout[i - 1]) ? 1 : 0;
  return runs;
}

void CountBouts(const std::array<std::vector<std::uint8_t>, 3>& found, std::size_t i, std::int64_t epochNs,
                BoutKind& kind, bool& inAny) {
  for (std::size_t length = 0; length < found.size(); ++length) {
    if (!found[length][i]) continue;
    // The found vectors share no epoch, so at most one length receives this time. inAny is only
    // ever set, which lets three calls in a row collect into one flag.
    kind.minutes[length] += Minutes(1, epochNs);
    inAny = true;
  }
}

WakingDay Summarize(const Series& series, const SleepMarks& sleep, const WakingBouts& bouts, std::size_t from,
                    std::size_t to, DayWindow window, const ActivityOptions& options) {
  WakingDay day;
  const std::int64_t e = series.epochNs;
  std::size_t dayEpochs = 0, sptEpochs = 0, dayInvalid = 0, sptInvalid = 0, asleep = 0;
  std::array<std::size_t, 4> sptWake{}, unbouted{}, total{};
  double daySum = 0, sptSum = 0;
  std::vector<double> all;
  all.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const ActivityEpoch& epoch = series.epochs[i];
    const std::size_t intensity = IntensityOf(epoch.enmoMg, options.cutPoints);
    all.push_back(epoch.enmoMg);
    if (sleep.spt[i]) {
      ++sptEpochs;
      // Epochs not worn still add to the times and ENMO sums through their imputed values; only
      // the non-wear share tells them apart.
      sptInvalid += epoch.worn ? 0 : 1;
      sptSum += epoch.enmoMg;
      if (sleep.asleep[i]) {
        ++asleep;
      } else {
        ++sptWake[intensity];
      }
      // Epochs of the sleep period end here and reach neither the bouts nor the waking totals.
      continue;
    }
    ++dayEpochs;
    dayInvalid += epoch.worn ? 0 : 1;
    daySum += epoch.enmoMg;
    ++total[intensity];
    bool inBout = false;
    CountBouts(bouts.mvpa, i, e, day.mvpa, inBout);
    CountBouts(bouts.inactive, i, e, day.inactive, inBout);
    CountBouts(bouts.light, i, e, day.light, inBout);
    // Each waking epoch is either in one bout or unbouted, so bout minutes plus unbouted minutes
    // add up to dayMinutes, as dayTotal does by itself.
    if (!inBout) ++unbouted[intensity];
  }
  for (std::size_t length = 0; length < 3; ++length) {
    day.mvpa.count[length] = RunsWithin(bouts.mvpa[length], from, to);
    day.inactive.count[length] = RunsWithin(bouts.inactive[length], from, to);
    day.light.count[length] = RunsWithin(bouts.light[length], from, to);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    day.sptWake[k] = Minutes(sptWake[k], e);
    day.dayUnbouted[k] = Minutes(unbouted[k], e);
    day.dayTotal[k] = Minutes(total[k], e);
  }
  day.dayMinutes = Minutes(dayEpochs, e);
  day.sptMinutes = Minutes(sptEpochs, e);
  day.sptSleepMinutes = Minutes(asleep, e);
  day.nonwearPercentDay = Percent(dayInvalid, dayEpochs);
  day.nonwearPercentSpt = Percent(sptInvalid, sptEpochs);
  day.nonwearPercentAll = Percent(dayInvalid + sptInvalid, dayEpochs + sptEpochs);
  day.enmoDayMg = Mean(daySum, dayEpochs);
  day.enmoSptMg = Mean(sptSum, sptEpochs);
  day.enmoAllMg = Mean(daySum + sptSum, dayEpochs + sptEpochs);
  const double hours = static_cast<double>(to - from) * static_cast<double>(e) / static_cast<double>(kNanosPerHour);
  // The level that the highest hour's worth of epochs reaches, wherever they lie in the window.
  // For 24 hours p is 23/24; a window of an hour or less has no such level and keeps kNoValue.
  if (hours > 1) day.mostActive60MinMg = QuantileOf(all, (hours - 1) / hours);
  if (hours > 0.5) day.mostActive30MinMg = QuantileOf(all, (hours - 0.5) / hours);
  // The epoch counts come first, so the percentage is compared only when it exists. With 30 % of
  // waking time not worn, 70 passes; with 40 %, 60 fails. Non-wear during the sleep period does
  // not count against the window.
  day.valid = dayEpochs > 0 && sptEpochs > 0 && 100 - day.nonwearPercentDay >= kLeastWornPercentDay &&
              (window != DayWindow::kMidnightToMidnight || day.dayMinutes + day.sptMinutes >= kLeastMidnightWindowMinutes);
  return day;
}

}  // namespace

double QuantileOf(std::vector<double> values, double p) {
  // Written as a negation so that a NaN p is refused too.
  if (values.empty() || !(p >= 0 && p <= 1)) return kNoValue;
  std::sort(values.begin(), values.end());
  const double h = static_cast<double>(values.size() - 1) * p;
  const auto below = static_cast<std::size_t>(std::floor(h));
  // p = 1 or a single value leaves no upper neighbour to read.
  if (below + 1 >= values.size()) return values.back();
  // For 1, 2, 3, 4 and p = 0.5, h is 1.5 and the result 2 + 0.5 × (3 − 2) = 2.5.
  return values[below] + (h - static_cast<double>(below)) * (values[below + 1] - values[below]);
}

std::vector<WakingDay> WakingDays(std::span<const ActivityEpoch> epochs, const std::vector<Night>& nights,
                                  const TimeZone& zone, DayWindow window, const ActivityOptions& options) {
  std::vector<WakingDay> days;
  if (epochs.empty() || window == DayWindow::kCalendar) return days;
  const Series series{epochs, epochs.front().startNs, options.epochNs};
  const std::vector<const Night*> judged = JudgedNights(nights);
  if (judged.empty()) return days;
  const SleepMarks sleep = MarkSleep(series, judged);
  const WakingBouts bouts = FindWakingBouts(series, sleep, options);
  const auto add = [&](std::int64_t startNs, std::int64_t endNs, const Night* onsetOf, const Night* wakeOf) {
    const std::size_t from = series.IndexFrom(startNs), to = series.IndexFrom(endNs);
    if (static_cast<std::int64_t>(to - from) * series.epochNs <= kShortestWindowNs) return;
    WakingDay day = Summarize(series, sleep, bouts, from, to, window, options);
    // The date follows the requested start, while startNs and endNs below are those of the epochs
    // covered. A first calendar day thus begins at the recording's first epoch, not at midnight.
    day.date = LocalDay(zone, startNs);
    day.startNs = series.firstNs + static_cast<std::int64_t>(from) * series.epochNs;
    day.endNs = series.firstNs + static_cast<std::int64_t>(to) * series.epochNs;
    day.hasOnset = onsetOf != nullptr;
    day.hasWake = wakeOf != nullptr;
    if (onsetOf != nullptr) day.onsetNs = onsetOf->onsetNs;
    if (wakeOf != nullptr) day.wakeNs = wakeOf->wakeNs;
    days.push_back(std::move(day));
  };
  if (window == DayWindow::kWakingToWaking) {
    for (std::size_t k = 0; k + 1 < judged.size(); ++k) {
      // A missing night would stretch the window over several days: judged nights dated 10, 11 and
      // 13 give one window, from the 10th's wake to the 11th's.
      if (judged[k + 1]->date != judged[k]->date + 1) continue;
      add(judged[k]->wakeNs, judged[k + 1]->wakeNs, judged[k + 1], judged[k + 1]);
    }
    return days;
  }
  const std::int64_t fromNs = judged.front()->onsetNs - kNightEdgeReachNs;
  const std::int64_t toNs = judged.back()->wakeNs + kNightEdgeReachNs;
  const std::int64_t lastNs = epochs.back().startNs;
  // A day's end is the first instant of the next, so looking up endNs moves on by one local day,
  // whether it has 23, 24 or 25 hours.
  for (CalendarDay day = CalendarDayOf(zone, series.firstNs); day.startNs <= lastNs;
       day = CalendarDayOf(zone, day.endNs)) {
    // With a first onset at 01:00 on Tuesday the reach goes back to 13:00 on Monday, so Monday is
    // kept and Sunday is not.
    if (day.endNs <= fromNs || day.startNs >= toNs) continue;
    const Night* lastOnset = nullptr;
    const Night* firstWake = nullptr;
    for (const Night* night : judged) {
      // Later nights overwrite lastOnset, while the null test below keeps the first wake; both
      // depend on the nights being sorted.
      if (night->onsetNs >= day.startNs && night->onsetNs < day.endNs) lastOnset = night;
      if (firstWake == nullptr && night->wakeNs >= day.startNs && night->wakeNs < day.endNs) firstWake = night;
    }
    add(day.startNs, day.endNs, lastOnset, firstWake);
  }
  return days;
}

}  // namespace varnstead::analysis
