/*
 * Checks an account of a recording from both ends: how a reader's info becomes one, and how it is
 * put into words. The notes tests fill an account by hand with logs passed over, samples set aside
 * and a refused calibration, then compare the single line it gives. That line is empty when there
 * is no fault to tell of, and FaultMet has to agree with it. The last test starts from a
 * RecordingInfo and checks units, order of reasons and what a reader leaves unset.
 */
#include "analysis/reading/recording_account.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace varnstead::analysis {
namespace {

TEST(RecordingAccountTest, CountsAreGroupedByThousands) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1501, "1,501"}, {1234567, "1,234,567"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(GroupedCount(count), text);
}

struct NotesCase {
  const char* name;
  std::size_t passedOver;                      // logs r0101, r0102, ... each "cut short"
  std::vector<SetAsideSamples> setAside;       // by reason
  bool fitRefused;
  const char* notes;
};

class RecordingAccountNotesTest : public ::testing::TestWithParam<NotesCase> {};

TEST_P(RecordingAccountNotesTest, NameWhatWasPassedOverOrSetAsideInOneStableLine) {
  const NotesCase& c = GetParam();
  RecordingAccount account;
  for (std::size_t i = 0; i < c.passedOver; ++i) {
    // Gives r0101, r0102 and so on: one zero goes before 101 + i, which keeps the name at four
    // digits up to i = 898.
    account.logsPassedOver.push_back({"r" + std::to_string(101 + i).insert(0, "0"), "cut short"});
  }
  // A reason may come twice in a case and has to be added to its earlier entry: 1,000 and 500
  // samples of one reason give 1,500.
  for (const SetAsideSamples& part : c.setAside) AddSetAside(account, part.reason, part.samples);
  if (c.fitRefused) {
    account.calibration.source = CalibrationSource::kNone;
    account.calibration.whyNotUsed = "fit error 46.5 mg after";
  }
  EXPECT_EQ(account.Notes(), c.notes);
  EXPECT_EQ(account.FaultMet(), std::string(c.notes) != "");
}

// With one reason the total stands alone; with two, each also carries its own count, as in 1,501 =
// 1,500 + 1.
INSTANTIATE_TEST_SUITE_P(
    Faults, RecordingAccountNotesTest,
    ::testing::Values(
        NotesCase{"Nothing", 0, {}, false, ""},
        NotesCase{"NoSamplesForAReasonAreNoFault", 0, {{"clock went back", 0}}, false, ""},
        NotesCase{"OneLogPassedOver", 1, {}, false, "1 log passed over (r0101: cut short)"},
        NotesCase{"TenNamedAndTheRestCounted", 12, {}, false,
                  "12 logs passed over (r0101: cut short; r0102: cut short; r0103: cut short; r0104: cut short; "
                  "r0105: cut short; r0106: cut short; r0107: cut short; r0108: cut short; r0109: cut short; "
                  "r0110: cut short; and 2 more)"},
        NotesCase{"OneReason", 0, {{"clock went back", 1501}}, false, "1,501 samples set aside (clock went back)"},
        NotesCase{"OneSample", 0, {{"clock went back", 1}}, false, "1 sample set aside (clock went back)"},
        NotesCase{"ReasonsCountedEachAndAddedOnce", 0,
                  {{"clock went back", 1000}, {kCrowdedOut, 1}, {"clock went back", 500}}, false,
                  "1,501 samples set aside (clock went back: 1,500; closer together than the rate allows: 1)"},
        NotesCase{"AFitRefused", 0, {}, true, "calibration from the data not used (fit error 46.5 mg after)"},
        NotesCase{"AllInTheirOrder", 1, {{"clock went back", 10}}, true,
                  "1 log passed over (r0101: cut short); 10 samples set aside (clock went back); "
                  "calibration from the data not used (fit error 46.5 mg after)"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RecordingAccountTest, TheReadingsGapsAndSamplesSetAsideAreItsAccount) {
  RecordingInfo info;
  info.logs = {{"a/r0001", 10, 0, 100}, {"a/r0002", 10, 100, 90}};
  info.sampleRateHz = 25;
  info.gapCount = 3;
  // Multiplies before dividing: 3 / 2 in whole numbers would lose the half hour expected below.
  info.gapNs = 3 * kNanosPerHour / 2;
  info.longestGapNs = kNanosPerHour;
  info.setAside = {.clockBack = 10, .timeOutOfSequence = 20, .timeNotReal = 0};
  info.samplesSetAside = info.setAside.Total();
  const RecordingAccount account = AccountOfReading(info);
  EXPECT_EQ(account.logsRead, (std::vector<std::string>{"a/r0001", "a/r0002"}));
  EXPECT_EQ(account.sampleRateHz, 25);
  EXPECT_EQ(account.gapCount, 3u);
  EXPECT_EQ(account.gapHours, 1.5);
  EXPECT_EQ(account.longestGapHours, 1);
  EXPECT_EQ(account.samplesSetAside, 30u);
  ASSERT_EQ(account.setAside.size(), 2u);  // no reason without samples
  // Time out of sequence comes before the clock going back, the reverse of the order in which
  // info.setAside names them.
  EXPECT_EQ(account.setAside[0].reason, kRecordTimeOutOfSequence);
  EXPECT_EQ(account.setAside[0].samples, 20u);
  EXPECT_EQ(account.setAside[1].reason, kClockWentBack);
  EXPECT_EQ(account.setAside[1].samples, 10u);
  // NaN equals nothing, itself included, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(account.nonwearHours));  // not looked for by a reader
  EXPECT_EQ(account.calibration.Text(), "device");
}

}  // namespace
}  // namespace varnstead::analysis
