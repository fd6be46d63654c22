/*
 * Writes small logs into a temporary folder, reads them back as columns of times and axes, and
 * checks both the samples and the account of gaps and samples set aside. LogFixture places records
 * at chosen times, Numbered marks samples with their position, and ReadAll drains a reader before
 * taking its info, so that whole readings can be compared. The rules checked are that a record's
 * samples spread over the step to the next, that delivered times strictly increase, and that a
 * step far from the usual is a gap. Reading a range, in small or large calls or on several
 * threads, has to give what a plain read gives.
 */
#include "analysis/reading/samples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"
#include "support/log_fixture.hpp"

namespace varnstead::analysis {
namespace {

using testing::Constant;
using testing::kFixtureStart;
using testing::LogFixture;
using testing::TempDir;

constexpr std::int64_t kMs = kNanosPerMilli;
constexpr std::int64_t kStartNs = kFixtureStart * kNanosPerSecond;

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
  // Read returns how many entries it filled, and zero ends the loop. The buffers are reused, so a
  // short call leaves old values beyond n; copying has to stop at n.
  while (std::size_t n = reader.Read(SampleColumns{t, x, y, z})) {
    all.time.insert(all.time.end(), t.begin(), t.begin() + n);
    all.x.insert(all.x.end(), x.begin(), x.begin() + n);
    all.y.insert(all.y.end(), y.begin(), y.begin() + n);
    all.z.insert(all.z.end(), z.begin(), z.begin() + n);
  }
  EXPECT_TRUE(reader.AtEnd());
  all.info = reader.Info();
  return all;
}

// Sample s of record r carries its own position, so that any mix-up shows.
std::array<std::int16_t, 3> Numbered(std::uint32_t record, std::uint32_t sample) {
  // Record 3, sample 4 gives 34, -34 and 1034. The values have to fit 16 bits: the highest record
  // used here, 3001, reaches 30019 on x and 31019 on z, but within record 3176 z would pass 32767.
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
  EXPECT_EQ(reader.SampleCountBound(), 250u);
  const AllSamples all = ReadAll(std::move(reader));
  ASSERT_EQ(all.x.size(), 250u);
  for (std::size_t i = 0; i < all.x.size(); ++i) {
    // Sample 123 is sample 3 of record 12: past the header, past 12 whole records, then at that
    // sample's offset in its record. An axis takes two bytes, so y and z lie 2 and 4 bytes on.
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
    EXPECT_EQ(all.time[i], kStartNs + 950 * kMs + static_cast<std::int64_t>(i) * 10 * kMs) << i;
  }
  EXPECT_EQ(all.x[9], 9);
  EXPECT_EQ(all.x[10], 10);
}

// Across a regular step the sample spacing is a tenth of the step. Record 1 starts at 0.10 s and
// record 2 at 0.22 s, giving 12 ms for samples 10 to 19; from record 2 to record 3 is 0.08 s,
// giving 8 ms. Record 3 has no successor and takes over those 8 ms.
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
  EXPECT_EQ(all.time[11] - all.time[10], 12 * kMs);
  EXPECT_EQ(all.time[21] - all.time[20], 8 * kMs);
  // The last record keeps the interval of the one before.
  EXPECT_EQ(all.time[39] - all.time[30], 9 * 8 * kMs);
  EXPECT_TRUE(all.info.gaps.empty());
}

