/*
 * Writes synthetic recordings to temporary logs, counts them with CountActivity and compares the
 * epochs with counts worked out apart from it. One Fixture drives both sides: WriteLog turns its
 * stretches into records, while ExpectedEpochs evaluates the same movement at the same times and
 * puts it through ReferenceTenHz. ExpectCounts then walks table and reference in step. They agree
 * only while both sides use the same time formula and scale, so a change to one needs the same
 * change in the other. The tests of reading in ranges also use a run without ranges as a
 * yardstick.
 */
#include "analysis/counts/activity_counts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "analysis/common/analysis_error.hpp"
#include "analysis/counts/count_reference.hpp"
#include "support/log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::kFixtureStart;
using testing::LogFixture;
using testing::ReferenceTenHz;

constexpr double kScale = 4096;
constexpr std::int64_t kStartNs = kFixtureStart * kNanosPerSecond;

// Movement in counts on each axis at a sample's time in seconds.
std::array<std::int16_t, 3> Moving(double t) {
  // The largest value on any axis is 1.3 g on z, 5325 counts at this scale, so the casts to 16
  // bits cannot overflow.
  const double x = 0.4 * std::sin(2 * std::numbers::pi * 0.8 * t) + 0.1 * std::sin(2 * std::numbers::pi * 3.1 * t);
  // y swings at full size for the first 8 s of every 20 and at a tenth of it for the rest, so
  // neighbouring epochs get different counts.
  const double y = 0.7 * std::sin(2 * std::numbers::pi * 1.7 * t + 0.5) * (std::fmod(t, 20) < 8 ? 1 : 0.1);
  const double z = 1.0 + 0.3 * std::sin(2 * std::numbers::pi * 0.45 * t);
  return {static_cast<std::int16_t>(std::lround(x * kScale)), static_cast<std::int16_t>(std::lround(y * kScale)),
          static_cast<std::int16_t>(std::lround(z * kScale))};
}

// A stretch of records at rateHz from `fromHundredths` after the fixture's
// start, `seconds` long.
struct Stretch {
  int fromHundredths;
  double seconds;
};

struct Fixture {
  int rateHz;
  std::vector<Stretch> stretches;
};

std::string WriteLog(const testing::TempDir& dir, const Fixture& f) {
  LogFixture log;
  // Ten samples last 25 hundredths at 40 Hz and 10 at 100 Hz. The rate must divide 1000, or the
  // truncated step would pull the record times away from the sample times.
  const int step = 1000 / f.rateHz;  // hundredths per record of ten samples
  for (const Stretch& s : f.stretches) {
    // A stretch should be a whole number of records, as 300.75 s at 40 Hz is 1203. Any other
    // length is rounded to records here but to samples in ExpectedEpochs, and the two would
    // differ.
    const auto records = static_cast<int>(std::lround(s.seconds * f.rateHz / 10));
    for (int r = 0; r < records; ++r) {
      const int at = s.fromHundredths + r * step;
      log.Record(kFixtureStart + at / 100, at % 100, [&](std::uint32_t, std::uint32_t sample) {
        // The time comes from the stretch's start and the sample's number just as in
        // ExpectedEpochs, so both sides get the same double and the same rounded counts.
        return Moving(static_cast<double>(s.fromHundredths) / 100 + static_cast<double>(r * 10 + static_cast<int>(sample)) / f.rateHz);
      });
    }
  }
  return log.Write(dir, "r0001.log");
}

struct Expected {
  AxisCounts counts{};
  std::uint32_t values = 0;
};

// The plain counts of each stretch on its own, summed into epochs of
// epochNs from originNs by the time of each 10 Hz value's first sample.
std::map<std::int64_t, Expected> ExpectedEpochs(const Fixture& f, std::int64_t epochNs, std::int64_t originNs) {
  std::map<std::int64_t, Expected> epochs;
  for (const Stretch& s : f.stretches) {
    const auto samples = static_cast<int>(std::lround(s.seconds * f.rateHz));
    std::array<std::vector<double>, 3> g;
    for (int i = 0; i < samples; ++i) {
      const auto raw = Moving(static_cast<double>(s.fromHundredths) / 100 + static_cast<double>(i) / f.rateHz);
      for (int axis = 0; axis < 3; ++axis) g[axis].push_back(raw[axis] / kScale);
    }
    for (int axis = 0; axis < 3; ++axis) {
      const std::vector<std::int64_t> ten = ReferenceTenHz(g[axis], f.rateHz, CountConstants::kPublishedGain);
      for (std::size_t k = 0; k < ten.size(); ++k) {
        const std::int64_t t = kStartNs + s.fromHundredths * kNanosPerHundredth + static_cast<std::int64_t>(k) * 100'000'000;
        // Integer division cuts toward zero, so this rounds down only while t is not before
        // originNs. With 60 s epochs from an origin of -30 s, a value at 08:00:00.25 falls in the
        // epoch starting at 07:59:30.
        const std::int64_t start = originNs + (t - originNs) / epochNs * epochNs;
        epochs[start].counts[axis] += ten[k];
        // The three axes yield equally many values, so they are counted on one axis; counting on
        // each would treble the number.
        if (axis == 0) ++epochs[start].values;
      }
    }
  }
  return epochs;
}

