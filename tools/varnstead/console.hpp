// What the tool tells a person on standard error: one-line reports and
// errors, and a progress bar that is drawn only on a terminal (a log file or
// a pipe gets the reports alone).
#ifndef VARNSTEAD_TOOL_CONSOLE_HPP
#define VARNSTEAD_TOOL_CONSOLE_HPP

#include <cstdint>
#include <string>
#include <string_view>

namespace varnstead_tool {

class Console {
 public:
  explicit Console(bool quiet);

  // "varnstead: <message>", unless --quiet.
  void Report(const std::string& message);
  // "varnstead: <message>", always.
  void Error(const std::string& message);
  void Warning(const std::string& message);

  // Shows a bar for work of `total` units; does nothing off a terminal or
  // when quiet.
  void StartProgress(std::uint64_t total);
  void Progress(std::uint64_t done, const std::string& label);
  void EndProgress();

 private:
  void ClearBar();
  void DrawBar();

  bool quiet_;
  bool terminal_;
  bool barShown_ = false;
  bool barActive_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  int lastPermille_ = -1;
  std::string label_;
};

bool StandardErrorIsTerminal();

// A message with its control bytes as escapes (\n, \r, \t, \x1b), so that a
// name holding a newline or a terminal sequence cannot forge a line or
// redraw the screen; other bytes, UTF-8 names among them, stay as they are.
std::string Printable(std::string_view message);

// "1 epoch", "2 epochs": a count with its noun, whose plural takes an "s".
std::string Counted(std::uint64_t count, std::string_view noun);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_CONSOLE_HPP
