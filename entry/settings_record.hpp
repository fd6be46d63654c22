// Reading the settings record at the front of a settings file, whose layout
// format/settings_record_layout.hpp gives.
#ifndef VARNSTEAD_ENTRY_SETTINGS_RECORD_HPP
#define VARNSTEAD_ENTRY_SETTINGS_RECORD_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "format/settings_record_layout.hpp"
#include "platform/input_file.hpp"

namespace varnstead::entry {

namespace settings_record = format::settings_record;

using SettingsRecord = std::array<std::uint8_t, settings_record::kSize>;

// The record as read from the file at path: zero where the file is shorter.
// Empty when the path names nothing that opens as a regular file.
std::optional<SettingsRecord> ReadSettingsRecord(const std::string& path,
                                                 const platform::FileOpener& open);

}  // namespace varnstead::entry

#endif  // VARNSTEAD_ENTRY_SETTINGS_RECORD_HPP
