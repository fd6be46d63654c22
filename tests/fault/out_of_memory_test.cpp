// Out of memory at every allocation of every public call: the call ends
// with std::bad_alloc, gives back every block it obtained and closes every
// file it opened, and the next call works as if nothing had happened.
#include <gtest/gtest.h>

#include "fault_harness.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::testing {
namespace {

using Varnstead::DataLevel;
using Varnstead::Engine;

// The call without failures returns, and every failed run of a C++ member
// ends in std::bad_alloc; none leaves anything behind, and the sweep must
// have had something to fail.
void ExpectEveryFailureThrowsCleanly(const AllocationSweep& sweep) {
  EXPECT_GT(sweep.allocations, 0u);
  EXPECT_EQ(sweep.unfailed.outcome, CallOutcome::Returned) << Describe(sweep.unfailed);
  EXPECT_EQ(sweep.unfailed.leakedAllocations, 0) << Describe(sweep.unfailed);
  EXPECT_EQ(sweep.unfailed.leakedDescriptors, 0) << Describe(sweep.unfailed);
  for (const FailedAllocationRun& run : sweep.runs) {
    EXPECT_EQ(run.outcome, CallOutcome::ThrewBadAlloc) << Describe(run);
    EXPECT_EQ(run.leakedAllocations, 0) << Describe(run);
    EXPECT_EQ(run.leakedDescriptors, 0) << Describe(run);
  }
}

class OutOfMemory : public ::testing::Test {
 protected:
  OutOfMemory() {
    WriteFile(log_, samples::MakeSampleLog({.startTime = 1'433'145'600, .wholeRecords = 5,
                                            .partialBytes = 33, .seed = 3}));
    WriteFile(companion_, samples::MakeSampleLog({.startTime = 1'433'145'700, .wholeRecords = 1}));
    WriteFile(tooShort_, PatternLog(512));
  }

  Bytes Prepare(const std::string& path, const std::string& companion, DataLevel level) {
    return Engine::PrepareData(path, companion, level, 1.5, 4.0, 1'433'145'600, 100000, 100.0);
  }

  TempDir dir_;
  // Long enough that no path fits a string's inline buffer.
  std::string log_ = dir_.File("r-log-with-a-name-longer-than-inline-strings");
  std::string companion_ = dir_.File("r-companion-with-a-long-name-as-well");
  std::string tooShort_ = dir_.File("r-only-a-header-and-nothing-else");
};

TEST_F(OutOfMemory, PrepareDataAtEveryLevelAndOnEveryPath) {
  struct Case {
    const char* name;
    std::string path;
    std::string companion;
    DataLevel level;
  };
  const Case cases[] = {
      {"full", log_, "", DataLevel::Full},
      {"compact with companion", log_, companion_, DataLevel::Compact},
      {"compact without companion", log_, "", DataLevel::Compact},
      {"no records level", log_, companion_, DataLevel{7}},
      {"missing log", dir_.File("missing-log-with-a-long-name"), companion_, DataLevel::Compact},
      {"unusable size", tooShort_, companion_, DataLevel::Full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes expected = Prepare(c.path, c.companion, c.level);
    ExpectEveryFailureThrowsCleanly(
        SweepAllocationFailures([&] { Prepare(c.path, c.companion, c.level); }));
    EXPECT_EQ(Prepare(c.path, c.companion, c.level), expected) << "a failed call changed the next one";
  }
}

TEST_F(OutOfMemory, DetermineIdentifier) {
  WriteFile(dir_.File("r-second-log-of-the-recording"),
            samples::MakeSampleLog({.startTime = 1'400'000'000, .wholeRecords = 1}));
  const std::string pattern = (dir_.Path() / "*").string();
  const std::int32_t expected = Engine::DetermineIdentifier(pattern);
  ExpectEveryFailureThrowsCleanly(
      SweepAllocationFailures([&] { Engine::DetermineIdentifier(pattern); }));
  EXPECT_EQ(Engine::DetermineIdentifier(pattern), expected);
}

TEST_F(OutOfMemory, ReadSettings) {
  for (const std::string& path : {log_, tooShort_, dir_.File("missing-settings-file-long-name")}) {
    SCOPED_TRACE(path);
    ExpectEveryFailureThrowsCleanly(SweepAllocationFailures([&] { Engine::ReadSettings(path); }));
  }
}

}  // namespace
}  // namespace varnstead::testing
