// Sleep diaries as the field keeps them, in either of its two CSV layouts,
// a header line first:
//   basic:    no column named with "date"; a row per recording, its name in
//             the first column, then pairs of columns (onset, wake) of its
//             nights 1, 2, ... (a last unpaired column is ignored, a pair
//             with an empty cell is no entry). Night 1 is the one whose
//             evening is the date of the recording's first sample, or the
//             day before when that sample is at or before 04:00 local time.
//   advanced: two or more columns named with "date"; for each date column,
//             the first column after it (before the next date column) named
//             with "onset" holds the onset of the night that begins that
//             evening, and the first column named with "wake" after the
//             next date column its wake.
// Times are HH:MM or HH:MM:SS local clock times; dates YYYY-MM-DD or
// YYYY/MM/DD, or DD/MM/YYYY, MM/DD/YYYY, DD-MM-YYYY or DD.MM.YYYY, one form
// for the whole file (day first where both would fit). A malformed line is
// an AnalysisError kUnusableData naming the file and line.
#ifndef VARNSTEAD_ANALYSIS_SLEEP_DIARY_HPP
#define VARNSTEAD_ANALYSIS_SLEEP_DIARY_HPP

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/nights/sleep.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

class SleepDiary {
 public:
  // `name` names the diary in errors (its path).
  static SleepDiary Parse(std::string_view text, const std::string& name);
  static SleepDiary Read(const std::string& path);

  // The recordings the diary has rows for, in the order of the file.
  const std::vector<std::string>& Recordings() const { return recordings_; }

  // The nights of one recording, placed by the local date of its first
  // sample (firstNs) for a basic diary; none for a name it does not hold.
  std::vector<DiaryNight> NightsOf(const std::string& recording, std::int64_t firstNs, const TimeZone& zone) const;

 private:
  struct Entry {
    bool numbered = false;    // basic: `night` is the night's number from 1
    std::int64_t night = 0;   // else the evening's date
    std::int64_t onsetOfDayNs = 0, wakeOfDayNs = 0;
  };
  std::vector<std::string> recordings_;
  std::map<std::string, std::vector<Entry>> entries_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_SLEEP_DIARY_HPP
