/*
 * Runs a piece of work in a forked child, so that its memory peak, page faults and processor time
 * are not mixed with those of earlier measurements. The child fills a Sample and sends it as raw
 * bytes through a pipe; the parent reads it, then reaps the child. External commands are timed
 * from fork to exit instead, with their usage taken from wait4. A failure in either path ends the
 * whole benchmark with status 1.
 */
#include "measure.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace varnstead::bench {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

rusage Usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// The child's own high-water mark, or that of a program it ran (the tool,
// dd) when that one's was higher: what the measured work needed at most.
std::uint64_t PeakResidentBytes() {
  // RUSAGE_CHILDREN covers only children already waited for, and its ru_maxrss is that of the
  // largest one, not a sum.
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return static_cast<std::uint64_t>(std::max(self.ru_maxrss, children.ru_maxrss)) * 1024;  // Linux counts KiB
}

[[noreturn]] void RunChild(const Measurement& measurement, int reportFd) {
  Keeper keeper;
  if (measurement.setup) measurement.setup(keeper);
  Sample sample;
  // Setup has already run, so its time and faults stay out of the differences; the peak read below
  // still includes it.
  const rusage before = Usage();
  const auto start = std::chrono::steady_clock::now();
  sample.output = measurement.run(keeper);
  const auto stop = std::chrono::steady_clock::now();
  const rusage after = Usage();
  sample.minorFaults = static_cast<std::uint64_t>(after.ru_minflt - before.ru_minflt);
  sample.userSeconds = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  sample.systemSeconds = Seconds(after.ru_stime) - Seconds(before.ru_stime);
  // A time the work reports itself, through the keeper, replaces the wall clock.
  sample.seconds = keeper.reportedSeconds.value_or(std::chrono::duration<double>(stop - start).count());
  sample.peakResidentBytes = PeakResidentBytes();
  const bool sent = write(reportFd, &sample, sizeof sample) == static_cast<ssize_t>(sizeof sample);
  // No destructors: the process ends and the kernel takes the memory back.
  _exit(sent ? 0 : 1);
}

}  // namespace

Sample MeasureInChild(const Measurement& measurement) {
  int fds[2];
  if (pipe(fds) != 0) Fail("pipe failed");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) Fail("fork failed");
  if (child == 0) {
    close(fds[0]);
    RunChild(measurement, fds[1]);
  }
  // With the parent's write end closed, a child that dies before reporting gives end of file here
  // instead of a read that never returns.
  close(fds[1]);
  Sample sample;
  const ssize_t got = read(fds[0], &sample, sizeof sample);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof sample) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    Fail("measurement \"" + measurement.name + "\" failed in its child process");
  }
  return sample;
}

ProgramRun RunProgram(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) Fail("fork failed");
  if (child == 0) {
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    // execv does not search PATH, so the first word must be a path; it returns only on failure.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
    // This is the raw wait status: an exit code of 1 prints as 256.
    Fail(command + " failed (status " + std::to_string(status) + ")");
  }
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return {std::chrono::duration<double>(stop - start).count(), static_cast<std::uint64_t>(usage.ru_maxrss) * 1024,
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Sorts its own copy, leaving the caller's order alone; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace varnstead::bench
