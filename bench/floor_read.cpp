#include "floor_read.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#include "platform/input_file.hpp"

extern char** environ;

namespace varnstead::bench {
namespace {

// Where the read buffer lies matters as much as the read: the kernel copies
// each read out of the page cache's page-aligned pages, and into a buffer 16
// bytes past a page boundary (where malloc puts a 1 MiB block) that copy is
// some 20 % slower on this processor. dd reads into a page-aligned buffer;
// so does the floor.
constexpr std::size_t kPage = 4096;

struct FreeDeleter {
  void operator()(std::uint8_t* memory) const { std::free(memory); }
};

}  // namespace

bool RunProgram(const char* const* argv, std::string* standardError) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  char chunk[512];
  for (ssize_t got; spawned == 0 && (got = read(fds[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return false;
  }
  if (standardError != nullptr) *standardError = std::move(text);
  return true;
}

std::uint64_t ReadToNowhere(const std::string& path) {
  std::optional<platform::InputFile> file = platform::InputFile::Open(path);
  if (!file) return 0;
  const std::unique_ptr<std::uint8_t, FreeDeleter> buffer(
      static_cast<std::uint8_t*>(std::aligned_alloc(kPage, kFloorReadSize)));
  if (!buffer) return 0;
  std::uint64_t total = 0;
  while (const std::size_t got = file->Read(std::span(buffer.get(), kFloorReadSize))) total += got;
  return total;
}

namespace {

// dd with the operands given, its bytes and seconds taken from its summary,
// in the C locale: "N bytes (...) copied, S s, R GB/s".
std::optional<DdRead> RunDd(const std::vector<std::string>& operands) {
  std::vector<const char*> argv = {"env", "LC_ALL=C", "dd"};
  for (const std::string& operand : operands) argv.push_back(operand.c_str());
  argv.push_back(nullptr);
  std::string report;
  if (!RunProgram(argv.data(), &report)) return std::nullopt;
  const std::size_t copied = report.rfind(" bytes ");
  const std::size_t time = report.find("copied, ", copied == std::string::npos ? 0 : copied);
  if (copied == std::string::npos || time == std::string::npos) return std::nullopt;
  const std::size_t lineStart = report.rfind('\n', copied);
  const char* bytesText = report.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1);
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(bytesText, &end, 10);
  const double seconds = std::strtod(report.c_str() + time + std::strlen("copied, "), &end);
  if (seconds <= 0) return std::nullopt;
  return DdRead{bytes, seconds};
}

}  // namespace

std::optional<DdRead> ReadWithDd(const std::string& path) {
  return RunDd({"if=" + path, "of=/dev/null", "bs=1M"});
}

std::optional<DdRead> WriteWithDd(const std::string& path, std::uint64_t mebibytes) {
  return RunDd({"if=/dev/zero", "of=" + path, "bs=1M", "count=" + std::to_string(mebibytes), "conv=fsync"});
}

std::optional<std::uint64_t> WriteFilesWithDd(const std::string& folder, unsigned files,
                                              std::uint64_t mebibytesEach, unsigned atOnce) {
  std::atomic<unsigned> next{0};
  std::atomic<std::uint64_t> written{0};
  std::atomic<bool> failed{false};
  {
    std::vector<std::jthread> side;
    for (unsigned t = 0; t < std::min(atOnce, files); ++t) {
      side.emplace_back([&] {
        for (unsigned k; (k = ++next) <= files;) {
          const std::optional<DdRead> one = WriteWithDd(folder + "/zeros" + std::to_string(k), mebibytesEach);
          if (one) {
            written += one->bytes;
          } else {
            failed = true;
          }
        }
      });
    }
  }
  if (failed) return std::nullopt;
  return written.load();
}

}  // namespace varnstead::bench
