// A failure the tool reports to a person: one line naming the file and the
// cause, and the exit code that tells scripts what kind of failure it was.
// The recording's own failures carry a kind, told here as the same codes.
#ifndef VARNSTEAD_TOOL_TOOL_ERROR_HPP
#define VARNSTEAD_TOOL_TOOL_ERROR_HPP

#include <stdexcept>
#include <string>

#include "exit_codes.hpp"
#include "recording/recording_error.hpp"

namespace varnstead_tool {

class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

inline int ExitCodeOf(varnstead::recording::ErrorKind kind) {
  using varnstead::recording::ErrorKind;
  switch (kind) {
    case ErrorKind::kBadArgument: return kExitUsage;
    case ErrorKind::kMissingInput: return kExitNoInput;
    case ErrorKind::kUnusableData: return kExitDataError;
    case ErrorKind::kOutOfMemory: return kExitOsError;
    case ErrorKind::kExists: return kExitCannotCreate;
    case ErrorKind::kCannotCreate: return kExitCannotCreate;
    case ErrorKind::kIoFailed: return kExitIoError;
  }
  return kExitDataError;
}

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_TOOL_ERROR_HPP
