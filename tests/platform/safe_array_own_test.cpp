// What only the library's own automation array does: it describes one
// dimension of bytes and refuses every other array, it refuses a null
// element pointer, and a null array is no array to destroy.
#include "varnstead/safe_array.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr LONG kLongMin = std::numeric_limits<LONG>::min();
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();

SAFEARRAY* Create(ULONG elements, LONG lower) {
  SAFEARRAYBOUND bound{elements, lower};
  return SafeArrayCreate(VT_UI1, 1, &bound);
}

TEST(OwnSafeArray, CreateRefusesWhatItCannotDescribe) {
  SAFEARRAYBOUND bound{4, 0};
  SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, two), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, nullptr), nullptr);
  EXPECT_EQ(SafeArrayCreate(static_cast<VARTYPE>(3), 1, &bound), nullptr);  // 32-bit integers
  // The upper bound must be a LONG.
  EXPECT_EQ(Create(2, kLongMax), nullptr);
  EXPECT_EQ(Create(0, kLongMin), nullptr);
  EXPECT_EQ(Create(0xFFFFFFFFu, 0), nullptr);
}

TEST(OwnSafeArray, EmptyAndEdgeBoundsReportTheirUpperBound) {
  const struct {
    ULONG elements;
    LONG lower;
    LONG upper;
  } cases[] = {{0, 0, -1}, {1, kLongMax, kLongMax}, {1, kLongMin, kLongMin}, {0, 5, 4}};
  for (const auto& c : cases) {
    SAFEARRAY* array = Create(c.elements, c.lower);
    ASSERT_NE(array, nullptr) << c.elements << " from " << c.lower;
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(OwnSafeArray, NullElementPointerIsRefused) {
  // OLE Automation copies through it unchecked.
  SAFEARRAY* array = Create(1, 0);
  ASSERT_NE(array, nullptr);
  LONG index = 0;
  EXPECT_EQ(SafeArrayPutElement(array, &index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(array, &index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(OwnSafeArray, NullIsNoArrayToDestroy) { EXPECT_EQ(SafeArrayDestroy(nullptr), E_INVALIDARG); }

}  // namespace
