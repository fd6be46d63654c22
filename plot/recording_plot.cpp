#include "plot/recording_plot.hpp"

#include "analysis/analysis_error.hpp"
#include "analysis/epochs.hpp"

namespace varnstead::plot {

std::vector<std::uint8_t> PlotRecording(const RecordingPlotRequest& request, analysis::EpochTable* read) {
  constexpr double kSecondsPerNano = 1.0 / analysis::kNanosPerSecond;
  DayRows rows(TraceColumns(request.picture.width), request.picture.utcOffsetSeconds);
  const double epochSeconds = static_cast<double>(request.epochNs) * kSecondsPerNano;
  const bool enmo = request.measure == Measure::kEnmo;
  analysis::EpochOptions options;
  options.lengthNs = request.epochNs;
  const analysis::EpochTable table = analysis::SummarizeEpochs(
      request.logs, request.calibration, options, request.range, [&](const analysis::Epoch& epoch) {
        rows.Add({static_cast<double>(epoch.startNs) * kSecondsPerNano, enmo ? epoch.enmoMg : epoch.madMg,
                  epoch.coverage, epoch.still, epoch.nonwear},
                 epochSeconds);
      });
  if (table.info.samples == 0) {
    throw analysis::AnalysisError(analysis::ErrorKind::kUnusableData,
                                  request.name + ": the recording holds no samples");
  }
  RecordingSummary summary;
  summary.name = request.name;
  summary.measureName = enmo ? "ENMO" : "MAD";
  summary.start = static_cast<double>(table.info.firstNs) * kSecondsPerNano;
  // The last sample lasts one sample period: ten to a record step.
  summary.end = static_cast<double>(table.info.lastNs + table.info.recordIntervalNs / 10) * kSecondsPerNano;
  summary.samples = table.info.samples;
  summary.calibration = request.calibrationText;
  std::vector<std::uint8_t> picture = DrawDayPlot(summary, rows, request.picture, request.format);
  if (read != nullptr) *read = table;
  return picture;
}

}  // namespace varnstead::plot
