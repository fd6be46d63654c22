// POSIX input files: an ordinary read-only open. What is not a regular file
// is refused before it is opened, because opening alone can act on it: a
// device may arm, rewind or wait, and a FIFO lets a writer waiting on it go
// ahead. The open is checked once more, in case the path changed in
// between, with O_NONBLOCK so that even then it never waits.
#include "platform/input_file.hpp"

#include "platform/posix/byte_names.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnstead::platform {
namespace {

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

std::optional<InputFile> InputFile::Adopt(std::intptr_t handle) {
  // Owned from here on, so every early return closes it.
  InputFile file(handle, 0);
  const int fd = Descriptor(handle);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  file.size_ = static_cast<std::int64_t>(end);
  return file;
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
  return Adopt(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

std::optional<InputFile> InputFile::OpenWide(const std::u16string& path) {
  // POSIX file systems speak bytes, and the scan widened every byte to one
  // code unit; narrowing back byte for byte gives the very name it listed.
  const std::optional<std::string> narrow = NarrowBytewise(path);
  if (!narrow) return std::nullopt;
  return Open(*narrow);
}

void InputFile::Close() noexcept {
  if (handle_ != kNoHandle) ::close(Descriptor(handle_));
  handle_ = kNoHandle;
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) noexcept {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t got = ::read(Descriptor(handle_), buffer.data() + total, buffer.size() - total);
    if (got > 0) {
      total += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return total;
}

bool InputFile::Seek(std::int64_t offset) noexcept {
  return offset >= 0 && ::lseek(Descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
}

std::size_t InputFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) noexcept {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t got = ::pread(Descriptor(handle_), buffer.data() + total, buffer.size() - total,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
    if (got > 0) {
      total += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return total;
}

}  // namespace varnstead::platform
