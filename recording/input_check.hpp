// Why an input is not usable, in words a person can act on. The engine only
// answers with an empty result; here the file system is asked what it holds.
// Every input opens through the library's own open, which never blocks on a
// FIFO or device and checks again, once open, that it holds a regular file.
#ifndef VARNSTEAD_RECORDING_INPUT_CHECK_HPP
#define VARNSTEAD_RECORDING_INPUT_CHECK_HPP

#include <cstdint>
#include <optional>
#include <string>

#include "format/raw_log.hpp"
#include "platform/input_file.hpp"
#include "recording/recording_error.hpp"

namespace varnstead::recording {

// What a failed look-up of path means for a person, from its errno: "no such
// file" (with `missing` as the noun), "path too long", or the system's words.
std::string DescribeLookupError(int error, const std::string& missing);

// A regular file opened for reading, or the RecordingError that says why not
// (kMissingInput: missing, not a regular file, path too long, no permission).
varnstead::platform::InputFile OpenInput(const std::string& path);

// The size of a regular file that can be opened for reading (the errors of
// OpenInput).
std::uint64_t OpenableFileSize(const std::string& path);

// The engine's size rule for a file size as the file system gives it.
std::optional<varnstead::format::LogShape> MeasureRawLogOfSize(std::uint64_t size);

// The usable sizes in words, for messages.
std::string UsableRawLogSizes();

// The problem that makes path unusable as a raw log, if any: the errors of
// OpenInput, or a size the raw log's size rule refuses (kUnusableData).
std::optional<RecordingError> RawLogProblem(const std::string& path);

// For a companion: also a log with no whole record, whose first sample the
// conversion cannot take.
std::optional<RecordingError> CompanionProblem(const std::string& path);

// After the engine gave nothing for a log that passed RawLogProblem: the log
// changed or could not be read in full.
RecordingError ConversionFailure(const std::string& path);

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_INPUT_CHECK_HPP
