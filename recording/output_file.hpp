// Where a conversion's bytes go. A file output appears whole or not at all:
// the bytes go to a file without a name in the target's folder (or, where
// the file system cannot make one, a short hidden name there), are flushed
// to the disk and only then take the target's name, so a failure, a full
// disk or an interrupt never leaves a partial output under the name a person
// or a script looks for. Only a regular file is ever replaced: a device, a
// FIFO, a socket, a folder or a symbolic link at the target is refused.
#ifndef VARNSTEAD_RECORDING_OUTPUT_FILE_HPP
#define VARNSTEAD_RECORDING_OUTPUT_FILE_HPP

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recording/recording_error.hpp"

namespace varnstead::recording {

// The most threads that write outputs at once and whose temporary names an
// interrupt still finds, with as many outputs again being flushed and as
// many waiting for that.
inline constexpr int kMostWritingThreads = 256;

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary name of the output
// being written before the program dies of the signal as usual, and a file
// size limit or a closed pipe fail the write rather than end the program.
// For programs that own their signals (the tool), not for a host's process.
void RemoveTemporaryOutputOnInterrupt();

// The device and inode a path names (following links), when it exists.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The inputs of a run that exist, each with its identity, looked up once.
struct IdentifiedInput {
  FileIdentity identity;
  std::string path;
};
std::vector<IdentifiedInput> IdentifyInputs(const std::vector<std::string>& paths);

// The first of inputs that is the file output names (by device and inode,
// whatever the paths say): an output must never be one of its inputs, or
// writing it would destroy what it is made from.
std::optional<std::string> InputThatIs(const FileIdentity& output, const std::vector<IdentifiedInput>& inputs);

// How the person behind a caller asks for an existing output to be replaced,
// named in the refusals: "--force" for the tool, "force=True" for Python.
struct ReplaceRule {
  bool overwrite = false;
  std::string howToAsk;
};

// Throws RecordingError kCannotCreate when path names something that is not
// a regular file (without following a symbolic link), or a regular file and
// the rule does not overwrite.
void CheckOutputTarget(const std::string& path, const ReplaceRule& rule);

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Throws RecordingError kIoFailed when the disk or the reader refuses the bytes.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Makes the output final; throws RecordingError kCannotCreate or kIoFailed.
  virtual void Commit() = 0;
};

class AtomicOutput : public OutputSink {
 public:
  // Checks the target (CheckOutputTarget) and creates the temporary file in
  // its folder; throws RecordingError kCannotCreate when it cannot be created.
  AtomicOutput(std::string path, ReplaceRule rule);
  ~AtomicOutput() override;  // removes the temporary file unless Commit succeeded
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  void Write(std::span<const std::uint8_t> bytes) override;
  // Writes bytes at offset in the file, leaving the place of Write as it
  // is; several threads may write at once, each its own part of the file.
  // Throws RecordingError kIoFailed.
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Flushes the file to the disk and gives it the target's name, checking
  // the target once more first; without overwrite a target that appeared
  // meanwhile is still not replaced (kCannotCreate).
  void Commit() override;

 private:
  static RecordingError WriteFailure(const std::string& path, int error);
  void CreateNamedTemporary();
  void PublishWithoutReplacing();
  void PublishReplacing();
  void Discard() noexcept;

  std::string path_;
  std::string temporaryPath_;  // empty while the file has no name
  ReplaceRule rule_;
  bool unnamed_ = false;
  int descriptor_ = -1;
  int place_ = -1;  // where an interrupt finds the temporary name
};

// What WriteOutputFile did.
enum class OutputWritten {
  kWritten,
  kAlreadyThere,  // without overwrite: a regular file there held exactly these bytes
};

// Writes bytes to path through an AtomicOutput. Without overwrite, a regular
// file (not a symbolic link) at path that already holds exactly these bytes
// is taken for this output, written before: a task run again after its
// worker died finds what its first run finished. Throws as AtomicOutput.
OutputWritten WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, const ReplaceRule& rule);

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_OUTPUT_FILE_HPP
