// Calibration from the data itself, so that no device sheet is needed. A
// device at rest measures gravity alone, 1 g whatever its orientation; so the
// still windows of a recording (non-overlapping 10 s windows, aligned to UTC
// multiples of 10 s, whose per-axis standard deviation is under 13 mg of the
// typical vector length) have mean vectors that a good calibration puts on
// the unit sphere. The fit moves each window's calibrated mean to the nearest
// point of the sphere, fits per axis the offset and scale that best map the
// means onto those points (least squares), and repeats until nothing moves.
//
// It needs the still windows to cover enough orientations: every axis must
// point at least 0.3 g up and 0.3 g down in some window, else the offset and
// scale of that axis cannot be told apart and the fit refuses.
#ifndef VARNSTEAD_ANALYSIS_CALIBRATION_AUTOCALIBRATION_HPP
#define VARNSTEAD_ANALYSIS_CALIBRATION_AUTOCALIBRATION_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/reading/recording_account.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

struct AutocalibrationOptions {
  std::int64_t windowNs = 10 * kNanosPerSecond;
  double stillStandardDeviation = 0.013;  // of the typical vector length (13 mg)
  double leastCoverage = 0.9;             // of the window's samples present
  double orientationG = 0.3;              // each axis must reach +-this in some window
  std::size_t leastWindows = 10;
  int mostIterations = 1000;
  double tolerance = 1e-10;  // on the change of offset (in g) and of scale (relative)
  // Where the fit starts, and the calibration whose error "before" is
  // reported. Without one: offset 0 and, on every axis, the median length of
  // the still windows' mean vectors in counts as the scale. Counts that
  // centre far from 0 need the device's nominal offset and scale here.
  std::optional<Calibration> initial;
  // Autocalibrate reads ranges of this many records on up to this many
  // threads at once (1: no thread started), finding the windows of one
  // thread, bit for bit.
  unsigned threads = 1;
  std::uint32_t recordsPerRange = 1 << 17;
};

// A 10 s window, in counts.
struct StillWindow {
  std::int64_t startNs = 0;
  std::uint32_t samples = 0;
  std::array<double, 3> mean{};
  std::array<double, 3> standardDeviation{};
};

// The integer sums of the samples of one window, so that a window whose
// samples two ranges of records share joins exactly.
struct WindowSums {
  std::int64_t startNs = 0;
  std::uint32_t samples = 0;
  std::array<std::int64_t, 3> sums{}, squares{};
};

// Collects the windows that may be still, block by block: sums in integers,
// then one mean and standard deviation per window that holds enough samples
// and moves little against its own mean vector. Keeps only those, a few
// dozen bytes per window. A window lasts while the samples' times stay in
// it; the first time outside it closes it.
class StillWindowFinder {
 public:
  enum class FirstWindow { kJudge, kHold };

  // With FirstWindow::kHold, the finder reads one range of records among
  // several: its first window may go on in the range before, its last in
  // the range after, so both are held as sums for Join instead of judged.
  StillWindowFinder(const AutocalibrationOptions& options, std::int64_t samplePeriodNs,
                    FirstWindow first = FirstWindow::kJudge);
  void Add(const SampleBlock& block);
  // Takes on the windows of the next range of records (read by a finder
  // that held its first window), as if its samples came now.
  void Join(const StillWindowFinder& range);
  void Finish();
  const std::vector<StillWindow>& Candidates() const noexcept { return candidates_; }
  std::size_t WindowsExamined() const noexcept { return examined_; }

 private:
  void Open(const WindowSums& window);
  void Continue(const WindowSums& window);
  void CloseWindow();

  AutocalibrationOptions options_;
  std::uint32_t leastSamples_;
  bool holding_;  // the first window to close is held, not judged
  bool open_ = false;
  WindowSums window_;
  std::int64_t endNs_ = 0;
  std::optional<WindowSums> held_;  // the first window, closed but not judged
  std::vector<StillWindow> candidates_;
  std::size_t examined_ = 0;
};

