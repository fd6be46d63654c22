// Input files on Windows: the deny-none share mode, narrow paths in the ANSI
// code page, wide paths for any name.
#include "platform/input_file.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/win32/windows_api.hpp"
#include "support/test_files.hpp"

namespace varnstead::platform {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Another program's handle on the same file.
class OtherOpener {
 public:
  // OPEN_EXISTING never creates the file. A failed open does not throw, so callers have to ask
  // Opened().
  OtherOpener(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherOpener() {
    if (Opened()) ::CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  OtherOpener(const OtherOpener&) = delete;
  OtherOpener& operator=(const OtherOpener&) = delete;

  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Moves to the end first, so existing bytes stay. Returns true only if the one byte was really
  // written, which needs a handle opened with write access.
  bool Append(std::uint8_t byte) {
    DWORD written = 0;
    return ::SetFilePointer(handle_, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
           ::WriteFile(handle_, &byte, 1, &written, nullptr) != 0 && written == 1;
  }

 private:
  HANDLE handle_;
};

// Deletion is not shared, so a file held open with this mode cannot be removed meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST(InputFileOnWindows, OpensWhileAWriterHoldsTheLog) {
  TempDir dir;
  WriteFile(dir.File("log"), {1, 2, 3});
  // Windows checks sharing both ways: the later open must also permit the access already held.
  // With a writer in place, Open succeeds only if it shares writing.
  OtherOpener device(dir.File("log"), GENERIC_WRITE, kShareAll);
  ASSERT_TRUE(device.Opened());
  std::optional<InputFile> file = InputFile::Open(dir.File("log"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 3);
}

TEST(InputFileOnWindows, OthersMayReadAndWriteWhileItIsOpen) {
  TempDir dir;
  WriteFile(dir.File("log"), {1, 2, 3});
  std::optional<InputFile> file = InputFile::Open(dir.File("log"));
  ASSERT_TRUE(file);
  OtherOpener writer(dir.File("log"), GENERIC_WRITE, kShareAll);
  ASSERT_TRUE(writer.Opened());
  // The file is now four bytes long, while the size checked at the end is still 3.
  EXPECT_TRUE(writer.Append(4));
  EXPECT_TRUE(OtherOpener(dir.File("log"), GENERIC_READ, kShareAll).Opened());
  // Nobody may shut the reader out while it has the file.
  EXPECT_FALSE(OtherOpener(dir.File("log"), GENERIC_READ, 0).Opened());
  // The size stays the one measured at open.
  EXPECT_EQ(file->Size(), 3);
}

TEST(InputFileOnWindows, NoWriterIsShutOutAfterClose) {
  TempDir dir;
  WriteFile(dir.File("log"), {1});
  { ASSERT_TRUE(InputFile::Open(dir.File("log"))); }
  // The braces above have closed the input file. A share mode of 0 is granted only when no other
  // handle has the file open for reading or writing, so a leaked one would show here.
  EXPECT_TRUE(OtherOpener(dir.File("log"), GENERIC_WRITE, 0).Opened());
  std::error_code error;
  // The temporary opener is already closed by now; its handle would have blocked the removal.
  EXPECT_TRUE(std::filesystem::remove(dir.File("log"), error)) << error.message();
}

TEST(InputFileOnWindows, NarrowPathIsReadInTheAnsiCodePage) {
  TempDir dir;
  const char narrowName[] = "r\xC4";
  wchar_t wideName[8] = {};
  // A length of -1 converts up to and including the terminator, so wideName can be used as a
  // string.
  ASSERT_GT(::MultiByteToWideChar(CP_ACP, 0, narrowName, -1, wideName, 8), 0);
  std::ofstream(dir.Path() / std::wstring(wideName), std::ios::binary) << "ab";
  // The file was created under its wide name; here the raw byte 0xC4 has to lead to the same file.
  std::optional<InputFile> file = InputFile::Open(dir.Path().string() + "\\" + narrowName);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 2);
}

TEST(InputFileOnWindows, WidePathReachesNamesNoCodePageSpells) {
  TempDir dir;
  const std::filesystem::path path = dir.Path() / std::u16string(u"r\u4E2D\u0100");
  std::ofstream(path, std::ios::binary) << "abc";
  std::optional<InputFile> file = InputFile::OpenWide(path.u16string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 3);
  // Leaving off the last character names no existing file, so the open must fail and not settle
  // for a partial match.
  EXPECT_FALSE(InputFile::OpenWide(dir.Path().u16string() + u"\\r\u4E2D"));
}

}  // namespace
}  // namespace varnstead::platform
