// Input files on POSIX, where names are bytes.
#include "platform/input_file.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What is not a regular file is refused before it is opened: opening a device
// can act on it (a watchdog arms, a tape rewinds), and opening a FIFO lets a
// writer waiting on it go ahead into a pipe that closes at once. The waiting
// writer shows whether the FIFO was opened.
TEST(InputFile, FifoIsRefusedWithoutBeingOpened) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::promise<void> writerOpened;
  std::future<void> opened = writerOpened.get_future();
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
    if (fd >= 0) ::close(fd);
    writerOpened.set_value();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the writer is waiting by now
  EXPECT_FALSE(InputFile::Open(fifo));
  EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the FIFO was opened";
  // Let the writer go: a reader of our own opens the FIFO.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) ::close(reader);
}

}  // namespace
}  // namespace varnstead::platform
