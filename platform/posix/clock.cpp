// POSIX clock: the real-time clock, which counts UTC seconds.
#include "platform/clock.hpp"

#include <time.h>

namespace varnstead::platform {

std::int64_t CurrentUtcSeconds() noexcept {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec);
}

}  // namespace varnstead::platform
