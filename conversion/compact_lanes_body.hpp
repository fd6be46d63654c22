// The batch summary written once for any lane width. Each file that includes
// it is compiled for its own instruction set and defines the lane operations
// first; everything here has internal linkage, and nothing from the standard
// library is instantiated, so no code built for a wider instruction set can
// stand in for a shared inline function of the rest of the library.
#ifndef VARNSTEAD_CONVERSION_COMPACT_LANES_BODY_HPP
#define VARNSTEAD_CONVERSION_COMPACT_LANES_BODY_HPP

// g++ 12 takes the deliberately undefined source of the 512-bit intrinsics
// for an uninitialised variable wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>
#include <cstring>

#include "conversion/compact_lanes.hpp"
#include "format/raw_log.hpp"

namespace varnstead::conversion::lanes {
namespace {

constexpr std::size_t kRecordBytes = format::kRecordSize;
constexpr std::size_t kSamplesAt = format::log_record::kSamples;
constexpr std::size_t kSamples = format::kSamplesPerRecord;
constexpr std::size_t kAxes = format::kAxes;

// Each record's thirty raw values come in four 16-byte loads, the last two
// values of the last load from the block after the samples and unused.
constexpr std::size_t kLoads = 4;
constexpr std::size_t kValuesPerLoad = 8;
constexpr std::size_t kColumns = kLoads * kValuesPerLoad;
static_assert(kSamplesAt + 2 * kColumns <= kRecordBytes);
static_assert(kAxes * kSamples <= kColumns);

inline __m128i LoadValues(const std::uint8_t* records, std::size_t record, std::size_t load) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(records + kRecordBytes * record +
                                                          kSamplesAt + 16 * load));
}

inline std::int16_t RawValue(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
}

// Four records' eight values of one load, transposed in 16- and 32-bit
// stages: pairs[j] holds value 2j of the four records in its low half and
// value 2j + 1 in its high half.
struct FourRecordPairs {
  __m128i pairs[4];
};

inline FourRecordPairs TransposeFour(__m128i r0, __m128i r1, __m128i r2, __m128i r3) {
  const __m128i low01 = _mm_unpacklo_epi16(r0, r1);
  const __m128i high01 = _mm_unpackhi_epi16(r0, r1);
  const __m128i low23 = _mm_unpacklo_epi16(r2, r3);
  const __m128i high23 = _mm_unpackhi_epi16(r2, r3);
  return {{_mm_unpacklo_epi32(low01, low23), _mm_unpackhi_epi32(low01, low23),
           _mm_unpacklo_epi32(high01, high23), _mm_unpackhi_epi32(high01, high23)}};
}

inline FourRecordPairs LoadFour(const std::uint8_t* records, std::size_t firstRecord,
                                std::size_t load) {
  return TransposeFour(LoadValues(records, firstRecord, load),
                       LoadValues(records, firstRecord + 1, load),
                       LoadValues(records, firstRecord + 2, load),
                       LoadValues(records, firstRecord + 3, load));
}

// Per axis the running value of greatest magnitude, in 16-bit lanes: the
// magnitudes compared unsigned (-32768 counts as 32768), a value taking over
// only when strictly greater, so that of equal magnitudes the earlier stays.
template <class L>
void Extremes(const __m128i (&columns)[kColumns], BatchSummary& summary) {
  __m128i extremes[kAxes];
  for (std::size_t axis = 0; axis < kAxes; ++axis) {
    __m128i extreme = _mm_setzero_si128();
    __m128i greatest = _mm_setzero_si128();
#pragma GCC unroll 10
    for (std::size_t i = 0; i < kSamples; ++i) {
      const __m128i value = columns[kAxes * i + axis];
      const __m128i magnitude = _mm_abs_epi16(value);
      extreme = L::TakeGreater(extreme, greatest, value, magnitude);
      greatest = _mm_max_epu16(greatest, magnitude);
    }
    extremes[axis] = extreme;
  }
  // Back to one record a lane: x, y, z and a zero in 64 bits.
  const __m128i zero = _mm_setzero_si128();
  const __m128i xyLow = _mm_unpacklo_epi16(extremes[0], extremes[1]);
  const __m128i xyHigh = _mm_unpackhi_epi16(extremes[0], extremes[1]);
  const __m128i zLow = _mm_unpacklo_epi16(extremes[2], zero);
  const __m128i zHigh = _mm_unpackhi_epi16(extremes[2], zero);
  const __m128i lanes[4] = {_mm_unpacklo_epi32(xyLow, zLow), _mm_unpackhi_epi32(xyLow, zLow),
                            _mm_unpacklo_epi32(xyHigh, zHigh), _mm_unpackhi_epi32(xyHigh, zHigh)};
  for (std::size_t pair = 0; pair < 4; ++pair)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(summary.extremes[2 * pair]), lanes[pair]);
}

template <class L, Normalising form>
struct Normaliser {
  using Doubles = typename L::Doubles;

