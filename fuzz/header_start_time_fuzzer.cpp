// The header start time on arbitrary text, against a reference built here
// from the C library's timegm: the field between the first backslash and the
// first comma, used only at 31 characters and not for the year digits "13",
// its two-digit numbers taken with whatever bytes they hold.
#include <ctime>
#include <string>

#include "format/header_start_time.hpp"
#include "fuzz_support.hpp"
#include "format/utc_time.hpp"

namespace {

using varnstead::fuzz::Check;

int Number(const std::string& field, std::size_t first) {
  return 10 * static_cast<signed char>(field[first]) + static_cast<signed char>(field[first + 1]) - 528;
}

std::int64_t ReferenceStartTime(const std::string& text) {
  const std::size_t backslash = text.find('\\');
  const std::size_t comma = text.find(',');
  if (backslash == std::string::npos || comma == std::string::npos || comma < backslash) return 0;
  const std::string field = text.substr(backslash + 1, comma - backslash - 1);
  if (field.size() != 31 || (field[4] == '1' && field[5] == '3')) return 0;
  std::tm fields{};
  fields.tm_year = Number(field, 4) + 100;
  fields.tm_mon = Number(field, 6) - 1;
  fields.tm_mday = Number(field, 8);
  fields.tm_hour = Number(field, 11);
  fields.tm_min = Number(field, 13);
  fields.tm_sec = Number(field, 15);
  const std::int64_t seconds = ::timegm(&fields);
  return (seconds < 0 || seconds > varnstead::format::kLatestRepresentableUtc) ? -1 : seconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(varnstead::format::ParseHeaderStartTime(text) == ReferenceStartTime(text),
        "agrees with the reference");
  return 0;
}
