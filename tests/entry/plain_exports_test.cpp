/*
 * Drives the plain exports ConvertData, SetParameters and DetermineIdentifier on files in a
 * temporary directory and compares them with the Engine members. ConvertData receives only paths,
 * mode and time base; the other values come from the store that SetParameters fills, so a test
 * sets the store before it converts. Expected bytes come from Engine::PrepareData, called with the
 * arguments derived from the same values.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entry/array_bytes.hpp"
#include "entry/engine_parameters.hpp"
#include "entry/prepare_arguments.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.h"
#include "varnstead/engine.hpp"

namespace varnstead::entry {
namespace {

using Varnstead::Engine;
using testing::ArrayBytes;
using testing::Bytes;
using testing::OpenDescriptorCount;
using testing::OwnedArray;
using testing::PatternLog;
using testing::TempDir;
using testing::WriteFile;

void SetStore(const EngineParameters& store) {
  SetParameters(store.sampleOffset, store.sampleScale, store.pathLimit, store.pathResolution);
}

void ExpectStore(const EngineParameters& expected) {
  const EngineParameters store = ReadEngineParameters();
  EXPECT_EQ(store.sampleOffset, expected.sampleOffset);
  EXPECT_EQ(store.sampleScale, expected.sampleScale);
  EXPECT_EQ(store.pathLimit, expected.pathLimit);
  EXPECT_EQ(store.pathResolution, expected.pathResolution);
}

// Takes the store as an argument instead of reading it back, so a ConvertData that worked from
// other values than those last set would show up as different bytes.
Bytes PrepareAsConvertDataWould(const std::string& data, const std::string& companion,
                                const EngineParameters& store, char mode, std::int32_t timeBase) {
  const PrepareArguments a = DerivePrepareArguments(store, mode, timeBase);
  return Engine::PrepareData(data, companion, a.level, a.sampleOffset, a.sampleScale, a.timeBase,
                             a.pathCeiling, a.pathScale);
}

class PlainExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store outlives each test, so values set by an earlier one would otherwise carry over.
    SetParameters(0.0, 0.0, 0, 0);
    samples::SampleLogShape shape;
    shape.wholeRecords = 6;
    shape.partialBytes = 37;
    WriteFile(logPath, samples::MakeSampleLog(shape));
    // A different start and seed make the companion differ from the log, so that confusing the two
    // paths can show in the output.
    shape.startTime += 1;
    shape.seed = 2;
    WriteFile(companionPath, samples::MakeSampleLog(shape));
  }

  // Members are initialised in the order of declaration, so dir has to stand before the paths
  // built from it.
  TempDir dir;
  const std::string logPath = dir.File("r0001.log");
  const std::string companionPath = dir.File("r0002.log");
};

TEST_F(PlainExports, ArrayLengthFollowsTheModeCharacter) {
  WriteFile(dir.File("672"), PatternLog(672));
  // Only the lower-case c gives the shorter result. The upper-case C, the zero character and the
  // unknown x all give the same 606 elements as f, not an error.
  const struct {
    char mode;
    std::size_t elements;
  } cases[] = {{'c', 553}, {'C', 606}, {'f', 606}, {'\0', 606}, {'x', 606}};
  for (const auto& c : cases) {
    const OwnedArray array(ConvertData(dir.File("672").c_str(), "", c.mode, 0));
    ASSERT_NE(array, nullptr) << "mode " << int{c.mode};
    EXPECT_EQ(testing::LowerBound(array.get()), 0);
    EXPECT_EQ(ArrayBytes(array.get()).size(), c.elements) << "mode " << int{c.mode};
  }
}

TEST_F(PlainExports, HeaderAndPartialRecordGiveHeaderAndMarker) {
  // 513 bytes are the 512-byte header and a single byte of a record that is never completed. No
  // record data comes out of it: the result is the header unchanged and then the marker byte 0x31,
  // in both modes.
  const Bytes log = PatternLog(513);
  WriteFile(dir.File("513"), log);
  for (const char mode : {'c', 'f'}) {
    const OwnedArray array(ConvertData(dir.File("513").c_str(), "", mode, 0));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(testing::LowerBound(array.get()), 0);
    Bytes expected(log.begin(), log.begin() + 512);
    expected.push_back(0x31);
    EXPECT_EQ(ArrayBytes(array.get()), expected);
  }
}

TEST_F(PlainExports, UnusableLogOrNullPathGivesNullAndClosesEverything) {
  // LeakSanitizer would report an array made and dropped on the way.
  const int descriptors = OpenDescriptorCount();
  EXPECT_EQ(ConvertData(dir.File("missing").c_str(), "", 'c', 0), nullptr);
  // A usable companion does not make up for an empty log path. The next call names a directory,
  // which exists but cannot be converted.
  EXPECT_EQ(ConvertData("", companionPath.c_str(), 'f', 0), nullptr);
  EXPECT_EQ(ConvertData(dir.Path().string().c_str(), "", 'f', 0), nullptr);
  EXPECT_EQ(ConvertData(nullptr, "", 'f', 0), nullptr);
  EXPECT_EQ(ConvertData(nullptr, nullptr, 'c', 0), nullptr);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(PlainExports, BytesEqualPrepareDataWithTheDerivedArguments) {
  // The limits and resolutions include products that do not fit 32 signed bits: 65536 x 65536 is
  // 2^32, whose low 32 bits are 0, and 65536 x 32768 is 2^31, which turns negative. The first row
  // also covers a scale and a resolution of zero.
  const EngineParameters stores[] = {
      {0.0, 0.0, 0, 0},
      {2048.0, 512.0, 1000, 100},
      {-3.5, 0.001, 65536, 65536},
      {100.0, 7.0, 100000, 100000},
      {0.0, 1.0, 65536, 32768},
      {0.0, 1.0, -1, 1},
  };
  // Lies 3600 before the default start time of a sample log, so the conversion works with a base
  // that is neither zero nor the start itself.
  const std::int32_t timeBase = 1'400'000'000 - 3600;
  for (const EngineParameters& store : stores) {
    SetStore(store);
    for (const char mode : {'c', 'f'}) {
      for (const std::string& companion : {std::string(), companionPath}) {
        const OwnedArray array(ConvertData(logPath.c_str(), companion.c_str(), mode, timeBase));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(ArrayBytes(array.get()),
                  PrepareAsConvertDataWould(logPath, companion, store, mode, timeBase))
            << "mode " << mode << " limit " << store.pathLimit << " resolution "
            << store.pathResolution << " companion '" << companion << "'";
      }
    }
  }
}

TEST_F(PlainExports, NullCompanionMeansNoCompanion) {
  SetStore({2048.0, 512.0, 1000, 100});
  // Passes a real null pointer, while the expected bytes are made with an empty companion path;
  // the two have to mean the same.
  const OwnedArray withNull(ConvertData(logPath.c_str(), nullptr, 'c', 0));
  ASSERT_NE(withNull, nullptr);
  EXPECT_EQ(ArrayBytes(withNull.get()),
            PrepareAsConvertDataWould(logPath, "", {2048.0, 512.0, 1000, 100}, 'c', 0));
}

TEST_F(PlainExports, SecondSetParametersReplacesEveryValue) {
  SetParameters(1.5, 2.5, 3, 4);
  ExpectStore({1.5, 2.5, 3, 4});
  SetParameters(0.0, -0.0, 0, -9);
  ExpectStore({0.0, -0.0, 0, -9});
  // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign of the zero needs a check of its own.
  EXPECT_TRUE(std::signbit(ReadEngineParameters().sampleScale));
}

TEST_F(PlainExports, ConversionLeavesTheStoreAsItWas) {
  SetParameters(-1.25, 3.0, 65536, 32768);
  for (const char mode : {'c', 'f'}) {
    const OwnedArray array(ConvertData(logPath.c_str(), companionPath.c_str(), mode, 5));
    EXPECT_NE(array, nullptr);
    ExpectStore({-1.25, 3.0, 65536, 32768});
  }
  // A conversion that fails leaves by another way than one that succeeds, so the store is checked
  // after it too.
  EXPECT_EQ(ConvertData(dir.File("missing").c_str(), "", 'c', 0), nullptr);
  ExpectStore({-1.25, 3.0, 65536, 32768});
}

TEST_F(PlainExports, PrepareDataIgnoresTheStore) {
  const Bytes before = Engine::PrepareData(logPath, companionPath, Varnstead::DataLevel::Compact,
                                           10.0, 2.0, 0, 5000, 50.0);
  // These values differ from the arguments of both PrepareData calls, so any use of the store in
  // the second call could change its bytes.
  SetParameters(99.0, -1.0, 7, 7);
  EXPECT_EQ(Engine::PrepareData(logPath, companionPath, Varnstead::DataLevel::Compact, 10.0, 2.0,
                                0, 5000, 50.0),
            before);
}

TEST(PlainDetermineIdentifier, NullPatternGivesTheSentinel) {
  EXPECT_EQ(DetermineIdentifier(nullptr), 2147483647);
}

TEST(PlainDetermineIdentifier, AgreesWithTheMember) {
  TempDir dir;
  WriteFile(dir.File("r0001.log"), samples::MakeSampleLog({}));
  EXPECT_EQ(DetermineIdentifier(dir.File("*").c_str()), 1'400'000'000);
  // A pattern with a match, an empty one and one in a directory that does not exist. For the last
  // two no fixed answer is demanded, only that export and member agree.
  for (const std::string& pattern : {dir.File("*"), std::string(), dir.File("none/*")}) {
    EXPECT_EQ(DetermineIdentifier(pattern.c_str()), Engine::DetermineIdentifier(pattern)) << pattern;
  }
}

}  // namespace
}  // namespace varnstead::entry
