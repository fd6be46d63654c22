// The day plot drawn with cairo: one routine for every page, on an image
// surface for PNG and on vector surfaces for SVG and PDF. The colours are
// from a palette that people with any common colour-vision deficiency tell
// apart (blue trace, orange still marks, reddish-purple non-wear, grey for
// time without samples), and every mark is also told apart by its place.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "plot/day_plot.hpp"
#include "plot/plot_text.hpp"

namespace varnstead::plot {
namespace {

// Renders the gathered day rows as PNG, SVG or PDF bytes in memory. DrawDayPlot plans the days,
// full scale and layout, binds them in a Picture and hands it to DrawImage or DrawVector; both
// draw through DrawPage, which paints the title block, the hour labels and then the rows one by
// one. Drawing code works in layout units of 100 to the inch, and a cairo_scale set beforehand
// turns them into pixels or points. Later paint covers earlier paint, so the order of calls
// decides what stays visible. cairo keeps the first error in its context or surface, so the
// drawing routines test nothing and Check throws afterwards.
struct Colour {
  double red, green, blue;
};
constexpr Colour kTraceColour{0.0, 0x72 / 255.0, 0xB2 / 255.0};
constexpr Colour kStillColour{0xE6 / 255.0, 0x9F / 255.0, 0.0};
constexpr Colour kNonwearColour{0xCC / 255.0, 0x79 / 255.0, 0xA7 / 255.0};
constexpr double kNonwearAlpha = 0.35;
constexpr Colour kNoSamplesColour{0.80, 0.80, 0.80};
// Before the first sample and after the last: paler than time without
// samples inside the recording, and hatched, so the two never read alike.
constexpr Colour kOutsideColour{0.93, 0.93, 0.93};
// The same grey as time without samples, so the hatching and the paler ground carry the
// difference, not this shade.
constexpr Colour kOutsideHatch{0.80, 0.80, 0.80};
// Above a column whose measure the row's height cuts off, just outside the
// row's top border (the sleep line lies inside it).
constexpr Colour kClippedColour{0xD5 / 255.0, 0x5E / 255.0, 0.0};
// In layout units. The mark fills the gap above its row, from 4 to 1 units over the row's top, and
// so needs a row gap larger than that.
constexpr double kClippedMarkHeight = 3;
// Nights: a dark blue-grey that none of the marks above takes, told apart by
// its place too (a line along the top of the row).
constexpr Colour kSleepColour{0.16, 0.18, 0.42};
constexpr double kSleepWindowAlpha = 0.10;
constexpr double kAsleepAlpha = 0.22;
constexpr double kSleepLineHeight = 3;
constexpr Colour kText{0.13, 0.13, 0.13};
constexpr Colour kQuietText{0.42, 0.42, 0.42};
constexpr Colour kHourLine{0.91, 0.91, 0.91};
constexpr Colour kThreeHourLine{0.78, 0.78, 0.78};
constexpr Colour kFrame{0.55, 0.55, 0.55};
constexpr double kPointsPerLayoutUnit = 72.0 / 100.0;  // vector surfaces: 100 dpi units in points
constexpr int kLargestImageSide = 32'767;              // what an image surface holds

using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

void SetColour(cairo_t* cr, Colour colour, double alpha = 1.0) {
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, alpha);
}

// cairo_fill also clears the path, so successive rectangles do not pile up into one shape.
void FillRectangle(cairo_t* cr, double x, double y, double width, double height) {
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

// The row's full scale: the next of 50, 100, 200, 500, 1000 ... mg at or
// above what 99 in 100 columns stay under, so that a few bursts of running
// do not flatten a week of ordinary days.
double ChooseFullScale(const DayRows& rows) {
  std::vector<double> means;
  for (const auto& [day, row] : rows.Rows()) {
    for (const ColumnBin& bin : row.columns) {
      // A column without measured time has no mean; leaving it out also avoids a division by zero.
      if (bin.measuredSeconds > 0) means.push_back(bin.measureSum / bin.measuredSeconds);
    }
  }
  double high = 0;
  if (!means.empty()) {
    // The index is cut down to a whole number: with 10 means, 9 * 0.99 = 8.91 gives index 8, the
    // second largest, and a single mean gives index 0.
    const auto at = means.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(means.size() - 1) * 0.99);
    // This puts just the element at that index where a full sort would, which is all that is
    // needed from what may be many thousands of columns.
    std::nth_element(means.begin(), at, means.end());
    high = *at;
  }
  // The candidates rise as 50, 100, 200, then 500, 1000, 2000 and so on; a high of 130 passes over
  // 50 and 100 and gives 200. With no means, high stays 0 and the scale is 50. The bound on the
  // decade ends the loop at 5,000,000 however large the value is, so the result is positive and
  // finite.
  for (double decade = 100;; decade *= 10) {
    for (double step : {0.5, 1.0, 2.0}) {
      if (high <= decade * step || decade > 1e6) return decade * step;
    }
  }
}

// The rows of one page. firstRow counts from the first day drawn, across page breaks, not from the
// top of the page.
struct Page {
  std::int64_t firstRow;
  std::int64_t rowCount;
  int number;  // from 1
  int count;
};

// What the drawing routines share. It holds references, so the summary, rows, options and layout
// must outlive it, and a copy still refers to the same objects.
struct Picture {
  const RecordingSummary& summary;
  const DayRows& rows;
  const DayPlotOptions& options;
  const DayPlotLayout& layout;
  std::int64_t firstDay;
  // Starts as the full number of days; DrawVector replaces it in its own copy when a PDF breaks
  // the rows into pages.
  std::int64_t rowsPerPage;
  double fullScaleMg;
};

struct Swatch {
  Colour colour;
  double alpha;
  double height;
};

// Each note's swatch as the mark it names looks in the rows.
Swatch SwatchOf(LegendMark mark, const DayPlotLayout& layout) {
  switch (mark) {
    case LegendMark::kTrace: return {kTraceColour, 1.0, 12};
    case LegendMark::kHigher: return {kClippedColour, 1.0, kClippedMarkHeight};
    case LegendMark::kStill: return {kStillColour, 1.0, layout.stillLaneHeight};
    case LegendMark::kNotWorn: return {kNonwearColour, kNonwearAlpha, 12};
    case LegendMark::kNoSamples: return {kNoSamplesColour, 1.0, 12};
    case LegendMark::kNotRecorded: return {kOutsideColour, 1.0, 12};
    case LegendMark::kSleep: return {kSleepColour, 0.55, 12};
    case LegendMark::kDiary: return {kSleepColour, 1.0, kSleepLineHeight};
    case LegendMark::kWordsAlone: break;
  }
  return {kText, 0.0, 0};
}

void DrawLegend(cairo_t* cr, const DayPlotLayout& layout) {
  const TitleBlock& block = layout.title;
  SetFont(cr, 12);
  for (const PlacedNote& note : block.legend) {
    const Swatch swatch = SwatchOf(note.mark, layout);
    if (swatch.height > 0) {
      SetColour(cr, swatch.colour, swatch.alpha);
      // Centred 4 units above the baseline, so that swatches of different heights line up with the
      // words: one of height 12 on a baseline at 100 spans 90 to 102.
      FillRectangle(cr, note.left, note.words.baseline - 4 - swatch.height / 2, 16, swatch.height);
    }
    SetColour(cr, note.mark == LegendMark::kWordsAlone ? kQuietText : kText);
    ShowText(cr, note.words.left, note.words.baseline, note.words.text, Align::Left, block.right - note.words.left);
  }
}

void DrawTitleBlock(cairo_t* cr, const Picture& picture, const Page& page) {
  const TitleBlock& block = picture.layout.title;
  SetColour(cr, kText);
  double pageTextWidth = 0;
  if (page.count > 1) {
    SetFont(cr, 12);
    const std::string pageText = "page " + std::to_string(page.number) + " of " + std::to_string(page.count);
    // Measured while the page text's own font is set, as the width depends on it. The 24 units
    // more keep a gap, and the title below is given that much less room.
    pageTextWidth = TextWidth(cr, pageText) + 24;
    SetColour(cr, kQuietText);
    ShowText(cr, block.right, block.titleBaseline, pageText, Align::Right);
    SetColour(cr, kText);
  }
  SetFont(cr, 17, true);
  ShowText(cr, block.left, block.titleBaseline, picture.summary.name + ": " + picture.summary.measureName + " by day",
           Align::Left, block.right - block.left - pageTextWidth);

  SetFont(cr, 12);
  for (const PlacedText& line : block.lines) {
    ShowText(cr, line.left, line.baseline, line.text, Align::Left, block.right - line.left);
  }
  DrawLegend(cr, picture.layout);
}

void DrawHourLabels(cairo_t* cr, const DayPlotLayout& layout, double baseline) {
  SetFont(cr, 11);
  SetColour(cr, kQuietText);
  // Both ends are labelled, 00:00 at the left edge and 24:00 at the right.
  for (int hour = 0; hour <= 24; hour += 3) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:00", hour);
    ShowText(cr, layout.XOfSecondOfDay(hour * 3600.0), baseline, text, Align::Centre);
  }
}

