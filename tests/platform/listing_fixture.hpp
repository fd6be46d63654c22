// The folder that the listing tests of every platform list.
#ifndef VARNSTEAD_TESTS_PLATFORM_LISTING_FIXTURE_HPP
#define VARNSTEAD_TESTS_PLATFORM_LISTING_FIXTURE_HPP

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/directory_listing.hpp"
#include "support/test_files.hpp"

namespace varnstead::platform {

// One code unit per byte, as a test spells a name it made from bytes.
inline std::u16string Widen(const std::string& narrow) {
  std::u16string wide;
  for (const char c : narrow) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

using Names = std::vector<std::u16string>;

inline Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A folder with files, a subfolder and a hidden file.
class Listing : public ::testing::Test {
 protected:
  Listing() {
    for (const char* name : {"r1", "r10", "ab", "a.b", ".hidden", "R2"}) testing::WriteFile(dir_.File(name), {1});
    std::filesystem::create_directory(dir_.File("logs"));
  }
  Names List(const std::string& namePattern) const { return Sorted(ListDirectory(Widen(dir_.File(namePattern)))); }

  testing::TempDir dir_;
};

}  // namespace varnstead::platform

#endif  // VARNSTEAD_TESTS_PLATFORM_LISTING_FIXTURE_HPP
