#include "analysis/epochs/recording_pass.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "analysis/epochs/angle_stream.hpp"
#include "analysis/epochs/invalid_time.hpp"
#include "analysis/reading/ranges_in_order.hpp"

namespace varnstead::analysis {
namespace {

constexpr std::size_t kBlockSamples = 1 << 16;
constexpr std::uint64_t kSamplesPerRecord = 10;
// A stream read by one reader is summed into angles a chunk of this many
// samples at a time (three quarters of an hour at 100 Hz), so that epochs
// waiting for their angles stay no more than those waiting for their
// non-wear, while a chunk's start costs little beside its samples.
constexpr std::uint64_t kChunkSamples = 1 << 18;
// A range's epochs wait whole for the joining thread, so a range holds at
// most this many of them however short the epoch: what waits on N threads
// is bounded by N, never by the recording's length.
constexpr std::uint64_t kMostEpochsPerRange = 1 << 14;

// The hours the periods cover, each instant once (where the clock went
// back, periods may overlap).
double HoursOf(std::vector<Period> periods) {
  std::sort(periods.begin(), periods.end(), [](const Period& a, const Period& b) { return a.startNs < b.startNs; });
  std::int64_t covered = 0, reached = std::numeric_limits<std::int64_t>::min();
  for (const Period& period : periods) {
    const std::int64_t from = std::max(period.startNs, reached);
    if (period.endNs > from) covered += period.endNs - from;
    reached = std::max(reached, period.endNs);
  }
  return static_cast<double>(covered) / static_cast<double>(kNanosPerHour);
}

bool WholeRecording(const ReaderOptions& reader) {
  return reader.fromNs == std::numeric_limits<std::int64_t>::min() &&
         reader.toNs == std::numeric_limits<std::int64_t>::max() && reader.firstRecord == 0 &&
         reader.endRecord == std::numeric_limits<std::uint64_t>::max();
}

// A block as it lies in a longer stream: its sample indexes, and its gaps',
// moved on by offset (the gaps copied into `gaps`).
SampleBlock Shifted(const SampleBlock& block, std::uint64_t offset, std::vector<Gap>& gaps) {
  if (offset == 0) return block;
  gaps.assign(block.gaps.begin(), block.gaps.end());
  for (Gap& gap : gaps) gap.sampleIndex += offset;
  SampleBlock moved = block;
  moved.firstIndex += offset;
  moved.gaps = gaps;
  return moved;
}

// The samples of a block whose stream indexes lie in [from, to).
SampleBlock Slice(const SampleBlock& block, std::uint64_t from, std::uint64_t to) {
  const auto begin = static_cast<std::size_t>(std::max(from, block.firstIndex) - block.firstIndex);
  const auto end = static_cast<std::size_t>(std::min(to, block.firstIndex + block.Size()) - block.firstIndex);
  const std::size_t count = end > begin ? end - begin : 0;
  return SampleBlock{block.timeNs.subspan(begin, count), block.x.subspan(begin, count), block.y.subspan(begin, count),
                     block.z.subspan(begin, count), block.firstIndex + begin, block.gaps};
}

// The 5 s epochs of consecutive streams (ranges, or chunks of one) as one
// stream would have summed them: an epoch split between two goes on summing
// the second one's angles in order.
class AngleJoiner {
 public:
  explicit AngleJoiner(std::vector<AngleEpoch>& joined) : joined_(joined) {}

  void Add(std::vector<PartialEpoch>& epochs) {
    for (std::size_t i = 0; i < epochs.size(); ++i) {
      PartialEpoch& epoch = epochs[i];
      if (i == 0 && havePending_ && epoch.startNs == pending_.startNs) {
        for (const AngleRun& run : epoch.runs) pending_.Add(run);
        continue;
      }
      Settle();
      pending_ = std::move(epoch);
      havePending_ = true;
    }
  }

  void Finish() {
    Settle();
    finished_ = true;
  }

  // Every 5 s epoch that starts before this time is joined and final (the
  // times of the samples delivered always increase).
  std::int64_t FinalUntil() const {
    if (finished_) return std::numeric_limits<std::int64_t>::max();
    return havePending_ ? pending_.startNs : std::numeric_limits<std::int64_t>::min();
  }