// Calls draw(from, to, level) for each run of columns whose level (0 is
// nothing to draw) is the same.
template <typename LevelOf, typename Draw>
void ForEachRun(int columns, LevelOf levelOf, Draw draw) {
  int from = 0;
  int level = columns > 0 ? levelOf(0) : 0;
  for (int column = 1; column <= columns; ++column) {
    // The loop runs one step past the last column, where -1 stands in for a level and forces the
    // last run out. Level functions must therefore not return negative values. Levels 0, 1, 1, 0,
    // 2 give draw(1, 3, 1) and draw(4, 5, 2), with the end column exclusive.
    const int next = column < columns ? levelOf(column) : -1;
    if (next == level) continue;
    if (level != 0) draw(from, column, level);
    from = column;
    level = next;
  }
}

// Columns wholly before the recording's first sample or after its end.
void DrawOutsideRecording(cairo_t* cr, const DayPlotLayout& layout, const Picture& picture, std::int64_t day,
                          double top) {
  const double columnSeconds = static_cast<double>(kSecondsPerDay) / layout.columns;
  const double midnight = static_cast<double>(day) * kSecondsPerDay;  // local seconds, as the columns count
  const double first = picture.rows.LocalSeconds(picture.summary.start);
  const double end = picture.rows.LocalSeconds(picture.summary.end);
  auto outside = [&](int column) {
    const double from = midnight + column * columnSeconds;
    // A column that the start or end falls inside counts as recorded. DrawRowBackground makes the
    // same test to leave these columns out of its grey; the two must change together, or columns
    // would be painted twice or not at all.
    return from + columnSeconds <= first || from >= end ? 1 : 0;
  };
  ForEachRun(layout.columns, outside, [&](int from, int to, int) {
    const double left = layout.plotLeft + from;
    SetColour(cr, kOutsideColour);
    FillRectangle(cr, left, top, to - from, layout.traceHeight);
    // The save and restore confine the clip to this run; without them all later drawing would be
    // cut to it.
    cairo_save(cr);
    cairo_rectangle(cr, left, top, to - from, layout.traceHeight);
    cairo_clip(cr);
    SetColour(cr, kOutsideHatch);
    cairo_set_line_width(cr, 1);
    // Each line climbs to the right at 45 degrees, so the first begins a full row height left of
    // the run to reach its upper left corner. The clip cuts off what sticks out on both sides.
    for (double x = left - layout.traceHeight; x < left + (to - from); x += 8) {
      cairo_move_to(cr, x, top + layout.traceHeight);
      cairo_line_to(cr, x + layout.traceHeight, top);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  });
}

void DrawRowBackground(cairo_t* cr, const Picture& picture, const std::vector<ColumnBin>* bins, std::int64_t day,
                       double top) {
  const DayPlotLayout& layout = picture.layout;
  const double columnSeconds = static_cast<double>(kSecondsPerDay) / layout.columns;
  const double midnight = static_cast<double>(day) * kSecondsPerDay;  // local seconds, as the columns count
  const double first = picture.rows.LocalSeconds(picture.summary.start);
  const double end = picture.rows.LocalSeconds(picture.summary.end);
  // Rounding to a few steps lets neighbouring columns with nearly equal gaps join into one
  // rectangle.
  constexpr int kLevels = 8;
  // Time without samples inside the recording: the fuller the gap, the
  // darker the grey; outside it the columns are told apart below.
  auto missing = [&](int column) {
    const double from = midnight + column * columnSeconds;
    if (from + columnSeconds <= first || from >= end) return 0;
    // No bins means that no epoch fell on this day, so its recorded span is shown as fully
    // missing.
    if (bins == nullptr) return kLevels;
    const double covered = (*bins)[static_cast<std::size_t>(column)].coveredSeconds / columnSeconds;
    // A 90 s column with 60 s covered lacks a third: 0.33 * 8 rounds to level 3, drawn at an alpha
    // of 3/8. A gap under a sixteenth of the column rounds to 0 and is not drawn. The clamp
    // matters where overlapping epochs add up to more than the column's length.
    return static_cast<int>(std::lround((1.0 - std::clamp(covered, 0.0, 1.0)) * kLevels));
  };
  ForEachRun(layout.columns, missing, [&](int from, int to, int level) {
    SetColour(cr, kNoSamplesColour, static_cast<double>(level) / kLevels);
    FillRectangle(cr, layout.plotLeft + from, top, to - from, layout.traceHeight);
  });
  DrawOutsideRecording(cr, layout, picture, day, top);
  if (bins == nullptr) return;
  auto nonwear = [&](int column) {
    // A column is tinted as a whole once at least half of its time is non-wear.
    return (*bins)[static_cast<std::size_t>(column)].nonwearSeconds >= columnSeconds / 2 ? 1 : 0;
  };
  SetColour(cr, kNonwearColour, kNonwearAlpha);
  ForEachRun(layout.columns, nonwear, [&](int from, int to, int) {
    FillRectangle(cr, layout.plotLeft + from, top, to - from, layout.traceHeight);
  });
}

void DrawHourGrid(cairo_t* cr, const DayPlotLayout& layout, double top) {
  cairo_set_line_width(cr, 1);
  // Hours 0 and 24 are left out because the row's frame already draws those edges.
  for (int hour = 1; hour < 24; ++hour) {
    SetColour(cr, hour % 3 == 0 ? kThreeHourLine : kHourLine);
    // The half unit centres the line on a pixel at 100 dpi; on a whole coordinate it would smear
    // over two.
    const double x = std::round(layout.XOfSecondOfDay(hour * 3600.0)) + 0.5;
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, top + layout.traceHeight);
    // Stroked one at a time, since a stroke uses the colour set at that moment and the colour
    // changes from hour to hour.
    cairo_stroke(cr);
  }
}

