// The UTC conversion on arbitrary field values, against the C library's
// timegm as an independent reference: wherever timegm gives a time inside
// the representable range, the conversion gives the same; wherever the
// conversion gives one, timegm agrees; everything else is -1.

#include "fuzz_support.hpp"
#include "format/utc_time.hpp"
#include "tests/support/posix/timegm_reference.hpp"

namespace {

using varnstead::fuzz::ByteCursor;
using varnstead::fuzz::Check;
using varnstead::format::BrokenDownUtc;
using varnstead::format::kLatestRepresentableUtc;
using varnstead::format::UtcToSeconds;

// The reference's answer, or nothing when it cannot give one (its own
// arithmetic overflowed).

int Field(ByteCursor& cursor, unsigned narrow) {
  const auto raw = static_cast<std::int32_t>(cursor.Take(4));
  // Most inputs keep fields small, where carries between them are common;
  // the rest take any int.
  return (narrow & 1) ? static_cast<std::int16_t>(raw) : raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteCursor cursor(std::span(data, size));
  const auto narrow = static_cast<unsigned>(cursor.Take(1));
  BrokenDownUtc t{};
  t.yearsSince1900 = Field(cursor, narrow >> 0);
  t.monthFromZero = Field(cursor, narrow >> 1);
  t.dayOfMonth = Field(cursor, narrow >> 2);
  t.hour = Field(cursor, narrow >> 3);
  t.minute = Field(cursor, narrow >> 4);
  t.second = Field(cursor, narrow >> 5);
  const std::int64_t seconds = UtcToSeconds(t);
  Check(seconds == -1 || (seconds >= 0 && seconds <= kLatestRepresentableUtc),
        "result is -1 or inside the representable range");
  const std::optional<std::int64_t> reference = varnstead::testing::TimegmSeconds(t);
  if (!reference) return 0;
  Check(seconds == varnstead::testing::ExpectedUtcSeconds(*reference), "agrees with timegm");
  return 0;
}
