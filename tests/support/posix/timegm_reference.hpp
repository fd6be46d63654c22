// The C library's timegm as an independent reference for the UTC
// conversion: it carries fields outside their ranges over the same way, so
// inside the representable range both must agree. POSIX systems have it.
#ifndef VARNSTEAD_TESTS_SUPPORT_POSIX_TIMEGM_REFERENCE_HPP
#define VARNSTEAD_TESTS_SUPPORT_POSIX_TIMEGM_REFERENCE_HPP

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>

#include "format/utc_time.hpp"
#include "tests/support/broken_down_tm.hpp"

namespace varnstead::testing {

// timegm's seconds, or nothing where its own arithmetic overflowed.
inline std::optional<std::int64_t> TimegmSeconds(const format::BrokenDownUtc& t) {
  std::tm fields = ToTm(t);
  errno = 0;
  const std::time_t value = ::timegm(&fields);
  if (value == -1 && errno != 0) return std::nullopt;
  return std::int64_t{value};
}

// What the conversion must give where timegm gives seconds: the same inside
// the representable range, -1 outside it.
inline std::int64_t ExpectedUtcSeconds(std::int64_t timegmSeconds) {
  return (timegmSeconds < 0 || timegmSeconds > format::kLatestRepresentableUtc) ? -1 : timegmSeconds;
}

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_POSIX_TIMEGM_REFERENCE_HPP
