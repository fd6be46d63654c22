/*
 * Builds logs with known record times and sample values, reads them through SampleReader and
 * checks samples, times, gaps and errors. Most tests go through ReadAll, which drains a reader
 * with repeated Read calls and then takes its RecordingInfo; one uses ForEachBlock to see how gaps
 * are shared out among blocks. The expected times follow one rule: a record's ten samples are
 * spread evenly up to the start of the next record, unless the step between the two is so unusual
 * that it counts as a gap.
 */
#include "analysis/samples.hpp"

#include <gtest/gtest.h>

#include "analysis/analysis_error.hpp"
#include "log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::Constant;
using testing::kFixtureStart;
using testing::LogFixture;
using testing::TempDir;

constexpr std::int64_t kMs = kNanosPerMilli;
constexpr std::int64_t kStartNs = kFixtureStart * kNanosPerSecond;

// The four vectors run in parallel, one entry per sample, across all the logs of the reader.
struct AllSamples {
  std::vector<std::int64_t> time;
  std::vector<std::int16_t> x, y, z;
  RecordingInfo info;
};

// Reads in deliberately small, odd-sized calls, so that records straddle them.
AllSamples ReadAll(SampleReader reader, std::size_t perCall = 7) {
  AllSamples all;
  std::vector<std::int64_t> t(perCall);
  std::vector<std::int16_t> x(perCall), y(perCall), z(perCall);
  // Read returns how many samples it filled in, and zero ends the loop. The buffers are reused, so
  // only the first n entries belong to this call; a short last call leaves older values behind
  // them.
  while (std::size_t n = reader.Read(SampleColumns{t, x, y, z})) {
    all.time.insert(all.time.end(), t.begin(), t.begin() + n);
    all.x.insert(all.x.end(), x.begin(), x.begin() + n);
    all.y.insert(all.y.end(), y.begin(), y.begin() + n);
    all.z.insert(all.z.end(), z.begin(), z.begin() + n);
  }
  EXPECT_TRUE(reader.AtEnd());
  // Taken after the last Read, so that the tests look at the state of a complete run.
  all.info = reader.Info();
  return all;
}

// Sample s of record r carries its own position, so that any mix-up shows.
std::array<std::int16_t, 3> Numbered(std::uint32_t record, std::uint32_t sample) {
  // Record 2, sample 3 gives 23, -23 and 1023, so a wrong record, sample or axis changes the
  // value.
  const auto n = static_cast<std::int16_t>(record * 10 + sample);
  return {n, static_cast<std::int16_t>(-n), static_cast<std::int16_t>(1000 + n)};
}

TEST(SampleReaderTest, SamplesAreTheRawBytesOfEveryRecord) {
  TempDir dir;
  samples::SampleLogShape shape;
  shape.wholeRecords = 25;
  shape.partialBytes = 77;  // never read
  const std::string path = dir.File("r0001");
  testing::WriteFile(path, samples::MakeSampleLog(shape));
  const testing::Bytes bytes = testing::ReadFile(path);

  SampleReader reader({path});
  // Ten samples for each of 25 whole records; the 77 trailing bytes add nothing. This has to be
  // asked before the reader is moved into ReadAll.
  EXPECT_EQ(reader.SampleCountBound(), 250u);
  const AllSamples all = ReadAll(std::move(reader));
  ASSERT_EQ(all.x.size(), 250u);
  for (std::size_t i = 0; i < all.x.size(); ++i) {
    // Finds the sample in the file independently of the reader: i = 37 is sample 7 of record 3,
    // behind the header and three whole records. Its x, y and z follow as 16-bit little-endian
    // values at offsets 0, 2 and 4.
    const std::uint8_t* sample = bytes.data() + format::kHeaderSize + (i / 10) * format::kRecordSize +
                                 format::SampleOffset(i % 10);
    ASSERT_EQ(all.x[i], format::ReadInt16LE(sample)) << i;
    ASSERT_EQ(all.y[i], format::ReadInt16LE(sample + 2)) << i;
    ASSERT_EQ(all.z[i], format::ReadInt16LE(sample + 4)) << i;
  }
  EXPECT_TRUE(all.info.gaps.empty());
  EXPECT_DOUBLE_EQ(all.info.sampleRateHz, 100.0);
}

TEST(SampleReaderTest, TimesRunEvenlyAcrossARecordBoundary) {
  TempDir dir;
  // Hundredths 95, then the next second's 05: the step crosses a second too.
  const std::string path = LogFixture().Records(kFixtureStart, 95, 3, Numbered).Write(dir, "r0001");
  const AllSamples all = ReadAll(SampleReader({path}));
  ASSERT_EQ(all.time.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) {
    // The records start at 950, 1050 and 1150 ms, so sample 5 falls exactly on the next second and
    // sample 10 opens the second record.
    EXPECT_EQ(all.time[i], kStartNs + 950 * kMs + static_cast<std::int64_t>(i) * 10 * kMs) << i;
  }
  EXPECT_EQ(all.x[9], 9);
  EXPECT_EQ(all.x[10], 10);
}