void ExpectCounts(const CountTable& table, const std::map<std::int64_t, Expected>& expected, std::int64_t epochNs,
                  const std::string& what) {
  // A difference in size has to stop the walk, as want would otherwise move past the map's end.
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(table.epochs.size(), expected.size()) << what;
  auto want = expected.begin();
  for (const CountEpoch& epoch : table.epochs) {
    EXPECT_EQ(epoch.startNs, want->first) << what;
    EXPECT_EQ(epoch.counts, want->second.counts) << what << " at " << (epoch.startNs - kStartNs) / kNanosPerSecond << " s";
    EXPECT_EQ(epoch.values, want->second.values) << what;
    // A full epoch has one value per 100 ms, 100 in 10 s or 600 in a minute, and anything fewer
    // makes it partial.
    EXPECT_EQ(epoch.partial, want->second.values < epochNs / 100'000'000) << what;
    // The magnitude is taken from the epoch's summed counts, not added up from the magnitudes of
    // single values, and is compared for exact equality.
    const double vm = std::sqrt(static_cast<double>(epoch.counts[0] * epoch.counts[0] + epoch.counts[1] * epoch.counts[1] +
                                                    epoch.counts[2] * epoch.counts[2]));
    EXPECT_EQ(epoch.vectorMagnitude, vm) << what;
    ++want;
  }
}

CountOptions Epochs(std::int64_t epochNs) {
  CountOptions options;
  options.epochNs = epochNs;
  return options;
}

TEST(ActivityCounts, GeneratedRecordingsCountAsThePlainCountsEpochForEpoch) {
  for (const int rate : {40, 50, 100}) {
    testing::TempDir dir;
    const Fixture f{rate, {{0, 150}}};
    const std::int64_t epochNs = 10 * kNanosPerSecond;
    const CountTable table = CountActivity({WriteLog(dir, f)}, Calibration::Uniform(0, kScale), Epochs(epochNs));
    EXPECT_EQ(table.rateHz, rate);
    EXPECT_FALSE(table.approximate);
    ExpectCounts(table, ExpectedEpochs(f, epochNs, 0), epochNs, std::to_string(rate) + " Hz");
    // Epoch 2 covers 20 to 30 s, where y is in its strong part. A count above 0 shows that the
    // match is not merely zeros against zeros.
    EXPECT_GT(table.epochs[2].counts[1], 0);
  }
}

TEST(ActivityCounts, AGapEndsAStretchAndTheFiltersStartAgain) {
  testing::TempDir dir;
  // 95 s, then 10.5 s without records, then 60 s: the epochs either side
  // of the gap are partial.
  const Fixture f{100, {{0, 95}, {10550, 60}}};
  const std::int64_t epochNs = 10 * kNanosPerSecond;
  const CountTable table = CountActivity({WriteLog(dir, f)}, Calibration::Uniform(0, kScale), Epochs(epochNs));
  EXPECT_EQ(table.info.gapCount, 1u);
  const auto expected = ExpectedEpochs(f, epochNs, 0);
  ExpectCounts(table, expected, epochNs, "gap");
  // The first stretch leaves 50 values in the epoch at 90 s, and the second, from 105.5 s, puts 45
  // in the one at 100 s. These lines check the reference, to which ExpectCounts has just tied the
  // table.
  EXPECT_TRUE(expected.at(kStartNs + 90 * kNanosPerSecond).values < 100);
  EXPECT_TRUE(expected.at(kStartNs + 100 * kNanosPerSecond).values < 100);
}

