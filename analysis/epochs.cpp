#include "analysis/epochs.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/analysis_error.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

void CheckOptions(const EpochOptions& options, std::int64_t samplePeriodNs) {
  if (options.lengthNs < kNanosPerMilli || options.lengthNs > kLongestEpochNs) {
    throw AnalysisError(ErrorKind::kBadArgument, "the epoch length must lie between 1 ms and 1 h");
  }
  const NonwearRule& rule = options.nonwear;
  if (rule.stepNs <= 0 || rule.windowNs < rule.stepNs || rule.windowNs % rule.stepNs != 0) {
    throw AnalysisError(ErrorKind::kBadArgument, "the non-wear window must be a whole multiple of its step");
  }
  if (samplePeriodNs <= 0) throw AnalysisError(ErrorKind::kBadArgument, "the sample period must be positive");
}

}  // namespace

EpochSummarizer::EpochSummarizer(const Calibration& calibration, const EpochOptions& options,
                                 std::int64_t samplePeriodNs, std::function<void(const Epoch&)> emit)
    : units_((CheckCalibration(calibration), CheckOptions(options, samplePeriodNs), calibration)),
      options_(options),
      samplePeriodNs_(samplePeriodNs),
      emit_(std::move(emit)),
      windowBlocks_(options.nonwear.windowNs / options.nonwear.stepNs) {}

void EpochSummarizer::Add(const SampleBlock& block) {
  const std::size_t count = block.Size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t time = block.timeNs[i];
    if (!epochOpen_ || time < epochStartNs_ || time >= epochEndNs_) {
      const bool wentBack = epochOpen_ && time < epochStartNs_;
      if (epochOpen_) CloseEpoch();
      if (wentBack) Settle();
      StartEpoch(time);
    }
    const double gx = units_(0, block.x[i]);
    const double gy = units_(1, block.y[i]);
    const double gz = units_(2, block.z[i]);
    times_.push_back(time);
    values_[0].push_back(gx);
    values_[1].push_back(gy);
    values_[2].push_back(gz);
    lengths_.push_back(std::sqrt((gx * gx + gy * gy) + gz * gz));
  }
}

void EpochSummarizer::StartEpoch(std::int64_t timeNs) {
  epochStartNs_ = format::FloorDiv(timeNs, options_.lengthNs) * options_.lengthNs;
  epochEndNs_ = epochStartNs_ + options_.lengthNs;
  epochOpen_ = true;
  // Every quarter hour before this one is complete: judge the windows that
  // lie wholly within them.
  const std::int64_t block = format::FloorDiv(timeNs, options_.nonwear.stepNs);
  if (haveWindowStart_) {
    JudgeWindowsUpTo(block - windowBlocks_);
    ReleaseDecidedEpochs(false);
  }
}

void EpochSummarizer::CloseEpoch() {
  epochOpen_ = false;
  const std::size_t count = times_.size();
  if (count == 0) return;
  // The epoch's moments, gathered from its pieces in each quarter hour, which
  // the non-wear windows take as they are.
  std::array<RunningStatistics, 3> whole;
  for (std::size_t begin = 0; begin < count;) {
    const std::int64_t block = format::FloorDiv(times_[begin], options_.nonwear.stepNs);
    std::size_t end = begin + 1;
    while (end < count && format::FloorDiv(times_[end], options_.nonwear.stepNs) == block) ++end;
    std::array<RunningStatistics, 3> piece;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      piece[axis] = RunningStatistics::Of(std::span(values_[axis].data() + begin, end - begin));
      whole[axis].Merge(piece[axis]);
    }
    AddToBlock(block, piece);
    begin = end;
  }
  Epoch epoch;
  epoch.startNs = epochStartNs_;
  epoch.samples = static_cast<std::uint32_t>(count);
  epoch.still = true;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    epoch.meanG[axis] = whole[axis].mean;
    epoch.standardDeviationG[axis] = whole[axis].StandardDeviation();
    epoch.still = epoch.still && epoch.standardDeviationG[axis] < options_.stillStandardDeviationG;
  }
  double lengthSum = 0, excessSum = 0;
  for (const double length : lengths_) {
    lengthSum += length;
    excessSum += std::max(0.0, length - 1.0);
  }
  const auto n = static_cast<double>(count);
  epoch.meanLengthG = lengthSum / n;
  double deviationSum = 0;
  for (const double length : lengths_) deviationSum += std::fabs(length - epoch.meanLengthG);
  epoch.enmoMg = excessSum / n * 1000.0;
  epoch.madMg = deviationSum / n * 1000.0;
  epoch.coverage = std::min(1.0, n * static_cast<double>(samplePeriodNs_) / static_cast<double>(options_.lengthNs));
  waiting_.push_back(Waiting{epoch, epochStartNs_ + options_.lengthNs / 2});
  times_.clear();
  for (auto& values : values_) values.clear();
  lengths_.clear();
}

