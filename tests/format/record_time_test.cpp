/*
 * Checks the decoding of a record's 14-character time text into UTC seconds and hundredths,
 * including pairs that are out of range or no digits, and that the functions for the second of the
 * day and for the whole time agree on one text.
 */
#include "format/record_time.hpp"

#include <array>
#include <chrono>
#include <string_view>

#include <gtest/gtest.h>

#include "format/raw_log.hpp"

namespace varnstead::format {
namespace {

// The copy checks no bound, so digits must not be longer than kTimeTextSize; a shorter text leaves
// zero bytes at the end.
std::array<std::uint8_t, log_record::kTimeTextSize> TimeText(std::string_view digits) {
  std::array<std::uint8_t, log_record::kTimeTextSize> text{};
  std::copy(digits.begin(), digits.end(), text.begin());
  return text;
}

// Midnight of the date, as days since 1970 times 86'400, in 64 bits so that dates past 2038 fit.
std::int64_t Utc(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / month / day}.time_since_epoch().count() * std::int64_t{86'400};
}

struct TimeCase {
  const char* name;
  std::string_view text;  // hhmmssffddmmyy
  std::int64_t seconds;
  std::uint8_t hundredths;
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class RecordTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RecordTimeText, DecodesToUtcSecondsAndHundredths) {
  const TimeCase& c = GetParam();
  const auto text = TimeText(c.text);
  const RecordTime time = DecodeRecordTime(text.data());
  EXPECT_EQ(time.seconds, c.seconds);
  EXPECT_EQ(time.hundredths, c.hundredths);
}

// Pairs out of range carry over: second 60 gives 00:01:00, day 00 of March 2020 gives 29 February
// because 2020 is a leap year, and month 00 of 2020 gives December 2019.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordTimeText,
    ::testing::Values(
        TimeCase{"PairsInTheirOrder", "12345678010120", Utc(2020, 1, 1) + 12 * 3600 + 34 * 60 + 56, 78},
        TimeCase{"Second60IsTheNextMinute", "00006000010120", Utc(2020, 1, 1) + 60, 0},
        TimeCase{"Day00IsTheLastDayBefore", "00000000000320", Utc(2020, 2, 29), 0},
        TimeCase{"Month00IsDecemberBefore", "00000000010020", Utc(2019, 12, 1), 0},
        // "A" is 17 above "0": hundredths "0A" are 10 * 0 + 17 = 17.
        TimeCase{"HundredthsTakeAnyByte", "000000" "0A" "010120", Utc(2020, 1, 1), 17},
        // " 0" is 10 * -16 = -160 hundredths, 96 in 8-bit arithmetic.
        TimeCase{"HundredthsWrapInEightBits", "000000" " 0" "010120", Utc(2020, 1, 1), 96},
        // "!0" as the year is -150: 1850, before any representable time.
        TimeCase{"UnrepresentableIsMinusOne", "00000000" "0101!0", -1, 0}),
    [](const ::testing::TestParamInfo<TimeCase>& param) { return std::string(param.param.name); });

// 23 * 3600 + 59 * 60 + 59 = 86'399 is the last second of a day. The date is in 2099, so the whole
// count, 4'102'444'799, would not fit a signed 32-bit result.
TEST(RecordTimeText, SecondOfDayAgreesWithTheWholeConversion) {
  const auto text = TimeText("23595900311299");
  EXPECT_EQ(SecondOfDay(text.data()), 86'399);
  EXPECT_EQ(RecordSeconds(text.data()), Utc(2099, 12, 31) + 86'399);
}

}  // namespace
}  // namespace varnstead::format
