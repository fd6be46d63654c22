#include "analysis/counts/activity_counts.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis/common/analysis_error.hpp"
#include "analysis/counts/fir_thirty_hz.hpp"
#include "analysis/reading/ranges_in_order.hpp"
#include "analysis/resampling/resample.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::size_t kBlockSamples = 1 << 16;
constexpr std::uint64_t kSamplesPerRecord = 10;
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

// 30 Hz values of the three axes, rounded, with the time of the sample each
// was kept at, and where stretches begin among them.
struct ThirtyHzBlock {
  std::vector<std::array<double, 4>> values;
  std::vector<std::int64_t> timeNs;
  std::vector<std::size_t> stretchStarts;  // indexes into values, increasing

  void Clear() {
    values.clear();
    timeNs.clear();
    stretchStarts.clear();
  }
};

// The first half of the published counting of a stream of samples: stretch
// by stretch, to 30 Hz. Its state at any sample is known to the bit from a
// few samples before (see ThirtyHzResampler), so ranges of a recording are
// resampled on several threads.
class ThirtyHzStream {
 public:
  ThirtyHzStream(std::shared_ptr<const CountsToG> toG, const ResamplePlan& plan)
      : toG_(std::move(toG)), plan_(plan) {}

  // The block's samples in order, their 30 Hz values appended to out.
  void Add(const SampleBlock& block, ThirtyHzBlock& out) {
    std::array<std::vector<double>, kCountAxes>& g = Buffers();
    const std::span<const std::int16_t> raw[kCountAxes] = {block.x, block.y, block.z};
    for (int axis = 0; axis < kCountAxes; ++axis) {
      g[static_cast<std::size_t>(axis)].resize(block.Size());
      toG_->Convert(axis, raw[axis], g[static_cast<std::size_t>(axis)]);
    }
    std::size_t nextGap = 0;
    std::array<double, 4> thirty;
    for (std::size_t i = 0; i < block.Size(); ++i) {
      const std::uint64_t index = block.firstIndex + i;
      while (nextGap < block.gaps.size() && block.gaps[nextGap].sampleIndex < index) ++nextGap;
      if ((nextGap < block.gaps.size() && block.gaps[nextGap].sampleIndex == index) || !stretch_) {
        stretch_.emplace(plan_);
        stretchStart_ = true;
      }
      if (stretch_->Add({g[0][i], g[1][i], g[2][i], 0.0}, thirty)) {
        if (stretchStart_) out.stretchStarts.push_back(out.values.size());
        stretchStart_ = false;
        out.values.push_back(thirty);
        out.timeNs.push_back(block.timeNs[i]);
      }
    }
  }

  bool SameState(const ThirtyHzStream& other) const {
    return stretch_.has_value() == other.stretch_.has_value() && stretchStart_ == other.stretchStart_ &&
           (!stretch_ || stretch_->SameState(*other.stretch_));
  }

 private:
  // The block in g, per thread, so that copies of a stream stay small.
  static std::array<std::vector<double>, kCountAxes>& Buffers() {
    thread_local std::array<std::vector<double>, kCountAxes> buffers;
    return buffers;
  }

  std::shared_ptr<const CountsToG> toG_;
  ResamplePlan plan_;
  std::optional<ThirtyHzResampler> stretch_;
  bool stretchStart_ = false;  // the next value kept is its stretch's first
};

// The second half, in the order of the recording: the band-pass and what
// follows, each 10 Hz value into its epoch at the time of its first sample
// (the first of the three 30 Hz values it is made of). Each axis has a
// counter of its own, so that on several threads each runs on a thread of
// its own through the blocks in order, a few blocks behind the reading;
// the calling thread puts each block's values into their epochs once the
// three axes have counted it.
class TenHzCounts {
 public:
  TenHzCounts(double gain, CountEpochs& epochs, bool threaded) : epochs_(epochs) {
    for (AxisCounter& axis : axes_) axis.gain = gain;
    if (!threaded) return;
    try {
      for (int axis = 0; axis < kCountAxes; ++axis) threads_.emplace_back([this, axis] { Work(axis); });
    } catch (const std::system_error&) {  // no threads to be had: the axes counted here
      Stop();
    }
  }
  TenHzCounts(const TenHzCounts&) = delete;
  TenHzCounts& operator=(const TenHzCounts&) = delete;
  ~TenHzCounts() { Stop(); }

