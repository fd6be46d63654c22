#include "entry/byte_array_handover.hpp"

#include <limits>

#include "platform/byte_array.hpp"

namespace varnstead::entry {

SAFEARRAY* CreateByteArray(std::span<const std::uint8_t> result) noexcept {
  if (result.empty()) return nullptr;
  // An array counts its elements in 32 bits; a conversion result never comes
  // near that, but a longer one must not arrive cut short.
  if (result.size() > (std::numeric_limits<std::uint32_t>::max)()) return nullptr;
  SAFEARRAY* array = platform::NewByteArray(static_cast<std::uint32_t>(result.size()));
  if (array == nullptr) return nullptr;
  // One copy of the whole result rather than one element call per byte: the
  // host receives the same array, and a large log costs no billion calls.
  if (!platform::FillByteArray(array, result)) {
    platform::DestroyByteArray(array);
    return nullptr;
  }
  return array;
}

}  // namespace varnstead::entry
