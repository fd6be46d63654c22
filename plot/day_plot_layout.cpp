// Where the title block, the hour axis and the day rows lie. Everything is
// measured in pixels at 100 dpi; the drawing scales the whole for other
// resolutions and for the points of SVG and PDF.
#include <algorithm>
#include <utility>

#include "plot/day_plot.hpp"

namespace varnstead::plot {
namespace {

constexpr double kDayLabelWidth = 104;  // left of local midnight: the date
constexpr double kDayFigureWidth = 96;  // right of the next midnight: the day's figures
constexpr double kHourLabelBand = 25;   // between the title block and the rows
constexpr double kTraceHeight = 48;
constexpr double kStillLaneGap = 2;
constexpr double kStillLaneHeight = 5;
constexpr double kRowGap = 11;
constexpr double kBelowRows = 24;  // the hour labels again, and a margin

}  // namespace

int TraceColumns(int width) { return std::max(1, width - static_cast<int>(kDayLabelWidth + kDayFigureWidth)); }

DayPlotLayout::DayPlotLayout(int pictureWidth, std::int64_t dayCount, int rowsPerPdfPage, TitleBlock titleBlock)
    : title(std::move(titleBlock)),
      width(pictureWidth),
      columns(TraceColumns(pictureWidth)),
      plotLeft(kDayLabelWidth),
      rowsTop(title.bottom + kHourLabelBand),
      rowPitch(kTraceHeight + kStillLaneGap + kStillLaneHeight + kRowGap),
      traceHeight(kTraceHeight),
      stillLaneTop(kTraceHeight + kStillLaneGap),
      stillLaneHeight(kStillLaneHeight),
      days(std::max<std::int64_t>(dayCount, 1)),
      daysPerPage(std::max(rowsPerPdfPage, 1)) {}

int DayPlotLayout::Pages() const { return static_cast<int>((days + daysPerPage - 1) / daysPerPage); }

double DayPlotLayout::PageHeight(std::int64_t rows) const {
  return rowsTop + static_cast<double>(rows) * rowPitch - kRowGap + kBelowRows;
}

double DayPlotLayout::XOfSecondOfDay(double second) const {
  return plotLeft + second / static_cast<double>(kSecondsPerDay) * columns;
}

double DayPlotLayout::RowTop(std::int64_t row, std::int64_t rowsPerPage) const {
  return rowsTop + static_cast<double>(row % std::max<std::int64_t>(rowsPerPage, 1)) * rowPitch;
}

}  // namespace varnstead::plot
