// The title block's text laid out for the picture's width: measured in the
// font the drawing uses, and wrapped where a line would run past the right
// margin, so that what the block says is always there whole.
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

constexpr double kMargin = 16;
constexpr double kTitleBaseline = 32;
constexpr double kFirstLineBaseline = 55;
constexpr double kLineStep = 18;
constexpr double kTextSize = 12;
constexpr double kLegendGap = 24;       // from the last line of text to the legend's first
constexpr double kLegendLineStep = 20;  // the swatches need a little more room than text
constexpr double kSwatchSpan = 21;      // the swatch and the space before its words
constexpr double kNoteGap = 22;         // after a note's words, before the next swatch
constexpr double kBelowLegend = 10;
constexpr const char* kTimesGap = "   ";

// "2015-06-01 08:00:00.250" of local seconds, to the millisecond as the
// epochs and samples write times.
std::string LocalTimeText(double localSeconds) {
  using namespace std::chrono;
  const auto millis = static_cast<std::int64_t>(std::llround(localSeconds * 1000));
  const std::int64_t whole = format::FloorDiv(millis, 1000);
  const std::int64_t day = format::FloorDiv(whole, kSecondsPerDay);
  const std::int64_t second = whole - day * kSecondsPerDay;
  const year_month_day date{sys_days{std::chrono::days{day}}};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d", int{date.year()}, unsigned{date.month()},
                unsigned{date.day()}, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60), static_cast<int>(millis - whole * 1000));
  return text;
}

// "UTC", "UTC+02:00", or the zone's name.
std::string ZoneText(const analysis::TimeZone& zone) {
  const std::string& name = zone.Name();
  return name[0] == '+' || name[0] == '-' ? "UTC" + name : name;
}

std::string DurationText(double seconds) {
  const auto whole = static_cast<std::int64_t>(std::max(0.0, std::floor(seconds)));
  char text[64];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(whole));
  } else if (whole < kSecondsPerDay) {
    std::snprintf(text, sizeof text, "%lld h %lld min", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld d %lld h %lld min", static_cast<long long>(whole / kSecondsPerDay),
                  static_cast<long long>(whole / 3600 % 24), static_cast<long long>(whole / 60 % 60));
  }
  return text;
}

// 60480000 as "60,480,000".
std::string CountText(std::uint64_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// A context that draws nothing, for measuring text as the drawing will.
class TextMeasure {
 public:
  TextMeasure()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy),
        cr_(cairo_create(surface_.get()), cairo_destroy) {
    if (cairo_status(cr_.get()) == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    UseUnhintedMetrics(cr_.get());
    SetFont(cr_.get(), kTextSize);
  }
  double Width(const std::string& validText) { return TextWidth(cr_.get(), validText); }

 private:
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_;
};

// Pieces joined by `gap` into lines no wider than `width`; a piece wider
// than a line alone takes a line of its own (and the drawing cuts it).
std::vector<std::string> WrapPieces(TextMeasure& measure, const std::vector<std::string>& pieces,
                                    const std::string& gap, double width) {
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) {
    if (!lines.empty() && measure.Width(lines.back() + gap + piece) <= width) {
      lines.back() += gap + piece;
    } else {
      lines.push_back(piece);
    }
  }
  return lines;
}

// The words of text, a group in parentheses kept as one ("(error 0.1 mg
// before, 0.1 mg after)" reads badly broken in two).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words(1);
  int depth = 0;
  for (const char c : text) {
    depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
    if (c == ' ' && depth == 0) {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

}  // namespace

std::vector<LegendNote> LegendNotes(const RecordingSummary& summary, double fullScaleMg) {
  std::vector<LegendNote> notes = {
      {LegendMark::kTrace, summary.measureName + ", square root (" + MgText(fullScaleMg) + " top, " +
                               MgText(fullScaleMg / 4) + " middle)"},
      {LegendMark::kHigher, "higher"},
      {LegendMark::kStill, "still"},
      {LegendMark::kNotWorn, "not worn"},
      {LegendMark::kNoSamples, "no samples"},
      {LegendMark::kNotRecorded, "not recorded"}};
  if (!summary.nights.empty()) notes.push_back({LegendMark::kSleep, "sleep window (line on top), asleep"});
  if (std::any_of(summary.nights.begin(), summary.nights.end(), [](const PlotNight& night) { return night.fromDiary; })) {
    notes.push_back({LegendMark::kDiary, "sleep diary's window (second line)"});
  }
  notes.push_back({LegendMark::kWordsAlone, "right: mean while worn, time worn"});
  return notes;
}

TitleBlock LayOutTitleBlock(const RecordingSummary& summary, const DayRows& rows, double fullScaleMg, int width) {
  TextMeasure measure;
  TitleBlock block;
  block.left = kMargin;
  block.right = width - kMargin;
  block.titleBaseline = kTitleBaseline;
  const double lineWidth = block.right - block.left;

  std::vector<std::string> times = {
      "start " + LocalTimeText(rows.LocalSeconds(summary.start)),
      "end " + LocalTimeText(rows.LocalSeconds(summary.lastSample)) + " (" + ZoneText(rows.Zone()) + ")",
      "duration " + DurationText(summary.end - summary.start), CountText(summary.samples) + " samples"};
  for (std::string& piece : times) piece = ValidUtf8(piece);
  std::vector<std::string> lines = WrapPieces(measure, times, kTimesGap, lineWidth);
  for (std::string& line : WrapPieces(measure, Words(ValidUtf8("calibration: " + summary.calibration)), " ",
                                      lineWidth)) {
    lines.push_back(std::move(line));
  }
  double baseline = kFirstLineBaseline;
  for (std::string& line : lines) {
    const double right = block.left + measure.Width(line);
    block.lines.push_back({std::move(line), block.left, right, baseline});
    baseline += kLineStep;
  }

  // Notes flow left to right onto as many lines as they need; the words
  // alone go to the right margin, on the last line if they fit there.
  baseline += kLegendGap - kLineStep;
  double x = block.left;
  for (const LegendNote& note : LegendNotes(summary, fullScaleMg)) {
    const std::string words = ValidUtf8(note.words);
    const double swatch = note.mark == LegendMark::kWordsAlone ? 0 : kSwatchSpan;
    const double noteWidth = swatch + measure.Width(words);
    if (x > block.left && x + noteWidth > block.right) {
      x = block.left;
      baseline += kLegendLineStep;
    }
    const double left = note.mark == LegendMark::kWordsAlone ? std::max(x, block.right - noteWidth) : x;
    block.legend.push_back({note.mark, left, {words, left + swatch, left + noteWidth, baseline}});
    x = left + noteWidth + kNoteGap;
  }
  block.bottom = baseline + kBelowLegend;
  return block;
}

}  // namespace varnstead::plot
