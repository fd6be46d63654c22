// UTC and fixed offsets, which every build knows, and the names of zones.
#include "analysis/time/time_zone.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "analysis/common/analysis_error.hpp"
#include "analysis/time/time_units.hpp"

namespace varnstead::analysis {
namespace {

// Checks the zones that need no database: offset texts parsed by Named, offsets in seconds given
// to FixedOffset, and the text OffsetText writes for an offset in nanoseconds. Valid input is
// followed through to the zone's name and its conversions, and input out of form or range must end
// in an AnalysisError.
constexpr std::int64_t kHourNs = 3600 * kNanosPerSecond;

TEST(TimeZone, OffsetTextsAreReadAsFixedZones) {
  struct Case {
    const char* text;
    const char* name;
    std::int64_t offsetSeconds;
  };
  // Names come out in one normal form, so "+0545" becomes "+05:45" with 5 * 3600 + 45 * 60 = 20700
  // seconds. "+00:00" keeps its own name and does not turn into "UTC".
  const Case cases[] = {
      {"UTC", "UTC", 0},          {"Z", "UTC", 0},          {"+02:00", "+02:00", 7200},
      {"-05:30", "-05:30", -19800}, {"+0545", "+05:45", 20700}, {"-03", "-03:00", -10800},
      {"+00:00", "+00:00", 0},    {"+23:59", "+23:59", 86340},
  };
  for (const Case& c : cases) {
    const TimeZone zone = TimeZone::Named(c.text);
    EXPECT_EQ(zone.Name(), c.name) << c.text;
    EXPECT_EQ(zone.OffsetNs(0), c.offsetSeconds * kNanosPerSecond) << c.text;
    // Wall time less offset is UTC: 10:00 at +05:45 is 04:15, and at -05:30 it is 15:30.
    EXPECT_EQ(zone.UtcOfLocalNs(10 * kHourNs), 10 * kHourNs - c.offsetSeconds * kNanosPerSecond) << c.text;
  }
}

TEST(TimeZone, MalformedOffsetsAreRefusedByName) {
  for (const char* text : {"+24:00", "+02:60", "+2:00", "+02:0", "+", "-", "", "+02:00x", "--01:00", "+ab:cd"}) {
    try {
      TimeZone::Named(text);
      ADD_FAILURE() << "'" << text << "' was taken";
    } catch (const AnalysisError& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kBadArgument);
      // The quotes are part of the search because a bare "-" could match a hyphen elsewhere in the
      // message.
      EXPECT_NE(std::string(error.what()).find("'" + std::string(text) + "'"), std::string::npos) << error.what();
    }
  }
}

TEST(TimeZone, FixedOffsetsHoldUnderADay) {
  EXPECT_EQ(TimeZone::FixedOffset(-86399).Name(), "-23:59:59");
  EXPECT_EQ(TimeZone::FixedOffset(3600).Name(), "+01:00");
  EXPECT_EQ(TimeZone::Utc().Name(), "UTC");
  // One day exactly is already too much, either way. The int64 limits would overflow if scaled to
  // nanoseconds, so the range has to be checked on the seconds first.
  for (const std::int64_t seconds : {std::int64_t{86400}, std::int64_t{-86400}, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_THROW(TimeZone::FixedOffset(seconds), AnalysisError) << seconds;
  }
}

TEST(TimeZone, WallTimesAtTheEndsOfTheRangeHoldThere) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  // At -01:00 UTC is an hour later than the wall time, which would overflow past kMost, so the
  // result stays at the limit. The last case moves inwards and is converted exactly.
  EXPECT_EQ(TimeZone::FixedOffset(-3600).UtcOfLocalNs(kMost), kMost);
  EXPECT_EQ(TimeZone::FixedOffset(3600).UtcOfLocalNs(kLeast), kLeast);
  EXPECT_EQ(TimeZone::FixedOffset(3600).UtcOfLocalNs(kMost), kMost - kHourNs);
}

TEST(TimeZone, OffsetTexts) {
  EXPECT_EQ(OffsetText(0), "+00:00");
  EXPECT_EQ(OffsetText(kHourNs), "+01:00");
  EXPECT_EQ(OffsetText(-(5 * kHourNs + 30 * 60 * kNanosPerSecond)), "-05:30");
  // Seconds are written only when there are some: 75 s is one minute and 15 seconds.
  EXPECT_EQ(OffsetText(75 * kNanosPerSecond), "+00:01:15");
}

}  // namespace
}  // namespace varnstead::analysis
