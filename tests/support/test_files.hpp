// Small helpers for tests that need files: a temporary folder removed with
// its content, whole-file writes and reads, and the few file-system things
// that each platform does its own way.
#ifndef VARNSTEAD_TESTS_SUPPORT_TEST_FILES_HPP
#define VARNSTEAD_TESTS_SUPPORT_TEST_FILES_HPP

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnstead::testing {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

// A raw log of the given size whose header bytes are 0..255 repeated and
// whose record k has every byte set to k + 1 (partial record included).
Bytes PatternLog(std::size_t size);

// What differs between platforms (support/posix/, support/win32/):

// Descriptors (on Windows, handles of files and folders) this process holds
// open right now.
int OpenDescriptorCount();

// Sets the file's size; the part added is left a hole where the file system
// can, so that a test may measure a file of gigabytes without writing them.
void ResizeSparse(const std::string& path, std::uintmax_t size);

// Makes a FIFO at path and says true, or says false where the platform
// keeps none in its folders.
bool MakeFifo(const std::string& path);

// Paths, made in dir where they need a place, of things that exist but are
// no regular file or lead nowhere: an input file must refuse every one of
// them, and must not wait while doing so.
std::vector<std::string> UnopenablePlatformPaths(const TempDir& dir);

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_TEST_FILES_HPP
