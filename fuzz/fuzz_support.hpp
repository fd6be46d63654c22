// Shared by the fuzz harnesses: files made from the fuzzer's bytes, and a
// failed check that stops the run with a message libFuzzer keeps beside the
// input that caused it.
#ifndef VARNSTEAD_FUZZ_FUZZ_SUPPORT_HPP
#define VARNSTEAD_FUZZ_FUZZ_SUPPORT_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace varnstead::fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Little-endian reads from a byte run, zero past its end, so a short input
// still means something.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t Take(std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint64_t byte = position_ < bytes_.size() ? bytes_[position_] : 0;
      value |= byte << (8 * i);
      ++position_;
    }
    return value;
  }

  // The next eight bytes as the bits of a double: every value, NaN and the
  // infinities among them.
  double TakeDouble() {
    const std::uint64_t bits = Take(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // The next count bytes, or as many as are left.
  std::span<const std::uint8_t> TakeBytes(std::size_t count) {
    const std::span<const std::uint8_t> rest = Rest();
    const std::span<const std::uint8_t> taken = rest.first(std::min(count, rest.size()));
    position_ += count;
    return taken;
  }

  std::span<const std::uint8_t> Rest() const {
    return position_ < bytes_.size() ? bytes_.subspan(position_) : std::span<const std::uint8_t>{};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A file that lives in memory and vanishes with the process, reachable by a
// path like any file on disk. Rewritten for every input.
class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void Replace(std::span<const std::uint8_t> bytes);
  const std::string& Path() const { return path_; }

 private:
  int descriptor_;
  std::string path_;
};

// A folder of its own under the temporary directory, emptied on request
// (of files, FIFOs and empty folders) and removed at exit.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  void Clear();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace varnstead::fuzz

#endif  // VARNSTEAD_FUZZ_FUZZ_SUPPORT_HPP
