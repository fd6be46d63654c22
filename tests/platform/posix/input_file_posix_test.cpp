// Input files on POSIX, where names are bytes.
#include "platform/input_file.hpp"

#include <gtest/gtest.h>

#include "support/test_files.hpp"

namespace varnstead::platform {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(InputFile, WidePathNarrowsByteForByte) {
  TempDir dir;
  const std::string name = "r\xE9\xFF";
  WriteFile(dir.File(name), {1, 2});
  std::u16string wide;
  for (const char c : dir.File(name)) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  std::optional<InputFile> file = InputFile::OpenWide(wide);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 2);
  EXPECT_FALSE(InputFile::OpenWide(u"\u0100"));
}

}  // namespace
}  // namespace varnstead::platform
