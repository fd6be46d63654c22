// The automation byte array as the hand-over to a host needs it: made with
// a given number of elements, filled in one copy, released when filling
// fails. Each platform supplies it: OLE Automation's array on Windows, the
// library's own elsewhere.
#ifndef VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP
#define VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP

#include <cstdint>
#include <span>

#include "varnstead/safe_array.h"

namespace varnstead::platform {

// A new one-dimensional VT_UI1 array of elementCount elements with lower
// bound 0, or null when the platform cannot make it.
SAFEARRAY* NewByteArray(std::uint32_t elementCount) noexcept;

// Copies bytes into the array's elements from element 0 on; bytes must not
// be longer than the array. False when the array's data cannot be reached.
bool FillByteArray(SAFEARRAY* array, std::span<const std::uint8_t> bytes) noexcept;

// Releases an array that was never handed over.
void DestroyByteArray(SAFEARRAY* array) noexcept;

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP
