/*
 * Works out the calibration of a recording from its own still periods and decides whether the
 * result is good enough to use. FindStillWindows reads the samples, in one pass or in ranges on
 * several threads, and sums them into fixed time windows; finders of neighbouring ranges are
 * joined in order, so that a window cut by a range boundary is judged whole. FitCalibration then
 * selects the still windows and repeats Improve, which draws their calibrated means towards a
 * length of 1 g. CalibrationOfRecording ties this together: a calibration already given wins, a
 * fit that does not converge is an error, and a converged but poor fit gives way to the
 * calibration it started from.
 */
#include "analysis/calibration/autocalibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "analysis/common/analysis_error.hpp"
#include "analysis/common/summary_statistics.hpp"
#include "analysis/reading/ranges_in_order.hpp"
#include "analysis/time/time_text.hpp"
#include "format/raw_log.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

// Windows moving more than this against their own mean vector are dropped
// at once; the fit applies the real bound once the typical length is known.
constexpr double kCandidateStandardDeviation = 0.1;
constexpr char kAxisNames[] = "xyz";
// Windows carry their sums from one block to the next, so where the blocks are cut does not affect
// the result.
constexpr std::size_t kBlockSamples = 1 << 16;

double Length(const std::array<double, 3>& v) { return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

// Turns raw counts into g; the scale is in counts per g. With offset -20 and scale 500, a mean of
// 230 gives 0.5 g.
std::array<double, 3> Calibrated(const StillWindow& window, const Calibration& calibration) {
  std::array<double, 3> g;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    g[axis] = (window.mean[axis] - calibration.offset[axis]) / calibration.scale[axis];
  }
  return g;
}

// The parameter is a copy, since nth_element reorders it. An even count gives the upper of the two
// middle values, and an empty list is not allowed.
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
  // All shortfalls are collected before refusing, so that one message names each axis and
  // direction still lacking.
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
  // Only next is written in the loop. The lengths depend on all three axes, so reading a
  // half-updated calibration would make the result depend on the order of the axes.
  Calibration next = calibration;
  const auto n = static_cast<double>(windows.size());
  for (std::size_t axis = 0; axis < 3; ++axis) {
    double sumV = 0, sumU = 0, sumVV = 0, sumVU = 0;
    for (const StillWindow& window : windows) {
      const std::array<double, 3> g = Calibrated(window, calibration);
      const double length = Length(g);
      const double v = g[axis];
      // The target is the window's direction: (0.6, 0, 0.9) has length 1.08, so its x target is
      // 0.55. A zero vector has no direction and gives 0.
      const double u = length > 0 ? v / length : 0.0;
      sumV += v;
      sumU += u;
      sumVV += v * v;
      sumVU += v * u;
    }
    const double meanV = sumV / n, meanU = sumU / n;
    const double varianceV = sumVV / n - meanV * meanV;
    const double covariance = sumVU / n - meanV * meanU;
    // The negated form also catches NaN. A variance of 0 cannot be divided by, and a slope that is
    // not positive would give an infinite scale or one of the opposite sign.
    if (!(varianceV > 0) || !(covariance > 0)) {
      Refuse(std::string("the still windows do not vary along ") + kAxisNames[axis]);
    }
    // Least-squares slope; both terms were divided by n, which cancels out. Values 1.2 and -0.8
    // with targets 1 and -1 give slope 1 and intercept -0.2, which moves the offset up by a fifth
    // of the scale.
    const double slope = covariance / varianceV;
    const double intercept = meanU - slope * meanV;
    // g' = intercept + slope * (raw - offset) / scale = (raw - offset') / scale'
    next.scale[axis] = calibration.scale[axis] / slope;
    // Uses the scale set on the line before, so the two must stay in this order.
    next.offset[axis] = calibration.offset[axis] - intercept * next.scale[axis];
  }
  return next;
}

}  // namespace

