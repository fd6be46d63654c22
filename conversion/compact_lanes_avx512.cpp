// Eight records at once in the 64-bit lanes of 512-bit vectors. This file is
// compiled for AVX-512 F, BW, VL and DQ and entered only on processors that
// have them.
#include "conversion/compact_lanes_body.hpp"

namespace varnstead::conversion::lanes {
namespace {

struct EightLanes {
  static constexpr std::size_t kLanes = 8;
  static constexpr unsigned kAllLanes = 0xFF;
  using Doubles = __m512d;
  using Mask = __mmask8;
  using Ints = __m256i;  // 32 bits a lane

  // Column p holds raw value p of the eight records.
  static void LoadColumns(const std::uint8_t* records, __m128i (&columns)[kColumns]) {
    for (std::size_t load = 0; load < kLoads; ++load) {
      const FourRecordPairs low = LoadFour(records, 0, load);
      const FourRecordPairs high = LoadFour(records, 4, load);
      for (std::size_t j = 0; j < 4; ++j) {
        columns[kValuesPerLoad * load + 2 * j] = _mm_unpacklo_epi64(low.pairs[j], high.pairs[j]);
        columns[kValuesPerLoad * load + 2 * j + 1] = _mm_unpackhi_epi64(low.pairs[j], high.pairs[j]);
      }
    }
  }
  // Each lane's value in the record after it, the batch's last lane taking
  // the value of the record after the batch.
  static __m128i Successors(__m128i column, std::int16_t after) {
    const __m128i last = _mm_cvtsi32_si128(static_cast<int>(static_cast<std::uint16_t>(after)));
    return _mm_alignr_epi8(last, column, 2);
  }
  // value where its magnitude is strictly greater than greatest, else extreme.
  static __m128i TakeGreater(__m128i extreme, __m128i greatest, __m128i value, __m128i magnitude) {
    return _mm_mask_mov_epi16(extreme, _mm_cmpgt_epu16_mask(magnitude, greatest), value);
  }
  static Doubles ToDoubles(__m128i column) { return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(column)); }

  static Doubles Set(double value) { return _mm512_set1_pd(value); }
  static Doubles Add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
  static Doubles Subtract(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
  static Doubles Multiply(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
  static Doubles Divide(Doubles a, Doubles b) { return _mm512_div_pd(a, b); }
  static Doubles SquareRoot(Doubles a) { return _mm512_sqrt_pd(a); }
  static Doubles MultiplyAdd(Doubles a, Doubles b, Doubles c) { return _mm512_fmadd_pd(a, b, c); }
  static Doubles NegatedMultiplyAdd(Doubles a, Doubles b, Doubles c) {
    return _mm512_fnmadd_pd(a, b, c);
  }
  static Doubles Magnitude(Doubles a) { return _mm512_abs_pd(a); }
  static Doubles Truncate(Doubles a) {
    return _mm512_roundscale_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  }

  // Ordered comparisons: a NaN compares false.
  static Mask Greater(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static Mask GreaterEqual(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  static Mask Less(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static Mask LessEqual(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static Mask Equal(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static Mask NoLanes() { return 0; }
  static Mask And(Mask a, Mask b) { return static_cast<Mask>(a & b); }
  static Mask Or(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  static Mask AndNot(Mask a, Mask b) { return static_cast<Mask>(~a & b); }  // b and not a
  static unsigned Bits(Mask a) { return a; }
  static Doubles Select(Mask where, Doubles ifTrue, Doubles ifFalse) {
    return _mm512_mask_blend_pd(where, ifFalse, ifTrue);
  }
  static Doubles OnesWhere(Mask where) { return _mm512_maskz_mov_pd(where, _mm512_set1_pd(1.0)); }

  // Only for lanes within ±2^31, which convert exactly.
  static Ints ToInts(Doubles a) { return _mm512_cvttpd_epi32(a); }
  static Ints AddInts(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
  // All ones where the measure, read unsigned, lies above the ceiling.
  static Ints CapAbove(Ints measure, std::uint32_t ceiling) {
    const __mmask8 above =
        _mm256_cmpgt_epu32_mask(measure, _mm256_set1_epi32(static_cast<int>(ceiling)));
    return _mm256_mask_mov_epi32(measure, above, _mm256_set1_epi32(-1));
  }
  static void StoreInts(void* out, Ints a) { _mm256_storeu_si256(static_cast<__m256i*>(out), a); }
  static void Store(double* out, Doubles a) { _mm512_storeu_pd(out, a); }
};

}  // namespace

void SummariseEightRecords(const std::uint8_t* records, const LaneParameters& parameters,
                           BatchSummary& summary) noexcept {
  SummariseBatch<EightLanes>(records, parameters, summary);
}

bool EightLanesMatchDivision(const LaneParameters& parameters,
                             const double* normalisedByRawBits) noexcept {
  return MatchesDivision<EightLanes>(parameters, normalisedByRawBits);
}

}  // namespace varnstead::conversion::lanes
