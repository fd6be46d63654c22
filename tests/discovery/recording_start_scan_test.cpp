/*
 * Checks how a recording's start time is found from the headers of its logs. Most tests write logs
 * into a temporary folder through Recording, scan it with a fixed clock, and compare both the time
 * found and the list of files opened, since reading too many logs counts as a failure too. Others
 * replace the directory lister or the opener with lambdas to control names and order, or inspect
 * the per-log account behind the result. The last tests go through the exported
 * DetermineIdentifier, which takes no clock.
 */
#include "discovery/recording_start_scan.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "format/recording_start.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::discovery {
namespace {

using format::kNoRecordingStart;

using testing::Bytes;
using testing::TempDir;
using testing::WriteFile;

std::int64_t Utc(int year, unsigned month, unsigned day, int hour = 0) {
  using namespace std::chrono;
  // A sys_days value counts whole days from 1970-01-01, so its count times 86400 gives seconds.
  // Utc(2014, 1, 1) is day 16071, hence 1'388'534'400. The 64-bit factor keeps dates after 2038
  // from overflowing.
  const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return date.time_since_epoch().count() * std::int64_t{86400} + hour * 3600;
}

// The fixed clock is the upper bound of the plausible range; the lower one is 2014-01-01. Both
// June times lie between them and can end a scan.
const std::int64_t kNow = Utc(2020, 1, 1);
const std::int64_t kJune2015 = Utc(2015, 6, 1, 8);
const std::int64_t kJune2014 = Utc(2014, 6, 1, 8);
// Below the floor of 2014, so a log with this time lowers the minimum without ending the scan.
// Tests use it to force every log to be read.
const std::int64_t kJanuary2010 = Utc(2010, 1, 1);
// 2038-01-19T03:14:08Z and later no longer fit a signed 32-bit count.
const std::int64_t kPast2038 = std::int64_t{2'147'483'647} + 86'400;

std::u16string Widen(const std::string& narrow) { return platform::WidenSearchPattern(narrow); }

std::string Narrow(const std::u16string& wide) { return platform::NarrowPath(wide); }

// A folder of logs made by the test, scanned with a fixed clock; every open
// the scan asks for is recorded by entry name, in order, whether it works
// or not.
class Recording {
 public:
  void Log(const std::string& name, std::int64_t startTime) {
    const auto header = samples::MakeLogHeader(startTime);
    WriteFile(dir_.File(name), Bytes(header.begin(), header.end()));
  }
  // A log whose header holds no start time (year digits 13).
  void LogWithoutTime(const std::string& name) { Log(name, Utc(2013, 5, 5)); }
  void File(const std::string& name, const Bytes& bytes) { WriteFile(dir_.File(name), bytes); }
  void Folder(const std::string& name) { std::filesystem::create_directory(dir_.File(name)); }
  // False where the platform keeps no FIFOs in folders.
  bool Fifo(const std::string& name) { return testing::MakeFifo(dir_.File(name)); }

  std::string Pattern(const std::string& namePattern = "*") const { return dir_.File(namePattern); }
  std::string Folder() const { return dir_.Path().string(); }

  // Uses the platform's own listing but records each open. Names add up in opened over repeated
  // scans, so a test that scans twice must clear it in between.
  std::int32_t Scan(std::int64_t now = kNow, const std::string& namePattern = "*") {
    return ScanRecordingStart(Widen(Pattern(namePattern)), now, platform::ListDirectory, CountingOpener());
  }

  WideFileOpener CountingOpener() {
    // The lambda holds this, so the opener must not outlive its Recording. The name is noted
    // before the open is tried; otherwise folders and FIFOs that are refused would be missing from
    // the list.
    return [this](const std::u16string& path) {
      opened.push_back(std::filesystem::path(Narrow(path)).filename().string());
      return platform::InputFile::OpenWide(path);
    };
  }

  std::vector<std::string> opened;

 private:
  TempDir dir_;
};

using Names = std::vector<std::string>;

TEST(RecordingStartScan, StopsAtTheFirstPlausibleLog) {
  Recording recording;
  recording.Log("r0001", kJune2015);
  recording.Log("r0002", kJune2014);  // earlier, but never read
  // The result is the minimum of the logs read, not of the folder: June 2014 in r0002 is smaller
  // but comes after the stop.
  EXPECT_EQ(recording.Scan(), kJune2015);
  EXPECT_EQ(recording.opened, Names{"r0001"});
}

TEST(RecordingStartScan, AnEarlyLogMakesTheScanReadEverything) {
  Recording recording;
  recording.Log("r0001", kJanuary2010);
  recording.Log("r0002", kJune2014);
  recording.Log("r0003", Utc(2012, 1, 1));
  EXPECT_EQ(recording.Scan(), kJanuary2010);
  // June 2014 in r0002 is plausible by itself, yet r0003 is read as well. The stop looks at the
  // smallest time so far, which stays at January 2010.
  EXPECT_EQ(recording.opened, (Names{"r0001", "r0002", "r0003"}));
}

// Both bounds of the plausible range are strict: a first log at the floor or
// at now is kept in the minimum but does not end the scan.
struct BoundaryCase {
  std::int64_t firstStart;
  std::int64_t expected;
  // Tells a stop at the first log (1) from a scan that went on to r0002 (2), which the returned
  // time alone cannot show for the floor case.
  std::size_t logsRead;
};

TEST(RecordingStartScan, PlausibleRangeExcludesBothBounds) {
  const BoundaryCase cases[] = {
      {1'388'534'400, 1'388'534'400, 2},  // exactly 2014-01-01T00:00:00Z
      {1'388'534'401, 1'388'534'401, 1},
      {kNow, kJune2015, 2},  // a later log with a smaller time replaces it
      {kNow - 1, kNow - 1, 1},
      {kNow + 1, kJune2015, 2},
  };
  for (const BoundaryCase& c : cases) {
    Recording recording;
    recording.Log("r0001", c.firstStart);
    recording.Log("r0002", kJune2015);
    EXPECT_EQ(recording.Scan(), c.expected) << c.firstStart;
    EXPECT_EQ(recording.opened.size(), c.logsRead) << c.firstStart;
  }
}

TEST(RecordingStartScan, OnlyNamesStartingWithLowerCaseRAreRead) {
  Recording recording;
  recording.Log("R0001", kJune2015);
  recording.Log("data.bin", kJune2015);
  recording.Folder("logs");
  EXPECT_EQ(recording.Scan(), kNoRecordingStart);
  // An empty list shows that names are sorted out before any open, not after a failed read.
  EXPECT_TRUE(recording.opened.empty());
}

TEST(RecordingStartScan, UnreadableEntriesAndLogsWithoutTimeArePassedOver) {
  Recording recording;
  recording.LogWithoutTime("r0001");
  const bool fifo = recording.Fifo("r_fifo");  // refused without waiting for a writer
  recording.Folder("r_old");
  recording.Log("rz", kJune2015);
  EXPECT_EQ(recording.Scan(), kJune2015);
  // Name order puts "_" (0x5F) after the digits and before "z" (0x7A), so the FIFO and the folder
  // are both tried before the one log that has a time.
  const Names withFifo{"r0001", "r_fifo", "r_old", "rz"};
  const Names withoutFifo{"r0001", "r_old", "rz"};
  EXPECT_EQ(recording.opened, fifo ? withFifo : withoutFifo);
}

TEST(RecordingStartScan, ReadsInOrderOfCodeUnitsNotNumbers) {
  Recording recording;
  // January 2010 never ends the scan, so all three names show up in opened. "r1" is a prefix of
  // "r10" and comes first; "r9" is last because "9" is greater than "1".
  for (const char* name : {"r9", "r10", "r1"}) recording.Log(name, kJanuary2010);
  recording.Scan();
  EXPECT_EQ(recording.opened, (Names{"r1", "r10", "r9"}));
}

TEST(RecordingStartScan, MissingFolderGivesNoStart) {
  Recording recording;
  EXPECT_EQ(recording.Scan(kNow, "missing/*"), kNoRecordingStart);
  EXPECT_TRUE(recording.opened.empty());
}

TEST(RecordingStartScan, PatternWhosePrefixEndsInTheR) {
  Recording recording;
  recording.Log("r0001", kJune2015);
  EXPECT_EQ(recording.Scan(kNow, "r*"), kNoRecordingStart);
  // Entry names are appended to whatever stands before the "*". Here that is the folder plus "r",
  // so r0001 is looked for as rr0001, which does not exist.
  EXPECT_EQ(recording.opened, Names{"rr0001"});
}

TEST(RecordingStartScan, TimesWhoseLowBitsAreNotPositiveDoNotCount) {
  Recording recording;
  // 2099-12-31T23:00:00Z is 4'102'441'200 seconds; read as a signed 32-bit number that is
  // -192'526'096. The log is passed over and the scan goes on to r0002.
  recording.Log("r0001", Utc(2099, 12, 31, 23));  // low 32 bits negative
  recording.Log("r0002", kJune2015);
  EXPECT_EQ(recording.Scan(), kJune2015);
  EXPECT_EQ(recording.opened.size(), 2u);
}

// The device's header field lies between the first backslash and the first
// comma; these put it at the very end of the 512 bytes that are read.
Bytes HeaderEndingInField(std::size_t commaAt) {
  const std::string field = "abcd150601T080000abcdefghijklmn";
  Bytes log(600, 'x');
  // The field has 31 characters. With the comma at 511 the backslash lands at 479 and the field
  // fills 480 to 510. commaAt must be at least 32 and below 600 to stay inside the log.
  log[commaAt - field.size() - 1] = '\\';
  std::copy(field.begin(), field.end(), log.begin() + static_cast<std::ptrdiff_t>(commaAt - field.size()));
  log[commaAt] = ',';
  return log;
}

TEST(RecordingStartScan, HeaderWithoutNulIsAllFiveHundredTwelveBytes) {
  Recording recording;
  recording.File("r0001", HeaderEndingInField(511));
  EXPECT_EQ(recording.Scan(), kJune2015);

  Recording beyond;  // the comma is the 513th byte, never read
  beyond.File("r0001", HeaderEndingInField(512));
  EXPECT_EQ(beyond.Scan(), kNoRecordingStart);
}

TEST(RecordingStartScan, ShortLogGivesOnlyItsOwnBytes) {
  Recording recording;
  const std::string text = "X\\abcd150601T080000abcdefghijklmn,";
  recording.File("r0001", Bytes(text.begin(), text.end()));
  EXPECT_EQ(recording.Scan(), kJune2015);

  // Without its comma the short log has no field, even right after a log
  // whose header is full of commas.
  Recording afterCommas;
  afterCommas.File("r0001", Bytes(512, ','));
  // Drops the final comma. Bytes left over from the first log would supply one and turn this text
  // into a valid field.
  afterCommas.File("r0002", Bytes(text.begin(), text.end() - 1));
  EXPECT_EQ(afterCommas.Scan(), kNoRecordingStart);
  EXPECT_EQ(afterCommas.opened.size(), 2u);
}

TEST(RecordingStartScan, HeaderTextEndsAtTheFirstNul) {
  Recording recording;
  std::string text = "X\\abcd150601T080000abcdefghijklmn,";
  // Index 10 lies inside the date, so the text ends after "X\abcd1506" and the comma behind the
  // NUL must not be seen. The string keeps its length, so the bytes after the NUL still reach the
  // file.
  text[10] = '\0';
  recording.File("r0001", Bytes(text.begin(), text.end()));
  EXPECT_EQ(recording.Scan(), kNoRecordingStart);
}

TEST(RecordingStartScan, PastTwentyThirtyEightAFoundTimeIsStillRequired) {
  Recording recording;
  recording.LogWithoutTime("r0001");
  recording.Log("r0002", kJune2015);
  recording.Log("r0003", kJune2014);
  // With this clock every signed 32-bit time lies before now, so the upper bound holds nothing
  // back. A log without a time must still not end the scan; r0002 does, and r0003 stays unread.
  EXPECT_EQ(recording.Scan(kPast2038), kJune2015);
  EXPECT_EQ(recording.opened, (Names{"r0001", "r0002"}));

  Recording empty;
  empty.LogWithoutTime("r0001");
  empty.LogWithoutTime("r0002");
  EXPECT_EQ(empty.Scan(kPast2038), kNoRecordingStart);
  EXPECT_EQ(empty.opened.size(), 2u);
}

// The listing in any order, with "." and "..", and a folder of many logs
// whose first one is plausible: one header is read.
TEST(RecordingStartScan, ManyLogsCostOneHeaderWhenTheFirstIsPlausible) {
  TempDir dir;
  const auto header = samples::MakeLogHeader(kJune2015);
  WriteFile(dir.File("r00000"), Bytes(header.begin(), header.end()));
  std::u16string listedPattern;
  const platform::DirectoryLister list = [&](const std::u16string& pattern) {
    listedPattern = pattern;
    // Neither the dot entries, the empty name nor the upper-case name may be opened, though all of
    // them sort before "r00000".
    std::vector<std::u16string> names{u".", u"..", u"", u"R00000"};
    // Listed from the highest number down, so the first log in name order comes last in the
    // listing. Only r00000 exists on disk; an attempt at any other would still appear in opened.
    for (int i = 9'999; i >= 0; --i) {
      char name[8];
      // Six characters and the terminating NUL take seven of the eight bytes.
      std::snprintf(name, sizeof name, "r%05d", i);
      names.push_back(Widen(name));
    }
    return names;
  };
  std::vector<std::u16string> opened;
  const WideFileOpener open = [&](const std::u16string& path) {
    opened.push_back(path);
    return platform::InputFile::OpenWide(path);
  };
  const std::u16string pattern = Widen(dir.File("*"));
  EXPECT_EQ(ScanRecordingStart(pattern, kNow, list, open), kJune2015);
  EXPECT_EQ(listedPattern, pattern);
  EXPECT_EQ(opened, std::vector<std::u16string>{Widen(dir.File("r00000"))});
}

TEST(RecordingStartScan, SortsByUnsignedCodeUnits) {
  const platform::DirectoryLister list = [](const std::u16string&) {
    // As a signed 16-bit value 0xFFFF would be -1 and sort before "z"; as an unsigned code unit it
    // must come last. The bare "r" is a prefix of the others and comes first.
    return std::vector<std::u16string>{u"r\xFFFF", u"r\x0100", u"rz", u"r"};
  };
  std::vector<std::u16string> opened;
  const WideFileOpener open = [&](const std::u16string& path) {
    opened.push_back(path);
    // Refusing every open keeps the scan from finding a time, so it tries all four names and shows
    // their full order.
    return std::optional<platform::InputFile>{};
  };
  EXPECT_EQ(ScanRecordingStart(u"d\\*", kNow, list, open), kNoRecordingStart);
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"d\\r", u"d\\rz", u"d\\r\x0100", u"d\\r\xFFFF"}));
}

