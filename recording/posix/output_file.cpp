// POSIX: the output is made as an unnamed file (O_TMPFILE) in the target's
// folder, so that even SIGKILL or a power cut leaves nothing behind; where the
// file system cannot make one, a short hidden name (".vs" and six letters)
// stands in, which fits wherever the output's own name does. fsync comes
// before the name changes. Without overwrite the file is linked to the
// target's name, which never replaces anything. With overwrite it is linked
// to a short hidden name first and renamed over the target, because a link
// cannot replace; the target is checked to be a regular file right before
// the rename as well as at the start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/input_file.hpp"
#include "recording/output_file.hpp"
#include "recording/recording_error.hpp"

namespace varnstead::recording {
namespace {

// The temporary names a signal handler must remove, one place for each
// output that has one: fixed buffers and lock-free flags, because a handler
// may only touch async-signal-safe state. An output takes a free place when
// its file takes a temporary name and gives it back when the name goes;
// outputs pass between threads (written on one, flushed on another), so the
// place belongs to the output, not to a thread. Room for an output on each
// writing thread, as many being flushed and as many waiting for that.
constexpr std::size_t kMaxPath = 4096;
constexpr int kTemporaryPlaces = 3 * kMostWritingThreads;
enum PlaceState : int { kFree = 0, kTaken = 1, kNamed = 2 };
struct TemporaryPlace {
  char path[kMaxPath + 1];
  std::atomic<int> state;
};
static_assert(std::atomic<int>::is_always_lock_free);
TemporaryPlace temporaries[kTemporaryPlaces];

extern "C" void RemoveTemporaryAndDie(int signalNumber) {
  for (TemporaryPlace& place : temporaries) {
    if (place.state.load() == kNamed) ::unlink(place.path);
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// The place where path is remembered, or -1 when it cannot be (no place is
// free, or the path is longer than a place holds).
int RememberTemporary(const std::string& path) {
  if (path.size() > kMaxPath) return -1;
  for (int index = 0; index < kTemporaryPlaces; ++index) {
    TemporaryPlace& place = temporaries[index];
    int expected = kFree;
    if (!place.state.compare_exchange_strong(expected, kTaken)) continue;
    std::memcpy(place.path, path.c_str(), path.size() + 1);
    place.state.store(kNamed);
    return index;
  }
  return -1;
}

void ForgetTemporary(int& index) {
  if (index >= 0) temporaries[index].state.store(kFree);
  index = -1;
}

// Signals wait while a name is made and recorded, so none finds a file it
// does not know about.
void WithSignalsHeld(const std::function<void()>& step) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signalNumber);
  ::sigprocmask(SIG_BLOCK, &blocked, &previous);
  step();
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The mode an ordinary new file gets. Reading the mask means setting it for
// a moment, so it is read once, while the program starts and no other thread
// can be creating a file under the passing mask.
mode_t ReadDefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}
const mode_t defaultFileMode = ReadDefaultFileMode();

mode_t DefaultFileMode() { return defaultFileMode; }

std::string KindOfNonRegular(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

RecordingError CannotCreate(const std::string& path, int error) {
  return RecordingError(ErrorKind::kCannotCreate, path + ": cannot be created: " + std::strerror(error));
}

RecordingError Exists(const std::string& path, const ReplaceRule& rule) {
  return RecordingError(ErrorKind::kExists, path + ": exists (use " + rule.howToAsk + " to replace it)");
}

// A short hidden name in folder that nothing has yet: ".vs" and six letters.
std::string ShortTemporaryName(const std::string& folder, unsigned attempt) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (static_cast<std::uint64_t>(::getpid()) << 32) ^ (attempt * 0x9E3779B97F4A7C15ULL);
  std::string name = folder + ".vs";
  for (int i = 0; i < 6; ++i) {
    name.push_back(kLetters[seed % 36]);
    seed /= 36;
  }
  return name;
}

// An unnamed file in folder, or -1 where the system or the file system has
// none (O_TMPFILE is Linux's).
int OpenUnnamedFileIn(const std::string& folder) {
#ifdef O_TMPFILE
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)folder;
  return -1;
#endif
}

// Gives the unnamed file behind descriptor a name; 0, or the errno of the
// failure. Through /proc, which needs no privilege, or AT_EMPTY_PATH where
// /proc is missing.
int LinkUnnamedFile(int descriptor, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int procError = errno;
#ifdef AT_EMPTY_PATH
  if (procError != EEXIST && ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
#endif
  return procError;
}

// Sets the disk writing the whole pages of bytes just written, without
// waiting for it, so that they go to the disk while the rest of the output
// is made and the flush before it takes its name finds little left to do.
// Pages the write covers only in part are left to the flush, so that none
// is written twice. An error of this writing is told by that flush.
void StartWritingBack(int descriptor, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  static const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t first = (offset + pageSize - 1) / pageSize * pageSize;
  const std::uint64_t end = (offset + length) / pageSize * pageSize;
  if (end > first) {
    ::sync_file_range(descriptor, static_cast<off_t>(first), static_cast<off_t>(end - first), SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)descriptor;
  (void)offset;
  (void)length;
#endif
}

}  // namespace

void RemoveTemporaryOutputOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndDie;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
  // Past a file size limit, or when the reader of standard output has gone,
  // the write itself should fail (and the output be cleaned up) instead of
  // the signal killing the program beside a partial file.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  return FileIdentity{facts.st_dev, facts.st_ino};
}

std::vector<IdentifiedInput> IdentifyInputs(const std::vector<std::string>& paths) {
  std::vector<IdentifiedInput> inputs;
  for (const std::string& path : paths) {
    if (const auto identity = IdentityOf(path)) inputs.push_back({*identity, path});
  }
  return inputs;
}

std::optional<std::string> InputThatIs(const FileIdentity& output, const std::vector<IdentifiedInput>& inputs) {
  for (const IdentifiedInput& input : inputs) {
    if (input.identity == output) return input.path;
  }
  return std::nullopt;
}

void CheckOutputTarget(const std::string& path, const ReplaceRule& rule) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) {
    if (errno == ENOENT) return;
    if (errno == ENAMETOOLONG) throw CannotCreate(path, errno);
    return;  // the create says what is wrong
  }
  if (!S_ISREG(facts.st_mode)) {
    throw RecordingError(ErrorKind::kCannotCreate, path + ": is " + KindOfNonRegular(facts.st_mode) +
                                                       "; only a regular file is ever replaced, even with " +
                                                       rule.howToAsk);
  }
  if (!rule.overwrite) throw Exists(path, rule);
}

AtomicOutput::AtomicOutput(std::string path, ReplaceRule rule) : path_(std::move(path)), rule_(std::move(rule)) {
  CheckOutputTarget(path_, rule_);
  descriptor_ = OpenUnnamedFileIn(FolderOf(path_));
  unnamed_ = descriptor_ >= 0;
  if (!unnamed_) CreateNamedTemporary();  // a file system without unnamed files
}

void AtomicOutput::CreateNamedTemporary() {
  std::string pattern = FolderOf(path_) + ".vsXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int openError = 0;
  WithSignalsHeld([&] {
    descriptor_ = ::mkstemp(buffer.data());
    openError = errno;
    if (descriptor_ >= 0) {
      temporaryPath_ = buffer.data();
      place_ = RememberTemporary(temporaryPath_);
    }
  });
  if (descriptor_ < 0) throw CannotCreate(path_, openError);
  ::fchmod(descriptor_, DefaultFileMode());
}

AtomicOutput::~AtomicOutput() { Discard(); }

RecordingError AtomicOutput::WriteFailure(const std::string& path, int error) {
  return RecordingError(ErrorKind::kIoFailed, path + ": cannot write: " + std::strerror(error),
                        error == ENOSPC || error == EDQUOT);
}

void AtomicOutput::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw WriteFailure(path_, errno);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void AtomicOutput::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const std::uint64_t start = offset;
  const std::uint64_t length = bytes.size();
  while (!bytes.empty()) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      throw RecordingError(ErrorKind::kIoFailed, path_ + ": cannot write: " + std::strerror(EFBIG));
    }
    const ssize_t written = ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw WriteFailure(path_, errno);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  StartWritingBack(descriptor_, start, length);
}

