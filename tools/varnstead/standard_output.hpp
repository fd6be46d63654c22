// Standard output as the tool writes a stream or a table to it: "-" as the
// output's name, and the bytes as they come, to a pipe or a file the shell
// opened.
#ifndef VARNSTEAD_TOOL_STANDARD_OUTPUT_HPP
#define VARNSTEAD_TOOL_STANDARD_OUTPUT_HPP

#include <optional>
#include <string>

#include "recording/output_file.hpp"

namespace varnstead_tool {

// The output name that means standard output.
inline constexpr const char* kStandardOutputName = "-";

std::optional<varnstead::recording::FileIdentity> IdentityOfStandardOutput();

// Standard output takes a stream only when it is no terminal: the stream is
// bytes, not text for a person. Throws UsageError when it is one.
void CheckStandardOutputTakesBytes();

// Written as the bytes come. A reader that closes the pipe early (`| head`)
// has taken what it wanted: the command then ends at once, quietly and
// successfully, as standard output is its only output.
class StandardOutput : public varnstead::recording::OutputSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override;
  void Commit() override;
};

// Makes a write into a pipe whose reader has gone fail with EPIPE instead of
// killing the tool, whichever command runs.
void FailWritesToAClosedPipe();

// Standard output as stdio holds it (help, identify, inspect), after the
// command: what is left is written out. A reader that closed the pipe early
// (`| head`) has what it wanted, so the command still succeeds; any other
// failure is ToolError 74.
void FinishStandardOutput();

// Whether the output path names, through its links, a character device or
// a FIFO: /dev/null, a terminal, a pipe made with mkfifo, /dev/stdout on a
// pipe. Such an output is written into as it is, never replaced.
bool IsDeviceOrFifo(const std::string& path);

// A character device or FIFO opened for writing. A FIFO with no reader is
// refused (kCannotCreate) rather than waited for; a reader that closes it
// early ends the command as for standard output.
class DeviceOutput : public varnstead::recording::OutputSink {
 public:
  explicit DeviceOutput(std::string path);
  ~DeviceOutput() override;
  DeviceOutput(const DeviceOutput&) = delete;
  DeviceOutput& operator=(const DeviceOutput&) = delete;

  void Write(std::span<const std::uint8_t> bytes) override;
  void Commit() override;

 private:
  std::string path_;
  int descriptor_ = -1;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_STANDARD_OUTPUT_HPP
