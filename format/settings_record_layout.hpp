// The settings record at the front of a settings file: 28 bytes, nine
// fields back to back. The library reads it and drops it; nothing
// interprets the fields, so only their places are fixed here.
#ifndef VARNSTEAD_FORMAT_SETTINGS_RECORD_LAYOUT_HPP
#define VARNSTEAD_FORMAT_SETTINGS_RECORD_LAYOUT_HPP

#include <cstddef>

namespace varnstead::format::settings_record {

inline constexpr std::size_t kSize = 28;
// Offset and width of each field, in file order.
inline constexpr std::size_t kFieldOffsets[] = {0, 4, 6, 10, 12, 16, 18, 22, 24};
inline constexpr std::size_t kFieldWidths[] = {4, 2, 4, 2, 4, 2, 4, 2, 4};

}  // namespace varnstead::format::settings_record

#endif  // VARNSTEAD_FORMAT_SETTINGS_RECORD_LAYOUT_HPP
