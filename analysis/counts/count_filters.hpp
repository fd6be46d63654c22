// Activity counts from acceleration in g, as Neishabouri et al. (2022,
// Scientific Reports 12:16860) define them: the samples brought to 30 Hz,
// rounded to 3 decimals, band-passed, scaled to the counts' units, cut by
// the dead band, brought to 10 Hz; an epoch's count is the sum of its 10 Hz
// values. Everything in double precision: single precision changes most
// minute counts.
//
// The three axes are filtered side by side in lanes of the same scalar
// operations, so each axis's values are those of a filter of its own, bit
// for bit, whatever the lanes are compiled to.
#ifndef VARNSTEAD_ANALYSIS_COUNTS_COUNT_FILTERS_HPP
#define VARNSTEAD_ANALYSIS_COUNTS_COUNT_FILTERS_HPP

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace varnstead::analysis {

// The published constants, in one table.
struct CountConstants {
  // The 30 Hz band-pass, 7th order, as b0..b7 and a0..a7 (a0 = 1).
  static constexpr std::array<double, 8> kBandPassB = {
      -0.009341062898525, -0.025470289659360, -0.004235264826105, 0.044152415456420,
      0.036493718347760,  -0.011893961934740, -0.022917390623150, -0.006788163862310};
  static constexpr std::array<double, 8> kBandPassA = {
      1.00000000000000000000, -3.63367395910957000000, 5.03689812757486000000, -3.09612247819666000000,
      0.50620507633883000000, 0.32421701566682000000,  -0.15685485875559000000, 0.01949130205890000000};
  // (3 / 4096) / (2.6 / 256) * 237.5: the band-passed g in count units.
  static constexpr double kPublishedGain = 17.127404;
  // The value the device's firmware is said to use.
  static constexpr double kFirmwareGain = 17.128125;
  // |value| below this is no movement; above the ceiling it is held there.
  static constexpr double kDeadBand = 4;
  static constexpr double kCeiling = 128;
  static constexpr int kFilterRateHz = 30;
  static constexpr int kCountRateHz = 10;
};

constexpr int kCountAxes = 3;
using AxisCounts = std::array<std::int64_t, kCountAxes>;

// How a rate is brought to 30 Hz by the published method: `up` - 1 zeros
// after each sample (the sample scaled by `up`, so that the level stays),
// the first-order low-pass at the original rate's Nyquist frequency where
// zeros were inserted, then every `down`-th sample from the first.
struct ResamplePlan {
  int rateHz = 30;
  int up = 1;
  int down = 1;
  bool lowPass = false;
};

// The rates the published method defines here: 30 .. 100 Hz in steps of
// 10 Hz. Empty for any other.
std::optional<ResamplePlan> PublishedResamplePlan(int rateHz);
// "30, 40, 50, 60, 70, 80, 90, 100 Hz", for messages.
const char* PublishedRatesText();

// The counts of one stretch of 30 Hz values (g, rounded to 3 decimals) of
// the three axes: the band-pass starts in the state a constant signal at the
// first value would have left it in, so that a still device gives 0 from
// its first sample.
class ThirtyHzCounts {
 public:
  explicit ThirtyHzCounts(double gain);

  // Takes the next 30 Hz value of each axis (lane 3 unused); true when it
  // completes a 10 Hz value, then in tenHz.
  bool Add(const std::array<double, 4>& values, AxisCounts& tenHz);
  // A 10 Hz value completed by the index-th value of a run.
  struct Completed {
    std::size_t index;
    AxisCounts counts;
  };
  // Takes the next n values, as n calls of Add would, the filter's state
  // held in registers through them.
  void AddRun(const std::array<double, 4>* values, std::size_t n, std::vector<Completed>& done);
  // The same for one axis alone, in a counter that takes only that axis
  // (so that each axis may be counted on a thread of its own): the counts
  // of the 10 Hz values completed, and where in the run each was completed.
  void AddAxisRun(int axis, const std::array<double, 4>* values, std::size_t n, std::vector<std::int64_t>& counts,
                  std::vector<std::size_t>* completing);
  // 30 Hz values taken so far.
  std::uint64_t Taken() const noexcept { return taken_; }

  // The published rounding of the resampled values: to 3 decimals, halves
  // to even. Below 2^51 in magnitude, adding and taking away 1.5 * 2^52
  // leaves the nearest integer, halves to even, as nearbyint gives it in
  // the default rounding mode, without a call per value.
  static double RoundToMilli(double value) {
    const double milli = value * 1000.0;
    constexpr double kMagic = 6755399441055744.0;
    if (!(std::fabs(milli) < 2251799813685248.0)) return std::nearbyint(milli) / 1000.0;
    return ((milli + kMagic) - kMagic) / 1000.0;
  }

 private:
  static constexpr std::size_t kOrder = CountConstants::kBandPassB.size() - 1;
  using Lanes = std::array<double, 4>;

  // The filter of one axis over the run: the counts of each 10 Hz value
  // completed, and where it was completed.
  void Pass(int axis, const std::array<double, 4>* values, std::size_t n, std::vector<std::int64_t>& counts,
            std::vector<std::size_t>* completing);

  double gain_;
  std::array<Lanes, kOrder> state_{};
  Lanes sum3_{};  // the dead-banded values of the 10 Hz value being made
  std::uint64_t taken_ = 0;
};

// One stretch of samples at a rate the published method defines brought to
// 30 Hz as it brings them, rounded to 3 decimals. The low-pass forgets its
// start within a few samples, to the bit, so a stretch may be taken up from
// any sample once SameState says so.
class ThirtyHzResampler {
 public:
  explicit ThirtyHzResampler(const ResamplePlan& plan);

  // Takes the next sample (g) of each axis (lane 3 unused); true when it
  // gives a 30 Hz value (never more than one: no rate is below 30 Hz), then
  // in thirty.
  bool Add(const std::array<double, 4>& sample, std::array<double, 4>& thirty);
  // Whether the next samples give the same values here as in other.
  bool SameState(const ThirtyHzResampler& other) const noexcept;

 private:
  static constexpr int kSteadyPeriods = 200;
  ResamplePlan plan_;
  double a_ = 0, b_ = 0;  // the low-pass: y[n] = a (u[n] + u[n-1]) - b y[n-1]
  double steadyOutput_ = 0, steadyInput_ = 0;  // its state before a sample, per unit of a constant input
  bool started_ = false;
  std::array<double, 4> input_{}, output_{};  // u[n-1], y[n-1]
  int untilKept_ = 0;                          // values at the raised rate before the next one kept
};

// The 10 Hz values of one stretch of samples at a rate the published method
// defines, made as it makes them.
class PublishedStretchCounts {
 public:
  PublishedStretchCounts(const ResamplePlan& plan, double gain) : resampler_(plan), counts_(gain) {}

  // Takes the next sample (g) of each axis; the 10 Hz value it completes,
  // if any, goes to tenHz. The k-th value's first sample is, counted from
  // the stretch's first, k * rate / 10.
  void Add(double x, double y, double z, std::vector<AxisCounts>& tenHz) {
    std::array<double, 4> thirty;
    AxisCounts done;
    if (resampler_.Add({x, y, z, 0.0}, thirty) && counts_.Add(thirty, done)) tenHz.push_back(done);
  }

 private:
  ThirtyHzResampler resampler_;
  ThirtyHzCounts counts_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COUNTS_COUNT_FILTERS_HPP
