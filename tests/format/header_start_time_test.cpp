#include "format/header_start_time.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace varnstead::format {
namespace {

// Reference seconds from the standard calendar, independent of the library's
// own UTC conversion.
std::int64_t Utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return date.time_since_epoch().count() * std::int64_t{86400} + hour * 3600 + minute * 60 + second;
}

// A header text the way the device writes it: a label, the backslash, the
// field, the comma and the rest of the header line.
std::string HeaderWithField(const std::string& field) { return "X\\" + field + ",rate=100Hz"; }

const std::string kExampleField = "abcd140325T101530abcdefghijklmn";
const std::int64_t kExampleTime = Utc(2014, 3, 25, 10, 15, 30);

struct FieldCase {
  const char* name;
  std::string field;
  std::int64_t expected;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class StartTimeField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(StartTimeField, GivesTheExpectedSeconds) {
  ASSERT_EQ(kExampleField.size(), kStartTimeFieldLength);
  EXPECT_EQ(ParseHeaderStartTime(HeaderWithField(GetParam().field)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StartTimeField,
    ::testing::Values(
        FieldCase{"Example", kExampleField, kExampleTime},
        FieldCase{"ThirtyCharacters", kExampleField.substr(0, 30), 0},
        FieldCase{"ThirtyTwoCharacters", kExampleField + "o", 0},
        FieldCase{"Year13Refused", "abcd130325T101530abcdefghijklmn", 0},
        FieldCase{"Year13RefusedWhateverFollows", "abcd13" + std::string(25, '?'), 0},
        FieldCase{"Year12", "abcd120325T101530abcdefghijklmn", Utc(2012, 3, 25, 10, 15, 30)},
        FieldCase{"Year14", "abcd140325T101530abcdefghijklmn", kExampleTime},
        FieldCase{"Digits2013InUnreadPositions", "2013140325T101530abcdefghijklmn", kExampleTime},
        FieldCase{"Month00IsDecemberBefore", "abcd140025T101530abcdefghijklmn", Utc(2013, 12, 25, 10, 15, 30)},
        FieldCase{"Month13IsJanuaryAfter", "abcd141325T101530abcdefghijklmn", Utc(2015, 1, 25, 10, 15, 30)},
        FieldCase{"Day00IsLastDayOfMonthBefore", "abcd140300T101530abcdefghijklmn", Utc(2014, 2, 28, 10, 15, 30)},
        FieldCase{"After2038InFull64Bits", "abcd991231T235959abcdefghijklmn", Utc(2099, 12, 31, 23, 59, 59)},
        FieldCase{"BackslashInsideTheField", "abcd140325\\101530\\bcdefghijklmn", kExampleTime},
        // A space is 16 below "0", so "3 " seconds are 14.
        FieldCase{"SpaceCountsAsMinusSixteen", "abcd140325T10153 abcdefghijklmn", Utc(2014, 3, 25, 10, 15, 14)},
        // 0xFF is -1 as a signed byte: the minutes are 10 * -1 + 48 - 528 = -490.
        FieldCase{"HighBytesAreSigned", "abcd140325T10\xFF" "030abcdefghijklmn",
                  Utc(2014, 3, 25, 10, 0, 30) - 490 * 60},
        // "!0" as the year is -150, which is 1850: before 1970, so -1.
        FieldCase{"UnrepresentableTimeGivesMinusOne", "abcd!00325T101530abcdefghijklmn", -1}),
    [](const ::testing::TestParamInfo<FieldCase>& testCase) { return std::string(testCase.param.name); });

TEST(ParseHeaderStartTime, TimesPast2038KeepAllSixtyFourBits) {
  const std::int64_t seconds = ParseHeaderStartTime(HeaderWithField("abcd991231T235959abcdefghijklmn"));
  EXPECT_GT(seconds, std::int64_t{2'147'483'647});
  EXPECT_EQ(seconds, 4'102'444'799);
}

TEST(ParseHeaderStartTime, YearThirteenIsTheOnlyRefusedYear) {
  for (int year = 0; year <= 99; ++year) {
    std::string field = kExampleField;
    field[4] = static_cast<char>('0' + year / 10);
    field[5] = static_cast<char>('0' + year % 10);
    const std::int64_t expected = year == 13 ? 0 : Utc(2000 + year, 3, 25, 10, 15, 30);
    EXPECT_EQ(ParseHeaderStartTime(HeaderWithField(field)), expected) << year;
  }
}

TEST(ParseHeaderStartTime, OnlyTheFirstBackslashAndFirstCommaBoundTheField) {
  // A well-formed field after a second backslash is not read: the field runs
  // from the first backslash and is too long.
  EXPECT_EQ(ParseHeaderStartTime("X\\ab\\" + kExampleField + ","), 0);
  // The first comma ends the field, even when a later one would give 31.
  EXPECT_EQ(ParseHeaderStartTime("X\\abcd14,0325T101530abcdefghijklmn,"), 0);
  // Text before the backslash and after the comma plays no part.
  EXPECT_EQ(ParseHeaderStartTime("device 7;" "\\" + kExampleField + ",\\,,\r\n"), kExampleTime);
  EXPECT_EQ(ParseHeaderStartTime("\\" + kExampleField + ","), kExampleTime);
}

TEST(ParseHeaderStartTime, TextWithoutAFieldGivesZero) {
  EXPECT_EQ(ParseHeaderStartTime(""), 0);
  EXPECT_EQ(ParseHeaderStartTime("X" + kExampleField + ",rest"), 0);   // no backslash
  EXPECT_EQ(ParseHeaderStartTime("X\\" + kExampleField + " rest"), 0);  // no comma
  EXPECT_EQ(ParseHeaderStartTime("X\\" + kExampleField), 0);            // no comma, field to the end
  // A comma before the backslash leaves no field between them, even when
  // exactly 31 characters follow the backslash.
  EXPECT_EQ(ParseHeaderStartTime(",X\\" + kExampleField), 0);
  EXPECT_EQ(ParseHeaderStartTime(",X\\" + kExampleField + ","), 0);
}

struct VerdictCase {
  const char* name;
  std::string text;
  StartTimeVerdict verdict;
  std::optional<std::string> field;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class StartTimeVerdicts : public ::testing::TestWithParam<VerdictCase> {};

// Every verdict agrees with the number the scan takes.
TEST_P(StartTimeVerdicts, SayWhyAndAgreeWithTheNumber) {
  const VerdictCase& c = GetParam();
  const HeaderStartTime start = ReadHeaderStartTime(c.text);
  EXPECT_EQ(start.verdict, c.verdict);
  EXPECT_EQ(start.field, c.field);
  EXPECT_EQ(start.seconds, ParseHeaderStartTime(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, StartTimeVerdicts,
    ::testing::Values(
        VerdictCase{"Time", HeaderWithField(kExampleField), StartTimeVerdict::kTime, kExampleField},
        VerdictCase{"NoBackslash", "X" + kExampleField + ",", StartTimeVerdict::kNoField, std::nullopt},
        VerdictCase{"NoComma", "X\\" + kExampleField, StartTimeVerdict::kNoField, std::nullopt},
        VerdictCase{"CommaFirst", ",X\\" + kExampleField + ",", StartTimeVerdict::kNoField, std::nullopt},
        VerdictCase{"ThirtyCharacters", HeaderWithField(kExampleField.substr(0, 30)),
                    StartTimeVerdict::kWrongFieldLength, kExampleField.substr(0, 30)},
        VerdictCase{"Year13", HeaderWithField("abcd130325T101530abcdefghijklmn"), StartTimeVerdict::kYear2013,
                    "abcd130325T101530abcdefghijklmn"},
        VerdictCase{"Before1970", HeaderWithField("abcd!00325T101530abcdefghijklmn"),
                    StartTimeVerdict::kUnrepresentable, "abcd!00325T101530abcdefghijklmn"}),
    [](const ::testing::TestParamInfo<VerdictCase>& testCase) { return std::string(testCase.param.name); });

TEST(HeaderText, EndsAtTheFirstNulOrTakesEveryByte) {
  const std::uint8_t withNul[] = {'a', '\\', 0, 'b'};
  const std::uint8_t withoutNul[] = {'a', 0xFF, 'b'};
  EXPECT_EQ(HeaderText(withNul), "a\\");
  EXPECT_EQ(HeaderText(withoutNul), "a\xFF" "b");
  EXPECT_EQ(HeaderText({}), "");
}

}  // namespace
}  // namespace varnstead::format
