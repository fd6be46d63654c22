// Why a file cannot be read, as Python tells it: an OSError whose subclass
// says the cause (FileNotFoundError, IsADirectoryError, PermissionError), or
// a ValueError for a path that names something other than a regular file.
// One home for every function of the package that opens a file.
#ifndef VARNSTEAD_PYTHON_PATH_ERROR_HPP
#define VARNSTEAD_PYTHON_PATH_ERROR_HPP

#include <stdexcept>
#include <string>

namespace varnstead_python {

// Becomes OSError(code, message, path), which Python turns into the subclass
// for the code: FileNotFoundError for ENOENT, IsADirectoryError for EISDIR.
class PathError : public std::runtime_error {
 public:
  PathError(int code, const std::string& message, std::string path)
      : std::runtime_error(message), code_(code), path_(std::move(path)) {}
  int Code() const { return code_; }
  const std::string& Path() const { return path_; }

 private:
  int code_;
  std::string path_;
};

[[noreturn]] void ThrowPathError(int code, const std::string& path);

// Why the library's open refused path: a PathError, or std::invalid_argument
// (ValueError) for a FIFO, a socket or a device, which is never waited on.
[[noreturn]] void ThrowWhyNotOpened(const std::string& path);

// Opens path as the library opens its inputs and closes it again; throws
// ThrowWhyNotOpened's errors when it cannot be opened.
void CheckOpens(const std::string& path);

}  // namespace varnstead_python

#endif  // VARNSTEAD_PYTHON_PATH_ERROR_HPP
