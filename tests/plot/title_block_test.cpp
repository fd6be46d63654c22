// The title block laid out for the picture's width: at every width the tool
// allows, every line and every note of the legend lies whole between the
// margins, nothing is dropped or shortened, and the rows start below it.
#include <gtest/gtest.h>

#include <string>

#include "plot/day_plot.hpp"

namespace varnstead::plot {
namespace {

// A whole multiple of 86,400 seconds, so an offset added to it reads directly as a time of day in
// UTC.
constexpr double kMidnight = 1'433'116'800;  // 2015-06-01T00:00:00Z

// One kind of picture to lay out. The field what only labels failures; zone is looked up by name,
// while calibration is finished text that the block has to show.
struct Case {
  const char* what;
  bool nights;
  const char* measure;
  double fullScaleMg;
  const char* zone;
  const char* calibration;
};

// The second test picks entries by index, [0] for the plain picture and [1] for the one with
// nights, so new cases belong at the end.
constexpr Case kCases[] = {
    {"a week without nights", false, "ENMO", 500, "UTC", "offset 0, 0, 0, scale 4096, 4096, 4096 counts, as given"},
    {"nights", true, "ENMO", 500, "Europe/London",
     "offset -0.000838863, 0.00867777, 0.0110113, scale 4095.99, 4096.03, 4096 counts, from 8173 still windows "
     "(error 0.1 mg before, 0.1 mg after)"},
    {"the widest scale and a long zone", true, "MAD", 1e6, "America/Argentina/Buenos_Aires",
     "offset -0.000838863, 0.00867777, 0.0110113, scale 4095.99, 4096.03, 4096 counts, from 123456789 still "
     "windows (error 1234.5 mg before, 1234.5 mg after)"},
};

constexpr int kWidths[] = {600, 601, 700, 800, 1000, 1199, 1200, 1600, 2400, 8000};  // the tool's 600 to 8000

// Builds a recording of 20 whole days, 1,728,000 seconds, so the duration and sample count looked
// for in the test below are the same for each case.
RecordingSummary SummaryOf(const Case& c) {
  RecordingSummary summary{"subject-7 (VRN motion log 2.1)", c.measure, kMidnight, kMidnight + 20 * 86'400.0,
                           1'728'000'000, c.calibration, {}};
  summary.lastSample = summary.end - 0.1;
  // 82,800 s is 23:00 of the first day and 111,600 s is 31 hours, 07:00 of the next. The case
  // without nights leaves the list empty.
  if (c.nights) summary.nights.push_back({kMidnight + 82'800, kMidnight + 111'600, {}});
  return summary;
}

TEST(TitleBlock, EveryLineAndNoteLiesWholeBetweenTheMarginsAtEveryWidth) {
  for (const Case& c : kCases) {
    const RecordingSummary summary = SummaryOf(c);
    // These notes are the expectation: the placed legend is compared with them index by index, so
    // it must keep their order as well as their words.
    const std::vector<LegendNote> notes = LegendNotes(summary, c.fullScaleMg);
    for (const int width : kWidths) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width) + " pixels");
      const DayRows rows(TraceColumns(width), analysis::TimeZone::Named(c.zone));
      const TitleBlock block = LayOutTitleBlock(summary, rows, c.fullScaleMg, width);
      // Both margins are 16 pixels, so a picture 600 wide has its text between 16 and 584.
      EXPECT_EQ(block.left, 16);
      EXPECT_EQ(block.right, width - 16);

      std::string said;
      // Carries the lowest baseline so far, starting at the title's. Baselines grow down the page,
      // and after the loop this holds the last text line's, which the first legend note must lie
      // below.
      double baseline = block.titleBaseline;
      for (const PlacedText& line : block.lines) {
        EXPECT_GT(line.baseline, baseline);
        EXPECT_GE(line.left, block.left);
        EXPECT_LE(line.right, block.right);
        // Joining the lines with a space lets a phrase that was wrapped at a space still be found
        // as one piece.
        said += line.text + " ";
        baseline = line.baseline;
      }
      const std::string calibration = c.calibration;
      // The last eight characters of the calibration, such as "as given", stand for its end: text
      // cut short would lose them first.
      for (const std::string& piece : {std::string("1,728,000,000 samples"), std::string("duration 20 d 0 h 0 min"),
                                       std::string(c.zone), calibration.substr(calibration.size() - 8)}) {
        EXPECT_NE(said.find(piece), std::string::npos) << piece << " missing from: " << said;
      }

      // Must stop the test on a mismatch, since the loop below indexes the block's legend by the
      // position in notes.
      ASSERT_EQ(block.legend.size(), notes.size());
      const PlacedNote* before = nullptr;
      for (std::size_t i = 0; i < notes.size(); ++i) {
        const PlacedNote& note = block.legend[i];
        SCOPED_TRACE(note.words.text);
        EXPECT_EQ(note.mark, notes[i].mark);
        EXPECT_EQ(note.words.text, notes[i].words);  // whole, not shortened
        EXPECT_GE(note.left, block.left);
        EXPECT_GE(note.words.left, note.left);
        EXPECT_GT(note.words.right, note.words.left);
        EXPECT_LE(note.words.right, block.right);
        if (before == nullptr) {
          EXPECT_GT(note.words.baseline, baseline);  // below the calibration
        } else if (note.words.baseline == before->words.baseline) {
          EXPECT_GT(note.left, before->words.right);  // side by side, apart
        } else {
          EXPECT_GT(note.words.baseline, before->words.baseline);  // or on the next line
        }
        before = &note;
      }
      // The words alone speak of the figures at the right of each day.
      EXPECT_EQ(block.legend.back().mark, LegendMark::kWordsAlone);
      // The closing note is set flush against the right margin; staying inside it would not be
      // enough.
      EXPECT_DOUBLE_EQ(block.legend.back().words.right, block.right);
      EXPECT_GT(block.bottom, block.legend.back().words.baseline);
      // Handing the block to the layout is what ties the two together: the first row has to start
      // below whatever height the wrapped text came to.
      const DayPlotLayout layout(width, 20, 14, block);
      EXPECT_GT(layout.rowsTop, block.bottom);
    }
  }
}

TEST(TitleBlock, WrapsOnlyWhereTheWidthRunsOut) {
  const RecordingSummary summary = SummaryOf(kCases[1]);
  // The distance in pixels from the legend's first baseline to its last, not a count of lines; 0
  // means that all notes share one line.
  const auto legendLines = [&](int width) {
    const TitleBlock block = LayOutTitleBlock(summary, DayRows(TraceColumns(width), 0), 500, width);
    return block.legend.back().words.baseline - block.legend.front().words.baseline;
  };
  EXPECT_EQ(legendLines(8000), 0);  // one line, as wide as it needs
  EXPECT_GT(legendLines(600), legendLines(1200));
  EXPECT_GT(legendLines(1200), 0);

  const RecordingSummary plain = SummaryOf(kCases[0]);
  const TitleBlock wide = LayOutTitleBlock(plain, DayRows(TraceColumns(8000), 0), 500, 8000);
  EXPECT_EQ(wide.lines.size(), 2u);  // the times, the calibration
  // With nothing wrapped, the block takes just the height that a layout made without a block
  // reserves, so both put the first row at the same place.
  EXPECT_EQ(DayPlotLayout(8000, 1, 14, wide).rowsTop, DayPlotLayout(8000, 1, 14).rowsTop);
}

}  // namespace
}  // namespace varnstead::plot
