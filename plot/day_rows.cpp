// Epochs into day rows: each epoch's time is split over the columns it
// overlaps, so epochs shorter or longer than a column both come out as the
// mean of what each column's time carried.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "plot/day_plot.hpp"

namespace varnstead::plot {
namespace {

// UTC seconds far enough from 1970 that no column index overflows; no
// recording lies outside.
constexpr double kLatestTime = 1e12;

}  // namespace

std::optional<PictureFormat> PictureFormatOfName(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
  std::string extension(path.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return PictureFormat::Png;
  if (extension == "svg") return PictureFormat::Svg;
  if (extension == "pdf") return PictureFormat::Pdf;
  return std::nullopt;
}

DayRows::DayRows(int columns, analysis::TimeZone zone) : columns_(std::max(columns, 1)), zone_(std::move(zone)) {}

double DayRows::LocalSeconds(double utcSeconds) const {
  // The zone's rules are asked in nanoseconds, which reach the years 1678..2261.
  constexpr double kNanosecondReach = 9e9;
  if (!std::isfinite(utcSeconds)) return utcSeconds;
  const double asked = std::clamp(utcSeconds, -kNanosecondReach, kNanosecondReach);
  const auto offsetNs = zone_.OffsetNs(static_cast<std::int64_t>(asked * 1e9));
  return std::clamp(utcSeconds, -kLatestTime, kLatestTime) + static_cast<double>(offsetNs) / 1e9;
}

std::int64_t DayRows::DayOf(double utcSeconds) const {
  return static_cast<std::int64_t>(std::floor(LocalSeconds(utcSeconds) / static_cast<double>(kSecondsPerDay)));
}

void DayRows::Add(const PlotEpoch& epoch, double epochSeconds) {
  if (!std::isfinite(epoch.start) || !std::isfinite(epochSeconds) || epochSeconds <= 0) return;
  if (std::abs(epoch.start) > kLatestTime || epochSeconds > kSecondsPerDay) return;
  // Times go into seconds of the local day first, where whole seconds and
  // column edges stay exact, so an epoch that ends on an edge spills nothing
  // into the next column.
  const double day = static_cast<double>(kSecondsPerDay);
  double local = LocalSeconds(epoch.start);
  double remaining = epochSeconds;
  while (remaining > 1e-9) {  // what rounding leaves is no time
    const double dayNumber = std::floor(local / day);
    const double from = local - dayNumber * day;
    const double to = std::min(from + remaining, day);
    const auto key = static_cast<std::int64_t>(dayNumber);
    if (rows_.size() >= static_cast<std::size_t>(kMostDays) && !rows_.contains(key)) {
      tooManyDays_ = true;
      return;
    }
    DayRow& row = rows_[key];
    if (row.columns.empty()) row.columns.resize(static_cast<std::size_t>(columns_));
    for (int column = static_cast<int>(from * columns_ / day); column < columns_ && column * day / columns_ < to;
         ++column) {
      const double seconds = std::min(to, (column + 1) * day / columns_) - std::max(from, column * day / columns_);
      if (seconds > 0) AddToColumn(row, row.columns[static_cast<std::size_t>(column)], epoch, seconds);
    }
    local = (dayNumber + 1) * day;
    remaining -= to - from;
  }
}

void DayRows::AddToColumn(DayRow& row, ColumnBin& bin, const PlotEpoch& epoch, double seconds) {
  const double coverage = std::isfinite(epoch.coverage) ? std::clamp(epoch.coverage, 0.0, 1.0) : 0.0;
  const bool measured = coverage > 0 && std::isfinite(epoch.measureMg);
  const double measure = measured ? std::max(epoch.measureMg, 0.0) : 0.0;
  bin.coveredSeconds += coverage * seconds;
  if (measured) {
    bin.measuredSeconds += seconds;
    bin.measureSum += measure * seconds;
  }
  if (epoch.still) bin.stillSeconds += seconds;
  if (epoch.nonwear) {
    bin.nonwearSeconds += seconds;
  } else if (measured) {
    row.wornSeconds += coverage * seconds;
    row.wornMeasureSum += measure * coverage * seconds;
  }
}

}  // namespace varnstead::plot