  void Add(std::shared_ptr<const ThirtyHzBlock> block) {
    auto item = std::make_shared<Item>();
    item->block = std::move(block);
    if (threads_.empty()) {
      for (int axis = 0; axis < kCountAxes; ++axis) Count(axis, *item);
      Settle(*item);
      return;
    }
    // At most a few blocks wait: the front ones settled here as soon as
    // every axis has counted them.
    for (;;) {
      SettleDone(false);
      std::unique_lock lock(guard_);
      if (failure_) std::rethrow_exception(failure_);
      if (items_.size() < kMostWaiting) {
        items_.push_back(item);
        break;
      }
      changed_.wait(lock, [&] { return items_.front()->counted == kCountAxes || failure_; });
    }
    changed_.notify_all();
  }

  // Every block added so far into its epochs.
  void Finish() {
    if (!threads_.empty()) SettleDone(true);
    Stop();
  }

 private:
  static constexpr std::uint64_t kPerTenHz = CountConstants::kFilterRateHz / CountConstants::kCountRateHz;
  static constexpr std::size_t kMostWaiting = 8;

  struct Item {
    std::shared_ptr<const ThirtyHzBlock> block;
    std::array<std::vector<std::int64_t>, kCountAxes> counts;
    std::vector<std::int64_t> timeNs;  // of each 10 Hz value completed
    int counted = 0;                   // axes done
  };

  // One axis's filters through the stretches, and (for x) the times.
  struct AxisCounter {
    double gain = CountConstants::kPublishedGain;
    std::optional<ThirtyHzCounts> stretch;
    std::int64_t pendingNs = 0;
    std::vector<std::size_t> completing;
  };

  void Count(int axis, Item& item) {
    AxisCounter& counter = axes_[static_cast<std::size_t>(axis)];
    const ThirtyHzBlock& block = *item.block;
    std::size_t from = 0, nextStart = 0;
    while (from < block.values.size()) {
      if ((nextStart < block.stretchStarts.size() && block.stretchStarts[nextStart] == from) || !counter.stretch) {
        counter.stretch.emplace(counter.gain);
        if (nextStart < block.stretchStarts.size() && block.stretchStarts[nextStart] == from) ++nextStart;
      }
      const std::size_t to = nextStart < block.stretchStarts.size() ? block.stretchStarts[nextStart] : block.values.size();
      const std::uint64_t before = counter.stretch->Taken();
      counter.completing.clear();
      counter.stretch->AddAxisRun(axis, &block.values[from], to - from, item.counts[static_cast<std::size_t>(axis)],
                                  axis == 0 ? &counter.completing : nullptr);
      if (axis == 0) {
        for (const std::size_t index : counter.completing) {
          const std::size_t last = from + index;  // its last 30 Hz value, here
          item.timeNs.push_back(last >= from + kPerTenHz - 1 ? block.timeNs[last - (kPerTenHz - 1)] : counter.pendingNs);
        }
        // Where the run ends within a 10 Hz value, the time of its first.
        const std::uint64_t after = counter.stretch->Taken();
        const std::uint64_t begun = after - after % kPerTenHz;
        if (after % kPerTenHz != 0 && begun >= before) counter.pendingNs = block.timeNs[from + (begun - before)];
      }
      from = to;
    }
  }

  void Settle(const Item& item) {
    for (std::size_t k = 0; k < item.timeNs.size(); ++k) {
      epochs_.Add(item.timeNs[k], {item.counts[0][k], item.counts[1][k], item.counts[2][k]});
    }
  }

