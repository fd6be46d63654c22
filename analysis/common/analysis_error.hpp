// What goes wrong when a recording is read or analysed, with a kind that a
// caller maps to its own way of failing (the tool to an exit code, Python to
// an exception class) and a message that names the file and the cause.
#ifndef VARNSTEAD_ANALYSIS_COMMON_ANALYSIS_ERROR_HPP
#define VARNSTEAD_ANALYSIS_COMMON_ANALYSIS_ERROR_HPP

#include <stdexcept>
#include <string>

namespace varnstead::analysis {

enum class ErrorKind {
  kMissingInput,    // a log or folder cannot be opened: missing, not a regular file, no permission
  kUnusableData,    // a log's size is outside the usable range, or a calibration file is malformed
  kReadFailed,      // a log shrank or the device failed while it was read
  kCannotCalibrate, // the data hold too few still periods, or too few orientations
  kBadArgument,     // a number the caller gave makes no sense (an epoch of 0 s, a rate of 0 Hz)
};

class AnalysisError : public std::runtime_error {
 public:
  AnalysisError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind Kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COMMON_ANALYSIS_ERROR_HPP
