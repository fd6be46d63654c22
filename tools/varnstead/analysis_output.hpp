// Where the analysis commands write their text: a file that appears whole
// or not at all, standard output for "-" (or no -o at all), compressed
// through zlib when the name ends in ".gz". Rows are gathered in a large
// buffer so that the system sees few big writes.
#ifndef VARNSTEAD_TOOL_ANALYSIS_OUTPUT_HPP
#define VARNSTEAD_TOOL_ANALYSIS_OUTPUT_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recording/output_file.hpp"

namespace varnstead_tool {

// UsageError (64) when path names one of the inputs (by device and inode).
void CheckNotAnInput(const std::string& path, const std::vector<std::string>& inputs);

class TextOutput {
 public:
  // Room the longest row needs; Reserve never asks for more.
  static constexpr std::size_t kLongestRow = 512;

  // path: "-" (or /dev/stdout) for standard output; a character device or
  // FIFO is written into, never replaced. Throws UsageError when path names
  // one of the inputs, RecordingError kCannotCreate (73) when the file
  // cannot be created or exists without overwrite.
  TextOutput(const std::string& path, bool overwrite, const std::vector<std::string>& inputs);
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Where the next row may be written, with room for kLongestRow bytes;
  // Advance(end) takes what was written up to end.
  char* Reserve() {
    if (static_cast<std::size_t>(buffer_.size() - used_) < kLongestRow) Drain();
    return buffer_.data() + used_;
  }
  void Advance(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Append(std::string_view text);

  // Writes what is left and makes the output final (74 on a write error).
  void Commit();
  // "standard output" or the file's name, for reports.
  const std::string& Name() const { return name_; }

 private:
  void Drain();

  std::string name_;
  std::unique_ptr<varnstead::recording::OutputSink> sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_ANALYSIS_OUTPUT_HPP
