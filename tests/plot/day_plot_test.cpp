// The day plot: epochs into day rows, and what the drawn picture shows where
// the layout says it lies.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "plot/day_plot.hpp"
#include "plot/decoded_png.hpp"

namespace varnstead::plot {
namespace {

constexpr double kMidnight = 1'433'116'800;  // 2015-06-01T00:00:00Z
constexpr double kHour = 3600;
constexpr double kEpoch = 60;

// A recording of whole days from midnight UTC: one epoch a minute, 20 mg of
// ordinary movement, except as the caller changes it.
struct Recording {
  RecordingSummary summary{"week", "ENMO", kMidnight, kMidnight, 0, "offset (0, 0, 0), scale (1, 1, 1)", {}};
  std::vector<PlotEpoch> epochs;

  explicit Recording(int days) {
    summary.end = kMidnight + days * 86'400.0;
    for (double t = summary.start; t < summary.end; t += kEpoch) epochs.push_back({t, 20, 1, false, false});
    summary.samples = epochs.size() * 6000;
  }
  // Every epoch within [from, to) hours after the first midnight.
  template <typename Change>
  void Set(double fromHour, double toHour, Change change) {
    for (PlotEpoch& epoch : epochs) {
      const double hour = (epoch.start - kMidnight) / kHour;
      if (hour >= fromHour && hour < toHour) change(epoch);
    }
  }
  DayRows Rows(const DayPlotOptions& options) const {
    DayRows rows(TraceColumns(options.width), options.zone);
    for (const PlotEpoch& epoch : epochs) rows.Add(epoch, kEpoch);
    return rows;
  }
  std::vector<std::uint8_t> Draw(const DayPlotOptions& options, PictureFormat format) const {
    return DrawDayPlot(summary, Rows(options), options, format);
  }
  DayPlotLayout Layout(const DayPlotOptions& options) const { return LayOutDayPlot(summary, Rows(options), options); }
};

TEST(DayPlot, ActiveHourIsDarkerThanStillHourWhereTheLayoutPutsThem) {
  Recording recording(3);
  recording.Set(24 + 14, 24 + 15, [](PlotEpoch& e) { e.measureMg = 400; });
  recording.Set(24 + 3, 24 + 4, [](PlotEpoch& e) { e.measureMg = 1, e.still = true; });
  const DayPlotOptions options;
  const DecodedPng png(recording.Draw(options, PictureFormat::Png));
  ASSERT_TRUE(png.Valid());

  const DayPlotLayout layout = recording.Layout(options);
  ASSERT_EQ(layout.days, 3);
  EXPECT_EQ(png.Width(), 1200);
  EXPECT_EQ(png.Height(), static_cast<int>(std::ceil(layout.PageHeight(3))));
  const Place active = MiddleOfHour(layout, 1, 14);
  const Place still = MiddleOfHour(layout, 1, 3);
  EXPECT_GT(png.At(active.x, active.y).Darkness(), png.At(still.x, still.y).Darkness() + 200);
  // The same hours of the day before were ordinary: nothing set them apart.
  const Place ordinary = MiddleOfHour(layout, 0, 14);
  EXPECT_EQ(png.At(ordinary.x, ordinary.y), png.At(still.x, still.y));
  // The still hour is marked in the lane below its row, the ordinary one not.
  const Place lane = StillLaneOfHour(layout, 1, 3);
  const Place laneBefore = StillLaneOfHour(layout, 0, 3);
  EXPECT_TRUE(png.At(lane.x, lane.y).Orange());
  EXPECT_EQ(png.At(laneBefore.x, laneBefore.y), (Pixel{255, 255, 255}));
}

TEST(DayPlot, TimeWithoutSamplesIsShadedAndNonwearTinted) {
  Recording recording(2);
  recording.Set(30, 32, [](PlotEpoch& e) { e.coverage = 0, e.measureMg = NAN; });
  recording.Set(34, 36, [](PlotEpoch& e) { e.nonwear = true, e.measureMg = 0; });
  recording.Set(0, 6, [](PlotEpoch& e) { e.measureMg = 0; });
  std::erase_if(recording.epochs, [](const PlotEpoch& e) { return e.start >= kMidnight + 40 * kHour; });
  const DayPlotOptions options;
  const DecodedPng png(recording.Draw(options, PictureFormat::Png));
  const DayPlotLayout layout = recording.Layout(options);
  ASSERT_EQ(layout.days, 2);
  // Quiet worn time is white; a gap and the hours after the last epoch are
  // the same grey; non-wear is neither.
  const Pixel quiet = png.At(MiddleOfHour(layout, 0, 3).x, MiddleOfHour(layout, 0, 3).y);
  const Pixel gap = png.At(MiddleOfHour(layout, 1, 6).x, MiddleOfHour(layout, 1, 6).y);
  const Pixel afterEnd = png.At(MiddleOfHour(layout, 1, 20).x, MiddleOfHour(layout, 1, 20).y);
  const Pixel nonwear = png.At(MiddleOfHour(layout, 1, 10).x, MiddleOfHour(layout, 1, 10).y);
  EXPECT_EQ(quiet, (Pixel{255, 255, 255}));
  EXPECT_GT(gap.Darkness(), 60);
  EXPECT_EQ(gap.red, gap.blue);
  EXPECT_EQ(afterEnd, gap);
  EXPECT_TRUE(nonwear.Purplish());
}

TEST(DayPlot, LocalDaysBeginAtLocalMidnight) {
  // With UTC+02:00 an epoch at 22:30 UTC is 00:30 of the next local day.
  DayRows utc(TraceColumns(1200), 0);
  DayRows local(TraceColumns(1200), 2 * 3600);
  const PlotEpoch late{kMidnight + 22.5 * kHour, 100, 1, false, false};
  utc.Add(late, kEpoch);
  local.Add(late, kEpoch);
  const std::int64_t day = static_cast<std::int64_t>(kMidnight) / 86'400;
  ASSERT_EQ(utc.Rows().size(), 1u);
  EXPECT_EQ(utc.Rows().begin()->first, day);
  ASSERT_EQ(local.Rows().size(), 1u);
  EXPECT_EQ(local.Rows().begin()->first, day + 1);
  const DayPlotLayout layout(1200, 1, 14);
  const int column = static_cast<int>(layout.XOfSecondOfDay(0.5 * kHour) - layout.plotLeft);
  EXPECT_GT(local.Rows().begin()->second.columns[static_cast<std::size_t>(column)].measuredSeconds, 0);
}

TEST(DayRows, ColumnsHoldTheTimeWeightedMeanOfTheirEpochs) {
  // 1000 columns: 86.4 s each. Epochs shorter and longer than a column, and
  // one across midnight, which both days share.
  DayRows rows(1000, 0);
  rows.Add({kMidnight, 10, 1, false, false}, 43.2);
  rows.Add({kMidnight + 43.2, 30, 0.5, false, false}, 43.2);
  rows.Add({kMidnight + 86.4 * 2, 50, 1, true, false}, 86.4 * 3);
  rows.Add({kMidnight + 86'400 - 43.2, 70, 1, false, true}, 86.4);
  ASSERT_EQ(rows.Rows().size(), 2u);
  const DayRow& first = rows.Rows().begin()->second;
  const auto mean = [](const ColumnBin& bin) { return bin.measureSum / bin.measuredSeconds; };
  EXPECT_NEAR(mean(first.columns[0]), 20, 1e-6);
  EXPECT_NEAR(first.columns[0].coveredSeconds, 43.2 * 1.5, 1e-6);
  for (int column : {2, 3, 4}) {
    EXPECT_NEAR(mean(first.columns[column]), 50, 1e-6) << column;
    EXPECT_NEAR(first.columns[column].stillSeconds, 86.4, 1e-6) << column;
  }
  EXPECT_EQ(first.columns[5].measuredSeconds, 0);
  EXPECT_NEAR(first.columns[999].nonwearSeconds, 43.2, 1e-6);
  EXPECT_NEAR(rows.Rows().rbegin()->second.columns[0].nonwearSeconds, 43.2, 1e-6);
  // Worn time leaves non-wear out: 43.2 s + half of 43.2 s + 3 columns.
  EXPECT_NEAR(first.wornSeconds, 43.2 + 21.6 + 86.4 * 3, 1e-6);
}

TEST(DayRows, EpochsWithUnusableNumbersAreDrawnAsNothing) {
  DayRows rows(1000, 0);
  rows.Add({NAN, 10, 1, false, false}, 60);
  rows.Add({INFINITY, 10, 1, false, false}, 60);
  rows.Add({1e300, 10, 1, false, false}, 60);
  rows.Add({kMidnight, 10, 1, false, false}, NAN);
  rows.Add({kMidnight, 10, 1, false, false}, -60);
  EXPECT_TRUE(rows.Rows().empty());
  rows.Add({kMidnight, NAN, 7, false, false}, 60);  // covered, but no measure
  ASSERT_EQ(rows.Rows().size(), 1u);
  EXPECT_EQ(rows.Rows().begin()->second.columns[0].measuredSeconds, 0);
  EXPECT_NEAR(rows.Rows().begin()->second.columns[0].coveredSeconds, 60, 1e-6);
}

TEST(DayPlot, PastFourteenDaysPdfTakesASecondPageAndPngGrowsTaller) {
  const Recording recording(20);
  const DayPlotOptions options;
  const std::vector<std::uint8_t> pdf = recording.Draw(options, PictureFormat::Pdf);
  const std::string text(pdf.begin(), pdf.end());
  ASSERT_EQ(text.rfind("%PDF-", 0), 0u);
  const std::regex page("/Type\\s*/Page[^s]");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), page), std::sregex_iterator()), 2);

