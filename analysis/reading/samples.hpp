// The samples of a recording, each with its own UTC time, read as a stream
// through a bounded buffer however long the recording is.
//
// A record holds ten samples and one time (seconds and hundredths). Its ten
// samples are spread evenly over the time from its record time to the next
// record's; the last record of a log takes the next log's first record as its
// next, and the last record of the recording takes the step from the one
// before it. A step between records of zero or less, or one that differs
// from the usual step by more than half of it, is a gap: the samples before it
// take the step from the record before (the usual step, when that one is a
// gap too), nothing is interpolated across it, and the reader lists it. So a
// record's times depend on its neighbours alone, and a range of records read
// on its own has the times the whole recording gives it.
//
// Where the clock went back, the samples whose time is not after the last one
// delivered are set aside (counted with the gap before them), as the field's
// readers do: the times delivered always increase, so nothing downstream sees
// an instant twice. A stuck clock thus gives its first record and sets the
// rest aside. The raw conversion keeps every record as it is.
//
// One damaged record is not a change of the clock: a record whose time text
// is no real date and time of day, or whose time breaks the succession alone
// (the record after it lies two usual steps after the one before it), is set
// aside by itself, and the records around it read as if it were one usual
// step long. Whether a record is such depends on the record before it and
// the one after alone, so ranges read on their own judge it alike.
//
// Times are nanoseconds since 1970 (time_units.hpp); samples are raw counts
// (see calibration.hpp for g).
#ifndef VARNSTEAD_ANALYSIS_READING_SAMPLES_HPP
#define VARNSTEAD_ANALYSIS_READING_SAMPLES_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/time/time_units.hpp"
#include "platform/input_file.hpp"

namespace varnstead::analysis {

// The resolution of a record time.
inline constexpr std::int64_t kNanosPerHundredth = 10'000'000;
// The step taken when a recording has no two records to measure one from:
// ten samples at the device's usual 100 Hz.
inline constexpr std::int64_t kDefaultRecordIntervalNs = 100'000'000;
// The usual step is the median of the positive steps among this many first
// records of the recording, at most an hour (ten samples an hour is no
// recording; such steps come from time texts that are not digits).
inline constexpr std::size_t kRecordsMeasuredForInterval = 512;
inline constexpr std::int64_t kLongestRecordIntervalNs = 3600 * kNanosPerSecond;

// A record's time in nanoseconds: its seconds and hundredths as the compact
// record reads them. A time the UTC conversion cannot represent, or one after
// 2099 (the device writes two-digit years; both come only from bytes that are
// not digits), comes out as -1 s plus the hundredths.
std::int64_t RecordTimeNs(const std::uint8_t* record) noexcept;

// A break in the regular succession of records.
struct Gap {
  std::uint64_t sampleIndex;  // the first sample after the gap, counted in the stream delivered
  std::int64_t endNs;         // where the samples before it end: last sample plus one sample period
  std::int64_t resumeNs;      // the time of the first sample after it (earlier than endNs when time went back)
  std::size_t log;            // the log (index into the reader's logs) of the first sample after it
  std::uint32_t record;       // and its record in that log
  // Samples after it set aside, their time not after the last one delivered;
  // further gaps met before the next sample delivered are counted in this one,
  // and where one of those moves the clock on past endNs (a stuck clock that
  // resumes later), resumeNs is where it resumed.
  std::uint64_t samplesSetAside = 0;

  // How far the times jump, forward or back.
  std::int64_t LengthNs() const noexcept { return resumeNs >= endNs ? resumeNs - endNs : endNs - resumeNs; }
};

struct RecordingInfo;

// The gaps of a recording in bounded memory however many there are: their
// number, the time they leave without samples (the jumps forward: a clock
// going back loses no time), the first ones, the longest of the rest and the
// last.
class GapList {
 public:
  static constexpr std::size_t kFirstKept = 32;
  static constexpr std::size_t kLongestKept = 32;