// The part of the row's height a measure takes: its square root against the
// full scale's, so that ordinary days of 20 to 50 mg fill a third to a half
// of a row scaled for their peaks; a measure above the full scale fills it
// and is marked.
double ScaledHeight(double measureMg, double fullScaleMg) {
  // With a full scale of 200 mg, 50 mg gives the root of 0.25, half the row. The full scale must
  // be above 0, which PlanPicture sees to.
  return std::sqrt(std::clamp(measureMg / fullScaleMg, 0.0, 1.0));
}

void DrawTrace(cairo_t* cr, const DayPlotLayout& layout, const std::vector<ColumnBin>& bins, double top,
               double fullScaleMg) {
  const double base = top + layout.traceHeight;
  auto heightOf = [&](const ColumnBin& bin) {
    return ScaledHeight(bin.measureSum / bin.measuredSeconds, fullScaleMg) * layout.traceHeight;
  };
  bool open = false;
  // One step past the last column, so that a shape still open there is closed at the right edge.
  // The bounds test comes first in the condition and keeps that step from reading beyond the bins.
  for (int column = 0; column <= layout.columns; ++column) {
    const bool measured = column < layout.columns && bins[static_cast<std::size_t>(column)].measuredSeconds > 0;
    const double x = layout.plotLeft + column;
    if (measured) {
      // Each unbroken stretch of measured columns becomes one closed shape standing on the base
      // line, with a flat step one unit wide per column. A column without a measure ends the shape
      // and leaves a gap, so it does not read as a measure of zero.
      if (!open) cairo_move_to(cr, x, base);
      open = true;
      const double y = base - heightOf(bins[static_cast<std::size_t>(column)]);
      cairo_line_to(cr, x, y);
      cairo_line_to(cr, x + 1, y);
    } else if (open) {
      cairo_line_to(cr, x, base);
      cairo_close_path(cr);
      open = false;
    }
  }
  SetColour(cr, kTraceColour);
  cairo_fill(cr);
  auto clipped = [&](int column) {
    const ColumnBin& bin = bins[static_cast<std::size_t>(column)];
    // Tests the mean before any clamping; a column exactly at the full scale fills the row but
    // gets no mark.
    return bin.measuredSeconds > 0 && bin.measureSum / bin.measuredSeconds > fullScaleMg ? 1 : 0;
  };
  SetColour(cr, kClippedColour);
  ForEachRun(layout.columns, clipped, [&](int from, int to, int) {
    FillRectangle(cr, layout.plotLeft + from, top - 1 - kClippedMarkHeight, to - from, kClippedMarkHeight);
  });
}