TEST(ActivityCounts, EpochsOnTheLocalClockOrFromTheFirstSample) {
  testing::TempDir dir;
  const Fixture f{50, {{25, 130}}};  // from 08:00:00.25
  const std::string log = WriteLog(dir, f);
  struct Case {
    const char* what;
    CountAlignment alignment;
    std::int64_t zoneOffsetSeconds;
    std::int64_t originNs;
  };
  // The 130 s fall into three epochs each time, split differently: 598, 600 and 102 values on the
  // UTC clock, 298, 600 and 402 with the zone 30 s east, and 600, 600 and 100 from the first
  // sample.
  for (const Case c : {Case{"clock, UTC", CountAlignment::kClock, 0, 0},
                       Case{"clock, 30 s east", CountAlignment::kClock, 30, -30 * kNanosPerSecond},
                       Case{"first sample", CountAlignment::kFirstSample, 0, kStartNs + 250'000'000}}) {
    CountOptions options = Epochs(kNanosPerMinute);
    options.alignment = c.alignment;
    options.zone = TimeZone::FixedOffset(c.zoneOffsetSeconds);
    const CountTable table = CountActivity({log}, Calibration::Uniform(0, kScale), options);
    ExpectCounts(table, ExpectedEpochs(f, kNanosPerMinute, c.originNs), kNanosPerMinute, c.what);
  }
}

TEST(ActivityCounts, ARateThePublishedMethodDoesNotDefineIsRefusedUnlessResampled) {
  testing::TempDir dir;
  const std::string log = WriteLog(dir, Fixture{25, {{0, 120}}});
  try {
    CountActivity({log}, Calibration::Uniform(0, kScale), Epochs(kNanosPerMinute));
    // FAIL returns from the test, so if 25 Hz is counted without a resampling option, the part
    // below does not run.
    FAIL() << "25 Hz counted";
  } catch (const AnalysisError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::kUnusableData);
    EXPECT_NE(std::string(error.what()).find("25 Hz"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("30, 40, 50"), std::string::npos) << error.what();
  }
  // The same movement at 50 Hz, counted as published: each resampling
  // within a few per cent of it, and a still device still counting 0.
  testing::TempDir other;
  const CountTable published =
      CountActivity({WriteLog(other, Fixture{50, {{0, 120}}})}, Calibration::Uniform(0, kScale), Epochs(kNanosPerMinute));
  LogFixture still;
  for (int r = 0; r < 300; ++r) {  // 25 Hz: 40 hundredths a record
    // Record 3 starts at 120 hundredths, passed as second 1 and hundredth 20. The 300 records
    // cover 120 s.
    still.Record(kFixtureStart + r * 40 / 100, r * 40 % 100, testing::Constant(300, -200, 4000));
  }
  const std::string stillLog = still.Write(other, "still.log");
  for (const CountResampling resampling : {CountResampling::kLinear, CountResampling::kFir}) {
    const char* what = resampling == CountResampling::kLinear ? "linear" : "fir";
    CountOptions options = Epochs(kNanosPerMinute);
    options.otherRates = resampling;
    const CountTable table = CountActivity({log}, Calibration::Uniform(0, kScale), options);
    EXPECT_TRUE(table.approximate) << what;
    ASSERT_EQ(table.epochs.size(), 2u) << what;
    for (int axis = 0; axis < 3; ++axis) {
      // The second minute is compared, which keeps the filters' start in the first minute out of
      // the result.
      const double approximate = static_cast<double>(table.epochs[1].counts[axis]);
      const double exact = static_cast<double>(published.epochs[1].counts[axis]);
      EXPECT_NEAR(approximate, exact, 0.08 * exact) << what << " axis " << axis;
    }
    const CountTable quiet = CountActivity({stillLog}, Calibration::Uniform(0, kScale), options);
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(quiet.epochs.empty()) << what;
    for (const CountEpoch& epoch : quiet.epochs) EXPECT_EQ(epoch.counts, (AxisCounts{0, 0, 0})) << what;
  }
}