struct AutocalibrationReport {
  Calibration calibration;  // the fit
  Calibration initial;      // where it started
  std::vector<StillWindow> windows;  // the still windows used
  std::size_t windowsExamined = 0;   // 10 s windows with enough samples
  double errorBeforeMg = 0;          // mean | |a| - 1 g | of the windows, initial calibration
  double errorAfterMg = 0;           // the same with the fit
  int iterations = 0;
  // The last step moved the calibration by less than the tolerance; a fit
  // that ran out of iterations is not one to use (the windows leave some
  // axis's offset and scale loosely tied).
  bool converged = false;
  RecordingInfo read;  // what the reader gave of the recording, for the same account the epochs give
  // Per axis, the lowest and highest value the windows reach (in g, initial
  // calibration, as directions on the unit sphere).
  std::array<double, 3> lowestG{}, highestG{};
};

// Fits the calibration to candidate windows (from a StillWindowFinder).
// Throws AnalysisError kCannotCalibrate, naming what is missing, when fewer
// than leastWindows are still or they miss an orientation.
AutocalibrationReport FitCalibration(const std::vector<StillWindow>& candidates,
                                     const AutocalibrationOptions& options);

// Reads the recording (its logs in order) once for its still windows,
// in ranges on options.threads threads when there are more records than
// one range holds; Finish has been called. read, when given, receives what
// the reader gave of the recording (samples, extent, gaps), as one read of
// the whole gives it.
StillWindowFinder FindStillWindows(std::vector<std::string> logs, const AutocalibrationOptions& options,
                                   ReaderOptions reader = {}, RecordingInfo* read = nullptr);

// FindStillWindows, then FitCalibration.
AutocalibrationReport Autocalibrate(std::vector<std::string> logs, const AutocalibrationOptions& options = {},
                                    ReaderOptions reader = {});

// The calibration file with the report: offset and scale, the errors before
// and after in mg, the iterations, the initial calibration and the still
// windows used (start, samples and mean in counts).
std::string AutocalibrationJson(const AutocalibrationReport& report);

// A fit from the data (one that converged) is used only when it helps: its
// error after is under this, and below the error before. Otherwise the
// recording is read with the device's own scale, where the fit started.
// (A fit that did not converge is refused outright: see converged.)
inline constexpr double kMostUsefulFitErrorMg = 10;
// A fit above the error before by less than this still counts as below it:
// a device true to its scale starts within a hundredth of a mg of the fit,
// on either side of it, and loses nothing by the fit.
inline constexpr double kFitErrorResolutionMg = 0.01;

// Why the fit is not to be used ("" when it helps): "fit error 46.5 mg
// after", "fit error 4.20 mg after, not below 4.10 mg before".
std::string WhyFitNotUsed(const AutocalibrationReport& report);
// What a warning or refusal says of a fit not used: "the calibration from
// the data is not used (fit error 46.5 mg after; a fit is kept only when its
// error after is under 10 mg and below the error before)".
std::string FitNotUsedMessage(const std::string& whyNotUsed);

// The calibration a reading uses, and its account.
struct CalibrationUsed {
  Calibration calibration;
  CalibrationAccount account;
};
// One given by the caller, from a file or as the device's one offset and scale.
CalibrationUsed UseOfGiven(const Calibration& calibration, CalibrationSource source);
// The fit when it helps (from the data), else where it started (none).
CalibrationUsed UseOfFit(const AutocalibrationReport& report);

// The calibration a reading of the recording uses: the one given, else the
// fit to its still periods (read on up to `threads` threads) as UseOfFit
// takes it; fit, when given, receives the fit's report. Throws AnalysisError
// kCannotCalibrate as Autocalibrate does, and for a fit that did not
// converge.
CalibrationUsed CalibrationOfRecording(const std::vector<std::string>& logs,
                                       const std::optional<CalibrationUsed>& given, unsigned threads,
                                       const ReaderOptions& range = {},
                                       std::optional<AutocalibrationReport>* fit = nullptr);

// Mean | |(m - offset) / scale| - 1 | over the windows' means, in mg.
double CalibrationErrorMg(const std::vector<StillWindow>& windows, const Calibration& calibration);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_CALIBRATION_AUTOCALIBRATION_HPP
