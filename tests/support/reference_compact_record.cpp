/*
 * Builds one compact record from one log record in a single pass over the samples. The pass
 * gathers the extreme of each axis, the longest normalised sample and the summed length of the
 * steps between samples. The output fields are then written from these results and from bytes
 * copied out of the log record. The helpers keep no state, so the result depends on the arguments
 * alone.
 */
#include "support/reference_compact_record.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "format/little_endian.hpp"
#include "format/record_time.hpp"

namespace varnstead::testing {
namespace {

using namespace format;

struct Normalised {
  double x, y, z;
};

// Offset first, then scale: with offset 12 and scale 400 a raw 412 becomes 1.0.
Normalised NormaliseSample(const std::uint8_t* sample, const conversion::CompactParameters& parameters) {
  const auto normalise = [&](std::size_t axis) {
    return (static_cast<double>(AxisValue(sample, axis)) - parameters.sampleOffset) / parameters.sampleScale;
  };
  return {normalise(0), normalise(1), normalise(2)};
}

// The grouping fixes the order of the additions; another order can round differently and change
// the last bit of a sum.
double Length(double x, double y, double z) { return std::sqrt((x * x + y * y) + z * z); }

// The low 32 bits of the rounded measure as a 64-bit two's complement, or 0
// where no 64-bit integer holds it (NaN, infinities, 2^63 or more).
std::uint32_t RoundedToUnsigned32(double rounded) {
  // Written as a negated "less than" because comparisons with NaN are false, so NaN takes this way
  // out too. Converting such values to an integer would be undefined.
  if (!(std::fabs(rounded) < 9223372036854775808.0)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)));
}

}  // namespace

void ReferenceCompactRecord(std::span<const std::uint8_t, kRecordSize> logRecord, const std::uint8_t* nextSample,
                            const conversion::CompactParameters& parameters,
                            std::span<std::uint8_t, kCompactRecordSize> compactRecord) noexcept {
  const std::uint8_t* in = logRecord.data();
  std::uint8_t* out = compactRecord.data();

  std::array<std::int16_t, kAxes> extremes{};
  double peakLength = 0.0;
  std::size_t peakIndex = 0;
  double pathSum = 0.0;
  for (std::size_t i = 0; i < kSamplesPerRecord; ++i) {
    const std::uint8_t* sample = in + SampleOffset(i);
    for (std::size_t axis = 0; axis < kAxes; ++axis) {
      const std::int16_t value = AxisValue(sample, axis);
      // Strictly greater, so the first of equal magnitudes stays: 5 then -5 keeps 5. Widening to
      // int lets -32768 count as 32768.
      if (std::abs(int{value}) > std::abs(int{extremes[axis]})) extremes[axis] = value;
    }
    const Normalised n = NormaliseSample(sample, parameters);
    const double length = Length(n.x, n.y, n.z);
    // Ties keep the earlier sample, and a record whose lengths are all 0 keeps index 0.
    if (length > peakLength) {
      peakLength = length;
      peakIndex = i;
    }
    const std::uint8_t* next = i + 1 < kSamplesPerRecord ? in + SampleOffset(i + 1) : nextSample;
    if (next == nullptr) continue;
    const Normalised after = NormaliseSample(next, parameters);
    pathSum = pathSum + Length(after.x - n.x, after.y - n.y, after.z - n.z);
  }
  std::uint32_t measure = RoundedToUnsigned32(std::round(pathSum * parameters.pathScale));
  // The ceiling is compared as unsigned, so a negative one becomes huge: -1 is 4294967295 and caps
  // nothing.
  if (measure > static_cast<std::uint32_t>(parameters.pathCeiling)) measure = kCappedPathMeasure;

  using namespace compact_record;
  const std::int64_t seconds = RecordSeconds(in + log_record::kTimeText);
  PutLittleEndian(out + kRelativeTime, RelativeTime(seconds, parameters.timeBase), kRelativeTimeSize);
  out[kFraction] = RecordHundredths(in + log_record::kTimeText);
  std::memcpy(out + kMarkA, in + log_record::kMarkA, kMarksAndValuesSize);
  for (std::size_t axis = 0; axis < kAxes; ++axis) {
    PutLittleEndian(out + kExtremeX + kExtremeSize * axis, static_cast<std::uint16_t>(extremes[axis]), kExtremeSize);
  }
  std::memcpy(out + kPeakSample, in + SampleOffset(peakIndex), kSampleSize);
  out[kPeakIndex] = static_cast<std::uint8_t>(peakIndex);
  PutLittleEndian(out + kPathMeasure, measure, kPathMeasureSize);
  std::memcpy(out + kTailBytes, in + log_record::kTailBytes, log_record::kTailBytesSize);
}

}  // namespace varnstead::testing
