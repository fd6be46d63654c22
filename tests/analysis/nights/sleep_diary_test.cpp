/*
 * Parses small diaries written as CSV strings and compares the nights, or the exact error text,
 * with known answers. Rows without dates get theirs from the recording's start and time zone,
 * which is why the nights are asked for with both; rows with dates carry their own. The expected
 * nights are built from a date as a day count and two clock times as nanoseconds since midnight.
 */
#include "analysis/nights/sleep_diary.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

using namespace std::chrono_literals;

std::int64_t Date(std::chrono::year_month_day date) { return std::chrono::sys_days{date}.time_since_epoch().count(); }
// Holds no date, so a wake of 07:15 is a smaller number than the onset of 23:30 it follows.
std::int64_t Clock(int hours, int minutes, int seconds = 0) {
  return hours * kNanosPerHour + minutes * kNanosPerMinute + seconds * kNanosPerSecond;
}

TEST(SleepDiary, BasicRowsNumberTheNightsFromTheRecordingsFirstEvening) {
  const SleepDiary diary = SleepDiary::Parse(
      "ID,onset_N1,wakeup_N1,onset_N2,wakeup_N2,onset_N3\n"
      "p01,23:30,07:15,,06:00,22:45:30\n"
      "\"p02\",00:10,08:00:00\n",
      "diary.csv");
  EXPECT_EQ(diary.Recordings(), (std::vector<std::string>{"p01", "p02"}));
  // A start at 10:00 begins with that evening's night; at 03:00, with the
  // evening before. Night 2 of p01 lacks its onset; its unpaired last column is ignored.
  const std::int64_t tenOClock = Date(2021y / 6 / 1) * kNanosPerDay + 10 * kNanosPerHour;
  EXPECT_EQ(diary.NightsOf("p01", tenOClock, TimeZone::Utc()),
            (std::vector<DiaryNight>{{Date(2021y / 6 / 1), Clock(23, 30), Clock(7, 15)}}));
  // The start is now 03:00 on 1 June, so the night belongs to 31 May although its onset of 00:10
  // falls after midnight.
  EXPECT_EQ(diary.NightsOf("p02", tenOClock - 7 * kNanosPerHour, TimeZone::Utc()),
            (std::vector<DiaryNight>{{Date(2021y / 5 / 31), Clock(0, 10), Clock(8, 0)}}));
  // Local time decides: 10:00 UTC is 03:00 in a zone 7 hours behind.
  EXPECT_EQ(diary.NightsOf("p02", tenOClock, TimeZone::FixedOffset(-7 * 3600))[0].date, Date(2021y / 5 / 31));
  EXPECT_TRUE(diary.NightsOf("p03", tenOClock, TimeZone::Utc()).empty());
}

TEST(SleepDiary, AdvancedRowsTakeTheOnsetOfTheirDateAndTheWakeOfTheNext) {
  struct Case {
    const char* dates[3];
    std::chrono::year_month_day first;
  };
  // The second form could be read either way and is taken day first. In the third, 06/13 can only
  // be month first, and that settles 06/12 as 12 June for the same diary.
  for (const Case& c : {Case{{"2021-06-01", "2021-06-02", "2021-06-03"}, 2021y / 6 / 1},
                        Case{{"01/06/2021", "02/06/2021", "03/06/2021"}, 2021y / 6 / 1},
                        Case{{"06/12/2021", "06/13/2021", "06/14/2021"}, 2021y / 6 / 12},
                        Case{{"12.06.2021", "13.06.2021", "14.06.2021"}, 2021y / 6 / 12}}) {
    const std::string text = std::string("ID,D1_date,D1_wakeup,D1_inbed,D1_sleeponset,D2_date,D2_wakeup,D2_sleeponset,") +
                             "D3_date,D3_wakeup,D3_sleeponset\n" + "p01," + c.dates[0] + ",07:00,22:00,22:30," +
                             c.dates[1] + ",06:45,23:15," + c.dates[2] + ",07:30,\n";
    // The start passed below is 0, in 1970, yet the nights fall in 2021: dated rows ignore it. The
    // first date's wake of 07:00 ends no listed night, and 22:00 in bed is not taken for the
    // onset.
    const SleepDiary diary = SleepDiary::Parse(text, "diary.csv");
    // The third evening has no onset and no next day: no entry.
    EXPECT_EQ(diary.NightsOf("p01", 0, TimeZone::Utc()),
              (std::vector<DiaryNight>{{Date(c.first), Clock(22, 30), Clock(6, 45)},
                                       {Date(c.first) + 1, Clock(23, 15), Clock(7, 30)}}))
        << c.dates[0];
  }
}

TEST(SleepDiary, AFaultNamesItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"ID,onset,wake\np01,23:30,7:15\n\np02,24:00,07:00\n", "d.csv line 4: '24:00' is not a time (HH:MM or HH:MM:SS)"},
      {"ID,onset,wake\np01,23:3,07:15\n", "d.csv line 2: '23:3' is not a time (HH:MM or HH:MM:SS)"},
      {"ID,date,onset,wake\n", "d.csv line 1: one column named with 'date': a diary with dates has one per day"},
      {"ID,d1_date,onset,d2_date,wakeup\np01,2021-06-01,23:00,2021-06-31,07:00\n",
       "d.csv line 2: '2021-06-31' is not a date (YYYY-MM-DD, DD/MM/YYYY or MM/DD/YYYY)"},
      {"ID,d1_date,onset,d2_date,wakeup\np01,2021-06-01,23:00,02/06/2021,07:00\n",
       "d.csv line 2: dates written in more than one form"},
      {"ID,onset,wake\np01,23:00,07:00\np01,23:00,07:00\n", "d.csv line 3: a second row for p01"},
      {",onset,wake\n,23:00,07:00\n", "d.csv line 2: no recording named in the first column"},
      {"\nID;onset;wake\np01;23:00;07:00\n",
       "d.csv line 2: a recording column and onset and wake columns, split by commas, are needed"},
  };
  for (const Case& c : cases) {
    try {
      SleepDiary::Parse(c.text, "d.csv");
      // Without this, a faulty text that parses would pass the test unnoticed.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const AnalysisError& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kUnusableData);
      EXPECT_STREQ(error.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace varnstead::analysis
