// The hand-over on Windows: OLE Automation's own array, filled with one copy
// of the whole result through SafeArrayAccessData rather than one
// SafeArrayPutElement call per byte. The host receives the same array, and a
// large log costs no billion calls.
#include "platform/byte_array.hpp"

#include <cstring>

namespace varnstead::platform {
namespace {

bool Fill(SAFEARRAY* array, const std::vector<std::uint8_t>& bytes) noexcept {
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return SUCCEEDED(SafeArrayUnaccessData(array));
}

}  // namespace

SAFEARRAY* ByteArrayHolding(std::vector<std::uint8_t>&& bytes) noexcept {
  SAFEARRAYBOUND bound{};
  bound.cElements = static_cast<ULONG>(bytes.size());
  bound.lLbound = 0;
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
  if (array == nullptr) return nullptr;
  if (!Fill(array, bytes)) {
    // A half-filled array would be a wrong result handed over as a good one.
    SafeArrayDestroy(array);
    return nullptr;
  }
  return array;
}

}  // namespace varnstead::platform