TEST(SampleReaderTest, IrregularStepsSpreadEachRecordOverItsOwnInterval) {
  TempDir dir;
  // Steps of 0.10, 0.12 and 0.08 s: all near enough to the usual 0.10 s.
  const std::string path = LogFixture()
                               .Record(kFixtureStart, 0, Numbered)
                               .Record(kFixtureStart, 10, Numbered)
                               .Record(kFixtureStart, 22, Numbered)
                               .Record(kFixtureStart, 30, Numbered)
                               .Write(dir, "r0001");
  const AllSamples all = ReadAll(SampleReader({path}));
  // Record 1 starts at 100 ms and record 2 at 220 ms: 120 ms over ten samples makes 12 ms each.
  // Record 2 has only 80 ms until the next start, hence 8 ms below.
  EXPECT_EQ(all.time[11] - all.time[10], 12 * kMs);
  EXPECT_EQ(all.time[21] - all.time[20], 8 * kMs);
  // The last record keeps the interval of the one before.
  EXPECT_EQ(all.time[39] - all.time[30], 9 * 8 * kMs);
  EXPECT_TRUE(all.info.gaps.empty());
}

// Steps are measured from record start to record start, where the usual one is 10 hundredths.
struct GapCase {
  const char* name;
  int stepHundredths;  // from record 2 to record 3
};

class SampleReaderGapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(SampleReaderGapTest, AStepFarFromTheUsualIsAGapWithNothingAcrossIt) {
  TempDir dir;
  const int step = GetParam().stepHundredths;
  LogFixture log;
  log.Records(kFixtureStart, 0, 3, Numbered);
  // Record 2 starts at hundredth 20, so the step is added to that. A step of -150 puts record 3 at
  // -130, which is 1.3 s before the fixture's start.
  log.Records(kFixtureStart, 20 + step, 3, Numbered);
  const AllSamples all = ReadAll(SampleReader({log.Write(dir, "r0001")}));
  ASSERT_EQ(all.time.size(), 60u);
  // Record 2 keeps the interval of record 1: its samples end 10 ms apart.
  EXPECT_EQ(all.time[29], kStartNs + 290 * kMs);
  EXPECT_EQ(all.time[30], kStartNs + (200 + 10 * step) * kMs);
  ASSERT_EQ(all.info.gaps.size(), 1u);
  const Gap& gap = all.info.gaps[0];
  EXPECT_EQ(gap.sampleIndex, 30u);
  // A gap begins where the last sample's own interval ends: 290 ms plus 10 ms. With a step of zero
  // or less, resumeNs therefore lies before endNs.
  EXPECT_EQ(gap.endNs, kStartNs + 300 * kMs);
  EXPECT_EQ(gap.resumeNs, all.time[30]);
  // The gap is attributed to the record that follows it, counted from zero; its first sample is 3
  // * 10 = 30.
  EXPECT_EQ(gap.record, 3u);
  EXPECT_EQ(gap.log, 0u);
}

// The case names become part of the test names, so googletest needs them to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Steps, SampleReaderGapTest,
                         ::testing::Values(GapCase{"FiveSecondsLater", 500}, GapCase{"TwiceTheUsual", 20},
                                           GapCase{"SameTime", 0}, GapCase{"Backwards", -150}),
                         [](const auto& test) { return test.param.name; });

TEST(SampleReaderTest, ALogsLastRecordStepsToTheNextLogsFirst) {
  TempDir dir;
  LogFixture first, second;
  first.Records(kFixtureStart, 0, 3, Numbered);
  second.Records(kFixtureStart, 32, 2, Numbered);  // 0.12 s after the last of the first log
  first.Write(dir, "r0001");
  second.Write(dir, "r0002");
  const AllSamples all = ReadAll(SampleReader({dir.File("r0001"), dir.File("r0002")}));
  ASSERT_EQ(all.time.size(), 50u);
  // The last record of the first log starts at 200 ms and the second log at 320 ms, so its samples
  // are spread over 120 ms just as within one log.
  EXPECT_EQ(all.time[21] - all.time[20], 12 * kMs);
  EXPECT_EQ(all.time[30], kStartNs + 320 * kMs);
  EXPECT_TRUE(all.info.gaps.empty());
  ASSERT_EQ(all.info.logs.size(), 2u);
  // firstSample counts through all the logs: the first one holds three records, or 30 samples.
  EXPECT_EQ(all.info.logs[1].firstSample, 30u);
  EXPECT_EQ(all.info.logs[1].samplesDelivered, 20u);
  EXPECT_EQ(all.x[30], 0);  // the second log's own record 0
}

