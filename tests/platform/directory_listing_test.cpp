/*
 * Runs ListDirectory on the fixture's folder, on folders that cannot be listed and on a pattern
 * without a folder, comparing sorted names so that the listing's order does not matter.
 */
#include "platform/directory_listing.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/listing_fixture.hpp"
#include "support/test_files.hpp"

namespace varnstead::platform {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST_F(Listing, StarListsEveryEntryWithDotAndDotDot) {
  EXPECT_EQ(List("*"), Sorted({u".", u"..", u".hidden", u"R2", u"a.b", u"ab", u"logs", u"r1", u"r10"}));
}

TEST_F(Listing, NothingListedWhenTheFolderCannotBeRead) {
  testing::MakeFifo(dir_.File("fifo"));
  // A missing folder, a regular file and a fifo each stand where the folder should be, and each
  // must give an empty list.
  for (const std::string& pattern : {dir_.File("missing/*"), dir_.File("ab/*"), dir_.File("fifo/*")}) {
    EXPECT_TRUE(ListDirectory(Widen(pattern)).empty()) << pattern;
  }
  // No byte spells a code unit above 0xFF, so no folder has it in its path.
  EXPECT_TRUE(ListDirectory(Widen(dir_.Path().string()) + u"\u0100/*").empty());
}

TEST_F(Listing, PatternWithoutFolderListsTheWorkingFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  const Names names = Sorted(ListDirectory(u"a*"));
  // The working folder belongs to the whole process, so it is put back before the expectation and
  // before the fixture's folder goes away.
  std::filesystem::current_path(before);
  EXPECT_EQ(names, (Names{u"a.b", u"ab"}));
}

TEST_F(Listing, ClosesTheFolderBeforeReturning) {
  const int before = testing::OpenDescriptorCount();
  EXPECT_FALSE(ListDirectory(Widen(dir_.File("*"))).empty());
  EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace varnstead::platform
