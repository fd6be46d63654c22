/*
 * Detects which compact paths the processor can run and keeps one process-wide choice among them.
 * The first query fills a static list, slowest first, and its last entry becomes the initial
 * choice. ChooseCompactPath overwrites that choice through an atomic that ChosenCompactPath reads.
 */
#include "conversion/compact_path.hpp"

#include <algorithm>
#include <array>
#include <atomic>

namespace varnstead::conversion {
namespace {

struct Paths {
  std::array<CompactPath, 3> paths{CompactPath::OneRecord};
  // Slot 0 is filled from the start, so count - 1 in Fastest is a valid index.
  std::size_t count = 1;
};

// Asked once: the answer cannot change while the process runs.
Paths FindAvailablePaths() noexcept {
  Paths found;
#if defined(VARNSTEAD_HAVE_COMPACT_LANES)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    found.paths[found.count++] = CompactPath::FourLanes;
    // Nested so that EightLanes is listed only after FourLanes, leaving no gap for the clamp in
    // ChooseCompactPath to land in.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")) {
      found.paths[found.count++] = CompactPath::EightLanes;
    }
  }
#endif
  return found;
}

const Paths& AvailablePaths() noexcept {
  static const Paths paths = FindAvailablePaths();
  return paths;
}

CompactPath Fastest() noexcept {
  const Paths& available = AvailablePaths();
  return available.paths[available.count - 1];
}

std::atomic<CompactPath>& Chosen() noexcept {
  static std::atomic<CompactPath> chosen{Fastest()};
  return chosen;
}

}  // namespace

const char* CompactPathName(CompactPath path) noexcept {
  switch (path) {
    case CompactPath::OneRecord: return "one record at a time";
    case CompactPath::FourLanes: return "four records at once (AVX2)";
    case CompactPath::EightLanes: return "eight records at once (AVX-512)";
  }
  return "?";
}

std::span<const CompactPath> AvailableCompactPaths() noexcept {
  const Paths& available = AvailablePaths();
  return std::span(available.paths).first(available.count);
}

CompactPath ChosenCompactPath() noexcept { return Chosen().load(std::memory_order_relaxed); }

CompactPath ChooseCompactPath(CompactPath path) noexcept {
  // Relies on the enumerators running from slowest to fastest: with AVX2 but no AVX-512,
  // EightLanes becomes FourLanes.
  const CompactPath taken = std::min(path, Fastest());
  Chosen().store(taken, std::memory_order_relaxed);
  return taken;
}

}  // namespace varnstead::conversion