  explicit Normaliser(const LaneParameters& parameters)
      : offset(L::Set(parameters.sampleOffset)),
        scale(L::Set(parameters.sampleScale)),
        reciprocal(L::Set(parameters.reciprocalScale)),
        scaledShift(L::Set(parameters.scaledShift)) {}

  Doubles operator()(__m128i rawColumn) const {
    if constexpr (form == Normalising::FusedShift)
      return L::MultiplyAdd(L::ToDoubles(rawColumn), reciprocal, scaledShift);
    const Doubles shifted = L::Subtract(L::ToDoubles(rawColumn), offset);
    if constexpr (form == Normalising::Divide) {
      return L::Divide(shifted, scale);
    } else if constexpr (form == Normalising::MultiplyByReciprocal) {
      return L::Multiply(shifted, reciprocal);
    } else {
      const Doubles quotient = L::Multiply(shifted, reciprocal);
      const Doubles remainder = L::NegatedMultiplyAdd(quotient, scale, shifted);
      return L::MultiplyAdd(remainder, reciprocal, quotient);
    }
  }

  Doubles offset, scale, reciprocal, scaledShift;
};

template <class L>
typename L::Doubles SquaredLength(typename L::Doubles x, typename L::Doubles y,
                                  typename L::Doubles z) {
  return L::Add(L::Add(L::Multiply(x, x), L::Multiply(y, y)), L::Multiply(z, z));
}

// The first sample of strictly greatest length, from the lengths
// themselves: a NaN never wins, and zero lengths leave sample 0.
template <class L>
typename L::Doubles PeakOfRoots(const typename L::Doubles (&squares)[kSamples]) {
  typename L::Doubles longest = L::Set(0.0);
  typename L::Doubles peak = L::Set(0.0);
  for (std::size_t i = 0; i < kSamples; ++i) {
    const typename L::Doubles length = L::SquareRoot(squares[i]);
    const typename L::Mask longer = L::Greater(length, longest);
    longest = L::Select(longer, length, longest);
    peak = L::Select(longer, L::Set(static_cast<double>(i)), peak);
  }
  return peak;
}

// The same sample from the squared lengths where that is proven: the first
// strictly greatest square G (a NaN never wins), confirmed as the peak when
// no earlier square lies within a relative 2^-40 of G. The root is monotonic
// and correctly rounded, so only such a square could share G's root. Where
// a lane is not confirmed, or G is tiny enough that the bound is not worth
// proving, the batch takes the roots.
template <class L>
[[gnu::always_inline]] inline typename L::Doubles PeakOfSquares(const typename L::Doubles (&squares)[kSamples]) {
  using Doubles = typename L::Doubles;
  using Mask = typename L::Mask;
  const Doubles zero = L::Set(0.0);
  Doubles greatest = zero;
  Doubles peak = zero;
  for (std::size_t i = 0; i < kSamples; ++i) {
    const Mask greater = L::Greater(squares[i], greatest);
    greatest = L::Select(greater, squares[i], greatest);
    peak = L::Select(greater, L::Set(static_cast<double>(i)), peak);
  }
  const Doubles nearGreatest = L::Multiply(greatest, L::Set(1.0 - 0x1p-40));
  Doubles firstNear = L::Set(static_cast<double>(kSamples));
  Mask reached = L::NoLanes();
  for (std::size_t i = 0; i < kSamples; ++i) {
    const Mask near = L::GreaterEqual(squares[i], nearGreatest);
    firstNear = L::Select(L::AndNot(reached, near), L::Set(static_cast<double>(i)), firstNear);
    reached = L::Or(reached, near);
  }
  const Mask confirmed =
      L::Or(L::Equal(greatest, zero),
            L::And(L::Equal(firstNear, peak), L::GreaterEqual(greatest, L::Set(0x1p-1000))));
  return L::Bits(confirmed) == L::kAllLanes ? peak : PeakOfRoots<L>(squares);
}

// The scaled path rounded half away from zero and capped, for the lanes
// whose scaled path lies within ±2^31: truncate, then step by one where the
// fraction is at least one half. The fraction is exact, the truncation being
// the value without its fraction.
template <class L>
void PathMeasures(typename L::Doubles pathSum, const LaneParameters& parameters,
                  BatchSummary& summary) {
  using Doubles = typename L::Doubles;
  using Mask = typename L::Mask;
  const Doubles scaled = L::Multiply(pathSum, L::Set(parameters.pathScale));
  const Mask within = L::Less(L::Magnitude(scaled), L::Set(0x1p31));
  const Doubles kept = L::Select(within, scaled, L::Set(0.0));
  const Doubles truncated = L::Truncate(kept);
  const Doubles fraction = L::Subtract(kept, truncated);
  const Doubles step = L::Subtract(L::OnesWhere(L::GreaterEqual(fraction, L::Set(0.5))),
                                   L::OnesWhere(L::LessEqual(fraction, L::Set(-0.5))));
  // Two's complement wraps 2^31 - 1 plus one to the low bits of 2^31.
  const typename L::Ints measure = L::AddInts(L::ToInts(truncated), L::ToInts(step));
  L::StoreInts(summary.pathMeasure, L::CapAbove(measure, parameters.pathCeiling));
  L::Store(summary.pathSum, pathSum);
  summary.roundedApart = ~L::Bits(within) & L::kAllLanes;
}

