// The scalar forms of the wide epoch lanes, for a run's last samples,
// written once for every lane width. Each file that includes it is compiled
// for its own instruction set; everything here has internal linkage and
// uses builtins only, so no code built for a wider instruction set can stand
// in for a shared inline function of the rest of the library.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_EPOCH_LANES_SCALAR_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_EPOCH_LANES_SCALAR_HPP

#include <cstddef>
#include <cstdint>

#include "analysis/epochs/epoch_lanes.hpp"

namespace varnstead::analysis::lanes {
namespace {

double ToG(std::int16_t raw, double offset, double scale) { return (static_cast<double>(raw) - offset) / scale; }
double Length(double x, double y, double z) { return __builtin_sqrt((x * x + y * y) + z * z); }
double Least(double a, double b) { return b < a ? b : a; }
double Greatest(double a, double b) { return a < b ? b : a; }
double Excess(double length) {
  const double over = length - 1.0;
  return 0.0 < over ? over : 0.0;  // as std::max(0.0, over) takes it
}

// Sample i alone, added to the sums' lane.
void OneSample(const AxisUnits& units, const std::int16_t* const raw[3], double* const g[3], double* lengths,
               std::size_t i, std::size_t lane, Sums& sums) {
  for (std::size_t a = 0; a < 3; ++a) {
    g[a][i] = ToG(raw[a][i], units.offset[a], units.scale[a]);
    sums.axis[a][lane] += g[a][i];
  }
  lengths[i] = Length(g[0][i], g[1][i], g[2][i]);
  sums.length[lane] += lengths[i];
  sums.excess[lane] += Excess(lengths[i]);
}

// A run of odd length: its last sample, after the pairs, in the even lane.
void SpreadOfLastSample(const double* const g[3], const double* lengths, std::size_t last, const double mean[3],
                        double meanLength, Spread& spread) {
  for (std::size_t a = 0; a < 3; ++a) {
    const double value = g[a][last];
    const double deviation = value - mean[a];
    spread.squares[a][0] += deviation * deviation;
    spread.least[a] = Least(spread.least[a], value);
    spread.greatest[a] = Greatest(spread.greatest[a], value);
  }
  spread.lengthDeviation[0] += __builtin_fabs(lengths[last] - meanLength);
}

}  // namespace
}  // namespace varnstead::analysis::lanes

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_EPOCH_LANES_SCALAR_HPP
