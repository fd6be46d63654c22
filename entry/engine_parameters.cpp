#include "entry/engine_parameters.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <thread>

namespace varnstead::entry {
namespace {

// The store as six 32-bit words under a sequence number, which is odd while
// a write is under way: a reader that saw the number change reads again, so
// it never keeps a mix of two writes. Nothing to construct and no lock that
// could fail, so loading the library runs nothing; a call waits at most for
// another thread's write of six words.
constexpr std::size_t kWords = 6;
using Words = std::array<std::uint32_t, kWords>;

// Static storage, so all zero when the library is loaded.
constinit std::atomic<std::uint32_t> writeSequence{0};
constinit std::atomic<std::uint32_t> storedWords[kWords]{};

Words ToWords(const EngineParameters& parameters) {
  const auto offset = std::bit_cast<std::uint64_t>(parameters.sampleOffset);
  const auto scale = std::bit_cast<std::uint64_t>(parameters.sampleScale);
  return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset >> 32),
          static_cast<std::uint32_t>(scale), static_cast<std::uint32_t>(scale >> 32),
          static_cast<std::uint32_t>(parameters.pathLimit),
          static_cast<std::uint32_t>(parameters.pathResolution)};
}

EngineParameters FromWords(const Words& words) {
  const auto wide = [&words](std::size_t low) {
    return std::bit_cast<double>(std::uint64_t{words[low]} | std::uint64_t{words[low + 1]} << 32);
  };
  return {wide(0), wide(2), static_cast<std::int32_t>(words[4]),
          static_cast<std::int32_t>(words[5])};
}

}  // namespace

EngineParameters ReadEngineParameters() noexcept {
  for (;;) {
    const std::uint32_t before = writeSequence.load();
    if (before % 2 != 0) {
      std::this_thread::yield();  // a write is under way
      continue;
    }
    Words words;
    for (std::size_t i = 0; i < kWords; ++i) words[i] = storedWords[i].load();
    if (writeSequence.load() == before) return FromWords(words);
  }
}

void WriteEngineParameters(const EngineParameters& parameters) noexcept {
  // Writers take turns: the one that makes the sequence odd writes.
  std::uint32_t sequence = writeSequence.load();
  while (sequence % 2 != 0 || !writeSequence.compare_exchange_weak(sequence, sequence + 1)) {
    if (sequence % 2 != 0) {
      std::this_thread::yield();
      sequence = writeSequence.load();
    }
  }
  const Words words = ToWords(parameters);
  for (std::size_t i = 0; i < kWords; ++i) storedWords[i].store(words[i]);
  writeSequence.store(sequence + 2);
}

}  // namespace varnstead::entry
