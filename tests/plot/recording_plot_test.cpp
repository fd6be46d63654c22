// The plot of generated recordings whose days are known: sleep from 23:00 to
// 07:00, a still hour 14:00-15:00, an active hour 18:00-19:00 and on the
// second day the device off the body from 09:00 to 12:00. What the analysis
// finds in them must show where the layout puts those hours.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/common/analysis_error.hpp"
#include "generator/recording_generator.hpp"
#include "plot/decoded_png.hpp"
#include "plot/recording_plot.hpp"
#include "support/test_files.hpp"

namespace varnstead::plot {
namespace {

class RecordingPlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempDir();
    logs_ = new std::vector<std::string>();
    ASSERT_TRUE(samples::WriteRecording(folder_->Path().string(), samples::DaysPlan(2, 10), logs_));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    delete logs_;
    logs_ = nullptr;
  }

  static RecordingPlotRequest Request() {
    RecordingPlotRequest request;
    request.name = folder_->Path().string();
    request.logs = *logs_;
    request.calibration = analysis::Calibration::Uniform(0, 4096);  // the generator's device
    request.calibrationText = "as generated";
    return request;
  }

  static testing::TempDir* folder_;
  static std::vector<std::string>* logs_;
};
testing::TempDir* RecordingPlot::folder_ = nullptr;
std::vector<std::string>* RecordingPlot::logs_ = nullptr;

TEST_F(RecordingPlot, ActiveHourIsDarkerThanStillHourAndBothAreWhereTheirTimesAre) {
  const RecordingPlotRequest request = Request();
  DayPlotLayout layout(request.picture.width, 2, request.picture.daysPerPage);
  const DecodedPng png(PlotRecording(request, nullptr, &layout));
  ASSERT_TRUE(png.Valid());
  EXPECT_EQ(layout.days, 2);
  EXPECT_EQ(png.Width(), 1200);
  EXPECT_EQ(png.Height(), static_cast<int>(std::ceil(layout.PageHeight(2))));
  for (int day = 0; day < 2; ++day) {
    SCOPED_TRACE(day);
    const Place active = MiddleOfHour(layout, day, 18);
    const Place still = MiddleOfHour(layout, day, 14);
    EXPECT_GT(png.At(active.x, active.y).Darkness(), png.At(still.x, still.y).Darkness() + 200);
    const Place stillMark = StillLaneOfHour(layout, day, 14);
    const Place activeMark = StillLaneOfHour(layout, day, 18);
    EXPECT_TRUE(png.At(stillMark.x, stillMark.y).Orange());
    EXPECT_EQ(png.At(activeMark.x, activeMark.y), (Pixel{255, 255, 255}));
  }
  // Off the body on the second day: not worn, and still.
  const Place offBody = MiddleOfHour(layout, 1, 10);
  const Place sameHourWorn = MiddleOfHour(layout, 0, 10);
  EXPECT_TRUE(png.At(offBody.x, offBody.y).Purplish());
  EXPECT_FALSE(png.At(sameHourWorn.x, sameHourWorn.y).Purplish());
}

TEST_F(RecordingPlot, LocalDaysMoveTheHoursAcross) {
  // Two hours east, the active hour is drawn at 20:00-21:00 of each day.
  RecordingPlotRequest request = Request();
  request.picture.zone = analysis::TimeZone::FixedOffset(2 * 3600);
  DayPlotLayout layout(request.picture.width, 3, request.picture.daysPerPage);
  const DecodedPng png(PlotRecording(request, nullptr, &layout));
  EXPECT_EQ(layout.days, 3);
  EXPECT_EQ(png.Height(), static_cast<int>(std::ceil(layout.PageHeight(3))));
  const Place activeLocal = MiddleOfHour(layout, 1, 20);
  const Place activeUtc = MiddleOfHour(layout, 1, 18);
  EXPECT_GT(png.At(activeLocal.x, activeLocal.y).Darkness(), png.At(activeUtc.x, activeUtc.y).Darkness() + 200);
}

