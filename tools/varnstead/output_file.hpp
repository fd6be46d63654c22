// An output file that appears whole or not at all. The bytes go to a
// temporary file beside the target, are flushed to the disk and only then
// take the target's name, so a failure, a full disk or an interrupt never
// leaves a partial output under the name a person or a script looks for.
#ifndef VARNSTEAD_TOOL_OUTPUT_FILE_HPP
#define VARNSTEAD_TOOL_OUTPUT_FILE_HPP

#include <cstdint>
#include <span>
#include <string>

namespace varnstead_tool {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the output
// being written before the tool dies of the signal as usual, and a file size
// limit fail the write rather than end the tool.
void RemoveTemporaryOutputOnInterrupt();

bool OutputExists(const std::string& path);

class AtomicOutput {
 public:
  // Creates the temporary file in the target's folder. Throws ToolError 73
  // when it cannot be created, or when the target exists and overwrite is
  // false.
  AtomicOutput(std::string path, bool overwrite);
  ~AtomicOutput();  // removes the temporary file unless Commit succeeded
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // Throws ToolError 74 when the disk refuses the bytes.
  void Write(std::span<const std::uint8_t> bytes);
  // Flushes the file to the disk and gives it the target's name; without
  // overwrite, a target that appeared meanwhile is still not replaced (73).
  void Commit();

  const std::string& TemporaryPath() const { return temporaryPath_; }

 private:
  void Discard() noexcept;

  std::string path_;
  std::string temporaryPath_;
  bool overwrite_;
  int descriptor_ = -1;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_OUTPUT_FILE_HPP
