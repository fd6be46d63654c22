// Small helpers for tests that need files: a temporary folder removed with
// its content, and whole-file writes and reads.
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

// Descriptors this process holds open right now.
int OpenDescriptorCount();

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_TEST_FILES_HPP
