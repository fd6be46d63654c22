// Whole conversions of a few committed logs against committed results. The
// Linux and the Windows builds compare with the same files, so both give the
// same bytes. VARNSTEAD_WRITE_GOLDEN=1 writes the results instead (made once,
// on Linux, when the output is meant to change).
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead {
namespace {

using Varnstead::DataLevel;
using Varnstead::Engine;
using testing::Bytes;

struct GoldenCase {
  const char* log;
  const char* companion;  // empty for none
};

std::string GoldenFile(const std::string& name) { return std::string(VARNSTEAD_GOLDEN_DIR) + "/" + name; }

bool Writing() {
  const char* value = std::getenv("VARNSTEAD_WRITE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

void CompareOrWrite(const Bytes& result, const std::string& expectedName) {
  const std::string expectedPath = GoldenFile(expectedName);
  if (Writing()) {
    testing::WriteFile(expectedPath, result);
    return;
  }
  const Bytes expected = testing::ReadFile(expectedPath);
  ASSERT_FALSE(expected.empty()) << expectedPath << " is missing";
  EXPECT_EQ(result, expected) << expectedName;
}

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.log; }

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, FullConversionGivesTheCommittedBytes) {
  const GoldenCase c = GetParam();
  const Bytes result = Engine::PrepareData(GoldenFile(c.log), "", DataLevel::Full, 0.0, 0.0, 0, 0, 0.0);
  CompareOrWrite(result, std::string(c.log) + ".full");
}

// Parameters a host could give through SetParameters: pathCeiling is
// pathLimit 2000 x pathResolution 1000, pathScale is pathResolution. The
// sample scale is no power of two, so every normalised value rounds.
constexpr double kSampleOffset = 12.25;
constexpr double kSampleScale = 409.6;
constexpr std::int32_t kTimeBase = 1'433'145'600;  // 2015-06-01T08:00:00Z
constexpr std::int32_t kPathCeiling = 2'000'000;
constexpr double kPathScale = 1000.0;

TEST_P(GoldenTest, CompactConversionGivesTheCommittedBytes) {
  const GoldenCase c = GetParam();
  const std::string companion = c.companion[0] == '\0' ? std::string() : GoldenFile(c.companion);
  const Bytes result = Engine::PrepareData(GoldenFile(c.log), companion, DataLevel::Compact, kSampleOffset,
                                           kSampleScale, kTimeBase, kPathCeiling, kPathScale);
  CompareOrWrite(result, std::string(c.log) + ".compact");
}

INSTANTIATE_TEST_SUITE_P(
    Logs, GoldenTest,
    ::testing::Values(GoldenCase{"morning.log", "morning-next.log"}, GoldenCase{"morning-next.log", ""},
                      GoldenCase{"partial.log", ""}, GoldenCase{"header-and-one-byte.log", ""},
                      GoldenCase{"arbitrary-bytes.log", "partial.log"}),
    [](const ::testing::TestParamInfo<GoldenCase>& item) {
      std::string name;
      for (const char* p = item.param.log; *p != '.'; ++p) name += (*p == '-') ? '_' : *p;
      return name;
    });

}  // namespace
}  // namespace varnstead