  const DecodedPng png(recording.Draw(options, PictureFormat::Png));
  const DayPlotLayout layout = recording.Layout(options);
  ASSERT_EQ(layout.days, 20);
  EXPECT_EQ(png.Height(), static_cast<int>(std::ceil(layout.PageHeight(20))));
  EXPECT_GT(layout.PageHeight(20), DayPlotLayout(options.width, 14, 14).PageHeight(14));
}

TEST(DayPlot, ResolutionScalesThePixelsNotTheLayout) {
  Recording recording(1);
  recording.Set(14, 15, [](PlotEpoch& e) { e.measureMg = 400; });
  DayPlotOptions options;
  options.dpi = 200;
  const DecodedPng png(recording.Draw(options, PictureFormat::Png));
  const DayPlotLayout layout = recording.Layout(options);
  ASSERT_EQ(layout.days, 1);
  EXPECT_EQ(png.Width(), 2400);
  const Place active = MiddleOfHour(layout, 0, 14, 200);
  const Place ordinary = MiddleOfHour(layout, 0, 10, 200);
  EXPECT_GT(png.At(active.x, active.y).Darkness(), png.At(ordinary.x, ordinary.y).Darkness() + 200);
}

TEST(DayPlot, ANameThatIsNotUtf8StillGivesTheWholePicture) {
  // cairo stops drawing after text it cannot take; the rows come after the title.
  Recording recording(1);
  recording.summary.name = "r\xff\xfe\xc3(0001\x01";
  recording.Set(14, 15, [](PlotEpoch& e) { e.measureMg = 400; });
  const DayPlotOptions options;
  const DecodedPng png(recording.Draw(options, PictureFormat::Png));
  const DayPlotLayout layout = recording.Layout(options);
  ASSERT_EQ(layout.days, 1);
  const Place active = MiddleOfHour(layout, 0, 14);
  EXPECT_GT(png.At(active.x, active.y).Darkness(), 200);
}

