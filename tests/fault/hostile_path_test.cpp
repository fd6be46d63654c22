// Paths that name no usable log: each public call gives its failure result
// at once, keeps its count of open descriptors, and never blocks. Every call
// runs in a child process under a deadline, so a call that blocks on a FIFO
// or a device fails its test instead of stalling the run.
#include <climits>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fault_harness.hpp"
#include "format/recording_start.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.h"
#include "varnstead/engine.hpp"

namespace varnstead::testing {
namespace {

using Varnstead::DataLevel;
using Varnstead::Engine;

using format::kNoRecordingStart;

Bytes Prepare(const std::string& path, const std::string& companion, DataLevel level) {
  return Engine::PrepareData(path, companion, level, 0.0, 1.0, 0, -1, 100.0);
}

Bytes AsBytes(std::int32_t value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The call's result from a child process; fails the test when the child
// blocked, crashed or lost a descriptor.
Bytes InChild(const std::function<Bytes()>& call, const std::string& what) {
  const std::optional<ChildResult> child = RunInChild(call);
  if (!child) {
    ADD_FAILURE() << what << ": did not return within the deadline, or crashed";
    return {};
  }
  EXPECT_TRUE(child->descriptorsKept) << what << ": left a descriptor open";
  return child->bytes;
}

struct HostilePath {
  std::string label;
  std::string path;
};

class HostilePaths : public ::testing::Test {
 protected:
  HostilePaths() {
    WriteFile(log_, samples::MakeSampleLog({.startTime = 1'433'145'600, .wholeRecords = 3}));
    std::filesystem::create_directory(dir_.File("folder"));
    EXPECT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir_.File("nowhere"), dir_.File("dangling"));
    std::filesystem::create_symlink(dir_.File("loop-b"), dir_.File("loop-a"));
    std::filesystem::create_symlink(dir_.File("loop-a"), dir_.File("loop-b"));
    std::filesystem::create_symlink("/dev/zero", dir_.File("zero-device-link"));
  }

  std::vector<HostilePath> Paths() const {
    std::string beyondPathLimit = dir_.Path().string();
    while (beyondPathLimit.size() <= PATH_MAX) beyondPathLimit += "/.";
    beyondPathLimit += "/log";  // names the real log, by a path too long to open
    return {
        {"empty", ""},
        {"missing", dir_.File("missing")},
        {"missing, with spaces", dir_.File("a log with spaces")},
        {"missing, bytes from 0x80 up", dir_.File("log-\x80\xE9\xFF")},
        {"beyond the path limit", beyondPathLimit},
        {"name beyond the name limit", dir_.File(std::string(NAME_MAX + 1, 'r'))},
        {"folder", dir_.File("folder")},
        {"folder with trailing separator", dir_.File("folder") + "/"},
        {"FIFO without writer", dir_.File("fifo")},
        {"character device", "/dev/zero"},
        {"null device", "/dev/null"},
        {"random device", "/dev/urandom"},
        {"symbolic link to a device", dir_.File("zero-device-link")},
        {"dangling symbolic link", dir_.File("dangling")},
        {"symbolic link loop", dir_.File("loop-a")},
        {"log path with a trailing separator", log_ + "/"},
    };
  }

  TempDir dir_;
  std::string log_ = dir_.File("log");
};

TEST_F(HostilePaths, ConversionGivesAnEmptyResultAtEveryLevel) {
  for (const HostilePath& p : Paths()) {
    for (const DataLevel level : {DataLevel::Full, DataLevel::Compact, DataLevel{0}}) {
      const std::string what = p.label + " at level " + std::to_string(static_cast<int>(level));
      EXPECT_TRUE(InChild([&] { return Prepare(p.path, "", level); }, what).empty()) << what;
    }
  }
}

TEST_F(HostilePaths, PlainConversionGivesNoArray) {
  for (const HostilePath& p : Paths()) {
    for (const char mode : {'c', 'f'}) {
      const Bytes created = InChild(
          [&] {
            SAFEARRAY* array = ConvertData(p.path.c_str(), "", mode, 0);
            if (array != nullptr) SafeArrayDestroy(array);
            return Bytes{array != nullptr};
          },
          p.label);
      EXPECT_EQ(created, Bytes{false}) << p.label << ", mode " << mode;
    }
  }
}

TEST_F(HostilePaths, CompanionThatIsNoLogIsLeftOut) {
  const Bytes withoutCompanion = Prepare(log_, "", DataLevel::Compact);
  ASSERT_EQ(withoutCompanion.size(), 512u + 41 * 3);
  for (const HostilePath& p : Paths()) {
    EXPECT_EQ(InChild([&] { return Prepare(log_, p.path, DataLevel::Compact); }, p.label),
              withoutCompanion)
        << p.label;
  }
}

TEST_F(HostilePaths, SettingsProbeReturns) {
  for (const HostilePath& p : Paths()) {
    InChild([&] { Engine::ReadSettings(p.path); return Bytes{}; }, p.label);
  }
}

TEST_F(HostilePaths, ScanOfAPatternThatListsNothingGivesNoStart) {
  for (const HostilePath& p : Paths()) {
    for (const std::string& pattern : {p.path, p.path + "/*", p.path + "*"}) {
      const std::string what = p.label + ", pattern ending " + pattern.substr(p.path.size());
      EXPECT_EQ(InChild([&] { return AsBytes(Engine::DetermineIdentifier(pattern)); }, what),
                AsBytes(kNoRecordingStart))
          << what;
      EXPECT_EQ(InChild([&] { return AsBytes(DetermineIdentifier(pattern.c_str())); }, what),
                AsBytes(kNoRecordingStart))
          << what << ", plain export";
    }
  }
}

// Spaces and bytes from 0x80 up are ordinary characters of a path: a log
// whose path holds them converts like any other.
TEST_F(HostilePaths, UnusualCharactersInAUsableLogsPathAreNoFailure) {
  const Bytes expected = Prepare(log_, "", DataLevel::Full);
  for (const char* name : {"a log with spaces", " leading space", "log-\x80\xE9\xFF"}) {
    std::filesystem::copy_file(log_, dir_.File(name));
    EXPECT_EQ(InChild([&] { return Prepare(dir_.File(name), "", DataLevel::Full); }, name), expected)
        << name;
  }
}

// The deadline itself: a call that blocks is reported, not waited for.
TEST(Watchdog, BlockingCallFailsInsteadOfStalling) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const auto blockingOpen = [&] {
    const int fd = ::open(dir.File("fifo").c_str(), O_RDONLY);  // waits for a writer
    if (fd >= 0) ::close(fd);
    return Bytes{};
  };
  EXPECT_FALSE(RunInChild(blockingOpen, std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace varnstead::testing
