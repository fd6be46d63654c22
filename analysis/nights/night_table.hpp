// The night table: one row per night of a recording, the columns, their
// order, names and units defined here once, so that `varnstead sleep`'s CSV
// and JSON and the Python package's data frames are the same table.
#ifndef VARNSTEAD_ANALYSIS_NIGHTS_NIGHT_TABLE_HPP
#define VARNSTEAD_ANALYSIS_NIGHTS_NIGHT_TABLE_HPP

#include <string>
#include <vector>

#include "analysis/common/table.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/reading/recording_account.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

// The columns of a night, from `night` on, ending with the recording's
// account (a cohort's table puts `recording` before them and `error` after).
std::vector<std::string> NightColumns();

// The cells of each night, in NightColumns() order; times are local ISO-8601
// with the zone's offset; the account the same in every row.
void AppendNightRows(const std::vector<Night>& nights, const RecordingAccount& account, const TimeZone& zone,
                     Table& table);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_NIGHTS_NIGHT_TABLE_HPP
