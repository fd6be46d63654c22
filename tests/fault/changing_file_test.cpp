// Logs that change length between being measured and being read, as when
// the device or another program still writes them: a log that shrinks gives
// an empty result, one that grows converts what was measured, and a
// companion that shrinks gives no sample. No stale buffer bytes ever reach
// a result, and every file is closed again.
#include <filesystem>

#include <gtest/gtest.h>

#include "conversion/conversion_context.hpp"
#include "conversion/conversion_driver.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"

namespace varnstead::testing {
namespace {

using conversion::CompactParameters;
using conversion::ConversionRequest;
using conversion::ConvertRawLog;
using Varnstead::DataLevel;

constexpr DataLevel kLevels[] = {DataLevel::Full, DataLevel::Compact, DataLevel{0}};

// The platform's open, except that the file at changedPath gets newSize
// bytes right after it was opened and measured.
platform::FileOpener ResizingAfterMeasuring(std::string changedPath, std::uintmax_t newSize) {
  return [changedPath, newSize](const std::string& path) {
    std::optional<platform::InputFile> file = platform::InputFile::Open(path);
    if (path == changedPath) std::filesystem::resize_file(path, newSize);
    return file;
  };
}

class ChangingFiles : public ::testing::Test {
 protected:
  ChangingFiles() {
    WriteFile(log_, log_bytes_);
    WriteFile(companion_, companion_bytes_);
    // Another log, converted first, leaves bytes of its own in every buffer.
    WriteFile(other_, samples::MakeSampleLog({.startTime = 1'300'000'000, .wholeRecords = 4,
                                              .seed = 99}));
  }

  ConversionRequest Request(DataLevel level, const std::string& companion) const {
    return {log_, companion, level, CompactParameters{2.0, 8.0, 1'433'145'600, 5000, 250.0}};
  }

  Bytes Convert(const ConversionRequest& request, const platform::FileOpener& open) {
    ConvertRawLog({other_, other_, request.level, request.compact}, platform::InputFile::Open);
    const int descriptors = OpenDescriptorCount();
    Bytes result = ConvertRawLog(request, open);
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a file stayed open";
    return result;
  }

  void RestoreFiles() {
    WriteFile(log_, log_bytes_);
    WriteFile(companion_, companion_bytes_);
  }

  TempDir dir_;
  std::string log_ = dir_.File("log");
  std::string companion_ = dir_.File("companion");
  std::string other_ = dir_.File("other");
  Bytes log_bytes_ = samples::MakeSampleLog({.startTime = 1'433'145'600, .wholeRecords = 3,
                                             .partialBytes = 20, .seed = 5});
  Bytes companion_bytes_ = samples::MakeSampleLog({.startTime = 1'433'145'601, .wholeRecords = 2,
                                                   .seed = 6});
};

TEST_F(ChangingFiles, LogThatShrinksGivesAnEmptyResultAtEveryLevel) {
  for (const DataLevel level : kLevels) {
    for (const std::uintmax_t shrunk : {0, 300, 512, 600, 672, 831, 991}) {
      RestoreFiles();
      EXPECT_TRUE(Convert(Request(level, companion_), ResizingAfterMeasuring(log_, shrunk)).empty())
          << "level " << static_cast<int>(level) << ", shrunk to " << shrunk;
    }
  }
}

TEST_F(ChangingFiles, LogThatGrowsConvertsWhatWasMeasured) {
  for (const DataLevel level : kLevels) {
    RestoreFiles();
    const Bytes unchanged = Convert(Request(level, companion_), platform::InputFile::Open);
    EXPECT_EQ(Convert(Request(level, companion_),
                      ResizingAfterMeasuring(log_, log_bytes_.size() + 5000)),
              unchanged)
        << "level " << static_cast<int>(level);
  }
}

TEST_F(ChangingFiles, CompanionThatShrinksGivesNoSample) {
  const Bytes withoutCompanion = Convert(Request(DataLevel::Compact, ""), platform::InputFile::Open);
  for (const std::uintmax_t shrunk : {0, 200, 512, 513, 600, 671}) {
    RestoreFiles();
    EXPECT_EQ(Convert(Request(DataLevel::Compact, companion_),
                      ResizingAfterMeasuring(companion_, shrunk)),
              withoutCompanion)
        << "companion shrunk to " << shrunk;
  }
}

TEST_F(ChangingFiles, CompanionThatGrowsGivesItsFirstSample) {
  const Bytes unchanged = Convert(Request(DataLevel::Compact, companion_), platform::InputFile::Open);
  EXPECT_EQ(Convert(Request(DataLevel::Compact, companion_),
                    ResizingAfterMeasuring(companion_, companion_bytes_.size() + 7000)),
            unchanged);
}

}  // namespace
}  // namespace varnstead::testing
