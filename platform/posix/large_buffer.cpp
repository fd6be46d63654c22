// POSIX large buffers: on Linux, transparent huge pages for the whole 2 MiB
// pages inside the range. A result of several hundred MiB then takes a few
// hundred page faults instead of a few hundred thousand. Systems without the
// advice, or with huge pages switched off, simply ignore it.
#include "platform/large_buffer.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace varnstead::platform {
namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// Below a few large pages the fault count is small anyway.
constexpr std::size_t kSmallestAdvisedRange = 4 * kLargePage;

}  // namespace

void AdviseLargeFill(void* begin, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  if (begin == nullptr || size < kSmallestAdvisedRange) return;
  const auto first = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t alignedFirst = (first + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t alignedEnd = (first + size) & ~(kLargePage - 1);
  if (alignedEnd <= alignedFirst) return;
  // Advice only: a refusal leaves ordinary pages, which are correct too.
  (void)::madvise(reinterpret_cast<void*>(alignedFirst), alignedEnd - alignedFirst, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)size;
#endif
}

}  // namespace varnstead::platform