  // The blocks at the front that every axis has counted (all of them, when
  // waiting), into their epochs.
  void SettleDone(bool all) {
    for (;;) {
      std::shared_ptr<Item> front;
      {
        std::unique_lock lock(guard_);
        if (all) changed_.wait(lock, [&] { return items_.empty() || items_.front()->counted == kCountAxes || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        if (items_.empty() || items_.front()->counted < kCountAxes) return;
        front = items_.front();
        items_.pop_front();
        ++settled_;
      }
      changed_.notify_all();
      Settle(*front);
    }
  }

  void Work(int axis) {
    std::size_t next = 0;  // blocks of the stream this axis has counted
    for (;;) {
      std::shared_ptr<Item> item;
      {
        std::unique_lock lock(guard_);
        changed_.wait(lock, [&] { return stopping_ || next < settled_ + items_.size(); });
        if (next >= settled_ + items_.size()) return;
        item = items_[next - settled_];
      }
      try {
        Count(axis, *item);
      } catch (...) {
        std::lock_guard lock(guard_);
        if (!failure_) failure_ = std::current_exception();
      }
      ++next;
      {
        std::lock_guard lock(guard_);
        ++item->counted;
      }
      changed_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard lock(guard_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  CountEpochs& epochs_;
  std::array<AxisCounter, kCountAxes> axes_;
  std::mutex guard_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Item>> items_;  // added, not yet settled
  std::size_t settled_ = 0;                  // blocks settled before items_.front()
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

bool WholeRecording(const ReaderOptions& reader) {
  return reader.fromNs == std::numeric_limits<std::int64_t>::min() &&
         reader.toNs == std::numeric_limits<std::int64_t>::max() && reader.firstRecord == 0 &&
         reader.endRecord == std::numeric_limits<std::uint64_t>::max();
}

// A whole recording's records brought to 30 Hz in ranges on several threads
// and counted on, in order, on this one. Each range is resampled from a few
// records before it, by when the low-pass has forgotten its start; where its
// state at its first record is not, to the bit, the state the ranges before
// it left (or where the clock went back), the rest is read on this thread.
class RangedCounts {
 public:
  RangedCounts(const std::vector<std::string>& logs, std::shared_ptr<const CountsToG> toG, const ResamplePlan& plan,
               const CountOptions& options, const ReaderOptions& reader, SampleReader& whole, TenHzCounts& counts,
               RecordingInfo& info)
      : logs_(logs), toG_(std::move(toG)), plan_(plan), options_(options), counts_(counts), info_(info) {
    base_ = reader;
    base_.usualIntervalNs = whole.RecordIntervalNs();
    end_ = whole.SampleCountBound() / kSamplesPerRecord;
    perRange_ = EvenRangeLength(end_, std::max<std::uint32_t>(options.recordsPerRange, 1), options.threads);
    // The low-pass and the samples kept fall in the same places from a
    // record whose samples since the recording's start are a whole number
    // of the resampling's periods.
    const auto period = static_cast<std::uint64_t>(plan.down);
    recordStep_ = period / std::gcd(period, kSamplesPerRecord);
  }

  // False when the recording is no more than one range.
  bool Run() {
    if (end_ <= perRange_) return false;
    const auto rangeCount = static_cast<std::size_t>((end_ + perRange_ - 1) / perRange_);
    std::vector<std::unique_ptr<Range>> done(rangeCount);
    std::atomic<std::size_t> readBelow{rangeCount};
    std::optional<std::size_t> readHereFrom;
    GapList gaps;
    ReadRangesInOrder(
        rangeCount, options_.threads,
        [&](std::size_t k) {
          if (k < readBelow.load()) done[k] = ReadRange(k);
        },
        [&](std::size_t k) {
          if (readHereFrom) return;
          std::unique_ptr<Range> range = std::move(done[k]);
          const bool wentBack = range->info.samples > 0 && info_.samples > 0 && range->info.firstNs <= info_.lastNs;
          if (k > 0 && (wentBack || range->info.samplesSetAside > 0 || !range->atStart.SameState(*stream_))) {
            readHereFrom = k;
            readBelow = k;
            return;
          }
          const std::shared_ptr<Range> joined = std::move(range);
          JoinRangeInfo(info_, gaps, joined->info);
          stream_.emplace(joined->atEnd);
          counts_.Add(std::shared_ptr<const ThirtyHzBlock>(joined, &joined->values));
          ++joined_;
        });
    if (readHereFrom) {
      ReaderOptions rest = base_;
      rest.firstRecord = *readHereFrom * perRange_;
      if (info_.samples > 0) rest.keepAfterNs = info_.lastNs;
      SampleReader reader(logs_, std::move(rest));
      reader.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) {
        auto thirty = std::make_shared<ThirtyHzBlock>();
        stream_->Add(block, *thirty);
        counts_.Add(std::move(thirty));
      });
      JoinRangeInfo(info_, gaps, reader.Info());
    }
    info_.gapCount = gaps.Count();
    info_.gaps = gaps.Kept();
    return true;
  }

  std::size_t Joined() const noexcept { return joined_; }

 private:
  // Records read before a range: the low-pass forgets its start within a
  // few samples, so these are many times enough.
  static constexpr std::uint64_t kWarmUpRecords = 20;

  struct Range {
    ThirtyHzStream atStart;  // just before the range's first record
    ThirtyHzStream atEnd;    // and after its last
    ThirtyHzBlock values;
    RecordingInfo info;
  };

  ReaderOptions Part(std::uint64_t first, std::uint64_t end) const {
    ReaderOptions part = base_;
    part.firstRecord = first;
    part.endRecord = end;
    return part;
  }

  std::unique_ptr<Range> ReadRange(std::size_t k) const {
    const std::uint64_t first = k * perRange_, end = std::min(end_, first + perRange_);
    ThirtyHzStream stream(toG_, plan_);
    if (k > 0) {
      const std::uint64_t warm = first > kWarmUpRecords ? (first - kWarmUpRecords) / recordStep_ * recordStep_ : 0;
      SampleReader before(logs_, Part(warm, first));
      ThirtyHzBlock discarded;
      before.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) {
        discarded.Clear();
        stream.Add(block, discarded);
      });
    }
    auto range = std::make_unique<Range>(Range{stream, stream, {}, {}});
    const auto expected = static_cast<std::size_t>((end - first) * kSamplesPerRecord * 30 / plan_.rateHz + 1);
    range->values.values.reserve(expected);
    range->values.timeNs.reserve(expected);
    SampleReader own(logs_, Part(first, end));
    own.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) { range->atEnd.Add(block, range->values); });
    range->info = own.Info();
    return range;
  }