TEST(ActivityCounts, InRangesOnThreadsTheCountsAreThoseOfOneReader) {
  struct Case {
    const char* what;
    Fixture fixture;
    bool allJoined;  // every range joined as read on its thread
  };
  // Ranges of 300 records, each resampled from records before it: a range
  // starts after a gap, one holds a gap, and at 40 Hz a stretch of an odd
  // number of records puts the samples kept out of step with the records,
  // where the ranges after it are read on the calling thread.
  const Case cases[] = {{"100 Hz, gaps", {100, {{0, 250}, {25050, 95}, {35000, 200}}}, true},
                        {"40 Hz, a stretch of odd records", {40, {{0, 300.75}, {31000, 900}}}, false},
                        {"50 Hz, no gap", {50, {{0, 1000}}}, true}};
  // Resampling raises a record's ten samples to 30 values. At 40 Hz one in 4 is kept, 7.5 a
  // record, so only an even number of records ends on a whole value; at 50 and 100 Hz a record
  // gives 6 and 3.
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string log = WriteLog(dir, c.fixture);
    CountOptions options = Epochs(10 * kNanosPerSecond);
    const CountTable one = CountActivity({log}, Calibration::Uniform(0, kScale), options);
    options.threads = 4;
    options.recordsPerRange = 300;
    const CountTable ranged = CountActivity({log}, Calibration::Uniform(0, kScale), options);
    ExpectCounts(ranged, ExpectedEpochs(c.fixture, options.epochNs, 0), options.epochNs, c.what);
    // The number of ranges, rounded up: the first case has 2500 + 950 + 2000 = 5450 records, and
    // 5749 / 300 gives 19.
    const std::size_t ranges = (one.info.samples / 10 + 299) / 300;
    EXPECT_GE(ranged.rangesJoined, std::size_t{2}) << c.what;
    // This checks both ways: in the 40 Hz case the test also fails if every range is joined, while
    // the line above still asks for two.
    EXPECT_EQ(ranged.rangesJoined >= ranges, c.allJoined) << c.what << ": " << ranged.rangesJoined << " joined";
    EXPECT_EQ(ranged.info.samples, one.info.samples) << c.what;
    EXPECT_EQ(ranged.info.gapCount, one.info.gapCount) << c.what;
    ASSERT_EQ(ranged.info.gaps.size(), one.info.gaps.size()) << c.what;
    for (std::size_t i = 0; i < one.info.gaps.size(); ++i) {
      EXPECT_EQ(ranged.info.gaps[i].sampleIndex, one.info.gaps[i].sampleIndex) << c.what;
    }
  }
}

TEST(ActivityCounts, InRangesTheClockGoingBackIsSetAsideAsOneReaderSetsItAside) {
  testing::TempDir dir;
  LogFixture log;
  log.Records(kFixtureStart, 0, 2000, [](std::uint32_t r, std::uint32_t s) { return Moving((r * 10 + s) / 100.0); });
  // At 100 Hz the first 2000 records reach 200 s, so this second run, starting at 150 s, takes the
  // clock back by 50 s.
  log.Records(kFixtureStart + 150, 0, 3000, [](std::uint32_t r, std::uint32_t s) { return Moving((r * 10 + s) / 100.0); });
  const std::string path = log.Write(dir, "r0001.log");
  CountOptions options = Epochs(10 * kNanosPerSecond);
  // One reader is the yardstick here, because ExpectedEpochs would add both runs where they
  // overlap.
  const CountTable one = CountActivity({path}, Calibration::Uniform(0, kScale), options);
  EXPECT_GT(one.info.samplesSetAside, 0u);
  options.threads = 3;
  // The step back, at record 2000, lies inside the third range, records 1400 to 2099, rather than
  // on a border between ranges.
  options.recordsPerRange = 700;
  const CountTable ranged = CountActivity({path}, Calibration::Uniform(0, kScale), options);
  ASSERT_EQ(ranged.epochs.size(), one.epochs.size());
  for (std::size_t i = 0; i < one.epochs.size(); ++i) {
    EXPECT_EQ(ranged.epochs[i].startNs, one.epochs[i].startNs);
    EXPECT_EQ(ranged.epochs[i].counts, one.epochs[i].counts);
  }
  EXPECT_EQ(ranged.info.samplesSetAside, one.info.samplesSetAside);
}

TEST(ActivityCounts, OptionsOutsideTheirRangeAreRefused) {
  for (const std::int64_t epochNs : {std::int64_t{0}, 500 * kNanosPerMilli, 61 * kNanosPerSecond, 1500 * kNanosPerMilli}) {
    EXPECT_THROW(CheckCountOptions(Epochs(epochNs)), AnalysisError) << epochNs;
  }
  CountOptions options;
  // Every ordered comparison with NaN is false, so a check written as "gain <= 0" alone would let
  // it through.
  options.gain = std::nan("");
  EXPECT_THROW(CheckCountOptions(options), AnalysisError);
}

}  // namespace
}  // namespace varnstead::analysis
