/*
 * Prints one-line messages on standard error and keeps a progress bar beneath them. A message that
 * is shown first clears the bar, then prints its line and draws the bar again, so the two do not
 * mix on one line. Progress takes effect between StartProgress and EndProgress; message and label
 * texts go through Printable on their way out.
 */
#include "console.hpp"

#include <cstdio>

namespace varnstead_tool {

std::string Counted(std::uint64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string Printable(std::string_view message) {
  std::string text;
  text.reserve(message.size());
  for (const char c : message) {
    // Plain char may be signed; UTF-8 bytes from 0x80 up would then be negative and be escaped as
    // control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      text.push_back(c);
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

Console::Console(bool quiet) : quiet_(quiet), terminal_(StandardErrorIsTerminal()) {}

void Console::Report(const std::string& message) {
  if (quiet_) return;
  ClearBar();
  std::fprintf(stderr, "varnstead: %s\n", Printable(message).c_str());
  DrawBar();
}

void Console::Error(const std::string& message) {
  ClearBar();
  std::fprintf(stderr, "varnstead: %s\n", Printable(message).c_str());
  DrawBar();
}

void Console::Warning(const std::string& message) {
  if (quiet_) return;
  ClearBar();
  std::fprintf(stderr, "varnstead: warning: %s\n", Printable(message).c_str());
  DrawBar();
}

void Console::StartProgress(std::uint64_t total) {
  barActive_ = terminal_ && !quiet_ && total > 0;
  total_ = total;
  done_ = 0;
  // -1 marks that no progress has come yet, which keeps DrawBar from drawing.
  lastPermille_ = -1;
}

void Console::Progress(std::uint64_t done, const std::string& label) {
  if (!barActive_) return;
  // The clamp keeps permille at 1000 or less, so DrawBar's count of dots cannot go below zero.
  done_ = done < total_ ? done : total_;
  const int permille = static_cast<int>(done_ * 1000 / total_);
  // Skips redrawing when neither the permille nor the label has changed.
  if (permille == lastPermille_ && label == label_) return;
  lastPermille_ = permille;
  label_ = label;
  DrawBar();
}

void Console::EndProgress() {
  ClearBar();
  barActive_ = false;
}

void Console::ClearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  barShown_ = false;
}

void Console::DrawBar() {
  if (!barActive_ || lastPermille_ < 0) return;
  constexpr int kWidth = 30;
  // Rounds down: 455 permille gives 13 marks, 17 dots and "45%".
  const int filled = lastPermille_ * kWidth / 1000;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r\033[K[%s] %3d%%  %s", bar.c_str(), lastPermille_ / 10, Printable(label_).c_str());
  std::fflush(stderr);
  barShown_ = true;
}

}  // namespace varnstead_tool
