// The epoch lanes eight at a time, compiled for AVX-512 F and entered only
// on processors that have it. Intrinsics and builtins only: no inline
// function shared with the rest of the library is instantiated here, so
// none built for AVX-512 can stand in for it elsewhere.
#if defined(__GNUC__) && !defined(__clang__)
// g++ 12 takes the deliberately undefined source of the 512-bit intrinsics
// for an uninitialised variable wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "analysis/epochs/epoch_lanes.hpp"
#include "analysis/epochs/epoch_lanes_scalar.hpp"

namespace varnstead::analysis::lanes {
namespace {

// Eight raw values as doubles, exactly.
__m512d LoadRaw(const std::int16_t* raw) {
  return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw))));
}

double LeastOf(__m512d v) {
  alignas(64) double lane[8];
  _mm512_store_pd(lane, v);
  double least = lane[0];
  for (int i = 1; i < 8; ++i) least = Least(least, lane[i]);
  return least;
}

double GreatestOf(__m512d v) {
  alignas(64) double lane[8];
  _mm512_store_pd(lane, v);
  double greatest = lane[0];
  for (int i = 1; i < 8; ++i) greatest = Greatest(greatest, lane[i]);
  return greatest;
}

}  // namespace

void SamplesEightLanes(const AxisUnits& units, const std::int16_t* const raw[3], double* const g[3], double* lengths,
                       std::size_t count, std::size_t place, Sums& sums) noexcept {
  // The division eight at a time costs less than three table loads, and the
  // sums' additions, waiting for each other, keep pace with it.
  std::size_t i = 0;
  if (place % 2 == 1 && count > 0) OneSample(units, raw, g, lengths, i++, 1, sums);
  __m512d offset[3], scale[3];
  for (std::size_t a = 0; a < 3; ++a) {
    offset[a] = _mm512_set1_pd(units.offset[a]);
    scale[a] = _mm512_set1_pd(units.scale[a]);
  }
  // Lanes [x even, x odd, y even, y odd, z even, z odd, length even,
  // length odd], and [excess even, excess odd].
  __m512d sum = _mm512_setr_pd(sums.axis[0][0], sums.axis[0][1], sums.axis[1][0], sums.axis[1][1], sums.axis[2][0],
                               sums.axis[2][1], sums.length[0], sums.length[1]);
  __m128d excess = _mm_setr_pd(sums.excess[0], sums.excess[1]);
  const __m512d one = _mm512_set1_pd(1.0), zero = _mm512_setzero_pd();
  for (; i + 8 <= count; i += 8) {
    __m512d v[3];
    for (std::size_t a = 0; a < 3; ++a) {
      v[a] = _mm512_div_pd(_mm512_sub_pd(LoadRaw(raw[a] + i), offset[a]), scale[a]);
      _mm512_storeu_pd(g[a] + i, v[a]);
    }
    const __m512d planar = _mm512_add_pd(_mm512_mul_pd(v[0], v[0]), _mm512_mul_pd(v[1], v[1]));
    const __m512d length = _mm512_sqrt_pd(_mm512_add_pd(planar, _mm512_mul_pd(v[2], v[2])));
    _mm512_storeu_pd(lengths + i, length);
    // The four pairs of each quantity side by side, pair j of x, y, z and
    // the length in vector j, added in turn.
    const __m512d xy01 = _mm512_shuffle_f64x2(v[0], v[1], 0x44), xy23 = _mm512_shuffle_f64x2(v[0], v[1], 0xee);
    const __m512d zl01 = _mm512_shuffle_f64x2(v[2], length, 0x44), zl23 = _mm512_shuffle_f64x2(v[2], length, 0xee);
    sum = _mm512_add_pd(sum, _mm512_shuffle_f64x2(xy01, zl01, 0x88));
    sum = _mm512_add_pd(sum, _mm512_shuffle_f64x2(xy01, zl01, 0xdd));
    sum = _mm512_add_pd(sum, _mm512_shuffle_f64x2(xy23, zl23, 0x88));
    sum = _mm512_add_pd(sum, _mm512_shuffle_f64x2(xy23, zl23, 0xdd));
    // max(0, length - 1) as std::max(0.0, over) takes it: over where 0 < over.
    const __m512d over = _mm512_max_pd(_mm512_sub_pd(length, one), zero);
    excess = _mm_add_pd(excess, _mm512_castpd512_pd128(over));
    excess = _mm_add_pd(excess, _mm512_castpd512_pd128(_mm512_shuffle_f64x2(over, over, 1)));
    excess = _mm_add_pd(excess, _mm512_castpd512_pd128(_mm512_shuffle_f64x2(over, over, 2)));
    excess = _mm_add_pd(excess, _mm512_castpd512_pd128(_mm512_shuffle_f64x2(over, over, 3)));
  }
  alignas(64) double lane[8];
  _mm512_store_pd(lane, sum);
  for (std::size_t l = 0; l < 2; ++l) {
    for (std::size_t a = 0; a < 3; ++a) sums.axis[a][l] = lane[2 * a + l];
    sums.length[l] = lane[6 + l];
  }
  _mm_storeu_pd(sums.excess, excess);
  for (std::size_t l = 0; i < count; ++i, l ^= 1) OneSample(units, raw, g, lengths, i, l, sums);
}

