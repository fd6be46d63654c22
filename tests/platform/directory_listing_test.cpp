#include "platform/directory_listing.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/input_file.hpp"
#include "support/test_files.hpp"

namespace varnstead::platform {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::u16string Widen(const std::string& narrow) {
  std::u16string wide;
  for (const char c : narrow) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

using Names = std::vector<std::u16string>;

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A folder with files, a subfolder and a hidden file.
class Listing : public ::testing::Test {
 protected:
  Listing() {
    for (const char* name : {"r1", "r10", "ab", "a.b", ".hidden", "R2"}) WriteFile(dir_.File(name), {1});
    std::filesystem::create_directory(dir_.File("logs"));
  }
  Names List(const std::string& namePattern) const { return Sorted(ListDirectory(Widen(dir_.File(namePattern)))); }

  TempDir dir_;
};

TEST_F(Listing, StarListsEveryEntryWithDotAndDotDot) {
  EXPECT_EQ(List("*"), Sorted({u".", u"..", u".hidden", u"R2", u"a.b", u"ab", u"logs", u"r1", u"r10"}));
}

TEST_F(Listing, WildcardsMatchRunsAndSingleCharacters) {
  const struct {
    const char* pattern;
    Names expected;
  } cases[] = {
      {"r*", {u"r1", u"r10"}},
      {"r?", {u"r1"}},
      {"r??", {u"r10"}},
      {"?b", {u"ab"}},
      {"a*b", {u"a.b", u"ab"}},
      {"*.*", {u".", u"..", u".hidden", u"a.b"}},
      {"*1*", {u"r1", u"r10"}},
      {"**0", {u"r10"}},
      {"ab", {u"ab"}},
      {"r", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(List(c.pattern), Sorted(c.expected)) << c.pattern;
}

TEST_F(Listing, NothingListedWhenTheFolderCannotBeRead) {
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  for (const std::string& pattern : {dir_.File("missing/*"), dir_.File("ab/*"), dir_.File("fifo/*")}) {
    EXPECT_TRUE(ListDirectory(Widen(pattern)).empty()) << pattern;
  }
  // No byte spells a code unit above 0xFF, so no folder has it in its path.
  EXPECT_TRUE(ListDirectory(Widen(dir_.Path().string()) + u"\u0100/*").empty());
}

TEST_F(Listing, NamesRoundTripByteForByteToTheWideOpen) {
  const std::string name = "r\x80\xE9\xFF";
  WriteFile(dir_.File(name), {1, 2, 3});
  EXPECT_EQ(List("r\x80*"), Names{Widen(name)});
  const std::optional<InputFile> file = InputFile::OpenWide(Widen(dir_.Path().string() + "/") + Widen(name));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 3);
}

TEST_F(Listing, PatternWithoutFolderListsTheWorkingFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  const Names names = Sorted(ListDirectory(u"r*"));
  std::filesystem::current_path(before);
  EXPECT_EQ(names, (Names{u"r1", u"r10"}));
}

TEST_F(Listing, ClosesTheFolderBeforeReturning) {
  const int before = testing::OpenDescriptorCount();
  EXPECT_FALSE(ListDirectory(Widen(dir_.File("*"))).empty());
  EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace varnstead::platform
