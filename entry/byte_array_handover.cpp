#include "entry/byte_array_handover.hpp"

#include <limits>
#include <utility>

#include "platform/byte_array.hpp"

namespace varnstead::entry {

SAFEARRAY* CreateByteArray(std::vector<std::uint8_t>&& result) noexcept {
  if (result.empty()) return nullptr;
  // The array's last index is a LONG; a conversion result never comes near
  // that, but a longer one must not arrive cut short.
  if (result.size() > static_cast<std::size_t>((std::numeric_limits<std::int32_t>::max)())) {
    return nullptr;
  }
  return platform::ByteArrayHolding(std::move(result));
}

}  // namespace varnstead::entry