 private:
  void Settle() {
    if (havePending_) joined_.push_back({pending_.startNs, pending_.Mean(), pending_.samples});
    havePending_ = false;
  }

  std::vector<AngleEpoch>& joined_;
  PartialEpoch pending_;
  bool havePending_ = false;
  bool finished_ = false;
};

// The angles of a long stream read by one reader, in bounded memory: a
// stream per chunk of samples, each fed the samples its medians reach on
// either side of its chunk too (so that its medians are those of one
// stream), told where its first sample's stretch began, and joined as soon
// as it has had them. The stream's first sample (feedFirst) lies in the
// stretch that began at origin; indexes are the recording's.
class ChunkedAngles {
 public:
  ChunkedAngles(const Calibration& calibration, AngleMedianWindow window, std::uint64_t feedFirst,
                std::uint64_t coreBegin, std::uint64_t origin, AngleJoiner& joiner)
      : calibration_(calibration), window_(window), joiner_(joiner), nextBegin_(coreBegin), origin_(origin) {
    Open(feedFirst, origin_);
  }

  void Add(const SampleBlock& block) {
    const std::uint64_t end = block.firstIndex + block.Size();
    while (FeedStart(nextBegin_) < end) Open(FeedStart(nextBegin_), OriginAt(FeedStart(nextBegin_), block));
    for (Chunk& chunk : open_) {
      const SampleBlock part = Slice(block, chunk.feedBegin, chunk.feedEnd);
      if (part.Size() > 0) chunk.stream->Add(part);
    }
    while (!open_.empty() && open_.front().feedEnd <= end) Close();
    origin_ = OriginAt(end, block);
  }

  void Finish() {
    while (!open_.empty()) Close();
  }

 private:
  struct Chunk {
    std::unique_ptr<AngleStream> stream;
    std::uint64_t feedBegin, feedEnd;
  };

  std::uint64_t FeedStart(std::uint64_t begin) const {
    return begin - std::min<std::uint64_t>(window_.ReachSamples(), begin);
  }

  // Where the stretch of the sample at `index` began, the gaps of the
  // blocks before this one known.
  std::uint64_t OriginAt(std::uint64_t index, const SampleBlock& block) const {
    std::uint64_t origin = origin_;
    for (const Gap& gap : block.gaps) {
      if (gap.sampleIndex >= block.firstIndex && gap.sampleIndex <= index) origin = std::max(origin, gap.sampleIndex);
    }
    return origin;
  }

  // The chunk that sums the samples from nextBegin_ on, fed from feedBegin.
  void Open(std::uint64_t feedBegin, std::uint64_t origin) {
    const std::uint64_t begin = nextBegin_, end = begin + kChunkSamples;
    open_.push_back({std::make_unique<AngleStream>(calibration_, window_, begin, end, origin), feedBegin,
                     end + window_.ReachSamples()});
    nextBegin_ = end;
  }

  void Close() {
    std::vector<PartialEpoch> epochs = open_.front().stream->Finish();
    joiner_.Add(epochs);
    open_.pop_front();
  }

  const Calibration& calibration_;
  AngleMedianWindow window_;
  AngleJoiner& joiner_;
  std::uint64_t nextBegin_;
  std::uint64_t origin_;  // where the stretch of the last sample added began
  std::deque<Chunk> open_;
};

// The few samples of the records just before a range, kept to feed its
// medians once their number (which bad records lessen) is known.
struct MarginSamples {
  std::vector<std::int64_t> timeNs;
  std::vector<std::int16_t> x, y, z;
  std::vector<Gap> gaps;
  RecordingInfo info;

