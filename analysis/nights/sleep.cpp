#include "analysis/nights/sleep.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <tuple>

#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/imputation.hpp"
#include "analysis/epochs/invalid_time.hpp"
#include "analysis/epochs/recording_pass.hpp"
#include "analysis/nights/sleep_diary.hpp"
#include "analysis/nights/sleep_regularity.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

using format::FloorDiv;

constexpr std::int64_t kEpochNs = kAngleEpochNs;
constexpr std::int64_t kEpochsPerDay = kNanosPerDay / kEpochNs;
constexpr double kEpochHours = static_cast<double>(kEpochNs) / static_cast<double>(kNanosPerHour);
constexpr double kEpochMinutes = static_cast<double>(kEpochNs) / static_cast<double>(kNanosPerMinute);
// The shortest night the window is looked for in: the 5 minutes of its median.
constexpr std::size_t kLeastWindowEpochs = 60;
// A day sleeper's window is looked for again this much later.
constexpr std::int64_t kDaySleeperShiftNs = 6 * kNanosPerHour;

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Consecutive 5 s epochs of the recording, with or without samples. A
// recording is cut into stretches where it holds no samples for more than two
// days, so that a clock that leaps years lays out no years of empty epochs.
struct Stretch {
  std::int64_t firstNs = 0;
  std::vector<double> angle;             // as the rules read it: imputed where invalid
  std::vector<std::uint8_t> sampled;     // holds samples
  std::vector<std::uint8_t> nonwear;     // the middle lies in a non-wear period
  std::vector<std::uint8_t> invalid;     // no samples, non-wear, or invalid time
  std::vector<std::uint8_t> inactive;    // sustained inactivity, invalid time not yet cut out

  std::size_t Size() const { return angle.size(); }
  std::int64_t StartOf(std::size_t i) const { return firstNs + static_cast<std::int64_t>(i) * kEpochNs; }
  std::int64_t EndNs() const { return StartOf(Size()); }
  // The first epoch that starts at or after timeNs, within 0 .. Size().
  std::size_t IndexFrom(std::int64_t timeNs) const {
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(CeilDiv(timeNs - firstNs, kEpochNs), 0, static_cast<std::int64_t>(Size())));
  }
  std::size_t Count(const std::vector<std::uint8_t>& flags, std::size_t from, std::size_t to) const {
    return static_cast<std::size_t>(std::count(flags.begin() + static_cast<std::ptrdiff_t>(from),
                                               flags.begin() + static_cast<std::ptrdiff_t>(to), std::uint8_t{1}));
  }
};

// Two days: no night holds epochs of two stretches, even across a change of clocks.
constexpr std::int64_t kStretchGapNs = 2 * kNanosPerDay;

std::vector<Stretch> StretchesOf(const ArmAngles& angles, const std::vector<Period>& nonwear,
                                 std::span<const Period> invalid, const SleepRule& rule) {
  std::vector<Stretch> stretches;
  for (std::size_t begin = 0; begin < angles.epochs.size();) {
    std::size_t end = begin + 1;
    while (end < angles.epochs.size() && angles.epochs[end].startNs - angles.epochs[end - 1].startNs <= kStretchGapNs) {
      ++end;
    }
    Stretch stretch;
    stretch.firstNs = angles.epochs[begin].startNs;
    const auto count = static_cast<std::size_t>((angles.epochs[end - 1].startNs - stretch.firstNs) / kEpochNs + 1);
    stretch.angle.assign(count, std::numeric_limits<double>::quiet_NaN());
    stretch.sampled.assign(count, 0);
    for (std::size_t e = begin; e < end; ++e) {
      const auto i = static_cast<std::size_t>((angles.epochs[e].startNs - stretch.firstNs) / kEpochNs);
      stretch.angle[i] = angles.epochs[e].anglezDeg;
      stretch.sampled[i] = 1;
    }
    stretch.nonwear = EpochsInPeriods(nonwear, stretch.firstNs, kEpochNs, count);
    stretch.invalid = EpochsInPeriods(invalid, stretch.firstNs, kEpochNs, count);
    std::vector<std::uint8_t> valid(count);
    for (std::size_t i = 0; i < count; ++i) {
      stretch.invalid[i] = stretch.invalid[i] || !stretch.sampled[i] || stretch.nonwear[i];
      valid[i] = !stretch.invalid[i];
    }
    // Invalid time is read as the wearer's posture at that time on the other
    // days; where there is none (a stretch of a day or less, no valid day at
    // that time), as a level arm.
    ImputeBySlot(stretch.angle, valid, static_cast<std::size_t>(kEpochsPerDay), 0.0);
    for (double& angle : stretch.angle) {
      if (std::isnan(angle)) angle = 0.0;
    }
    stretch.inactive = SustainedInactivity(stretch.angle, rule);
    stretches.push_back(std::move(stretch));
    begin = end;
  }
  return stretches;
}

