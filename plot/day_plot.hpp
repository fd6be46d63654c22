// A picture of a recording: one row per calendar day, 24 hours across, the
// epochs' measure of movement as a filled trace, time without samples shaded,
// still and non-wear periods marked, and a title block that says what was
// recorded. Epochs arrive one at a time and are gathered into one bin per
// column of the picture, so the memory held is that of the picture, never
// that of the recording. One drawing gives PNG, SVG or PDF.
#ifndef VARNSTEAD_PLOT_DAY_PLOT_HPP
#define VARNSTEAD_PLOT_DAY_PLOT_HPP

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/time/time_zone.hpp"
#include "format/utc_time.hpp"

namespace varnstead::plot {

using format::kSecondsPerDay;
// A picture of more days than this is no longer a picture of a recording.
inline constexpr std::int64_t kMostDays = 1'000;

// What the rows show of one epoch. Times are UTC seconds.
struct PlotEpoch {
  double start = 0;
  double measureMg = 0;  // ENMO or the deviation of the vector length, in milli-g
  double coverage = 0;   // the fraction of the epoch that samples cover, 0..1
  bool still = false;
  bool nonwear = false;
};

// A night's sleep period window and its sleep, in UTC seconds, and the
// diary's window when the night took its window from a diary.
struct PlotNight {
  double onset = 0;
  double wake = 0;
  std::vector<std::pair<double, double>> asleep;  // [from, to) inside the window
  bool fromDiary = false;
  double diaryOnset = 0, diaryWake = 0;
};

// The title block: what was recorded and how it was turned into g.
struct RecordingSummary {
  std::string name;         // the recording: its folder's name and the unit that recorded it
  std::string measureName;  // "ENMO", "MAD", as the legend names the trace
  double start = 0;         // UTC seconds of the first sample
  double end = 0;           // UTC seconds just after the last sample
  std::uint64_t samples = 0;
  std::string calibration;  // one line: which offsets and scales gave g
  std::vector<PlotNight> nights;  // drawn on the rows they fall on
  double lastSample = 0;    // UTC seconds of the last sample: the end the title gives, as epochs says it
};

struct DayPlotOptions {
  int width = 1200;            // in pixels at 100 dpi; the layout's unit
  double dpi = 100;            // PNG resolution: pixels per inch
  analysis::TimeZone zone = analysis::TimeZone::Utc();  // days begin at its local midnight
  double fullScaleMg = 0;      // the measure at the top of a row; 0 chooses from the data
  int daysPerPage = 14;        // PDF pages, and rows per page
};

enum class PictureFormat { Png, Svg, Pdf };

// By the name's extension (.png, .svg, .pdf, in any case); nothing for others.
std::optional<PictureFormat> PictureFormatOfName(std::string_view path);

// The sums of one column of a day row: seconds of epoch time that fall in
// it and what those seconds carried.
struct ColumnBin {
  double measuredSeconds = 0;  // epoch time with a measure (covered by samples)
  double measureSum = 0;       // measure x its seconds
  double coveredSeconds = 0;   // seconds covered by samples
  double stillSeconds = 0;
  double nonwearSeconds = 0;
};

struct DayRow {
  std::vector<ColumnBin> columns;
  double wornSeconds = 0;  // covered and not flagged as non-wear
  double wornMeasureSum = 0;
};

// Epochs gathered into day rows of `columns` bins each; days begin at the
// zone's local midnight, and an epoch goes where its wall-clock time is (so
// the hour the clocks skip stays empty, and the hour they repeat is drawn
// twice over).
class DayRows {
 public:
  DayRows(int columns, analysis::TimeZone zone);
  DayRows(int columns, int utcOffsetSeconds) : DayRows(columns, analysis::TimeZone::FixedOffset(utcOffsetSeconds)) {}

  // An epoch of epochSeconds from epoch.start; one that crosses midnight
  // falls into both days. Epochs with non-finite times are passed over, and
  // so are epochs on days beyond the kMostDays first ones (record times that
  // leap about must not fill the memory with rows), which TooManyDays tells.
  void Add(const PlotEpoch& epoch, double epochSeconds);
  bool TooManyDays() const { return tooManyDays_; }

