/*
 * Checks how stored parameters, a mode character and a time base become the arguments of a
 * conversion. LevelForMode picks the level, PathCeiling multiplies limit and resolution with
 * 32-bit wraparound, and DerivePrepareArguments brings these together with the values that pass
 * through unchanged.
 */
#include "entry/prepare_arguments.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "entry/engine_parameters.hpp"

namespace varnstead::entry {
namespace {

using Varnstead::DataLevel;

// Taken during static initialisation, before any test can call SetParameters.
const EngineParameters storeAtLoad = ReadEngineParameters();

TEST(PrepareArguments, OnlyLowerCaseCSelectsCompact) {
  // '\x63' is c itself, so adding 1 gives its neighbour d. 0xE3 is c with the top bit set and
  // would match if only seven bits were compared.
  const struct {
    char mode;
    DataLevel level;
  } cases[] = {{'c', DataLevel::Compact}, {'C', DataLevel::Full}, {'f', DataLevel::Full},
               {'\0', DataLevel::Full},   {'\x63' + 1, DataLevel::Full},
               {static_cast<char>(0xE3), DataLevel::Full}};
  for (const auto& c : cases) {
    EXPECT_EQ(LevelForMode(c.mode), c.level) << "mode " << int{c.mode};
  }
}

TEST(PrepareArguments, PathCeilingIsTheLow32BitsOfTheProduct) {
  // 10^10 less twice 2^32 (8589934592) leaves 1410065408. INT32_MIN x -1 is 2^31, which wraps back
  // to INT32_MIN, and INT32_MAX squared is 2^62 - 2^32 + 1, whose low half is 1.
  const struct {
    std::int32_t limit;
    std::int32_t resolution;
    std::int32_t ceiling;
  } cases[] = {
      {1000, 100, 100000},
      {65536, 65536, 0},
      {100000, 100000, 1410065408},  // 10^10 mod 2^32
      {65536, 32768, INT32_MIN},     // 2^31, arriving as -2^31
      {-1, 1, -1},                   // 0xFFFFFFFF as unsigned
      {INT32_MIN, -1, INT32_MIN},
      {INT32_MIN, INT32_MIN, 0},
      {INT32_MAX, INT32_MAX, 1},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathCeiling(c.limit, c.resolution), c.ceiling) << c.limit << " x " << c.resolution;
  }
}

TEST(PrepareArguments, StoreValuesPassThroughAndResolutionBecomesTheScale) {
  const EngineParameters store{-2048.5, 0.125, 1000, 100};
  const PrepareArguments arguments = DerivePrepareArguments(store, 'c', -7);
  EXPECT_EQ(arguments.level, DataLevel::Compact);
  EXPECT_EQ(arguments.sampleOffset, -2048.5);
  EXPECT_EQ(arguments.sampleScale, 0.125);
  EXPECT_EQ(arguments.timeBase, -7);
  EXPECT_EQ(arguments.pathCeiling, 100000);
  EXPECT_EQ(arguments.pathScale, 100.0);

  // A double holds every 32-bit integer exactly, so even the lowest resolution must arrive
  // unrounded and with its sign.
  const EngineParameters extreme{0.0, 0.0, 1, INT32_MIN};
  EXPECT_EQ(DerivePrepareArguments(extreme, 'f', 0).pathScale, -2147483648.0);
}

TEST(PrepareArguments, StoreIsZeroAtLoad) {
  EXPECT_EQ(storeAtLoad.sampleOffset, 0.0);
  EXPECT_EQ(storeAtLoad.sampleScale, 0.0);
  EXPECT_EQ(storeAtLoad.pathLimit, 0);
  EXPECT_EQ(storeAtLoad.pathResolution, 0);
  const PrepareArguments arguments = DerivePrepareArguments(storeAtLoad, 'c', 0);
  EXPECT_EQ(arguments.pathCeiling, 0);
  EXPECT_EQ(arguments.pathScale, 0.0);
}

}  // namespace
}  // namespace varnstead::entry
