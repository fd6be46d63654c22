#include "entry/byte_array_handover.hpp"

#include <gtest/gtest.h>

#include "entry/array_bytes.hpp"
#include "support/test_files.hpp"

namespace varnstead::entry {
namespace {

using testing::ArrayBytes;
using testing::Bytes;
using testing::OwnedArray;

TEST(ByteArrayHandover, EmptyResultGivesNoArray) {
  EXPECT_EQ(CreateByteArray({}), nullptr);
}

TEST(ByteArrayHandover, ArrayHoldsTheResultFromIndexZero) {
  Bytes result(100'000);
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const OwnedArray array(CreateByteArray(Bytes(result)));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(testing::LowerBound(array.get()), 0);
  EXPECT_EQ(array->cLocks, 0u);  // filled and unlocked again, ready to destroy
  EXPECT_EQ(ArrayBytes(array.get()), result);
  for (const LONG index : {LONG{0}, LONG{99'999}}) {
    LONG i = index;
    std::uint8_t value = 0;
    EXPECT_EQ(SafeArrayGetElement(array.get(), &i, &value), S_OK);
    EXPECT_EQ(value, result[static_cast<std::size_t>(index)]);
  }
}

}  // namespace
}  // namespace varnstead::entry
