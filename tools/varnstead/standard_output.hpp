// Standard output as the tool writes a stream or a table to it: "-" as the
// output's name, and the bytes as they come, to a pipe or a file the shell
// opened.
#ifndef VARNSTEAD_TOOL_STANDARD_OUTPUT_HPP
#define VARNSTEAD_TOOL_STANDARD_OUTPUT_HPP

#include <optional>

#include "recording/output_file.hpp"

namespace varnstead_tool {

// The output name that means standard output.
inline constexpr const char* kStandardOutputName = "-";

std::optional<varnstead::recording::FileIdentity> IdentityOfStandardOutput();

// Standard output takes a stream only when it is no terminal: the stream is
// bytes, not text for a person. Throws UsageError when it is one.
void CheckStandardOutputTakesBytes();

class StandardOutput : public varnstead::recording::OutputSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override;
  void Commit() override;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_STANDARD_OUTPUT_HPP
