/*
 * Condenses a stream of samples into epochs of fixed length and flags those not worn. Samples of
 * the open epoch are buffered until it closes; its statistics are then computed, and its per-axis
 * moments are also merged into coarser blocks of nonwear.stepNs. Windows of several blocks slide
 * over these to find non-wear, so a closed epoch waits in a queue until every window that could
 * cover its middle has been judged. Finish must follow the last Add, or the epochs still open or
 * queued are not emitted.
 */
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
  // The step is tested first because the remainder divides by it. The whole multiple lets a window
  // be a whole number of blocks: 60 minutes in steps of 15 make 4.
  if (rule.stepNs <= 0 || rule.windowNs < rule.stepNs || rule.windowNs % rule.stepNs != 0) {
    throw AnalysisError(ErrorKind::kBadArgument, "the non-wear window must be a whole multiple of its step");
  }
  if (samplePeriodNs <= 0) throw AnalysisError(ErrorKind::kBadArgument, "the sample period must be positive");
}

}  // namespace

// The comma expression runs both checks before units_ takes its value. Members are initialised in
// the order of their declaration, so units_ has to be declared ahead of windowBlocks_, which
// divides by the checked step.
EpochSummarizer::EpochSummarizer(const Calibration& calibration, const EpochOptions& options,
                                 std::int64_t samplePeriodNs, std::function<void(const Epoch&)> emit)
    : units_((CheckCalibration(calibration), CheckOptions(options, samplePeriodNs), calibration)),
      options_(options),
      samplePeriodNs_(samplePeriodNs),
      emit_(std::move(emit)),
      windowBlocks_(options.nonwear.windowNs / options.nonwear.stepNs) {}

// Blocks may be cut anywhere, since an epoch left open at the end of one call is continued by the
// next. A gap in time produces no empty epochs.
void EpochSummarizer::Add(const SampleBlock& block) {
  const std::size_t count = block.Size();
  for (std::size_t i = 0; i < count;) {
    const std::int64_t time = block.timeNs[i];
    if (!epochOpen_ || time < epochStartNs_ || time >= epochEndNs_) {
      // Read before CloseEpoch, which clears epochOpen_.
      const bool wentBack = epochOpen_ && time < epochStartNs_;
      if (epochOpen_) CloseEpoch();
      // Windows are judged forwards only, so when time jumps back to before the open epoch,
      // everything gathered so far is decided and the block statistics start afresh.
      if (wentBack) Settle();
      StartEpoch(time);
    }
    // The run of samples that stay in this epoch, converted in one go.
    std::size_t end = i + 1;
    while (end < count && block.timeNs[end] >= epochStartNs_ && block.timeNs[end] < epochEndNs_) ++end;
    const std::size_t run = end - i;
    // The buffers at least double when full and are reused from epoch to epoch. Only their first
    // held_ entries are meaningful.
    if (held_ + run > times_.size()) {
      const std::size_t room = std::max(held_ + run, 2 * times_.size());
      times_.resize(room);
      for (auto& values : values_) values.resize(room);
      lengths_.resize(room);
    }
    std::copy(block.timeNs.begin() + static_cast<std::ptrdiff_t>(i), block.timeNs.begin() + static_cast<std::ptrdiff_t>(end),
              times_.begin() + static_cast<std::ptrdiff_t>(held_));
    // Taken after the resize, which may have moved the buffers.
    double* gx = values_[0].data() + held_;
    double* gy = values_[1].data() + held_;
    double* gz = values_[2].data() + held_;
    double* length = lengths_.data() + held_;
    for (std::size_t k = 0; k < run; ++k) {
      const double x = units_(0, block.x[i + k]), y = units_(1, block.y[i + k]), z = units_(2, block.z[i + k]);
      gx[k] = x;
      gy[k] = y;
      gz[k] = z;
      length[k] = std::sqrt((x * x + y * y) + z * z);
    }
    held_ += run;
    i = end;
  }
}