// With kHold the first window to close is set aside as plain sums instead of being judged, because
// the range before may hold its earlier samples.
StillWindowFinder::StillWindowFinder(const AutocalibrationOptions& options, std::int64_t samplePeriodNs,
                                     FirstWindow first)
    : options_(options), holding_(first == FirstWindow::kHold) {
  if (options.windowNs <= 0 || samplePeriodNs <= 0) {
    throw AnalysisError(ErrorKind::kBadArgument, "the window and the sample period must be positive");
  }
  // Rounded up, and at least 2 so that the n - 1 in CloseWindow is not zero. A 10 s window with 20
  // ms samples and a coverage of 0.5 needs 250.
  leastSamples_ = static_cast<std::uint32_t>(
      std::max(2.0, std::ceil(options.leastCoverage * static_cast<double>(options.windowNs) /
                              static_cast<double>(samplePeriodNs))));
}

void StillWindowFinder::Add(const SampleBlock& block) {
  const std::size_t count = block.Size();
  for (std::size_t first = 0; first < count;) {
    const std::int64_t time = block.timeNs[first];
    // The start is tested as well as the end, so a time that goes back opens a new window rather
    // than joining a later one.
    if (!open_ || time < window_.startNs || time >= endNs_) {
      Open(WindowSums{format::FloorDiv(time, options_.windowNs) * options_.windowNs});
    }
    // The samples that stay in this window, summed axis by axis in a loop
    // of their own, which the compiler runs on vector lanes (integer sums:
    // the order does not matter).
    std::size_t end = first + 1;
    while (end < count && block.timeNs[end] >= window_.startNs && block.timeNs[end] < endNs_) ++end;
    const std::span<const std::int16_t> axes[3] = {block.x, block.y, block.z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Totals of this run alone, in 64 bits because a 16-bit sample squared can reach 2^30. They
      // stay exact, so sums from separate ranges can be added without rounding.
      std::int64_t sum = 0, squares = 0;
      for (std::size_t i = first; i < end; ++i) {
        const std::int64_t value = axes[axis][i];
        sum += value;
        squares += value * value;
      }
      window_.sums[axis] += sum;
      window_.squares[axis] += squares;
    }
    window_.samples += static_cast<std::uint32_t>(end - first);
    // A run holds at least one sample, so the loop moves forward each time.
    first = end;
  }
}

// Closes the window in hand before replacing it. The new one may arrive empty from Add, or with
// sums already in it when ranges are joined.
void StillWindowFinder::Open(const WindowSums& window) {
  if (open_) CloseWindow();
  window_ = window;
  endNs_ = window.startNs + options_.windowNs;
  open_ = true;
}

// The samples of a window that the range before may have begun.
void StillWindowFinder::Continue(const WindowSums& window) {
  // The same start means the same window on the grid, and its sums are added to those here. Any
  // other start closes the window in hand and takes over the new one.
  if (!open_ || window.startNs != window_.startNs) return Open(window);
  window_.samples += window.samples;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    window_.sums[axis] += window.sums[axis];
    window_.squares[axis] += window.squares[axis];
  }
}

// Appends the finder of the next range in time; ranges must be joined in order. Say the window
// from 20 s is open here with 400 samples and the range held 600 for it: they become one window of
// 1000, judged once. A range that closed no window lay within a single one, which stays open for
// the range after it.
void StillWindowFinder::Join(const StillWindowFinder& range) {
  if (range.held_) {
    Continue(*range.held_);
    // The range went past its held window, so no later range adds to it and it can be judged now.
    // This finder must not be holding itself, or the window would be set aside again. Closing it
    // before the insert keeps the candidates in order.
    CloseWindow();
    candidates_.insert(candidates_.end(), range.candidates_.begin(), range.candidates_.end());
    examined_ += range.examined_;
    // The range's last window is carried over unjudged, as the next range may continue it.
    if (range.open_) Open(range.window_);
  } else if (range.open_) {
    Continue(range.window_);
  }
}

