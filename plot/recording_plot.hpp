// The day plot of a recording as the analysis reads it: its epochs, with a
// given calibration, gathered into day rows as they come (never the whole
// recording in memory), its extent and sample count for the title, and its
// nights (sleep.hpp) from a second reading for the arm's angle.
#ifndef VARNSTEAD_PLOT_RECORDING_PLOT_HPP
#define VARNSTEAD_PLOT_RECORDING_PLOT_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/nights/sleep_diary.hpp"
#include "analysis/reading/samples.hpp"
#include "plot/day_plot.hpp"

namespace varnstead::plot {

enum class Measure { kEnmo, kMad };

struct RecordingPlotRequest {
  std::string name;               // the log or folder, as the person named it (for messages)
  std::string title;              // the recording as the picture names it; empty: name
  std::vector<std::string> logs;  // its logs, in order
  analysis::ReaderOptions range;  // the part of the recording drawn
  unsigned threads = 1;           // read in ranges on up to this many (the whole recording only)
  analysis::Calibration calibration;
  std::string calibrationText;  // how the calibration was found, for the title block
  Measure measure = Measure::kEnmo;
  std::int64_t epochNs = 60 * analysis::kNanosPerSecond;
  DayPlotOptions picture;
  bool nights = true;  // each judged night's window and sleep, found in the picture's zone
  analysis::NightOptions nightOptions;
  // A sleep diary, whose row named diaryName gives the windows of its nights.
  const analysis::SleepDiary* diary = nullptr;
  std::string diaryName;
  PictureFormat format = PictureFormat::Png;
};

// The picture's bytes, and in read (when given) what the reader gave of the
// recording and the non-wear periods, for the same account the epochs give;
// in layout (when given) where the picture put things.
// Throws AnalysisError as the analysis does when the recording cannot be read
// (kUnusableData also when it holds no samples), and what DrawDayPlot throws.
std::vector<std::uint8_t> PlotRecording(const RecordingPlotRequest& request, analysis::EpochTable* read = nullptr,
                                        DayPlotLayout* layout = nullptr);

}  // namespace varnstead::plot

#endif  // VARNSTEAD_PLOT_RECORDING_PLOT_HPP
