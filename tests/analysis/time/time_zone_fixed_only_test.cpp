// A build without a time zone database takes UTC and fixed offsets and
// refuses names, saying what it takes.
#include <gtest/gtest.h>

#include <string>

#include "analysis/common/analysis_error.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {
namespace {

TEST(FixedOnlyTimeZone, NamesAreRefusedWithWhatToGiveInstead) {
  for (const char* name : {"Europe/London", "America/New_York", "Etc/UTC"}) {
    try {
      TimeZone::Named(name);
      ADD_FAILURE() << name << " was taken";
    } catch (const AnalysisError& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kBadArgument);
      const std::string message = error.what();
      EXPECT_NE(message.find(name), std::string::npos) << message;
      EXPECT_NE(message.find("fixed offset"), std::string::npos) << message;
    }
  }
  EXPECT_EQ(TimeZone::Named("+01:00").OffsetNs(0), 3'600'000'000'000);
  EXPECT_EQ(TimeZone::Named("UTC").OffsetNs(0), 0);
}

}  // namespace
}  // namespace varnstead::analysis
