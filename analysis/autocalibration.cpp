/*
 * Fits a per-axis offset and scale to raw acceleration samples from the recording itself, on the
 * principle that a sensor at rest measures a vector 1 g long. StillWindowFinder sums the samples
 * over fixed time windows and keeps those that vary little; FitCalibration narrows these down,
 * checks that they point in enough directions and repeats Improve until the calibration settles.
 * The finder needs its Finish call after the last block, before its candidates are read, or the
 * window still open is lost. Data that cannot support a fit ends in an error thrown by Refuse.
 */
#include "analysis/autocalibration.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/analysis_error.hpp"
#include "analysis/summary_statistics.hpp"
#include "format/utc_time.hpp"
#include "analysis/time_text.hpp"

namespace varnstead::analysis {
namespace {

// Windows moving more than this against their own mean vector are dropped
// at once; the fit applies the real bound once the typical length is known.
constexpr double kCandidateStandardDeviation = 0.1;
constexpr char kAxisNames[] = "xyz";

// Used on vectors in raw counts as well as in g; the result is in the unit of its argument.
double Length(const std::array<double, 3>& v) { return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

// The scale is in counts per g: with offset 10 and scale 256, a mean of 266 gives 1 g. A scale of
// 0 would divide by zero.
std::array<double, 3> Calibrated(const StillWindow& window, const Calibration& calibration) {
  std::array<double, 3> g;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    g[axis] = (window.mean[axis] - calibration.offset[axis]) / calibration.scale[axis];
  }
  return g;
}

// Takes a copy because nth_element reorders what it is given. Of an even count it returns the
// upper middle value, so 1, 2, 3, 4 give 3. The list must not be empty.
double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

[[noreturn]] void Refuse(const std::string& why) {
  throw AnalysisError(ErrorKind::kCannotCalibrate, "cannot calibrate from the data: " + why);
}

std::string TwoDecimals(double g) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", g);
  return text;
}

// Every axis must be seen pointing up and down by some still window, or its
// offset and scale cannot be told apart.
void CheckOrientations(const AutocalibrationReport& report, double orientationG) {
  // Gathers the shortfalls of all three axes, so that one message tells the user which positions
  // are lacking.
  std::string missing;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::string name(1, kAxisNames[axis]);
    if (report.highestG[axis] < orientationG) {
      missing += "; " + name + " never points up by " + TwoDecimals(orientationG) + " g (highest " +
                 TwoDecimals(report.highestG[axis]) + " g)";
    }
    if (report.lowestG[axis] > -orientationG) {
      missing += "; " + name + " never points down by " + TwoDecimals(orientationG) + " g (lowest " +
                 TwoDecimals(report.lowestG[axis]) + " g)";
    }
  }
  if (!missing.empty()) {
    Refuse("the " + std::to_string(report.windows.size()) +
           " still windows do not cover enough orientations" + missing);
  }
}

// One step: each window's calibrated mean moves to the nearest point of the
// unit sphere, and per axis a line maps the calibrated values onto those
// points; the calibration absorbs the line.
Calibration Improve(const std::vector<StillWindow>& windows, const Calibration& calibration) {
  // The loop reads the calibration passed in and writes only to next, so an axis already updated
  // does not alter the lengths worked out for the later ones.
  Calibration next = calibration;
  const auto n = static_cast<double>(windows.size());
  for (std::size_t axis = 0; axis < 3; ++axis) {
    double sumV = 0, sumU = 0, sumVV = 0, sumVU = 0;
    for (const StillWindow& window : windows) {
      const std::array<double, 3> g = Calibrated(window, calibration);
      const double length = Length(g);
      const double v = g[axis];
      // Dividing by the length gives the nearest point of the sphere: (0, 0, 1.25) goes to (0, 0,
      // 1). A zero vector has no direction and counts as 0.
      const double u = length > 0 ? v / length : 0.0;
      sumV += v;
      sumU += u;
      sumVV += v * v;
      sumVU += v * u;
    }
    const double meanV = sumV / n, meanU = sumU / n;
    const double varianceV = sumVV / n - meanV * meanV;
    const double covariance = sumVU / n - meanV * meanU;
    // Written as negated comparisons so that NaN is refused too. No variance would divide by zero
    // below, and a covariance of zero or less would make the new scale infinite or turn its sign.
    if (!(varianceV > 0) || !(covariance > 0)) {
      Refuse(std::string("the still windows do not vary along ") + kAxisNames[axis]);
    }
    // The least-squares line from v to u. Values 1.1 and -0.9 with targets 1 and -1 give slope 1
    // and intercept -0.1; at a scale of 256 the offset then rises by 25.6 counts.
    const double slope = covariance / varianceV;
    const double intercept = meanU - slope * meanV;
    // g' = intercept + slope * (raw - offset) / scale = (raw - offset') / scale'
    next.scale[axis] = calibration.scale[axis] / slope;
    // Needs the new scale, so it must follow the line above: the new offset is the raw value at
    // which the line gives 0.
    next.offset[axis] = calibration.offset[axis] - intercept * next.scale[axis];
  }
  return next;
}

}  // namespace

