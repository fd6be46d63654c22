// Windows forms of the test helpers that differ between platforms.
#include <stdexcept>

#include "platform/win32/windows_api.hpp"
#include "support/test_files.hpp"

#include <winioctl.h>

namespace varnstead::testing {
namespace {

// Closes a handle when the helper is done with it.
struct OwnedHandle {
  HANDLE handle;
  ~OwnedHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

// A pipe with its server end listening, so that a client open succeeds at
// once; it lives as long as the test program.
std::string ListeningPipe() {
  static const std::string name = "\\\\.\\pipe\\varnstead-test-" + std::to_string(::GetCurrentProcessId());
  static const HANDLE server =
      ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipe");
  return name;
}

}  // namespace

int OpenDescriptorCount() {
  // Handle values are multiples of four, handed out from the bottom; a test
  // process holds few, so looking at the low values finds all of them. Only
  // handles of files and folders count: system libraries make events and
  // keys of their own the first time they are used. (The system's own count
  // of handles is not kept by every implementation of the API.)
  constexpr std::uintptr_t kHighestLookedAt = 1u << 13;
  int count = 0;
  for (std::uintptr_t value = 4; value < kHighestLookedAt; value += 4) {
    const HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (::GetHandleInformation(handle, &flags) != 0 && ::GetFileType(handle) == FILE_TYPE_DISK) ++count;
  }
  return count;
}

void ResizeSparse(const std::string& path, std::uintmax_t size) {
  const OwnedHandle file{::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  // Where the file system has no sparse files the size is set all the same.
  DWORD returned = 0;
  ::DeviceIoControl(file.handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFilePointerEx(file.handle, end, nullptr, FILE_BEGIN) == 0 || ::SetEndOfFile(file.handle) == 0) {
    throw std::runtime_error("cannot resize " + path);
  }
}

bool MakeFifo(const std::string& /*path*/) { return false; }  // pipes live in \\.\pipe\ only

std::vector<std::string> UnopenablePlatformPaths(const TempDir& /*dir*/) {
  return {"NUL", "CON", "CONIN$", "\\\\.\\NUL", ListeningPipe()};
}

}  // namespace varnstead::testing
