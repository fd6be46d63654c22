// The hand-over's array on every platform: made at a length, written in
// place, handed over unlocked with the bytes where they were written, and
// destroyed with its storage when it is never handed over.
#include "platform/byte_array.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "entry/array_bytes.hpp"

namespace varnstead::platform {
namespace {

using testing::ArrayBytes;
using testing::Bytes;
using testing::OwnedArray;

TEST(NewByteArray, HandsOverWhatWasWrittenInPlace) {
  for (const std::size_t length : {std::size_t{1}, std::size_t{513}, std::size_t{3} << 20}) {
    std::optional<NewByteArray> made = NewByteArray::Create(length);
    ASSERT_TRUE(made.has_value()) << length;
    ASSERT_EQ(made->Elements().size(), length);
    Bytes expected(length);
    for (std::size_t i = 0; i < length; ++i) expected[i] = static_cast<std::uint8_t>(i % 251);
    std::copy(expected.begin(), expected.end(), made->Elements().begin());
    const std::uint8_t* storage = made->Elements().data();

    const OwnedArray array(made->HandOver());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->pvData, storage);  // the elements written, not a copy of them
    EXPECT_EQ(array->cLocks, 0u);       // ready for the host to destroy
    EXPECT_EQ(array->rgsabound[0].cElements, length);
    EXPECT_EQ(testing::LowerBound(array.get()), 0);
    EXPECT_EQ(ArrayBytes(array.get()), expected) << length;
  }
}

TEST(NewByteArray, NotHandedOverIsDestroyed) {
  // The sanitizer leg reports the storage if it stays behind.
  std::optional<NewByteArray> made = NewByteArray::Create(1 << 20);
  ASSERT_TRUE(made.has_value());
  made->Elements()[0] = 1;
}

TEST(NewByteArray, NoArrayWhoseLastIndexIsNoLong) {
  const auto tooLong = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  EXPECT_FALSE(NewByteArray::Create(tooLong).has_value());
}

}  // namespace
}  // namespace varnstead::platform
