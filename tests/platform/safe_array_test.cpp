// The automation array as a host written for it relies on: layout, bounds,
// element access, locking and the status codes. Holds for the platform's
// array and for the library's own alike.
#include "varnstead/safe_array.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Apart from the layout checks, the tests build a one-dimensional byte array with Create, drive it
// through the SafeArray calls and compare both the returned status and the descriptor's own
// fields. The array is handed from call to call as a raw pointer, and its lock count is the state
// they share. Each access to the data raises that count and has to be paired with an unaccess,
// because the final destroy, itself checked, succeeds only at zero locks.
constexpr LONG kLongMin = (std::numeric_limits<LONG>::min)();
// The parentheses keep the function-like min and max macros of the Windows headers from expanding
// here.
constexpr LONG kLongMax = (std::numeric_limits<LONG>::max)();

// The last valid index is lower + elements - 1, so Create(5, -2) spans -2 to 2. The caller owns
// the result and must destroy it.
SAFEARRAY* Create(ULONG elements, LONG lower) {
  SAFEARRAYBOUND bound{elements, lower};
  return SafeArrayCreate(VT_UI1, 1, &bound);
}

TEST(SafeArray, LayoutIsTheAutomationOne) {
  // Offsets are checked at compile time, so a layout that differs stops the build instead of
  // failing a run.
  static_assert(sizeof(SAFEARRAYBOUND) == 8);
  static_assert(offsetof(SAFEARRAYBOUND, cElements) == 0);
  static_assert(offsetof(SAFEARRAYBOUND, lLbound) == 4);
  static_assert(offsetof(SAFEARRAY, cDims) == 0);
  static_assert(offsetof(SAFEARRAY, fFeatures) == 2);
  static_assert(offsetof(SAFEARRAY, cbElements) == 4);
  static_assert(offsetof(SAFEARRAY, cLocks) == 8);
  // cLocks ends at byte 12. A 4-byte pointer can follow at once, while an 8-byte one is aligned up
  // to 16.
  static_assert(offsetof(SAFEARRAY, pvData) == 12 || offsetof(SAFEARRAY, pvData) == 16);
  static_assert(offsetof(SAFEARRAY, rgsabound) == offsetof(SAFEARRAY, pvData) + sizeof(void*));
  static_assert(VT_UI1 == 17);
  EXPECT_EQ(S_OK, 0);
  // HRESULT is signed and failure codes have the top bit set, so they are compared as unsigned
  // values.
  EXPECT_EQ(static_cast<std::uint32_t>(E_INVALIDARG), 0x80070057u);
  EXPECT_EQ(static_cast<std::uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
  EXPECT_EQ(static_cast<std::uint32_t>(E_UNEXPECTED), 0x8000FFFFu);
  EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_BADINDEX), 0x8002000Bu);
  EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_ARRAYISLOCKED), 0x8002000Du);
  EXPECT_TRUE(FAILED(E_INVALIDARG));
  EXPECT_TRUE(SUCCEEDED(S_OK));
}

TEST(SafeArray, CreatedArrayDescribesItselfAndStartsZero) {
  SAFEARRAY* array = Create(5, -2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->cDims, 1);
  EXPECT_EQ(array->cbElements, 1u);
  EXPECT_EQ(array->cLocks, 0u);
  EXPECT_EQ(array->rgsabound[0].cElements, 5u);
  EXPECT_EQ(array->rgsabound[0].lLbound, -2);
  LONG lower = 0;
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, -2);
  EXPECT_EQ(upper, 2);
  for (LONG i = -2; i <= 2; ++i) {
    // Starting from 0xAA shows that the zero was really written by the call and not left over.
    std::uint8_t value = 0xAA;
    EXPECT_EQ(SafeArrayGetElement(array, &i, &value), S_OK);
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, ElementsGoWhereTheirIndexSays) {
  SAFEARRAY* array = Create(4, 10);
  ASSERT_NE(array, nullptr);
  for (LONG i = 10; i < 14; ++i) {
    // The value encodes the index: 0xF0 + 10 is 0xFA at offset 0, and 0xF0 + 13 is 0xFD at offset
    // 3.
    std::uint8_t value = static_cast<std::uint8_t>(0xF0 + i);
    EXPECT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
  }
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(data, array->pvData);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  EXPECT_EQ(bytes[0], 0xFA);
  EXPECT_EQ(bytes[3], 0xFD);
  // Without this the array would still be locked and the destroy below would be refused.
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, IndicesOutsideTheBoundsAreRefused) {
  SAFEARRAY* array = Create(3, 0);
  ASSERT_NE(array, nullptr);
  std::uint8_t value = 7;
  // Valid indices are 0 to 2, so -1 and 3 lie just past either end, and the other two are the
  // extremes of LONG.
  for (LONG index : {LONG{-1}, LONG{3}, kLongMin, kLongMax}) {
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX) << index;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX) << index;
  }
  LONG bound = 0;
  // Dimensions count from 1, so for this array 0 and 2 are the nearest wrong numbers.
  EXPECT_EQ(SafeArrayGetLBound(array, 0, &bound), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &bound), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, NullArgumentsAreRefused) {
  SAFEARRAY* array = Create(1, 0);
  ASSERT_NE(array, nullptr);
  LONG index = 0;
  std::uint8_t value = 0;
  void* data = nullptr;
  EXPECT_EQ(SafeArrayPutElement(nullptr, &index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(array, nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &index), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(array, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(array, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayUnaccessData(nullptr), E_INVALIDARG);
  // A refused access must not leave a lock behind, or the array could no longer be destroyed.
  EXPECT_EQ(array->cLocks, 0u);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, LockedArrayOutlivesDestroyUntilUnlocked) {
  SAFEARRAY* array = Create(2, 0);
  ASSERT_NE(array, nullptr);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &first), S_OK);
  ASSERT_EQ(SafeArrayAccessData(array, &second), S_OK);
  EXPECT_EQ(first, second);
  // Locks are counted, not merely flagged: two accesses need two unaccesses before destroy
  // succeeds.
  EXPECT_EQ(array->cLocks, 2u);
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  // Elements stay reachable while locked.
  LONG index = 1;
  std::uint8_t value = 9;
  EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  // The surplus unlock must leave the count at 0. An unsigned count that wrapped below zero would
  // make the array look locked for good.
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);  // not locked any more
  EXPECT_EQ(array->cLocks, 0u);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

}  // namespace
