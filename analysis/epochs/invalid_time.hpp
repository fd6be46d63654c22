// Invalid time: the quarter hours of a recording whose measures do not
// describe the wearer, decided from the non-wear windows of the epoch
// summaries (epochs.hpp) as the field's reference tool decides them.
//
//  1. Each judged 60-minute window (one every quarter hour) flags, for every
//     axis still in it (SD and range under the rule's limits), the four
//     quarter hours it covers. A quarter hour's score is the number of axes
//     flagged by any window over it; a quarter hour one axis short of
//     `axesNeeded` between two that reach it is taken to reach it too. It is
//     not worn at `axesNeeded` (two of three) axes, or when it holds no
//     samples at all.
//  2. Wear between two non-wear stretches is invalid when it is too short to
//     trust beside them (van Hees 2011, PLoS ONE 6:e22922): under 6 h and
//     under 0.3 × the non-wear on both sides, under 3 h and under 0.8 × it,
//     or under 3 h after more than 1 h of non-wear that starts in the
//     recording's last 24 h.
//  3. At the edges of the recording: the wear before a first non-wear that
//     starts within 2.5 h of the start, and the wear after a last non-wear
//     that ends within 2.75 h of the end, is invalid (the device being put
//     on or taken off).
// Rules 2 and 3 are applied three times, each time on what the last left.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_INVALID_TIME_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_INVALID_TIME_HPP

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/epochs/epochs.hpp"

namespace varnstead::analysis {

// The invalid periods of a recording, block-aligned and in order, from its
// still windows (any order) and the blocks (of rule.stepNs) that hold
// samples (any order, repeats allowed), with the rule's axes needed and
// wear-stretch rules. Blocks outside the first and last that hold samples
// are not the recording's and are never invalid.
std::vector<Period> InvalidTime(std::span<const QuietWindow> quietWindows, std::span<const std::int64_t> recordedBlocks,
                                const NonwearRule& rule);

// The same on one block series: 1 for each block not worn by rule 1, in
// order; the result holds 1 for each invalid block. For cases worked by hand.
std::vector<std::uint8_t> InvalidBlocks(std::vector<std::uint8_t> notWorn, double blockHours, bool wearStretches = true);

// Per epoch of a series that starts at firstNs and steps by epochNs, 1 when
// the epoch's middle lies in one of the periods (any order, may overlap).
std::vector<std::uint8_t> EpochsInPeriods(std::span<const Period> periods, std::int64_t firstNs, std::int64_t epochNs,
                                          std::size_t count);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_INVALID_TIME_HPP
