// The recording start scan over folders that are large, hold names as long
// as the platform allows, or hold entries that are no logs at all: the scan
// finishes, in name order, with every descriptor closed.
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "discovery/recording_start_scan.hpp"
#include "format/recording_start.hpp"
#include "fault_harness.hpp"
#include "platform/directory_listing.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::testing {
namespace {

using Varnstead::Engine;

constexpr std::int64_t kPlausibleStart = 1'433'145'600;  // 2015-06-01T08:00:00Z
constexpr std::int64_t kRefusedYear = 1'370'073'600;     // 2013-06-01: the header year is refused

void WriteHeader(const std::string& path, std::int64_t startTime) {
  const auto header = samples::MakeLogHeader(startTime);
  WriteFile(path, Bytes(header.begin(), header.end()));
}

std::int32_t ScanInChild(const std::string& pattern, std::chrono::seconds deadline) {
  const std::optional<ChildResult> child = RunInChild(
      [&] {
        const std::int32_t start = Engine::DetermineIdentifier(pattern);
        Bytes bytes(sizeof start);
        std::memcpy(bytes.data(), &start, sizeof start);
        return bytes;
      },
      deadline);
  if (!child || child->bytes.size() != sizeof(std::int32_t)) {
    ADD_FAILURE() << "the scan did not finish within the deadline, or crashed";
    return 0;
  }
  EXPECT_TRUE(child->descriptorsKept) << "the scan left a descriptor open";
  std::int32_t start = 0;
  std::memcpy(&start, child->bytes.data(), sizeof start);
  return start;
}

// Ten thousand logs whose headers give no start, and, last in name order, one
// under a name of the platform's greatest length that gives one: the scan
// reads them all and finds it.
TEST(LargeFolder, TenThousandEntriesAndANameAtTheNameLimit) {
  TempDir dir;
  char name[16];
  for (int i = 0; i < 10'000; ++i) {
    std::snprintf(name, sizeof name, "r%05d", i);
    WriteHeader(dir.File(name), kRefusedYear);
  }
  WriteHeader(dir.File("r" + std::string(NAME_MAX - 1, 'z')), kPlausibleStart);
  EXPECT_EQ(ScanInChild((dir.Path() / "*").string(), std::chrono::seconds(120)), kPlausibleStart);
}

// A pattern whose name part is a long run of "*" matches what one "*" does,
// and its length is paid once, not once for every entry of a large folder.
TEST(LargeFolder, ALongRunOfStarsOverTenThousandEntries) {
  TempDir dir;
  char name[16];
  for (int i = 0; i < 10'000; ++i) {
    std::snprintf(name, sizeof name, "x%05d", i);
    WriteFile(dir.File(name), {});
  }
  WriteHeader(dir.File("r-the-only-log"), kPlausibleStart);
  const std::string stars(std::size_t{1} << 20, '*');
  EXPECT_EQ(ScanInChild(dir.File(stars + "g"), std::chrono::seconds(10)), kPlausibleStart);
}

// Entries whose names begin with "r" but that are no logs are passed over.
TEST(LargeFolder, EntriesThatAreNoLogsArePassedOver) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("r-folder"));
  ASSERT_EQ(::mkfifo(dir.File("r-fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("r-dangling"));
  std::filesystem::create_symlink(dir.File("r-loop-b"), dir.File("r-loop-a"));
  std::filesystem::create_symlink(dir.File("r-loop-a"), dir.File("r-loop-b"));
  std::filesystem::create_symlink("/dev/zero", dir.File("r-device"));
  std::filesystem::create_symlink("/dev/urandom", dir.File("r-random"));
  WriteFile(dir.File("r-empty"), {});
  const std::string pattern = (dir.Path() / "*").string();
  EXPECT_EQ(ScanInChild(pattern, std::chrono::seconds(10)), format::kNoRecordingStart);
  WriteHeader(dir.File("r-z-the-only-log"), kPlausibleStart);
  EXPECT_EQ(ScanInChild(pattern, std::chrono::seconds(10)), kPlausibleStart);
}

std::u16string Widened(const std::string& text) { return platform::WidenSearchPattern(text); }

// Entries removed by another program while the scan runs: the listing still
// names them, their open fails, and the scan goes on with the next name.
TEST(ChangingFolder, EntriesRemovedWhileTheScanRunsArePassedOver) {
  TempDir dir;
  char name[16];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(name, sizeof name, "r%04d", i);
    WriteHeader(dir.File(name), i == 500 ? kPlausibleStart : i == 900 ? kPlausibleStart + 60 : kRefusedYear);
  }
  const std::u16string removedFirst = Widened(dir.File("r0500"));
  int opens = 0;
  const discovery::WideFileOpener removingOpener = [&](const std::u16string& path) {
    ++opens;
    if (path == removedFirst) {
      // The log that would end the scan, and a hundred after it, vanish.
      for (int i = 500; i < 600; ++i) {
        std::snprintf(name, sizeof name, "r%04d", i);
        std::filesystem::remove(dir.File(name));
      }
    }
    return platform::InputFile::OpenWide(path);
  };
  const int descriptors = OpenDescriptorCount();
  EXPECT_EQ(discovery::ScanRecordingStart(Widened((dir.Path() / "*").string()), kPlausibleStart + 3600,
                                          platform::ListDirectory, removingOpener),
            kPlausibleStart + 60);
  EXPECT_EQ(opens, 901);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(ChangingFolder, FolderRemovedAfterItWasListedGivesNoStart) {
  TempDir dir;
  char name[16];
  for (int i = 0; i < 10'000; ++i) {
    std::snprintf(name, sizeof name, "r%05d", i);
    WriteHeader(dir.File(name), kPlausibleStart);
  }
  const platform::DirectoryLister listThenRemove = [&](const std::u16string& pattern) {
    std::vector<std::u16string> names = platform::ListDirectory(pattern);
    std::filesystem::remove_all(dir.Path());
    return names;
  };
  const int descriptors = OpenDescriptorCount();
  EXPECT_EQ(discovery::ScanRecordingStart(Widened((dir.Path() / "*").string()), kPlausibleStart + 3600,
                                          listThenRemove, platform::InputFile::OpenWide),
            format::kNoRecordingStart);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace varnstead::testing
