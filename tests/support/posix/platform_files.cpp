// POSIX forms of the test helpers that differ between platforms.
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

#include "support/test_files.hpp"

namespace varnstead::testing {

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

void ResizeSparse(const std::string& path, std::uintmax_t size) {
  // Growing with truncate leaves a hole on every POSIX file system in use.
  std::filesystem::resize_file(path, size);
}

bool MakeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
  return true;
}

std::vector<std::string> UnopenablePlatformPaths(const TempDir& dir) {
  // A FIFO with no writer would block an ordinary open; the devices never end.
  MakeFifo(dir.File("fifo"));
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  std::filesystem::create_symlink(dir.File("loop"), dir.File("loop"));
  return {dir.File("fifo"), dir.File("dangling"), dir.File("loop"), "/dev/null", "/dev/zero"};
}

}  // namespace varnstead::testing
