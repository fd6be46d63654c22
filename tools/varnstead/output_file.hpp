// Where a conversion's bytes go. A file output appears whole or not at all:
// the bytes go to a file without a name in the target's folder (or, where
// the file system cannot make one, a short hidden name there), are flushed
// to the disk and only then take the target's name, so a failure, a full
// disk or an interrupt never leaves a partial output under the name a person
// or a script looks for. Only a regular file is ever replaced: a device, a
// FIFO, a socket, a folder or a symbolic link at the target is refused.
#ifndef VARNSTEAD_TOOL_OUTPUT_FILE_HPP
#define VARNSTEAD_TOOL_OUTPUT_FILE_HPP

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varnstead_tool {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary name of the output
// being written before the tool dies of the signal as usual, and a file size
// limit or a closed pipe fail the write rather than end the tool.
void RemoveTemporaryOutputOnInterrupt();

// The output name that means standard output.
inline constexpr const char* kStandardOutputName = "-";

// The device and inode a path names (following links), when it exists.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);
std::optional<FileIdentity> IdentityOfStandardOutput();

// Throws ToolError 73 when path names something that is not a regular file
// (without following a symbolic link), or a regular file and overwrite is
// false.
void CheckOutputTarget(const std::string& path, bool overwrite);

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Throws ToolError 74 when the disk or the reader refuses the bytes.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Makes the output final; throws ToolError 73 or 74.
  virtual void Commit() = 0;
};

class AtomicOutput : public OutputSink {
 public:
  // Checks the target (CheckOutputTarget) and creates the temporary file in
  // its folder; throws ToolError 73 when it cannot be created.
  AtomicOutput(std::string path, bool overwrite);
  ~AtomicOutput() override;  // removes the temporary file unless Commit succeeded
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  void Write(std::span<const std::uint8_t> bytes) override;
  // Flushes the file to the disk and gives it the target's name, checking
  // the target once more first; without overwrite a target that appeared
  // meanwhile is still not replaced (73).
  void Commit() override;

 private:
  void CreateNamedTemporary();
  void PublishWithoutReplacing();
  void PublishReplacing();
  void Discard() noexcept;

  std::string path_;
  std::string temporaryPath_;  // empty while the file has no name
  bool overwrite_;
  bool unnamed_ = false;
  int descriptor_ = -1;
};

// Standard output takes a stream only when it is no terminal: the stream is
// bytes, not text for a person. Throws UsageError when it is one.
void CheckStandardOutputTakesBytes();

// Standard output as it is: a pipe or a file the shell opened.
class StandardOutput : public OutputSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override;
  void Commit() override;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_OUTPUT_FILE_HPP