  void Add(const Gap& gap);
  // The gap added last; only when Count() > 0.
  Gap& Last() noexcept { return last_; }
  std::uint64_t Count() const noexcept { return count_; }
  // Counts gaps that another list (of a range read on its own) did not keep,
  // and the time they leave without samples. (The longest is always kept.)
  void CountUnkept(std::uint64_t gaps, std::int64_t forwardNs) noexcept {
    count_ += gaps;
    forwardNs_ += forwardNs;
  }
  // The gaps kept (all of them, while there are no more than the first, the
  // longest and the last kept), in the order of the stream.
  std::vector<Gap> Kept() const;
  // The count, the time without samples, the longest jump forward and the
  // gaps kept, into a reader's account.
  void WriteInto(RecordingInfo& info) const;

 private:
  void Keep(const Gap& gap);

  std::uint64_t count_ = 0;
  std::int64_t forwardNs_ = 0;
  std::int64_t longestForwardNs_ = 0;
  Gap last_{};
  std::vector<Gap> first_;
  std::vector<Gap> longest_;  // a heap, shortest on top
};

// Samples set aside, by why: what a recording's account reports.
struct SetAsideCounts {
  // Their time not after the last one delivered: the clock went back or stuck.
  std::uint64_t clockBack = 0;
  // Of records whose time alone broke the succession, the records around them
  // carrying on from each other.
  std::uint64_t timeOutOfSequence = 0;
  // Of records whose time text is no real date and time of day.
  std::uint64_t timeNotReal = 0;

  std::uint64_t Total() const noexcept { return clockBack + timeOutOfSequence + timeNotReal; }
  // Of records set aside by themselves, whatever their time.
  std::uint64_t OfBadRecords() const noexcept { return timeOutOfSequence + timeNotReal; }
  SetAsideCounts& operator+=(const SetAsideCounts& more) noexcept {
    clockBack += more.clockBack;
    timeOutOfSequence += more.timeOutOfSequence;
    timeNotReal += more.timeNotReal;
    return *this;
  }
};

// "12 samples set aside (2 with their time not after the one before, 10 of
// records whose time alone broke the succession)", or "" when none were: the
// words of every report and note.
std::string DescribeSetAside(const SetAsideCounts& counts);

// Where each log's samples lie in the stream delivered.
struct LogSpan {
  std::string path;
  std::uint32_t records = 0;         // whole records in the log
  std::uint64_t firstSample = 0;     // stream index of its first sample delivered
  std::uint64_t samplesDelivered = 0;
};

// The summary a reader gives of what it read so far (all of it, at the end).
struct RecordingInfo {
  std::vector<LogSpan> logs;
  std::int64_t recordIntervalNs = kDefaultRecordIntervalNs;  // the usual step between records
  double sampleRateHz = 0;                                    // ten samples per usual step
  std::uint64_t samples = 0;                                  // delivered
  std::int64_t firstNs = 0;  // time of the first sample delivered (0 when none)
  std::int64_t lastNs = 0;   // and of the last
  std::uint64_t gapCount = 0;
  std::int64_t gapNs = 0;         // the time the gaps leave without samples: their jumps forward, added up
  std::int64_t longestGapNs = 0;  // the longest jump forward
  std::vector<Gap> gaps;  // the gaps a GapList keeps of them
  std::uint64_t samplesSetAside = 0;  // in all, setAside.Total()
  SetAsideCounts setAside;
  // Of those of setAside.clockBack, the ones set aside before a gap of the
  // range read was met: a
  // range that starts where the clock had gone back (counted, when ranges
  // are joined, with the gap before them).
  std::uint64_t setAsideBeforeGaps = 0;
};

// The ranges' accounts as one, their sample indexes moved along. Where the
// whole was still setting samples aside after its last gap, what the range
// set aside before and at its first gap belongs to that gap, as one read of
// the whole recording counts it.
// (For readers of ranges of one recording, joined in order; whole.gapCount
// and whole.gaps are to be set from gaps once every range is joined.)
void JoinRangeInfo(RecordingInfo& whole, GapList& gaps, const RecordingInfo& range);

// A gap met while the samples after `listed` were still being set aside,
// counted in it: one break in the samples delivered.
void AbsorbGap(Gap& listed, const Gap& later);

// Columns for the reader to fill: four arrays of the same length, owned by
// the caller (a numpy array, a buffer of the tool).
struct SampleColumns {
  std::span<std::int64_t> timeNs;
  std::span<std::int16_t> x, y, z;

