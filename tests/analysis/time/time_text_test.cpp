// Every instant of every table in one form: milliseconds and the offset of
// the zone at that instant, "+00:00" for UTC whether or not a zone was named.
#include "analysis/time/time_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analysis/time/time_units.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::int64_t kJune1At8 = 1'433'145'600 * kNanosPerSecond;  // 2015-06-01T08:00:00 UTC

TEST(TimeText, IsoTimesCarryMillisecondsAndTheOffsetAlways) {
  struct Case {
    const char* zone;  // nullptr: no zone given
    std::int64_t timeNs;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, kJune1At8 + 120 * kNanosPerMilli, "2015-06-01T08:00:00.120+00:00"},
      {"UTC", kJune1At8 + 120 * kNanosPerMilli, "2015-06-01T08:00:00.120+00:00"},
      {"+02:00", kJune1At8, "2015-06-01T10:00:00.000+02:00"},
      {"-05:30", kJune1At8, "2015-06-01T02:30:00.000-05:30"},
      // Half a millisecond rounds up, just under it down.
      {nullptr, kJune1At8 + 500'000, "2015-06-01T08:00:00.001+00:00"},
      {nullptr, kJune1At8 + 499'999, "2015-06-01T08:00:00.000+00:00"},
      {nullptr, -kNanosPerMilli, "1969-12-31T23:59:59.999+00:00"},
  };
  for (const Case& c : cases) {
    TimeFormatter formatter = c.zone ? TimeFormatter(TimeStyle::kIso, TimeZone::Named(c.zone))
                                     : TimeFormatter(TimeStyle::kIso);
    EXPECT_EQ(formatter.Text(c.timeNs), c.text) << (c.zone ? c.zone : "no zone");
  }
}

TEST(TimeText, OneFormatterFollowsTheMinutesAndTheOffsetsItHasWritten) {
  TimeFormatter formatter(TimeStyle::kIso, TimeZone::Named("+01:00"));
  EXPECT_EQ(formatter.Text(kJune1At8 + 59'999 * kNanosPerMilli), "2015-06-01T09:00:59.999+01:00");
  EXPECT_EQ(formatter.Text(kJune1At8 + 60'000 * kNanosPerMilli), "2015-06-01T09:01:00.000+01:00");
  EXPECT_EQ(formatter.Text(kJune1At8), "2015-06-01T09:00:00.000+01:00");
  TimeFormatter seconds(TimeStyle::kUnixSeconds, TimeZone::Named("+01:00"));
  EXPECT_EQ(seconds.Text(kJune1At8 + 130 * kNanosPerMilli), "1433145600.130");
}

TEST(TimeText, DatesOfDaysSince1970) {
  EXPECT_EQ(DateText(0), "1970-01-01");
  EXPECT_EQ(DateText(16'587), "2015-06-01");
  EXPECT_EQ(DateText(-1), "1969-12-31");
}

}  // namespace
}  // namespace varnstead::analysis