// Marks on the row's left edge at its full scale and at the middle (a
// quarter of the full scale, on the square-root scale), the top one labelled.
void DrawScaleMarks(cairo_t* cr, const DayPlotLayout& layout, double top, double fullScaleMg) {
  SetColour(cr, kFrame);
  cairo_set_line_width(cr, 1);
  for (const double at : {0.0, 0.5}) {
    const double y = std::round(top + at * layout.traceHeight) + 0.5;
    cairo_move_to(cr, layout.plotLeft - 5, y);
    cairo_line_to(cr, layout.plotLeft, y);
  }
  cairo_stroke(cr);
  SetFont(cr, 8);
  SetColour(cr, kQuietText);
  ShowText(cr, layout.plotLeft - 7, top + 7, MgText(fullScaleMg), Align::Right);
}

// Each night's window on the rows it crosses (the onset on the evening's
// row, the wake on the next morning's), its sleep shaded darker.
void DrawNights(cairo_t* cr, const Picture& picture, std::int64_t day, double top) {
  const DayPlotLayout& layout = picture.layout;
  const double dayStart = static_cast<double>(day) * kSecondsPerDay;
  const auto span = [&](double fromUtc, double toUtc, double y, double height) {
    const double from = std::max(picture.rows.LocalSeconds(fromUtc) - dayStart, 0.0);
    const double to = std::min(picture.rows.LocalSeconds(toUtc) - dayStart, static_cast<double>(kSecondsPerDay));
    if (to <= from) return;
    const double left = layout.XOfSecondOfDay(from);
    FillRectangle(cr, left, y, layout.XOfSecondOfDay(to) - left, height);
  };
  for (const PlotNight& night : picture.summary.nights) {
    SetColour(cr, kSleepColour, kSleepWindowAlpha);
    span(night.onset, night.wake, top, layout.traceHeight);
    SetColour(cr, kSleepColour, kAsleepAlpha);
    for (const auto& [from, to] : night.asleep) span(from, to, top, layout.traceHeight);
    SetColour(cr, kSleepColour);
    span(night.onset, night.wake, top, kSleepLineHeight);
    // The diary's window as a second line, a line's height under the first.
    if (night.fromDiary) span(night.diaryOnset, night.diaryWake, top + 2 * kSleepLineHeight, kSleepLineHeight);
  }
}

