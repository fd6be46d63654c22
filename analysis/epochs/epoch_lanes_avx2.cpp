// The epoch lanes four at a time, compiled for AVX2 and entered only on
// processors that have it. Intrinsics and builtins only: no inline function
// shared with the rest of the library is instantiated here, so none built
// for AVX2 can stand in for it elsewhere.
#include <immintrin.h>

#include "analysis/epochs/epoch_lanes.hpp"
#include "analysis/epochs/epoch_lanes_scalar.hpp"

namespace varnstead::analysis::lanes {
namespace {

// Four raw values as doubles, exactly.
__m256d LoadRaw(const std::int16_t* raw) {
  return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw))));
}

double LeastOf(__m256d v) {
  alignas(32) double lane[4];
  _mm256_store_pd(lane, v);
  return Least(Least(lane[0], lane[1]), Least(lane[2], lane[3]));
}

double GreatestOf(__m256d v) {
  alignas(32) double lane[4];
  _mm256_store_pd(lane, v);
  return Greatest(Greatest(lane[0], lane[1]), Greatest(lane[2], lane[3]));
}

}  // namespace

void SamplesFourLanes(const AxisUnits& units, const std::int16_t* const raw[3], double* const g[3], double* lengths,
                      std::size_t count, std::size_t place, Sums& sums) noexcept {
  // The division four at a time costs less than three table loads, and the
  // sums' additions, waiting for each other, keep pace with it.
  std::size_t i = 0;
  if (place % 2 == 1 && count > 0) OneSample(units, raw, g, lengths, i++, 1, sums);
  __m256d offset[3], scale[3];
  for (std::size_t a = 0; a < 3; ++a) {
    offset[a] = _mm256_set1_pd(units.offset[a]);
    scale[a] = _mm256_set1_pd(units.scale[a]);
  }
  // Lanes [x even, x odd, y even, y odd], [z even, z odd, length even,
  // length odd] and [excess even, excess odd].
  __m256d sumXY = _mm256_setr_pd(sums.axis[0][0], sums.axis[0][1], sums.axis[1][0], sums.axis[1][1]);
  __m256d sumZL = _mm256_setr_pd(sums.axis[2][0], sums.axis[2][1], sums.length[0], sums.length[1]);
  __m128d excess = _mm_setr_pd(sums.excess[0], sums.excess[1]);
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  for (; i + 4 <= count; i += 4) {
    __m256d v[3];
    for (std::size_t a = 0; a < 3; ++a) {
      v[a] = _mm256_div_pd(_mm256_sub_pd(LoadRaw(raw[a] + i), offset[a]), scale[a]);
      _mm256_storeu_pd(g[a] + i, v[a]);
    }
    const __m256d planar = _mm256_add_pd(_mm256_mul_pd(v[0], v[0]), _mm256_mul_pd(v[1], v[1]));
    const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(planar, _mm256_mul_pd(v[2], v[2])));
    _mm256_storeu_pd(lengths + i, length);
    // The two pairs of each quantity side by side, added in turn.
    sumXY = _mm256_add_pd(sumXY, _mm256_permute2f128_pd(v[0], v[1], 0x20));
    sumXY = _mm256_add_pd(sumXY, _mm256_permute2f128_pd(v[0], v[1], 0x31));
    sumZL = _mm256_add_pd(sumZL, _mm256_permute2f128_pd(v[2], length, 0x20));
    sumZL = _mm256_add_pd(sumZL, _mm256_permute2f128_pd(v[2], length, 0x31));
    // max(0, length - 1) as std::max(0.0, over) takes it: over where 0 < over.
    const __m256d over = _mm256_max_pd(_mm256_sub_pd(length, one), zero);
    excess = _mm_add_pd(excess, _mm256_castpd256_pd128(over));
    excess = _mm_add_pd(excess, _mm256_extractf128_pd(over, 1));
  }
  alignas(32) double xy[4], zl[4];
  _mm256_store_pd(xy, sumXY);
  _mm256_store_pd(zl, sumZL);
  for (std::size_t l = 0; l < 2; ++l) {
    sums.axis[0][l] = xy[l];
    sums.axis[1][l] = xy[2 + l];
    sums.axis[2][l] = zl[l];
    sums.length[l] = zl[2 + l];
  }
  _mm_storeu_pd(sums.excess, excess);
  for (std::size_t l = 0; i < count; ++i, l ^= 1) OneSample(units, raw, g, lengths, i, l, sums);
}

