#include "analysis/epochs/recording_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/angle_stream.hpp"
#include "generator/recording_generator.hpp"
#include "support/log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::kFixtureStart;
using testing::LogFixture;
using testing::SampleAt;
using testing::TempDir;

const Calibration kUnits = Calibration::Uniform(0, 4096);

EpochOptions Epochs(std::int64_t seconds, unsigned threads = 1, std::uint32_t recordsPerRange = 1 << 17) {
  EpochOptions options;
  options.lengthNs = seconds * kNanosPerSecond;
  options.threads = threads;
  options.recordsPerRange = recordsPerRange;
  return options;
}

// What the two readings of old gave, each by one reader from the first
// sample to the last: the epoch summarizer alone, and one angle stream alone.
struct SeparateReadings {
  std::vector<Epoch> epochs;
  std::vector<Period> nonwear;
  RecordingInfo info;
  std::uint64_t crowdedOut = 0;
  std::vector<AngleEpoch> angles;
};

SeparateReadings ReadSeparately(const std::vector<std::string>& logs, const EpochOptions& options,
                                const ReaderOptions& range) {
  SeparateReadings read;
  {
    SampleReader reader(logs, range);
    EpochSummarizer summarizer(kUnits, options, reader.SamplePeriodNs(),
                               [&](const Epoch& epoch) { read.epochs.push_back(epoch); });
    reader.ForEachBlock(4096, [&](const SampleBlock& block) { summarizer.Add(block); });
    summarizer.Finish();
    read.nonwear = summarizer.NonwearPeriods();
    read.crowdedOut = summarizer.SamplesCrowdedOut();
    read.info = reader.Info();
  }
  SampleReader reader(logs, range);
  AngleStream stream(kUnits, AngleMedianWindowAt(reader.SamplePeriodNs()), 0,
                     std::numeric_limits<std::uint64_t>::max());
  reader.ForEachBlock(4096, [&](const SampleBlock& block) { stream.Add(block); });
  for (const PartialEpoch& epoch : stream.Finish()) read.angles.push_back({epoch.startNs, epoch.Mean(), epoch.samples});
  return read;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameEpoch(const Epoch& a, const Epoch& b) {
  bool same = a.startNs == b.startNs && a.samples == b.samples && SameBits(a.meanLengthG, b.meanLengthG) &&
              SameBits(a.enmoMg, b.enmoMg) && SameBits(a.madMg, b.madMg) && SameBits(a.coverage, b.coverage) &&
              a.still == b.still && a.nonwear == b.nonwear;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    same = same && SameBits(a.meanG[axis], b.meanG[axis]) &&
           SameBits(a.standardDeviationG[axis], b.standardDeviationG[axis]);
  }
  return same;
}