StillWindowFinder::StillWindowFinder(const AutocalibrationOptions& options, std::int64_t samplePeriodNs)
    : options_(options) {
  // Both values are divisors later on, the period just below and the window length in Add.
  if (options.windowNs <= 0 || samplePeriodNs <= 0) {
    throw AnalysisError(ErrorKind::kBadArgument, "the window and the sample period must be positive");
  }
  // A 10 s window at a 10 ms period with a coverage of 0.5 needs 500 samples. At least two are
  // required, because CloseWindow divides by n - 1.
  leastSamples_ = static_cast<std::uint32_t>(
      std::max(2.0, std::ceil(options.leastCoverage * static_cast<double>(options.windowNs) /
                              static_cast<double>(samplePeriodNs))));
}

void StillWindowFinder::Add(const SampleBlock& block) {
  const std::size_t count = block.Size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t time = block.timeNs[i];
    // A time before the open window closes it as well, so a clock that steps back starts a new
    // window instead of adding to the wrong one.
    if (!open_ || time < startNs_ || time >= endNs_) {
      if (open_) CloseWindow();
      // Windows lie on a grid of multiples of their length, wherever the recording starts: with 10
      // s windows, 23.4 s falls in the one from 20 s to 30 s.
      startNs_ = format::FloorDiv(time, options_.windowNs) * options_.windowNs;
      endNs_ = startNs_ + options_.windowNs;
      open_ = true;
    }
    // Widened before multiplying: a 16-bit sample squared reaches 2^30, and a 32-bit total would
    // overflow after a few of them.
    const std::int64_t x = block.x[i], y = block.y[i], z = block.z[i];
    sums_[0] += x;
    sums_[1] += y;
    sums_[2] += z;
    squares_[0] += x * x;
    squares_[1] += y * y;
    squares_[2] += z * z;
    ++count_;
  }
}

void StillWindowFinder::CloseWindow() {
  open_ = false;
  // A window with too few samples is dropped without counting as examined, but its sums are still
  // cleared below for the next one.
  if (count_ >= leastSamples_) {
    StillWindow window;
    window.startNs = startNs_;
    window.samples = count_;
    const auto n = static_cast<double>(count_);
    double greatestDeviation = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const auto sum = static_cast<double>(sums_[axis]);
      window.mean[axis] = sum / n;
      // The sum of squares less sum * sum / n: samples 1 and 3 give 10 - 8 = 2. Rounding can leave
      // a tiny negative number, whose square root would be NaN, hence the lower bound of 0.
      const double squaredDeviations = std::max(0.0, static_cast<double>(squares_[axis]) - sum * sum / n);
      window.standardDeviation[axis] = std::sqrt(squaredDeviations / (n - 1));
      greatestDeviation = std::max(greatestDeviation, window.standardDeviation[axis]);
    }
    ++examined_;
    // Both sides are in raw counts, so no calibration is needed yet: a mean 256 counts long allows
    // less than 25.6 on the worst axis. A mean of zero length cannot pass.
    if (greatestDeviation < kCandidateStandardDeviation * Length(window.mean)) candidates_.push_back(window);
  }
  count_ = 0;
  sums_ = {};
  squares_ = {};
}

void StillWindowFinder::Finish() {
  if (open_) CloseWindow();
}

// The mean distance of the window lengths from 1 g: lengths 1.02 and 0.99 give 15 mg.
double CalibrationErrorMg(const std::vector<StillWindow>& windows, const Calibration& calibration) {
  if (windows.empty()) return 0;
  double sum = 0;
  for (const StillWindow& window : windows) sum += std::fabs(Length(Calibrated(window, calibration)) - 1.0);
  return sum / static_cast<double>(windows.size()) * 1000.0;
}

