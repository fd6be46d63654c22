// Windows input files: opened for reading with the deny-none share mode, so
// that the recording device or any other program may go on reading and
// writing the log meanwhile. A directory does not open without backup
// semantics, which are never asked for; a console, device or pipe opens
// without waiting and is refused once its type is known.
#include "platform/input_file.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/win32/windows_api.hpp"

namespace varnstead::platform {
namespace {

constexpr DWORD kShareDenyNone = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t HandleValue(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// ReadFile counts in 32 bits; large buffers are filled in pieces. With an
// offset each piece names its place: on a handle opened for ordinary reads
// that makes the read start there and return when it is done.
std::size_t ReadInPieces(HANDLE file, std::span<std::uint8_t> buffer,
                         std::optional<std::uint64_t> offset) noexcept {
  constexpr std::size_t kLargestPiece = std::size_t{1} << 30;
  std::size_t total = 0;
  while (total < buffer.size()) {
    const auto piece = static_cast<DWORD>(std::min(buffer.size() - total, kLargestPiece));
    OVERLAPPED position{};
    if (offset) {
      const std::uint64_t at = *offset + total;
      position.Offset = static_cast<DWORD>(at);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
    }
    DWORD got = 0;
    if (::ReadFile(file, buffer.data() + total, piece, &got, offset ? &position : nullptr) == 0 ||
        got == 0) {
      break;
    }
    total += got;
  }
  return total;
}

}  // namespace

std::optional<InputFile> InputFile::Adopt(std::intptr_t handle) {
  // Owned from here on, so every early return closes it.
  InputFile file(handle, 0);
  const HANDLE opened = Handle(handle);
  if (opened == INVALID_HANDLE_VALUE || ::GetFileType(opened) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(opened, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  LARGE_INTEGER end{};
  if (::SetFilePointerEx(opened, LARGE_INTEGER{}, &end, FILE_END) == 0 ||
      ::SetFilePointerEx(opened, LARGE_INTEGER{}, nullptr, FILE_BEGIN) == 0) {
    return std::nullopt;
  }
  file.size_ = static_cast<std::int64_t>(end.QuadPart);
  return file;
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
  return Adopt(HandleValue(::CreateFileA(path.c_str(), GENERIC_READ, kShareDenyNone, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

std::optional<InputFile> InputFile::OpenWide(const std::u16string& path) {
  // char16_t and wchar_t are both UTF-16 code units here; copied rather than
  // cast so that no pointer is read as a type it is not.
  const std::wstring widePath(path.begin(), path.end());
  return Adopt(HandleValue(::CreateFileW(widePath.c_str(), GENERIC_READ, kShareDenyNone, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

void InputFile::Close() noexcept {
  if (handle_ != kNoHandle) ::CloseHandle(Handle(handle_));
  handle_ = kNoHandle;
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) noexcept {
  return ReadInPieces(Handle(handle_), buffer, std::nullopt);
}

std::size_t InputFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) noexcept {
  return ReadInPieces(Handle(handle_), buffer, static_cast<std::uint64_t>(offset));
}

bool InputFile::Seek(std::int64_t offset) noexcept {
  LARGE_INTEGER position{};
  position.QuadPart = offset;
  return offset >= 0 && ::SetFilePointerEx(Handle(handle_), position, nullptr, FILE_BEGIN) != 0;
}

}  // namespace varnstead::platform