// The one reading against the two separate ones: every epoch, non-wear
// period, 5 s angle and count of the recording's account, to the bit.
void ExpectTheSeparateReadings(const RecordingSummary& got, const SeparateReadings& expected,
                               const std::string& where) {
  ASSERT_EQ(got.epochs.epochs.size(), expected.epochs.size()) << where;
  for (std::size_t i = 0; i < expected.epochs.size(); ++i) {
    ASSERT_TRUE(SameEpoch(got.epochs.epochs[i], expected.epochs[i])) << where << ", epoch " << i;
  }
  ASSERT_EQ(got.epochs.nonwear.size(), expected.nonwear.size()) << where;
  for (std::size_t i = 0; i < expected.nonwear.size(); ++i) {
    EXPECT_EQ(got.epochs.nonwear[i].startNs, expected.nonwear[i].startNs) << where;
    EXPECT_EQ(got.epochs.nonwear[i].endNs, expected.nonwear[i].endNs) << where;
  }
  ASSERT_EQ(got.angles.epochs.size(), expected.angles.size()) << where;
  for (std::size_t i = 0; i < expected.angles.size(); ++i) {
    const AngleEpoch& a = got.angles.epochs[i];
    const AngleEpoch& b = expected.angles[i];
    ASSERT_TRUE(a.startNs == b.startNs && a.samples == b.samples && SameBits(a.anglezDeg, b.anglezDeg))
        << where << ", 5 s epoch " << i << ": " << a.anglezDeg << " vs " << b.anglezDeg;
  }
  const RecordingInfo& info = got.epochs.info;
  EXPECT_EQ(got.epochs.samplesCrowdedOut, expected.crowdedOut) << where;
  EXPECT_EQ(info.samples, expected.info.samples) << where;
  EXPECT_EQ(info.firstNs, expected.info.firstNs) << where;
  EXPECT_EQ(info.lastNs, expected.info.lastNs) << where;
  EXPECT_EQ(info.samplesSetAside, expected.info.samplesSetAside) << where;
  EXPECT_EQ(info.setAside.clockBack, expected.info.setAside.clockBack) << where;
  EXPECT_EQ(info.setAside.timeOutOfSequence, expected.info.setAside.timeOutOfSequence) << where;
  EXPECT_EQ(info.setAside.timeNotReal, expected.info.setAside.timeNotReal) << where;
  EXPECT_EQ(info.gapCount, expected.info.gapCount) << where;
  EXPECT_EQ(info.gapNs, expected.info.gapNs) << where;
  EXPECT_EQ(info.longestGapNs, expected.info.longestGapNs) << where;
  ASSERT_EQ(info.gaps.size(), expected.info.gaps.size()) << where;
  for (std::size_t i = 0; i < info.gaps.size(); ++i) {
    EXPECT_EQ(info.gaps[i].sampleIndex, expected.info.gaps[i].sampleIndex) << where;
    EXPECT_EQ(info.gaps[i].endNs, expected.info.gaps[i].endNs) << where;
    EXPECT_EQ(info.gaps[i].resumeNs, expected.info.gaps[i].resumeNs) << where;
    EXPECT_EQ(info.gaps[i].samplesSetAside, expected.info.gaps[i].samplesSetAside) << where;
  }
  ASSERT_EQ(info.logs.size(), expected.info.logs.size()) << where;
  for (std::size_t log = 0; log < info.logs.size(); ++log) {
    EXPECT_EQ(info.logs[log].firstSample, expected.info.logs[log].firstSample) << where;
    EXPECT_EQ(info.logs[log].samplesDelivered, expected.info.logs[log].samplesDelivered) << where;
  }
}

// A slow roll about y with a wobble, so that every median differs.
std::array<std::int16_t, 3> Rolling(std::uint32_t record, std::uint32_t sample) {
  const double t = record * 0.1 + sample * 0.01;
  const double roll = 0.02 * t + 0.3 * std::sin(1.7 * t);
  return {static_cast<std::int16_t>(std::lround(4096 * std::cos(roll))),
          static_cast<std::int16_t>(std::lround(300 * std::sin(5.1 * t))),
          static_cast<std::int16_t>(std::lround(4096 * std::sin(roll)))};
}

// Records `step` hundredths apart (10: 100 Hz, 40: 25 Hz, where the medians
// reach across no whole number of records) from `second`.
void RecordsEvery(LogFixture& log, int step, std::int64_t second, int count) {
  for (int i = 0; i < count; ++i) log.Record(second + i * step / 100, i * step % 100, Rolling);
}

// Two logs: a gap of 20 s in the first, the second going on from it, and
// (when asked) the clock stepping back 30 s, sticking for 50 records and
// running on, and records damaged one by one (set aside by themselves).
std::vector<std::string> RollingLogs(const TempDir& dir, bool clockGoesBack, int step = 10, bool damaged = false) {
  const int perSecond = 100 / step;
  LogFixture first;
  RecordsEvery(first, step, kFixtureStart, 120 * perSecond);
  RecordsEvery(first, step, kFixtureStart + 140, 60 * perSecond);
  LogFixture second;
  RecordsEvery(second, step, kFixtureStart + 200, 90 * perSecond);
  if (clockGoesBack) {
    RecordsEvery(second, step, kFixtureStart + 260, 40 * perSecond);
    for (int r = 0; r < 50; ++r) second.Record(kFixtureStart + 305, 0, Rolling);
    RecordsEvery(second, step, kFixtureStart + 306, 30 * perSecond);
  }
  if (damaged) {
    first.DamageTime(100, "99", 12).DamageTime(201, "32", 8).DamageTime(12, "\xff");
    second.DamageTime(50, "07");
  }
  return {first.Write(dir, "r0001"), second.Write(dir, "r0002")};
}