// A night while its guider is chosen: where its epochs lie in its stretch.
struct NightDraft {
  Night night;
  const Stretch* stretch = nullptr;
  std::size_t first = 0, end = 0;  // the night's epochs in the stretch
  std::size_t boutsEnd = 0;        // a day sleeper's bouts reach into the next night
  bool hasWindow = false;          // HDCZA found a window
  std::int64_t windowOnsetAfterStartNs = 0, windowWakeAfterStartNs = 0;
};

std::optional<EpochRun> WindowOver(const Stretch& stretch, std::size_t first, std::size_t end, const SleepRule& rule,
                                   double& limitDeg) {
  if (end - first < kLeastWindowEpochs || stretch.Count(stretch.invalid, first, end) == end - first) return {};
  const SleepWindowRun found = FindSleepWindow(std::span(stretch.angle).subspan(first, end - first), rule);
  limitDeg = found.limitDeg;
  if (found.run.Empty()) return {};
  return EpochRun{first + found.run.first, first + found.run.end};
}

void FindWindow(NightDraft& draft, const TimeZone& zone, const NightOptions& options) {
  const Stretch& stretch = *draft.stretch;
  Night& night = draft.night;
  std::optional<EpochRun> run = WindowOver(stretch, draft.first, draft.end, options.rule, night.limitDeg);
  if (!run) return;
  // A window ending in the last hour of the night may be a day sleeper's
  // that runs on past noon: looked for again over the day 6 hours later.
  if (stretch.StartOf(run->end) >= night.endNs - kNanosPerHour) {
    const std::int64_t from = options.nightFromNs + kDaySleeperShiftNs;
    const std::int64_t laterStart = UtcOfLocalDayNs(zone, night.date, from);
    const std::int64_t laterEnd = UtcOfLocalDayNs(zone, night.date + 1, from);
    if (laterStart >= stretch.firstNs && laterEnd <= stretch.EndNs() && laterEnd - laterStart > 23 * kNanosPerHour) {
      double limitDeg = 0;
      const std::size_t laterFirst = stretch.IndexFrom(laterStart), laterEndIndex = stretch.IndexFrom(laterEnd);
      const std::optional<EpochRun> later = WindowOver(stretch, laterFirst, laterEndIndex, options.rule, limitDeg);
      if (later && stretch.StartOf(later->end) >= night.endNs) {
        run = later;
        night.limitDeg = limitDeg;
        draft.boutsEnd = laterEndIndex;
      }
    }
  }
  draft.hasWindow = true;
  draft.windowOnsetAfterStartNs = stretch.StartOf(run->first) - night.startNs;
  draft.windowWakeAfterStartNs = stretch.StartOf(run->end) - night.startNs;
}

// A diary's clock times on the night of its date, by the field's rules for
// hours on the scale from the night's noon.
std::pair<std::int64_t, std::int64_t> PlaceDiaryNight(const DiaryNight& entry, const TimeZone& zone,
                                                      std::int64_t noonNs) {
  std::int64_t onset = entry.onsetOfDayNs, wake = entry.wakeOfDayNs;
  const bool daySleeper = wake > noonNs && (onset < noonNs || onset > wake);
  if (onset < noonNs) onset += kNanosPerDay;
  if (daySleeper) {
    if (wake > noonNs && wake < noonNs + kDaySleeperShiftNs) wake += kNanosPerDay;
  } else if (wake <= noonNs) {
    wake += kNanosPerDay;
  }
  if (wake <= onset) wake += kNanosPerDay;
  return {UtcOfLocalDayNs(zone, entry.date, onset), UtcOfLocalDayNs(zone, entry.date, wake)};
}