  void Add(const SampleBlock& block) {
    const auto offset = static_cast<std::uint64_t>(timeNs.size());
    timeNs.insert(timeNs.end(), block.timeNs.begin(), block.timeNs.end());
    x.insert(x.end(), block.x.begin(), block.x.end());
    y.insert(y.end(), block.y.begin(), block.y.end());
    z.insert(z.end(), block.z.begin(), block.z.end());
    for (Gap gap : block.gaps) {
      gap.sampleIndex = gap.sampleIndex - block.firstIndex + offset;
      gaps.push_back(gap);
    }
  }
  std::uint64_t Size() const { return timeNs.size(); }
  SampleBlock Block() const { return SampleBlock{timeNs, x, y, z, 0, gaps}; }
};

// What one range of records gives, kept from its reading to its joining.
struct RangeReading {
  std::unique_ptr<RangeEpochs> epochs;
  std::vector<PartialEpoch> angles;
  // The stretch its first samples lie in was taken to begin here, where
  // the range's samples rely on it (see AngleStream::ReliesOnOrigin).
  std::optional<std::uint64_t> assumedOrigin;
  // The recording's index its first sample was taken to have: ten samples
  // for every record before it, where no bad record was met before.
  std::uint64_t assumedFirst = 0;
  RecordingInfo info;     // of the range's own records
  bool setAside = false;  // a reader of the range (or of the records around it) set samples aside
};

class Reading {
 public:
  Reading(const std::vector<std::string>& logs, const Calibration& calibration, const EpochOptions& options,
          const ReaderOptions& reader, const EpochsWithAngles& eachEpoch, RecordingParts parts)
      : logs_(logs),
        calibration_(calibration),
        options_(options),
        reader_(reader),
        eachEpoch_(eachEpoch),
        parts_(parts),
        joiner_(summary_.angles.epochs) {}

  RecordingSummary Run() {
    CheckCalibration(calibration_);
    EpochTable& table = summary_.epochs;
    table.calibration = calibration_;
    ReaderOptions scanned = reader_;  // a time range's records found on the threads too
    scanned.timeScanThreads = std::max(options_.threads, 1u);
    SampleReader whole(logs_, scanned);
    samplePeriodNs_ = whole.SamplePeriodNs();
    window_ = AngleMedianWindowAt(samplePeriodNs_);
    // Records around a range, enough for the medians of its first and last samples.
    margin_ = std::max<std::uint64_t>(1, (window_.ReachSamples() + kSamplesPerRecord - 1) / kSamplesPerRecord);
    if (parts_.epochs) {
      summarizer_.emplace(calibration_, options_, samplePeriodNs_, [this](const Epoch& epoch) { Emit(epoch); });
    }
    perRange_ = std::max<std::uint32_t>(options_.recordsPerRange, 1);
    base_ = reader_;
    base_.usualIntervalNs = whole.RecordIntervalNs();
    if (!PlanRanges(whole)) {
      ReadOnThisThread(whole, nullptr, 0, 0);
      table.info = whole.Info();
    } else {
      table.info = whole.Info();
      ReadRanges();
    }
    joiner_.Finish();
    if (summarizer_) {
      summarizer_->Finish();
      table.nonwear = summarizer_->NonwearPeriods();
      table.invalid = InvalidTime(summarizer_->QuietWindows(), summarizer_->RecordedBlocks(), options_.nonwear);
      table.samplesCrowdedOut += summarizer_->SamplesCrowdedOut();
    }
    summary_.account = AccountOfReading(table.info);
    if (parts_.epochs) {
      AddSetAside(summary_.account, kCrowdedOut, table.samplesCrowdedOut);
      summary_.account.nonwearHours = HoursOf(table.nonwear);
    }
    Release();
    return std::move(summary_);
  }

 private:
  // The records to read in ranges on the threads: the whole recording, or
  // the records of a time range where nothing in them (no gap, no clock
  // going back) needs what one reader carries from before a range. False
  // when one thread reads, or when they make no more than one range.
  bool PlanRanges(const SampleReader& whole) {
    if (options_.threads <= 1) return false;
    if (WholeRecording(reader_)) {
      planEnd_ = whole.SampleCountBound() / kSamplesPerRecord;
    } else if (const std::optional<RecordSpan> span = whole.RecordsOfTimeRange(); span && span->regular) {
      planFirst_ = span->first;
      planEnd_ = span->end;
    } else {
      return false;
    }
    if (planEnd_ - planFirst_ <= perRange_) return false;
    const std::uint64_t samplesPerEpoch =
        std::max<std::int64_t>(1, options_.lengthNs / std::max<std::int64_t>(samplePeriodNs_, 1));
    perRange_ = std::min(perRange_, std::max<std::uint64_t>(kMostEpochsPerRange * samplesPerEpoch / kSamplesPerRecord,
                                                            4 * margin_));
    perRange_ = EvenRangeLength(planEnd_ - planFirst_, perRange_, options_.threads);
    if (!WholeRecording(reader_)) CountEdgeSamples();
    return true;
  }

