// The hand-over of a conversion result to a host: a new automation byte
// array that the host owns from then on.
#ifndef VARNSTEAD_ENTRY_BYTE_ARRAY_HANDOVER_HPP
#define VARNSTEAD_ENTRY_BYTE_ARRAY_HANDOVER_HPP

#include <cstdint>
#include <vector>

#include "varnstead/safe_array.h"

namespace varnstead::entry {

// One-dimensional VT_UI1 array, lower bound 0, element i = result byte i.
// Null for an empty result (no array is made) and when the array cannot be
// made or filled (nothing is left behind). The result moves in: where the
// platform's array can keep its storage, no byte is copied.
SAFEARRAY* CreateByteArray(std::vector<std::uint8_t>&& result) noexcept;

}  // namespace varnstead::entry

#endif  // VARNSTEAD_ENTRY_BYTE_ARRAY_HANDOVER_HPP