TEST(SampleReaderTest, AGapBetweenLogsNamesTheLogAfterIt) {
  TempDir dir;
  LogFixture().Records(kFixtureStart, 0, 2, Numbered).Write(dir, "r0001");
  LogFixture().Records(kFixtureStart + 3600, 0, 2, Numbered).Write(dir, "r0002");
  const AllSamples all = ReadAll(SampleReader({dir.File("r0001"), dir.File("r0002")}));
  ASSERT_EQ(all.info.gaps.size(), 1u);
  EXPECT_EQ(all.info.gaps[0].log, 1u);
  // The record number starts again in each log, unlike a gap's sampleIndex, which counts through
  // the whole run.
  EXPECT_EQ(all.info.gaps[0].record, 0u);
  EXPECT_EQ(all.info.gaps[0].resumeNs, (kFixtureStart + 3600) * kNanosPerSecond);
}

TEST(SampleReaderTest, TheTimeRangeKeepsSamplesFromUpToButNotIncludingTo) {
  TempDir dir;
  const std::string path = LogFixture().Records(kFixtureStart, 0, 5, Numbered).Write(dir, "r0001");
  ReaderOptions options;
  options.fromNs = kStartNs + 125 * kMs;  // between samples: the next one is the first
  options.toNs = kStartNs + 300 * kMs;
  const AllSamples all = ReadAll(SampleReader({path}, options));
  // Samples 13 to 29 remain, at 130 to 290 ms. Sample 30 lies exactly on toNs and is left out.
  ASSERT_EQ(all.time.size(), 17u);
  EXPECT_EQ(all.time.front(), kStartNs + 130 * kMs);
  EXPECT_EQ(all.time.back(), kStartNs + 290 * kMs);
  EXPECT_EQ(all.x.front(), 13);
  // firstNs is the time of the first sample delivered, not the start of the recording.
  EXPECT_EQ(all.info.firstNs, all.time.front());
}

TEST(SampleReaderTest, BlocksCarryTheGapsThatFallInThem) {
  TempDir dir;
  LogFixture log;
  log.Records(kFixtureStart, 0, 2, Numbered).Records(kFixtureStart + 10, 0, 2, Numbered);
  log.Records(kFixtureStart + 20, 0, 2, Numbered);
  SampleReader reader({log.Write(dir, "r0001")});
  std::vector<std::uint64_t> gapsSeen;
  reader.ForEachBlock(16, [&](const SampleBlock& block) {
    for (const Gap& gap : block.gaps) {
      // sampleIndex counts from the start of the run, so it is compared with the block's
      // firstIndex and not with zero.
      EXPECT_GE(gap.sampleIndex, block.firstIndex);
      EXPECT_LT(gap.sampleIndex, block.firstIndex + block.Size());
      gapsSeen.push_back(gap.sampleIndex);
    }
  });
  // Each gap must turn up exactly once and in order; one reported by two blocks, or by none, would
  // change this list.
  EXPECT_EQ(gapsSeen, (std::vector<std::uint64_t>{20, 40}));
}

TEST(SampleReaderTest, ARecordingOfOneRecordTakesTheUsualHundredHertz) {
  TempDir dir;
  const AllSamples all =
      ReadAll(SampleReader({LogFixture().Record(kFixtureStart, 0, Constant(1, 2, 3)).Write(dir, "r0001")}));
  ASSERT_EQ(all.time.size(), 10u);
  // A single record has no following start to measure its interval from, so the samples fall back
  // to 10 ms apart: nine steps make 90 ms.
  EXPECT_EQ(all.time[9] - all.time[0], 90 * kMs);
}

struct FailureCase {
  const char* name;
  std::size_t size;  // bytes of the log; 0 for no file at all
  ErrorKind kind;
};

class SampleReaderFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SampleReaderFailureTest, SaysWhyALogCannotBeRead) {
  TempDir dir;
  const std::string path = dir.File("r0001");
  // Size 0 leaves the file unwritten, so the path points to nothing.
  if (GetParam().size > 0) testing::WriteFile(path, testing::PatternLog(GetParam().size));
  try {
    // The error has to come from the constructor, before any Read.
    SampleReader reader(std::vector<std::string>{path});
    FAIL() << "no error";
  } catch (const AnalysisError& error) {
    EXPECT_EQ(error.Kind(), GetParam().kind);
    // The message must contain the path, so that a user with several logs can tell which one
    // failed.
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, SampleReaderFailureTest,
                         ::testing::Values(FailureCase{"Missing", 0, ErrorKind::kMissingInput},
                                           FailureCase{"HeaderOnly", 512, ErrorKind::kUnusableData}),
                         [](const auto& test) { return test.param.name; });

TEST(SampleReaderTest, ALogWithoutAWholeRecordGivesNoSamples) {
  TempDir dir;
  const std::string path = dir.File("r0001");
  // 600 bytes go past the 512 of the HeaderOnly case but do not complete a record. Such a log
  // opens without an error, and the first Read already returns zero.
  testing::WriteFile(path, testing::PatternLog(600));
  const AllSamples all = ReadAll(SampleReader({path}));
  EXPECT_TRUE(all.time.empty());
}

}  // namespace
}  // namespace varnstead::analysis