  int Columns() const { return columns_; }
  const analysis::TimeZone& Zone() const { return zone_; }
  // Seconds since 1970-01-01 00:00 of the local wall clock, of a UTC time.
  double LocalSeconds(double utcSeconds) const;
  // Days since 1970-01-01 of the local calendar, for the rows that hold epochs.
  const std::map<std::int64_t, DayRow>& Rows() const { return rows_; }
  // The local calendar day of a UTC time.
  std::int64_t DayOf(double utcSeconds) const;

 private:
  static void AddToColumn(DayRow& row, ColumnBin& bin, const PlotEpoch& epoch, double seconds);

  int columns_;
  analysis::TimeZone zone_;
  std::map<std::int64_t, DayRow> rows_;
  bool tooManyDays_ = false;
};

// The trace's columns in a picture of the given width: DayRows gathers one
// bin for each.
int TraceColumns(int width);

// The legend: a note for each kind of mark the rows carry, then words alone
// that say what stands at the right of each day.
enum class LegendMark { kTrace, kHigher, kStill, kNotWorn, kNoSamples, kNotRecorded, kSleep, kDiary, kWordsAlone };

struct LegendNote {
  LegendMark mark = LegendMark::kWordsAlone;
  std::string words;
};

// The notes of a picture drawn at this full scale; the sleep note only where
// nights are drawn.
std::vector<LegendNote> LegendNotes(const RecordingSummary& summary, double fullScaleMg);

// Text placed in the picture: from left to just after its last letter, on
// the baseline.
struct PlacedText {
  std::string text;
  double left = 0;
  double right = 0;
  double baseline = 0;
};

struct PlacedNote {
  LegendMark mark = LegendMark::kWordsAlone;
  double left = 0;    // the swatch's left edge; the words' for words alone
  PlacedText words;
};

// The title block laid out for a picture's width. The recording's name keeps
// to one line (a name too long loses its end); the times, the calibration and
// the legend wrap onto further lines rather than run past the right margin:
// the times at the gaps between them, the calibration between words, the
// legend between notes. Nothing else is ever cut short.
struct TitleBlock {
  double left = 16;    // the margins every line keeps to
  double right = 0;
  double titleBaseline = 32;      // the recording's name, and a page's number
  std::vector<PlacedText> lines;  // the times, then the calibration
  std::vector<PlacedNote> legend;
  double bottom = 107;  // just below its last line; as here, one line each
};

TitleBlock LayOutTitleBlock(const RecordingSummary& summary, const DayRows& rows, double fullScaleMg, int width);

// Where things lie in the picture, in pixels at 100 dpi (PNG pixels at the
// default resolution, scaled to points for SVG and PDF).
struct DayPlotLayout {
  DayPlotLayout(int width, std::int64_t days, int daysPerPage, TitleBlock titleBlock = {});

  TitleBlock title;     // on every page, above the hour labels
  int width;
  int columns;          // the trace's columns: one bin each
  double plotLeft;      // x of local midnight
  double rowsTop;       // y of the first row's top on every page
  double rowPitch;      // from one row's top to the next one's
  double traceHeight;   // the trace's full scale
  double stillLaneTop;  // below the trace, from the row's top
  double stillLaneHeight;
  std::int64_t days;
  int daysPerPage;

  int Pages() const;           // for PDF; PNG and SVG put every row on one page
  double PageHeight(std::int64_t rows) const;
  // x of a time of day given in seconds after local midnight.
  double XOfSecondOfDay(double second) const;
  // Top of row `row` (0 for the first day) when `rowsPerPage` rows share a page.
  double RowTop(std::int64_t row, std::int64_t rowsPerPage) const;
};

// Where DrawDayPlot puts everything of this recording: the title block as
// its text needs at the picture's width, and the rows below it. Throws as
// DrawDayPlot does for a recording of too many days.
DayPlotLayout LayOutDayPlot(const RecordingSummary& summary, const DayRows& rows, const DayPlotOptions& options);

// The picture's bytes in the given format. The days drawn run from the day
// of summary.start to that of summary.end, widened to every day that holds
// epochs; at most kMostDays (std::length_error beyond, and when the rows
// passed over days). Drawing failures
// throw std::runtime_error, running out of memory std::bad_alloc.
std::vector<std::uint8_t> DrawDayPlot(const RecordingSummary& summary, const DayRows& rows,
                                      const DayPlotOptions& options, PictureFormat format);

}  // namespace varnstead::plot

#endif  // VARNSTEAD_PLOT_DAY_PLOT_HPP
