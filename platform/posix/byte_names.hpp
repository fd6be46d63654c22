// POSIX names are bytes: each byte becomes the code unit of its value and
// back again, so that every listed name opens as the entry it came from,
// bytes from 0x80 up included.
#ifndef VARNSTEAD_PLATFORM_POSIX_BYTE_NAMES_HPP
#define VARNSTEAD_PLATFORM_POSIX_BYTE_NAMES_HPP

#include <optional>
#include <string>
#include <string_view>

namespace varnstead::platform {

inline std::u16string WidenBytewise(std::string_view narrow) {
  std::u16string wide;
  wide.reserve(narrow.size());
  for (const char byte : narrow) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
  return wide;
}

// Empty when a code unit is above 0xFF: no byte spells it, so no POSIX path
// holds it.
inline std::optional<std::string> NarrowBytewise(std::u16string_view wide) {
  std::string narrow;
  narrow.reserve(wide.size());
  for (const char16_t unit : wide) {
    if (unit > 0xFF) return std::nullopt;
    narrow.push_back(static_cast<char>(static_cast<unsigned char>(unit)));
  }
  return narrow;
}

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_POSIX_BYTE_NAMES_HPP