  std::size_t Capacity() const noexcept;  // the shortest of the four
};

// A block of samples just read, valid during the callback that receives it.
struct SampleBlock {
  std::span<const std::int64_t> timeNs;
  std::span<const std::int16_t> x, y, z;
  std::uint64_t firstIndex = 0;  // stream index of the block's first sample
  // The gaps whose first sample after lies in this block (sampleIndex in
  // firstIndex .. firstIndex + size - 1; one more at the end of the
  // recording when the samples after it were all set aside).
  std::span<const Gap> gaps;

  std::size_t Size() const noexcept { return timeNs.size(); }
};

struct ReaderOptions {
  // Only samples with from <= time < to are delivered; those outside still
  // count as delivered for setting later ones aside, so that a time range
  // gives what the whole recording gives within it.
  std::int64_t fromNs = std::numeric_limits<std::int64_t>::min();
  std::int64_t toNs = std::numeric_limits<std::int64_t>::max();
  // How logs are opened; empty for the platform's own open.
  platform::FileOpener opener;
  // Only the samples of the records firstRecord .. endRecord - 1, counted
  // through the whole recording, are delivered (the four records before and
  // the two after are read for their times), as if the whole recording were
  // read: what parallel readers of one recording take.
  std::uint64_t firstRecord = 0;
  std::uint64_t endRecord = std::numeric_limits<std::uint64_t>::max();
  // The usual step between records, when the caller measured it already; 0
  // to measure it from the recording's first records.
  std::int64_t usualIntervalNs = 0;
  // Samples at or before this time are set aside, as if a sample at it had
  // been delivered: a range read on its own where the samples before it
  // reached later than its first records.
  std::int64_t keepAfterNs = std::numeric_limits<std::int64_t>::min();
  // With a time range, every record's time is read first (bytes at the
  // speed of a plain read, nothing decoded), and only the records that may
  // hold a sample of the range are decoded. True reads and decodes every
  // record instead: the longer way the shorter one is checked against.
  bool readEveryRecord = false;
  // Threads that read the records' times for a time range, each a part of
  // the recording (the samples themselves are read on the calling thread).
  unsigned timeScanThreads = 1;
  // Called by ForEachBlock on the reading thread before each block is read:
  // what it throws (a host's interrupt) ends the reading there, so a long
  // recording can be stopped between blocks.
  std::function<void()> beforeEachBlock;
};

// The records a reader of a time range decodes, counted through the whole
// recording: no record outside them holds a sample of the range, wherever
// the clock went.
struct RecordSpan {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  // Every step among them is a usual one (no gap, the clock never back, and
  // no record before them later than the range), so that ranges of them read
  // on their own join as one reader's.
  bool regular = false;
  // The latest time of a record before them; where it is not before the
  // range's end, every sample of the range is set aside.
  std::int64_t latestBeforeNs = std::numeric_limits<std::int64_t>::min();
};

class SampleReader {
 public:
  // Reads the first records (up to 512), to measure the usual step, and,
  // with a time range on a reader of the whole recording, every record's
  // time, to find the records that may hold the range. Throws
  // AnalysisError: kMissingInput, kUnusableData (a log outside the usable
  // sizes), kReadFailed.
  explicit SampleReader(std::vector<std::string> logs, ReaderOptions options = {});

  SampleReader(SampleReader&&) noexcept;
  SampleReader& operator=(SampleReader&&) noexcept;
  ~SampleReader();

  // Samples in all the logs' whole records, before the time range narrows
  // them: an array of this length takes every sample delivered. Measures each
  // log's size without reading it.
  std::uint64_t SampleCountBound() const;

  // Fills the columns from their start with the next samples; fewer than
  // their capacity only at the end of the recording (0 once it is over).
  // Throws AnalysisError when a log cannot be opened or read.
  std::size_t Read(const SampleColumns& out);

  // Reads the rest of the recording in blocks of up to blockSize samples,
  // handing each to consume.
  void ForEachBlock(std::size_t blockSize, const std::function<void(const SampleBlock&)>& consume);

  bool AtEnd() const noexcept;
  std::int64_t RecordIntervalNs() const noexcept;
  // A tenth of the usual step.
  std::int64_t SamplePeriodNs() const noexcept;
  RecordingInfo Info() const;
  // The records decoded, where a time range narrowed them (a reader of the
  // whole recording, readEveryRecord false); empty otherwise.
  std::optional<RecordSpan> RecordsOfTimeRange() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_READING_SAMPLES_HPP
