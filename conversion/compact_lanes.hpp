// The sample summaries of several consecutive records at once, one record in
// each lane of a vector: each lane runs its record's own sequence of double
// operations in the order the compact record's rules give, so lanes never mix
// and every record's numbers are those of the one-record builder. Compiled
// only into 64-bit x86 builds, each width in a file of its own built for its
// instruction set, entered only once the processor is known to have it.
#ifndef VARNSTEAD_CONVERSION_COMPACT_LANES_HPP
#define VARNSTEAD_CONVERSION_COMPACT_LANES_HPP

#include <cstddef>
#include <cstdint>

namespace varnstead::conversion::lanes {

// How a raw value v becomes (v - offset) / scale. Only division is that by
// definition; the two cheaper forms serve a conversion only once they have
// given the division's own double for every one of the 65,536 raw values.
enum class Normalising {
  Divide,
  FusedShift,            // v * (1 / scale) + scaledShift in one rounding
  MultiplyByReciprocal,  // (v - offset) * (1 / scale)
  CorrectedProduct,      // that product, then one fused correction step
};

struct LaneParameters {
  double sampleOffset;
  double sampleScale;
  double reciprocalScale;  // 1 / sampleScale
  double scaledShift;      // -(sampleOffset * reciprocalScale)
  double pathScale;
  std::uint32_t pathCeiling;
  Normalising normalising;
};

inline constexpr std::size_t kMostLanes = 8;

// One batch's summaries, lane by lane. A lane whose scaled path lies beyond
// ±2^31 (or is no number) leaves its measure to the one-record rounding.
struct BatchSummary {
  // Per lane x, y and z as the record stores them, and two bytes unused.
  std::uint16_t extremes[kMostLanes][4];
  std::int32_t peakIndex[kMostLanes];
  double pathSum[kMostLanes];
  std::uint32_t pathMeasure[kMostLanes];  // capped; valid outside roundedApart
  unsigned roundedApart;                  // bit l: lane l's measure is not in pathMeasure
};

// records: the batch's log records back to back, and the record after them,
// of which only the first sample is read.
void SummariseFourRecords(const std::uint8_t* records, const LaneParameters& parameters,
                          BatchSummary& summary) noexcept;
void SummariseEightRecords(const std::uint8_t* records, const LaneParameters& parameters,
                           BatchSummary& summary) noexcept;

// Whether the lanes' form of normalising gives, for every raw value, the
// bits of normalisedByRawBits (indexed by the value's 16 bits, each the
// division's result); a NaN matches any NaN, the payload being of no use.
bool FourLanesMatchDivision(const LaneParameters& parameters,
                            const double* normalisedByRawBits) noexcept;
bool EightLanesMatchDivision(const LaneParameters& parameters,
                             const double* normalisedByRawBits) noexcept;

}  // namespace varnstead::conversion::lanes

#endif  // VARNSTEAD_CONVERSION_COMPACT_LANES_HPP