void EpochSummarizer::StartEpoch(std::int64_t timeNs) {
  // Epochs lie on multiples of their length, not on the first sample: with 5 s epochs, a sample at
  // 12.3 s opens the one from 10 s to 15 s.
  epochStartNs_ = format::FloorDiv(timeNs, options_.lengthNs) * options_.lengthNs;
  epochEndNs_ = epochStartNs_ + options_.lengthNs;
  epochOpen_ = true;
  // Every quarter hour before this one is complete: judge the windows that
  // lie wholly within them.
  const std::int64_t block = format::FloorDiv(timeNs, options_.nonwear.stepNs);
  if (haveWindowStart_) {
    // The block of timeNs is still filling, so the last complete window ends just before it. With
    // 4 blocks to a window and block 10 begun, that is window 6, covering 6 to 9. Judging comes
    // first because the release depends on nextWindow_.
    JudgeWindowsUpTo(block - windowBlocks_);
    ReleaseDecidedEpochs(false);
  }
}

namespace {

// Sums over a run of an epoch's samples, two accumulators each (even and
// odd samples), so that the additions of neighbouring samples do not wait
// for each other.
struct RunSums {
  double axis[3][2] = {};
  double length[2] = {};
  double excess[2] = {};  // of max(0, |a| - 1 g)

  void Add(const std::array<const double*, 3>& g, const double* lengths, std::size_t begin, std::size_t end) {
    std::size_t k = begin;
    for (; k + 1 < end; k += 2) {
      for (std::size_t lane = 0; lane < 2; ++lane) {
        for (std::size_t a = 0; a < 3; ++a) axis[a][lane] += g[a][k + lane];
        length[lane] += lengths[k + lane];
        // The excess is cut at 0 for each sample, so lengths under 1 g cannot cancel those above
        // it.
        excess[lane] += std::max(0.0, lengths[k + lane] - 1.0);
      }
    }
    // An odd last sample goes to the first accumulator.
    if (k < end) {
      for (std::size_t a = 0; a < 3; ++a) axis[a][0] += g[a][k];
      length[0] += lengths[k];
      excess[0] += std::max(0.0, lengths[k] - 1.0);
    }
  }
  double Axis(std::size_t a) const { return axis[a][0] + axis[a][1]; }
};

// Squared deviations from a run's own means, its extremes, and the absolute
// deviations of the lengths from the epoch's mean length.
struct RunSpread {
  double squares[3][2] = {};
  double least[3], greatest[3];
  double lengthDeviation[2] = {};

  // A second pass over the samples, as the means must be known first. The axis means are the run's
  // own, so that runs can be merged later, but meanLength is that of the whole epoch.
  RunSpread(const std::array<const double*, 3>& g, const double* lengths, std::size_t begin, std::size_t end,
            const std::array<double, 3>& mean, double meanLength) {
    // Needs at least one sample in the run.
    for (std::size_t a = 0; a < 3; ++a) least[a] = greatest[a] = g[a][begin];
    std::size_t k = begin;
    const auto take = [&](std::size_t at, std::size_t lane) {
      for (std::size_t a = 0; a < 3; ++a) {
        const double value = g[a][at];
        const double deviation = value - mean[a];
        squares[a][lane] += deviation * deviation;
        least[a] = std::min(least[a], value);
        greatest[a] = std::max(greatest[a], value);
      }
      lengthDeviation[lane] += std::fabs(lengths[at] - meanLength);
    };
    for (; k + 1 < end; k += 2) {
      take(k, 0);
      take(k + 1, 1);
    }
    if (k < end) take(k, 0);
  }
};

}  // namespace

