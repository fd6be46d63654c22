// A failure the tool reports to a person: one line naming the file and the
// cause, and the exit code that tells scripts what kind of failure it was.
#ifndef VARNSTEAD_TOOL_TOOL_ERROR_HPP
#define VARNSTEAD_TOOL_TOOL_ERROR_HPP

#include <stdexcept>
#include <string>

namespace varnstead_tool {

class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_TOOL_ERROR_HPP
