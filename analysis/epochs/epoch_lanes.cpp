#include "analysis/epochs/epoch_lanes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace varnstead::analysis::lanes {
namespace {

// Two doubles subtracted, multiplied, added and compared lane by lane, each
// lane rounded as a double of its own, in one SSE2 instruction.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

Pair LoadPair(const double* at) {
  Pair pair;
  std::memcpy(&pair, at, sizeof pair);
  return pair;
}

// One sample into the lane of its place.
void AddToLane(const double* const g[3], const double* lengths, std::size_t k, std::size_t lane, Sums& sums) {
  for (std::size_t a = 0; a < 3; ++a) sums.axis[a][lane] += g[a][k];
  sums.length[lane] += lengths[k];
  sums.excess[lane] += std::max(0.0, lengths[k] - 1.0);
}

void SamplesPlain(const AxisUnits& units, const std::int16_t* const raw[3], double* const g[3], double* lengths,
                  std::size_t count, std::size_t place, Sums& sums) noexcept {
  // Three loads a sample: the table is faster than the division without
  // wide vectors.
  for (std::size_t a = 0; a < 3; ++a) {
    const double* table = units.table[a];
    for (std::size_t i = 0; i < count; ++i) g[a][i] = table[static_cast<std::uint16_t>(raw[a][i])];
  }
  // Vectorised by the compiler (errno is never set by these square roots,
  // the sums being never negative).
  const double *x = g[0], *y = g[1], *z = g[2];
  for (std::size_t i = 0; i < count; ++i) lengths[i] = std::sqrt((x[i] * x[i] + y[i] * y[i]) + z[i] * z[i]);
  // A sample at an odd place first, so that the pairs begin at even ones.
  std::size_t k = 0;
  if (place % 2 == 1 && count > 0) AddToLane(g, lengths, k++, 1, sums);
  Pair axes[3], lengthSum = {sums.length[0], sums.length[1]}, excessSum = {sums.excess[0], sums.excess[1]};
  for (std::size_t a = 0; a < 3; ++a) axes[a] = Pair{sums.axis[a][0], sums.axis[a][1]};
  const Pair zero = {0, 0}, one = {1, 1};
  for (; k + 1 < count; k += 2) {
    for (std::size_t a = 0; a < 3; ++a) axes[a] += LoadPair(g[a] + k);
    const Pair pair = LoadPair(lengths + k);
    lengthSum += pair;
    const Pair over = pair - one;
    excessSum += zero < over ? over : zero;  // max(0, over), as std::max takes it
  }
  for (std::size_t lane = 0; lane < 2; ++lane) {
    for (std::size_t a = 0; a < 3; ++a) sums.axis[a][lane] = axes[a][lane];
    sums.length[lane] = lengthSum[lane];
    sums.excess[lane] = excessSum[lane];
  }
  if (k < count) AddToLane(g, lengths, k, 0, sums);
}

void SpreadPlain(const double* const g[3], const double* lengths, std::size_t count, const double mean[3],
                 double meanLength, Spread& spread) noexcept {
  Pair squareSums[3] = {{0, 0}, {0, 0}, {0, 0}}, low[3], high[3], means[3];
  for (std::size_t a = 0; a < 3; ++a) {
    means[a] = Pair{mean[a], mean[a]};
    low[a] = high[a] = Pair{g[a][0], g[a][0]};
  }
  const Pair meanLengths = {meanLength, meanLength};
  Pair deviationSum = {0, 0};
  std::size_t k = 0;
  for (; k + 1 < count; k += 2) {
    for (std::size_t a = 0; a < 3; ++a) {
      const Pair pair = LoadPair(g[a] + k);
      const Pair deviation = pair - means[a];
      squareSums[a] += deviation * deviation;
      // The least and greatest in any order: they are the same values.
      low[a] = pair < low[a] ? pair : low[a];
      high[a] = high[a] < pair ? pair : high[a];
    }
    const Pair off = LoadPair(lengths + k) - meanLengths;
    deviationSum += off < 0 ? -off : off;  // |off|; a zero's sign adds nothing to a sum from +0
  }
  for (std::size_t a = 0; a < 3; ++a) {
    spread.squares[a][0] = squareSums[a][0];
    spread.squares[a][1] = squareSums[a][1];
    spread.least[a] = std::min(low[a][0], low[a][1]);
    spread.greatest[a] = std::max(high[a][0], high[a][1]);
  }
  spread.lengthDeviation[0] = deviationSum[0];
  spread.lengthDeviation[1] = deviationSum[1];
  if (k < count) {
    for (std::size_t a = 0; a < 3; ++a) {
      const double value = g[a][k];
      const double deviation = value - mean[a];
      spread.squares[a][0] += deviation * deviation;
      spread.least[a] = std::min(spread.least[a], value);
      spread.greatest[a] = std::max(spread.greatest[a], value);
    }
    spread.lengthDeviation[0] += std::fabs(lengths[k] - meanLength);
  }
}

struct Paths {
  std::array<EpochLanes, 3> lanes{};
  std::array<LanePath, 3> names{};
  std::size_t count = 0;

  void Add(const EpochLanes& path) {
    names[count] = path.path;
    lanes[count++] = path;
  }
};

// Asked once: the answer cannot change while the process runs.
Paths FindPaths() noexcept {
  Paths found;
  found.Add({LanePath::Plain, SamplesPlain, SpreadPlain});
#if defined(VARNSTEAD_HAVE_EPOCH_LANES)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    found.Add({LanePath::FourLanes, SamplesFourLanes, SpreadFourLanes});
    if (__builtin_cpu_supports("avx512f")) found.Add({LanePath::EightLanes, SamplesEightLanes, SpreadEightLanes});
  }
#endif
  return found;
}

const Paths& Found() noexcept {
  static const Paths paths = FindPaths();
  return paths;
}

}  // namespace

const char* LanePathName(LanePath path) noexcept {
  switch (path) {
    case LanePath::Plain: return "plain";
    case LanePath::FourLanes: return "four lanes (AVX2)";
    case LanePath::EightLanes: return "eight lanes (AVX-512)";
  }
  return "?";
}

std::span<const LanePath> AvailableLanePaths() noexcept { return std::span(Found().names).first(Found().count); }

const EpochLanes& LanesOf(LanePath path) noexcept {
  const Paths& found = Found();
  for (std::size_t i = found.count; i-- > 1;) {
    if (found.lanes[i].path <= path) return found.lanes[i];
  }
  return found.lanes[0];
}

const EpochLanes& FastestLanes() noexcept { return Found().lanes[Found().count - 1]; }

}  // namespace varnstead::analysis::lanes
