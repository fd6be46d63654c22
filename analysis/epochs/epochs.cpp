#include "analysis/epochs/epochs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/recording_pass.hpp"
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

// Twice the samples an epoch takes at the recording's rate.
std::size_t MostHeld(std::int64_t lengthNs, std::int64_t samplePeriodNs) {
  const auto periods = static_cast<std::uint64_t>((lengthNs + samplePeriodNs - 1) / samplePeriodNs);
  return static_cast<std::size_t>(std::min<std::uint64_t>(2 * periods, std::numeric_limits<std::size_t>::max()));
}

// The end of the run of samples from `from` on whose times lie in
// [low, high): eight at a time while all of them do (one test of the eight,
// which the compiler makes of vector compares), then one at a time.
std::size_t RunEnd(const std::int64_t* times, std::size_t from, std::size_t count, std::int64_t low,
                   std::int64_t high) noexcept {
  // In unsigned arithmetic, low <= t < high is one comparison.
  const auto lowBits = static_cast<std::uint64_t>(low);
  const std::uint64_t width = static_cast<std::uint64_t>(high) - lowBits;
  std::size_t end = from;
  for (; end + 8 <= count; end += 8) {
    bool inside = true;
    for (std::size_t k = 0; k < 8; ++k) inside &= static_cast<std::uint64_t>(times[end + k]) - lowBits < width;
    if (!inside) break;
  }
  while (end < count && static_cast<std::uint64_t>(times[end]) - lowBits < width) ++end;
  return end;
}

// The start of the run of samples before `to` (down to `from` at the
// least) whose times lie in [low, high), found from the end as RunEnd finds
// it from the start.
std::size_t RunStart(const std::int64_t* times, std::size_t from, std::size_t to, std::int64_t low,
                     std::int64_t high) noexcept {
  const auto lowBits = static_cast<std::uint64_t>(low);
  const std::uint64_t width = static_cast<std::uint64_t>(high) - lowBits;
  std::size_t start = to;
  for (; start >= from + 8; start -= 8) {
    bool inside = true;
    for (std::size_t k = 1; k <= 8; ++k) inside &= static_cast<std::uint64_t>(times[start - k]) - lowBits < width;
    if (!inside) break;
  }
  while (start > from && static_cast<std::uint64_t>(times[start - 1]) - lowBits < width) --start;
  return start;
}

}  // namespace

EpochSummarizer::EpochSummarizer(const Calibration& calibration, const EpochOptions& options,
                                 std::int64_t samplePeriodNs, std::function<void(const Epoch&)> emit)
    : calibration_((CheckCalibration(calibration), CheckOptions(options, samplePeriodNs), calibration)),
      options_(options),
      samplePeriodNs_(samplePeriodNs),
      emit_(std::move(emit)),
      windowBlocks_(options.nonwear.windowNs / options.nonwear.stepNs),
      mostHeld_(MostHeld(options.lengthNs, samplePeriodNs)),
      lanes_(lanes::FastestLanes()) {
  if (lanes_.path == lanes::LanePath::Plain) table_ = std::make_unique<CountsToG>(calibration_);
  for (int a = 0; a < 3; ++a) {
    const auto at = static_cast<std::size_t>(a);
    axisUnits_.table[at] = table_ ? table_->Table(a) : nullptr;
    axisUnits_.offset[at] = calibration_.offset[at];
    axisUnits_.scale[at] = calibration_.scale[at];
  }
}

void EpochSummarizer::Add(const SampleBlock& block) {
  const std::size_t count = block.Size();
  const std::int64_t* times = block.timeNs.data();
  const std::int64_t step = options_.nonwear.stepNs;
  for (std::size_t i = 0; i < count;) {
    const std::int64_t time = times[i];
    if (!epochOpen_ || time < epochStartNs_ || time >= epochEndNs_) {
      const bool wentBack = epochOpen_ && time < epochStartNs_;
      if (epochOpen_) CloseEpoch();
      if (wentBack) Settle();
      StartEpoch(time);
    }
    if (time < quarterStartNs_ || time >= quarterEndNs_) {
      quarterBlock_ = format::FloorDiv(time, step);
      quarterStartNs_ = quarterBlock_ * step;
      quarterEndNs_ = quarterStartNs_ + step;
    }
    // The run of samples that stay in this epoch and quarter hour, converted
    // in one go.
    const std::size_t end = RunEnd(times, i + 1, count, std::max(epochStartNs_, quarterStartNs_),
                                   std::min(epochEndNs_, quarterEndNs_));
    const std::size_t run = std::min(end - i, mostHeld_ - held_);
    epochCrowdedOut_ += end - i - run;
    if (run > 0) Hold(block, i, run);
    i = end;
  }
}