void StillWindowFinder::CloseWindow() {
  open_ = false;
  // Happens once per holding finder: the later windows of the range began inside it and are judged
  // straight away.
  if (holding_) {
    held_ = window_;
    holding_ = false;
    return;
  }
  // Too short a window is left out of the examined count as well.
  if (window_.samples < leastSamples_) return;
  StillWindow window;
  window.startNs = window_.startNs;
  window.samples = window_.samples;
  const auto n = static_cast<double>(window_.samples);
  double greatestDeviation = 0;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const auto sum = static_cast<double>(window_.sums[axis]);
    window.mean[axis] = sum / n;
    // The squared deviations from two totals: samples 2 and 6 give 40 - 64 / 2 = 8. Rounding may
    // take the difference just below 0, where the square root would be NaN.
    const double squaredDeviations = std::max(0.0, static_cast<double>(window_.squares[axis]) - sum * sum / n);
    window.standardDeviation[axis] = std::sqrt(squaredDeviations / (n - 1));
    greatestDeviation = std::max(greatestDeviation, window.standardDeviation[axis]);
  }
  ++examined_;
  // The worst axis is compared with the mean's length, both in raw counts, so this works before
  // any calibration is known. The comparison is strict, so a mean of zero length is not a
  // candidate.
  if (greatestDeviation < kCandidateStandardDeviation * Length(window.mean)) candidates_.push_back(window);
}

// To be called once all samples are in and all ranges joined; it judges the last window, which no
// later sample would close.
void StillWindowFinder::Finish() {
  if (open_) CloseWindow();
}

// Lengths of 1.03 and 0.99 g are off by 30 and 10 mg, and give 20 mg.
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
  // At rest the vector is gravity alone, so the typical length in counts stands for 1 g and gives
  // a starting scale where the options bring no calibration.
  const double typicalCounts = Median(lengths);
  report.initial = options.initial.value_or(Calibration::Uniform(0.0, typicalCounts));
  CheckCalibration(report.initial);
  // Still against the typical vector length, in the initial calibration's g.
  std::vector<double> calibratedLengths;
  for (const StillWindow& window : candidates) calibratedLengths.push_back(Length(Calibrated(window, report.initial)));
  // The stillness bound grows with this length, so an initial calibration whose scales are all
  // somewhat off does not make the test stricter or looser.
  const double typicalG = Median(calibratedLengths);
  for (const StillWindow& window : candidates) {
    bool still = true;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // The size of the scale is what counts; a negative one would give a negative quotient, which
      // passes any bound.
      still = still && window.standardDeviation[axis] / std::fabs(report.initial.scale[axis]) <
                           options.stillStandardDeviation * typicalG;
    }
    if (still) report.windows.push_back(window);
  }
  if (report.windows.size() < options.leastWindows) {
    Refuse("only " + std::to_string(report.windows.size()) + " still 10 s windows, at least " +
           std::to_string(options.leastWindows) + " are needed");
  }
  // Outside the range of -1 to 1 that a direction can take, so the first window sets both.
  report.lowestG = {1e300, 1e300, 1e300};
  report.highestG = {-1e300, -1e300, -1e300};
  for (const StillWindow& window : report.windows) {
    const std::array<double, 3> g = Calibrated(window, report.initial);
    const double length = Length(g);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Normalised to the window's own length, so the orientation check does not depend on the
      // overall scale being right yet.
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
      // An offset shift in counts becomes one in g, and a scale change is taken as a fraction,
      // which lets one tolerance cover both. With a scale of 500, a shift of 5 counts is a change
      // of 0.01.
      change = std::max(change, std::fabs(next.offset[axis] - calibration.offset[axis]) / std::fabs(next.scale[axis]));
      change = std::max(change, std::fabs(next.scale[axis] / calibration.scale[axis] - 1.0));
    }
    calibration = next;
    // Tested after the step has been taken over, so the last improvement is kept. Running out of
    // iterations leaves converged unset, and CalibrationOfRecording refuses such a fit.
    if (change < options.tolerance) {
      report.converged = true;
      break;
    }
  }
  // Needed when the loop runs out: a limit of 100 leaves the counter at 101.
  report.iterations = std::min(report.iterations, options.mostIterations);
  report.calibration = calibration;
  // Measured on the same windows as the error before, so that the two can be compared.
  report.errorAfterMg = CalibrationErrorMg(report.windows, calibration);
  return report;
}

