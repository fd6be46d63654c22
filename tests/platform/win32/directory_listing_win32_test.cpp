// The Windows listing and the widening of the scan's pattern through the
// ANSI code page.
#include "platform/directory_listing.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "generator/raw_log_generator.hpp"
#include "platform/input_file.hpp"
#include "platform/listing_fixture.hpp"
#include "platform/win32/windows_api.hpp"
#include "support/test_files.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::platform {
namespace {

// The tests create files and folders with wide names and check what a pattern finds, whether it
// arrives as narrow bytes or already wide. This helper supplies the expected widening by asking
// Windows directly, so the code under test is not compared with itself. It passes an explicit
// length, so no terminator is counted, and holds at most 64 code units; a failed conversion yields
// an empty string.
std::u16string AnsiCodePage(const std::string& narrow) {
  wchar_t wide[64] = {};
  const int length = ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), wide, 64);
  return std::u16string(wide, wide + length);
}

TEST(SearchPatternOnWindows, AsciiIsOneCodeUnitPerByte) {
  EXPECT_EQ(WidenSearchPattern("C:\\logs\\*"), u"C:\\logs\\*");
  // The explicit length of 3 keeps the embedded NUL, which must not end the pattern early.
  EXPECT_EQ(WidenSearchPattern(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(WidenSearchPattern(""), u"");
}

TEST(SearchPatternOnWindows, OtherBytesFollowTheAnsiCodePage) {
  const std::string pattern = "C:\\caf\xE9\\\x80\xFF*";
  EXPECT_EQ(WidenSearchPattern(pattern), AnsiCodePage(pattern));
  // The six ASCII units before the first high byte are the same whichever ANSI code page is
  // active.
  EXPECT_EQ(WidenSearchPattern(pattern).substr(0, 6), u"C:\\caf");
}

TEST_F(Listing, NamesOutsideEveryCodePageAreListedAndOpen) {
  const std::filesystem::path path = dir_.Path() / std::u16string(u"r\u4E2D\u0100");
  std::ofstream(path, std::ios::binary) << "abc";
  EXPECT_EQ(List("r\u4E2D*").size(), 0u);  // a narrow pattern cannot spell it
  // The question mark stands for the single character U+4E2D between r and U+0100.
  const Names names = Sorted(ListDirectory(dir_.Path().u16string() + u"\\r?\u0100"));
  ASSERT_EQ(names, Names{u"r\u4E2D\u0100"});
  EXPECT_TRUE(InputFile::OpenWide(dir_.Path().u16string() + u"\\" + names.front()));
}

TEST_F(Listing, MatchingIgnoresCaseAsThePlatformDoes) {
  // The lower-case r in the pattern has to bring back R2 as well.
  EXPECT_EQ(List("r*"), Sorted({u"R2", u"r1", u"r10"}));
}

TEST(DetermineIdentifierOnWindows, FolderWithAnAnsiCharacterIsFound) {
  testing::TempDir dir;
  const std::string narrowFolder = "caf\xE9";
  // The folder is created under its wide name but searched for below by the raw byte, so the two
  // meet only if the engine widens through the same code page.
  const std::filesystem::path folder = dir.Path() / AnsiCodePage(narrowFolder);
  std::filesystem::create_directory(folder);
  const auto header = samples::MakeLogHeader(1'433'145'600);  // 2015-06-01T08:00:00Z
  // The temporary stream closes at the end of the statement, so the header is on disk before the
  // engine looks for it.
  std::ofstream(folder / u"r0001", std::ios::binary)
      .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  EXPECT_EQ(Varnstead::Engine::DetermineIdentifier(dir.Path().string() + "\\" + narrowFolder + "\\*"),
            1'433'145'600);
}

}  // namespace
}  // namespace varnstead::platform