// What the account of each entry says, for the scan proper and for one that
// reads on past its stop to show every header.
struct AccountedLog {
  std::string name;
  // True when the log counted towards the result. It is independent of opened: a folder is read by
  // the scan but not opened, and a log after the stop can be opened without being read by the
  // scan.
  bool readByScan;
  bool opened;
  format::StartTimeVerdict verdict;
  std::int64_t seconds;
};

std::vector<AccountedLog> Accounted(const ScanAccount& account) {
  std::vector<AccountedLog> logs;
  for (const ScannedLog& log : account.logs) {
    // Leaves out the path, which depends on the temporary folder, so that expected values can be
    // written as constants.
    logs.push_back({Narrow(log.name), log.readByScan, log.opened, log.start.verdict, log.start.seconds});
  }
  return logs;
}

bool operator==(const AccountedLog& a, const AccountedLog& b) {
  return a.name == b.name && a.readByScan == b.readByScan && a.opened == b.opened && a.verdict == b.verdict &&
         a.seconds == b.seconds;
}

// GoogleTest finds this by argument-dependent lookup and uses it to show mismatching entries. The
// verdict is cast because a scoped enum has no stream output.
void PrintTo(const AccountedLog& log, std::ostream* out) {
  *out << log.name << (log.readByScan ? " read" : " unread") << (log.opened ? " opened " : " unopened ")
       << static_cast<int>(log.verdict) << " " << log.seconds;
}

