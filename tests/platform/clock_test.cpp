/*
 * Brackets CurrentUtcSeconds between two system clock readings in whole seconds, so the test holds
 * even when a second turns over between the calls.
 */
#include "platform/clock.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace varnstead::platform {
namespace {

std::int64_t SystemSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

TEST(Clock, ReadsCurrentUtcSeconds) {
  const std::int64_t before = SystemSeconds();
  const std::int64_t now = CurrentUtcSeconds();
  const std::int64_t after = SystemSeconds();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace varnstead::platform