TEST(DayPlot, FormatIsChosenByTheNamesExtension) {
  const struct {
    const char* name;
    std::optional<PictureFormat> format;
  } cases[] = {{"week.png", PictureFormat::Png}, {"out/Week.SVG", PictureFormat::Svg},
               {"a.b/week.pdf", PictureFormat::Pdf}, {"week.jpg", std::nullopt},
               {"week", std::nullopt}, {"png.d/week", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(PictureFormatOfName(c.name), c.format) << c.name;
}

TEST(DayPlot, RecordingsOfMoreDaysThanAPictureShowsAreRefused) {
  const DayPlotOptions options;
  RecordingSummary summary{"long", "ENMO", kMidnight, kMidnight + (kMostDays + 1) * 86'400.0, 1, "", {}};
  const DayRows none(TraceColumns(options.width), 0);
  EXPECT_THROW(DrawDayPlot(summary, none, options, PictureFormat::Svg), std::length_error);

  // Record times that leap by days: the rows stop growing, and the picture
  // is refused even where the title's times look short.
  DayRows leaping(TraceColumns(options.width), 0);
  for (int day = 0; day <= kMostDays; ++day) leaping.Add({kMidnight - day * 86'400.0, 5, 1, false, false}, 60);
  EXPECT_EQ(leaping.Rows().size(), static_cast<std::size_t>(kMostDays));
  EXPECT_TRUE(leaping.TooManyDays());
  summary.end = kMidnight + 60;
  EXPECT_THROW(DrawDayPlot(summary, leaping, options, PictureFormat::Svg), std::length_error);
}

}  // namespace
}  // namespace varnstead::plot
