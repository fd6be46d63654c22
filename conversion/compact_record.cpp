#include "conversion/compact_record.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "format/little_endian.hpp"
#include "format/record_time.hpp"
#include "format/utc_time.hpp"

// The vector forms where SSE2 is; the plain forms elsewhere, and in a build
// with VARNSTEAD_PLAIN_COMPACT (the sanitizer leg's), so that the suite holds
// both to the same bytes.
#if defined(__SSE2__) && !defined(VARNSTEAD_PLAIN_COMPACT)
#define VARNSTEAD_COMPACT_SSE2
#include <emmintrin.h>
#endif

namespace varnstead::conversion {
namespace {

using namespace format;

using SampleValues = std::array<double, kSamplesPerRecord>;

// ---------------------------------------------------------------------------
// The sample summary.

struct SampleSummary {
  std::array<std::int16_t, kAxes> extremes;  // x, y, z
  std::size_t peakIndex;
  double pathSum;
};

#if !defined(VARNSTEAD_COMPACT_SSE2)
// Per axis the raw value of greatest magnitude, compared as integers so that
// -32768 counts as 32768; of equal magnitudes the earlier stays.
std::array<std::int16_t, kAxes> AxisExtremes(const std::uint8_t* logRecord) {
  std::array<std::int16_t, kAxes> extremes{};
  for (std::size_t i = 0; i < kSamplesPerRecord; ++i) {
    for (std::size_t axis = 0; axis < kAxes; ++axis) {
      const std::int16_t value = AxisValue(logRecord + SampleOffset(i), axis);
      if (std::abs(int{value}) > std::abs(int{extremes[axis]})) extremes[axis] = value;
    }
  }
  return extremes;
}
#else
// The same extremes, eight raw values at a time. The thirty values of a
// record lie x, y, z, x, ... ; each load starts at a multiple of three
// values, so lane l always holds axis l mod 3. The running value of the plain
// form ends as the earliest value of the greatest magnitude (or 0 when all
// are 0, which is then the earliest value too), so it is found as such.
constexpr std::size_t kValuesPerRecord = 3 * kSamplesPerRecord;
constexpr std::size_t kValuesPerLoad = 6;  // lanes 6 and 7 repeat the next load's 0 and 1
constexpr std::size_t kLoads = kValuesPerRecord / kValuesPerLoad;

// Magnitudes as unsigned 16-bit numbers: -32768 becomes 32768.
__m128i Magnitudes(__m128i values) {
  const __m128i sign = _mm_srai_epi16(values, 15);
  return _mm_sub_epi16(_mm_xor_si128(values, sign), sign);
}

__m128i UnsignedMax16(__m128i a, __m128i b) { return _mm_adds_epu16(_mm_subs_epu16(a, b), b); }

// Inlined: returned from a call, the three 16-bit values go through memory in
// a way that stalls the load that picks them up.
[[gnu::always_inline]] inline std::array<std::int16_t, kAxes> AxisExtremesSse2(
    const std::uint8_t* logRecord) {
  const std::uint8_t* values = logRecord + SampleOffset(0);
  // The last load reaches two values past the samples, into the record's
  // next block; those lanes are cleared.
  static_assert(log_record::kSamples + 2 * (kValuesPerLoad * (kLoads - 1) + 8) <= kRecordSize);
  __m128i magnitudes[kLoads];
  for (std::size_t k = 0; k < kLoads; ++k) {
    const __m128i loaded =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 2 * kValuesPerLoad * k));
    magnitudes[k] = Magnitudes(loaded);
  }
  magnitudes[kLoads - 1] =
      _mm_and_si128(magnitudes[kLoads - 1], _mm_set_epi16(0, 0, -1, -1, -1, -1, -1, -1));

