// An input file as every reader in the library opens it: read-only, binary,
// measured at its end, then read from the start. Only regular files open;
// a directory, FIFO or device counts as a file that cannot be opened, and
// finding that out never blocks.
#ifndef VARNSTEAD_PLATFORM_INPUT_FILE_HPP
#define VARNSTEAD_PLATFORM_INPUT_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace varnstead::platform {

class InputFile {
 public:
  // Empty when the path cannot be opened or names anything but a regular
  // file. Where the platform has share modes, other openers stay free to read
  // and write the file meanwhile.
  static std::optional<InputFile> Open(const std::string& path);

  // The same open for a path of 16-bit code units, as the folder scan builds
  // them from its listing.
  static std::optional<InputFile> OpenWide(const std::u16string& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The size taken at open, from the read position at the end of the file.
  std::int64_t Size() const noexcept { return size_; }

  // Reads from the current position until the buffer is full, the file ends
  // or the device fails; returns how many bytes arrived.
  std::size_t Read(std::span<std::uint8_t> buffer) noexcept;

  // Moves the read position to offset bytes from the start; false when the
  // system refuses.
  bool Seek(std::int64_t offset) noexcept;

  // The same from the given offset, leaving no position behind that another
  // ReadAt depends on: threads may read different parts of one file at once.
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) noexcept;

 private:
  // The value of a handle that owns nothing: -1 is no descriptor on POSIX
  // and INVALID_HANDLE_VALUE on Windows.
  static constexpr std::intptr_t kNoHandle = -1;

  InputFile(std::intptr_t handle, std::int64_t size) noexcept
      : handle_(handle), size_(size) {}

  // Takes over a handle just opened (or kNoHandle when the open failed): the
  // file, measured and at its start, if the handle is a regular file; empty
  // otherwise, the handle closed. Per platform, like Close.
  static std::optional<InputFile> Adopt(std::intptr_t handle);
  void Close() noexcept;

  std::intptr_t handle_;
  std::int64_t size_;
};

// How a reader gets its files. The library passes the platform's own open;
// tests pass one that counts opens or changes a file after it was measured.
using FileOpener = std::function<std::optional<InputFile>(const std::string& path)>;

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_INPUT_FILE_HPP
