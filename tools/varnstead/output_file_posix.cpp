// POSIX: mkstemp for the temporary file, fsync before the name changes, and
// link() (which never replaces) or rename() (which does) to publish it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "exit_codes.hpp"
#include "output_file.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {
namespace {

// The temporary file a signal handler must remove: a fixed buffer, because a
// handler may only touch async-signal-safe state. Empty when none is open.
constexpr std::size_t kMaxPath = 4096;
char interruptedTemporary[kMaxPath + 1];
volatile std::sig_atomic_t temporaryPending = 0;

extern "C" void RemoveTemporaryAndDie(int signalNumber) {
  if (temporaryPending != 0) ::unlink(interruptedTemporary);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void RememberTemporary(const std::string& path) {
  temporaryPending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.size() > kMaxPath) return;
  std::memcpy(interruptedTemporary, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  temporaryPending = 1;
}

void ForgetTemporary() {
  temporaryPending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void RemoveTemporaryOutputOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndDie;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
  // Past a file size limit the write itself should fail (and the output be
  // cleaned up) instead of the signal killing the tool beside a partial file.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool OutputExists(const std::string& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0;
}

AtomicOutput::AtomicOutput(std::string path, bool overwrite) : path_(std::move(path)), overwrite_(overwrite) {
  if (!overwrite_ && OutputExists(path_)) {
    throw ToolError(kExitCannotCreate, path_ + ": exists (use --force to replace it)");
  }
  std::string pattern = FolderOf(path_) + "." + NameOf(path_) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // Signals wait while the name is being recorded, so none finds a file it
  // does not know about.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signalNumber);
  ::sigprocmask(SIG_BLOCK, &blocked, &previous);
  descriptor_ = ::mkstemp(buffer.data());
  const int openError = errno;
  if (descriptor_ >= 0) {
    temporaryPath_ = buffer.data();
    RememberTemporary(temporaryPath_);
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (descriptor_ < 0) {
    throw ToolError(kExitCannotCreate, path_ + ": cannot be created: " + std::strerror(openError));
  }
  ::fchmod(descriptor_, DefaultFileMode());
}

AtomicOutput::~AtomicOutput() { Discard(); }

void AtomicOutput::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw ToolError(kExitIoError, path_ + ": cannot write: " + std::strerror(errno));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void AtomicOutput::Commit() {
  if (::fsync(descriptor_) != 0 || ::close(descriptor_) != 0) {
    descriptor_ = -1;
    throw ToolError(kExitIoError, path_ + ": cannot write: " + std::strerror(errno));
  }
  descriptor_ = -1;
  if (overwrite_) {
    if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
      throw ToolError(kExitCannotCreate, path_ + ": cannot be created: " + std::strerror(errno));
    }
  } else {
    if (::link(temporaryPath_.c_str(), path_.c_str()) == 0) {
      ::unlink(temporaryPath_.c_str());
    } else {
      const int linkError = errno;
      if (linkError == EEXIST) throw ToolError(kExitCannotCreate, path_ + ": exists (use --force to replace it)");
      // File systems without hard links: the check and the rename are two
      // steps there, which is the best they allow.
      const bool noHardLinks = linkError == EPERM || linkError == ENOTSUP || linkError == EOPNOTSUPP;
      if (!noHardLinks) throw ToolError(kExitCannotCreate, path_ + ": cannot be created: " + std::strerror(linkError));
      if (OutputExists(path_)) throw ToolError(kExitCannotCreate, path_ + ": exists (use --force to replace it)");
      if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        throw ToolError(kExitCannotCreate, path_ + ": cannot be created: " + std::strerror(errno));
      }
    }
  }
  ForgetTemporary();
  temporaryPath_.clear();
}

void AtomicOutput::Discard() noexcept {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    ForgetTemporary();
    temporaryPath_.clear();
  }
}

}  // namespace varnstead_tool
