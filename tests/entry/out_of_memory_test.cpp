// Running out of memory inside a plain export: the host gets the null array
// or the no-start sentinel, never an exception, and nothing stays behind:
// no block, no open file. Every allocation of the call is made to fail in
// turn, once alone and once with all after it.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "generator/raw_log_generator.hpp"
#include "support/allocation_hooks.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.h"
#include "varnstead/engine.hpp"

namespace varnstead::testing {
namespace {

using Varnstead::DataLevel;
using Varnstead::Engine;

FailureMode ModeOf(bool persistent) {
  return persistent ? FailureMode::Persistent : FailureMode::Transient;
}

// True when the array holds exactly expected; reads without allocating.
bool HoldsExactly(SAFEARRAY* array, const Bytes& expected) {
  void* data = nullptr;
  if (array->rgsabound[0].cElements != expected.size()) return false;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  const bool same = std::memcmp(data, expected.data(), expected.size()) == 0;
  return SUCCEEDED(SafeArrayUnaccessData(array)) && same;
}

class OutOfMemory : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    samples::SampleLogShape shape;
    shape.wholeRecords = 12;
    shape.partialBytes = 3;
    WriteFile(logPath, samples::MakeSampleLog(shape));
    shape.seed = 9;
    WriteFile(companionPath, samples::MakeSampleLog(shape));
  }

  TempDir dir;
  // Longer than any short-string buffer, so each copy allocates.
  const std::string logPath = dir.File("r0000000000000000000001.log");
  const std::string companionPath = dir.File("r0000000000000000000002.log");
};

TEST_P(OutOfMemory, ConvertDataGivesNullAndLeavesNothingBehind) {
  const bool persistent = GetParam();
  SetParameters(2048.0, 512.0, 1000, 100);
  for (const char mode : {'c', 'f'}) {
    const DataLevel level = mode == 'c' ? DataLevel::Compact : DataLevel::Full;
    const Bytes expected =
        Engine::PrepareData(logPath, companionPath, level, 2048.0, 512.0, 7, 100000, 100.0);
    ASSERT_FALSE(expected.empty());
    bool failedAny = true;
    for (std::uint64_t failAt = 1; failedAny; ++failAt) {
      const int descriptors = OpenDescriptorCount();
      const std::int64_t blocks = LiveAllocations();
      SAFEARRAY* array = nullptr;
      {
        const AllocationFailure failing(failAt, ModeOf(persistent));
        array = ConvertData(logPath.c_str(), companionPath.c_str(), mode, 7);
        failedAny = failing.Failures() > 0;
      }
      if (array != nullptr) {
        EXPECT_TRUE(HoldsExactly(array, expected)) << "mode " << mode << " failing at " << failAt;
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
      } else {
        EXPECT_TRUE(failedAny) << "mode " << mode << ": null without any failure";
      }
      EXPECT_EQ(LiveAllocations(), blocks) << "mode " << mode << " failing at " << failAt;
      EXPECT_EQ(OpenDescriptorCount(), descriptors) << "mode " << mode << " failing at " << failAt;
      ASSERT_LT(failAt, 1000u) << "the conversion should need far fewer allocations";
    }
  }
}

TEST_P(OutOfMemory, DetermineIdentifierGivesTheSentinel) {
  const bool persistent = GetParam();
  const std::string pattern = dir.File("*");
  const std::int32_t expected = DetermineIdentifier(pattern.c_str());
  ASSERT_EQ(expected, 1'400'000'000);  // the scan reads both headers
  bool failedAny = true;
  for (std::uint64_t failAt = 1; failedAny; ++failAt) {
    const std::int64_t blocks = LiveAllocations();
    std::int32_t start = 0;
    {
      const AllocationFailure failing(failAt, ModeOf(persistent));
      start = DetermineIdentifier(pattern.c_str());
      failedAny = failing.Failures() > 0;
    }
    EXPECT_TRUE(start == expected || (failedAny && start == 2147483647)) << start;
    EXPECT_EQ(LiveAllocations(), blocks);
    ASSERT_LT(failAt, 10000u);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAllocation, OutOfMemory, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& suite) {
                           return suite.param ? "FromThereOn" : "OneAlone";
                         });

}  // namespace
}  // namespace varnstead::testing