void DrawStillLane(cairo_t* cr, const DayPlotLayout& layout, const std::vector<ColumnBin>& bins, double top) {
  const double columnSeconds = static_cast<double>(kSecondsPerDay) / layout.columns;
  // Half the column's time, the same threshold as for non-wear. This lane lies below the trace, so
  // both can show for one column.
  auto still = [&](int column) { return bins[static_cast<std::size_t>(column)].stillSeconds >= columnSeconds / 2; };
  SetColour(cr, kStillColour);
  ForEachRun(layout.columns, [&](int column) { return still(column) ? 1 : 0; }, [&](int from, int to, int) {
    FillRectangle(cr, layout.plotLeft + from, top + layout.stillLaneTop, to - from, layout.stillLaneHeight);
  });
}

void DrawDayLabel(cairo_t* cr, const DayPlotLayout& layout, std::int64_t day, double top) {
  using namespace std::chrono;
  // Row numbers are days since 1970-01-01 in local time, which is what sys_days counts, so the
  // date needs no further zone step.
  const sys_days date{std::chrono::days{day}};
  const year_month_day ymd{date};
  static constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                              "Saturday"};
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int{ymd.year()}, unsigned{ymd.month()}, unsigned{ymd.day()});
  const double right = layout.plotLeft - 8;
  SetFont(cr, 12, true);
  SetColour(cr, kText);
  ShowText(cr, right, top + 20, text, Align::Right);
  SetFont(cr, 11);
  SetColour(cr, kQuietText);
  // c_encoding counts from 0 for Sunday, which fixes the order of the names above.
  ShowText(cr, right, top + 36, kWeekdays[weekday{date}.c_encoding()], Align::Right);
}

