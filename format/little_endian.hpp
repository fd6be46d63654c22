// Integers at explicit byte offsets, least significant byte first, as every
// layout of the log stores them.
#ifndef VARNSTEAD_FORMAT_LITTLE_ENDIAN_HPP
#define VARNSTEAD_FORMAT_LITTLE_ENDIAN_HPP

#include <cstddef>
#include <cstdint>

namespace varnstead::format {

constexpr std::int16_t ReadInt16LE(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

constexpr std::uint32_t ReadUint32LE(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// The low byteCount bytes of value (1..4).
constexpr void PutLittleEndian(std::uint8_t* out, std::uint32_t value, std::size_t byteCount) {
  for (std::size_t b = 0; b < byteCount; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

}  // namespace varnstead::format

#endif  // VARNSTEAD_FORMAT_LITTLE_ENDIAN_HPP
