// The hand-over on Windows: OLE Automation's own array, created at the
// result's length and kept locked (SafeArrayAccessData) while the conversion
// writes into its storage, then unlocked for the host. No SafeArrayPutElement
// call per byte and no second copy of the result.
#include "platform/byte_array.hpp"

#include <limits>

namespace varnstead::platform {

std::optional<NewByteArray> NewByteArray::Create(std::size_t length) noexcept {
  if (length > static_cast<std::size_t>((std::numeric_limits<LONG>::max)())) return std::nullopt;
  SAFEARRAYBOUND bound{};
  bound.cElements = static_cast<ULONG>(length);
  bound.lLbound = 0;
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
  if (array == nullptr) return std::nullopt;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return std::nullopt;
  }
  return NewByteArray(array, std::span(static_cast<std::uint8_t*>(data), length));
}

NewByteArray::~NewByteArray() {
  if (array_ == nullptr) return;
  SafeArrayUnaccessData(array_);
  SafeArrayDestroy(array_);
}

SAFEARRAY* NewByteArray::HandOver() noexcept {
  SafeArrayUnaccessData(array_);
  return std::exchange(array_, nullptr);
}

}  // namespace varnstead::platform