// "15 h 59 min", the minutes cut down, so that a night just short of the
// hours needed never reads as having them.
std::string HoursAndMinutes(double hours) {
  const auto minutes = static_cast<long long>(std::floor(hours * 60 + 1e-9));
  char text[48];
  std::snprintf(text, sizeof text, "%lld h %lld min", minutes / 60, minutes % 60);
  return text;
}

// Why a night with too much invalid time is not judged: in worn hours for a
// night of a day or less (the same rule), else in invalid hours.
std::string TooInvalidReason(const Night& night, double leastWornHours) {
  char least[32];
  const double nightHours = static_cast<double>(night.endNs - night.startNs) / static_cast<double>(kNanosPerHour);
  if (nightHours <= 24) {
    std::snprintf(least, sizeof least, "%g h", leastWornHours);
    return "worn " + HoursAndMinutes(night.wornHours) + " (under " + least + ")";
  }
  std::snprintf(least, sizeof least, "%g h", 24 - leastWornHours);
  return "invalid " + HoursAndMinutes(night.fractionInvalid * 24) + " of a " + HoursAndMinutes(nightHours) +
         " night (over " + least + ")";
}

void JudgeNight(NightDraft& draft, const NightOptions& options) {
  const Stretch& stretch = *draft.stretch;
  Night& night = draft.night;
  const double mostInvalid = (24.0 - options.leastWornHours) / 24.0;
  const bool tooInvalid = night.fractionInvalid > mostInvalid;
  const std::string invalidReason = tooInvalid ? TooInvalidReason(night, options.leastWornHours) : "";
  if (night.guider.empty()) {
    night.reason = tooInvalid ? invalidReason : "no sleep period window";
    return;
  }
  // The guider's epochs outside the recording are as invalid as those in it.
  const std::size_t guiderFirst = stretch.IndexFrom(night.windowOnsetNs), guiderEnd = stretch.IndexFrom(night.windowWakeNs);
  const std::int64_t guiderEpochs = CeilDiv(night.windowWakeNs - night.windowOnsetNs, kEpochNs);
  const auto validInGuider = static_cast<std::int64_t>(guiderEnd - guiderFirst) -
                             static_cast<std::int64_t>(stretch.Count(stretch.invalid, guiderFirst, guiderEnd));
  night.invalidMinutes = static_cast<double>(std::max<std::int64_t>(0, guiderEpochs - validInGuider)) * kEpochMinutes;

  std::vector<std::uint8_t> asleep(draft.boutsEnd - draft.first);
  for (std::size_t i = draft.first; i < draft.boutsEnd; ++i) {
    asleep[i - draft.first] = stretch.inactive[i] && !stretch.invalid[i];
  }
  std::size_t sleepEpochs = 0, awakeBoutEpochs = 0;
  for (const EpochRun& run : RunsOf(asleep)) {
    const Period bout{stretch.StartOf(draft.first + run.first), stretch.StartOf(draft.first + run.end)};
    if (bout.startNs < night.windowWakeNs && bout.endNs > night.windowOnsetNs) {
      night.sleepBouts.push_back(bout);
      sleepEpochs += run.Length();
    } else {
      awakeBoutEpochs += run.Length();
    }
  }
  night.boutsAwakeHours = static_cast<double>(awakeBoutEpochs) * kEpochHours;
  if (night.sleepBouts.empty()) {
    // The guider's edges stand for onset and wake, as the field reports them.
    night.onsetNs = night.windowOnsetNs;
    night.wakeNs = night.windowWakeNs;
  } else {
    night.onsetNs = night.sleepBouts.front().startNs;
    night.wakeNs = night.sleepBouts.back().endNs;
  }
  night.midpointNs = night.onsetNs + (night.wakeNs - night.onsetNs) / 2;
  night.sptHours = static_cast<double>(night.wakeNs - night.onsetNs) / static_cast<double>(kNanosPerHour);
  night.sleepHours = static_cast<double>(sleepEpochs) * kEpochHours;
  night.wasoMinutes = static_cast<double>((night.wakeNs - night.onsetNs) / kEpochNs - static_cast<std::int64_t>(sleepEpochs)) *
                      kEpochMinutes;
  night.awakenings = night.sleepBouts.empty() ? 0 : static_cast<int>(night.sleepBouts.size()) - 1;
  night.efficiency = night.sptHours > 0 ? night.sleepHours / night.sptHours : 0;
  if (tooInvalid) {
    night.reason = invalidReason;
  } else if (night.sleepBouts.empty()) {
    night.reason = "no sleep in the window";
  } else {
    night.judged = true;
  }
}