void EpochSummarizer::CloseEpoch() {
  epochOpen_ = false;
  const std::size_t count = held_;
  if (count == 0) return;
  const std::array<const double*, 3> g{values_[0].data(), values_[1].data(), values_[2].data()};
  const double* lengths = lengths_.data();
  // The pieces of the epoch in each quarter hour (one, unless the epoch
  // crosses a quarter hour), whose moments the non-wear windows take.
  const std::int64_t step = options_.nonwear.stepNs;
  struct Piece {
    std::int64_t block;
    std::size_t begin, end;
    RunSums sums;
  };
  std::vector<Piece> pieces;
  RunSums whole;
  // Each piece takes at least its first sample, so none is empty. An hour-long epoch with a step
  // of 15 minutes gives up to four pieces when time runs forward.
  for (std::size_t begin = 0; begin < count;) {
    const std::int64_t block = format::FloorDiv(times_[begin], step);
    const std::int64_t blockStart = block * step, blockEnd = blockStart + step;
    std::size_t end = begin + 1;
    while (end < count && times_[end] >= blockStart && times_[end] < blockEnd) ++end;
    Piece piece{block, begin, end, {}};
    piece.sums.Add(g, lengths, begin, end);
    pieces.push_back(piece);
    begin = end;
  }
  const auto n = static_cast<double>(count);
  double lengthSum = 0, excessSum = 0;
  // Summed over all pieces before any spread is computed, because the deviations below are taken
  // from the epoch's mean length.
  for (const Piece& piece : pieces) {
    lengthSum += piece.sums.length[0] + piece.sums.length[1];
    excessSum += piece.sums.excess[0] + piece.sums.excess[1];
  }
  Epoch epoch;
  epoch.startNs = epochStartNs_;
  epoch.samples = static_cast<std::uint32_t>(count);
  epoch.meanLengthG = lengthSum / n;
  std::array<RunningStatistics, 3> axes;
  double deviationSum = 0;
  for (const Piece& piece : pieces) {
    const auto pieceCount = static_cast<double>(piece.end - piece.begin);
    std::array<double, 3> mean;
    for (std::size_t a = 0; a < 3; ++a) mean[a] = piece.sums.Axis(a) / pieceCount;
    const RunSpread spread(g, lengths, piece.begin, piece.end, mean, epoch.meanLengthG);
    deviationSum += spread.lengthDeviation[0] + spread.lengthDeviation[1];
    std::array<RunningStatistics, 3> moments;
    for (std::size_t a = 0; a < 3; ++a) {
      // The fields are the count, mean, sum of squared deviations, least and greatest value.
      // Merging these gives the epoch's statistics without a further pass.
      moments[a] = RunningStatistics{piece.end - piece.begin, mean[a], spread.squares[a][0] + spread.squares[a][1],
                                     spread.least[a], spread.greatest[a]};
      axes[a].Merge(moments[a]);
    }
    // The same moments serve the non-wear windows, so no samples need to be kept for them.
    AddToBlock(piece.block, moments);
  }
  epoch.still = true;
  for (std::size_t a = 0; a < 3; ++a) {
    epoch.meanG[a] = axes[a].mean;
    epoch.standardDeviationG[a] = axes[a].StandardDeviation();
    // One axis at or above the limit is enough to make the epoch not still.
    epoch.still = epoch.still && epoch.standardDeviationG[a] < options_.stillStandardDeviationG;
  }
  // From g to mg. Lengths of 0.9, 1.0 and 1.4 g have a mean excess of 0.4 / 3, so 133.3 mg; around
  // their mean of 1.1 the deviations 0.2, 0.1 and 0.3 give a MAD of 200 mg.
  epoch.enmoMg = excessSum / n * 1000.0;
  epoch.madMg = deviationSum / n * 1000.0;
  // With a period of 10 ms, 250 samples in a 5 s epoch cover 0.5. The cap holds when more samples
  // arrive than the period predicts.
  epoch.coverage = std::min(1.0, n * static_cast<double>(samplePeriodNs_) / static_cast<double>(options_.lengthNs));
  // The epoch's middle alone decides later whether it counts as non-wear.
  waiting_.push_back(Waiting{epoch, epochStartNs_ + options_.lengthNs / 2});
  held_ = 0;
}