  // A record at either edge of a time range may hold samples on both sides
  // of the bound; the steps among the records being usual ones, no more than
  // the first three and the last three do. Each is read on its own to count
  // what it delivers.
  void CountEdgeSamples() {
    constexpr std::uint64_t kEdgeRecords = 3;
    for (std::uint64_t r = planFirst_; r < planEnd_; ++r) {
      if (r >= planFirst_ + kEdgeRecords && r + kEdgeRecords < planEnd_) r = planEnd_ - kEdgeRecords;
      edgeSamples_.emplace_back(r, ReadPart(base_, r, r + 1, [](const SampleBlock&) {}).samples);
    }
  }

  // The samples the records [from, to) deliver: ten a record within the
  // records read, but at the edges of a time range.
  std::uint64_t SamplesOf(std::uint64_t from, std::uint64_t to) const {
    from = std::max(from, planFirst_);
    to = std::min(to, planEnd_);
    if (from >= to) return 0;
    std::uint64_t samples = (to - from) * kSamplesPerRecord;
    for (const auto& [record, delivered] : edgeSamples_) {
      if (record >= from && record < to) samples -= kSamplesPerRecord - delivered;
    }
    return samples;
  }

  void Emit(const Epoch& epoch) {
    if (!eachEpoch_) {
      summary_.epochs.epochs.push_back(epoch);
    } else if (!parts_.angles) {
      eachEpoch_(epoch, summary_.angles);
    } else {
      waiting_.push_back(epoch);
    }
  }

  // Hands on the epochs whose angles are final.
  void Release() {
    const std::int64_t finalUntil = joiner_.FinalUntil();
    while (!waiting_.empty() && waiting_.front().startNs + options_.lengthNs <= finalUntil) {
      eachEpoch_(waiting_.front(), summary_.angles);
      waiting_.pop_front();
    }
  }

  // The records [from, to) read by a reader of their own, each block to consume.
  RecordingInfo ReadPart(ReaderOptions part, std::uint64_t from, std::uint64_t to,
                         const std::function<void(const SampleBlock&)>& consume) const {
    part.firstRecord = from;
    part.endRecord = to;
    SampleReader samples(logs_, std::move(part));
    // A margin's few records take a block of their size.
    samples.ForEachBlock(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, (to - from) * kSamplesPerRecord)),
                         consume);
    return samples.Info();
  }

  // The samples of the records just before `to` of those planned, at least
  // those the medians of the records after them reach while there are
  // records before: bad records among them deliver none.
  MarginSamples ReadMarginBefore(const ReaderOptions& base, std::uint64_t to) const {
    const std::uint64_t least = std::min(planFirst_, to);
    for (std::uint64_t records = margin_;; records *= 2) {
      const std::uint64_t from = to - std::min(records, to - least);
      MarginSamples margin;
      if (from < to) margin.info = ReadPart(base, from, to, [&](const SampleBlock& block) { margin.Add(block); });
      if (margin.Size() >= window_.ReachSamples() || from == least) return margin;
    }
  }

  // Samples of `reader`, after those of `before` (which feed the medians
  // only), summarised here as they come: the recording's samples from
  // coreBegin, in the stretch that began at origin.
  void ReadOnThisThread(SampleReader& reader, const MarginSamples* before, std::uint64_t coreBegin,
                        std::uint64_t origin) {
    const std::uint64_t beforeFirst = before != nullptr ? coreBegin - std::min(coreBegin, before->Size()) : coreBegin;
    std::optional<ChunkedAngles> angles;
    if (parts_.angles) angles.emplace(calibration_, window_, beforeFirst, coreBegin, origin, joiner_);
    std::vector<Gap> shifted;
    if (before != nullptr && angles && before->Size() > 0) angles->Add(Shifted(before->Block(), beforeFirst, shifted));
    reader.ForEachBlock(kBlockSamples, [&](const SampleBlock& block) {
      if (summarizer_) summarizer_->Add(block);
      if (angles) angles->Add(Shifted(block, coreBegin, shifted));
      Release();
    });
    if (angles) angles->Finish();
  }

