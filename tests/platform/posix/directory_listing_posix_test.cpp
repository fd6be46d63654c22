// The POSIX listing: its own matching of the name pattern, and names that
// are bytes.
#include "platform/directory_listing.hpp"

#include <gtest/gtest.h>

#include "platform/input_file.hpp"
#include "platform/listing_fixture.hpp"

namespace varnstead::platform {
namespace {

using testing::WriteFile;

// The pattern must match the whole name, so "r" and the empty pattern list nothing. Case counts,
// as "r*" leaves out R2, and "*.*" demands a real dot, so "ab" is not listed.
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

TEST_F(Listing, NamesRoundTripByteForByteToTheWideOpen) {
  // These bytes are not valid UTF-8, so the name survives only if each byte becomes one code unit
  // and turns back into the same byte on opening.
  const std::string name = "r\x80\xE9\xFF";
  WriteFile(dir_.File(name), {1, 2, 3});
  EXPECT_EQ(List("r\x80*"), Names{Widen(name)});
  const std::optional<InputFile> file = InputFile::OpenWide(Widen(dir_.Path().string() + "/") + Widen(name));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 3);
}

TEST(SearchPattern, WidensEachByteToOneCodeUnit) {
  EXPECT_EQ(WidenSearchPattern(std::string("C:\\logs\\*")), u"C:\\logs\\*");
  EXPECT_EQ(WidenSearchPattern(std::string("\x80\xE9\xFF", 3)), u"\x0080\x00E9\x00FF");
  // The explicit length keeps the zero byte inside the string; built from the bare literal, it
  // would end after "a".
  EXPECT_EQ(WidenSearchPattern(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

}  // namespace
}  // namespace varnstead::platform
