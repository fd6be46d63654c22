// Broken-down UTC fields as the C library's std::tm, for the platforms' own
// conversions that the tests and fuzz harnesses use as references.
#ifndef VARNSTEAD_TESTS_SUPPORT_BROKEN_DOWN_TM_HPP
#define VARNSTEAD_TESTS_SUPPORT_BROKEN_DOWN_TM_HPP

#include <ctime>

#include "format/utc_time.hpp"

namespace varnstead::testing {

inline std::tm ToTm(const format::BrokenDownUtc& t) {
  std::tm fields{};
  fields.tm_year = t.yearsSince1900;
  fields.tm_mon = t.monthFromZero;
  fields.tm_mday = t.dayOfMonth;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  return fields;
}

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_BROKEN_DOWN_TM_HPP
