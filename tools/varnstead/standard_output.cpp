/*
 * Writes bytes to standard output, a character device or a FIFO, and settles what a vanished
 * reader means. StandardOutput and DeviceOutput both send their bytes through WriteAll, which ends
 * the process with success on EPIPE. That path needs FailWritesToAClosedPipe to have run first,
 * since SIGPIPE would otherwise kill the process before write could return. Text written through
 * stdio takes another way and is settled by FinishStandardOutput at the end.
 */
#include "standard_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arguments.hpp"
#include "exit_codes.hpp"
#include "recording/recording_error.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {

using varnstead::recording::ErrorKind;
using varnstead::recording::FileIdentity;
using varnstead::recording::RecordingError;

// Device and inode number together tell whether two names or descriptors mean the same file; there
// is no value when fstat fails, as it does on a closed descriptor.
std::optional<FileIdentity> IdentityOfStandardOutput() {
  struct stat facts {};
  if (::fstat(STDOUT_FILENO, &facts) != 0) return std::nullopt;
  return FileIdentity{facts.st_dev, facts.st_ino};
}

void CheckStandardOutputTakesBytes() {
  if (::isatty(STDOUT_FILENO) == 1) {
    throw UsageError("-o -: standard output is a terminal; send the stream to a file or a pipe");
  }
}

namespace {

void WriteAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    // A signal came before any byte was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    // The reader has what it wanted; nothing of ours is left half-made, as
    // this is the command's one output and has no name to take.
    if (written < 0 && errno == EPIPE) std::_Exit(0);
    if (written <= 0) {
      throw RecordingError(ErrorKind::kIoFailed, name + ": cannot write: " + std::strerror(errno));
    }
    // write may take fewer bytes than offered, above all into a pipe: after 65,536 of 100,000 the
    // loop goes on with the remaining 34,464.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

}  // namespace

void StandardOutput::Write(std::span<const std::uint8_t> bytes) { WriteAll(STDOUT_FILENO, bytes, "standard output"); }

void FailWritesToAClosedPipe() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

// A pipe or socket whose reading end is closed polls as an error for writing.
bool ReaderHasGone() {
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  // The timeout of 0 makes poll answer at once instead of waiting for room in the pipe.
  return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

void FinishStandardOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  const int error = errno;
  // errno alone may not tell of a reader that has gone, as stdio can have met the failure in an
  // earlier write; so the descriptor is asked as well.
  if (error == EPIPE || ReaderHasGone()) return;
  throw ToolError(kExitIoError, std::string("standard output: cannot write: ") + std::strerror(error));
}

// Nothing to do: Write keeps no bytes back, and there is no temporary name to exchange for a final
// one.
void StandardOutput::Commit() {}

bool IsDeviceOrFifo(const std::string& path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0 && (S_ISCHR(facts.st_mode) || S_ISFIFO(facts.st_mode));
}

DeviceOutput::DeviceOutput(std::string path) : path_(std::move(path)) {
  // Without blocking, so that a FIFO nobody reads fails at once (ENXIO);
  // the writes then block as writes into a pipe do.
  descriptor_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) {
    const std::string why = errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
    throw RecordingError(ErrorKind::kCannotCreate, path_ + ": cannot be written: " + why);
  }
  struct stat facts {};
  const int flags = ::fcntl(descriptor_, F_GETFL);
  // Checked on the opened descriptor, as the path may have come to name something else since it
  // was looked at. Clearing O_NONBLOCK matters to WriteAll, which would take the EAGAIN of a full
  // pipe for a failure. The descriptor is closed by hand because the destructor does not run when
  // the constructor throws.
  if (::fstat(descriptor_, &facts) != 0 || !(S_ISCHR(facts.st_mode) || S_ISFIFO(facts.st_mode)) || flags < 0 ||
      ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor_);
    throw RecordingError(ErrorKind::kCannotCreate, path_ + ": not a device or FIFO to write into");
  }
}

DeviceOutput::~DeviceOutput() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void DeviceOutput::Write(std::span<const std::uint8_t> bytes) { WriteAll(descriptor_, bytes, path_); }

void DeviceOutput::Commit() {
  const int descriptor = descriptor_;
  // Given up before close, so that the destructor does not close the number a second time, when it
  // might already belong to another file.
  descriptor_ = -1;
  if (::close(descriptor) != 0 && errno != EINTR) {
    throw RecordingError(ErrorKind::kIoFailed, path_ + ": cannot write: " + std::strerror(errno));
  }
}

}  // namespace varnstead_tool
