// Windows clock: the run-time library's 64-bit time, UTC seconds.
#include "platform/clock.hpp"

#include <ctime>

namespace varnstead::platform {

std::int64_t CurrentUtcSeconds() noexcept { return static_cast<std::int64_t>(::_time64(nullptr)); }

}  // namespace varnstead::platform