TEST(ScanAccount, SaysWhatTheScanReadAndWhereItStopped) {
  Recording recording;
  recording.File("r0000", Bytes{'n', 'o', ' ', 'f', 'i', 'e', 'l', 'd'});
  recording.Folder("r0000_old");
  recording.Log("r0001", kJune2015);
  recording.Log("r0002", kJune2014);
  using enum format::StartTimeVerdict;
  const auto noField = AccountedLog{"r0000", true, true, kNoField, 0};
  const auto folder = AccountedLog{"r0000_old", true, false, kNoField, 0};
  const auto stop = AccountedLog{"r0001", true, true, kTime, kJune2015};

  const ScanAccount everyLog = AccountForScan(LocationOfPattern(Widen(recording.Pattern())), kNow,
                                              platform::ListDirectory, recording.CountingOpener(),
                                              ScanExtent::kEveryLog);
  // With kEveryLog the header of r0002 is opened and its time reported, but readByScan stays false
  // and its earlier time does not change recordingStart.
  EXPECT_EQ(Accounted(everyLog), (std::vector{noField, folder, stop, AccountedLog{"r0002", false, true, kTime, kJune2014}}));
  // An index into logs, counting entries that gave no time: r0000 is 0, r0000_old is 1 and r0001
  // is 2.
  EXPECT_EQ(everyLog.stoppedAfter, std::optional<std::size_t>{2});
  EXPECT_EQ(everyLog.recordingStart, kJune2015);

  // The opener appends to the same list, so without this the names of the first pass would stand
  // before those of the second.
  recording.opened.clear();
  const ScanAccount scan = AccountForScan(LocationOfPattern(Widen(recording.Pattern())), kNow,
                                          platform::ListDirectory, recording.CountingOpener(),
                                          ScanExtent::kUntilPlausible);
  // r0002 stays in the account though it was not opened, so the account lists the whole folder in
  // either extent.
  EXPECT_EQ(Accounted(scan), (std::vector{noField, folder, stop, AccountedLog{"r0002", false, false, kNoField, 0}}));
  EXPECT_EQ(scan.stoppedAfter, std::optional<std::size_t>{2});
  EXPECT_EQ(scan.recordingStart, kJune2015);
  EXPECT_EQ(recording.opened, (Names{"r0000", "r0000_old", "r0001"}));
}