StillWindowFinder FindStillWindows(std::vector<std::string> logs, const AutocalibrationOptions& options,
                                   ReaderOptions reader, RecordingInfo* read) {
  reader.timeScanThreads = std::max(options.threads, 1u);
  SampleReader samples(logs, reader);
  StillWindowFinder finder(options, samples.SamplePeriodNs());
  std::uint64_t first = 0;  // the records read in ranges: the whole recording's, or a time range's without a gap
  // With one thread this stays 0, which leads to the single read below.
  std::uint64_t records = options.threads > 1 ? samples.SampleCountBound() / format::kSamplesPerRecord : 0;
  if (const std::optional<RecordSpan> span = samples.RecordsOfTimeRange(); span && span->regular && records > 0) {
    first = span->first;
    // From here on records is the end of the span rather than a count; the number to read is
    // records - first.
    records = span->end;
  }
  // At least 1, since it is a divisor.
  const std::uint64_t perRange = std::max<std::uint32_t>(options.recordsPerRange, 1);
  RecordingInfo whole = samples.Info();
  GapList gaps;
  if (records - first <= perRange) {
    samples.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) { finder.Add(block); });
    whole = samples.Info();
  } else {
    // Ranges read on the threads, joined here in order.
    reader.usualIntervalNs = samples.RecordIntervalNs();
    // Rounded up, so the last range may be shorter: 2500 records in ranges of 1000 make three, the
    // last of 500.
    const std::size_t rangeCount = static_cast<std::size_t>((records - first + perRange - 1) / perRange);
    // One slot per range in both lists, so the threads write to different elements and need no
    // lock for them.
    std::vector<std::unique_ptr<StillWindowFinder>> done(rangeCount);
    std::vector<RecordingInfo> infos(rangeCount);
    bool timeWentBack = false, delivered = false;
    std::int64_t lastNs = 0;
    // Runs on the threads, with its own reader and finder and a copy of the options. It does not
    // call Finish on the finder: that would judge the range's last window without the samples the
    // next range may add.
    const auto readRange = [&](std::size_t k) {
      ReaderOptions part = reader;
      part.firstRecord = first + k * perRange;
      part.endRecord = std::min<std::uint64_t>(records, first + (k + 1) * perRange);
      SampleReader range(logs, std::move(part));
      auto found = std::make_unique<StillWindowFinder>(options, range.SamplePeriodNs(),
                                                       StillWindowFinder::FirstWindow::kHold);
      range.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) { found->Add(block); });
      infos[k] = range.Info();
      done[k] = std::move(found);
    };
    // Depends on being called in rising order of k, as the finder's open window and lastNs both
    // belong to the ranges already joined.
    const auto join = [&](std::size_t k) {
      const RecordingInfo& info = infos[k];
      // The delivered flag keeps the first range from being compared with the initial lastNs of 0.
      // Equal times count as going back: a range ending at 5000 followed by one starting at 5000
      // sets the flag. Ranges without samples are passed over.
      timeWentBack = timeWentBack || info.setAside.clockBack > 0 || (delivered && info.samples > 0 && info.firstNs <= lastNs);
      if (info.samples > 0) {
        delivered = true;
        lastNs = info.lastNs;
      }
      finder.Join(*done[k]);
      // Frees the range's candidates once they are copied, so that joined ranges do not pile up in
      // memory.
      done[k].reset();
      JoinRangeInfo(whole, gaps, info);
    };
    ReadRangesInOrder(rangeCount, options.threads, readRange, join);
    gaps.WriteInto(whole);
    // Where the clock went back, a range read on its own cannot know which
    // of its samples come no later than those before it (a step back shows
    // as samples set aside in a range, or as a range starting no later than
    // the one before ended): read it all at once then (rare, and no slower
    // than one thread).
    if (timeWentBack) {
      // Starts from an empty finder; otherwise the samples of the joined ranges would be counted
      // twice.
      finder = StillWindowFinder(options, samples.SamplePeriodNs());
      samples.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) { finder.Add(block); });
      whole = samples.Info();
    }
  }
  if (read != nullptr) *read = std::move(whole);
  // All three ways of reading end here with the last window still open, and this judges it.
  finder.Finish();
  return finder;
}

AutocalibrationReport Autocalibrate(std::vector<std::string> logs, const AutocalibrationOptions& options,
                                    ReaderOptions reader) {
  RecordingInfo read;
  const StillWindowFinder finder = FindStillWindows(std::move(logs), options, std::move(reader), &read);
  AutocalibrationReport report = FitCalibration(finder.Candidates(), options);
  report.windowsExamined = finder.WindowsExamined();
  report.read = std::move(read);
  return report;
}

