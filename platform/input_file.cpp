// What every platform's input file shares: ownership of the handle moves with
// the object, and the last owner closes it.
#include "platform/input_file.hpp"

namespace varnstead::platform {

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_) {
  other.handle_ = kNoHandle;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    size_ = other.size_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

InputFile::~InputFile() { Close(); }

}  // namespace varnstead::platform