template <class L, Normalising form>
void Summarise(const std::uint8_t* records, const LaneParameters& parameters,
               BatchSummary& summary) {
  using Doubles = typename L::Doubles;
  __m128i columns[kColumns];
  L::LoadColumns(records, columns);
  // The tenth step leads to the next record's first sample: the same
  // columns moved along by one record.
  const std::uint8_t* after = records + kRecordBytes * L::kLanes + kSamplesAt;
  __m128i successors[kAxes];
  for (std::size_t axis = 0; axis < kAxes; ++axis)
    successors[axis] = L::Successors(columns[axis], RawValue(after + 2 * axis));
  Extremes<L>(columns, summary);

  const Normaliser<L, form> normalise(parameters);
  Doubles x = normalise(columns[0]);
  Doubles y = normalise(columns[1]);
  Doubles z = normalise(columns[2]);
  Doubles squares[kSamples];
  Doubles pathSum = L::Set(0.0);
#pragma GCC unroll 10
  for (std::size_t i = 0; i < kSamples; ++i) {
    squares[i] = SquaredLength<L>(x, y, z);
    const __m128i* next = i + 1 < kSamples ? columns + kAxes * (i + 1) : successors;
    const Doubles nextX = normalise(next[0]);
    const Doubles nextY = normalise(next[1]);
    const Doubles nextZ = normalise(next[2]);
    pathSum = L::Add(pathSum, L::SquareRoot(SquaredLength<L>(L::Subtract(nextX, x),
                                                             L::Subtract(nextY, y),
                                                             L::Subtract(nextZ, z))));
    x = nextX;
    y = nextY;
    z = nextZ;
  }
  L::StoreInts(summary.peakIndex, L::ToInts(PeakOfSquares<L>(squares)));
  PathMeasures<L>(pathSum, parameters, summary);
}

template <class L>
void SummariseBatch(const std::uint8_t* records, const LaneParameters& parameters,
                    BatchSummary& summary) {
  switch (parameters.normalising) {
    case Normalising::Divide: return Summarise<L, Normalising::Divide>(records, parameters, summary);
    case Normalising::FusedShift:
      return Summarise<L, Normalising::FusedShift>(records, parameters, summary);
    case Normalising::MultiplyByReciprocal:
      return Summarise<L, Normalising::MultiplyByReciprocal>(records, parameters, summary);
    case Normalising::CorrectedProduct:
      return Summarise<L, Normalising::CorrectedProduct>(records, parameters, summary);
  }
}

inline bool SameNumber(double a, double b) {
  if (a != a && b != b) return true;  // NaN
  std::uint64_t aBits = 0;
  std::uint64_t bBits = 0;
  std::memcpy(&aBits, &a, sizeof a);
  std::memcpy(&bBits, &b, sizeof b);
  return aBits == bBits;
}

template <class L, Normalising form>
bool FormMatchesDivision(const LaneParameters& parameters, const double* normalisedByRawBits) {
  const Normaliser<L, form> normalise(parameters);
  constexpr std::uint32_t kRawValues = 65'536;
  for (std::uint32_t first = 0; first < kRawValues; first += L::kLanes) {
    std::int16_t raw[kValuesPerLoad] = {};
    for (std::uint32_t lane = 0; lane < L::kLanes; ++lane)
      raw[lane] = static_cast<std::int16_t>(static_cast<std::uint16_t>(first + lane));
    double normalised[kMostLanes];
    L::Store(normalised, normalise(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw))));
    for (std::uint32_t lane = 0; lane < L::kLanes; ++lane) {
      if (!SameNumber(normalised[lane], normalisedByRawBits[first + lane])) return false;
    }
  }
  return true;
}

template <class L>
bool MatchesDivision(const LaneParameters& parameters, const double* normalisedByRawBits) {
  switch (parameters.normalising) {
    case Normalising::Divide: return true;
    case Normalising::FusedShift:
      return FormMatchesDivision<L, Normalising::FusedShift>(parameters, normalisedByRawBits);
    case Normalising::MultiplyByReciprocal:
      return FormMatchesDivision<L, Normalising::MultiplyByReciprocal>(parameters,
                                                                       normalisedByRawBits);
    case Normalising::CorrectedProduct:
      return FormMatchesDivision<L, Normalising::CorrectedProduct>(parameters,
                                                                   normalisedByRawBits);
  }
  return false;
}

}  // namespace
}  // namespace varnstead::conversion::lanes

#endif  // VARNSTEAD_CONVERSION_COMPACT_LANES_BODY_HPP
