// The header start time on arbitrary text, against a reference built here
// from the C library's timegm: the field between the first backslash and the
// first comma, used only at 31 characters and not for the year digits "13",
// its two-digit numbers taken with whatever bytes they hold.
#include <ctime>
#include <string>

#include "format/header_start_time.hpp"
#include "format/two_digit_number.hpp"
#include "format/record_time.hpp"
#include "format/utc_time.hpp"
#include "fuzz_support.hpp"
#include "tests/support/posix/timegm_reference.hpp"

namespace {

using varnstead::fuzz::Check;

int Number(const std::string& field, std::size_t first) {
  return varnstead::format::DigitPairValue(static_cast<std::uint8_t>(field[first]),
                                           static_cast<std::uint8_t>(field[first + 1]));
}

std::int64_t ReferenceStartTime(const std::string& text) {
  const std::size_t backslash = text.find('\\');
  const std::size_t comma = text.find(',');
  if (backslash == std::string::npos || comma == std::string::npos || comma < backslash) return 0;
  const std::string field = text.substr(backslash + 1, comma - backslash - 1);
  namespace at = varnstead::format::start_time_field;
  if (field.size() != varnstead::format::kStartTimeFieldLength || (field[at::kYear] == '1' && field[at::kYear + 1] == '3')) {
    return 0;
  }
  const varnstead::format::BrokenDownUtc fields{
      .yearsSince1900 = Number(field, at::kYear) + varnstead::format::kYearsFrom1900To2000,
      .monthFromZero = Number(field, at::kMonth) - 1,
      .dayOfMonth = Number(field, at::kDay),
      .hour = Number(field, at::kHour),
      .minute = Number(field, at::kMinute),
      .second = Number(field, at::kSecond)};
  return varnstead::testing::ExpectedUtcSeconds(varnstead::testing::TimegmSeconds(fields).value_or(-1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(varnstead::format::ParseHeaderStartTime(text) == ReferenceStartTime(text),
        "agrees with the reference");
  return 0;
}