std::string AutocalibrationJson(const AutocalibrationReport& report) {
  TimeFormatter formatter(TimeStyle::kIso);
  // The ordered kind of JSON object writes its keys in the order given here; the library's default
  // kind sorts them.
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();
  for (const StillWindow& window : report.windows) {
    windows.push_back(nlohmann::ordered_json{
        {"start", formatter.Text(window.startNs)}, {"samples", window.samples}, {"mean", window.mean}});
  }
  const nlohmann::ordered_json extra = {
      {"error_before_mg", report.errorBeforeMg},
      {"error_after_mg", report.errorAfterMg},
      {"iterations", report.iterations},
      {"converged", report.converged},
      {"initial", {{"offset", report.initial.offset}, {"scale", report.initial.scale}}},
      {"windows_examined", report.windowsExamined},
      {"windows_used", report.windows.size()},
      {"windows", std::move(windows)},
  };
  return CalibrationJson(report.calibration, extra);
}

// The error after is held first against a fixed bound, then against the error before plus a
// margin. Negated comparisons mean that a NaN error also yields a reason.
std::string WhyFitNotUsed(const AutocalibrationReport& report) {
  char why[128];
  if (!(report.errorAfterMg < kMostUsefulFitErrorMg)) {
    std::snprintf(why, sizeof why, "fit error %.1f mg after", report.errorAfterMg);
  } else if (!(report.errorAfterMg < report.errorBeforeMg + kFitErrorResolutionMg)) {
    std::snprintf(why, sizeof why, "fit error %.2f mg after, not below %.2f mg before", report.errorAfterMg,
                  report.errorBeforeMg);
  } else {
    return "";
  }
  return why;
}

std::string FitNotUsedMessage(const std::string& whyNotUsed) {
  return "the calibration from the data is not used (" + whyNotUsed + "; a fit is kept only when its error after is under " +
         FormatDouble(kMostUsefulFitErrorMg) + " mg and below the error before)";
}

CalibrationUsed CalibrationOfRecording(const std::vector<std::string>& logs,
                                       const std::optional<CalibrationUsed>& given, unsigned threads,
                                       const ReaderOptions& range, std::optional<AutocalibrationReport>* fit) {
  // Nothing is read in this case, and fit is left as the caller passed it.
  if (given) return *given;
  AutocalibrationOptions options;
  options.threads = threads;
  AutocalibrationReport report = Autocalibrate(logs, options, range);
  // A fit still changing at the last iteration is an error here, while one that settled on a poor
  // result is handled by UseOfFit, which falls back without throwing.
  if (!report.converged) {
    char errors[96];
    std::snprintf(errors, sizeof errors, " (error %.2f mg before, %.2f mg after)", report.errorBeforeMg,
                  report.errorAfterMg);
    throw AnalysisError(ErrorKind::kCannotCalibrate, "the calibration from the data did not converge in " +
                                                         std::to_string(report.iterations) + " iterations" + errors +
                                                         ", so it is not used");
  }
  // Must come before the move below, which empties the report.
  const CalibrationUsed used = UseOfFit(report);
  if (fit != nullptr) *fit = std::move(report);
  return used;
}

// No fit took place, so only the source is filled in the account.
CalibrationUsed UseOfGiven(const Calibration& calibration, CalibrationSource source) {
  CalibrationUsed used{calibration, {}};
  used.account.source = source;
  return used;
}

// The account keeps both errors even when the fit is turned down, so that the decision can be
// explained later.
CalibrationUsed UseOfFit(const AutocalibrationReport& report) {
  CalibrationUsed used;
  CalibrationAccount& account = used.account;
  account.whyNotUsed = WhyFitNotUsed(report);
  account.source = account.whyNotUsed.empty() ? CalibrationSource::kData : CalibrationSource::kNone;
  account.errorBeforeMg = report.errorBeforeMg;
  account.errorAfterMg = report.errorAfterMg;
  account.converged = report.converged;
  // Falls back on the calibration the fit began from, in step with the source set above.
  used.calibration = account.whyNotUsed.empty() ? report.calibration : report.initial;
  return used;
}

}  // namespace varnstead::analysis