void EpochSummarizer::Hold(const SampleBlock& block, std::size_t from, std::size_t run) {
  if (held_ + run > lengths_.size()) {
    const std::size_t room = std::min(std::max(held_ + run, 2 * lengths_.size()), mostHeld_);
    for (auto& values : values_) values.resize(room);
    lengths_.resize(room);
  }
  if (held_ == 0) firstSampleNs_ = block.timeNs[from];
  if (pieces_.empty() || pieces_.back().block != quarterBlock_) pieces_.push_back({quarterBlock_, held_, held_, {}, {}});
  Piece& piece = pieces_.back();
  const std::int16_t* const raw[3] = {block.x.data() + from, block.y.data() + from, block.z.data() + from};
  double* const g[3] = {values_[0].data() + held_, values_[1].data() + held_, values_[2].data() + held_};
  lanes_.samples(axisUnits_, raw, g, lengths_.data() + held_, run, held_ - piece.begin, piece.sums);
  held_ += run;
  piece.end = held_;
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
  crowdedOut_ += epochCrowdedOut_;
  epochCrowdedOut_ = 0;
  const std::size_t count = held_;
  if (count == 0) return;
  const double* const g[3] = {values_[0].data(), values_[1].data(), values_[2].data()};
  const double* lengths = lengths_.data();
  // The epoch's pieces in each quarter hour (one, unless the epoch crosses
  // a quarter hour), whose moments the non-wear windows take.
  const auto n = static_cast<double>(count);
  double lengthSum = 0, excessSum = 0;
  for (Piece& piece : pieces_) {
    const lanes::Sums& sums = piece.sums;
    lengthSum += sums.length[0] + sums.length[1];
    excessSum += sums.excess[0] + sums.excess[1];
    const auto pieceCount = static_cast<double>(piece.end - piece.begin);
    for (std::size_t a = 0; a < 3; ++a) piece.mean[a] = (sums.axis[a][0] + sums.axis[a][1]) / pieceCount;
  }
  Epoch epoch;
  epoch.startNs = epochStartNs_;
  epoch.samples = static_cast<std::uint32_t>(count);
  epoch.meanLengthG = lengthSum / n;
  std::array<RunningStatistics, 3> axes;
  double deviationSum = 0;
  std::vector<std::pair<std::int64_t, std::array<RunningStatistics, 3>>> pieceMoments;
  for (const Piece& piece : pieces_) {
    // Squared deviations from the piece's own means, its extremes, and the
    // absolute deviations of the lengths from the epoch's mean length.
    lanes::Spread spread;
    const double* const pieceG[3] = {g[0] + piece.begin, g[1] + piece.begin, g[2] + piece.begin};
    lanes_.spread(pieceG, lengths + piece.begin, piece.end - piece.begin, piece.mean.data(), epoch.meanLengthG, spread);
    deviationSum += spread.lengthDeviation[0] + spread.lengthDeviation[1];
    std::array<RunningStatistics, 3> moments;
    for (std::size_t a = 0; a < 3; ++a) {
      moments[a] = RunningStatistics{piece.end - piece.begin, piece.mean[a], spread.squares[a][0] + spread.squares[a][1],
                                     spread.least[a], spread.greatest[a]};
      axes[a].Merge(moments[a]);
    }
    if (collected_ != nullptr) {
      pieceMoments.emplace_back(piece.block, moments);
    } else {
      AddToBlock(piece.block, moments);
    }
  }
  epoch.still = true;
  for (std::size_t a = 0; a < 3; ++a) {
    epoch.meanG[a] = axes[a].mean;
    epoch.standardDeviationG[a] = axes[a].StandardDeviation();
    epoch.still = epoch.still && epoch.standardDeviationG[a] < options_.stillStandardDeviationG;
  }
  epoch.enmoMg = excessSum / n * 1000.0;
  epoch.madMg = deviationSum / n * 1000.0;
  epoch.coverage = std::min(1.0, n * static_cast<double>(samplePeriodNs_) / static_cast<double>(options_.lengthNs));
  if (collected_ != nullptr) {
    collected_->push_back(SummarizedEpoch{epoch, firstSampleNs_, std::move(pieceMoments)});
  } else {
    waiting_.push_back(Waiting{epoch, epochStartNs_ + options_.lengthNs / 2});
  }
  held_ = 0;
  pieces_.clear();
}

void EpochSummarizer::Add(const SummarizedEpoch& summarized) {
  // What Add does at the epoch's first sample, then what CloseEpoch does at
  // its end; the epoch then stays open, empty, so that the next sample is
  // compared with it as it would be after the epoch's own samples.
  const std::int64_t time = summarized.firstSampleNs;
  if (epochOpen_) {
    const bool wentBack = time < epochStartNs_;
    CloseEpoch();
    if (wentBack) Settle();
  }
  StartEpoch(time);
  for (const auto& [block, moments] : summarized.pieces) AddToBlock(block, moments);
  waiting_.push_back(Waiting{summarized.epoch, epochStartNs_ + options_.lengthNs / 2});
}