TEST(RecordingPlotOfNights, NightsLieOnTheEveningsAndTheMorningsRows) {
  // Two generated nights from noon of the first day: asleep from about 22:30
  // to about 06:40.
  testing::TempDir folder;
  RecordingPlotRequest request;
  ASSERT_TRUE(samples::WriteRecording(folder.Path().string(), samples::NightsPlan(2, 10, 1), &request.logs));
  request.name = "nights";
  request.calibration = analysis::Calibration::Uniform(0, 4096);
  DayPlotLayout layout(request.picture.width, 3, request.picture.daysPerPage);
  const DecodedPng png(PlotRecording(request, nullptr, &layout));
  EXPECT_EQ(layout.days, 3);
  const auto sleepLine = [&](std::int64_t row, double hour) {
    const Pixel pixel = png.At(layout.XOfSecondOfDay((hour + 0.5) * 3600), layout.RowTop(row, layout.days) + 1);
    return pixel.blue > pixel.red + 40 && pixel.Darkness() > 300;
  };
  for (const auto& [row, hour] : {std::pair{0, 23}, {1, 3}, {1, 23}, {2, 5}}) EXPECT_TRUE(sleepLine(row, hour)) << row;
  for (const auto& [row, hour] : {std::pair{0, 15}, {1, 8}, {1, 15}, {2, 8}}) EXPECT_FALSE(sleepLine(row, hour)) << row;
  // The sleep shaded over the row, which a picture without nights lacks.
  request.nights = false;
  DayPlotLayout plainLayout = layout;
  const DecodedPng plain(PlotRecording(request, nullptr, &plainLayout));
  const Place asleep = MiddleOfHour(layout, 1, 3);
  const Place sameHour = MiddleOfHour(plainLayout, 1, 3);
  EXPECT_GT(png.At(asleep.x, asleep.y).Darkness(), plain.At(sameHour.x, sameHour.y).Darkness() + 20);
}

TEST(RecordingPlotOfNights, ADiarysWindowIsASecondLineUnderTheWindows) {
  // The diary holds the second night only, from 20:00 to 10:00: a second
  // line under the window's on the second evening's and the last morning's
  // rows, and none under the first night, whose window is HDCZA's.
  testing::TempDir folder;
  RecordingPlotRequest request;
  ASSERT_TRUE(samples::WriteRecording(folder.Path().string(), samples::NightsPlan(2, 10, 1), &request.logs));
  request.name = "nights";
  request.calibration = analysis::Calibration::Uniform(0, 4096);
  const analysis::SleepDiary diary = analysis::SleepDiary::Parse("ID,onset1,wake1,onset2,wake2\nnights,,,20:00,10:00\n", "d");
  request.diary = &diary;
  request.diaryName = "nights";
  DayPlotLayout layout(request.picture.width, 3, request.picture.daysPerPage);
  const DecodedPng png(PlotRecording(request, nullptr, &layout));
  const auto diaryLine = [&](std::int64_t row, double hour) {
    const Pixel pixel = png.At(layout.XOfSecondOfDay((hour + 0.5) * 3600),
                               layout.RowTop(row, layout.days) + 7);
    return pixel.blue > pixel.red + 40 && pixel.Darkness() > 300;
  };
  for (const auto& [row, hour] : {std::pair{1, 20}, {1, 21}, {2, 9}}) EXPECT_TRUE(diaryLine(row, hour)) << row << " " << hour;
  for (const auto& [row, hour] : {std::pair{0, 23}, {1, 3}, {1, 19}, {2, 10}}) EXPECT_FALSE(diaryLine(row, hour)) << row << " " << hour;
  bool told = false;
  for (const PlacedNote& note : layout.title.legend) told = told || note.mark == LegendMark::kDiary;
  EXPECT_TRUE(told);
}

TEST_F(RecordingPlot, ThreadsDrawTheSamePictureAsOneThread) {
  // Two days at 10 Hz: two ranges of the usual size, the edge between them
  // (after 36 h 24 min 32 s) inside an epoch and a night.
  RecordingPlotRequest request = Request();
  analysis::EpochTable oneRead, manyRead;
  const std::vector<std::uint8_t> one = PlotRecording(request, &oneRead);
  request.threads = 4;
  const std::vector<std::uint8_t> many = PlotRecording(request, &manyRead);
  EXPECT_EQ(many, one);
  EXPECT_EQ(manyRead.info.samples, oneRead.info.samples);
  EXPECT_EQ(manyRead.nonwear.size(), oneRead.nonwear.size());
}

TEST_F(RecordingPlot, AFolderWithoutSamplesIsUnusable) {
  testing::TempDir empty;
  testing::WriteFile(empty.File("r0001"), testing::Bytes(600, 0x20));  // a header and no whole record
  RecordingPlotRequest request = Request();
  request.name = empty.Path().string();
  request.logs = {empty.File("r0001")};
  try {
    PlotRecording(request);
    FAIL() << "drew a recording without samples";
  } catch (const analysis::AnalysisError& error) {
    EXPECT_EQ(error.Kind(), analysis::ErrorKind::kUnusableData) << error.what();
    EXPECT_NE(std::string(error.what()).find("no samples"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace varnstead::plot