  const std::vector<std::string>& logs_;
  std::shared_ptr<const CountsToG> toG_;
  const ResamplePlan& plan_;
  const CountOptions& options_;
  TenHzCounts& counts_;
  RecordingInfo& info_;
  ReaderOptions base_;
  std::uint64_t end_ = 0, perRange_ = 1, recordStep_ = 1;
  std::optional<ThirtyHzStream> stream_;
  std::size_t joined_ = 0;
};

void CountPublished(const std::vector<std::string>& logs, const Calibration& calibration, const ResamplePlan& plan,
                    const CountOptions& options, const ReaderOptions& readerOptions, SampleReader& reader,
                    CountEpochs& epochs, CountTable& table) {
  const auto toG = std::make_shared<const CountsToG>(calibration);
  const bool inRanges = options.threads > 1 && WholeRecording(readerOptions);
  TenHzCounts counts(options.gain, epochs, inRanges);
  if (inRanges) {
    table.info = reader.Info();
    RangedCounts ranged(logs, toG, plan, options, readerOptions, reader, counts, table.info);
    if (ranged.Run()) {
      counts.Finish();
      table.rangesJoined = ranged.Joined();
      return;
    }
  }
  ThirtyHzStream stream(toG, plan);
  reader.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) {
    auto thirty = std::make_shared<ThirtyHzBlock>();
    stream.Add(block, *thirty);
    counts.Add(std::move(thirty));
  });
  counts.Finish();
  table.info = reader.Info();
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
                          const std::array<double, 4> rounded = {ThirtyHzCounts::RoundToMilli(block.x[i]),
                                                                 ThirtyHzCounts::RoundToMilli(block.y[i]),
                                                                 ThirtyHzCounts::RoundToMilli(block.z[i]), 0.0};
                          if (stretch->Add(rounded, value)) epochs.Add(valueNs, value);
                        }
                      });
  reader.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) { resampler.Add(block); });
  resampler.Finish();
}

// Another rate, by the windowed sinc: each stretch on its own, its 30 Hz
// values at whole thirtieths of a second from its first sample.
void CountFir(SampleReader& reader, const Calibration& calibration, double gain, CountEpochs& epochs) {
  const CountsToG toG(calibration);
  const double rateHz = static_cast<double>(kNanosPerSecond) / static_cast<double>(reader.SamplePeriodNs());
  std::optional<FirThirtyHz> stretch;
  std::optional<ThirtyHzCounts> counts;
  std::int64_t firstNs = 0, valueNs = 0;
  std::vector<FirThirtyHz::Value> values;
  const auto count = [&] {
    for (const FirThirtyHz::Value& value : values) {
      const std::int64_t t =
          firstNs + static_cast<std::int64_t>(std::llround(static_cast<double>(value.index) * 1e9 / CountConstants::kFilterRateHz));
      if (counts->Taken() % 3 == 0) valueNs = t;
      std::array<double, 4> rounded{};
      for (int axis = 0; axis < kCountAxes; ++axis) rounded[axis] = ThirtyHzCounts::RoundToMilli(value.values[axis]);
      AxisCounts done;
      if (counts->Add(rounded, done)) epochs.Add(valueNs, done);
    }
    values.clear();
  };
  reader.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) {
    std::size_t nextGap = 0;
    for (std::size_t i = 0; i < block.Size(); ++i) {
      const std::uint64_t index = block.firstIndex + i;
      while (nextGap < block.gaps.size() && block.gaps[nextGap].sampleIndex < index) ++nextGap;
      if ((nextGap < block.gaps.size() && block.gaps[nextGap].sampleIndex == index) || !stretch) {
        if (stretch) {
          stretch->Finish(values);
          count();
        }
        stretch.emplace(rateHz);
        counts.emplace(gain);
        firstNs = block.timeNs[i];
      }
      stretch->Add({toG(0, block.x[i]), toG(1, block.y[i]), toG(2, block.z[i])}, values);
      count();
    }
  });
  if (stretch) {
    stretch->Finish(values);
    count();
  }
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
    CountPublished(logs, calibration, *plan, options, readerOptions, reader, epochs, table);
  } else if (options.otherRates == CountResampling::kFir) {
    CountFir(reader, calibration, options.gain, epochs);
    table.info = reader.Info();
  } else {
    CountLinear(reader, calibration, options.gain, epochs);
    table.info = reader.Info();
  }
  epochs.Finish();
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
