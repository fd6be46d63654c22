// Converting logs side by side with what a person reads unchanged: each
// log's messages are held until every log before it has been shown, then
// shown together, so standard error reads as if the logs were converted one
// after the other.
#ifndef VARNSTEAD_TOOL_SIDE_BY_SIDE_HPP
#define VARNSTEAD_TOOL_SIDE_BY_SIDE_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "console.hpp"
#include "recording/output_file.hpp"

namespace varnstead_tool {

// Where the conversion of one log tells what happened.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Report(const std::string& message) = 0;
  virtual void Warning(const std::string& message) = 0;
  virtual void Error(const std::string& message) = 0;
  // How far the whole run has come, with what is being done now.
  virtual void Progress(std::uint64_t done, const std::string& label) = 0;
};

// Straight to the console: for the conversion on the main thread.
class ConsoleReporter : public Reporter {
 public:
  explicit ConsoleReporter(Console& console) : console_(console) {}
  void Report(const std::string& message) override { console_.Report(message); }
  void Warning(const std::string& message) override { console_.Warning(message); }
  void Error(const std::string& message) override { console_.Error(message); }
  void Progress(std::uint64_t done, const std::string& label) override {
    console_.Progress(done, label);
  }

 private:
  Console& console_;
};

// Held for later, on a worker thread: the messages in their order, shown
// once the log's turn comes, and how far the log has come, which the main
// thread reads meanwhile to move the bar.
class HeldReports : public Reporter {
 public:
  void Report(const std::string& message) override { held_.push_back({Kind::Report, message}); }
  void Warning(const std::string& message) override { held_.push_back({Kind::Warning, message}); }
  void Error(const std::string& message) override { held_.push_back({Kind::Error, message}); }
  void Progress(std::uint64_t done, const std::string& label) override;

  // Once the log's conversion has ended.
  void ShowOn(Reporter& reporter) const;

  // At any moment: the log's own progress, counted from 0, and its label.
  std::uint64_t Done() const;
  std::string Label() const;

 private:
  enum class Kind { Report, Warning, Error };
  struct Message {
    Kind kind;
    std::string text;
  };
  std::vector<Message> held_;
  mutable std::mutex progressGuard_;
  std::uint64_t done_ = 0;
  std::string label_;
};

// Runs task(i) for every i below count on up to jobs threads at once,
// taking the lowest i not yet begun each time a thread is free, and calls
// finish(i) on the calling thread for every i in order, as soon as task i
// and every task before it have ended; while it waits for task i it calls
// waiting(i) every few hundredths of a second. Tasks must not throw; when
// finish throws, no task begins any more, and the exception leaves once the
// tasks under way have ended.
void RunInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& waiting,
                const std::function<void(std::size_t)>& finish);

// As many threads as --jobs may ask for: outputs being written at once each
// hold a place where an interrupt finds their temporary name.
inline constexpr int kMostJobs = varnstead::recording::kMostWritingThreads;

// The number of threads when --jobs is not given: one per core.
unsigned DefaultJobs();

// --jobs N of the commands that work on several logs or recordings side by
// side: 1 to kMostJobs, else DefaultJobs().
unsigned GivenSideBySideJobs(const ParsedArguments& parsed);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_SIDE_BY_SIDE_HPP