void EpochSummarizer::AddToBlock(std::int64_t block, const std::array<RunningStatistics, 3>& piece) {
  const auto [it, added] = blocks_.try_emplace(block);
  if (added) recordedBlocks_.push_back(block);
  Block& stats = it->second;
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
  // An axis is still only when it is quiet by both measures: a sleeping
  // wrist that twitches now and then (small spread, wide range) or sways
  // steadily but little (narrow range, wide spread) is worn.
  int quietAxes = 0;
  std::uint8_t stillAxes = 0;
  for (std::size_t a = 0; a < 3; ++a) {
    if (axes[a].StandardDeviation() < rule.standardDeviationG && axes[a].Range() < rule.rangeG) {
      ++quietAxes;
      stillAxes |= static_cast<std::uint8_t>(1u << a);
    }
  }
  if (stillAxes != 0) quietWindows_.push_back({window, stillAxes});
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

RangeEpochs::RangeEpochs(const Calibration& calibration, const EpochOptions& options, std::int64_t samplePeriodNs)
    : lengthNs_(options.lengthNs), summarizer_(calibration, options, samplePeriodNs, [](const Epoch&) {}) {
  summarizer_.CollectInto(&epochs_);
}

void RangeEpochs::Keep(int part, const SampleBlock& block, std::size_t from, std::size_t to) {
  const auto at = [](auto span, std::size_t i) { return span.begin() + static_cast<std::ptrdiff_t>(i); };
  times_[part].insert(times_[part].end(), at(block.timeNs, from), at(block.timeNs, to));
  values_[part][0].insert(values_[part][0].end(), at(block.x, from), at(block.x, to));
  values_[part][1].insert(values_[part][1].end(), at(block.y, from), at(block.y, to));
  values_[part][2].insert(values_[part][2].end(), at(block.z, from), at(block.z, to));
}

SampleBlock RangeEpochs::Kept(int part) const {
  return SampleBlock{times_[part], values_[part][0], values_[part][1], values_[part][2], 0, {}};
}

void RangeEpochs::Add(const SampleBlock& block) {
  const std::size_t size = block.Size();
  if (size == 0) return;
  const std::int64_t* times = block.timeNs.data();
  const bool wasInHead = inHead_;
  std::size_t afterHead = inHead_ ? size : 0;
  const auto startEpoch = [this](std::int64_t time) {
    epochStartNs_ = format::FloorDiv(time, lengthNs_) * lengthNs_;
    epochEndNs_ = epochStartNs_ + lengthNs_;
  };
  std::optional<std::size_t> lastEpochFrom;  // where the block's last new epoch starts
  if (!started_) {
    started_ = true;
    lastEpochFrom = 0;
    startEpoch(times[0]);
  }
  // The head ends at the first sample outside the range's first epoch.
  if (inHead_) afterHead = RunEnd(times, 0, size, epochStartNs_, epochEndNs_);
  inHead_ = afterHead == size;
  if (!inHead_) {
    // The block's last epoch is that of its last sample, and began at the
    // first of the samples in it at the block's end: the sample before
    // lies in another epoch. Only where every sample after the head lies
    // in the epoch open before them did none begin. (A head that ended
    // here ended at a sample outside its epoch: one began there or later.)
    const std::int64_t lastNs = times[size - 1];
    const bool sameEpoch = lastNs >= epochStartNs_ && lastNs < epochEndNs_;
    if (!sameEpoch) startEpoch(lastNs);
    const std::size_t from = RunStart(times, afterHead, size, epochStartNs_, epochEndNs_);
    if (from > afterHead || !sameEpoch) lastEpochFrom = from;
  }
  if (wasInHead) Keep(0, block, 0, afterHead);
  if (!inHead_) {
    // The tail: the samples of the block's last new epoch on (which begins
    // at or after the head's end), or all the block's after those kept.
    if (lastEpochFrom) {
      times_[1].clear();
      for (auto& axis : values_[1]) axis.clear();
    }
    Keep(1, block, lastEpochFrom.value_or(0), block.Size());
  }
  if (afterHead < block.Size()) {
    const std::size_t rest = block.Size() - afterHead;
    summarizer_.Add(SampleBlock{block.timeNs.subspan(afterHead, rest), block.x.subspan(afterHead, rest),
                                block.y.subspan(afterHead, rest), block.z.subspan(afterHead, rest),
                                block.firstIndex + afterHead, {}});
  }
}

void RangeEpochs::JoinInto(EpochSummarizer& whole) {
  whole.Add(Kept(0));
  for (const SummarizedEpoch& epoch : epochs_) whole.Add(epoch);
  whole.Add(Kept(1));
  epochs_.clear();
}

EpochTable SummarizeEpochs(std::vector<std::string> logs, const Calibration& calibration,
                           const EpochOptions& options, ReaderOptions reader,
                           const std::function<void(const Epoch&)>& eachEpoch) {
  EpochsWithAngles each;
  if (eachEpoch) each = [&eachEpoch](const Epoch& epoch, const ArmAngles&) { eachEpoch(epoch); };
  return ReadRecording(logs, calibration, options, reader, each, {.epochs = true, .angles = false}).epochs;
}

}  // namespace varnstead::analysis
