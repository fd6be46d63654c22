#include "recording/recording_identity.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "recording/recording_folder.hpp"
#include "support/test_files.hpp"

namespace varnstead::recording {
namespace {

struct UnitCase {
  const char* headerText;
  UnitDescription expected;
};

class UnitOfHeader : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitOfHeader, IsTheTextAroundTheStartTimeFieldOnItsLine) {
  EXPECT_EQ(DescribeUnit(GetParam().headerText), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, UnitOfHeader,
    ::testing::Values(
        UnitCase{"VRN motion log 2.1\\UNIT150601T080000Z-SITE-0001-AA,rate=100Hz,axes=3,range=16g\r\n",
                 {"VRN motion log 2.1", "rate=100Hz,axes=3,range=16g"}},
        // The field's line only: an earlier line is not the unit's name.
        UnitCase{"title\r\n  VRN 2 \\UNIT150601T080000Z-SITE-0001-AA, rate=25Hz \r\nmore", {"VRN 2", "rate=25Hz"}},
        // Nothing around the field.
        UnitCase{"\\UNIT150601T080000Z-SITE-0001-AA,", {"", ""}},
        // A field of the wrong length is no start-time field: nothing is said.
        UnitCase{"VRN\\UNIT150601T080000Z,rate=100Hz", {"", ""}},
        // The comma before the backslash: no field at all.
        UnitCase{"VRN, a note\\UNIT150601T080000Z-SITE-0001-AA", {"", ""}},
        UnitCase{"", {"", ""}}));

struct NameCase {
  const char* name;
  bool output;
};

class OutputNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNames, AreKnownByTheirEndings) { EXPECT_EQ(IsOutputName(GetParam().name), GetParam().output); }

INSTANTIATE_TEST_SUITE_P(Names, OutputNames,
                         ::testing::Values(NameCase{"r0001.full", true}, NameCase{"r0001.compact", true},
                                           NameCase{"r0001.csv", true}, NameCase{"r0001.csv.gz", true},
                                           NameCase{"r0001.png", true}, NameCase{"r0001.svg", true},
                                           NameCase{"r0001.pdf", true}, NameCase{"r0001.json", true},
                                           NameCase{"r0001", false}, NameCase{"r0001.bak", false},
                                           NameCase{"r0001.gz", false}, NameCase{"r0001.fullx", false},
                                           NameCase{"r0001.FULL", false},
                                           // The ending alone is a name, not an output of one.
                                           NameCase{".full", false}));

TEST(RecordingName, IsTheFoldersOwnNameAlsoForDots) {
  EXPECT_EQ(RecordingName("/data/study/subject-7"), "subject-7");
  EXPECT_EQ(RecordingName("/data/study/subject-7/"), "subject-7");
  EXPECT_EQ(RecordingName("/data/study/subject-7/notes/.."), "subject-7");
  EXPECT_EQ(RecordingName("/data/study/subject-7/."), "subject-7");
  EXPECT_EQ(RecordingName("/"), "/");
  EXPECT_EQ(RecordingName("/data/.."), "/");
}

// Run inside study/subject-7, which holds the folder notes and a link to a
// folder elsewhere: a relative path names what it is from there, worked out
// by its letters alone.
TEST(RecordingName, OfARelativePathIsTheNameOfWhatItIsFromTheWorkingFolder) {
  const testing::TempDir dir;
  const std::filesystem::path here = dir.Path() / "study" / "subject-7";
  std::filesystem::create_directories(here / "notes");
  std::filesystem::create_directories(dir.Path() / "elsewhere" / "archive");
  std::filesystem::create_directory_symlink(dir.Path() / "elsewhere" / "archive", here / "linked");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here);
  const struct {
    const char* given;
    const char* name;
  } cases[] = {
      {".", "subject-7"},        {"./", "subject-7"},           {"..", "study"},
      {"../", "study"},          {"notes/..", "subject-7"},     {"notes/.", "notes"},
      {"./notes//", "notes"},    {"../subject-7/./notes/..", "subject-7"},
      {"notes/r0001", "r0001"},  // a log names itself
      {"linked", "linked"},      // a link is named as it is written, not as its target
      {"linked/..", "subject-7"},  // and ".." steps back along the letters, not to "elsewhere"
  };
  for (const auto& c : cases) EXPECT_EQ(RecordingName(c.given), c.name) << c.given;
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace varnstead::recording
