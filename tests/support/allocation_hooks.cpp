// The replaced global allocation functions. Every form of operator new ends
// in Allocate, every form of delete in Release; malloc does the work, so a
// sanitizer that watches malloc still sees every block.
#include "support/allocation_hooks.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace varnstead::testing {
namespace {

// Shared by all threads of the program. These variables start from constants, so they hold their
// values even when another file's static initialiser allocates before main.
std::atomic<bool> armed{false};
std::atomic<std::uint64_t> attempts{0};
std::atomic<std::uint64_t> failures{0};
std::atomic<std::int64_t> live{0};
std::uint64_t failAtAttempt = 0;
FailureMode failureMode = FailureMode::Transient;

// Decides the fate of one allocation and counts it if armed. With failAtAttempt 3, Transient fails
// attempt 3 alone, while Persistent fails 3, 4, 5 and onwards.
bool ShouldFail() {
  if (!armed.load(std::memory_order_relaxed)) return false;
  // The increment gives the new value, so the first attempt is 1 and no two threads get the same
  // number. It comes before the test for 0, which must still count.
  const std::uint64_t attempt = ++attempts;
  if (failAtAttempt == 0) return false;
  const bool fail = failureMode == FailureMode::Transient ? attempt == failAtAttempt
                                                          : attempt >= failAtAttempt;
  if (fail) ++failures;
  return fail;
}

// Reports failure as null and never throws, so the nothrow forms can return its result as it is
// and the others pass it through OrThrow.
void* Allocate(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  // malloc(0) may return null, which would look like a failure, yet operator new must give a real
  // pointer for size 0.
  void* block = std::malloc(size == 0 ? 1 : size);
  // Counted whether armed or not, because a block may be obtained in one state and released in the
  // other.
  if (block != nullptr) ++live;
  return block;
}

// A block of the aligned forms is carved out of a larger one, whose start is
// kept just before it; only the aligned forms of delete receive it.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  // Alignments are powers of two, which the mask below relies on.
  const auto align = static_cast<std::uintptr_t>(alignment);
  void* raw = Allocate(size + align + sizeof(void*));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t after = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  // Rounds up past room for one pointer. With 8-byte pointers, alignment 64 and raw at 0x1010,
  // after is 0x1018 and the block starts at 0x1040; raw is then stored at 0x1038. The step up is
  // at most align - 1 bytes, which the enlarged request covers.
  void* block = reinterpret_cast<void*>((after + align - 1) & ~(align - 1));
  static_cast<void**>(block)[-1] = raw;
  return block;
}

void* OrThrow(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Deleting null is allowed and must not lower the count, as no block was counted for it.
void Release(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}

// The null check has to come before the read of the stored start. What is freed and counted is
// that start, not the aligned address.
void ReleaseAligned(void* block) noexcept {
  if (block != nullptr) Release(static_cast<void**>(block)[-1]);
}

}  // namespace

// Arms last, once the counts are reset and the choice is set. The state belongs to the whole file,
// not the object, so only one may be alive at a time.
AllocationFailure::AllocationFailure(std::uint64_t failAt, FailureMode mode) {
  attempts = 0;
  failures = 0;
  failAtAttempt = failAt;
  failureMode = mode;
  armed = true;
}

AllocationFailure::~AllocationFailure() { armed = false; }

std::uint64_t AllocationFailure::Attempts() const { return attempts; }
std::uint64_t AllocationFailure::Failures() const { return failures; }

// Includes blocks obtained before a test began, so compare the values before and after a call
// instead of expecting 0.
std::int64_t LiveAllocations() { return live; }

}  // namespace varnstead::testing

using varnstead::testing::Allocate;
using varnstead::testing::AllocateAligned;
using varnstead::testing::OrThrow;
using varnstead::testing::Release;
using varnstead::testing::ReleaseAligned;

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
// The sized forms ignore the size, since free needs only the pointer.
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { ReleaseAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { ReleaseAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { ReleaseAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { ReleaseAligned(block); }
// The nothrow forms of delete run when a constructor throws after a nothrow new, so these blocks
// are counted back too.
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { ReleaseAligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { ReleaseAligned(block); }