// The night's epochs, how much of it is invalid, and its HDCZA window; none
// for a night without samples.
std::optional<NightDraft> DraftNight(const Stretch& stretch, std::int64_t date, const TimeZone& zone, const NightOptions& options) {
  NightDraft draft;
  Night& night = draft.night;
  night.date = date;
  night.startNs = UtcOfLocalDayNs(zone, date, options.nightFromNs);
  night.endNs = UtcOfLocalDayNs(zone, date + 1, options.nightFromNs);
  draft.stretch = &stretch;
  draft.first = stretch.IndexFrom(night.startNs);
  draft.end = stretch.IndexFrom(night.endNs);
  draft.boutsEnd = draft.end;
  if (stretch.Count(stretch.sampled, draft.first, draft.end) == 0) return std::nullopt;
  // The field counts a night as a day of epochs: those a night of 23 hours
  // lacks are invalid, and a night of 25 hours may have an hour more of them.
  const std::int64_t nightEpochs = CeilDiv(night.endNs - night.startNs, kEpochNs);
  const auto valid = static_cast<std::int64_t>(draft.end - draft.first) -
                     static_cast<std::int64_t>(stretch.Count(stretch.invalid, draft.first, draft.end));
  night.wornHours = static_cast<double>(valid) * kEpochHours;
  night.nonwearMinutes = static_cast<double>(stretch.Count(stretch.nonwear, draft.first, draft.end)) * kEpochMinutes;
  night.fractionInvalid =
      std::min(1.0, static_cast<double>(nightEpochs - valid + std::max<std::int64_t>(0, kEpochsPerDay - nightEpochs)) /
                        static_cast<double>(kEpochsPerDay));
  FindWindow(draft, zone, options);
  return draft;
}

// The guider of every night: the diary's, else HDCZA's, else the mean of
// the other nights' HDCZA windows.
void ChooseGuiders(std::vector<NightDraft>& drafts, const TimeZone& zone, const NightOptions& options) {
  double onsetSum = 0, wakeSum = 0;
  std::size_t windows = 0;
  for (const NightDraft& draft : drafts) {
    if (!draft.hasWindow) continue;
    onsetSum += static_cast<double>(draft.windowOnsetAfterStartNs);
    wakeSum += static_cast<double>(draft.windowWakeAfterStartNs);
    ++windows;
  }
  for (NightDraft& draft : drafts) {
    Night& night = draft.night;
    const auto entry = std::find_if(options.diary.begin(), options.diary.end(),
                                    [&](const DiaryNight& diary) { return diary.date == night.date; });
    if (entry != options.diary.end()) {
      std::tie(night.windowOnsetNs, night.windowWakeNs) = PlaceDiaryNight(*entry, zone, options.nightFromNs);
      night.guider = kGuiderDiary;
      // Bouts of the night reach as far as its diary's wake.
      draft.boutsEnd = std::max(draft.boutsEnd, draft.stretch->IndexFrom(night.windowWakeNs));
    } else if (draft.hasWindow) {
      night.windowOnsetNs = night.startNs + draft.windowOnsetAfterStartNs;
      night.windowWakeNs = night.startNs + draft.windowWakeAfterStartNs;
      night.guider = kGuiderWindow;
    } else if (windows > 0) {
      const auto mean = [&](double sum) {
        // To the whole epoch, as the other nights' edges are.
        return static_cast<std::int64_t>(std::llround(sum / static_cast<double>(windows) / static_cast<double>(kEpochNs))) *
               kEpochNs;
      };
      night.windowOnsetNs = night.startNs + mean(onsetSum);
      night.windowWakeNs = night.startNs + mean(wakeSum);
      night.guider = kGuiderOtherNights;
    }
  }
}