TEST(RecordingPass, RangesOfAnySizeGiveWhatTheSeparateReadingsGive) {
  // Ranges shorter than the records the medians reach across, edges inside
  // epochs, at the gap and at the log boundary; with the clock going back,
  // the ranges from it on are read on the calling thread.
  for (const int step : {10, 40}) {
    for (const int variant : {0, 1, 2}) {
      const bool clockGoesBack = variant == 1;
      TempDir dir;
      const std::vector<std::string> logs = RollingLogs(dir, clockGoesBack, step, variant == 2);
      for (const std::int64_t seconds : {5, 7, 60}) {
        const SeparateReadings expected = ReadSeparately(logs, Epochs(seconds), {});
        const std::string where = std::to_string(100 / step) + " Hz, " + (clockGoesBack ? "clock back, " : "") +
                                  (variant == 2 ? "bad records, " : "") +
                                  std::to_string(seconds) + " s epochs, ";
        for (const std::uint32_t perRange : {1u, 3u, 29u, 333u}) {
          ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(seconds, 4, perRange)), expected,
                                    where + std::to_string(perRange) + " records a range");
        }
        ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(seconds)), expected, where + "one thread");
      }
    }
  }
}

TEST(RecordingPass, ARangesFirstSampleAtThePreviousRangesLastTimeIsSetAsideOnThreadsToo) {
  // Records 20 hundredths apart (50 Hz). Then a record whose last sample
  // lies at the next good record's time, which one reader sets aside:
  // either the next record is only 9 after it, which came 10 after the one
  // before (its step of 10 kept over the gap), or five records whose times
  // are no times lie between, and the next good one comes 18 after it
  // (a usual step's 0.9). Ranges that meet there must set that sample aside
  // too, also where the range's first records tell it nothing of the time
  // before them.
  for (const bool damagedBetween : {false, true}) {
    TempDir dir;
    LogFixture log;
    std::int64_t at = kFixtureStart * 100;
    std::size_t records = 0;
    const auto record = [&](int step) {
      at += step;
      log.Record(at / 100, static_cast<int>(at % 100), Rolling);
      ++records;
    };
    for (int r = 0; r < 700; ++r) record(r == 0 ? 0 : 20);
    if (damagedBetween) {
      const std::int64_t last = at;
      for (int r = 0; r < 5; ++r) {
        record(1);
        log.DamageTime(records - 1, "\xff");
      }
      at = last;
      record(18);
    } else {
      record(10);
      record(9);
    }
    const std::uint32_t boundary = static_cast<std::uint32_t>(records - 1);
    for (int r = 0; r < 400; ++r) record(20);
    const std::vector<std::string> logs{log.Write(dir, "r0001")};
    const SeparateReadings expected = ReadSeparately(logs, Epochs(5), {});
    const std::string where = damagedBetween ? "records without a time between, " : "the record before, ";
    ASSERT_EQ(expected.info.setAside.clockBack, 1u) << where;
    for (const std::uint32_t perRange : {7u, boundary}) {
      ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(5, 4, perRange)), expected,
                                where + std::to_string(perRange) + " records a range");
    }
  }
}

TEST(RecordingPass, MediansKeepTheirStretchsStepAcrossRangesAndChunks) {
  // Records 7 hundredths apart (143 Hz: a median every 14th sample, which
  // divides no record), gaps after 2,000 and 3,501 records, so that the
  // stretches after them take their medians at other samples than the
  // recording's first stretch; the last stretch runs on beyond a chunk of
  // one reader's samples.
  TempDir dir;
  LogFixture log;
  RecordsEvery(log, 7, kFixtureStart, 2000);
  RecordsEvery(log, 7, kFixtureStart + 150, 1501);
  RecordsEvery(log, 7, kFixtureStart + 300, 30'000);
  const std::vector<std::string> logs{log.Write(dir, "r0001")};
  const SeparateReadings expected = ReadSeparately(logs, Epochs(5), {});
  ASSERT_EQ(expected.info.gapCount, 2u);
  ASSERT_NE(expected.info.gaps[0].sampleIndex % 14, 0u);
  ASSERT_NE(expected.info.gaps[1].sampleIndex % 14, expected.info.gaps[0].sampleIndex % 14);
  for (const std::uint32_t perRange : {97u, 1000u, 7919u}) {
    ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(5, 4, perRange)), expected,
                              std::to_string(perRange) + " records a range");
  }
  ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(5)), expected, "one thread");
}