TEST(ScanAccount, NoStopWhenNoTimeIsPlausible) {
  Recording recording;
  recording.Log("r0001", kJanuary2010);
  recording.Log("r0002", kJune2015);
  const ScanAccount account = AccountForScan(LocationOfPattern(Widen(recording.Pattern())), kNow,
                                             platform::ListDirectory, recording.CountingOpener(),
                                             ScanExtent::kEveryLog);
  // r0002 holds a plausible time, but the minimum remains January 2010, so no stop is recorded and
  // both logs count as read.
  EXPECT_FALSE(account.stoppedAfter.has_value());
  EXPECT_EQ(account.recordingStart, kJanuary2010);
  ASSERT_EQ(account.logs.size(), 2u);
  EXPECT_TRUE(account.logs[1].readByScan);
}

// Logs named one by one are read in the order given, not in name order, and
// a path that is no log is passed over as in a folder.
TEST(ScanLogs, ReadsTheGivenLogsInTheirOrderUntilPlausible) {
  Recording recording;
  recording.Log("r0001", kJune2014);
  recording.Log("r0002", kJune2015);
  recording.Log("r0003", kJanuary2010);
  const auto path = [&](const char* name) { return recording.Folder() + "/" + name; };
  const ScanAccount account = ScanLogs({path("missing"), path("r0002"), path("r0001"), path("r0003")},
                                       ScanExtent::kUntilPlausible);
  EXPECT_EQ(account.recordingStart, kJune2015);
  // The missing path keeps its place at index 0, so the stop at r0002 is index 1. In name order
  // r0001 would have ended the scan with June 2014.
  EXPECT_EQ(account.stoppedAfter, std::optional<std::size_t>{1});
  ASSERT_EQ(account.logs.size(), 4u);
  EXPECT_FALSE(account.logs[0].opened);
  EXPECT_FALSE(account.logs[2].readByScan);
  EXPECT_EQ(ScanLogs({path("r0003"), path("r0002")}, ScanExtent::kUntilPlausible).recordingStart, kJanuary2010);
}

