/*
 * Checks the compact record builder in two stages. Records with hand-computed fields first pin
 * down both the plain reference and the builder, and the reference then serves as the yardstick
 * for random records, whole logs and batches. Logs are built as a conversion would build them:
 * followed records in runs, then the last one alone with the companion's sample or none. A builder
 * may keep the day of the record before, so several tests feed one builder many records in a row,
 * while the reference is called afresh for each record. The closing tests cover the choice of
 * normalising form and of processor path.
 */
#include "conversion/compact_record.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/compact_fixtures.hpp"
#include "support/compact_path_choice.hpp"
#include "support/reference_compact_record.hpp"

namespace varnstead::conversion {
namespace {

using namespace format;

using testing::CompactBytes;
using testing::CompactFields;
using testing::CompactOf;
using testing::LogRecordBytes;
using testing::MakeRecord;
using testing::PutSample;
using testing::Sample;
using testing::SampleBytes;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kNewYear2020 = 1'577'836'800;  // 2020-01-01T00:00:00Z
// The text holds two digits each for hour, minute, second, fraction, day, month and year. Against
// kNewYear2020 this one gives relative time 0 and fraction 0.
constexpr const char* kAtNewYear2020 = "00000000010120";

// The three ways a compact record is built: the plain reference, and the
// conversion's builder with divisions (short logs) or with the table.
enum class Way { Reference, BuilderDividing, BuilderWithTable };
constexpr Way kAllWays[] = {Way::Reference, Way::BuilderDividing, Way::BuilderWithTable};

const char* Name(Way way) {
  switch (way) {
    case Way::Reference: return "reference";
    case Way::BuilderDividing: return "builder dividing";
    case Way::BuilderWithTable: return "builder with table";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so that a compiler
  // can point out a new way without a name.
  return "?";
}

// The record count handed to the constructor decides whether the builder makes a table: the
// threshold itself is enough, and 1 is too few. The check makes sure that a test naming one way
// does not silently run the other.
CompactRecordBuilder MakeBuilder(Way way, const CompactParameters& parameters) {
  CompactRecordBuilder builder(parameters, way == Way::BuilderWithTable ? kRecordsWorthANormalisedTable : 1);
  EXPECT_EQ(builder.UsesNormalisedTable(), way == Way::BuilderWithTable);
  return builder;
}

// Builds one record in the given way. A missing next sample becomes a null pointer, which means
// nine steps instead of ten.
CompactBytes Build(Way way, const LogRecordBytes& record, const std::optional<Sample>& next,
                   const CompactParameters& parameters) {
  // This buffer lives to the end of the function because nextSample may point into it.
  std::array<std::uint8_t, 6> nextBytes{};
  if (next) nextBytes = SampleBytes(*next);
  const std::uint8_t* nextSample = next ? nextBytes.data() : nullptr;
  CompactBytes out;
  // A byte that a way fails to write keeps this filler and shows up in the comparison, since the
  // expected records seldom hold 0xCC.
  out.fill(0xCC);
  if (way == Way::Reference) {
    testing::ReferenceCompactRecord(record, nextSample, parameters, out);
  } else {
    MakeBuilder(way, parameters).Build(record, nextSample, out);
  }
  return out;
}

// Offset 0 and scale 1 leave the raw values as they are, so path lengths can be worked out by
// hand: a step into (3, 4, 0) from zero is 5, or 500 at the default path scale.
CompactParameters Unscaled(std::int32_t pathCeiling, double pathScale = 100) {
  return {.sampleOffset = 0, .sampleScale = 1, .timeBase = kNewYear2020, .pathCeiling = pathCeiling,
          .pathScale = pathScale};
}

// ---------------------------------------------------------------------------
// The sample summary, on records of the time kAtNewYear2020 (relative time 0).

struct SummaryCase {
  // GoogleTest builds the test name from this, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  std::string name;
  // Pairs of sample index, 0 to 9, and value.
  std::vector<std::pair<std::size_t, Sample>> samples;  // the others are (0, 0, 0)
  // Without a value the path ends at the tenth sample. With one, a tenth step leads into it.
  std::optional<Sample> next;
  CompactParameters parameters;
  // Fields left out are zero. The measure is the path length times the path scale, rounded with
  // halves away from zero. Its low 32 bits, read as unsigned, are compared with the ceiling: above
  // it 0xFFFFFF is stored, otherwise the low 24 bits. A rounded -3 is 0xFFFFFFFD, so a ceiling of
  // -4 (0xFFFFFFFC) caps it and one of -3 keeps it as 0xFFFFFD.
  CompactFields expected;
};

// Test listings name a case, not its bytes.
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class CompactSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

// The expected bytes come from the case's own fields and not from the reference, so the reference
// is tested here too. The tests that compare against it rest on this one.
TEST_P(CompactSummaryTest, WholeRecordMatchesByteForByte) {
  const SummaryCase& c = GetParam();
  LogRecordBytes record = MakeRecord(kAtNewYear2020);
  for (const auto& [index, sample] : c.samples) PutSample(record, index, sample);
  const CompactBytes expected = CompactOf(record, c.expected);
  for (const Way way : kAllWays) {
    EXPECT_EQ(Build(way, record, c.next, c.parameters), expected) << Name(way);
  }
}

// The builder's batches take records with their successors beside them; the
// records of a log built as the conversion builds them: all but the last in
// runs of chunk records, the last on its own with the companion's sample or
// none.
struct Configuration {
  CompactPath path;
  // Whether the builder is told of enough records to make its table. Without one it divides.
  bool table;
};

// Pairs every path of this processor with both ways to normalise, so a test that loops over the
// result needs no knowledge of which paths exist.
std::vector<Configuration> EveryConfiguration() {
  std::vector<Configuration> configurations;
  for (const CompactPath path : AvailableCompactPaths()) {
    configurations.push_back({path, false});
    configurations.push_back({path, true});
  }
  return configurations;
}

std::string Describe(const Configuration& configuration) {
  return std::string(CompactPathName(configuration.path)) +
         (configuration.table ? ", with table" : ", dividing");
}

// Builds a log with a single builder, so that what it keeps from one record reaches the next run.
// There must be at least one record, as the size less one would wrap around for none, and chunk
// must not be 0 or the loop would not advance. With 17 records and chunks of 9 the runs hold 9 and
// 7 records, and record 16 is built alone.
std::vector<CompactBytes> BuildLog(const Configuration& configuration, const CompactParameters& parameters,
                                   const std::vector<LogRecordBytes>& records,
                                   const std::optional<Sample>& companion, std::size_t chunk) {
  CompactRecordBuilder builder(parameters, configuration.table ? kRecordsWorthANormalisedTable : 1,
                               configuration.path);
  // A configuration that fell back to another path would otherwise be tested under the wrong name.
  EXPECT_EQ(builder.Path(), configuration.path);
  std::vector<std::uint8_t> bytes;
  // The records are laid end to end as in a log, because a batch reads the first sample of the
  // record after its last one from the bytes that follow.
  for (const LogRecordBytes& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  std::vector<CompactBytes> built(records.size());
  // Filler that shows any byte the builder leaves unwritten.
  for (CompactBytes& out : built) out.fill(0xCC);
  // Records with a successor in the log. The last one is left out, since its successor can only
  // come from the companion.
  const std::size_t followed = records.size() - 1;
  for (std::size_t first = 0; first < followed; first += chunk) {
    const std::size_t count = std::min(chunk, followed - first);
    // Writes count compact records of 41 bytes one after the other, straight into successive
    // elements of `built`.
    builder.BuildFollowed(bytes.data() + 160 * first, count, built[first].data());
  }
  // The bytes exist even without a companion, but then a null pointer is passed below in place of
  // their address.
  const std::array<std::uint8_t, 6> companionBytes = SampleBytes(companion.value_or(Sample{}));
  builder.Build(records.back(), companion ? companionBytes.data() : nullptr, built.back());
  return built;
}

// The same log by the plain reference, one record at a time. Nothing is kept between the calls, so
// a builder that carries something over wrongly cannot agree by accident of shared code here.
std::vector<CompactBytes> ReferenceLog(const CompactParameters& parameters, const std::vector<LogRecordBytes>& records,
                                       const std::optional<Sample>& companion) {
  const std::array<std::uint8_t, 6> companionBytes = SampleBytes(companion.value_or(Sample{}));
  std::vector<CompactBytes> built(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    // Byte 37 of the following record is its first sample. The last record gets the companion's
    // sample, or null when there is none.
    const std::uint8_t* next = k + 1 < records.size() ? records[k + 1].data() + 37
                               : companion            ? companionBytes.data()
                                                      : nullptr;
    testing::ReferenceCompactRecord(records[k], next, parameters, built[k]);
  }
  return built;
}

// Every record of the log as the reference builds it, or the first that is not.
::testing::AssertionResult SameRecords(const std::vector<CompactBytes>& built,
                                       const std::vector<CompactBytes>& expected) {
  // The loop runs over the expected records, so `built` must be at least as long. Both are made
  // from the same list of records.
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (built[k] != expected[k]) return ::testing::AssertionFailure() << "record " << k << " of " << expected.size();
  }
  return ::testing::AssertionSuccess();
}

// Each case's record in every lane of a batch, beside records of zero
// samples (its own sample 0 the successor of the one before it), and as the
// last record with the case's next sample.
TEST_P(CompactSummaryTest, EveryPathGivesTheReferenceInEveryLane) {
  const SummaryCase& c = GetParam();
  LogRecordBytes record = MakeRecord(kAtNewYear2020);
  for (const auto& [index, sample] : c.samples) PutSample(record, index, sample);
  const LogRecordBytes quiet = MakeRecord(kAtNewYear2020);
  for (const bool alternate : {false, true}) {
    std::vector<LogRecordBytes> records;
    // Seventeen records are sixteen with a successor, two batches of eight, and the last one.
    // Without alternation the case's record fills every lane. With it the case sits at the even
    // places, 16 included, so the last record is the case either way and steps into its next
    // sample.
    for (std::size_t k = 0; k < 17; ++k) records.push_back(alternate && k % 2 == 1 ? quiet : record);
    const std::vector<CompactBytes> expected = ReferenceLog(c.parameters, records, c.next);
    for (const Configuration& configuration : EveryConfiguration()) {
      // A chunk as long as the log hands over all sixteen followed records in one run, and the
      // builder splits them into batches itself.
      EXPECT_TRUE(SameRecords(BuildLog(configuration, c.parameters, records, c.next, records.size()), expected))
          << Describe(configuration) << (alternate ? ", alternating" : "");
    }
  }
}

// Its length is exactly 5, so expected measures need no rounding.
const Sample k340{3, 4, 0};

// The cases go from the ceiling and rounding to extremes and peak, the tenth step, the width of
// the measure and parameters that yield NaN or infinity. JustBelowHalfRoundsDown guards against
// rounding by adding 0.5 and truncating: 2 * 0.24999999999999997 is 0.49999999999999994, which
// becomes 1.0 when 0.5 is added, though the right answer is 0. MeasureJustBelowTwoTo63KeepsLowBits
// has the measure 2^63 - 1024, whose low 24 bits are 0xFFFC00.
INSTANTIATE_TEST_SUITE_P(
    Summaries, CompactSummaryTest,
    ::testing::Values(
        // Lengths 0, 5, 0, ...: two steps of 5, S = 10, r = 1000.
        SummaryCase{"PeakOf340WithinCeiling", {{1, k340}}, {}, Unscaled(1000),
                    {.extremes = {3, 4, 0}, .peakSample = k340, .peakIndex = 1, .pathMeasure = 1000}},
        SummaryCase{"PeakOf340CappedAt999", {{1, k340}}, {}, Unscaled(999),
                    {.extremes = {3, 4, 0}, .peakSample = k340, .peakIndex = 1, .pathMeasure = 0xFFFFFF}},
        SummaryCase{"PeakOf340CappedAt0", {{1, k340}}, {}, Unscaled(0),
                    {.extremes = {3, 4, 0}, .peakSample = k340, .peakIndex = 1, .pathMeasure = 0xFFFFFF}},
        SummaryCase{"AllZeroWithCeiling0", {}, {}, Unscaled(0), {}},
        // S = 0.25 + 0.25 = 0.5, times 5 is 2.5: halves round away from zero.
        SummaryCase{"HalfRoundsUp",
                    {{1, {1, 0, 0}}},
                    {},
                    {.sampleOffset = 0, .sampleScale = 4, .timeBase = kNewYear2020, .pathCeiling = -1, .pathScale = 5},
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 3}},
        SummaryCase{"NegativeHalfRoundsDown",
                    {{1, {1, 0, 0}}},
                    {},
                    {.sampleOffset = 0, .sampleScale = 4, .timeBase = kNewYear2020, .pathCeiling = -1, .pathScale = -5},
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFFFD}},
        // Sample 1 = (1, 0, 0), no next sample: two steps of 1, S = 2.
        SummaryCase{"QuarterScaleRoundsHalfUp", {{1, {1, 0, 0}}}, {}, Unscaled(-1, 0.25),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 1}},
        SummaryCase{"JustBelowHalfRoundsDown", {{1, {1, 0, 0}}}, {}, Unscaled(-1, 0.24999999999999997),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0}},
        SummaryCase{"NegativeQuarterScaleRoundsHalfDown", {{1, {1, 0, 0}}}, {}, Unscaled(-1, -0.25),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFFFF}},
        // 2^31 - 0.5 rounds to 2^31, whose low 24 bits are 0.
        SummaryCase{"HalfBelowTwoTo31RoundsUp", {{1, {1, 0, 0}}}, {}, Unscaled(-1, 1073741823.75),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0}},
        SummaryCase{"BeyondTwoTo31KeepsLowBits", {{1, {1, 0, 0}}}, {}, Unscaled(-1, 1073741824.75),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0x000002}},
        SummaryCase{"ExtremeKeepsSignOfEarlierEqualMagnitude",
                    {{1, {-7, 5, 0}}, {2, {7, -5, 0}}},
                    {},
                    Unscaled(-1, 0),
                    {.extremes = {-7, 5, 0}, .peakSample = {-7, 5, 0}, .peakIndex = 1}},
        SummaryCase{"ExtremePositiveFirst",
                    {{0, {7, 0, 0}}, {1, {-7, 0, 0}}},
                    {},
                    Unscaled(-1, 0),
                    {.extremes = {7, 0, 0}, .peakSample = {7, 0, 0}, .peakIndex = 0}},
        // -32768 has magnitude 32768 and outranks a later 32767; it is stored as 00 80.
        SummaryCase{"MostNegativeValueIsTheGreatestMagnitude",
                    {{3, {0, 0, -32768}}, {4, {0, 0, 32767}}, {8, {-32768, 1, 0}}},
                    {},
                    Unscaled(-1, 0),
                    {.extremes = {-32768, 1, -32768}, .peakSample = {-32768, 1, 0}, .peakIndex = 8}},
        SummaryCase{"ExtremesFromDifferentSamples",
                    {{0, {-2, 9, 1}}, {5, {6, -3, 0}}, {9, {1, -9, -4}}},
                    {},
                    Unscaled(-1, 0),
                    {.extremes = {6, 9, -4}, .peakSample = {1, -9, -4}, .peakIndex = 9}},
        SummaryCase{"EarlierOfEqualLengthsPeaks",
                    {{2, {0, 0, 5}}, {4, k340}, {7, {4, 3, 0}}},
                    {},
                    Unscaled(-1, 0),
                    {.extremes = {4, 4, 5}, .peakSample = {0, 0, 5}, .peakIndex = 2}},
        SummaryCase{"LaterStrictlyLongerPeaks",
                    {{2, k340}, {6, {3, 4, 1}}},
                    {},
                    Unscaled(-1, 0),
                    {.extremes = {3, 4, 1}, .peakSample = {3, 4, 1}, .peakIndex = 6}},
        // The tenth step leads into the next sample: 5 + 5 instead of 5.
        SummaryCase{"NextSampleAddsTheTenthStep", {{9, k340}}, Sample{0, 0, 0}, Unscaled(-1),
                    {.extremes = {3, 4, 0}, .peakSample = k340, .peakIndex = 9, .pathMeasure = 1000}},
        SummaryCase{"NoNextSampleNineSteps", {{9, k340}}, {}, Unscaled(-1),
                    {.extremes = {3, 4, 0}, .peakSample = k340, .peakIndex = 9, .pathMeasure = 500}},
        SummaryCase{"NextSampleIsNormalisedToo",
                    {},
                    Sample{16, 0, 12},
                    {.sampleOffset = 0, .sampleScale = 2, .timeBase = kNewYear2020, .pathCeiling = -1, .pathScale = 1},
                    {.extremes = {}, .peakSample = {}, .pathMeasure = 10}},
        // An offset moves every sample, zeros included, away from the origin.
        SummaryCase{"OffsetBeforeScale",
                    {{1, {3, 4, 0}}},
                    {},
                    {.sampleOffset = 1, .sampleScale = 0.5, .timeBase = kNewYear2020, .pathCeiling = -1, .pathScale = 10},
                    // n = 2v - 2: samples (-2, -2, -2) and (4, 6, -2); two steps of sqrt(36 + 64).
                    {.extremes = {3, 4, 0}, .peakSample = {3, 4, 0}, .peakIndex = 1, .pathMeasure = 200}},
        // A ceiling of -1 reads as 0xFFFFFFFF and caps nothing.
        SummaryCase{"CeilingMinusOneCapsNothing", {{1, {1, 0, 0}}}, {}, Unscaled(-1, 5'000'000),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 10'000'000}},
        // S = 2, r = 2^24 + 1: past the 24 bits but under the ceiling, stored as 01 00 00.
        SummaryCase{"MeasureAboveTwentyFourBitsKeepsLowBits", {{1, {1, 0, 0}}}, {}, Unscaled(0x7FFF'FFFF, 8'388'608.5),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0x000001}},
        SummaryCase{"CeilingOfExactlyTheMeasureKeepsIt", {{1, {1, 0, 0}}}, {}, Unscaled(16'777'217, 8'388'608.5),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0x000001}},
        SummaryCase{"CeilingOneBelowTheMeasureCaps", {{1, {1, 0, 0}}}, {}, Unscaled(16'777'216, 8'388'608.5),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFFFF}},
        // A negative path scale: r = -3 reads as 0xFFFFFFFD, above every ceiling below it.
        SummaryCase{"NegativeScaleUnderCeilingMinusOne", {{1, {1, 0, 0}}}, {}, Unscaled(-1, -1.5),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFFFD}},
        SummaryCase{"NegativeScaleUnderCeilingOfItsOwnBits", {{1, {1, 0, 0}}}, {}, Unscaled(-3, -1.5),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFFFD}},
        SummaryCase{"NegativeScaleCapped", {{1, {1, 0, 0}}}, {}, Unscaled(-4, -1.5),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFFFF}},
        // Beyond 32 bits the low 32 bits of the 64-bit integer count: 2^41 + 10 gives 10.
        SummaryCase{"HugeMeasureKeepsLowBitsOfItsInteger", {{1, {1, 0, 0}}}, {}, Unscaled(-1, 1'099'511'627'781.0),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0x00000A}},
        SummaryCase{"HugeNegativeMeasureKeepsLowBitsOfTwosComplement", {{1, {1, 0, 0}}}, {}, Unscaled(-1, -1'099'511'627'781.0),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFFF6}},
        // No 64-bit integer holds 2^63 or more, nor an infinity: measure 0, kept by ceiling 0.
        SummaryCase{"MeasureOfTwoTo63IsZero", {{1, {1, 0, 0}}}, {}, Unscaled(0, 4'611'686'018'427'387'904.0),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0}},
        SummaryCase{"MeasureJustBelowTwoTo63KeepsLowBits", {{1, {1, 0, 0}}}, {}, Unscaled(-1, 4'611'686'018'427'387'392.0),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0xFFFC00}},
        SummaryCase{"InfiniteMeasureIsZero", {{1, {1, 0, 0}}}, {}, Unscaled(0, 1e308),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0}},
        SummaryCase{"InfinitePathScaleOnZeroPathIsZero", {}, {}, Unscaled(0, kInf), {}},
        SummaryCase{"NaNPathScaleIsZero", {{1, {1, 0, 0}}}, {}, Unscaled(0, kNaN),
                    {.extremes = {1, 0, 0}, .peakSample = {1, 0, 0}, .peakIndex = 1, .pathMeasure = 0}},
        // A sample scale of 0: 0/0 is NaN and never peaks; x/0 is infinite.
        SummaryCase{"ZeroSampleScaleAllZero",
                    {},
                    {},
                    {.sampleOffset = 0, .sampleScale = 0, .timeBase = kNewYear2020, .pathCeiling = 0, .pathScale = 100},
                    {}},
        SummaryCase{"ZeroSampleScaleInfiniteSamplePeaks",
                    {{2, {3, 4, 0}}, {5, {3, 4, 5}}, {6, {-1, -1, -1}}},
                    Sample{1, 1, 1},
                    {.sampleOffset = 0, .sampleScale = 0, .timeBase = kNewYear2020, .pathCeiling = 0, .pathScale = 100},
                    {.extremes = {3, 4, 5}, .peakSample = {3, 4, 5}, .peakIndex = 5, .pathMeasure = 0}},
        SummaryCase{"NaNOffsetNeverPeaks",
                    {{4, k340}},
                    {},
                    {.sampleOffset = kNaN, .sampleScale = 1, .timeBase = kNewYear2020, .pathCeiling = 0, .pathScale = 100},
                    {.extremes = {3, 4, 0}, .peakSample = {0, 0, 0}, .peakIndex = 0, .pathMeasure = 0}},
        SummaryCase{"NegativeSampleScaleKeepsLengths",
                    {{1, k340}},
                    {},
                    {.sampleOffset = 0, .sampleScale = -1, .timeBase = kNewYear2020, .pathCeiling = -1, .pathScale = 100},
                    {.extremes = {3, 4, 0}, .peakSample = k340, .peakIndex = 1, .pathMeasure = 1000}}),
    [](const ::testing::TestParamInfo<SummaryCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// The record time.

struct TimeCase {
  std::string name;
  std::string timeText;  // fourteen bytes
  // Subtracted from the record's seconds modulo 2^32, so a base later than the record gives a
  // large unsigned value.
  std::int32_t timeBase;
  std::uint32_t relativeTime;
  // The two fraction characters as a number, cut to eight bits. For "~~" each character is 126 -
  // 48 = 78, which gives 78 * 10 + 78 = 858 and, less 3 * 256, 90.
  std::uint8_t fraction;
};

// GoogleTest finds this function through the namespace of TimeCase, so the two must stay together.
// Some time texts hold bytes that do not print well.
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class CompactTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(CompactTimeTest, RelativeTimeAndFraction) {
  const TimeCase& c = GetParam();
  // MakeRecord would take a shorter text without complaint and leave zero bytes behind it, so a
  // miscounted case has to stop here.
  ASSERT_EQ(c.timeText.size(), 14u);
  const LogRecordBytes record = MakeRecord(c.timeText);
  // All samples are zero, so the measure is 0 and a ceiling of 0 keeps it. Only the time fields
  // can differ from one case to the next.
  const CompactParameters parameters{0, 1, c.timeBase, 0, 1};
  const CompactBytes expected =
      CompactOf(record, {.relativeTime = c.relativeTime, .fraction = c.fraction, .extremes = {}, .peakSample = {}});
  for (const Way way : kAllWays) {
    EXPECT_EQ(Build(way, record, {}, parameters), expected) << Name(way);
  }
}

// Each pair of characters is read as ten times the first plus the second, each less 48, with no
// check that they are digits. So "0/" is hour -1, and "-0" is year 2000 - 30 = 1970. Values out of
// range carry over: 99:99:99 is 356,400 + 5,940 + 99 = 362,439 seconds after midnight. The
// literals with \xFF are split because a hex escape would otherwise swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Times, CompactTimeTest,
    ::testing::Values(
        // 12:34:56 on 2020-01-01 against that midnight: 45296 seconds, F0 B0 00 00.
        TimeCase{"AfterTimeBase", "12345678010120", kNewYear2020, 45'296, 78},
        // The same time 45296 seconds before the time base: 10 4F FF FF.
        TimeCase{"BeforeTimeBase", "12345678010120", kNewYear2020 + 2 * 45'296, 0xFFFF'4F10, 78},
        TimeCase{"YearSeventyIs2070", "00000000010170", 0, 3'155'760'000, 0},
        TimeCase{"LateCenturyDay", "23595999311299", 0, 4'102'358'400 + 86'399, 99},
        // Only the low 32 bits take part: 2099's seconds exceed int32.
        TimeCase{"LowBitsAgainstNegativeBase", "00000000311299", -2, 4'102'358'402, 0},
        TimeCase{"SecondSixtyIsNextMinute", "00006000010120", 0, 1'577'836'860, 0},
        TimeCase{"DayZeroIsLastOfMonthBefore", "00000000000120", 0, 1'577'750'400, 0},
        TimeCase{"MonthZeroIsDecemberBefore", "00000000010020", 0, 1'575'158'400, 0},
        TimeCase{"FebruaryThirtySecondInLeapYear", "00000000320220", 0, 1'583'193'600, 0},
        TimeCase{"HoursPastTheDay", "99999900010120", 0, 1'578'199'239, 0},
        // Bytes above 0x7F count as negative: FF FF is hour -539.
        TimeCase{"SignedBytesGoBack", "\xFF\xFF" "0000" "\xFF\xFF" "010120", 0, 1'575'896'400, 229},
        TimeCase{"FractionWrapsInEightBits", "000000~~010120", kNewYear2020, 0, 90},
        // Year digits "-0" spell -30: 1970. Its first second is the epoch.
        TimeCase{"Epoch", "000000000101-0", 0, 0, 0},
        // Hour -1 of 1970-01-01 and year "!!" (1835) are not representable: -1 - timeBase.
        TimeCase{"BeforeEpochIsMinusOne", "0/00000001" "01-0", 5, 0xFFFF'FFFA, 0},
        TimeCase{"YearBeforeEpochIsMinusOne", "000000000101!!", 0, 0xFFFF'FFFF, 0},
        // Hour 24 of 1969-12-31 (year digits "-/" spell -31) is the epoch itself.
        TimeCase{"CarryIntoTheEpoch", "240000003112-/", 0, 0, 0}),
    [](const ::testing::TestParamInfo<TimeCase>& param) { return param.param.name; });

// The builder reuses the day of the record before; a changed date, an
// out-of-day second or an unrepresentable day must not reuse it wrongly.
TEST(CompactRecordBuilder, TimesInSequenceMatchTheReference) {
  // The order matters, as each text tests what the one before left behind. Hour 24 of January 1 is
  // followed by the midnight of January 2, the same second under another date. Hour 24 of
  // 1969-12-31 is the epoch and valid, while 23:59:59 of that same day is not and gives -1. The
  // last text returns to the first date after many others.
  const char* const texts[] = {
      "12345678010120", "12345679010120", "23595999010120", "24000000010120", "00000000020120",
      "0/000000020120", "99999900020120", "00000000010170", "000000000101-0", "0/00000001" "01-0",
      "000000000101!!",
      "000000010101!!", "240000003112-/", "235959003112-/", "00000000311299", "\xFF\xFF" "0000" "\xFF\xFF" "311299",
      "12345678010120"};
  const CompactParameters parameters{0, 1, 17, 0, 1};
  for (const Way way : {Way::BuilderDividing, Way::BuilderWithTable}) {
    // One builder serves the whole list. A fresh one for each text would have no earlier day to
    // reuse, and the test would show nothing.
    CompactRecordBuilder builder = MakeBuilder(way, parameters);
    for (const char* text : texts) {
      const LogRecordBytes record = MakeRecord(text);
      CompactBytes expected;
      testing::ReferenceCompactRecord(record, nullptr, parameters, expected);
      CompactBytes built;
      builder.Build(record, nullptr, built);
      EXPECT_EQ(built, expected) << Name(way) << " " << text;
    }
  }
}

// ---------------------------------------------------------------------------
// Nothing carries over from one record to the next.

TEST(CompactRecordBuilder, EveryByteIsRewrittenForEveryRecord) {
  LogRecordBytes loud = MakeRecord("12345678010120");
  // Every value has a magnitude at or near the greatest possible, so the loud record leaves large
  // extremes, a long peak and a path that is not zero.
  for (std::size_t i = 0; i < 10; ++i) PutSample(loud, i, {static_cast<std::int16_t>(-32768 + i), 32767, -9});
  std::fill(loud.begin() + 14, loud.begin() + 31, std::uint8_t{0xFF});
  // Apart from its time text this record is all zeros, and that time is the time base. Its compact
  // record is therefore 41 zero bytes, and anything left over from the loud record stands out.
  LogRecordBytes quiet{};
  std::memcpy(quiet.data(), kAtNewYear2020, 14);
  // Ceiling 0 caps the loud record's measure to 0xFFFFFF, while the quiet record's measure of 0 is
  // not above it and stays 0.
  const CompactParameters parameters = Unscaled(0);
  const CompactBytes expected = CompactOf(quiet, {});
  for (const Way way : {Way::BuilderDividing, Way::BuilderWithTable}) {
    CompactRecordBuilder builder = MakeBuilder(way, parameters);
    CompactBytes out;
    out.fill(0xFF);
    builder.Build(loud, nullptr, out);
    // The second call uses the same builder and the same buffer, so it would show both state kept
    // in the builder and bytes left in the output.
    builder.Build(quiet, nullptr, out);
    EXPECT_EQ(out, expected) << Name(way);
  }
  CompactBytes out;
  out.fill(0xFF);
  testing::ReferenceCompactRecord(quiet, nullptr, parameters, out);
  EXPECT_EQ(out, expected);
}

// ---------------------------------------------------------------------------
// The fast builder against the reference on random records and parameters.

class RandomRecords {
 public:
  // The tests pass fixed seeds, so a failing set and record come up again on the next run.
  explicit RandomRecords(std::uint32_t seed) : random_(seed) {}

  // About one draw in three is an everyday number, one in six has any magnitude, and the remaining
  // half comes from `special`, which must not be empty.
  double Parameter(std::initializer_list<double> special) {
    if (Chance(3)) return std::uniform_real_distribution<double>(-70000, 70000)(random_);
    if (Chance(4)) {
      const double mantissa = static_cast<double>(Uniform(1, 1 << 20)) * (Chance(2) ? -1 : 1);
      // Exponents run from -1050 to 1050. The low end gives subnormal numbers, and the high end
      // overflows to infinity.
      return std::ldexp(mantissa, static_cast<int>(Uniform(0, 2100)) - 1050);
    }
    const std::size_t pick = Uniform(0, special.size() - 1);
    return *(special.begin() + pick);
  }

  // Half the draws are values around the limits, such as 0xFFFFFF and 0x1000000 on either side of
  // what 24 bits hold. The other half are any 32 bits. The callers draw time bases from here as
  // well.
  std::int32_t Ceiling() {
    const std::int32_t special[] = {-1, 0, 1, 999, 1000, 0xFFFFFF, 0x1000000, 0x7FFFFFFF, -4};
    if (Chance(2)) return special[Uniform(0, std::size(special) - 1)];
    return static_cast<std::int32_t>(random_());
  }

  // Mostly readable times that advance, sometimes any bytes at all.
  void Time(LogRecordBytes& record) {
    // These bytes leave date_ alone, so the next readable record goes back to the earlier date
    // after a stray one.
    if (Chance(10)) {
      for (std::size_t i = 0; i < 14; ++i) record[i] = static_cast<std::uint8_t>(random_());
      return;
    }
    // The date changes only about once in eight readable records, so that many records share the
    // day of the one before and the builder's reuse of it is put to work. Days 0 and 32 and months
    // 0 and 13 are drawn on purpose: they must carry into the neighbouring month or year.
    if (Chance(8)) {
      date_ = {Digits(Uniform(0, 32)), Digits(Uniform(0, 13)), Digits(Uniform(0, 99))};
    }
    // The time of day is drawn anew for each record, up to hour 25 and second 61, so it can pass
    // the end of the day and can also go back.
    const std::string text = Digits(Uniform(0, 25)) + Digits(Uniform(0, 61)) + Digits(Uniform(0, 61)) +
                             Digits(Uniform(0, 99)) + date_[0] + date_[1] + date_[2];
    std::memcpy(record.data(), text.data(), 14);
  }

  // A third of the values come from a short list with both ends of the range and pairs of opposite
  // sign, which makes ties between magnitudes far more frequent than chance would.
  std::int16_t Value() {
    const std::int16_t special[] = {0, 1, -1, 2, -2, -32768, 32767, 4096, -4096};
    if (Chance(3)) return special[Uniform(0, std::size(special) - 1)];
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(random_()));
  }

  void Fill(LogRecordBytes& record) {
    // Random bytes also fill the two unused blocks, so a builder that read them would differ from
    // the reference. The time text and the samples are written afterwards, the samples over the
    // bytes put here.
    for (std::size_t i = 14; i < 160; ++i) record[i] = static_cast<std::uint8_t>(random_());
    Time(record);
    // Repeated and nearly repeated samples make equal magnitudes and equal
    // or nearly equal lengths likely.
    const bool repeat = Chance(3);
    const Sample shared{Value(), Value(), Value()};
    for (std::size_t i = 0; i < 10; ++i) {
      Sample sample{Value(), Value(), Value()};
      if (repeat && Chance(2)) {
        sample = shared;
        // Moves x by -2 to 2. At the ends of the range the value wraps, for example from 32767 by
        // 2 to -32767.
        sample.x = static_cast<std::int16_t>(sample.x + static_cast<int>(Uniform(0, 4)) - 2);
      }
      PutSample(record, i, sample);
    }
  }

  // True about once in oneIn draws. The argument must not be 0.
  bool Chance(std::uint32_t oneIn) { return random_() % oneIn == 0; }

 private:
  // Both ends are included, so an index into a list needs its size less one as the high end.
  std::size_t Uniform(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }
  // Two decimal digits with a leading zero. Only the last two digits of a larger value are kept.
  static std::string Digits(std::size_t value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
  }

  std::mt19937 random_;
  // Day, month and year text of the current date, kept from record to record.
  std::array<std::string, 3> date_{"01", "01", "20"};
};

TEST(CompactRecordBuilder, MatchesReferenceOnRandomRecordsAndParameters) {
  RandomRecords random(20240601);
  constexpr int kParameterSets = 150;
  // 150 sets of 300 records, built in two ways, make 90,000 comparisons.
  constexpr int kRecordsPerSet = 300;
  for (int set = 0; set < kParameterSets; ++set) {
    const CompactParameters parameters{
        // Offsets far beyond the raw values squeeze lengths together: their
        // squares differ in the last bits while their roots are equal.
        .sampleOffset = random.Parameter({0.0, -0.0, 1.5, -32768.0, 1e15, -7e15, 1e16, 3.3e14, kNaN, kInf, -kInf}),
        // Scales near 2^520 leave squared lengths tiny but not zero.
        .sampleScale =
            random.Parameter({0.0, -0.0, 1.0, 4.0, -2.5, 4096.0, 0x1p520, -0x1p530, 1e-300, 1e300, kNaN, kInf}),
        .timeBase = static_cast<std::int32_t>(random.Ceiling()),
        .pathCeiling = random.Ceiling(),
        .pathScale = random.Parameter({0.0, 100.0, -1.0, 1e20, -1e20, kNaN, kInf, -kInf})};
    for (const Way way : {Way::BuilderDividing, Way::BuilderWithTable}) {
      // One builder for all records of a set, so that its day passes from record to record as in a
      // conversion.
      CompactRecordBuilder builder = MakeBuilder(way, parameters);
      LogRecordBytes record{};
      LogRecordBytes following{};
      random.Fill(following);
      for (int k = 0; k < kRecordsPerSet; ++k) {
        // The record that supplied the next sample becomes the current one, which makes the
        // sequence a chain like a real log.
        record = following;
        random.Fill(following);
        // One record in five is treated as if it were the last, without a next sample. The pointer
        // leads into `following`, which is not refilled before both builds are done.
        const std::uint8_t* next = random.Chance(5) ? nullptr : following.data() + 37;
        CompactBytes expected;
        testing::ReferenceCompactRecord(record, next, parameters, expected);
        CompactBytes built;
        builder.Build(record, next, built);
        // Stops at the first difference, and prints the set, the record and the parameters that
        // led to it.
        ASSERT_EQ(built, expected) << Name(way) << " set " << set << " record " << k << " offset "
                                   << parameters.sampleOffset << " scale " << parameters.sampleScale
                                   << " path scale " << parameters.pathScale;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Batches against the reference.

// Scales a host would set (powers of two, whose reciprocals are exact, and
// others), or anything at all.
CompactParameters RandomParameters(RandomRecords& random) {
  constexpr double kHostScales[] = {4096.0, 3.0, 409.6, 1.0, 0.1, 256.0, 1000.0};
  // Half the draws offer the host scales and half the odd values. As Parameter takes from its list
  // only about every second time, a host scale is used in roughly a quarter of the sets.
  const double sampleScale =
      random.Chance(2) ? random.Parameter({kHostScales[0], kHostScales[1], kHostScales[2], kHostScales[3],
                                           kHostScales[4], kHostScales[5], kHostScales[6]})
                       : random.Parameter({0.0, -0.0, 1.0, 4.0, -2.5, 4096.0, 0x1p520, -0x1p530, 1e-300, 1e300,
                                           kNaN, kInf});
  // A braced list is evaluated from left to right, so these draws keep their order and a seed
  // gives the same parameters each time. Another draw anywhere in between would change every later
  // set.
  return {.sampleOffset = random.Parameter({0.0, -0.0, 1.5, -32768.0, 1e15, -7e15, 1e16, 3.3e14, kNaN, kInf, -kInf}),
          .sampleScale = sampleScale,
          .timeBase = static_cast<std::int32_t>(random.Ceiling()),
          .pathCeiling = random.Ceiling(),
          .pathScale = random.Parameter({0.0, 100.0, -1.0, 1e20, -1e20, kNaN, kInf, -kInf})};
}

// The generator keeps its date between calls, so neighbouring records often share a day.
std::vector<LogRecordBytes> RandomLog(RandomRecords& random, std::size_t count) {
  std::vector<LogRecordBytes> records(count);
  for (LogRecordBytes& record : records) random.Fill(record);
  return records;
}

// Every length up to two batches of eight and one more: no batch, batches
// with records left over, whole batches, the last record alone.
TEST(CompactBatches, LogsOfOneToSeventeenRecordsMatchTheReference) {
  RandomRecords random(20261224);
  for (int set = 0; set < 12; ++set) {
    const CompactParameters parameters = RandomParameters(random);
    for (std::size_t count = 1; count <= 17; ++count) {
      const std::vector<LogRecordBytes> records = RandomLog(random, count);
      // Each log is built once with nine steps in its last record and once with a tenth step into
      // a companion sample.
      for (const std::optional<Sample> companion : {std::optional<Sample>{}, std::optional<Sample>{{-3, 7, 4096}}}) {
        const std::vector<CompactBytes> expected = ReferenceLog(parameters, records, companion);
        for (const Configuration& configuration : EveryConfiguration()) {
          // A chunk of `count` passes all followed records in one run. Chunks of 3 never fill a
          // batch of eight, and chunks of 9 fill one and leave one record over.
          for (const std::size_t chunk : {count, std::size_t{3}, std::size_t{9}}) {
            ASSERT_TRUE(SameRecords(BuildLog(configuration, parameters, records, companion, chunk), expected))
                << Describe(configuration) << ", set " << set << ", " << count << " records, chunks of " << chunk
                << ", companion " << companion.has_value() << ", offset " << parameters.sampleOffset << " scale "
                << parameters.sampleScale << " path scale " << parameters.pathScale;
          }
        }
      }
    }
  }
}

// Long runs on random parameters: batches whose lanes mix every kind of
// record, the builder's day and seconds carried from batch to batch.
TEST(CompactBatches, LongRunsMatchTheReferenceOnRandomRecordsAndParameters) {
  RandomRecords random(19700101);
  for (int set = 0; set < 150; ++set) {
    const CompactParameters parameters = RandomParameters(random);
    // 301 records leave 300 with a successor. In chunks of 64 that is four full runs and one of
    // 44, which is five batches of eight and four records left over.
    const std::vector<LogRecordBytes> records = RandomLog(random, 301);
    const std::vector<CompactBytes> expected = ReferenceLog(parameters, records, {});
    for (const Configuration& configuration : EveryConfiguration()) {
      ASSERT_TRUE(SameRecords(BuildLog(configuration, parameters, records, {}, 64), expected))
          << Describe(configuration) << ", set " << set << ", offset " << parameters.sampleOffset << " scale "
          << parameters.sampleScale << " path scale " << parameters.pathScale;
    }
  }
}

// With an offset of -2^52 the raw values 0 and -1 give squared lengths one
// apart in their last bit whose roots are equal: the earlier sample of the
// smaller square is the peak (as the reference finds, below). One lane of a
// batch that finds such a pair takes the roots for the batch; a square that
// is within 2^-40 of the greatest but of another root leaves the greater
// square the peak.
TEST(CompactBatches, PeaksOfEqualRootsAndUnequalSquaresAreTheEarlierSample) {
  // Subtracting an offset of -2^52 adds 2^52 to each raw value. Squares of such numbers need more
  // bits than a double has, so small differences between samples reach only the last bits of the
  // squared length.
  const CompactParameters parameters{.sampleOffset = -0x1p52, .sampleScale = 1, .timeBase = 0, .pathCeiling = -1,
                                     .pathScale = 1};
  // A raw x lower by 2000 lowers the squared length by about 2 * 2000 / (3 * 2^52) of itself, near
  // 2^-41.6, so otherRoot is inside the 2^-40 margin though its root differs. The values of -9000
  // on all three axes lower it by about 2^-37.9, so `small` stays outside the margin and cannot
  // take part.
  const Sample greatest{0, 0, 0}, sameRoot{-1, 0, 0}, otherRoot{-2000, 0, 0}, small{-9000, -9000, -9000};
  const auto recordOf = [&](Sample early) {
    LogRecordBytes record = MakeRecord(kAtNewYear2020);
    for (std::size_t i = 0; i < 10; ++i) PutSample(record, i, small);
    // The early sample stands before the greatest one, so if the roots are equal the first to be
    // found, at index 2, must win. Otherwise the peak is at index 5.
    PutSample(record, 2, early);
    PutSample(record, 5, greatest);
    return record;
  };
  const LogRecordBytes equalRoots = recordOf(sameRoot);
  const LogRecordBytes unequalRoots = recordOf(otherRoot);
  for (const std::size_t lane : {0, 3, 7}) {
    std::vector<LogRecordBytes> records(17, unequalRoots);
    // Places the pair in the same lane of both batches of eight, with unequal roots in the other
    // seven. Lane 7 reaches record 15, so the pair is never in the last record, which is built
    // outside the batches.
    records[lane] = records[lane + 8] = equalRoots;
    const std::vector<CompactBytes> expected = ReferenceLog(parameters, records, {});
    for (std::size_t k = 0; k < records.size(); ++k) {
      // Byte 34 of a compact record is its peak index. This first confirms that the chosen numbers
      // really make equal and unequal roots, as the comparison below would otherwise pass without
      // testing them.
      ASSERT_EQ(expected[k][34], records[k] == equalRoots ? 2 : 5) << "the reference's peak, record " << k;
    }
    for (const Configuration& configuration : EveryConfiguration()) {
      EXPECT_TRUE(SameRecords(BuildLog(configuration, parameters, records, {}, records.size()), expected))
          << Describe(configuration) << ", lane " << lane;
    }
  }
}

// The lanes normalise by a cheaper form only where it gives the division's
// double for every raw value, and by the cheapest such form: each form
// before the chosen one differs somewhere. Without a table to check
// against they always divide.
TEST(CompactBatches, CheaperNormalisingOnlyWhereEveryRawValueAgrees) {
  using lanes::Normalising;
  // The order matters: the check further down walks from the front and stops at the chosen form,
  // so whatever stands before it must have been unusable.
  constexpr Normalising kCheapestFirst[] = {Normalising::FusedShift, Normalising::MultiplyByReciprocal,
                                            Normalising::CorrectedProduct, Normalising::Divide};
  // Runs one form over all 65,536 raw values and compares it with the plain division.
  const auto agrees = [](Normalising form, double offset, double scale) {
    const double reciprocal = 1.0 / scale;
    for (int v = -32768; v < 32768; ++v) {
      const double raw = v, shifted = raw - offset, quotient = shifted / scale;
      double normalised = quotient;
      switch (form) {
        // The product of raw value and reciprocal is not rounded on its own here, only the final
        // sum, so the result can differ from subtracting first and multiplying afterwards.
        case Normalising::FusedShift: normalised = std::fma(raw, reciprocal, -(offset * reciprocal)); break;
        case Normalising::MultiplyByReciprocal: normalised = shifted * reciprocal; break;
        case Normalising::CorrectedProduct: {
          const double product = shifted * reciprocal;
          // The inner step finds how far product * scale misses the shifted value, and the outer
          // one adds that remainder, times the reciprocal, to the product. This repairs most of
          // the error that a rounded reciprocal such as 1/3 brings in.
          normalised = std::fma(std::fma(-product, scale, shifted), reciprocal, product);
          break;
        }
        case Normalising::Divide: break;
      }
      // The bytes are compared, so 0.0 and -0.0 count as different. Two NaNs count as equal
      // whatever their bits, because == would never accept them.
      if (std::memcmp(&quotient, &normalised, sizeof quotient) != 0 && !(std::isnan(quotient) && std::isnan(normalised)))
        return false;
    }
    return true;
  };
  std::set<Normalising> chosenForms;
  for (const CompactPath path : AvailableCompactPaths()) {
    // The forms are checked for the paths with lanes. On a processor with the one-record path
    // alone nothing is collected, which is why the last check is conditional.
    if (path == CompactPath::OneRecord) continue;
    // 4096 and 0.25 have exact reciprocals, while 3, 409.6 and 1000 do not. The reciprocals of 0
    // and of 1e-310 are infinite, so multiplying by them cannot stand in for the division at every
    // raw value.
    for (const double scale : {4096.0, 0.25, 3.0, 409.6, 1000.0, 0.0, 1e-310, kNaN}) {
      for (const double offset : {0.0, 12.5, -2048.0}) {
        const CompactParameters parameters{offset, scale, 0, -1, 1};
        const Normalising chosen = CompactRecordBuilder(parameters, kRecordsWorthANormalisedTable, path).LaneNormalising();
        chosenForms.insert(chosen);
        const std::string what = std::string(CompactPathName(path)) + ", scale " + std::to_string(scale) + ", offset " +
                                 std::to_string(offset);
        EXPECT_TRUE(agrees(chosen, offset, scale)) << what;
        for (const Normalising cheaper : kCheapestFirst) {
          if (cheaper == chosen) break;
          EXPECT_FALSE(agrees(cheaper, offset, scale)) << what << ", form " << static_cast<int>(cheaper);
        }
        // A record count of 1 makes no table, so even a scale of 4096 gets the division.
        EXPECT_EQ(CompactRecordBuilder(parameters, 1, path).LaneNormalising(), Normalising::Divide) << what;
      }
    }
  }
  // Every form serves some of these host settings.
  if (AvailableCompactPaths().size() > 1) {
    EXPECT_EQ(chosenForms.size(), std::size(kCheapestFirst));
  }
}

TEST(CompactPath, EveryProcessorHasTheOneRecordPathAndTheChoiceIsKept) {
  const std::span<const CompactPath> paths = AvailableCompactPaths();
  ASSERT_FALSE(paths.empty());
  // The one-record path comes first in the list, and the last entry is taken below as the fastest.
  EXPECT_EQ(paths.front(), CompactPath::OneRecord);
  for (const CompactPath path : paths) {
    const testing::CompactPathChoice choice(path);
    EXPECT_EQ(ChosenCompactPath(), path);
    // No path is passed here, so the builder has to take up the one currently chosen.
    EXPECT_EQ(CompactRecordBuilder(Unscaled(-1), 1).Path(), path);
  }
  // A path beyond the processor's falls back to the fastest it has.
  const testing::CompactPathChoice choice(CompactPath::EightLanes);
  EXPECT_EQ(ChosenCompactPath(), paths.back());
}

}  // namespace
}  // namespace varnstead::conversion