  __m128i greatest = magnitudes[0];
  for (std::size_t k = 1; k < kLoads; ++k) greatest = UnsignedMax16(greatest, magnitudes[k]);
  // Lanes 0, 1, 2 take the greatest of lanes {0, 3, 6}, {1, 4, 7}, {2, 5}.
  greatest = UnsignedMax16(UnsignedMax16(greatest, _mm_srli_si128(greatest, 6)),
                           _mm_srli_si128(greatest, 12));
  const __m128i perAxis = _mm_and_si128(greatest, _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1));
  const __m128i repeated =
      _mm_or_si128(perAxis, _mm_or_si128(_mm_slli_si128(perAxis, 6), _mm_slli_si128(perAxis, 12)));

  // Two mask bits per value, value p at bits 2p and 2p + 1.
  std::uint64_t atGreatest = 0;
  for (std::size_t k = 0; k < kLoads; ++k) {
    const auto bits =
        static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(magnitudes[k], repeated)));
    atGreatest |= (bits & 0xFFF) << (2 * kValuesPerLoad * k);
  }
  constexpr std::uint64_t kAxisXBits = 0x0041041041041041;  // bit 2p for every p = 0 mod 3
  std::array<std::int16_t, kAxes> extremes;
  for (std::size_t axis = 0; axis < kAxes; ++axis) {
    const auto first =
        static_cast<std::size_t>(std::countr_zero(atGreatest & (kAxisXBits << (2 * axis))));
    extremes[axis] = ReadInt16LE(values + first);  // bit 2p: byte offset 2p
  }
  return extremes;
}
#endif

// The first sample of strictly greatest length; a NaN length never wins, and
// a record of zero lengths peaks at sample 0. Written without branches: which
// sample peaks is data, and guessing it wrong costs more than the selects.
std::size_t PeakIndex(const SampleValues& lengths) {
  double peak = 0.0;
  std::size_t index = 0;
  for (std::size_t i = 0; i < kSamplesPerRecord; ++i) {
    const bool longer = lengths[i] > peak;
    index = longer ? i : index;
    peak = longer ? lengths[i] : peak;
  }
  return index;
}

// Steps summed in sample order; the tenth only when the record has a successor.
double PathSum(const SampleValues& steps, bool haveNextSample) {
  const std::size_t stepCount = haveNextSample ? kSamplesPerRecord : kSamplesPerRecord - 1;
  double sum = 0.0;
  for (std::size_t i = 0; i < stepCount; ++i) sum = sum + steps[i];
  return sum;
}

// The rounded path as the unsigned number the ceiling is compared with: the
// low 32 bits of its 64-bit two's complement, or 0 where no 64-bit integer
// holds it (NaN, infinities, magnitudes of 2^63 or more).
std::uint32_t RoundedToUnsigned32(double rounded) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(std::fabs(rounded) < kTwoTo63)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)));
}

// Nearest integer, halves away from zero, as std::round gives it, without a
// library call for the measures that fit 32 bits. The fraction v - t is
// exact: t is v without its fraction, of the same sign and binade or zero.
double RoundHalfAwayFromZero(double value) {
  constexpr double kTwoTo31 = 2147483648.0;
  if (!(std::fabs(value) < kTwoTo31)) return std::round(value);
  const double truncated =
      std::copysign(static_cast<double>(static_cast<std::int32_t>(value)), value);
  const double fraction = value - truncated;
  // Without branches: which way a measure rounds is data, and guessing it
  // wrong costs more than the arithmetic.
  const int step = static_cast<int>(fraction >= 0.5) - static_cast<int>(fraction <= -0.5);
  return truncated + static_cast<double>(step);
}

// The scaled path sum, rounded half away from zero (by round), then capped:
// a measure above the ceiling (read as unsigned) becomes all ones.
template <typename Round>
std::uint32_t PathMeasure(double pathSum, const CompactParameters& parameters, Round round) {
  const std::uint32_t measure = RoundedToUnsigned32(round(pathSum * parameters.pathScale));
  const auto ceiling = static_cast<std::uint32_t>(parameters.pathCeiling);
  return measure > ceiling ? kCappedPathMeasure : measure;
}

// ---------------------------------------------------------------------------
// Assembling the 41 bytes.

void WriteCompactRecord(const std::uint8_t* logRecord, std::uint32_t relativeTime,
                        const SampleSummary& summary, std::uint32_t pathMeasure,
                        std::uint8_t* out) {
  using namespace compact_record;
  PutLittleEndian(out + kRelativeTime, relativeTime, kRelativeTimeSize);
  out[kFraction] = RecordHundredths(logRecord + log_record::kTimeText);
  std::memcpy(out + kMarkA, logRecord + log_record::kMarkA, kMarksAndValuesSize);
  for (std::size_t axis = 0; axis < kAxes; ++axis) {
    PutLittleEndian(out + kExtremeX + kExtremeSize * axis,
                    static_cast<std::uint16_t>(summary.extremes[axis]), kExtremeSize);
  }
  std::memcpy(out + kPeakSample, logRecord + SampleOffset(summary.peakIndex), kSampleSize);
  out[kPeakIndex] = static_cast<std::uint8_t>(summary.peakIndex);
  PutLittleEndian(out + kPathMeasure, pathMeasure, kPathMeasureSize);
  std::memcpy(out + kTailBytes, logRecord + log_record::kTailBytes, log_record::kTailBytesSize);
}

