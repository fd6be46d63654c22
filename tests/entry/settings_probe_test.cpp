/*
 * Checks that the settings probe copies the front of a file into a fixed 28-byte record, accepts
 * only regular files, closes what it opens and has no effect on conversions. Read exposes the
 * record itself, while Engine::ReadSettings is called for its side effects, which the tests judge
 * by open descriptors, file operations and converted bytes.
 */
#include "entry/settings_record.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "entry/array_bytes.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.h"
#include "varnstead/engine.hpp"

namespace varnstead::entry {
namespace {

using Varnstead::Engine;
using testing::Bytes;
using testing::OpenDescriptorCount;
using testing::TempDir;
using testing::WriteFile;

Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  // Counting starts at 1 so that the first bytes differ from the zero fill of a record. Values
  // wrap at 256, so the byte at index 255 is 0.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

std::optional<SettingsRecord> Read(const std::string& path) {
  return ReadSettingsRecord(path, platform::InputFile::Open);
}

TEST(SettingsProbe, ShortFileFillsTheFrontAndLeavesTheRestZero) {
  TempDir dir;
  WriteFile(dir.File("settings"), Counting(10));
  const std::optional<SettingsRecord> record = Read(dir.File("settings"));
  ASSERT_TRUE(record);
  // Starts as all zeros; with 10 bytes in the file, elements 0 to 9 become 1 to 10 and the other
  // 18 stay zero.
  SettingsRecord expected{};
  for (std::size_t i = 0; i < 10; ++i) expected[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(*record, expected);
}

TEST(SettingsProbe, LongFileGivesItsFirst28Bytes) {
  TempDir dir;
  WriteFile(dir.File("settings"), Counting(1000));
  const std::optional<SettingsRecord> record = Read(dir.File("settings"));
  ASSERT_TRUE(record);
  SettingsRecord expected{};
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(*record, expected);
}

TEST(SettingsProbe, AnythingButARegularFileIsPassedOverWithoutWaiting) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  WriteFile(dir.File("empty"), {});
  // A FIFO without a writer, a device: an ordinary open could wait on them.
  std::vector<std::string> paths = testing::UnopenablePlatformPaths(dir);
  paths.insert(paths.end(), {dir.File("missing"), std::string(), dir.File("folder")});
  for (const std::string& path : paths) {
    EXPECT_FALSE(Read(path)) << "'" << path << "'";
    // Nothing is compared here: the call only has to come back, without waiting and without an
    // exception.
    Engine::ReadSettings(path);
  }
  // An empty file is still a regular file, so it gives a record of zeros where a missing one gives
  // no record.
  EXPECT_EQ(Read(dir.File("empty")), SettingsRecord{});
}

TEST(SettingsProbe, FileIsClosedWhenTheCallReturns) {
  TempDir dir;
  WriteFile(dir.File("settings"), Counting(1000));
  const int descriptors = OpenDescriptorCount();
  Engine::ReadSettings(dir.File("settings"));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  // Windows can refuse to rename or remove a file that is still open, and this form of rename
  // throws when it fails.
  std::filesystem::rename(dir.File("settings"), dir.File("renamed"));
  EXPECT_TRUE(std::filesystem::remove(dir.File("renamed")));
}

TEST(SettingsProbe, ConversionsComeOutTheSameWithOrWithoutIt) {
  TempDir dir;
  samples::SampleLogShape shape;
  shape.wholeRecords = 3;
  shape.partialBytes = 5;
  const Bytes log = samples::MakeSampleLog(shape);
  WriteFile(dir.File("r1.log"), log);
  WriteFile(dir.File("settings"), Counting(1000));
  WriteFile(dir.File("short"), Counting(10));
  SetParameters(2048.0, 512.0, 1000, 100);
  // Converts the same log by both routes, the export with the stored parameters and the member
  // with its own, so one comparison of the pair covers both.
  auto convert = [&] {
    testing::OwnedArray array(ConvertData(dir.File("r1.log").c_str(), "", 'c', 1'399'990'000));
    EXPECT_NE(array, nullptr);
    return std::pair(testing::ArrayBytes(array.get()),
                     Engine::PrepareData(dir.File("r1.log"), "", Varnstead::DataLevel::Full, 1.0,
                                         1.0, 0, 0, 1.0));
  };
  // Taken before the first probe, as the reference for every later conversion.
  const auto before = convert();
  // The probe reads into its own record; a log read through it must not
  // leave anything behind in the conversion buffers either.
  for (const std::string& path : {dir.File("settings"), dir.File("short"), dir.File("missing"),
                                  std::string(), dir.File("r1.log")}) {
    Engine::ReadSettings(path);
    EXPECT_EQ(convert(), before) << "'" << path << "'";
  }
}

}  // namespace
}  // namespace varnstead::entry
