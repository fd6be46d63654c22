/*
 * Checks the conversion from counts to g and the JSON form of a calibration. The table CountsToG
 * must give the very doubles that Calibration::ToG computes, and CalibrationJson and
 * ParseCalibrationJson must return a calibration unchanged. The remaining tests feed the parser
 * text it has to refuse and look for the reason in the AnalysisError, last of all through
 * ReadCalibrationFile, which adds the path.
 */
#include "analysis/calibration/calibration.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

#include "analysis/common/analysis_error.hpp"
#include "support/test_files.hpp"

namespace varnstead::analysis {
namespace {

// Exact comparison fixes the order of operations: (2560 - 2048) / 512 is 1, while dividing first,
// or multiplying by 1 / scale, could round differently for scales such as 3 or 0.1.
TEST(CalibrationTest, NormalisesAsTheEngineDoesSubtractionFirst) {
  const Calibration calibration{{2048, 0, -10}, {512, 3, 0.1}};
  EXPECT_EQ(calibration.ToG(0, 2560), 1.0);
  EXPECT_EQ(calibration.ToG(1, 1), 1.0 / 3.0);
  EXPECT_EQ(calibration.ToG(2, -32768), (-32768.0 + 10.0) / 0.1);
  // Three axes apart, two alike and the third apart, all alike: axes of
  // the same offset and scale share a table, each axis still its own values.
  for (const Calibration& given : {calibration, Calibration{{2048, 0, 2048}, {512, 3, 512}},
                                   Calibration{{5, 5, 5}, {3, 3, 4}}, Calibration::Uniform(-7, 3)}) {
    const CountsToG table(given);
    for (int axis = 0; axis < 3; ++axis) {
      // Steps of 97 from -32768 end at 32707, so the highest count is checked separately after the
      // loop.
      for (int raw = -32768; raw <= 32767; raw += 97) {
        ASSERT_EQ(table(axis, static_cast<std::int16_t>(raw)), given.ToG(axis, static_cast<std::int16_t>(raw)));
      }
      ASSERT_EQ(table(axis, 32767), given.ToG(axis, 32767));
      std::array<double, 1> out{};
      // Convert fills a whole block; the lowest count tests the other end of the table through it.
      table.Convert(axis, std::array<std::int16_t, 1>{-32768}, out);
      ASSERT_EQ(out[0], given.ToG(axis, -32768));
    }
  }
}

TEST(CalibrationTest, TheFileReadsBackBitForBit) {
  // Values such as -0.1, 1e-7 and 4100 / 3 have no exact short decimal form, so they come back
  // unchanged only if enough digits are written.
  const Calibration calibration{{12.25, -0.1, 1e-7}, {4096.5, 4100.0 / 3.0, 0.001}};
  const std::string text =
      CalibrationJson(calibration, nlohmann::ordered_json{{"note", {{"windows", {1, {2, 3}}}, {"ok", true}}}});
  EXPECT_EQ(ParseCalibrationJson(text), calibration);
  // A single number stands for all three axes.
  EXPECT_EQ(ParseCalibrationJson(R"({"scale": 512, "offset": 2048})"), Calibration::Uniform(2048, 512));
}

struct MalformedCase {
  const char* name;
  const char* text;
  const char* says;
};

class CalibrationFileTest : public ::testing::TestWithParam<MalformedCase> {};

// Looks for part of the message only, so the wording around the reason may change.
TEST_P(CalibrationFileTest, RefusesMalformedFilesSayingWhy) {
  try {
    ParseCalibrationJson(GetParam().text);
    FAIL() << "accepted";
  } catch (const AnalysisError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::kUnusableData);
    EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos) << error.what();
  }
}

// The cases range from missing or unusable values to text that is not JSON. A scale of 0 is
// refused because conversion divides by it, and the message names the axis. A repeated key has to
// be caught explicitly, since the JSON library would otherwise keep just one of the values.
INSTANTIATE_TEST_SUITE_P(
    Files, CalibrationFileTest,
    ::testing::Values(MalformedCase{"NoScale", R"({"offset": [1, 2, 3]})", "no \"scale\""},
                      MalformedCase{"TwoNumbers", R"({"offset": [1, 2], "scale": [1, 1, 1]})", "three numbers"},
                      MalformedCase{"ZeroScale", R"({"offset": [0, 0, 0], "scale": [1, 0, 1]})", "scale of y"},
                      MalformedCase{"NotANumber", R"({"offset": [NaN, 0, 0], "scale": [1, 1, 1]})", "invalid literal"},
                      MalformedCase{"Overflow", R"({"offset": [1e999, 0, 0], "scale": [1, 1, 1]})", "overflow"},
                      MalformedCase{"TrailingText", R"({"offset": 0, "scale": 1} x)", "expected end of input"},
                      MalformedCase{"Unterminated", R"({"offset": 0, "scale": [1, 1)", "expected ']'"},
                      MalformedCase{"Empty", "", "unexpected end of input"},
                      MalformedCase{"GivenTwice", R"({"offset": 0, "scale": 1, "offset": 1})", "\"offset\" given twice"},
                      MalformedCase{"NotUtf8", "{\"offset\": 0, \"scale\": 1, \"n\xff\": 2}", "not JSON"},
                      MalformedCase{"Comment", "{\"offset\": 0, /* x */ \"scale\": 1}", "not JSON"},
                      MalformedCase{"NotAnObject", "[0, 1]", "not a JSON object"}),
    [](const auto& test) { return test.param.name; });

// Both texts are well-formed and differ only in depth: 100 nested arrays are refused, 10 are
// accepted and the unknown member is ignored.
TEST(CalibrationTest, AFileNestedTooDeeplyIsRefused) {
  const std::string deep = R"({"offset": 0, "scale": 1, "x": )" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_THROW(ParseCalibrationJson(deep), AnalysisError);
  const std::string shallow = R"({"offset": 0, "scale": 1, "x": )" + std::string(10, '[') + std::string(10, ']') + "}";
  EXPECT_EQ(ParseCalibrationJson(shallow), Calibration::Uniform(0, 1));
}

// "{}" is valid JSON, so the error comes from the missing offset, and the whole message is
// compared to fix the path in front. A file that does not exist raises the same type of error.
TEST(CalibrationTest, AFileNamesItselfInItsErrors) {
  testing::TempDir dir;
  const std::string path = dir.File("calibration.json");
  testing::WriteFile(path, testing::Bytes{'{', '}'});
  try {
    ReadCalibrationFile(path);
    FAIL() << "accepted";
  } catch (const AnalysisError& error) {
    EXPECT_EQ(std::string(error.what()), path + ": calibration: no \"offset\"");
  }
  EXPECT_THROW(ReadCalibrationFile(dir.File("missing.json")), AnalysisError);
}

}  // namespace
}  // namespace varnstead::analysis
