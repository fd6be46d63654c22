// Whole conversions of a few committed logs against committed results. The
// Linux and the Windows builds compare with the same files, so both give the
// same bytes. VARNSTEAD_WRITE_GOLDEN=1 writes the results instead (made once,
// on Linux, when the output is meant to change).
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
