// The automation byte array that hands a conversion result to a host: OLE
// Automation's own array on Windows, the library's own array elsewhere. The
// array is made at the result's length as soon as the log is measured, and
// the conversion writes the result straight into its elements, so that the
// result is held once and never copied: a 32-bit host's 2 GiB of address
// space need find room for it only once.
#ifndef VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP
#define VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "varnstead/safe_array.h"

namespace varnstead::platform {

// A new one-dimensional VT_UI1 array with lower bound 0, whose elements the
// caller writes in place. It is destroyed, with whatever it holds, unless it
// is handed over.
class NewByteArray {
 public:
  // Empty when the platform cannot make an array of this length (out of
  // memory, or a last index beyond a LONG); nothing is left behind then.
  static std::optional<NewByteArray> Create(std::size_t length) noexcept;

  NewByteArray(NewByteArray&& other) noexcept
      : array_(std::exchange(other.array_, nullptr)), elements_(other.elements_) {}
  NewByteArray& operator=(NewByteArray&&) = delete;
  ~NewByteArray();

  // Element i is elements()[i]; their values are unspecified until written.
  std::span<std::uint8_t> Elements() const noexcept { return elements_; }

  // The array, unlocked and ready for the host, which owns it from now on
  // and releases it with SafeArrayDestroy.
  SAFEARRAY* HandOver() noexcept;

 private:
  NewByteArray(SAFEARRAY* array, std::span<std::uint8_t> elements) noexcept
      : array_(array), elements_(elements) {}

  SAFEARRAY* array_;
  std::span<std::uint8_t> elements_;
};

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_BYTE_ARRAY_HPP
