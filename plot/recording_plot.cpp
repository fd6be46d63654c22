/*
 * Turns a recording's logs into the encoded bytes of a day plot. One pass over the logs feeds each
 * epoch into the day rows as it arrives, and also yields the epoch table and, if nights are
 * wanted, the arm angles. From these a summary is built with times in UTC seconds, and nights are
 * found only after the pass is over. Summary and rows then go to the drawing together.
 */
#include "plot/recording_plot.hpp"

#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/recording_pass.hpp"
#include "analysis/nights/sleep.hpp"

namespace varnstead::plot {

std::vector<std::uint8_t> PlotRecording(const RecordingPlotRequest& request, analysis::EpochTable* read,
                                        DayPlotLayout* layout) {
  constexpr double kSecondsPerNano = 1.0 / analysis::kNanosPerSecond;
  // The bins must match the trace's pixel columns, so both come from TraceColumns: a picture 1000
  // wide leaves 800 columns, each 108 s of a day.
  DayRows rows(TraceColumns(request.picture.width), request.picture.zone);
  // DayRows::Add ignores epochs that have no length or last longer than a day, so such a length
  // would leave the rows empty.
  const double epochSeconds = static_cast<double>(request.epochNs) * kSecondsPerNano;
  const bool enmo = request.measure == Measure::kEnmo;
  analysis::EpochOptions options;
  options.lengthNs = request.epochNs;
  options.threads = request.threads;
  // One reading for the epochs and, when nights are drawn, the arm's angle.
  const analysis::RecordingSummary reading = analysis::ReadRecording(
      request.logs, request.calibration, options, request.range,
      [&](const analysis::Epoch& epoch, const analysis::ArmAngles&) {
        rows.Add({static_cast<double>(epoch.startNs) * kSecondsPerNano, enmo ? epoch.enmoMg : epoch.madMg,
                  epoch.coverage, epoch.still, epoch.nonwear},
                 epochSeconds);
      },
      {.epochs = true, .angles = request.nights});
  const analysis::EpochTable& table = reading.epochs;
  // The sample count is known only once the reading is done; throwing here keeps firstNs and
  // lastNs of an empty recording out of the summary.
  if (table.info.samples == 0) {
    throw analysis::AnalysisError(analysis::ErrorKind::kUnusableData,
                                  request.name + ": the recording holds no samples");
  }
  RecordingSummary summary;
  summary.name = request.title.empty() ? request.name : request.title;
  summary.measureName = enmo ? "ENMO" : "MAD";
  summary.start = static_cast<double>(table.info.firstNs) * kSecondsPerNano;
  // The last sample lasts one sample period: ten to a record step.
  summary.end = static_cast<double>(table.info.lastNs + table.info.recordIntervalNs / 10) * kSecondsPerNano;
  summary.lastSample = static_cast<double>(table.info.lastNs) * kSecondsPerNano;
  summary.samples = table.info.samples;
  summary.calibration = request.calibrationText;
  if (request.nights) {
    analysis::NightOptions nightOptions = request.nightOptions;
    // A basic diary numbers its nights from the recording's first sample.
    if (request.diary != nullptr) {
      nightOptions.diary = request.diary->NightsOf(request.diaryName, table.info.firstNs, request.picture.zone);
    }
    for (const analysis::Night& night :
         analysis::FindNights(reading.angles, table.nonwear, request.picture.zone, nightOptions, table.invalid)) {
      if (!night.judged) continue;
      PlotNight drawn{static_cast<double>(night.onsetNs) * kSecondsPerNano,
                      static_cast<double>(night.wakeNs) * kSecondsPerNano, {}};
      // Only nights guided by the diary carry its window; for others the diary fields keep their
      // defaults.
      if (night.guider == analysis::kGuiderDiary) {
        drawn.fromDiary = true;
        drawn.diaryOnset = static_cast<double>(night.windowOnsetNs) * kSecondsPerNano;
        drawn.diaryWake = static_cast<double>(night.windowWakeNs) * kSecondsPerNano;
      }
      for (const analysis::Period& bout : night.sleepBouts) {
        drawn.asleep.emplace_back(static_cast<double>(bout.startNs) * kSecondsPerNano,
                                  static_cast<double>(bout.endNs) * kSecondsPerNano);
      }
      summary.nights.push_back(std::move(drawn));
    }
  }
  std::vector<std::uint8_t> picture = DrawDayPlot(summary, rows, request.picture, request.format);
  // The optional outputs are written after drawing, so an exception from any earlier step leaves
  // the caller's objects untouched.
  if (read != nullptr) *read = table;
  // Takes the same summary, rows and picture options as the drawing.
  if (layout != nullptr) *layout = LayOutDayPlot(summary, rows, request.picture);
  return picture;
}

}  // namespace varnstead::plot