// ---------------------------------------------------------------------------
// Normalising one raw value: first the subtraction, then the division.

double Normalise(std::int16_t raw, const CompactParameters& parameters) {
  return (static_cast<double>(raw) - parameters.sampleOffset) / parameters.sampleScale;
}

// ---------------------------------------------------------------------------
// Normalising, the fast way: the ten samples and their successor side by
// side per axis, two samples to each vector operation. Every lane sees the
// same operations in the same order as the plain way, and vector division
// and square root round exactly as the scalar ones do.

#if defined(VARNSTEAD_COMPACT_SSE2)
using Pair = __m128d;
Pair MakePair(double low, double high) { return _mm_set_pd(high, low); }
Pair Broadcast(double value) { return _mm_set1_pd(value); }
Pair Add(Pair a, Pair b) { return _mm_add_pd(a, b); }
Pair Subtract(Pair a, Pair b) { return _mm_sub_pd(a, b); }
Pair Multiply(Pair a, Pair b) { return _mm_mul_pd(a, b); }
Pair Divide(Pair a, Pair b) { return _mm_div_pd(a, b); }
Pair SquareRoot(Pair a) { return _mm_sqrt_pd(a); }
// The high lane of a and the low lane of b: each lane's successor.
Pair Successors(Pair a, Pair b) { return _mm_shuffle_pd(a, b, 1); }
void Store(double* out, Pair a) { _mm_storeu_pd(out, a); }
#else
struct Pair {
  double low, high;
};
Pair MakePair(double low, double high) { return {low, high}; }
Pair Broadcast(double value) { return {value, value}; }
Pair Add(Pair a, Pair b) { return {a.low + b.low, a.high + b.high}; }
Pair Subtract(Pair a, Pair b) { return {a.low - b.low, a.high - b.high}; }
Pair Multiply(Pair a, Pair b) { return {a.low * b.low, a.high * b.high}; }
Pair Divide(Pair a, Pair b) { return {a.low / b.low, a.high / b.high}; }
Pair SquareRoot(Pair a) { return {std::sqrt(a.low), std::sqrt(a.high)}; }
Pair Successors(Pair a, Pair b) { return {a.high, b.low}; }
void Store(double* out, Pair a) {
  out[0] = a.low;
  out[1] = a.high;
}
#endif

// Lanes 0..9 hold the record's samples, lane 10 their successor (0 when there
// is none: that step is dropped), lane 11 pads to a whole pair.
constexpr std::size_t kPairs = (kSamplesPerRecord + 2) / 2;

struct PairedAxes {
  Pair axis[3][kPairs];  // x, y, z
};

// Gathers lane values per axis, each raw value turned into a double by value().
template <typename Value>
PairedAxes GatherAxes(const std::uint8_t* logRecord, const std::uint8_t* nextSample, Value value) {
  const auto lane = [&](std::size_t index, std::size_t axis) {
    if (index < kSamplesPerRecord)
      return value(AxisValue(logRecord + SampleOffset(index), axis));
    return index == kSamplesPerRecord && nextSample != nullptr
               ? value(AxisValue(nextSample, axis))
               : 0.0;
  };
  PairedAxes axes;
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t k = 0; k < kPairs; ++k)
      axes.axis[a][k] = MakePair(lane(2 * k, a), lane(2 * k + 1, a));
  }
  return axes;
}

PairedAxes NormaliseByDivision(const std::uint8_t* logRecord, const std::uint8_t* nextSample,
                               const CompactParameters& parameters) {
  PairedAxes axes =
      GatherAxes(logRecord, nextSample, [](std::int16_t raw) { return static_cast<double>(raw); });
  const Pair offset = Broadcast(parameters.sampleOffset);
  const Pair scale = Broadcast(parameters.sampleScale);
  for (auto& pairs : axes.axis) {
    for (Pair& pair : pairs) pair = Divide(Subtract(pair, offset), scale);
  }
  return axes;
}

