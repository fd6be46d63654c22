/*
 * Gives tests a scratch folder that lives as long as its object, and moves whole files between
 * disk and byte vectors.
 */
#include "support/test_files.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace varnstead::testing {

TempDir::TempDir() {
  // A random name, claimed by creating it: parallel test processes never
  // share a folder, and none needs its process id.
  static std::mt19937_64 names{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = std::filesystem::temp_directory_path() / ("varnstead-test-" + std::to_string(names()));
    // False means the name was already there, so the loop draws another.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes PatternLog(std::size_t size) {
  Bytes log(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Bytes 512 to 671 hold 1 and byte 672 holds 2; record 255 wraps to 0.
    log[i] = static_cast<std::uint8_t>(i < 512 ? i : (i - 512) / 160 + 1);
  }
  return log;
}

}  // namespace varnstead::testing