void DrawDayFigures(cairo_t* cr, const DayPlotLayout& layout, const DayRow* row, double top) {
  const double left = layout.plotLeft + layout.columns + 10;
  SetFont(cr, 12, true);
  SetColour(cr, kText);
  // Covers a day without epochs and one that was never worn, and keeps the division below from a
  // zero divisor.
  if (row == nullptr || row->wornSeconds <= 0) {
    ShowText(cr, left, top + 20, "-");
    return;
  }
  ShowText(cr, left, top + 20, MgText(row->wornMeasureSum / row->wornSeconds));
  SetFont(cr, 11);
  SetColour(cr, kQuietText);
  // Minutes or seconds under an hour, so that a few seconds worn never read
  // as "0.0 h" beside a mean.
  const double worn = row->wornSeconds;
  char text[32];
  if (worn >= 3600) {
    std::snprintf(text, sizeof text, "%.1f h worn", worn / 3600);
  } else if (worn >= 60) {
    // Rounded down because 3599 s would otherwise print as "60 min"; the seconds below are cut for
    // the same reason.
    std::snprintf(text, sizeof text, "%.0f min worn", std::floor(worn / 60));
  } else {
    std::snprintf(text, sizeof text, "%.0f s worn", std::floor(worn));
  }
  ShowText(cr, left, top + 36, text);
}

void DrawRow(cairo_t* cr, const Picture& picture, std::int64_t rowIndex) {
  const DayPlotLayout& layout = picture.layout;
  const std::int64_t day = picture.firstDay + rowIndex;
  // RowTop wraps the index at the page length: row 9 with 7 rows a page lands in the third place
  // on its page.
  const double top = layout.RowTop(rowIndex, picture.rowsPerPage);
  const auto found = picture.rows.Rows().find(day);
  // Null for a day without epochs, which still gets its background, nights, grid, frame and labels
  // so that the dates run on without a break.
  const DayRow* row = found == picture.rows.Rows().end() ? nullptr : &found->second;

  DrawRowBackground(cr, picture, row ? &row->columns : nullptr, day, top);
  // Nights go over the background but under the grid and the trace, so their shading does not tint
  // the data.
  DrawNights(cr, picture, day, top);
  DrawHourGrid(cr, layout, top);
  if (row != nullptr) {
    DrawTrace(cr, layout, row->columns, top, picture.fullScaleMg);
    DrawStillLane(cr, layout, row->columns, top);
  }
  SetColour(cr, kFrame);
  cairo_set_line_width(cr, 1);
  // Set half a unit out, so the one-unit border surrounds the columns and covers none of them.
  cairo_rectangle(cr, layout.plotLeft - 0.5, top - 0.5, layout.columns + 1, layout.traceHeight + 1);
  cairo_stroke(cr);
  DrawScaleMarks(cr, layout, top, picture.fullScaleMg);
  DrawDayLabel(cr, layout, day, top);
  DrawDayFigures(cr, layout, row, top);
}

