// The analysis library's part of varnstead._engine.
#ifndef VARNSTEAD_PYTHON_ANALYSIS_MODULE_HPP
#define VARNSTEAD_PYTHON_ANALYSIS_MODULE_HPP

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/reading/samples.hpp"

// Text from the file system (paths, and messages that name them) as
// os.fsdecode gives it: the file system's encoding with surrogate escapes,
// so that a name that is not UTF-8 comes back as the same bytes.
inline pybind11::str FileSystemText(const std::string& text) {
  PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (decoded == nullptr) throw pybind11::error_already_set();
  return pybind11::reinterpret_steal<pybind11::str>(decoded);
}

// Sets the Python error of a message that may name such a path.
inline void SetFileSystemError(PyObject* type, const std::string& message) {
  PyErr_SetObject(type, FileSystemText(message).ptr());
}

// The reader's range from a call's times, with Ctrl-C checked between blocks,
// so that KeyboardInterrupt stops a long reading rather than waiting for it.
varnstead::analysis::ReaderOptions RangeOf(std::optional<std::int64_t> fromNs, std::optional<std::int64_t> toNs);

// The sizes of a recording's logs as a reading begins: a log that grows
// meanwhile (a device still writing) would be read in part with no word of
// it. CheckUnchanged throws AnalysisError kReadFailed naming such a log.
class LogSizes {
 public:
  explicit LogSizes(const std::vector<std::string>& logs);
  void CheckUnchanged() const;

 private:
  std::vector<std::string> logs_;
  std::vector<std::uintmax_t> sizes_;
};

// Adds the functions behind varnstead.samples, read, epochs and calibrate.
void BindAnalysis(pybind11::module_& module);

#endif  // VARNSTEAD_PYTHON_ANALYSIS_MODULE_HPP
