/*
 * Examines a path before its log is used and turns what is wrong into a ToolError with the fitting
 * exit code. OpenableFileSize throws, while RawLogProblem catches that and hands it back as a
 * value, adding the test of the size. CompanionProblem and ConversionFailure both start from
 * RawLogProblem and add a case of their own. Nothing is cached: each call looks at the file again.
 */
#include "input_check.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "exit_codes.hpp"
#include "format/raw_log.hpp"

namespace varnstead_tool {
namespace {

namespace fs = std::filesystem;

std::string KindOf(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::directory: return "a directory";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not a file";
  }
}

}  // namespace

std::uint64_t OpenableFileSize(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested ahead of error, because a missing file can set error as well and would then get the
  // vaguer message.
  if (status.type() == fs::file_type::not_found) throw ToolError(kExitNoInput, path + ": no such file");
  if (error) throw ToolError(kExitNoInput, path + ": cannot be examined: " + error.message());
  if (!fs::is_regular_file(status)) {
    throw ToolError(kExitNoInput, path + ": not a regular file (" + KindOf(status) + ")");
  }
  // Only a regular file gets here, so this open cannot block.
  std::ifstream probe(path, std::ios::binary);
  if (!probe) throw ToolError(kExitNoInput, path + ": cannot be opened: " + std::strerror(errno));
  const std::uintmax_t size = fs::file_size(path, error);
  // The file has already opened by now, so this counts as an I/O failure and not as a missing
  // input.
  if (error) throw ToolError(kExitIoError, path + ": cannot read its size: " + error.message());
  return size;
}

// Past 2^63 bytes the size reads negative, which no usable log has.
std::optional<varnstead::format::LogShape> MeasureRawLogOfSize(std::uint64_t size) {
  return varnstead::format::MeasureRawLog(static_cast<std::int64_t>(size));
}

std::string UsableRawLogSizes() {
  return std::to_string(varnstead::format::kSmallestUsableSize) + " to " +
         std::to_string(varnstead::format::kLargestUsableSize);
}

std::optional<ToolError> RawLogProblem(const std::string& path) {
  try {
    const std::uint64_t size = OpenableFileSize(path);
    if (!MeasureRawLogOfSize(size)) {
      return ToolError(kExitDataError, path + ": size not usable: " + std::to_string(size) +
                                           " bytes (a raw log has " + UsableRawLogSizes() + ")");
    }
  } catch (const ToolError& problem) {
    return problem;
  }
  return std::nullopt;
}

std::optional<ToolError> CompanionProblem(const std::string& path) {
  if (auto problem = RawLogProblem(path)) return problem;
  std::error_code error;
  // RawLogProblem returns a problem but not the size it measured, so the size is fetched again.
  const std::uintmax_t size = fs::file_size(path, error);
  const auto shape = error ? std::nullopt : MeasureRawLogOfSize(size);
  // A usable size can still hold no whole record: 513 bytes are the 512-byte header and a single
  // byte of the first record.
  if (shape && shape->wholeRecords == 0) {
    return ToolError(kExitDataError, path + ": no whole record (" + std::to_string(size) +
                                         " bytes; a first record needs " +
                                         std::to_string(varnstead::format::RecordFileOffset(1)) + ")");
  }
  return std::nullopt;
}

ToolError ConversionFailure(const std::string& path) {
  // A problem that shows now explains the failure better, so the general I/O error is left for a
  // file that still looks usable.
  if (auto problem = RawLogProblem(path)) return *problem;
  return ToolError(kExitIoError, path + ": cannot be read in full (the log changed while it was read, or the "
                                        "device failed)");
}

}  // namespace varnstead_tool