void DrawPage(cairo_t* cr, const Picture& picture, const Page& page) {
  const DayPlotLayout& layout = picture.layout;
  // A new image surface starts out black and the vector ones without any ground, so the white must
  // be painted first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  DrawTitleBlock(cr, picture, page);
  DrawHourLabels(cr, layout, layout.rowsTop - 7);
  for (std::int64_t row = page.firstRow; row < page.firstRow + page.rowCount; ++row) DrawRow(cr, picture, row);
  // Passing the page's own row count gives the place of its last row without wrapping, so on a
  // short last page the labels move up with the rows.
  DrawHourLabels(cr, layout, layout.RowTop(page.rowCount - 1, page.rowCount) + layout.rowPitch + 6);
}

// cairo hands the bytes of a picture over piece by piece; they gather in
// memory (a picture is small) and no exception crosses cairo's C frames.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) noexcept {
  try {
    static_cast<std::vector<std::uint8_t>*>(closure)->insert(static_cast<std::vector<std::uint8_t>*>(closure)->end(),
                                                             data, data + length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    // cairo records this status, and Check later turns it into std::bad_alloc.
    return CAIRO_STATUS_NO_MEMORY;
  }
}

// cairo reports failure through a status and returns an error object, not a null pointer, so a new
// surface has to be asked before use.
void Check(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("drawing failed: ") +
                                                               cairo_status_to_string(status));
}

std::vector<std::uint8_t> DrawImage(const Picture& picture) {
  const double scale = picture.options.dpi / 100.0;
  // Rounded up so that a fraction of a pixel at the right or bottom edge is not lost.
  const double width = std::ceil(picture.layout.width * scale);
  const double height = std::ceil(picture.layout.PageHeight(picture.layout.days) * scale);
  // Tested while the sizes are still doubles, before the casts to int, which a huge picture could
  // overflow.
  if (width > kLargestImageSide || height > kLargestImageSide) {
    throw std::length_error("a PNG of " + std::to_string(picture.layout.days) + " days at " +
                            std::to_string(static_cast<int>(picture.options.dpi)) + " dpi would be " +
                            std::to_string(static_cast<long long>(width)) + " x " +
                            std::to_string(static_cast<long long>(height)) + " pixels, more than the " +
                            std::to_string(static_cast<long long>(kLargestImageSide)) +
                            " a side a PNG here holds; use PDF, a lower --dpi or a narrower --width");
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height)),
                  cairo_surface_destroy);
  Check(cairo_surface_status(surface.get()));
  {
    Context cr(cairo_create(surface.get()), cairo_destroy);
    UseUnhintedMetrics(cr.get());
    cairo_scale(cr.get(), scale, scale);
    // An image is a single page holding all the days.
    DrawPage(cr.get(), picture, Page{0, picture.layout.days, 1, 1});
    Check(cairo_status(cr.get()));
  }
  std::vector<std::uint8_t> bytes;
  Check(cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &bytes));
  return bytes;
}