// The exported pattern is cut at its first "*"; a folder given apart from its
// name pattern is taken whole, so a "*" in the folder's own path works.
TEST(ScanFolder, FolderWhosePathHoldsAStar) {
  TempDir dir;
  const std::string folder = dir.File("rec*1");
  std::error_code error;
  if (!std::filesystem::create_directory(folder, error)) GTEST_SKIP() << "no name here holds a \"*\"";
  const auto header = samples::MakeLogHeader(kJune2015);
  WriteFile(folder + "/r0001", Bytes(header.begin(), header.end()));
  // The cut falls inside the folder's own name, leaving a prefix that ends in "rec" instead of the
  // folder.
  EXPECT_EQ(Varnstead::Engine::DetermineIdentifier(folder + "/*"), kNoRecordingStart);
  const ScanAccount account = ScanFolder(folder, "*", ScanExtent::kUntilPlausible);
  EXPECT_EQ(account.recordingStart, kJune2015);
  ASSERT_EQ(account.logs.size(), 1u);
  EXPECT_EQ(Narrow(account.logs[0].path), folder + "/r0001");
  // A trailing slash on the folder is accepted, and "r*" finds r0001 here because the prefix is
  // the folder alone, without the "r".
  EXPECT_EQ(ScanFolder(folder + "/", "r*", ScanExtent::kUntilPlausible).recordingStart, kJune2015);
}