void EpochSummarizer::AddToBlock(std::int64_t block, const std::array<RunningStatistics, 3>& piece) {
  Block& stats = blocks_[block];
  for (std::size_t axis = 0; axis < 3; ++axis) stats.axes[axis].Merge(piece[axis]);
  if (!haveWindowStart_) {
    // The earliest window that still contains this block: for block 10 and 4 blocks to a window it
    // is 7, covering 7 to 10.
    nextWindow_ = block - windowBlocks_ + 1;
    haveWindowStart_ = true;
  }
}

void EpochSummarizer::JudgeWindowsUpTo(std::int64_t lastWindow) {
  // Each turn moves nextWindow_ on, past whole gaps where possible: with 4 blocks to a window and
  // the next samples in block 50, it jumps from 20 straight to 47, the first window to touch them.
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
  // Windows still to come start at nextWindow_ or later, so earlier blocks are no longer needed
  // and memory stays bounded on long recordings.
  blocks_.erase(blocks_.begin(), blocks_.lower_bound(nextWindow_));
}

void EpochSummarizer::JudgeWindow(std::int64_t window) {
  const NonwearRule& rule = options_.nonwear;
  std::array<RunningStatistics, 3> axes;
  for (auto it = blocks_.lower_bound(window); it != blocks_.end() && it->first < window + windowBlocks_; ++it) {
    for (std::size_t axis = 0; axis < 3; ++axis) axes[axis].Merge(it->second.axes[axis]);
  }
  const double samplesExpected = static_cast<double>(rule.windowNs) / static_cast<double>(samplePeriodNs_);
  // The three axes hold equal counts, so one is enough. A window with too few samples is not
  // called non-wear, however quiet they are.
  if (static_cast<double>(axes[0].count) < rule.leastCoverage * samplesExpected) return;
  int quietAxes = 0;
  for (const RunningStatistics& axis : axes) {
    // Either a small deviation or a small range makes an axis quiet.
    if (axis.StandardDeviation() < rule.standardDeviationG || axis.Range() < rule.rangeG) ++quietAxes;
  }
  if (quietAxes < rule.axesNeeded) return;
  const Period period{window * rule.stepNs, (window + windowBlocks_) * rule.stepNs};
  // Overlapping or touching windows become one period: windows 7 and 8 of 4 blocks each give
  // blocks 7 to 11. The second condition stops a window from joining a period that starts after
  // it, as can happen once time went back.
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
  // Windows not yet judged start at this time or later, so an epoch whose middle lies before it
  // can no longer change.
  const std::int64_t judgedUntil = nextWindow_ * options_.nonwear.stepNs;
  // Stops at the first undecided epoch, so epochs are emitted in the order they were closed.
  while (!waiting_.empty() && (all || waiting_.front().middleNs < judgedUntil)) {
    Epoch& epoch = waiting_.front().epoch;
    epoch.nonwear = InNonwear(waiting_.front().middleNs);
    emit_(epoch);
    waiting_.pop_front();
  }
}

void EpochSummarizer::Settle() {
  // Goes as far as the windows that start at the last block and run past its samples;
  // leastCoverage decides whether those count.
  if (!blocks_.empty()) JudgeWindowsUpTo(blocks_.rbegin()->first);
  ReleaseDecidedEpochs(true);
  blocks_.clear();
  // The next block stored sets a new first window. The non-wear periods found so far are kept.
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
  // The reader comes first because the summarizer needs its sample period. When eachEpoch is
  // given, epochs go to it alone and table.epochs stays empty, which spares holding a long
  // recording in memory.
  EpochSummarizer summarizer(calibration, options, samples.SamplePeriodNs(), [&](const Epoch& epoch) {
    if (eachEpoch) {
      eachEpoch(epoch);
    } else {
      table.epochs.push_back(epoch);
    }
  });
  samples.ForEachBlock(1 << 16, [&](const SampleBlock& block) { summarizer.Add(block); });
  summarizer.Finish();
  // Read after Finish, which judges the last windows and may still add or lengthen periods.
  table.nonwear = summarizer.NonwearPeriods();
  table.info = samples.Info();
  return table;
}

}  // namespace varnstead::analysis