std::vector<std::uint8_t> DrawVector(const Picture& picture, PictureFormat format) {
  const DayPlotLayout& layout = picture.layout;
  const bool paged = format == PictureFormat::Pdf;
  // Ten days at 7 a page make two PDF pages of 7 and 3 rows; an SVG keeps all ten on one.
  const std::int64_t rowsPerPage = paged ? std::min<std::int64_t>(layout.days, layout.daysPerPage) : layout.days;
  const int pages = paged ? layout.Pages() : 1;
  const double width = layout.width * kPointsPerLayoutUnit;
  auto heightOf = [&](std::int64_t rows) { return layout.PageHeight(rows) * kPointsPerLayoutUnit; };

  // Declared before the surface and so destroyed after it, because cairo may still write into it
  // until the surface is gone.
  std::vector<std::uint8_t> bytes;
  Surface surface(paged ? cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, width, heightOf(rowsPerPage))
                        : cairo_svg_surface_create_for_stream(AppendBytes, &bytes, width, heightOf(rowsPerPage)),
                  cairo_surface_destroy);
  Check(cairo_surface_status(surface.get()));
  Picture paging = picture;
  paging.rowsPerPage = rowsPerPage;
  {
    Context cr(cairo_create(surface.get()), cairo_destroy);
    UseUnhintedMetrics(cr.get());
    cairo_scale(cr.get(), kPointsPerLayoutUnit, kPointsPerLayoutUnit);
    for (int page = 0; page < pages; ++page) {
      const std::int64_t firstRow = page * rowsPerPage;
      const std::int64_t rowCount = std::min(rowsPerPage, layout.days - firstRow);
      // The size has to be set before anything is drawn on the page; it makes a last page with
      // fewer rows shorter.
      if (paged) cairo_pdf_surface_set_size(surface.get(), width, heightOf(rowCount));
      DrawPage(cr.get(), paging, Page{firstRow, rowCount, page + 1, pages});
      cairo_show_page(cr.get());
    }
    Check(cairo_status(cr.get()));
  }
  // Finishing writes out the rest of the document through AppendBytes. Before this the bytes are
  // incomplete, and a failed write may show only in the status read next.
  cairo_surface_finish(surface.get());
  Check(cairo_surface_status(surface.get()));
  return bytes;
}

// The days drawn, the full scale and the layout, which the legend's words
// (and so the title block's height) depend on.
struct PicturePlan {
  std::int64_t firstDay;
  double fullScaleMg;
  DayPlotLayout layout;
};

PicturePlan PlanPicture(const RecordingSummary& summary, const DayRows& rows, const DayPlotOptions& options) {
  std::int64_t firstDay = rows.DayOf(summary.start);
  // The end is exclusive: a recording that stops exactly at midnight would otherwise gain an empty
  // row. The max keeps a very short recording from ending before its start.
  std::int64_t lastDay = rows.DayOf(std::max(summary.start, summary.end - 1e-3));
  if (!rows.Rows().empty()) {
    // Epochs may lie outside the summary's start and end, so the range is widened to take in the
    // rows gathered.
    firstDay = std::min(firstDay, rows.Rows().begin()->first);
    lastDay = std::max(lastDay, rows.Rows().rbegin()->first);
  }
  const std::int64_t days = lastDay - firstDay + 1;
  // DayRows stops adding days once it holds kMostDays of them, so the count here can fall short,
  // and the message then says "more than".
  if (days > kMostDays || rows.TooManyDays()) {
    throw std::length_error("the recording spans " + std::string(rows.TooManyDays() ? "more than " : "") +
                            std::to_string(days) + " days, more than the " +
                            std::to_string(kMostDays) + " one picture shows");
  }
  // A positive full scale from the options wins; zero or less asks for one chosen from the data.
  const double fullScale = options.fullScaleMg > 0 ? options.fullScaleMg : ChooseFullScale(rows);
  return {firstDay, fullScale,
          DayPlotLayout(options.width, days, options.daysPerPage,
                        LayOutTitleBlock(summary, rows, fullScale, options.width))};
}

}  // namespace

// Makes the same plan as DrawDayPlot without drawing, and so throws the same length_error for too
// many days.
DayPlotLayout LayOutDayPlot(const RecordingSummary& summary, const DayRows& rows, const DayPlotOptions& options) {
  return PlanPicture(summary, rows, options).layout;
}

std::vector<std::uint8_t> DrawDayPlot(const RecordingSummary& summary, const DayRows& rows,
                                      const DayPlotOptions& options, PictureFormat format) {
  const PicturePlan plan = PlanPicture(summary, rows, options);
  // The drawing indexes each row's bins by layout column, so unequal counts would read past the
  // end or leave bins undrawn.
  if (plan.layout.columns != rows.Columns()) throw std::invalid_argument("day rows gathered for another width");
  const Picture picture{summary, rows, options, plan.layout, plan.firstDay, plan.layout.days, plan.fullScaleMg};
  return format == PictureFormat::Png ? DrawImage(picture) : DrawVector(picture, format);
}

}  // namespace varnstead::plot
