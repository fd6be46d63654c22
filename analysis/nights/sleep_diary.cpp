/*
 * Turns the CSV text of a sleep diary into entries per recording, and those into dated nights.
 * Read loads the file and hands its text to Parse, which splits it into trimmed cells, takes the
 * layout from the header, settles how dates are read over all rows and only then converts the
 * rows. A refused cell or line throws out of Parse, so a caller gets the whole diary or none.
 * Basic entries keep only a night's number, which NightsOf turns into a date once it is given the
 * recording's first sample and time zone.
 */
#include "analysis/nights/sleep_diary.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "analysis/common/analysis_error.hpp"
#include "format/utc_time.hpp"
#include "platform/input_file.hpp"

namespace varnstead::analysis {
namespace {

// Diaries are a few kilobytes; a larger file is not one.
constexpr std::int64_t kLargestDiary = 64 << 20;
// A recording that starts at or before this local time begins with the
// night of the evening before.
constexpr std::int64_t kEarlyNightStartNs = 4 * kNanosPerHour;

// The number is stored because blank lines are dropped, so a place in the vector does not give the
// line of the file that errors must name.
struct Line {
  std::size_t number;  // from 1
  std::vector<std::string> cells;
};

// White space goes first, including the carriage return of a CRLF line end, then one surrounding
// pair of quotes. Spaces inside the quotes stay, and a cell of two quotes alone becomes empty and
// so counts as missing.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::vector<Line> LinesOf(std::string_view text) {
  std::vector<Line> lines;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    // Counted above but not kept. A line of commas alone is not blank: it yields empty cells, and
    // as a row Parse refuses it for its missing name.
    if (Trimmed(line).empty()) continue;
    Line cells{number, {}};
    for (std::size_t from = 0;;) {
      const std::size_t comma = line.find(',', from);
      // For the last cell comma is npos, and substr cuts the huge count to the rest of the line. A
      // line ending in a comma gets one more, empty cell.
      cells.cells.push_back(Trimmed(line.substr(from, comma - from)));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    lines.push_back(std::move(cells));
  }
  return lines;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Digits only, so a sign, a space or an empty text gives nothing. The callers allow four digits at
// most, which keeps value far inside an int.
std::optional<int> Number(std::string_view text, std::size_t leastDigits, std::size_t mostDigits) {
  if (text.size() < leastDigits || text.size() > mostDigits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "23:30" or "23:30:15", under 24 hours.
std::optional<std::int64_t> ClockTime(std::string_view text) {
  const std::optional<int> hours = Number(text.substr(0, text.find(':')), 1, 2);
  if (!hours || text.find(':') == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(text.find(':') + 1);
  const std::optional<int> minutes = Number(rest.substr(0, rest.find(':')), 2, 2);
  std::optional<int> seconds = 0;
  if (rest.find(':') != std::string_view::npos) seconds = Number(rest.substr(rest.find(':') + 1), 2, 2);
  // The null tests come first because the dereferences after them rely on them. 23:30:15 gives
  // 84,615 s in ns; 24:00 is refused, so midnight has to be written 00:00.
  if (!minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
  return *hours * kNanosPerHour + *minutes * kNanosPerMinute + *seconds * kNanosPerSecond;
}

enum class DateForm { kYearMonthDay, kDayMonthYear, kMonthDayYear };

// The date's days since 1970-01-01 in one form: three numbers split by one
// of '-', '/', '.', the year of four digits first or last.
std::optional<std::int64_t> DateIn(std::string_view text, DateForm form) {
  std::vector<std::string_view> parts;
  const std::size_t split = text.find_first_of("-/.");
  if (split == std::string_view::npos) return std::nullopt;
  const char by = text[split];
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(by, from);
    parts.push_back(text.substr(from, at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  const bool yearFirst = form == DateForm::kYearMonthDay;
  if (yearFirst && by == '.') return std::nullopt;
  const std::optional<int> year = Number(parts[yearFirst ? 0 : 2], 4, 4);
  const std::optional<int> month = Number(parts[form == DateForm::kDayMonthYear ? 1 : yearFirst ? 1 : 0], 1, 2);
  const std::optional<int> day = Number(parts[form == DateForm::kDayMonthYear ? 0 : yearFirst ? 2 : 1], 1, 2);
  if (!year || !month || !day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Rejects days the calendar lacks, such as 30 February, which sys_days would carry over into
  // March. It also tells the forms apart: 03/25/2024 fails with the day first because there is no
  // month 25.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

[[noreturn]] void Refuse(const std::string& name, std::size_t line, const std::string& what) {
  throw AnalysisError(ErrorKind::kUnusableData, name + " line " + std::to_string(line) + ": " + what);
}

}  // namespace

SleepDiary SleepDiary::Parse(std::string_view text, const std::string& name) {
  const std::vector<Line> lines = LinesOf(text);
  if (lines.empty()) throw AnalysisError(ErrorKind::kUnusableData, name + ": an empty sleep diary");
  std::vector<std::string> header;
  for (const std::string& cell : lines.front().cells) header.push_back(Lower(cell));
  // A diary split by semicolons or tabs reads as one column: told, not
  // taken as a diary without entries.
  if (header.size() < 3) {
    Refuse(name, lines.front().number, "a recording column and onset and wake columns, split by commas, are needed");
  }
  std::vector<std::size_t> dateColumns;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c].find("date") != std::string::npos) dateColumns.push_back(c);
  }
  // A night's wake is looked for behind the next date column, so a single date column could not
  // complete any night.
  if (dateColumns.size() == 1) {
    Refuse(name, lines.front().number, "one column named with 'date': a diary with dates has one per day");
  }
  // An empty or absent cell is no time and passes quietly; a cell with text that is no time ends
  // the parse.
  const auto timeAt = [&](const Line& line, std::size_t column) -> std::optional<std::int64_t> {
    if (column >= line.cells.size() || line.cells[column].empty()) return std::nullopt;
    const std::optional<std::int64_t> time = ClockTime(line.cells[column]);
    if (!time) Refuse(name, line.number, "'" + line.cells[column] + "' is not a time (HH:MM or HH:MM:SS)");
    return time;
  };
  // Advanced: per date column, its onset column and the next day's wake column.
  struct Day {
    std::size_t date, onset = 0, wake = 0;
    bool hasOnset = false, hasWake = false;
  };
  std::vector<Day> days;
  // With the header id,date,onset,wake,date,onset,wake the date columns are 1 and 4. The first day
  // takes onset 2 and wake 6, passing over wake 3, which is the morning of its own date and
  // belongs to the night before. The last date column finds no wake, so it gives no night of its
  // own.
  for (std::size_t d = 0; d < dateColumns.size(); ++d) {
    Day day{dateColumns[d]};
    const std::size_t blockEnd = d + 1 < dateColumns.size() ? dateColumns[d + 1] : header.size();
    for (std::size_t c = day.date + 1; c < blockEnd && !day.hasOnset; ++c) {
      if (header[c].find("onset") != std::string::npos) day.onset = c, day.hasOnset = true;
    }
    if (d + 1 < dateColumns.size()) {
      const std::size_t nextEnd = d + 2 < dateColumns.size() ? dateColumns[d + 2] : header.size();
      for (std::size_t c = dateColumns[d + 1] + 1; c < nextEnd && !day.hasWake; ++c) {
        if (header[c].find("wake") != std::string::npos) day.wake = c, day.hasWake = true;
      }
    }
    days.push_back(day);
  }
  // One form of date for the whole file: the first that reads every date.
  std::optional<DateForm> form;
  if (!dateColumns.empty()) {
    // Empty cells decide nothing, so a diary with no dates written takes the first form. A
    // 03/04/2024 on its own is 3 April; a 03/25/2024 in another row makes it 4 March, as the whole
    // file is then read month first.
    for (const DateForm candidate : {DateForm::kYearMonthDay, DateForm::kDayMonthYear, DateForm::kMonthDayYear}) {
      bool readsAll = true;
      for (std::size_t l = 1; l < lines.size() && readsAll; ++l) {
        for (const std::size_t column : dateColumns) {
          if (column < lines[l].cells.size() && !lines[l].cells[column].empty() &&
              !DateIn(lines[l].cells[column], candidate)) {
            readsAll = false;
          }
        }
      }
      if (readsAll) {
        form = candidate;
        break;
      }
    }
    if (!form) {
      // Looks for a cell that no form reads, to name it in the error; when there is none, each
      // cell fits some form but no one form fits them all.
      for (std::size_t l = 1; l < lines.size(); ++l) {
        for (const std::size_t column : dateColumns) {
          if (column >= lines[l].cells.size() || lines[l].cells[column].empty()) continue;
          const std::string& cell = lines[l].cells[column];
          if (!DateIn(cell, DateForm::kYearMonthDay) && !DateIn(cell, DateForm::kDayMonthYear) &&
              !DateIn(cell, DateForm::kMonthDayYear)) {
            Refuse(name, lines[l].number, "'" + cell + "' is not a date (YYYY-MM-DD, DD/MM/YYYY or MM/DD/YYYY)");
          }
        }
      }
      Refuse(name, lines[1].number, "dates written in more than one form");
    }
  }
  SleepDiary diary;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const Line& line = lines[l];
    const std::string& recording = line.cells.front();
    if (recording.empty()) Refuse(name, line.number, "no recording named in the first column");
    if (diary.entries_.count(recording) > 0) Refuse(name, line.number, "a second row for " + recording);
    // Made only after the test for a second row, since the lookup itself creates the key. A row
    // without a complete pair still lists its recording, with no nights.
    std::vector<Entry>& entries = diary.entries_[recording];
    diary.recordings_.push_back(recording);
    if (dateColumns.empty()) {
      // The night's number goes up with each pair, filled or not, so a,23:00,07:00,,,22:45,06:30
      // gives nights 1 and 3.
      for (std::size_t c = 1, night = 1; c + 1 < line.cells.size(); c += 2, ++night) {
        const auto onset = timeAt(line, c), wake = timeAt(line, c + 1);
        if (onset && wake) entries.push_back({true, static_cast<std::int64_t>(night), *onset, *wake});
      }
      continue;
    }
    for (const Day& day : days) {
      if (day.date >= line.cells.size() || line.cells[day.date].empty() || !day.hasOnset || !day.hasWake) continue;
      // The form was chosen because it reads each date cell that is not empty, so date holds a
      // value here.
      const std::optional<std::int64_t> date = DateIn(line.cells[day.date], *form);
      const auto onset = timeAt(line, day.onset), wake = timeAt(line, day.wake);
      if (onset && wake) entries.push_back({false, *date, *onset, *wake});
    }
  }
  return diary;
}

SleepDiary SleepDiary::Read(const std::string& path) {
  std::optional<platform::InputFile> file = platform::InputFile::Open(path);
  if (!file) {
    throw AnalysisError(ErrorKind::kMissingInput, path + ": cannot be opened (missing, not a regular file, or no permission)");
  }
  if (file->Size() > kLargestDiary) throw AnalysisError(ErrorKind::kUnusableData, path + ": too large for a sleep diary");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->Size()));
  // A short read is an error, since a diary cut at a line's end would parse as a shorter but valid
  // one.
  if (file->Read(bytes) != bytes.size()) throw AnalysisError(ErrorKind::kReadFailed, path + ": cannot be read in full");
  return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

std::vector<DiaryNight> SleepDiary::NightsOf(const std::string& recording, std::int64_t firstNs,
                                             const TimeZone& zone) const {
  std::vector<DiaryNight> nights;
  const auto found = entries_.find(recording);
  if (found == entries_.end()) return nights;
  const std::int64_t localNs = LocalTimeNs(zone, firstNs);
  const std::int64_t startDate = format::FloorDiv(localNs, kNanosPerDay);
  // A first sample at 02:00 on 10 March makes 9 March night 1 and 10 March night 2; one at 09:00
  // makes 10 March night 1.
  const std::int64_t firstNight = startDate - (localNs - startDate * kNanosPerDay <= kEarlyNightStartNs ? 1 : 0);
  for (const Entry& entry : found->second) {
    // Numbers start at 1, hence the - 1; a dated entry already holds its date and does not depend
    // on firstNs.
    nights.push_back({entry.numbered ? firstNight + entry.night - 1 : entry.night, entry.onsetOfDayNs, entry.wakeOfDayNs});
  }
  return nights;
}

}  // namespace varnstead::analysis
