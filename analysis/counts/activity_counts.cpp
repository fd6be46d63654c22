#include "analysis/counts/activity_counts.hpp"

#include <cmath>
#include <deque>
#include <optional>

#include "analysis/common/analysis_error.hpp"
#include "analysis/resampling/resample.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::size_t kBlockSamples = 1 << 16;
constexpr std::int64_t kTenHzStepNs = kNanosPerSecond / CountConstants::kCountRateHz;
// Two 30 Hz grid points further apart than this are the two sides of a break.
constexpr std::int64_t kWidestThirtyHzStepNs = kNanosPerSecond / CountConstants::kFilterRateHz + 1;

std::int64_t FloorMod(std::int64_t value, std::int64_t divisor) {
  const std::int64_t rest = value % divisor;
  return rest < 0 ? rest + divisor : rest;
}

std::string RateText(std::int64_t samplePeriodNs) {
  const double rate = static_cast<double>(kNanosPerSecond) / static_cast<double>(samplePeriodNs);
  char text[32];
  std::snprintf(text, sizeof text, "%.4g Hz", rate);
  return text;
}

// The samples of each stretch at a rate the published method defines, made
// into 10 Hz values as it makes them; each value's time is that of its
// first sample.
void CountPublished(SampleReader& reader, const Calibration& calibration, const ResamplePlan& plan, double gain,
                    CountEpochs& epochs) {
  const CountsToG toG(calibration);
  std::array<std::vector<double>, kCountAxes> g;
  for (auto& axis : g) axis.resize(kBlockSamples);
  std::optional<PublishedStretchCounts> stretch;
  std::deque<std::int64_t> valueTimes;  // of the values begun and not yet done
  std::uint64_t inStretch = 0;
  std::vector<AxisCounts> done;
  const auto perValue = static_cast<std::uint64_t>(plan.rateHz / CountConstants::kCountRateHz);
  reader.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) {
    const std::span<const std::int16_t> raw[kCountAxes] = {block.x, block.y, block.z};
    for (int axis = 0; axis < kCountAxes; ++axis) toG.Convert(axis, raw[axis], g[static_cast<std::size_t>(axis)]);
    std::size_t nextGap = 0;
    for (std::size_t i = 0; i < block.Size(); ++i) {
      const std::uint64_t index = block.firstIndex + i;
      bool gap = false;
      while (nextGap < block.gaps.size() && block.gaps[nextGap].sampleIndex <= index) {
        gap = gap || block.gaps[nextGap].sampleIndex == index;
        ++nextGap;
      }
      if (gap || !stretch) {
        stretch.emplace(plan, gain);
        valueTimes.clear();
        inStretch = 0;
      }
      if (inStretch % perValue == 0) valueTimes.push_back(block.timeNs[i]);
      ++inStretch;
      done.clear();
      stretch->Add(g[0][i], g[1][i], g[2][i], done);
      for (const AxisCounts& value : done) {
        epochs.Add(valueTimes.front(), value);
        valueTimes.pop_front();
      }
    }
  });
}

// Another rate: the samples interpolated onto the 30 Hz grid at their own
// times (never across a gap), each run of grid points one stretch.
void CountLinear(SampleReader& reader, const Calibration& calibration, double gain, CountEpochs& epochs) {
  std::optional<ThirtyHzCounts> stretch;
  std::int64_t previousNs = 0;
  std::int64_t valueNs = 0;
  Resampler resampler(CountConstants::kFilterRateHz, reader.SamplePeriodNs(), calibration,
                      [&](const ResampledBlock& block) {
                        for (std::size_t i = 0; i < block.Size(); ++i) {
                          const std::int64_t t = block.timeNs[i];
                          if (!stretch || t - previousNs > kWidestThirtyHzStepNs) stretch.emplace(gain);
                          previousNs = t;
                          if (stretch->Taken() % 3 == 0) valueNs = t;
                          AxisCounts value;
                          if (stretch->Add({block.x[i], block.y[i], block.z[i], 0.0}, value)) epochs.Add(valueNs, value);
                        }
                      });
  reader.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) { resampler.Add(block); });
  resampler.Finish();
}

}  // namespace