// Four hours at 100 Hz with 100 minutes off the body, in logs of 50,000
// records, then a log whose clock steps back.
std::vector<std::string> OffBodyLogs(const TempDir& dir, samples::RecordingPlan& plan) {
  plan.sampleRateHz = 100;
  plan.recordsPerLog = 50'000;
  samples::Segment moving;
  moving.kind = samples::Segment::Kind::kMovement;
  moving.gravity = {0.2, -0.9, 0.38};
  moving.amplitudeG = 0.15;
  moving.frequencyHz = 1.3;
  moving.noiseG = 0.01;
  moving.swayDeg = 30;
  moving.seconds = 3600;
  samples::Segment table;
  table.kind = samples::Segment::Kind::kOffBody;
  table.noiseG = 0.002;
  table.seconds = 100 * 60;
  plan.segments = {moving, table, moving};
  plan.segments.back().seconds = 80 * 60;
  std::vector<std::string> logs;
  EXPECT_TRUE(samples::WriteRecording(dir.Path().string(), plan, &logs));
  LogFixture extra;
  extra.Records(plan.startTime + 5 * 3600, 0, 700, Rolling);
  extra.Records(plan.startTime + 5 * 3600 - 30, 0, 300, Rolling);
  extra.Records(plan.startTime + 5 * 3600 + 80, 0, 3000, Rolling);
  logs.push_back(extra.Write(dir, "r9999"));
  return logs;
}

TEST(RecordingPass, NonwearAndTheLongReadingsAgreeWithTheSeparateReadings) {
  TempDir dir;
  samples::RecordingPlan plan;
  const std::vector<std::string> logs = OffBodyLogs(dir, plan);
  for (const std::int64_t seconds : {5, 60}) {
    const SeparateReadings expected = ReadSeparately(logs, Epochs(seconds), {});
    ASSERT_EQ(expected.nonwear.size(), 1u);
    for (const std::uint32_t perRange : {997u, 20'000u}) {
      ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(seconds, 3, perRange)), expected,
                                std::to_string(seconds) + " s epochs, " + std::to_string(perRange) + " records a range");
    }
    // One thread: the angles a chunk of samples at a time.
    ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(seconds)), expected,
                              std::to_string(seconds) + " s epochs, one thread");
  }
}

TEST(RecordingPass, ATimeRangeGivesWhatOneReaderGivesWhateverTheThreads) {
  TempDir dir;
  samples::RecordingPlan plan;
  const std::vector<std::string> logs = OffBodyLogs(dir, plan);
  struct Case {
    std::int64_t fromSecond, toSecond;  // after the plan's start
  };
  for (const Case c : {Case{0, 3 * 3600}, Case{1234, 4 * 3600 + 77}, Case{5 * 3600 - 40, 6 * 3600}}) {
    ReaderOptions range;
    range.fromNs = (plan.startTime + c.fromSecond) * kNanosPerSecond + 3 * kNanosPerMilli;
    range.toNs = (plan.startTime + c.toSecond) * kNanosPerSecond;
    ReaderOptions everyRecord = range;
    everyRecord.readEveryRecord = true;
    const SeparateReadings expected = ReadSeparately(logs, Epochs(60), everyRecord);
    const std::string where = "from " + std::to_string(c.fromSecond) + " s to " + std::to_string(c.toSecond) + " s";
    ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(60, 4, 997), range), expected, where);
    ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(60), range), expected, where + ", one thread");
  }
}

