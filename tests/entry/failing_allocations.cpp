/*
 * Sends the replaced forms of operator new and delete through Allocate and Release, which sit on
 * malloc and free and keep the count of live blocks. While armed, each allocation also takes a
 * number that ShouldFail compares with the chosen one. This state is shared by the whole program,
 * so only one FailingAllocations should be alive at a time.
 */
#include "entry/failing_allocations.hpp"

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
bool failPersistently = false;

bool ShouldFail() {
  if (!armed.load()) return false;
  const std::uint64_t attempt = ++attempts;
  // With failAtAttempt 3, attempts 1 and 2 succeed and 3 fails; attempt 4 fails only in the
  // persistent case.
  const bool fail = failPersistently ? attempt >= failAtAttempt : attempt == failAtAttempt;
  if (fail) ++failures;
  return fail;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) throw std::bad_alloc();
  // malloc(0) may return null, which would be taken for exhaustion, while operator new must give a
  // non-null pointer even for size zero.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++live;
  return block;
}

void Release(void* block) noexcept {
  // Deleting null is legal and must not lower the count.
  if (block == nullptr) return;
  --live;
  std::free(block);
}

}  // namespace

FailingAllocations::FailingAllocations(std::uint64_t failAt, bool persistent) {
  attempts = 0;
  failures = 0;
  failAtAttempt = failAt;
  failPersistently = persistent;
  // Set last, so that an allocation that sees it true also finds the counters and limits of this
  // object in place.
  armed = true;
}

FailingAllocations::~FailingAllocations() { armed = false; }

std::uint64_t FailingAllocations::Failures() const { return failures.load(); }

std::int64_t LiveBlocks() { return live.load(); }

}  // namespace varnstead::testing

// The replacements. The nothrow forms and sized deletes of the standard
// library end in these.
void* operator new(std::size_t size) { return varnstead::testing::Allocate(size); }
void* operator new[](std::size_t size) { return varnstead::testing::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return varnstead::testing::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { varnstead::testing::Release(block); }
void operator delete[](void* block) noexcept { varnstead::testing::Release(block); }
void operator delete(void* block, std::size_t) noexcept { varnstead::testing::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { varnstead::testing::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { varnstead::testing::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { varnstead::testing::Release(block); }