void AddRegularity(std::vector<Night>& nights, const std::vector<Stretch>& stretches, const TimeZone& zone,
                   const NightOptions& options) {
  SleepRegularity regularity(zone);
  for (const Stretch& stretch : stretches) {
    std::vector<SleepState> states(stretch.Size());
    for (std::size_t i = 0; i < stretch.Size(); ++i) {
      states[i] = stretch.invalid[i]  ? SleepState::kUnknown
                  : stretch.inactive[i] ? SleepState::kAsleep
                                        : SleepState::kAwake;
    }
    regularity.Add(stretch.firstNs, states);
  }
  const std::vector<RegularityOfDay> days = regularity.Days();
  for (Night& night : nights) {
    const auto day = std::find_if(days.begin(), days.end(), [&](const RegularityOfDay& d) { return d.date == night.date; });
    if (day == days.end() || !(day->fractionValid > options.leastWornHours / 24.0)) continue;
    night.sri = day->sri;
    night.sriFractionValid = day->fractionValid;
  }
}

}  // namespace

std::vector<Night> FindNights(const ArmAngles& angles, const std::vector<Period>& nonwear, const TimeZone& zone,
                              const NightOptions& options, std::span<const Period> invalid) {
  if (options.nightFromNs < 0 || options.nightFromNs >= kNanosPerDay) {
    throw AnalysisError(ErrorKind::kBadArgument, "a night starts at a time of day from 00:00 to 23:59");
  }
  const std::vector<Stretch> stretches = StretchesOf(angles, nonwear, invalid, options.rule);
  // The night of an instant: the local date of the wall time a night's start earlier.
  const auto nightOf = [&](std::int64_t utcNs) { return FloorDiv(LocalTimeNs(zone, utcNs) - options.nightFromNs, kNanosPerDay); };
  std::vector<NightDraft> drafts;
  for (const Stretch& stretch : stretches) {
    for (std::int64_t date = nightOf(stretch.firstNs); date <= nightOf(stretch.EndNs() - kEpochNs); ++date) {
      if (std::optional<NightDraft> draft = DraftNight(stretch, date, zone, options)) drafts.push_back(std::move(*draft));
    }
  }
  ChooseGuiders(drafts, zone, options);
  std::vector<Night> nights;
  nights.reserve(drafts.size());
  for (NightDraft& draft : drafts) {
    JudgeNight(draft, options);
    nights.push_back(std::move(draft.night));
  }
  AddRegularity(nights, stretches, zone, options);
  return nights;
}

NightTable ReadNights(const std::vector<std::string>& logs, const Calibration& calibration, const TimeZone& zone,
                      const NightOptions& options, const ReaderOptions& reader, unsigned threads,
                      const SleepDiary* diary, const std::string& recording) {
  NightTable table;
  // Non-wear from the usual 60 s epochs, which are not kept.
  EpochOptions epochOptions;
  epochOptions.threads = threads;
  RecordingSummary read = ReadRecording(logs, calibration, epochOptions, reader, [](const Epoch&, const ArmAngles&) {});
  table.nonwear = std::move(read.epochs.nonwear);
  table.info = std::move(read.epochs.info);
  table.account = std::move(read.account);
  NightOptions withDiary = options;
  // A basic diary numbers its nights from the recording's first sample.
  if (diary != nullptr) withDiary.diary = diary->NightsOf(recording, table.info.firstNs, zone);
  table.nights = FindNights(read.angles, table.nonwear, zone, withDiary, read.epochs.invalid);
  return table;
}

}  // namespace varnstead::analysis