  // Range k on its own: the margin before it and after it feed the medians,
  // its own records the epochs and the angles summed; the stretch its first
  // samples lie in taken to begin at origin, unless a gap among them tells.
  // firstIndex: the recording's index of its first sample, where the
  // joining knows it; else as the records before it tell.
  std::unique_ptr<RangeReading> ReadRange(const ReaderOptions& base, std::size_t k, RecordingParts parts,
                                          std::uint64_t origin,
                                          std::optional<std::uint64_t> firstIndex = std::nullopt) const {
    const std::uint64_t first = planFirst_ + k * perRange_, end = std::min<std::uint64_t>(planEnd_, first + perRange_);
    auto range = std::make_unique<RangeReading>();
    if (parts.epochs) range->epochs = std::make_unique<RangeEpochs>(calibration_, options_, samplePeriodNs_);
    range->assumedFirst = firstIndex ? *firstIndex : SamplesOf(planFirst_, first);
    std::optional<AngleStream> stream;
    // The recording's index of the first sample of the reader now reading.
    std::uint64_t fed = range->assumedFirst;
    std::vector<Gap> shifted;
    const auto feed = [&](const SampleBlock& block) { stream->Add(Shifted(block, fed, shifted)); };
    if (parts.angles) {
      const MarginSamples margin = ReadMarginBefore(base, first);
      range->setAside = margin.info.setAside.clockBack > 0;
      // The range's samples end where they are counted, once read.
      stream.emplace(calibration_, window_, fed, std::numeric_limits<std::uint64_t>::max(), origin);
      if (margin.Size() > 0) stream->Add(Shifted(margin.Block(), fed - std::min(fed, margin.Size()), shifted));
    }
    range->info = ReadPart(base, first, end, [&](const SampleBlock& block) {
      if (range->epochs) range->epochs->Add(block);
      if (stream) feed(block);
    });
    range->setAside = range->setAside || range->info.setAside.clockBack > 0;
    fed += range->info.samples;
    if (stream) {
      stream->EndCoreAt(fed);
      // What the medians reach after the range, bad records among it delivering none.
      std::uint64_t afterFed = 0;
      for (std::uint64_t from = end; from < planEnd_ && afterFed < window_.ReachSamples(); from += margin_) {
        const RecordingInfo info = ReadPart(base, from, std::min(planEnd_, from + margin_), feed);
        range->setAside = range->setAside || info.setAside.clockBack > 0;
        fed += info.samples;
        afterFed += info.samples;
      }
      range->angles = stream->Finish();
      if (stream->ReliesOnOrigin()) range->assumedOrigin = origin;
    }
    return range;
  }

  // Whether a range's medians lie where one reader's do: at the same
  // places from its first sample as from the stretch's true origin.
  bool MediansInPlace(const RangeReading& range, std::uint64_t firstIndex, std::uint64_t origin) const {
    if (!range.assumedOrigin) return true;
    const std::uint64_t step = std::max<std::uint64_t>(window_.step, 1);
    const auto phase = [&](std::uint64_t first, std::uint64_t from) { return (first - std::min(first, from)) % step; };
    return phase(range.assumedFirst, *range.assumedOrigin) == phase(firstIndex, origin);
  }