void SpreadEightLanes(const double* const g[3], const double* lengths, std::size_t count, const double mean[3],
                      double meanLength, Spread& spread) noexcept {
  // Lanes [x even, x odd, y even, y odd, z even, z odd, length even,
  // length odd]: eight samples' squares go in as four vectors of a pair of
  // each, one after the other, so that each lane adds its samples in their
  // order.
  __m512d sums = _mm512_setzero_pd();
  __m512d means[3], low[3], high[3];
  for (std::size_t a = 0; a < 3; ++a) {
    means[a] = _mm512_set1_pd(mean[a]);
    low[a] = high[a] = _mm512_set1_pd(g[a][0]);
  }
  const __m512d meanLengths = _mm512_set1_pd(meanLength), zero = _mm512_setzero_pd();
  const std::size_t pairs = count & ~std::size_t{1};
  for (std::size_t k = 0; k < pairs; k += 8) {
    // Lanes past the last pair are neither read nor new extremes, and add +0.
    const __mmask8 live = pairs - k >= 8 ? __mmask8{0xff} : static_cast<__mmask8>((1u << (pairs - k)) - 1);
    __m512d square[3];
    for (std::size_t a = 0; a < 3; ++a) {
      const __m512d value = _mm512_maskz_loadu_pd(live, g[a] + k);
      const __m512d deviation = _mm512_sub_pd(value, means[a]);
      square[a] = _mm512_maskz_mul_pd(live, deviation, deviation);
      low[a] = _mm512_mask_min_pd(low[a], live, value, low[a]);
      high[a] = _mm512_mask_max_pd(high[a], live, value, high[a]);
    }
    const __m512d off = _mm512_sub_pd(_mm512_maskz_loadu_pd(live, lengths + k), meanLengths);
    // |off| as off < 0 ? -off : off takes it.
    const __m512d distance = _mm512_mask_sub_pd(off, _mm512_cmp_pd_mask(off, zero, _CMP_LT_OQ), zero, off);
    const __m512d deviation = _mm512_maskz_mov_pd(live, distance);
    // The four pairs of each quantity side by side: pair j of x, y, z and
    // the lengths in vector j.
    const __m512d xy01 = _mm512_shuffle_f64x2(square[0], square[1], 0x44);
    const __m512d xy23 = _mm512_shuffle_f64x2(square[0], square[1], 0xee);
    const __m512d zl01 = _mm512_shuffle_f64x2(square[2], deviation, 0x44);
    const __m512d zl23 = _mm512_shuffle_f64x2(square[2], deviation, 0xee);
    sums = _mm512_add_pd(sums, _mm512_shuffle_f64x2(xy01, zl01, 0x88));
    sums = _mm512_add_pd(sums, _mm512_shuffle_f64x2(xy01, zl01, 0xdd));
    sums = _mm512_add_pd(sums, _mm512_shuffle_f64x2(xy23, zl23, 0x88));
    sums = _mm512_add_pd(sums, _mm512_shuffle_f64x2(xy23, zl23, 0xdd));
  }
  alignas(64) double lane[8];
  _mm512_store_pd(lane, sums);
  for (std::size_t l = 0; l < 2; ++l) {
    for (std::size_t a = 0; a < 3; ++a) spread.squares[a][l] = lane[2 * a + l];
    spread.lengthDeviation[l] = lane[6 + l];
  }
  for (std::size_t a = 0; a < 3; ++a) {
    spread.least[a] = LeastOf(low[a]);
    spread.greatest[a] = GreatestOf(high[a]);
  }
  if (pairs < count) SpreadOfLastSample(g, lengths, pairs, mean, meanLength, spread);
}

}  // namespace varnstead::analysis::lanes
