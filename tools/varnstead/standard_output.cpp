#include "standard_output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "arguments.hpp"
#include "recording/recording_error.hpp"

namespace varnstead_tool {

using varnstead::recording::ErrorKind;
using varnstead::recording::FileIdentity;
using varnstead::recording::RecordingError;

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

void StandardOutput::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      throw RecordingError(ErrorKind::kIoFailed, std::string("standard output: cannot write: ") + std::strerror(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void StandardOutput::Commit() {}

}  // namespace varnstead_tool