AutocalibrationReport FitCalibration(const std::vector<StillWindow>& candidates,
                                     const AutocalibrationOptions& options) {
  AutocalibrationReport report;
  if (candidates.empty()) Refuse("no 10 s window is still");
  std::vector<double> lengths;
  for (const StillWindow& window : candidates) lengths.push_back(Length(window.mean));
  // A still window measures gravity alone, so its length in counts approximates the counts per g.
  // The median keeps a few odd windows from shifting this starting scale.
  const double typicalCounts = Median(lengths);
  report.initial = options.initial.value_or(Calibration::Uniform(0.0, typicalCounts));
  CheckCalibration(report.initial);
  // Still against the typical vector length, in the initial calibration's g.
  std::vector<double> calibratedLengths;
  for (const StillWindow& window : candidates) calibratedLengths.push_back(Length(Calibrated(window, report.initial)));
  const double typicalG = Median(calibratedLengths);
  for (const StillWindow& window : candidates) {
    bool still = true;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // The deviation is converted to g by the scale's size alone; with a negative scale the
      // quotient would be negative and pass any bound.
      still = still && window.standardDeviation[axis] / std::fabs(report.initial.scale[axis]) <
                           options.stillStandardDeviation * typicalG;
    }
    if (still) report.windows.push_back(window);
  }
  if (report.windows.size() < options.leastWindows) {
    Refuse("only " + std::to_string(report.windows.size()) + " still 10 s windows, at least " +
           std::to_string(options.leastWindows) + " are needed");
  }
  // Directions lie between -1 and 1, so the first window replaces both starting values.
  report.lowestG = {1e300, 1e300, 1e300};
  report.highestG = {-1e300, -1e300, -1e300};
  for (const StillWindow& window : report.windows) {
    const std::array<double, 3> g = Calibrated(window, report.initial);
    const double length = Length(g);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double direction = length > 0 ? g[axis] / length : 0.0;
      report.lowestG[axis] = std::min(report.lowestG[axis], direction);
      report.highestG[axis] = std::max(report.highestG[axis], direction);
    }
  }
  CheckOrientations(report, options.orientationG);
  report.errorBeforeMg = CalibrationErrorMg(report.windows, report.initial);
  Calibration calibration = report.initial;
  for (report.iterations = 1; report.iterations <= options.mostIterations; ++report.iterations) {
    const Calibration next = Improve(report.windows, calibration);
    double change = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // The offset's move is expressed in g and the scale's as a fraction, so that one tolerance
      // serves both; the largest change of any axis decides.
      change = std::max(change, std::fabs(next.offset[axis] - calibration.offset[axis]) / std::fabs(next.scale[axis]));
      change = std::max(change, std::fabs(next.scale[axis] / calibration.scale[axis] - 1.0));
    }
    calibration = next;
    if (change < options.tolerance) break;
  }
  // A loop that runs out leaves the counter one too high: with a limit of 10 it ends at 11, and 10
  // is reported.
  report.iterations = std::min(report.iterations, options.mostIterations);
  report.calibration = calibration;
  report.errorAfterMg = CalibrationErrorMg(report.windows, calibration);
  return report;
}

AutocalibrationReport Autocalibrate(std::vector<std::string> logs, const AutocalibrationOptions& options,
                                    ReaderOptions reader) {
  SampleReader samples(std::move(logs), std::move(reader));
  StillWindowFinder finder(options, samples.SamplePeriodNs());
  samples.ForEachBlock(1 << 16, [&](const SampleBlock& block) { finder.Add(block); });
  finder.Finish();
  AutocalibrationReport report = FitCalibration(finder.Candidates(), options);
  // The fit sees only the candidates, so the number of windows examined has to come from the
  // finder.
  report.windowsExamined = finder.WindowsExamined();
  return report;
}

std::string AutocalibrationJson(const AutocalibrationReport& report) {
  const auto triple = [](const std::array<double, 3>& values) {
    std::string text = "[";  // appended to, not inserted before: GCC 12 warns on "[" + string
    text += FormatDouble(values[0]) + ", " + FormatDouble(values[1]) + ", " + FormatDouble(values[2]) + "]";
    return text;
  };
  std::string extra;
  extra += "\"error_before_mg\": " + FormatDouble(report.errorBeforeMg) + ",\n";
  extra += "  \"error_after_mg\": " + FormatDouble(report.errorAfterMg) + ",\n";
  extra += "  \"iterations\": " + std::to_string(report.iterations) + ",\n";
  extra += "  \"initial\": {\"offset\": " + triple(report.initial.offset) + ", \"scale\": " + triple(report.initial.scale) + "},\n";
  extra += "  \"windows_examined\": " + std::to_string(report.windowsExamined) + ",\n";
  extra += "  \"windows_used\": " + std::to_string(report.windows.size()) + ",\n";
  extra += "  \"windows\": [";
  TimeFormatter formatter(TimeStyle::kIso);
  for (std::size_t i = 0; i < report.windows.size(); ++i) {
    const StillWindow& window = report.windows[i];
    // The comma goes before each window but the first, as JSON allows none after the last.
    extra += i == 0 ? "\n" : ",\n";
    extra += "    {\"start\": \"" + formatter.Text(window.startNs) + "\", \"samples\": " +
             std::to_string(window.samples) + ", \"mean\": " + triple(window.mean) + "}";
  }
  extra += report.windows.empty() ? "]" : "\n  ]";
  return CalibrationJson(report.calibration, extra);
}

}  // namespace varnstead::analysis
