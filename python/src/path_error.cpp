/*
 * Turns a refused open into the exception Python should see. CheckOpens tries the library's open
 * and keeps nothing; only on refusal does ThrowWhyNotOpened ask the file system for the cause, so
 * the answer describes the path as it is then.
 */
#include "python/src/path_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/input_file.hpp"

namespace varnstead_python {
namespace {

namespace fs = std::filesystem;

std::string KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not a file";
  }
}

}  // namespace

void ThrowPathError(int code, const std::string& path) { throw PathError(code, std::strerror(code), path); }

void ThrowWhyNotOpened(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) ThrowPathError(error.value(), path);
  // Tested ahead of the regular-file check, which would otherwise turn a directory into a
  // ValueError.
  if (fs::is_directory(status)) ThrowPathError(EISDIR, path);
  if (!fs::is_regular_file(status)) {
    throw std::invalid_argument(path + ": not a regular file (" + KindOf(status.type()) + ")");
  }
  // A regular file, so this open cannot block.
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    ThrowPathError(errno, path);
  }
  // Reached only when the probe succeeds although the library's open had refused the path.
  throw PathError(EIO, "cannot be opened (it changed while it was opened)", path);
}

void CheckOpens(const std::string& path) {
  if (!varnstead::platform::InputFile::Open(path)) ThrowWhyNotOpened(path);
}

}  // namespace varnstead_python
