/*
 * Checks that converting a log into an automation array gives the same bytes as PrepareData with
 * the same arguments, and a null pointer where there is nothing to convert. Each array is held by
 * OwnedArray, which destroys it and checks that this succeeds.
 */
#include "entry/byte_array_handover.hpp"

#include <string>

#include <gtest/gtest.h>

#include "entry/array_bytes.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::entry {
namespace {

using Varnstead::DataLevel;
using testing::ArrayBytes;
using testing::Bytes;
using testing::OwnedArray;
using testing::TempDir;
using testing::WriteFile;

PrepareArguments ArgumentsAt(DataLevel level) {
  // Only the level varies between tests. The time base equals the start time of the sample logs
  // below, 2015-06-01T08:00:00Z.
  return {.level = level, .sampleOffset = 12.25, .sampleScale = 409.6, .timeBase = 1'433'145'600,
          .pathCeiling = 2'000'000, .pathScale = 1000.0};
}

Bytes Prepare(const std::string& log, const std::string& companion, const PrepareArguments& a) {
  return Varnstead::Engine::PrepareData(log, companion, a.level, a.sampleOffset, a.sampleScale,
                                        a.timeBase, a.pathCeiling, a.pathScale);
}

TEST(ConvertIntoByteArray, NoArrayWherePrepareDataGivesNothing) {
  TempDir dir;
  WriteFile(dir.File("header-only"), Bytes(512, 0x41));
  // Three ways to have no data: no file, a header of 512 bytes with nothing after it, and a folder
  // in place of a log.
  for (const std::string& log : {dir.File("missing"), dir.File("header-only"), dir.Path().string()}) {
    EXPECT_EQ(ConvertIntoByteArray(log, "", ArgumentsAt(DataLevel::Full)), nullptr) << log;
  }
}

// The array's bytes are PrepareData's, at every level, for logs from a
// header and one byte to one that takes several reads of the log.
TEST(ConvertIntoByteArray, ArrayHoldsWhatPrepareDataGives) {
  TempDir dir;
  const std::string companion = dir.File("companion");
  WriteFile(companion, samples::MakeSampleLog({.startTime = 1'433'150'000, .wholeRecords = 1}));
  struct LogShape {
    std::uint32_t wholeRecords;
    std::uint32_t partialBytes;
  };
  for (const LogShape shape : {LogShape{0, 1}, LogShape{1, 0}, LogShape{3, 57}, LogShape{6600, 9}}) {
    // The record count alone names the file, so each shape needs a different count.
    const std::string log = dir.File("log-" + std::to_string(shape.wholeRecords));
    WriteFile(log, samples::MakeSampleLog({.startTime = 1'433'145'600,
                                           .wholeRecords = shape.wholeRecords,
                                           .partialBytes = shape.partialBytes}));
    for (const DataLevel level : {DataLevel::Full, DataLevel::Compact, DataLevel{3}}) {
      const PrepareArguments arguments = ArgumentsAt(level);
      const OwnedArray array(ConvertIntoByteArray(log, companion, arguments));
      // Ends the test on null, since the checks below read through the pointer.
      ASSERT_NE(array, nullptr) << shape.wholeRecords << " records, level " << int(level);
      EXPECT_EQ(array->cLocks, 0u);  // filled and unlocked, ready for the host to destroy
      // ArrayBytes takes the length from the difference of the bounds, so a shifted lower bound
      // would go unnoticed there.
      EXPECT_EQ(testing::LowerBound(array.get()), 0);
      EXPECT_EQ(ArrayBytes(array.get()), Prepare(log, companion, arguments))
          << shape.wholeRecords << " records, level " << int(level);
    }
  }
}

}  // namespace
}  // namespace varnstead::entry