void CheckCountOptions(const CountOptions& options) {
  if (options.epochNs < kShortestCountEpochNs || options.epochNs > kLongestCountEpochNs ||
      options.epochNs % kNanosPerSecond != 0) {
    throw AnalysisError(ErrorKind::kBadArgument, "a count epoch is whole seconds from 1 s to 60 s");
  }
  if (!(std::isfinite(options.gain) && options.gain > 0)) {
    throw AnalysisError(ErrorKind::kBadArgument, "the count gain must be a positive number");
  }
}

int NominalCountRate(std::int64_t samplePeriodNs) {
  if (samplePeriodNs <= 0) return 0;
  const double rate = static_cast<double>(kNanosPerSecond) / static_cast<double>(samplePeriodNs);
  const double nearest = std::round(rate / 10) * 10;
  if (nearest < 10 || nearest > 1000 || std::fabs(rate - nearest) > 0.025 * nearest) return 0;
  return static_cast<int>(nearest);
}

CountTable CountActivity(const std::vector<std::string>& logs, const Calibration& calibration,
                         const CountOptions& options, const ReaderOptions& readerOptions) {
  CheckCountOptions(options);
  CheckCalibration(calibration);
  SampleReader reader(logs, readerOptions);
  CountTable table;
  table.calibration = calibration;
  table.options = options;
  table.rateHz = NominalCountRate(reader.SamplePeriodNs());
  const std::optional<ResamplePlan> plan = PublishedResamplePlan(table.rateHz);
  if (!plan && options.otherRates == CountResampling::kRefuse) {
    throw AnalysisError(ErrorKind::kUnusableData,
                        (logs.empty() ? std::string("the recording") : logs.front()) + ": the sample rate, " +
                            RateText(reader.SamplePeriodNs()) + ", is not one the published counts define (" +
                            PublishedRatesText() +
                            "); counts at it are approximate and are made only when resampling is asked for");
  }
  table.approximate = !plan;
  CountEpochs epochs(options, table.epochs);
  if (plan) {
    CountPublished(reader, calibration, *plan, options.gain, epochs);
  } else {
    CountLinear(reader, calibration, options.gain, epochs);
  }
  epochs.Finish();
  table.info = reader.Info();
  if (!plan) table.rateHz = static_cast<int>(std::lround(table.info.sampleRateHz));
  return table;
}

CountEpochs::CountEpochs(const CountOptions& options, std::vector<CountEpoch>& out) : options_(options), out_(out) {}

std::int64_t CountEpochs::EpochStart(std::int64_t timeNs) const {
  if (options_.alignment == CountAlignment::kFirstSample) {
    return timeNs - FloorMod(timeNs - originNs_, options_.epochNs);
  }
  return timeNs - FloorMod(LocalTimeNs(options_.zone, timeNs), options_.epochNs);
}

void CountEpochs::Add(std::int64_t timeNs, const AxisCounts& tenHz) {
  if (!haveOrigin_) {
    originNs_ = timeNs;
    haveOrigin_ = true;
  }
  if (!open_ || timeNs >= endNs_ || timeNs < epoch_.startNs) {
    Close();
    epoch_ = CountEpoch{};
    epoch_.startNs = EpochStart(timeNs);
    endNs_ = epoch_.startNs + options_.epochNs;
    open_ = true;
  }
  for (int axis = 0; axis < kCountAxes; ++axis) epoch_.counts[axis] += tenHz[axis];
  ++epoch_.values;
}

void CountEpochs::Close() {
  if (!open_) return;
  double squares = 0;
  for (const std::int64_t count : epoch_.counts) squares += static_cast<double>(count) * static_cast<double>(count);
  epoch_.vectorMagnitude = std::sqrt(squares);
  epoch_.partial = epoch_.values < static_cast<std::uint64_t>(options_.epochNs / kTenHzStepNs);
  out_.push_back(epoch_);
  open_ = false;
}

void CountEpochs::Finish() { Close(); }

}  // namespace varnstead::analysis