PairedAxes NormaliseByTable(const std::uint8_t* logRecord, const std::uint8_t* nextSample,
                            const double* normalisedByRawBits) {
  return GatherAxes(logRecord, nextSample, [normalisedByRawBits](std::int16_t raw) {
    return normalisedByRawBits[static_cast<std::uint16_t>(raw)];
  });
}

constexpr std::size_t kSamplePairs = kSamplesPerRecord / 2;
using SamplePairs = Pair[kSamplePairs];

Pair SquaredLength(Pair x, Pair y, Pair z) {
  return Add(Add(Multiply(x, x), Multiply(y, y)), Multiply(z, z));
}

SampleValues Unpaired(const SamplePairs& pairs) {
  SampleValues values;
  for (std::size_t k = 0; k < kSamplePairs; ++k) Store(&values[2 * k], pairs[k]);
  return values;
}

SampleValues Roots(const SampleValues& squares) {
  SampleValues roots;
  for (std::size_t i = 0; i < kSamplesPerRecord; ++i) roots[i] = std::sqrt(squares[i]);
  return roots;
}

#if defined(VARNSTEAD_COMPACT_SSE2)
// PeakIndex from the squared lengths, taking a square root only where two
// squares could share one. The running maximum of the lengths ends as the
// root of the greatest square G that is not NaN (0.0 when G is 0: index 0,
// lengths are never negative), and the index as the first sample whose root
// equals it. The root is monotonic and correctly rounded, so only a square
// within a relative 2^-50 of G can have the same root as G; those (nearly
// always G itself alone) are checked in sample order. Below 2^-1000 that
// bound is not worth proving, and every root is taken.
std::size_t PeakIndexOfSquares(const SampleValues& squares) {
  Pair greatest = _mm_setzero_pd();
  for (std::size_t k = 0; k < kSamplePairs; ++k)
    greatest = _mm_max_pd(_mm_loadu_pd(&squares[2 * k]), greatest);  // a NaN lane keeps greatest
  const double square = _mm_cvtsd_f64(_mm_max_pd(greatest, _mm_unpackhi_pd(greatest, greatest)));
  if (square == 0.0) return 0;
  if (square < 0x1p-1000) return PeakIndex(Roots(squares));

  const Pair nearGreatest = _mm_set1_pd(square * (1.0 - 0x1p-40));
  unsigned candidates = 0;
  for (std::size_t k = 0; k < kSamplePairs; ++k) {
    const Pair pair = _mm_loadu_pd(&squares[2 * k]);
    candidates |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmpge_pd(pair, nearGreatest)))
                  << (2 * k);
  }
  // The root of the greatest square is needed only when a nearly equal one
  // comes before it, which is rare.
  std::optional<double> length;
  for (; candidates != 0; candidates &= candidates - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(candidates));
    if (squares[i] == square) return i;
    if (!length) length = std::sqrt(square);
    if (std::sqrt(squares[i]) == *length) return i;
  }
  return 0;  // not reached: the greatest square is among the candidates
}
#endif

struct PairedLengths {
  SamplePairs squares;  // of each sample's length
  SamplePairs steps;    // from each sample to the one after it
};

PairedLengths LengthsAndSteps(const PairedAxes& axes) {
  const auto& [x, y, z] = axes.axis;
  PairedLengths lengths;
  for (std::size_t k = 0; k < kSamplePairs; ++k) {
    lengths.squares[k] = SquaredLength(x[k], y[k], z[k]);
    lengths.steps[k] = SquareRoot(SquaredLength(Subtract(Successors(x[k], x[k + 1]), x[k]),
                                                Subtract(Successors(y[k], y[k + 1]), y[k]),
                                                Subtract(Successors(z[k], z[k + 1]), z[k])));
  }
  return lengths;
}

SampleSummary SummariseAxes(const std::uint8_t* logRecord, const PairedAxes& axes,
                            bool haveNextSample) {
  const PairedLengths lengths = LengthsAndSteps(axes);
  const double pathSum = PathSum(Unpaired(lengths.steps), haveNextSample);
#if defined(VARNSTEAD_COMPACT_SSE2)
  return {AxisExtremesSse2(logRecord), PeakIndexOfSquares(Unpaired(lengths.squares)), pathSum};
#else
  return {AxisExtremes(logRecord), PeakIndex(Roots(Unpaired(lengths.squares))), pathSum};
#endif
}

