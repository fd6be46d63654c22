// The table of waking-to-waking or midnight-to-midnight days (waking_days.hpp)
// and its person means in the summary: the columns, their order, names and
// units defined once, for the tool and the Python package alike.
#ifndef VARNSTEAD_ANALYSIS_DAYS_WAKING_DAY_TABLE_HPP
#define VARNSTEAD_ANALYSIS_DAYS_WAKING_DAY_TABLE_HPP

#include <string>
#include <vector>

#include "analysis/common/table.hpp"
#include "analysis/reading/recording_account.hpp"
#include "analysis/days/waking_days.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

// "ww" or "mm".
const char* WindowName(DayWindow window);

std::vector<std::string> WakingDayColumns();
// Each row ends with the recording's account cells, then its error.
void AppendWakingDayRows(const std::string& recording, const std::string& path, const std::vector<WakingDay>& days,
                         DayWindow window, const TimeZone& zone, const std::vector<Cell>& account, Table& table);

// The summary's waking-day columns: valid_windows, and <column>_pla (the
// mean over the valid windows) and <column>_wei ((5 × the weekday mean + 2 ×
// the weekend mean) / 7, by the window's start date; the one alone when the
// other has none) for every number of the waking-day table.
std::vector<std::string> WakingSummaryColumns();
void AppendWakingSummaryCells(const std::vector<WakingDay>& days, std::vector<Cell>& row);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_DAYS_WAKING_DAY_TABLE_HPP
