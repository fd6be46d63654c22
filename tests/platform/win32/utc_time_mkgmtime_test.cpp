// The portable UTC conversion against the platform's own _mkgmtime64, over
// carried-over and out-of-range fields. The two are meant to agree wherever
// the fields name a time from 1970 to 3000; the few ways in which the
// platform's conversion refuses or accepts differently are counted by kind,
// and any other difference fails.
#include "format/utc_time.hpp"

#include <ctime>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/broken_down_tm.hpp"

namespace varnstead::platform {
namespace {

using format::BrokenDownUtc;
using format::kLatestRepresentableUtc;
using format::UtcToSeconds;

std::int64_t Platform(const BrokenDownUtc& t) {
  std::tm fields = testing::ToTm(t);
  fields.tm_isdst = -1;
  return ::_mkgmtime64(&fields);  // normalises its own copy
}


// The year (since 1900) once the month alone has been carried into it.
int YearAfterMonthCarry(const BrokenDownUtc& t) {
  return t.yearsSince1900 + static_cast<int>(format::FloorDiv(t.monthFromZero, 12));
}

// Why the two conversions may differ on one set of fields; empty when they
// should not.
std::string KindOfDifference(const BrokenDownUtc& t, std::int64_t ours, std::int64_t platform) {
  const int year = YearAfterMonthCarry(t);
  if (ours != -1 && platform == -1 && year < 70) {
    return "platform refuses a year before 1970 that days or times carry into range";
  }
  if (ours != -1 && platform == -1 && year > 1100) {
    return "platform refuses a year after 3000 that days or times carry back into range";
  }
  if (ours == -1 && platform > kLatestRepresentableUtc && year <= 1100) {
    return "platform accepts a time after 3000-12-31T23:59:59 reached by carrying";
  }
  return {};
}

struct Comparison {
  long cases = 0;
  long agreeing = 0;
  std::map<std::string, long> differences;
  std::vector<std::string> unexplained;

  void Compare(const BrokenDownUtc& t) {
    ++cases;
    const std::int64_t ours = UtcToSeconds(t);
    const std::int64_t platform = Platform(t);
    if (ours == platform) {
      ++agreeing;
      return;
    }
    const std::string kind = KindOfDifference(t, ours, platform);
    if (!kind.empty()) {
      ++differences[kind];
    } else if (unexplained.size() < 20) {
      std::ostringstream text;
      text << "{" << t.yearsSince1900 << ", " << t.monthFromZero << ", " << t.dayOfMonth << ", "
           << t.hour << ", " << t.minute << ", " << t.second << "}: ours " << ours << ", platform "
           << platform;
      unexplained.push_back(text.str());
    }
  }

  void Report(const std::string& name) const {
    std::cout << name << ": " << cases << " cases, " << agreeing << " agree\n";
    for (const auto& [kind, count] : differences) std::cout << "  " << count << " x " << kind << "\n";
    ::testing::Test::RecordProperty(name + "_cases", std::to_string(cases));
    ::testing::Test::RecordProperty(name + "_agreeing", std::to_string(agreeing));
  }
};

void ExpectAllExplained(const Comparison& comparison) {
  for (const std::string& text : comparison.unexplained) ADD_FAILURE() << text;
  EXPECT_GT(comparison.agreeing * 10, comparison.cases * 9);
}

TEST(UtcToSecondsOnWindows, AgreesWithPlatformOverCarriedFields) {
  // Hours, minutes and seconds well outside their ranges, in both directions.
  const int clockFields[][3] = {{0, 0, 0},      {23, 59, 59},  {-1, -1, -1},  {24, 60, 60},
                                {-25, -61, -61}, {48, 120, 3600}, {100, -200, 86'400}};
  Comparison comparison;
  for (int year = 68; year <= 201; ++year) {           // 1968..2101
    for (int month = -24; month <= 36; ++month) {
      for (int day = -40; day <= 70; ++day) {
        for (const auto& clock : clockFields) {
          comparison.Compare({year, month, day, clock[0], clock[1], clock[2]});
        }
      }
    }
  }
  comparison.Report("table");
  ExpectAllExplained(comparison);
}

TEST(UtcToSecondsOnWindows, AgreesWithPlatformAtTheEndsOfItsRange) {
  Comparison comparison;
  for (const int year : {68, 69, 70, 71, 1099, 1100, 1101, 1102}) {
    for (int month = -13; month <= 13; ++month) {
      for (const int day : {-366, -31, -1, 0, 1, 28, 31, 32, 366}) {
        for (const int second : {-86'401, -1, 0, 59, 60, 86'400}) {
          comparison.Compare({year, month, day, 0, 0, second});
        }
      }
    }
  }
  comparison.Report("range_ends");
  ExpectAllExplained(comparison);
}

TEST(UtcToSecondsOnWindows, AgreesWithPlatformOnRandomDigitFormulaFields) {
  // Each field the header or a record text gives is 10 x a + b - 528 for
  // signed bytes a and b: -1936..869.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> field(-1936, 869);
  Comparison comparison;
  for (int i = 0; i < 1'000'000; ++i) {
    comparison.Compare({field(random) + 100, field(random) - 1, field(random), field(random),
                        field(random), field(random)});
  }
  comparison.Report("digit_formula");
  ExpectAllExplained(comparison);
}

}  // namespace
}  // namespace varnstead::platform
