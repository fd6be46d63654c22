// What a host sees of a handed-over array: its bounds and its bytes, read
// through the automation array functions, and a holder that releases it.
#ifndef VARNSTEAD_TESTS_ENTRY_ARRAY_BYTES_HPP
#define VARNSTEAD_TESTS_ENTRY_ARRAY_BYTES_HPP

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "support/test_files.hpp"
#include "varnstead/safe_array.h"

namespace varnstead::testing {

struct ArrayRelease {
  void operator()(SAFEARRAY* array) const { EXPECT_EQ(SafeArrayDestroy(array), S_OK); }
};
using OwnedArray = std::unique_ptr<SAFEARRAY, ArrayRelease>;

inline LONG LowerBound(SAFEARRAY* array) {
  LONG bound = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
  return bound;
}

inline Bytes ArrayBytes(SAFEARRAY* array) {
  EXPECT_EQ(array->cDims, 1);
  EXPECT_EQ(array->cbElements, 1u);
  LONG lower = 0;
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  Bytes bytes(static_cast<std::size_t>(std::int64_t{upper} - lower + 1));
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
  if (!bytes.empty()) std::memcpy(bytes.data(), data, bytes.size());
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  return bytes;
}

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_ENTRY_ARRAY_BYTES_HPP
