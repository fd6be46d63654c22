#include "platform/large_buffer.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace varnstead::platform {
namespace {

// The advice is only advice: whatever range it is given, what the memory
// holds stays as it is.
TEST(LargeBuffer, AdviceKeepsContentForEveryRange) {
  std::vector<std::uint8_t> buffer(24 << 20);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
  const std::pair<std::size_t, std::size_t> ranges[] = {
      {0, buffer.size()}, {1, buffer.size() - 3}, {4097, 9 << 20}, {5, 100}, {0, 0}};
  for (const auto& [offset, size] : ranges) AdviseLargeFill(buffer.data() + offset, size);
  AdviseLargeFill(nullptr, 1 << 30);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i * 7)) << i;
  }
}

}  // namespace
}  // namespace varnstead::platform
