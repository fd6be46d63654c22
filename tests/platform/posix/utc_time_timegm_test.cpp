// The UTC conversion against the C library's timegm, which POSIX systems have.
#include "format/utc_time.hpp"

#include <ctime>
#include <random>

#include <gtest/gtest.h>

#include "support/posix/timegm_reference.hpp"

namespace varnstead::platform {
namespace {

using format::BrokenDownUtc;
using format::kLatestRepresentableUtc;
using format::UtcToSeconds;

// The C library's timegm is an independent conversion that carries fields
// over the same way; inside the representable range both must agree.
std::int64_t Reference(const BrokenDownUtc& t) {
  return testing::ExpectedUtcSeconds(testing::TimegmSeconds(t).value_or(-1));
}

TEST(UtcToSeconds, OutOfRangeFieldsCarryLikeTheReference) {
  const BrokenDownUtc cases[] = {
      {114, -1, 25, 10, 15, 30},   // month -1: December of the year before
      {114, 12, 25, 10, 15, 30},   // month 12: January of the year after
      {114, 2, 0, 10, 15, 30},     // day 0: last day of February
      {112, 2, 0, 0, 0, 0},        // ... of a leap year
      {114, 0, 1, 0, 0, 60},       // second 60
      {114, 0, 1, 0, 0, -1},       // second -1
      {114, 0, 1, -25, 0, 0},      // hour -25
      {114, 0, 1, 0, 99, 99},      // the digit formula's largest digit pair
      {100, -13, -40, 70, -70, 170},
      {99, 10, 0, 0, 0, 0},        // 1999-11-30, the earliest of digit-only fields
      {200, 1, 29, 0, 0, 0},       // 2100 is no leap year
      {300, 1, 29, 0, 0, 0},       // 2000 + 200 is one
      {-1836, 1988, 900, 0, 0, 0}, // the digit formula's extremes
      {969, -1937, -1936, 869, -1936, 869},
  };
  for (const BrokenDownUtc& t : cases) {
    EXPECT_EQ(UtcToSeconds(t), Reference(t))
        << t.yearsSince1900 << " " << t.monthFromZero << " " << t.dayOfMonth;
  }
}

TEST(UtcToSeconds, AgreesWithReferenceOnRandomDigitFormulaFields) {
  // Each field is 10 x a + b - 528 for signed bytes a and b: -1936..869.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> field(-1936, 869);
  for (int i = 0; i < 200'000; ++i) {
    const BrokenDownUtc t{field(random) + 100, field(random) - 1, field(random),
                          field(random), field(random), field(random)};
    ASSERT_EQ(UtcToSeconds(t), Reference(t));
  }
}

TEST(UtcToSeconds, FarYearFoldedBackByDaysLikeTheReference) {
  // A far year brought back into range by a huge negative day count.
  const BrokenDownUtc folded{1000 + 1900 * 0, 0, 1 - 146'097 * 2, 0, 0, 0};
  EXPECT_EQ(UtcToSeconds(folded), Reference(folded));
}

}  // namespace
}  // namespace varnstead::platform