TEST(ScanLocation, FolderAndNamePatternApartOrInOnePattern) {
  const ScanLocation apart = LocationInFolder(Widen("a*b"), u"r*");
  // The expected value is built from FolderPrefix because the separator it adds is the platform's
  // choice. The "*" in the folder must survive in both the pattern and the prefix.
  EXPECT_EQ(apart.listingPattern, Widen(platform::NarrowPath(platform::FolderPrefix(u"a*b")) + "r*"));
  EXPECT_EQ(apart.pathPrefix, platform::FolderPrefix(u"a*b"));
  EXPECT_EQ(LocationInFolder(u"", u"*").pathPrefix, u"");
  const ScanLocation joined = LocationOfPattern(u"d\\r*");
  EXPECT_EQ(joined.listingPattern, u"d\\r*");
  EXPECT_EQ(joined.pathPrefix, u"d\\r");
}

TEST(DetermineIdentifier, ScansTheFolderWithTheRealClock) {
  TempDir dir;
  // A folder whose path holds bytes from 0x80 up is found and its logs open.
  const std::string folder = dir.File("caf\xE9");
  std::filesystem::create_directory(folder);
  const auto header = samples::MakeLogHeader(kJune2015);
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, "01"
  // would become part of the escape.
  WriteFile(folder + "/r\xE9" "01", Bytes(header.begin(), header.end()));
  EXPECT_EQ(Varnstead::Engine::DetermineIdentifier(folder + "/*"), kJune2015);
  EXPECT_EQ(Varnstead::Engine::DetermineIdentifier(dir.File("missing") + "/*"), kNoRecordingStart);
  EXPECT_EQ(Varnstead::Engine::DetermineIdentifier(""), kNoRecordingStart);
}

TEST(DetermineIdentifier, LeavesNoFileOpen) {
  TempDir dir;
  const auto header = samples::MakeLogHeader(kJanuary2010);
  // January 2010 lies below the floor, so all three logs are opened and a descriptor left behind
  // by any of them would show in the count.
  for (const char* name : {"r1", "r2", "r3"}) WriteFile(dir.File(name), Bytes(header.begin(), header.end()));
  const int before = testing::OpenDescriptorCount();
  EXPECT_EQ(Varnstead::Engine::DetermineIdentifier(dir.File("*")), kJanuary2010);
  EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace varnstead::discovery
