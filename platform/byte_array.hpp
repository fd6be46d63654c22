// The automation byte array that hands a conversion result to a host. Each
// platform makes it its own way: OLE Automation's array on Windows, into
// which the bytes are copied; the library's own array elsewhere, which takes
// the result's storage over, so that nothing is copied.
#ifndef VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP
#define VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP

#include <cstdint>
#include <vector>

#include "varnstead/safe_array.h"

namespace varnstead::platform {

// A new one-dimensional VT_UI1 array with lower bound 0 whose element i is
// bytes[i], which the host releases with SafeArrayDestroy; null when the
// platform cannot make it (nothing is then left behind). bytes must hold at
// most 2^31 - 1 bytes, so that the last index is a LONG. On success bytes may
// be left empty: its storage may now be the array's.
SAFEARRAY* ByteArrayHolding(std::vector<std::uint8_t>&& bytes) noexcept;

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP
