/*
 * Opens inputs, applies the raw log's size rule and words each refusal as a RecordingError.
 * OpenInput throws and OpenableFileSize lets that pass through; RawLogProblem and CompanionProblem
 * catch it and return it as a value, an empty optional meaning that no problem was found. Causes
 * are looked up only after an open has failed.
 */
#include "recording/input_check.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "format/raw_log.hpp"

namespace varnstead::recording {
namespace {

using varnstead::platform::InputFile;

std::string KindOf(mode_t mode) {
  // stat has followed links before this is asked, so a symbolic link is described by its target.
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a file";
}

// Why the open refused path, asked after the fact: the path may have changed
// since, and then says what it names now.
RecordingError WhyNotOpened(const std::string& path, int openError) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) {
    return RecordingError(ErrorKind::kMissingInput, path + ": " + DescribeLookupError(errno, "file"));
  }
  // The kind is tested before openError is used, so a FIFO is named as such rather than by
  // whatever errno the refused open left.
  if (!S_ISREG(facts.st_mode)) {
    return RecordingError(ErrorKind::kMissingInput, path + ": not a regular file (" + KindOf(facts.st_mode) + ")");
  }
  return RecordingError(ErrorKind::kMissingInput, path + ": cannot be opened: " + std::strerror(openError));
}

}  // namespace

std::string DescribeLookupError(int error, const std::string& missing) {
  if (error == ENOENT) return "no such " + missing;
  if (error == ENAMETOOLONG) return "path too long (a name over 255 bytes, or more than 4095 in all)";
  return std::string("cannot be examined: ") + std::strerror(error);
}

InputFile OpenInput(const std::string& path) {
  // Cleared so that an errno left by an earlier call cannot be reported as this open's failure.
  errno = 0;
  std::optional<InputFile> file = InputFile::Open(path);
  if (!file) throw WhyNotOpened(path, errno);
  return std::move(*file);
}

std::uint64_t OpenableFileSize(const std::string& path) {
  return static_cast<std::uint64_t>(OpenInput(path).Size());
}

// Past 2^63 bytes the size reads negative, which no usable log has.
std::optional<varnstead::format::LogShape> MeasureRawLogOfSize(std::uint64_t size) {
  return varnstead::format::MeasureRawLog(static_cast<std::int64_t>(size));
}

std::string UsableRawLogSizes() {
  return std::to_string(varnstead::format::kSmallestUsableSize) + " to " +
         std::to_string(varnstead::format::kLargestUsableSize);
}

namespace {

RecordingError UnusableSize(const std::string& path, std::uint64_t size) {
  return RecordingError(ErrorKind::kUnusableData, path + ": size not usable: " + std::to_string(size) +
                                       " bytes (a raw log has " + UsableRawLogSizes() + ")");
}

}  // namespace

std::optional<RecordingError> RawLogProblem(const std::string& path) {
  try {
    const std::uint64_t size = OpenableFileSize(path);
    if (!MeasureRawLogOfSize(size)) return UnusableSize(path, size);
  } catch (const RecordingError& problem) {
    // Only a RecordingError becomes a return value; other exceptions still reach the caller.
    return problem;
  }
  return std::nullopt;
}

std::optional<RecordingError> CompanionProblem(const std::string& path) {
  try {
    const std::uint64_t size = OpenableFileSize(path);
    const auto shape = MeasureRawLogOfSize(size);
    if (!shape) return UnusableSize(path, size);
    // A size can pass the size rule and still hold no whole record, so a log that RawLogProblem
    // accepts may be refused here.
    if (shape->wholeRecords == 0) {
      return RecordingError(ErrorKind::kUnusableData, path + ": no whole record (" + std::to_string(size) +
                                           " bytes; a first record needs " +
                                           std::to_string(varnstead::format::RecordFileOffset(1)) + ")");
    }
  } catch (const RecordingError& problem) {
    return problem;
  }
  return std::nullopt;
}

RecordingError ConversionFailure(const std::string& path) {
  // Checked afresh: if the log has since vanished or taken an unusable size, that problem is
  // returned, and the general message below is left for a log that passes now.
  if (auto problem = RawLogProblem(path)) return *problem;
  return RecordingError(ErrorKind::kIoFailed, path + ": cannot be read in full (the log changed while it was read, or the "
                                        "device failed)");
}

}  // namespace varnstead::recording