void EpochSummarizer::AddToBlock(std::int64_t block, const std::array<RunningStatistics, 3>& piece) {
  Block& stats = blocks_[block];
  for (std::size_t axis = 0; axis < 3; ++axis) stats.axes[axis].Merge(piece[axis]);
  if (!haveWindowStart_) {
    nextWindow_ = block - windowBlocks_ + 1;
    haveWindowStart_ = true;
  }
}

void EpochSummarizer::JudgeWindowsUpTo(std::int64_t lastWindow) {
  while (nextWindow_ <= lastWindow) {
    const auto firstWithSamples = blocks_.lower_bound(nextWindow_);
    if (firstWithSamples == blocks_.end()) {
      nextWindow_ = lastWindow + 1;
    } else if (firstWithSamples->first >= nextWindow_ + windowBlocks_) {
      // Empty windows up to the next quarter hour with samples.
      nextWindow_ = std::min(firstWithSamples->first - windowBlocks_ + 1, lastWindow + 1);
    } else {
      JudgeWindow(nextWindow_++);
    }
  }
  blocks_.erase(blocks_.begin(), blocks_.lower_bound(nextWindow_));
}

void EpochSummarizer::JudgeWindow(std::int64_t window) {
  const NonwearRule& rule = options_.nonwear;
  std::array<RunningStatistics, 3> axes;
  for (auto it = blocks_.lower_bound(window); it != blocks_.end() && it->first < window + windowBlocks_; ++it) {
    for (std::size_t axis = 0; axis < 3; ++axis) axes[axis].Merge(it->second.axes[axis]);
  }
  const double samplesExpected = static_cast<double>(rule.windowNs) / static_cast<double>(samplePeriodNs_);
  if (static_cast<double>(axes[0].count) < rule.leastCoverage * samplesExpected) return;
  int quietAxes = 0;
  for (const RunningStatistics& axis : axes) {
    if (axis.StandardDeviation() < rule.standardDeviationG || axis.Range() < rule.rangeG) ++quietAxes;
  }
  if (quietAxes < rule.axesNeeded) return;
  const Period period{window * rule.stepNs, (window + windowBlocks_) * rule.stepNs};
  if (!nonwear_.empty() && nonwear_.back().endNs >= period.startNs && nonwear_.back().startNs <= period.startNs) {
    nonwear_.back().endNs = std::max(nonwear_.back().endNs, period.endNs);
  } else {
    nonwear_.push_back(period);
  }
}

bool EpochSummarizer::InNonwear(std::int64_t timeNs) const {
  // The latest periods are the likely ones; time that went back may have
  // left earlier periods after later ones, so every one is looked at.
  for (auto it = nonwear_.rbegin(); it != nonwear_.rend(); ++it) {
    if (it->startNs <= timeNs && timeNs < it->endNs) return true;
  }
  return false;
}

void EpochSummarizer::ReleaseDecidedEpochs(bool all) {
  const std::int64_t judgedUntil = nextWindow_ * options_.nonwear.stepNs;
  while (!waiting_.empty() && (all || waiting_.front().middleNs < judgedUntil)) {
    Epoch& epoch = waiting_.front().epoch;
    epoch.nonwear = InNonwear(waiting_.front().middleNs);
    emit_(epoch);
    waiting_.pop_front();
  }
}

void EpochSummarizer::Settle() {
  if (!blocks_.empty()) JudgeWindowsUpTo(blocks_.rbegin()->first);
  ReleaseDecidedEpochs(true);
  blocks_.clear();
  haveWindowStart_ = false;
}

void EpochSummarizer::Finish() {
  if (epochOpen_) CloseEpoch();
  Settle();
}

EpochTable SummarizeEpochs(const std::string& logOrFolder, const Calibration& calibration,
                           const EpochOptions& options, ReaderOptions reader,
                           const std::function<void(const Epoch&)>& eachEpoch) {
  return SummarizeEpochs(RecordingLogs(logOrFolder), calibration, options, std::move(reader), eachEpoch);
}

EpochTable SummarizeEpochs(std::vector<std::string> logs, const Calibration& calibration,
                           const EpochOptions& options, ReaderOptions reader,
                           const std::function<void(const Epoch&)>& eachEpoch) {
  EpochTable table;
  table.calibration = calibration;
  SampleReader samples(std::move(logs), std::move(reader));
  EpochSummarizer summarizer(calibration, options, samples.SamplePeriodNs(), [&](const Epoch& epoch) {
    if (eachEpoch) {
      eachEpoch(epoch);
    } else {
      table.epochs.push_back(epoch);
    }
  });
  samples.ForEachBlock(1 << 16, [&](const SampleBlock& block) { summarizer.Add(block); });
  summarizer.Finish();
  table.nonwear = summarizer.NonwearPeriods();
  table.info = samples.Info();
  return table;
}

}  // namespace varnstead::analysis