std::unique_ptr<double[]> MakeNormalisedTable(const CompactParameters& parameters) {
  constexpr std::size_t kRawValues = 65'536;
  auto table = std::make_unique_for_overwrite<double[]>(kRawValues);
  for (std::size_t bits = 0; bits < kRawValues; ++bits) {
    table[bits] =
        Normalise(static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)), parameters);
  }
  return table;
}

CompactPath Available(CompactPath path) {
  return std::min(path, AvailableCompactPaths().back());
}

lanes::LaneParameters LaneParametersOf(const CompactParameters& parameters) {
  return {.sampleOffset = parameters.sampleOffset,
          .sampleScale = parameters.sampleScale,
          .reciprocalScale = 1.0 / parameters.sampleScale,
          .scaledShift = -(parameters.sampleOffset * (1.0 / parameters.sampleScale)),
          .pathScale = parameters.pathScale,
          .pathCeiling = static_cast<std::uint32_t>(parameters.pathCeiling),
          .normalising = lanes::Normalising::Divide};
}

#if defined(VARNSTEAD_HAVE_COMPACT_LANES)
std::size_t LanesOf(CompactPath path) {
  switch (path) {
    case CompactPath::OneRecord: return 1;
    case CompactPath::FourLanes: return 4;
    case CompactPath::EightLanes: return 8;
  }
  return 1;
}

bool LanesMatchDivision(CompactPath path, const lanes::LaneParameters& parameters,
                        const double* normalisedByRawBits) {
  return path == CompactPath::EightLanes
             ? lanes::EightLanesMatchDivision(parameters, normalisedByRawBits)
             : lanes::FourLanesMatchDivision(parameters, normalisedByRawBits);
}
#endif

// The cheapest form of normalising that gives the division's result for
// every raw value of the table; the input is 16-bit, so the check is
// exhaustive. Without a table the lanes divide.
lanes::Normalising CheapestExactNormalising(CompactPath path,
                                            const lanes::LaneParameters& parameters,
                                            const double* normalisedByRawBits) {
#if defined(VARNSTEAD_HAVE_COMPACT_LANES)
  if (path == CompactPath::OneRecord || normalisedByRawBits == nullptr) return lanes::Normalising::Divide;
  for (const lanes::Normalising form : {lanes::Normalising::FusedShift, lanes::Normalising::MultiplyByReciprocal,
                                        lanes::Normalising::CorrectedProduct}) {
    lanes::LaneParameters trial = parameters;
    trial.normalising = form;
    if (LanesMatchDivision(path, trial, normalisedByRawBits)) return form;
  }
#else
  (void)path, (void)parameters, (void)normalisedByRawBits;
#endif
  return lanes::Normalising::Divide;
}

// Records read ahead of the batch being built, so that they are in the
// cache when their batch comes.
constexpr std::size_t kPrefetchBytes = 5 * 1024;

}  // namespace

CompactRecordBuilder::CompactRecordBuilder(const CompactParameters& parameters,
                                           std::uint32_t recordCount, CompactPath path)
    : parameters_(parameters),
      path_(Available(path)),
      laneParameters_(LaneParametersOf(parameters)) {
  if (recordCount >= kRecordsWorthANormalisedTable)
    normalisedByRawBits_ = MakeNormalisedTable(parameters);
  laneParameters_.normalising =
      CheapestExactNormalising(path_, laneParameters_, normalisedByRawBits_.get());
}

void CompactRecordBuilder::BuildFollowed(const std::uint8_t* records, std::size_t count,
                                         std::uint8_t* compactRecords) noexcept {
  std::size_t built = 0;
#if defined(VARNSTEAD_HAVE_COMPACT_LANES)
  const std::size_t lanes = LanesOf(path_);
  if (lanes > 1) {
    const std::size_t bytes = kRecordSize * (count + 1);
    for (; built + lanes <= count; built += lanes) {
      const std::size_t at = kRecordSize * built;
      if (at + kPrefetchBytes < bytes) __builtin_prefetch(records + at + kPrefetchBytes);
      BuildBatch(records + at, compactRecords + kCompactRecordSize * built);
    }
  }
#endif
  for (; built < count; ++built) {
    const std::uint8_t* record = records + kRecordSize * built;
    Build(std::span<const std::uint8_t, kRecordSize>(record, kRecordSize),
          record + kRecordSize + log_record::kSamples,
          std::span<std::uint8_t, kCompactRecordSize>(compactRecords + kCompactRecordSize * built,
                                                      kCompactRecordSize));
  }
}

