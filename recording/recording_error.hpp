// What goes wrong with a recording's files: a log or folder that cannot be
// opened or is not usable, an output that cannot be made or written. The
// kind is what a caller maps to its own way of failing (the tool to an exit
// code, Python to an exception class); the message names the file and the
// cause.
#ifndef VARNSTEAD_RECORDING_RECORDING_ERROR_HPP
#define VARNSTEAD_RECORDING_RECORDING_ERROR_HPP

#include <stdexcept>
#include <string>

namespace varnstead::recording {

enum class ErrorKind {
  kBadArgument,   // the caller asked for something that cannot be (an output that is one of the inputs)
  kMissingInput,  // a log or folder cannot be opened: missing, not a regular file, path too long, no permission
  kUnusableData,  // a log's size is outside the usable range
  kOutOfMemory,   // the system ran out of memory
  kExists,        // an output exists and was not to be replaced
  kCannotCreate,  // an output is no regular file, or its folder is not writable
  kIoFailed,      // reading or writing failed midway
};

class RecordingError : public std::runtime_error {
 public:
  RecordingError(ErrorKind kind, const std::string& message, bool storageFull = false)
      : std::runtime_error(message), kind_(kind), storageFull_(storageFull) {}
  ErrorKind Kind() const noexcept { return kind_; }
  // A write that failed for want of space (or of quota): the outputs after
  // it would fail alike.
  bool StorageFull() const noexcept { return storageFull_; }

 private:
  ErrorKind kind_;
  bool storageFull_;
};

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_RECORDING_ERROR_HPP
