// The settings record at the front of a settings file: 28 bytes, nine
// fields back to back. The library reads it and drops it; nothing
// interprets the fields, so only their places are fixed here.
#ifndef VARNSTEAD_ENTRY_SETTINGS_RECORD_HPP
#define VARNSTEAD_ENTRY_SETTINGS_RECORD_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/input_file.hpp"

namespace varnstead::entry {

namespace settings_record {
inline constexpr std::size_t kSize = 28;
// Offset and width of each field, in file order.
inline constexpr std::size_t kFieldOffsets[] = {0, 4, 6, 10, 12, 16, 18, 22, 24};
inline constexpr std::size_t kFieldWidths[] = {4, 2, 4, 2, 4, 2, 4, 2, 4};
}  // namespace settings_record

using SettingsRecord = std::array<std::uint8_t, settings_record::kSize>;

// The record as read from the file at path: zero where the file is shorter.
// Empty when the path names nothing that opens as a regular file.
std::optional<SettingsRecord> ReadSettingsRecord(const std::string& path,
                                                 const platform::FileOpener& open);

}  // namespace varnstead::entry

#endif  // VARNSTEAD_ENTRY_SETTINGS_RECORD_HPP