#if defined(VARNSTEAD_HAVE_COMPACT_LANES)
namespace {

// The 41 bytes of WriteCompactRecord in a few wider stores, each of whose
// spare bytes fall where a later store writes the field they belong to:
// the extremes' into the peak sample, the peak sample's into the index and
// the measure, the tail's into the measure's last byte. Only x86 builds
// come here, so the little-endian stores are the layout's own.
void WriteBatchRecord(const std::uint8_t* in, std::uint32_t relativeTime,
                      const std::uint16_t (&extremes)[4], std::size_t peakIndex,
                      std::uint32_t pathMeasure, std::uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  using namespace compact_record;
  std::memcpy(out + kRelativeTime, &relativeTime, kRelativeTimeSize);
  out[kFraction] = RecordHundredths(in + log_record::kTimeText);
  constexpr std::size_t kWide = 16;
  static_assert(kMarksAndValuesSize == kWide + 1);
  std::memcpy(out + kMarkA, in + log_record::kMarkA, kWide);
  out[kMarkA + kWide] = in[log_record::kMarkA + kWide];
  static_assert(kExtremeX + 8 <= kPeakSample + kSampleSize && SampleOffset(9) + 8 <= kRecordSize);
  std::memcpy(out + kExtremeX, extremes, 8);
  std::memcpy(out + kPeakSample, in + SampleOffset(peakIndex), 8);
  std::memcpy(out + kTailBytes - 1, in + log_record::kTailBytes - 1, 4);
  static_assert(kPathMeasure == kPeakIndex + 1 && kTailBytes == kPathMeasure + kPathMeasureSize);
  const std::uint32_t indexAndMeasure = static_cast<std::uint32_t>(peakIndex) | pathMeasure << 8;
  std::memcpy(out + kPeakIndex, &indexAndMeasure, 4);
}

}  // namespace

// The lanes give each record's summary; the time, the copied fields and the
// measures that lie beyond the lanes' rounding are the one-record builder's.
void CompactRecordBuilder::BuildBatch(const std::uint8_t* records,
                                      std::uint8_t* compactRecords) noexcept {
  lanes::BatchSummary batch;
  if (path_ == CompactPath::EightLanes) {
    lanes::SummariseEightRecords(records, laneParameters_, batch);
  } else {
    lanes::SummariseFourRecords(records, laneParameters_, batch);
  }
  for (std::size_t lane = 0; lane < LanesOf(path_); ++lane) {
    const std::uint8_t* in = records + kRecordSize * lane;
    const std::uint32_t pathMeasure =
        (batch.roundedApart >> lane & 1U) != 0
            ? PathMeasure(batch.pathSum[lane], parameters_, RoundHalfAwayFromZero)
            : batch.pathMeasure[lane];
    const std::int64_t seconds = recordSeconds_.Seconds(in + log_record::kTimeText);
    WriteBatchRecord(in, RelativeTime(seconds, parameters_.timeBase), batch.extremes[lane],
                     static_cast<std::size_t>(batch.peakIndex[lane]), pathMeasure,
                     compactRecords + kCompactRecordSize * lane);
  }
}
#endif

// Ten records share each second, so the seconds are worked out again only
// when the time text outside the hundredths changes. The time conversion is
// linear in hour, minute and second, and the representable range runs from
// the start of a day to the end of one, so a time within a day whose start
// is representable is that start plus the second of the day. Any other time
// goes through the whole conversion.
void CompactRecordBuilder::Build(
    std::span<const std::uint8_t, kRecordSize> logRecord, const std::uint8_t* nextSample,
    std::span<std::uint8_t, kCompactRecordSize> compactRecord) noexcept {
  const std::uint8_t* in = logRecord.data();
  const bool haveNextSample = nextSample != nullptr;
  const SampleSummary summary =
      normalisedByRawBits_ != nullptr
          ? SummariseAxes(in, NormaliseByTable(in, nextSample, normalisedByRawBits_.get()),
                          haveNextSample)
          : SummariseAxes(in, NormaliseByDivision(in, nextSample, parameters_), haveNextSample);
  const std::int64_t seconds = recordSeconds_.Seconds(in + log_record::kTimeText);
  WriteCompactRecord(in, RelativeTime(seconds, parameters_.timeBase), summary,
                     PathMeasure(summary.pathSum, parameters_, RoundHalfAwayFromZero),
                     compactRecord.data());
}

}  // namespace varnstead::conversion