  void ReadRanges() {
    EpochTable& table = summary_.epochs;
    const ReaderOptions& base = base_;
    const auto rangeCount = static_cast<std::size_t>((planEnd_ - planFirst_ + perRange_ - 1) / perRange_);
    std::vector<std::unique_ptr<RangeReading>> done(rangeCount);
    std::atomic<std::size_t> readBelow{rangeCount};  // ranges from here on are no longer wanted
    std::optional<std::size_t> readHereFrom;
    GapList gaps;
    // Where the stretch of the samples joined last began: where a range
    // read after it begins is no further than this, but for the gaps of the
    // ranges between (a range read taking it wrongly is read again).
    std::atomic<std::uint64_t> originJoined{0};
    const auto read = [&](std::size_t k) {
      if (k < readBelow.load()) done[k] = ReadRange(base, k, parts_, originJoined.load());
    };
    const auto join = [&](std::size_t k) {
      if (readHereFrom) return;
      std::unique_ptr<RangeReading> range = std::move(done[k]);
      // The clock went back before this range, and the samples before it
      // reach later than its first.
      const bool wentBack = range->info.samples > 0 && table.info.samples > 0 && range->info.firstNs <= table.info.lastNs;
      if (parts_.angles && (wentBack || range->setAside)) {
        readHereFrom = k;
        readBelow = k;
        return;
      }
      const std::uint64_t origin = gaps.Count() > 0 ? gaps.Last().sampleIndex : 0;
      const std::uint64_t firstIndex = table.info.samples;
      if (wentBack) {
        // Read again from there, so that it sets aside what one read of
        // the whole recording would.
        ReaderOptions part = base;
        part.keepAfterNs = table.info.lastNs;
        range = ReadRange(part, k, parts_, origin, firstIndex);
      } else if (!MediansInPlace(*range, firstIndex, origin)) {
        // Its medians were taken at other samples than one reader's (the
        // stretch began elsewhere, or bad records before it delivered fewer).
        range = ReadRange(base, k, parts_, origin, firstIndex);
      }
      Join(*range, gaps);
      originJoined = gaps.Count() > 0 ? gaps.Last().sampleIndex : 0;
    };
    ReadRangesInOrder(rangeCount, options_.threads, read, join);
    if (readHereFrom) ReadRestOnThisThread(base, planFirst_ + *readHereFrom * perRange_, gaps);
    gaps.WriteInto(table.info);
  }

  void Join(RangeReading& range, GapList& gaps) {
    EpochTable& table = summary_.epochs;
    joiner_.Add(range.angles);
    if (summarizer_) {
      range.epochs->JoinInto(*summarizer_);
      table.samplesCrowdedOut += range.epochs->SamplesCrowdedOut();
    }
    JoinRangeInfo(table.info, gaps, range.info);
    Release();
  }

  // The records from `first` on, read here: what one reader of the whole
  // recording delivers from there, the samples before it set aside as it
  // would, and the records just before it (all delivered, the clock not
  // having gone back before them) for the medians.
  void ReadRestOnThisThread(const ReaderOptions& base, std::uint64_t first, GapList& gaps) {
    EpochTable& table = summary_.epochs;
    ReaderOptions rest = base;
    rest.firstRecord = first;
    rest.endRecord = planEnd_;
    if (table.info.samples > 0) rest.keepAfterNs = table.info.lastNs;
    std::optional<MarginSamples> margin;
    if (parts_.angles) margin = ReadMarginBefore(base, first);
    SampleReader reader(logs_, std::move(rest));
    const std::uint64_t origin = gaps.Count() > 0 ? gaps.Last().sampleIndex : 0;
    ReadOnThisThread(reader, margin ? &*margin : nullptr, table.info.samples, origin);
    JoinRangeInfo(table.info, gaps, reader.Info());
  }

  const std::vector<std::string>& logs_;
  const Calibration& calibration_;
  const EpochOptions& options_;
  const ReaderOptions& reader_;
  const EpochsWithAngles& eachEpoch_;
  RecordingParts parts_;

  RecordingSummary summary_;
  AngleJoiner joiner_;
  std::optional<EpochSummarizer> summarizer_;
  std::deque<Epoch> waiting_;  // handed on once their angles are final
  std::int64_t samplePeriodNs_ = 0;
  AngleMedianWindow window_;
  std::uint64_t margin_ = 0;
  std::uint64_t perRange_ = 1;  // records
  std::uint64_t planFirst_ = 0, planEnd_ = 0;  // the records read in ranges
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edgeSamples_;  // record, samples it delivers
  ReaderOptions base_;  // what each range's reader takes, the usual step measured once
};

}  // namespace

RecordingSummary ReadRecording(const std::vector<std::string>& logs, const Calibration& calibration,
                               const EpochOptions& options, const ReaderOptions& reader,
                               const EpochsWithAngles& eachEpoch, RecordingParts parts) {
  return Reading(logs, calibration, options, reader, eachEpoch, parts).Run();
}

}  // namespace varnstead::analysis
