// The current time, read once by each recording start scan to tell a
// plausible start time from one that lies in the future.
#ifndef VARNSTEAD_PLATFORM_CLOCK_HPP
#define VARNSTEAD_PLATFORM_CLOCK_HPP

#include <cstdint>

namespace varnstead::platform {

// Seconds since 1970-01-01T00:00:00Z, in 64 bits so that clocks past
// 2038-01-19T03:14:07Z read correctly.
std::int64_t CurrentUtcSeconds() noexcept;

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_CLOCK_HPP
