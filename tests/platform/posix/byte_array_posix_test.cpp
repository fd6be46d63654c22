// The hand-over on POSIX: the library's own array takes the result's
// storage over instead of copying it, and releases it when destroyed.
#include "platform/byte_array.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace varnstead::platform {
namespace {

TEST(ByteArrayHolding, KeepsTheResultsStorage) {
  std::vector<std::uint8_t> bytes(3 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  const std::uint8_t* storage = bytes.data();
  SAFEARRAY* array = ByteArrayHolding(std::move(bytes));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->pvData, storage);
  EXPECT_EQ(array->rgsabound[0].cElements, 3u << 20);
  EXPECT_EQ(array->rgsabound[0].lLbound, 0);
  EXPECT_EQ(static_cast<const std::uint8_t*>(array->pvData)[(3 << 20) - 1], ((3 << 20) - 1) % 251);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

}  // namespace
}  // namespace varnstead::platform
