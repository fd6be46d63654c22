// Four records at once in the 64-bit lanes of 256-bit vectors. This file is
// compiled for AVX2 with FMA and entered only on processors that have them.
#include "conversion/compact_lanes_body.hpp"

namespace varnstead::conversion::lanes {
namespace {

struct FourLanes {
  static constexpr std::size_t kLanes = 4;
  static constexpr unsigned kAllLanes = 0xF;
  using Doubles = __m256d;
  using Mask = __m256d;  // all ones in a lane where true
  using Ints = __m128i;  // 32 bits a lane

  // Column p holds raw value p of the four records in its low 64 bits.
  static void LoadColumns(const std::uint8_t* records, __m128i (&columns)[kColumns]) {
    for (std::size_t load = 0; load < kLoads; ++load) {
      const FourRecordPairs values = LoadFour(records, 0, load);
      for (std::size_t j = 0; j < 4; ++j) {
        columns[kValuesPerLoad * load + 2 * j] = values.pairs[j];
        columns[kValuesPerLoad * load + 2 * j + 1] = _mm_unpackhi_epi64(values.pairs[j], values.pairs[j]);
      }
    }
  }
  // Each lane's value in the record after it, the batch's last lane taking
  // the value of the record after the batch.
  static __m128i Successors(__m128i column, std::int16_t after) {
    const __m128i last = _mm_cvtsi32_si128(static_cast<int>(static_cast<std::uint16_t>(after)));
    return _mm_or_si128(_mm_srli_epi64(column, 16), _mm_slli_epi64(last, 48));
  }
  // value where its magnitude is strictly greater than greatest, else extreme.
  static __m128i TakeGreater(__m128i extreme, __m128i greatest, __m128i value, __m128i magnitude) {
    const __m128i notGreater = _mm_cmpeq_epi16(_mm_max_epu16(greatest, magnitude), greatest);
    return _mm_blendv_epi8(value, extreme, notGreater);
  }
  static Doubles ToDoubles(__m128i column) { return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(column)); }

  static Doubles Set(double value) { return _mm256_set1_pd(value); }
  static Doubles Add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
  static Doubles Subtract(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
  static Doubles Multiply(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
  static Doubles Divide(Doubles a, Doubles b) { return _mm256_div_pd(a, b); }
  static Doubles SquareRoot(Doubles a) { return _mm256_sqrt_pd(a); }
  static Doubles MultiplyAdd(Doubles a, Doubles b, Doubles c) { return _mm256_fmadd_pd(a, b, c); }
  static Doubles NegatedMultiplyAdd(Doubles a, Doubles b, Doubles c) {
    return _mm256_fnmadd_pd(a, b, c);
  }
  static Doubles Magnitude(Doubles a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  static Doubles Truncate(Doubles a) { return _mm256_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

  // Ordered comparisons: a NaN compares false.
  static Mask Greater(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static Mask GreaterEqual(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static Mask Less(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static Mask LessEqual(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static Mask Equal(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static Mask NoLanes() { return _mm256_setzero_pd(); }
  static Mask And(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  static Mask Or(Mask a, Mask b) { return _mm256_or_pd(a, b); }
  static Mask AndNot(Mask a, Mask b) { return _mm256_andnot_pd(a, b); }  // b and not a
  static unsigned Bits(Mask a) { return static_cast<unsigned>(_mm256_movemask_pd(a)); }
  static Doubles Select(Mask where, Doubles ifTrue, Doubles ifFalse) {
    return _mm256_blendv_pd(ifFalse, ifTrue, where);
  }
  static Doubles OnesWhere(Mask where) { return _mm256_and_pd(where, _mm256_set1_pd(1.0)); }

  // Only for lanes within ±2^31, which convert exactly.
  static Ints ToInts(Doubles a) { return _mm256_cvttpd_epi32(a); }
  static Ints AddInts(Ints a, Ints b) { return _mm_add_epi32(a, b); }
  // All ones where the measure, read unsigned, lies above the ceiling.
  static Ints CapAbove(Ints measure, std::uint32_t ceiling) {
    const __m128i limit = _mm_set1_epi32(static_cast<int>(ceiling));
    const __m128i within = _mm_cmpeq_epi32(_mm_max_epu32(measure, limit), limit);
    return _mm_or_si128(measure, _mm_xor_si128(within, _mm_set1_epi32(-1)));
  }
  static void StoreInts(void* out, Ints a) { _mm_storeu_si128(static_cast<__m128i*>(out), a); }
  static void Store(double* out, Doubles a) { _mm256_storeu_pd(out, a); }
};

}  // namespace

void SummariseFourRecords(const std::uint8_t* records, const LaneParameters& parameters,
                          BatchSummary& summary) noexcept {
  SummariseBatch<FourLanes>(records, parameters, summary);
}

bool FourLanesMatchDivision(const LaneParameters& parameters,
                            const double* normalisedByRawBits) noexcept {
  return MatchesDivision<FourLanes>(parameters, normalisedByRawBits);
}

}  // namespace varnstead::conversion::lanes