// Records 0..2 a usual 0.10 s apart, then records 3..5 after the given step.
struct StepCase {
  const char* name;
  int stepHundredths;  // from record 2 to record 3
  bool gap;
  // Samples of records 3..5 not after record 2's last (at 0.29 s), set aside.
  std::size_t setAside;
  // In milliseconds from the start of the log: record 2 starts at 200, so a step of 500 hundredths
  // gives 5200. Where samples are set aside, it is the first time later than 290.
  std::int64_t firstAfterMs;  // the first sample delivered after record 2's; -1 for none
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class SampleReaderStepTest : public ::testing::TestWithParam<StepCase> {};

// Ten samples a record, so records 0 to 2 are samples 0 to 29. With a step of 4 hundredths record
// 3 starts at 240 ms; its samples at 240 to 290 are not later than record 2's last and are set
// aside. That leaves 54 samples, and index 30 holds sample 36, at 300 ms.
TEST_P(SampleReaderStepTest, AStepFarFromTheUsualIsAGapWithNothingAcrossIt) {
  TempDir dir;
  const StepCase& c = GetParam();
  LogFixture log;
  log.Records(kFixtureStart, 0, 3, Numbered);
  log.Records(kFixtureStart, 20 + c.stepHundredths, 3, Numbered);
  const AllSamples all = ReadAll(SampleReader({log.Write(dir, "r0001")}));
  ASSERT_EQ(all.time.size(), 60u - c.setAside);
  for (std::size_t i = 1; i < all.time.size(); ++i) ASSERT_LT(all.time[i - 1], all.time[i]) << i;
  EXPECT_EQ(all.info.samplesSetAside, c.setAside);
  if (c.firstAfterMs >= 0) {
    EXPECT_EQ(all.time[30], kStartNs + c.firstAfterMs * kMs);
    EXPECT_EQ(all.x[30], static_cast<std::int16_t>(30 + c.setAside));
  }
  if (!c.gap) {
    // Record 2 spreads its samples over the step to record 3.
    EXPECT_EQ(all.time[29] - all.time[20], 9 * c.stepHundredths * kMs);
    EXPECT_TRUE(all.info.gaps.empty());
    return;
  }
  // Record 2 keeps the interval of record 1: its samples end 10 ms apart.
  EXPECT_EQ(all.time[29], kStartNs + 290 * kMs);
  ASSERT_EQ(all.info.gaps.size(), 1u);
  EXPECT_EQ(all.info.gapCount, 1u);
  const Gap& gap = all.info.gaps[0];
  EXPECT_EQ(gap.sampleIndex, 30u);
  // The end is where the next sample was due, 10 ms past record 2's last, and not the time of that
  // last sample.
  EXPECT_EQ(gap.endNs, kStartNs + 300 * kMs);
  // Record 3's own time, even where its samples were set aside: 240 ms for a step of 4, which lies
  // before endNs.
  EXPECT_EQ(gap.resumeNs, kStartNs + (200 + 10 * c.stepHundredths) * kMs);
  EXPECT_EQ(gap.samplesSetAside, c.setAside);
  EXPECT_EQ(gap.record, 3u);
  EXPECT_EQ(gap.log, 0u);
  // Time without samples is the jump forward alone; a step back loses none.
  const std::int64_t forwardNs = std::max<std::int64_t>(0, gap.resumeNs - gap.endNs);
  // For a step of 500 this is 5200 - 300 = 4900 ms; for a step of 4 it is 240 - 300, held at 0.
  EXPECT_EQ(all.info.gapNs, forwardNs);
  EXPECT_EQ(all.info.longestGapNs, forwardNs);
}

// Steps within half the usual step of it are regular; the edges are exact.
INSTANTIATE_TEST_SUITE_P(Steps, SampleReaderStepTest,
                         ::testing::Values(StepCase{"FiveSecondsLater", 500, true, 0, 5200},
                                           StepCase{"TwiceTheUsual", 20, true, 0, 400},
                                           StepCase{"JustOverHalfAgainTheUsual", 16, true, 0, 360},
                                           StepCase{"HalfAgainTheUsual", 15, false, 0, 350},
                                           StepCase{"FourTenthsOverTheUsual", 14, false, 0, 340},
                                           StepCase{"HalfTheUsual", 5, false, 0, 250},
                                           // Record 3's samples from 0.24 s: the first six are set aside.
                                           StepCase{"JustUnderHalfTheUsual", 4, true, 6, 300},
                                           StepCase{"SameTime", 0, true, 10, 300},
                                           StepCase{"Backwards", -150, true, 30, -1}),
                         [](const auto& test) { return test.param.name; });

// Records 1 to 2999 repeat record 0's time, so their 29,990 samples are set aside; records 3000
// and 3001 add 20 samples to the first 10. The break opens at record 1 and stays one gap until
// samples flow again, so it names record 1 and index 10 and the list does not grow with the stuck
// records.
TEST(SampleReaderTest, AStuckClockGivesItsFirstRecordAndSetsTheRestAside) {
  TempDir dir;
  LogFixture log;
  for (int r = 0; r < 3000; ++r) log.Record(kFixtureStart, 0, Numbered);
  log.Records(kFixtureStart + 60, 0, 2, Numbered);  // the clock moves again
  const AllSamples all = ReadAll(SampleReader({log.Write(dir, "r0001")}));
  ASSERT_EQ(all.time.size(), 30u);
  EXPECT_EQ(all.x[10], 30000);  // record 3000's first sample
  EXPECT_EQ(all.info.samplesSetAside, 29990u);
  // 3000 steps that are gaps, one break in the samples delivered.
  ASSERT_EQ(all.info.gapCount, 1u);
  EXPECT_EQ(all.info.gaps[0].samplesSetAside, 29990u);
  EXPECT_EQ(all.info.gaps[0].sampleIndex, 10u);
  EXPECT_EQ(all.info.gaps[0].record, 1u);
}

// Record 4 runs from 0.40 to 0.50 s, and the 20 records after it repeat 0.40 s and give nothing.
// The gap's resumption has to move on from that repeated time to 10 s, where samples flow again,
// or 9.5 s without samples would be missing from the account.
TEST(SampleReaderTest, AStuckClockThatResumesLaterReportsTheGapToWhereItResumed) {
  TempDir dir;
  LogFixture log;
  log.Records(kFixtureStart, 0, 5, Numbered);
  for (int r = 0; r < 20; ++r) log.Record(kFixtureStart, 40, Numbered);
  log.Records(kFixtureStart + 10, 0, 5, Numbered);
  const AllSamples all = ReadAll(SampleReader({log.Write(dir, "r0001")}));
  ASSERT_EQ(all.info.gapCount, 1u);
  const Gap& gap = all.info.gaps[0];
  EXPECT_EQ(gap.endNs, kStartNs + 500 * kMs);
  EXPECT_EQ(gap.resumeNs, kStartNs + 10'000 * kMs);
  EXPECT_EQ(gap.samplesSetAside, 200u);
  EXPECT_EQ(all.time[50], kStartNs + 10'000 * kMs);
}

// Thirty records a usual step apart, record 15 damaged as told.
struct BadRecordCase {
  const char* name;
  std::function<void(LogFixture&)> damage;
  // Samples of record 15 set aside by itself, by why; none for a lasting change.
  std::uint64_t outOfSequence, notReal;
  std::uint64_t gaps;
};
void PrintTo(const BadRecordCase& c, std::ostream* os) { *os << c.name; }

class SampleReaderBadRecordTest : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(SampleReaderBadRecordTest, OneBadRecordIsSetAsideByItself) {
  TempDir dir;
  const BadRecordCase& c = GetParam();
  LogFixture log;
  log.Records(kFixtureStart, 0, 30, Numbered);
  c.damage(log);
  const AllSamples all = ReadAll(SampleReader({log.Write(dir, "r0001")}));
  const std::uint64_t alone = c.outOfSequence + c.notReal;
  EXPECT_EQ(all.info.setAside.timeOutOfSequence, c.outOfSequence);
  EXPECT_EQ(all.info.setAside.timeNotReal, c.notReal);
  EXPECT_EQ(all.info.samplesSetAside, all.info.setAside.Total());
  EXPECT_EQ(all.info.gapCount, c.gaps);
  // A change that is not a lone bad record has both counts at zero and is checked by its number of
  // gaps; the positions below hold only with record 15 gone.
  if (alone == 0) return;
  ASSERT_EQ(all.time.size(), 300u - alone);
  // The records around it read as usual: record 14 ends a usual step on,
  // record 16 and the rest are where their own times put them.
  EXPECT_EQ(all.time[149], kStartNs + 1490 * kMs);
  // With record 15 gone, index 150 is the first sample of record 16, at 1600 ms and numbered 160.
  EXPECT_EQ(all.time[150], kStartNs + 1600 * kMs);
  EXPECT_EQ(all.x[150], 160);
  EXPECT_EQ(all.time.back(), kStartNs + 2990 * kMs);
}

// 2015-06-01 08:00:01.50 is "08000150010615".
INSTANTIATE_TEST_SUITE_P(
    Damage, SampleReaderBadRecordTest,
    ::testing::Values(
        BadRecordCase{"YearOf2099", [](LogFixture& log) { log.DamageTime(15, "99", 12); }, 10, 0, 0},
        BadRecordCase{"AnHourBack", [](LogFixture& log) { log.DamageTime(15, "07"); }, 10, 0, 0},
        BadRecordCase{"TheThirtySecondOfJune", [](LogFixture& log) { log.DamageTime(15, "32", 8); }, 0, 10, 0},
        BadRecordCase{"NotDigits", [](LogFixture& log) { log.DamageTime(15, "\xff\x00"); }, 0, 10, 0},
        BadRecordCase{"MinuteSixty", [](LogFixture& log) { log.DamageTime(15, "60", 2); }, 0, 10, 0},
        // From record 15 on the clock is an hour on: a gap, nothing set aside.
        BadRecordCase{"ALastingJumpForward",
                      [](LogFixture& log) {
                        // The later records have to change too: with record 15 alone an hour on,
                        // record 16 would be back in line and 15 would be set aside as a lone bad
                        // record.
                        for (std::size_t r = 15; r < 30; ++r) log.DamageTime(r, "09");
                      },
                      0, 0, 1},
        // The last record has nothing after it to carry on: a gap.
        BadRecordCase{"TheLastRecord", [](LogFixture& log) { log.DamageTime(29, "99", 12); }, 0, 0, 1},
        // Two in a row make no isolated record: a gap to 2099, and one back
        // after which the rest is set aside as not after it.
        BadRecordCase{"TwoInARow",
                      [](LogFixture& log) {
                        // The second bad record agrees with the first, so neither stands alone.
                        // Records 17 to 29 then lie before 2099 and give nothing, but they fall
                        // outside the two counts this case names, which stay 0.
                        log.DamageTime(15, "99", 12);
                        log.DamageTime(16, "99", 12);
                      },
                      0, 0, 2}),
    [](const auto& test) { return test.param.name; });

// A range whose edge falls beside a bad record cannot judge it from its own records: split at 12,
// the second range begins with one; split at 13, the first ends with it. Both ranges have to reach
// the verdict of the whole read, and the record may be counted in one of them only.
TEST(SampleReaderTest, ABadRecordIsJudgedAlikeByRangesOfRecordsReadOnTheirOwn) {
  TempDir dir;
  LogFixture log;
  log.Records(kFixtureStart, 0, 40, Numbered);
  log.DamageTime(12, "99", 12).DamageTime(20, "32", 8).DamageTime(27, "07");
  const std::vector<std::string> logs{log.Write(dir, "r0001")};
  const AllSamples whole = ReadAll(SampleReader(logs));
  ASSERT_EQ(whole.info.setAside.OfBadRecords(), 30u);
  // Every split point near the bad records: the two ranges joined as one.
  for (std::uint64_t split = 8; split < 32; ++split) {
    ReaderOptions first, second;
    first.endRecord = split;
    second.firstRecord = split;
    // Both ranges get the whole read's interval, so that a usual step means the same in each and
    // does not depend on the few records of one range, 8 in the first at split 8.
    second.usualIntervalNs = first.usualIntervalNs = whole.info.recordIntervalNs;
    const AllSamples a = ReadAll(SampleReader(logs, first));
    const AllSamples b = ReadAll(SampleReader(logs, second));
    std::vector<std::int64_t> times = a.time;
    times.insert(times.end(), b.time.begin(), b.time.end());
    EXPECT_EQ(times, whole.time) << "split at " << split;
    RecordingInfo joined;
    joined.logs = whole.info.logs;
    // The copied spans bring the whole read's counts with them; they start from zero here, before
    // the ranges are joined in stream order.
    for (LogSpan& span : joined.logs) span.samplesDelivered = 0;
    GapList gaps;
    JoinRangeInfo(joined, gaps, a.info);
    JoinRangeInfo(joined, gaps, b.info);
    EXPECT_EQ(joined.setAside.timeOutOfSequence, whole.info.setAside.timeOutOfSequence) << "split at " << split;
    EXPECT_EQ(joined.setAside.timeNotReal, whole.info.setAside.timeNotReal) << "split at " << split;
    EXPECT_EQ(gaps.Count(), whole.info.gapCount) << "split at " << split;
  }
}

Gap GapOfLength(std::uint64_t sampleIndex, std::int64_t lengthNs) {
  return Gap{sampleIndex, 0, lengthNs, 0, 0};
}

TEST(GapListTest, KeepsTheFirstTheLongestOfTheRestAndTheLastInStreamOrder) {
  GapList gaps;
  // Lengths 1..1000 ns, each once, out of order.
  std::vector<std::int64_t> lengths;
  // 389 shares no factor with 1000, so the remainders run through 0 to 999 without repeating: the
  // lengths begin 1, 390, 779, 169. Distinct lengths leave no ties over which gaps are the
  // longest.
  for (std::uint64_t i = 0; i < 1000; ++i) lengths.push_back(static_cast<std::int64_t>((i * 389) % 1000 + 1));
  for (std::size_t i = 0; i < lengths.size(); ++i) gaps.Add(GapOfLength(i, lengths[i]));
  gaps.Last().samplesSetAside = 7;
  EXPECT_EQ(gaps.Count(), 1000u);
  const std::vector<Gap> kept = gaps.Kept();
  ASSERT_EQ(kept.size(), GapList::kFirstKept + GapList::kLongestKept + 1);
  for (std::size_t i = 0; i < GapList::kFirstKept; ++i) EXPECT_EQ(kept[i].sampleIndex, i);
  // The gaps that compete on length: without the first kFirstKept, kept for their place, and
  // without the last, kept for being last.
  std::vector<std::int64_t> rest(lengths.begin() + GapList::kFirstKept, lengths.end() - 1);
  std::sort(rest.begin(), rest.end(), std::greater<>());
  std::vector<std::int64_t> longest;
  for (std::size_t i = GapList::kFirstKept; i + 1 < kept.size(); ++i) {
    EXPECT_LT(kept[i - 1].sampleIndex, kept[i].sampleIndex);
    longest.push_back(kept[i].LengthNs());
  }
  std::sort(longest.begin(), longest.end(), std::greater<>());
  EXPECT_EQ(longest, std::vector<std::int64_t>(rest.begin(), rest.begin() + GapList::kLongestKept));
  EXPECT_EQ(kept.back().sampleIndex, 999u);
  EXPECT_EQ(kept.back().samplesSetAside, 7u);
}

// The first log's record 2 starts at 0.20 s and the second log at 0.32 s. That step is within the
// usual bounds, so record 2 is spread over it, 12 ms a sample, as if both logs were one.
TEST(SampleReaderTest, ALogsLastRecordStepsToTheNextLogsFirst) {
  TempDir dir;
  LogFixture first, second;
  first.Records(kFixtureStart, 0, 3, Numbered);
  second.Records(kFixtureStart, 32, 2, Numbered);  // 0.12 s after the last of the first log
  first.Write(dir, "r0001");
  second.Write(dir, "r0002");
  const AllSamples all = ReadAll(SampleReader({dir.File("r0001"), dir.File("r0002")}));
  ASSERT_EQ(all.time.size(), 50u);
  EXPECT_EQ(all.time[21] - all.time[20], 12 * kMs);
  EXPECT_EQ(all.time[30], kStartNs + 320 * kMs);
  EXPECT_TRUE(all.info.gaps.empty());
  ASSERT_EQ(all.info.logs.size(), 2u);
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
  // The gap is placed at the record after it, and record numbers start anew in each log: record 0
  // of log 1, not record 2 of the recording.
  EXPECT_EQ(all.info.gaps[0].log, 1u);
  EXPECT_EQ(all.info.gaps[0].record, 0u);
  EXPECT_EQ(all.info.gaps[0].resumeNs, (kFixtureStart + 3600) * kNanosPerSecond);
}

// Samples are 10 ms apart, so from 125 ms the first is at 130 ms, sample 13; 300 ms itself is left
// out, which makes 290 ms the last. That is (290 - 130) / 10 + 1 = 17 samples.
TEST(SampleReaderTest, TheTimeRangeKeepsSamplesFromUpToButNotIncludingTo) {
  TempDir dir;
  const std::string path = LogFixture().Records(kFixtureStart, 0, 5, Numbered).Write(dir, "r0001");
  ReaderOptions options;
  options.fromNs = kStartNs + 125 * kMs;  // between samples: the next one is the first
  options.toNs = kStartNs + 300 * kMs;
  const AllSamples all = ReadAll(SampleReader({path}, options));
  ASSERT_EQ(all.time.size(), 17u);
  EXPECT_EQ(all.time.front(), kStartNs + 130 * kMs);
  EXPECT_EQ(all.time.back(), kStartNs + 290 * kMs);
  EXPECT_EQ(all.x.front(), 13);
  EXPECT_EQ(all.info.firstNs, all.time.front());
}

// Two logs of a recording folder: 30 s, a gap of 20 s, 20 s, the clock
// going back 15 s and stuck for 40 records, 10 s more; the second log on
// from the first after a usual step, for 20 s, and ten records 0.14 s apart
// (near enough to the usual step to spread a record over).
std::vector<std::string> SlicedLogs(const TempDir& dir) {
  LogFixture first;
  first.Records(kFixtureStart, 0, 300, Numbered).Records(kFixtureStart + 50, 0, 200, Numbered);
  // The stretch before ran to 70 s, so the times from 55 s on come a second time. They are not
  // later than the last delivered, and nothing more is delivered until the clock passes 70 s
  // again.
  first.Records(kFixtureStart + 55, 0, 100, Numbered);
  for (int r = 0; r < 40; ++r) first.Record(kFixtureStart + 65, 0, Numbered);
  // Starts one usual step after the time the clock stuck at, so these 99 records run to 75 s,
  // where the second log takes up.
  first.Records(kFixtureStart + 65, 10, 99, Numbered);
  LogFixture second;
  second.Records(kFixtureStart + 75, 0, 200, Numbered);
  for (int r = 0; r < 10; ++r) second.Record(kFixtureStart + 95 + r * 14 / 100, r * 14 % 100, Numbered);
  return {first.Write(dir, "r0001"), second.Write(dir, "r0002")};
}

// An ASSERT here leaves this function, not the calling test. The size checks stand before the
// loops because the indexing needs lists of equal length. Gaps and logs are compared field by
// field, so a new field is checked only once it is added here.
void ExpectSameReading(const AllSamples& got, const AllSamples& expected, const std::string& where) {
  ASSERT_EQ(got.time, expected.time) << where;
  ASSERT_EQ(got.x, expected.x) << where;
  ASSERT_EQ(got.y, expected.y) << where;
  ASSERT_EQ(got.z, expected.z) << where;
  const RecordingInfo& a = got.info;
  const RecordingInfo& b = expected.info;
  EXPECT_EQ(a.samples, b.samples) << where;
  EXPECT_EQ(a.firstNs, b.firstNs) << where;
  EXPECT_EQ(a.lastNs, b.lastNs) << where;
  EXPECT_EQ(a.recordIntervalNs, b.recordIntervalNs) << where;
  EXPECT_EQ(a.samplesSetAside, b.samplesSetAside) << where;
  EXPECT_EQ(a.setAsideBeforeGaps, b.setAsideBeforeGaps) << where;
  EXPECT_EQ(a.gapCount, b.gapCount) << where;
  EXPECT_EQ(a.gapNs, b.gapNs) << where;
  EXPECT_EQ(a.longestGapNs, b.longestGapNs) << where;
  ASSERT_EQ(a.gaps.size(), b.gaps.size()) << where;
  for (std::size_t i = 0; i < a.gaps.size(); ++i) {
    const Gap& g = a.gaps[i];
    const Gap& h = b.gaps[i];
    EXPECT_TRUE(g.sampleIndex == h.sampleIndex && g.endNs == h.endNs && g.resumeNs == h.resumeNs && g.log == h.log &&
                g.record == h.record && g.samplesSetAside == h.samplesSetAside)
        << where << ", gap " << i;
  }
  ASSERT_EQ(a.logs.size(), b.logs.size()) << where;
  for (std::size_t i = 0; i < a.logs.size(); ++i) {
    EXPECT_EQ(a.logs[i].records, b.logs[i].records) << where << ", log " << i;
    EXPECT_EQ(a.logs[i].firstSample, b.logs[i].firstSample) << where << ", log " << i;
    EXPECT_EQ(a.logs[i].samplesDelivered, b.logs[i].samplesDelivered) << where << ", log " << i;
  }
}

TEST(SampleReaderTest, ATimeRangeDecodesOnlyItsRecordsAndGivesWhatReadingEveryRecordGives) {
  TempDir dir;
  const std::vector<std::string> logs = SlicedLogs(dir);
  // The lowest 64-bit value marks a missing bound. It has to be tested for before use, since
  // multiplying it by kMs would overflow.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    std::int64_t fromMs, toMs;  // after the start; kNone for no bound
    std::uint64_t mostRecords;  // decoded, at most
    bool regular;
  };
  // Some rows traced: 12,340 ms is sample 4 of record 123. The last record starts at 96,260 ms,
  // and nine steps of 14 ms put its last sample at 96,386. The times from 56 to 58 s come twice,
  // in records 360 to 379 and, after the clock went back, in 510 to 529; a span over both is 170
  // records, within the 300 allowed.
  const Case cases[] = {
      {"within the first stretch", 12'340, 14'000, 20, true},
      {"one sample", 12'340, 12'341, 2, true},
      {"a record's last sample", 12'290, 12'291, 2, true},
      {"the last sample of a record 0.14 s long", 95'126, 95'127, 2, true},
      {"the recording's last sample, spread over the step before", 96'386, 96'387, 1, true},
      {"between two samples: none", 12'345, 12'349, 2, true},
      {"from before the first sample", -10'000, 1'000, 10, true},
      {"wholly before the first sample", -10'000, -5'000, 0, false},
      {"no start", kNone, 500, 5, true},
      {"starting inside the gap", 40'000, 52'000, 21, true},
      {"wholly inside the gap", 31'000, 49'000, 1, false},
      {"across the gap", 29'000, 51'000, 30, false},
      {"where the clock went back", 56'000, 58'000, 300, false},
      {"over the stuck clock", 64'000, 66'000, 300, false},
      {"across the two logs", 74'000, 76'000, 22, true},
      {"across the two logs, far", 60'000, 80'000, 500, false},
      {"after the last sample", 100'000, 200'000, 0, false},
      {"to the end", 90'000, kNone, 70, true},
  };
  for (const Case& c : cases) {
    ReaderOptions range;
    if (c.fromMs != kNone) range.fromNs = kStartNs + c.fromMs * kMs;
    if (c.toMs != kNone) range.toNs = kStartNs + c.toMs * kMs;
    ReaderOptions everyRecord = range;
    everyRecord.readEveryRecord = true;
    SampleReader sliced(logs, range);
    const std::optional<RecordSpan> span = sliced.RecordsOfTimeRange();
    ASSERT_TRUE(span.has_value()) << c.what;
    EXPECT_LE(span->end - span->first, c.mostRecords) << c.what;
    EXPECT_EQ(span->regular, c.regular) << c.what;
    // A reader told to read every record names no span, so its reading can serve as the reference
    // for the sliced ones.
    EXPECT_FALSE(SampleReader(logs, everyRecord).RecordsOfTimeRange().has_value()) << c.what;
    const AllSamples expected = ReadAll(SampleReader(logs, everyRecord));
    ExpectSameReading(ReadAll(std::move(sliced)), expected, c.what);
    ExpectSameReading(ReadAll(SampleReader(logs, range), 4096), expected, std::string(c.what) + ", large reads");
    // The times read in parts on threads, the parts' edges falling on the
    // gap, in the stuck clock, at the logs' boundary and elsewhere.
    for (const unsigned threads : {2u, 3u, 4u, 6u, 7u, 16u, 2000u}) {
      const std::string where = std::string(c.what) + ", " + std::to_string(threads) + " threads";
      ReaderOptions onThreads = range;
      // The two logs hold 739 and 210 records, so 2000 threads are more than the 949 records to
      // share out; the span and the samples have to come out the same even then.
      onThreads.timeScanThreads = threads;
      SampleReader reader(logs, onThreads);
      const std::optional<RecordSpan> found = reader.RecordsOfTimeRange();
      ASSERT_TRUE(found.has_value()) << where;
      EXPECT_TRUE(found->first == span->first && found->end == span->end && found->regular == span->regular) << where;
      ExpectSameReading(ReadAll(std::move(reader), 4096), expected, where);
    }
  }
}

// The samples of the whole recording whose times lie in [from, to).
AllSamples WholeReadKeptTo(const std::vector<std::string>& logs, std::int64_t fromNs, std::int64_t toNs) {
  // The reference is cut from a read without bounds, so it does not depend on the code that finds
  // a range.
  const AllSamples whole = ReadAll(SampleReader(logs), 4096);
  AllSamples kept;
  for (std::size_t i = 0; i < whole.time.size(); ++i) {
    if (whole.time[i] < fromNs || whole.time[i] >= toNs) continue;
    kept.time.push_back(whole.time[i]);
    kept.x.push_back(whole.x[i]);
    kept.y.push_back(whole.y[i]);
    kept.z.push_back(whole.z[i]);
  }
  return kept;
}

TEST(SampleReaderTest, ATimeRangeIsTheWholeReadKeptToTheRange) {
  TempDir dir;
  // Logs out of order (the second hour first), a clock that goes back an
  // hour and runs on, one that sticks and resumes, and damaged records.
  LogFixture later, earlier, back;
  later.Records(kFixtureStart + 3600, 0, 600, Numbered);
  // The log before was delivered up to 3,660 s, so this hour's samples are not after it and are
  // set aside. Record 300 claims 2099 and has to be set aside too: a time taken from it would put
  // everything that follows in the past.
  earlier.Records(kFixtureStart, 0, 600, Numbered).DamageTime(300, "99", 12);
  back.Records(kFixtureStart + 7200, 0, 300, Numbered).Records(kFixtureStart + 3630, 0, 600, Numbered);
  for (int r = 0; r < 50; ++r) back.Record(kFixtureStart + 3690, 0, Numbered);
  // Before record 950 come 300 + 600 + 50 records, so it is the first one after the stuck clock.
  // The resumption thus begins with a date that is not real, and the next good record is at
  // 7,300.1 s.
  back.Records(kFixtureStart + 7300, 0, 100, Numbered).DamageTime(950, "32", 8);
  const std::vector<std::string> logs{later.Write(dir, "r0001"), earlier.Write(dir, "r0002"), back.Write(dir, "r0003")};
  struct Case {
    const char* what;
    std::int64_t fromSecond, toSecond;  // after the start
  };
  const Case cases[] = {
      {"the hour that came second, all set aside", 0, 60},
      {"across both hours", 30, 3630},
      {"the first hour's log", 3590, 3700},
      {"where the clock went back", 3620, 3700},
      {"after the clock came back", 7200, 7400},
      {"the stuck clock and its resumption", 3689, 7305},
  };
  for (const Case& c : cases) {
    const std::int64_t from = kStartNs + c.fromSecond * kNanosPerSecond, to = kStartNs + c.toSecond * kNanosPerSecond;
    const AllSamples expected = WholeReadKeptTo(logs, from, to);
    for (const bool everyRecord : {false, true}) {
      for (const unsigned threads : {1u, 3u}) {
        ReaderOptions range;
        range.fromNs = from;
        range.toNs = to;
        range.readEveryRecord = everyRecord;
        range.timeScanThreads = threads;
        const AllSamples got = ReadAll(SampleReader(logs, range), 4096);
        const std::string where =
            std::string(c.what) + (everyRecord ? ", every record" : "") + ", " + std::to_string(threads) + " threads";
        // x carries the record and sample number within its log, so a shifted sample shows even
        // where the times agree.
        EXPECT_EQ(got.time, expected.time) << where;
        EXPECT_EQ(got.x, expected.x) << where;
      }
    }
  }
}

// The gaps come before samples 20 and 40. In full blocks of 16 these lie in the blocks starting at
// 16 and 32. The list compared at the end also shows that neither gap is lost or given twice.
TEST(SampleReaderTest, BlocksCarryTheGapsThatFallInThem) {
  TempDir dir;
  LogFixture log;
  log.Records(kFixtureStart, 0, 2, Numbered).Records(kFixtureStart + 10, 0, 2, Numbered);
  log.Records(kFixtureStart + 20, 0, 2, Numbered);
  SampleReader reader({log.Write(dir, "r0001")});
  std::vector<std::uint64_t> gapsSeen;
  reader.ForEachBlock(16, [&](const SampleBlock& block) {
    for (const Gap& gap : block.gaps) {
      EXPECT_GE(gap.sampleIndex, block.firstIndex);
      EXPECT_LT(gap.sampleIndex, block.firstIndex + block.Size());
      gapsSeen.push_back(gap.sampleIndex);
    }
  });
  EXPECT_EQ(gapsSeen, (std::vector<std::uint64_t>{20, 40}));
}

// One record offers no step to measure, so its ten samples are put 10 ms apart: nine steps, 90 ms.
TEST(SampleReaderTest, ARecordingOfOneRecordTakesTheUsualHundredHertz) {
  TempDir dir;
  const AllSamples all =
      ReadAll(SampleReader({LogFixture().Record(kFixtureStart, 0, Constant(1, 2, 3)).Write(dir, "r0001")}));
  ASSERT_EQ(all.time.size(), 10u);
  EXPECT_EQ(all.time[9] - all.time[0], 90 * kMs);
}

struct FailureCase {
  const char* name;
  std::size_t size;  // bytes of the log; 0 for no file at all
  ErrorKind kind;
};

class SampleReaderFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The constructor itself has to throw, before a sample is asked for. FAIL throws nothing here: it
// records the failure and returns from the test, so the handler below does not hide it.
TEST_P(SampleReaderFailureTest, SaysWhyALogCannotBeRead) {
  TempDir dir;
  const std::string path = dir.File("r0001");
  if (GetParam().size > 0) testing::WriteFile(path, testing::PatternLog(GetParam().size));
  try {
    SampleReader reader(std::vector<std::string>{path});
    FAIL() << "no error";
  } catch (const AnalysisError& error) {
    EXPECT_EQ(error.Kind(), GetParam().kind);
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

// 512 bytes are refused as unusable, while the 600 bytes of the next test open without an error
// and give nothing: lacking a whole record is not in itself a failure.
INSTANTIATE_TEST_SUITE_P(Logs, SampleReaderFailureTest,
                         ::testing::Values(FailureCase{"Missing", 0, ErrorKind::kMissingInput},
                                           FailureCase{"HeaderOnly", 512, ErrorKind::kUnusableData}),
                         [](const auto& test) { return test.param.name; });

TEST(SampleReaderTest, ALogWithoutAWholeRecordGivesNoSamples) {
  TempDir dir;
  const std::string path = dir.File("r0001");
  testing::WriteFile(path, testing::PatternLog(600));
  const AllSamples all = ReadAll(SampleReader({path}));
  EXPECT_TRUE(all.time.empty());
}

}  // namespace
}  // namespace varnstead::analysis
