// The hand-over array through the automation array functions alone, so the
// same code serves the platform's own arrays and the library's.
#include "platform/byte_array.hpp"

#include <cstring>

namespace varnstead::platform {

SAFEARRAY* NewByteArray(std::uint32_t elementCount) noexcept {
  SAFEARRAYBOUND bound{};
  bound.cElements = elementCount;
  bound.lLbound = 0;
  return SafeArrayCreate(VT_UI1, 1, &bound);
}

bool FillByteArray(SAFEARRAY* array, std::span<const std::uint8_t> bytes) noexcept {
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return SUCCEEDED(SafeArrayUnaccessData(array));
}

void DestroyByteArray(SAFEARRAY* array) noexcept { SafeArrayDestroy(array); }

}  // namespace varnstead::platform
