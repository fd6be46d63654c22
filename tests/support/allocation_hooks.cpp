// The replaced global allocation functions. Every form of operator new ends
// in Allocate, every form of delete in Release; malloc does the work, so a
// sanitizer that watches malloc still sees every block.
#include "allocation_hooks.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace varnstead::testing {
namespace {

std::atomic<bool> armed{false};
std::atomic<std::uint64_t> attempts{0};
std::atomic<std::uint64_t> failures{0};
std::atomic<std::int64_t> live{0};
std::uint64_t failAtAttempt = 0;
FailureMode failureMode = FailureMode::Transient;

bool ShouldFail() {
  if (!armed.load(std::memory_order_relaxed)) return false;
  const std::uint64_t attempt = ++attempts;
  if (failAtAttempt == 0) return false;
  const bool fail = failureMode == FailureMode::Transient ? attempt == failAtAttempt
                                                          : attempt >= failAtAttempt;
  if (fail) ++failures;
  return fail;
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  if (ShouldFail()) return nullptr;
  if (size == 0) size = 1;
  void* block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(size);
  } else {
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    block = std::aligned_alloc(alignment, rounded);
  }
  if (block != nullptr) ++live;
  return block;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* block = Allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}

constexpr std::size_t kDefault = alignof(std::max_align_t);

}  // namespace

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

std::int64_t LiveAllocations() { return live; }

}  // namespace varnstead::testing

using varnstead::testing::AllocateOrThrow;
using varnstead::testing::Allocate;
using varnstead::testing::Release;
using varnstead::testing::kDefault;

void* operator new(std::size_t size) { return AllocateOrThrow(size, kDefault); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kDefault); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kDefault); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kDefault); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
