/*
 * Turns still windows and recorded blocks into invalid periods, and periods into one flag per
 * epoch. InvalidTime lays the recording on a dense grid of blocks, scores each block by its
 * flagged axes, and passes the not-worn flags to InvalidBlocks, whose passes add wear too short to
 * keep. The runs left become times again. EpochsInPeriods is a separate step that needs only
 * periods, and nothing is kept between calls.
 */
#include "analysis/epochs/invalid_time.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

using Run = std::pair<std::size_t, std::size_t>;  // blocks [first, second)

// Flags 0,1,1,0,1 give [1, 3) and [4, 5): a set flag lengthens the last run only when it touches
// its end.
std::vector<Run> RunsOfOnes(const std::vector<std::uint8_t>& flags) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == 0) continue;
    if (!runs.empty() && runs.back().second == i) {
      runs.back().second = i + 1;
    } else {
      runs.emplace_back(i, i + 1);
    }
  }
  return runs;
}

void Mark(std::vector<std::uint8_t>& flags, std::size_t from, std::size_t to) {
  std::fill(flags.begin() + static_cast<std::ptrdiff_t>(from), flags.begin() + static_cast<std::ptrdiff_t>(to), 1);
}

// One application of the wear-stretch and edge rules to the non-wear
// blocks `notWorn`, marking what they make invalid in `invalid`.
void MarkShortWear(const std::vector<std::uint8_t>& notWorn, double blockHours, std::vector<std::uint8_t>& invalid) {
  // Runs are taken from notWorn while marks go to the separate `invalid`, so no stretch judged in
  // a pass sees another's marks from that pass.
  const std::vector<Run> runs = RunsOfOnes(notWorn);
  if (runs.empty()) return;
  const std::size_t n = notWorn.size();
  const auto hours = [&](std::size_t blocks) { return static_cast<double>(blocks) * blockHours; };
  for (std::size_t k = 1; k < runs.size(); ++k) {
    const Run& before = runs[k - 1];
    const Run& after = runs[k];
    const double wear = hours(after.first - before.second);
    const double nonwearBefore = hours(before.second - before.first);
    const double around = nonwearBefore + hours(after.second - after.first);
    const bool beforeStartsNearEnd = hours(n - before.first) <= 24;
    // Two hours of wear between 1 h and 2 h of non-wear has around = 3: it fails 2 < 0.9 but meets
    // 2 < 2.4, so it is marked.
    if ((wear < 6 && wear < 0.3 * around) || (wear < 3 && wear < 0.8 * around) ||
        (beforeStartsNearEnd && wear < 3 && nonwearBefore > 1)) {
      Mark(invalid, before.second, after.first);
    }
  }
  // The start bound is strict and the end bound inclusive: with quarter-hour blocks, at most 9
  // blocks go at the start and 11 at the end.
  if (runs.front().first > 0 && hours(runs.front().first) < 2.5) Mark(invalid, 0, runs.front().first);
  if (runs.back().second < n && hours(n - runs.back().second) <= 2.75) Mark(invalid, runs.back().second, n);
}

}  // namespace

std::vector<std::uint8_t> InvalidBlocks(std::vector<std::uint8_t> notWorn, double blockHours, bool wearStretches) {
  if (!wearStretches) return notWorn;
  std::vector<std::uint8_t> invalid = notWorn;
  // Marked wear counts as non-wear in the next pass, so a merged stretch can take in wear that was
  // long enough beside its parts. Flags are only added, since each pass starts from a copy.
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<std::uint8_t> marked = invalid;
    MarkShortWear(invalid, blockHours, marked);
    invalid = std::move(marked);
  }
  return invalid;
}

std::vector<Period> InvalidTime(std::span<const QuietWindow> quietWindows, std::span<const std::int64_t> recordedBlocks,
                                const NonwearRule& rule) {
  if (recordedBlocks.empty()) return {};
  std::vector<std::int64_t> recorded(recordedBlocks.begin(), recordedBlocks.end());
  std::sort(recorded.begin(), recorded.end());
  recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
  const std::int64_t first = recorded.front();
  // Gaps are counted too: recorded blocks 10 and 12 give n = 3, with index 1 standing for block
  // 11.
  const auto n = static_cast<std::size_t>(recorded.back() - first + 1);

  const std::int64_t windowBlocks = rule.windowNs / rule.stepNs;
  std::vector<std::uint8_t> flaggedAxes(n, 0);
  for (const QuietWindow& window : quietWindows) {
    const std::int64_t from = std::max(window.firstBlock, first);
    const std::int64_t to = std::min(window.firstBlock + windowBlocks, recorded.back() + 1);
    // OR lets different windows contribute different axes to one block. A window wholly outside
    // the recording leaves from >= to and flags nothing.
    for (std::int64_t block = from; block < to; ++block) flaggedAxes[static_cast<std::size_t>(block - first)] |= window.stillAxes;
  }
  const auto score = [&](std::size_t i) { return std::popcount(static_cast<unsigned>(flaggedAxes[i] & 7u)); };
  // Blocks start as not worn and only recorded ones are cleared, which leaves those without
  // samples set.
  std::vector<std::uint8_t> notWorn(n, 1);
  for (const std::int64_t block : recorded) notWorn[static_cast<std::size_t>(block - first)] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool reaches = score(i) >= rule.axesNeeded;
    // Neighbours are judged by score, not by notWorn, so a filled block can't support the next:
    // with two axes needed, 2,1,2 fills the middle but 2,1,1,2 fills neither. The index tests must
    // precede the neighbour reads.
    const bool heldBetween = score(i) == rule.axesNeeded - 1 && i > 0 && i + 1 < n &&
                             score(i - 1) >= rule.axesNeeded && score(i + 1) >= rule.axesNeeded;
    if (reaches || heldBetween) notWorn[i] = 1;
  }
  const double blockHours = static_cast<double>(rule.stepNs) / static_cast<double>(kNanosPerHour);
  std::vector<Period> periods;
  for (const Run& run : RunsOfOnes(InvalidBlocks(std::move(notWorn), blockHours, rule.wearStretches))) {
    periods.push_back({(first + static_cast<std::int64_t>(run.first)) * rule.stepNs,
                       (first + static_cast<std::int64_t>(run.second)) * rule.stepNs});
  }
  return periods;
}

std::vector<std::uint8_t> EpochsInPeriods(std::span<const Period> periods, std::int64_t firstNs, std::int64_t epochNs,
                                          std::size_t count) {
  std::vector<std::uint8_t> inside(count, 0);
  const auto total = static_cast<std::int64_t>(count);
  // Epoch i's middle, firstNs + i·epoch + epoch/2, lies in [start, end) for
  // i from ceil((start − firstNs − epoch/2) / epoch) up to the same of end.
  const auto firstAtOrAfter = [&](std::int64_t timeNs) {
    // Negating around a floor gives the ceiling. With firstNs 0 and epochNs 10, period [12, 30)
    // gives 1 and 3, flagging epochs 1 and 2 (middles 15 and 25).
    const std::int64_t i = -format::FloorDiv(-(timeNs - firstNs - epochNs / 2), epochNs);
    return std::clamp<std::int64_t>(i, 0, total);
  };
  for (const Period& period : periods) {
    const std::int64_t from = firstAtOrAfter(period.startNs), to = firstAtOrAfter(period.endNs);
    if (from < to) Mark(inside, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  }
  return inside;
}

}  // namespace varnstead::analysis