void AtomicOutput::Commit() {
  if (::fsync(descriptor_) != 0) throw WriteFailure(path_, errno);
  if (rule_.overwrite) {
    PublishReplacing();
  } else {
    PublishWithoutReplacing();
  }
  ForgetTemporary(place_);
  temporaryPath_.clear();
  const int closing = descriptor_;
  descriptor_ = -1;
  if (::close(closing) != 0) throw WriteFailure(path_, errno);
}

void AtomicOutput::PublishWithoutReplacing() {
  if (unnamed_) {
    const int linkError = LinkUnnamedFile(descriptor_, path_);
    if (linkError == EEXIST) throw Exists(path_, rule_);
    if (linkError != 0) throw CannotCreate(path_, linkError);
    return;
  }
  if (::link(temporaryPath_.c_str(), path_.c_str()) == 0) {
    ::unlink(temporaryPath_.c_str());
    return;
  }
  const int linkError = errno;
  if (linkError == EEXIST) throw Exists(path_, rule_);
  // File systems without hard links: the check and the rename are two steps
  // there, which is the best they allow.
  const bool noHardLinks = linkError == EPERM || linkError == ENOTSUP || linkError == EOPNOTSUPP;
  if (!noHardLinks) throw CannotCreate(path_, linkError);
  CheckOutputTarget(path_, {false, rule_.howToAsk});
  if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) throw CannotCreate(path_, errno);
}

void AtomicOutput::PublishReplacing() {
  if (unnamed_) {
    // A link cannot replace, so the file takes a short hidden name first.
    for (unsigned attempt = 0; temporaryPath_.empty(); ++attempt) {
      const std::string name = ShortTemporaryName(FolderOf(path_), attempt);
      int linkError = 0;
      WithSignalsHeld([&] {
        linkError = LinkUnnamedFile(descriptor_, name);
        if (linkError == 0) {
          temporaryPath_ = name;
          place_ = RememberTemporary(temporaryPath_);
        }
      });
      if (temporaryPath_.empty() && (linkError != EEXIST || attempt > 100)) throw CannotCreate(path_, linkError);
    }
  }
  CheckOutputTarget(path_, rule_);
  if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) throw CannotCreate(path_, errno);
}

void AtomicOutput::Discard() noexcept {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    ForgetTemporary(place_);
    temporaryPath_.clear();
  }
}

namespace {

// Whether path is a regular file that holds exactly bytes, read through the
// library's open (which never blocks on a FIFO or device).
bool HoldsExactly(const std::string& path, std::span<const std::uint8_t> bytes) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
  if (static_cast<std::uint64_t>(facts.st_size) != bytes.size()) return false;
  std::optional<platform::InputFile> file = platform::InputFile::Open(path);
  if (!file || file->Size() != static_cast<std::int64_t>(bytes.size())) return false;
  std::vector<std::uint8_t> chunk(std::min<std::size_t>(bytes.size(), std::size_t{1} << 20));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = std::min(chunk.size(), bytes.size() - at);
    if (file->ReadAt(static_cast<std::int64_t>(at), std::span<std::uint8_t>(chunk.data(), length)) != length ||
        std::memcmp(chunk.data(), bytes.data() + at, length) != 0) {
      return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

OutputWritten WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, const ReplaceRule& rule) {
  if (!rule.overwrite && HoldsExactly(path, bytes)) return OutputWritten::kAlreadyThere;
  try {
    AtomicOutput output(path, rule);
    output.Write(bytes);
    output.Commit();
  } catch (const RecordingError&) {
    // Another writer of the same output (a second run into one folder) may
    // have finished it between the look and the link: its bytes are these.
    if (!rule.overwrite && HoldsExactly(path, bytes)) return OutputWritten::kAlreadyThere;
    throw;
  }
  return OutputWritten::kWritten;
}

}  // namespace varnstead::recording
