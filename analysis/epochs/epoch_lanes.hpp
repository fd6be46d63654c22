// The per-sample arithmetic of the epoch summaries on vectors as wide as the
// processor has: two lanes everywhere (SSE2), four (AVX2) or eight
// (AVX-512) where it has them, asked once at run time. Each lane rounds
// every operation once, as a double of its own, in the order the scalar
// definition gives, and where a sum's order is that of the even and the
// odd samples of a run, each in turn, every path keeps those two sums; so
// every path gives the same bits.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_EPOCH_LANES_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_EPOCH_LANES_HPP

#include <cstddef>
#include <cstdint>
#include <span>

namespace varnstead::analysis::lanes {

enum class LanePath {
  Plain,       // what the compiler makes of the loops for every processor
  FourLanes,   // AVX2
  EightLanes,  // AVX-512 F
};

const char* LanePathName(LanePath path) noexcept;

// How raw counts become g on each axis: (raw - offset) / scale, and the
// table of that value for every raw value's 16 bits (CountsToG's), which
// only the plain path reads (null where another path runs).
struct AxisUnits {
  const double* table[3];
  double offset[3];
  double scale[3];
};

// What the moments of a run of samples take, each sum in two: [0] over the
// samples at even places of the run, [1] over those at odd places, each in
// the samples' order (so that neighbouring samples' additions need not wait
// for each other).
struct Sums {
  double axis[3][2];  // of g, per axis
  double length[2];
  double excess[2];   // of max(0, length - 1 g)
};

// g[a][i] = (raw[a][i] - offset[a]) / scale[a] and lengths[i] =
// sqrt((g[0][i]² + g[1][i]²) + g[2][i]²), the length of the acceleration,
// each added to sums: the run goes on a run whose sums these are, its first
// sample at place `place` of it.
using SamplesFunction = void (*)(const AxisUnits& units, const std::int16_t* const raw[3], double* const g[3],
                                 double* lengths, std::size_t count, std::size_t place, Sums& sums) noexcept;

// And what the spread of a run takes, from the run's means, in the same
// lanes.
struct Spread {
  double squares[3][2];         // of g - mean, per axis
  double least[3], greatest[3];  // of g, per axis (count > 0)
  double lengthDeviation[2];    // of |length - meanLength|
};

using SpreadFunction = void (*)(const double* const g[3], const double* lengths, std::size_t count,
                                const double mean[3], double meanLength, Spread& spread) noexcept;

struct EpochLanes {
  LanePath path;
  SamplesFunction samples;
  SpreadFunction spread;
};

// The paths this build can run on this processor, slowest first: Plain
// always, the wider ones only in a 64-bit x86 build on a processor with them.
std::span<const LanePath> AvailableLanePaths() noexcept;

// The kernels of a path (of the fastest available below it, when this
// processor cannot run it), and those of the fastest.
const EpochLanes& LanesOf(LanePath path) noexcept;
const EpochLanes& FastestLanes() noexcept;

// The wider paths, built only where the processor may have them.
void SamplesFourLanes(const AxisUnits& units, const std::int16_t* const raw[3], double* const g[3], double* lengths,
                      std::size_t count, std::size_t place, Sums& sums) noexcept;
void SpreadFourLanes(const double* const g[3], const double* lengths, std::size_t count, const double mean[3],
                     double meanLength, Spread& spread) noexcept;
void SamplesEightLanes(const AxisUnits& units, const std::int16_t* const raw[3], double* const g[3], double* lengths,
                       std::size_t count, std::size_t place, Sums& sums) noexcept;
void SpreadEightLanes(const double* const g[3], const double* lengths, std::size_t count, const double mean[3],
                      double meanLength, Spread& spread) noexcept;

}  // namespace varnstead::analysis::lanes

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_EPOCH_LANES_HPP