TEST(RecordingPass, ATimeRangeReadInRangesOfItsRecordsGivesWhatReadingEveryRecordGives) {
  // Edges inside epochs and inside the medians' reach, across the gap, the
  // logs' boundary and the clock going back (where one thread reads).
  struct Case {
    std::int64_t fromMs, toMs;  // after the start
  };
  const Case cases[] = {{10'005, 100'000}, {-50'000, 5'000}, {130'000, 170'000}, {195'000, 205'000},
                        {250'000, 320'000}, {280'000, 1'000'000}};
  for (const bool clockGoesBack : {false, true}) {
    TempDir dir;
    const std::vector<std::string> logs = RollingLogs(dir, clockGoesBack);
    for (const Case c : cases) {
      ReaderOptions range;
      range.fromNs = kFixtureStart * kNanosPerSecond + c.fromMs * kNanosPerMilli;
      range.toNs = kFixtureStart * kNanosPerSecond + c.toMs * kNanosPerMilli;
      ReaderOptions everyRecord = range;
      everyRecord.readEveryRecord = true;
      for (const std::int64_t seconds : {5, 60}) {
        const SeparateReadings expected = ReadSeparately(logs, Epochs(seconds), everyRecord);
        const std::string where = std::string(clockGoesBack ? "clock back, " : "") + std::to_string(c.fromMs) +
                                  " ms to " + std::to_string(c.toMs) + " ms, " + std::to_string(seconds) + " s epochs, ";
        for (const std::uint32_t perRange : {7u, 333u}) {
          ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(seconds, 4, perRange), range), expected,
                                    where + std::to_string(perRange) + " records a range");
        }
        ExpectTheSeparateReadings(ReadRecording(logs, kUnits, Epochs(seconds), range), expected, where + "one thread");
      }
    }
  }
}

TEST(RecordingPass, EachEpochHandedOnHasItsFinalAngles) {
  // Epochs are handed on while the recording is read: the angles they come
  // with must already be those of the whole reading over the epoch.
  TempDir dir;
  samples::RecordingPlan plan;
  const std::vector<std::string> offBody = OffBodyLogs(dir, plan);
  TempDir rollingDir;
  const std::vector<std::string> rolling = RollingLogs(rollingDir, true);
  struct Case {
    const std::vector<std::string>* logs;
    std::int64_t seconds;
    EpochOptions options;
  };
  const Case cases[] = {{&offBody, 1, Epochs(1)},         {&offBody, 13, Epochs(13, 3, 20'000)},
                        {&rolling, 1, Epochs(1, 4, 7)},  {&rolling, 60, Epochs(60, 4, 3)},
                        {&rolling, 2, Epochs(2)}};
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.seconds) + " s epochs, " + std::to_string(c.options.threads) + " threads";
    std::vector<Epoch> handed;
    std::vector<double> anglesThen;
    const RecordingSummary read =
        ReadRecording(*c.logs, kUnits, c.options, {}, [&](const Epoch& epoch, const ArmAngles& angles) {
          handed.push_back(epoch);
          anglesThen.push_back(angles.MeanOver(epoch.startNs, epoch.startNs + c.options.lengthNs));
        });
    EXPECT_TRUE(read.epochs.epochs.empty()) << where;
    const SeparateReadings expected = ReadSeparately(*c.logs, c.options, {});
    ASSERT_EQ(handed.size(), expected.epochs.size()) << where;
    for (std::size_t i = 0; i < handed.size(); ++i) {
      ASSERT_TRUE(SameEpoch(handed[i], expected.epochs[i])) << where << ", epoch " << i;
      const double final = read.angles.MeanOver(handed[i].startNs, handed[i].startNs + c.options.lengthNs);
      ASSERT_TRUE(SameBits(anglesThen[i], final)) << where << ", epoch " << i << ": " << anglesThen[i] << " vs " << final;
    }
  }
}

TEST(RecordingPass, RefusesWhatTheSeparateReadingsRefuse) {
  TempDir dir;
  const std::vector<std::string> logs = RollingLogs(dir, false);
  struct Case {
    const char* what;
    std::vector<std::string> logs;
    Calibration calibration;
    EpochOptions options;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"a calibration that is not finite", logs, Calibration::Uniform(0, 0), Epochs(60), ErrorKind::kBadArgument},
      {"an epoch of no length", logs, kUnits, Epochs(0), ErrorKind::kBadArgument},
      {"a log that is not there", {logs[0], dir.File("r0003")}, kUnits, Epochs(60), ErrorKind::kMissingInput},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : {1u, 4u}) {
      EpochOptions options = c.options;
      options.threads = threads;
      options.recordsPerRange = 50;
      try {
        ReadRecording(c.logs, c.calibration, options);
        ADD_FAILURE() << c.what << " was read";
      } catch (const AnalysisError& error) {
        EXPECT_EQ(error.Kind(), c.kind) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace varnstead::analysis