void SpreadFourLanes(const double* const g[3], const double* lengths, std::size_t count, const double mean[3],
                     double meanLength, Spread& spread) noexcept {
  // Lanes [x even, x odd, y even, y odd] and [z even, z odd, length even,
  // length odd]: four samples' squares go in as two pairs, one after the
  // other, so that each lane adds its samples in their order.
  __m256d squaresXY = _mm256_setzero_pd(), squaresZL = _mm256_setzero_pd();
  __m256d means[3], low[3], high[3];
  for (std::size_t a = 0; a < 3; ++a) {
    means[a] = _mm256_set1_pd(mean[a]);
    low[a] = high[a] = _mm256_set1_pd(g[a][0]);
  }
  const __m256d meanLengths = _mm256_set1_pd(meanLength), zero = _mm256_setzero_pd();
  const std::size_t pairs = count & ~std::size_t{1};
  for (std::size_t k = 0; k < pairs; k += 4) {
    // The last pair of samples alone in the first two lanes; the others
    // hold the run's first value (no new extreme) and add +0.
    const bool whole = k + 4 <= pairs;
    const __m256i live = whole ? _mm256_set1_epi64x(-1) : _mm256_setr_epi64x(-1, -1, 0, 0);
    __m256d square[3];
    for (std::size_t a = 0; a < 3; ++a) {
      const __m256d value = _mm256_blendv_pd(low[a], _mm256_maskload_pd(g[a] + k, live), _mm256_castsi256_pd(live));
      const __m256d deviation = _mm256_sub_pd(value, means[a]);
      square[a] = _mm256_and_pd(_mm256_mul_pd(deviation, deviation), _mm256_castsi256_pd(live));
      low[a] = _mm256_min_pd(value, low[a]);
      high[a] = _mm256_max_pd(value, high[a]);
    }
    const __m256d off = _mm256_sub_pd(_mm256_maskload_pd(lengths + k, live), meanLengths);
    // |off| as off < 0 ? -off : off takes it.
    const __m256d distance = _mm256_blendv_pd(off, _mm256_sub_pd(zero, off), _mm256_cmp_pd(off, zero, _CMP_LT_OQ));
    const __m256d deviation = _mm256_and_pd(distance, _mm256_castsi256_pd(live));
    squaresXY = _mm256_add_pd(squaresXY, _mm256_permute2f128_pd(square[0], square[1], 0x20));
    squaresXY = _mm256_add_pd(squaresXY, _mm256_permute2f128_pd(square[0], square[1], 0x31));
    squaresZL = _mm256_add_pd(squaresZL, _mm256_permute2f128_pd(square[2], deviation, 0x20));
    squaresZL = _mm256_add_pd(squaresZL, _mm256_permute2f128_pd(square[2], deviation, 0x31));
  }
  alignas(32) double xy[4], zl[4];
  _mm256_store_pd(xy, squaresXY);
  _mm256_store_pd(zl, squaresZL);
  for (std::size_t lane = 0; lane < 2; ++lane) {
    spread.squares[0][lane] = xy[lane];
    spread.squares[1][lane] = xy[2 + lane];
    spread.squares[2][lane] = zl[lane];
    spread.lengthDeviation[lane] = zl[2 + lane];
  }
  for (std::size_t a = 0; a < 3; ++a) {
    spread.least[a] = LeastOf(low[a]);
    spread.greatest[a] = GreatestOf(high[a]);
  }
  if (pairs < count) SpreadOfLastSample(g, lengths, pairs, mean, meanLength, spread);
}

}  // namespace varnstead::analysis::lanes
