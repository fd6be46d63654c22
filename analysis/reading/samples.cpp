#include "analysis/reading/samples.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <system_error>

#include "analysis/common/analysis_error.hpp"
#include "analysis/reading/ranges_in_order.hpp"
#include "conversion/log_reader.hpp"
#include "format/raw_log.hpp"
#include "format/record_time.hpp"

namespace varnstead::analysis {
namespace {

using format::kHeaderSize;
using format::kRecordSize;
using format::kSamplesPerRecord;

constexpr std::size_t kSampleBytes = format::kSampleSize * kSamplesPerRecord;
// The device writes the years 2000..2099; a later time comes only from bytes
// that are not digits, and keeping times below it leaves the nanosecond
// arithmetic far from overflow.
constexpr std::int64_t kLatestRecordSecond = 4'102'444'799;  // 2099-12-31T23:59:59Z

struct Record {
  std::int64_t timeNs = 0;
  std::uint64_t global = 0;  // the record's place in the whole recording
  // The samples' bytes as the record holds them (x0 y0 z0 x1 ..., each
  // little-endian), taken apart only as they are delivered.
  std::array<std::uint8_t, kSampleBytes> samples{};
  std::size_t log = 0;
  std::uint32_t index = 0;
  bool realTime = true;  // its time text a real date and time of day
  bool judged = false;   // whether `bad` is known yet
  bool bad = false;      // set aside by itself (see IsBadRecord)

  std::int16_t Value(std::size_t sample, std::size_t axis) const {
    return format::AxisValue(samples.data() + format::kSampleSize * sample, axis);
  }
};

std::int64_t TimeNs(std::int64_t seconds, std::uint8_t hundredths) {
  if (seconds > kLatestRecordSecond) seconds = -1;
  return seconds * kNanosPerSecond + hundredths * kNanosPerHundredth;
}

void DecodeRecord(const std::uint8_t* bytes, format::RecordSecondsCache& seconds, Record& record) {
  const std::uint8_t* timeText = bytes + format::log_record::kTimeText;
  record.timeNs = TimeNs(seconds.Seconds(timeText), format::RecordHundredths(timeText));
  record.realTime = format::IsRealTimeText(timeText);
  record.judged = false;
  std::memcpy(record.samples.data(), bytes + format::SampleOffset(0), kSampleBytes);
}

// One log opened for reading its records in order.
class OpenLog {
 public:
  // Positioned at record firstRecord (the header skipped, or read at 0).
  OpenLog(const std::string& path, const platform::FileOpener& opener, std::uint32_t firstRecord = 0) {
    std::optional<platform::InputFile> opened = opener ? opener(path) : platform::InputFile::Open(path);
    if (!opened) throw AnalysisError(ErrorKind::kMissingInput, path + ": cannot be opened (missing, not a regular file, or no permission)");
    file_ = std::make_unique<platform::InputFile>(std::move(*opened));
    const auto shape = format::MeasureRawLog(file_->Size());
    if (!shape) {
      throw AnalysisError(ErrorKind::kUnusableData, path + ": " + std::to_string(file_->Size()) +
                                                        " bytes, not a raw log (usable logs are " + std::to_string(format::kSmallestUsableSize) + ".." +
                                                        std::to_string(format::kLargestUsableSize) + " bytes)");
    }
    records_ = shape->wholeRecords;
    path_ = path;
    if (firstRecord > 0) {
      read_ = std::min(firstRecord, records_);
      reader_ = std::make_unique<conversion::LogReader>(*file_, format::RecordFileOffset(read_),
                                                         std::uint64_t{records_ - read_} * kRecordSize);
      return;
    }
    reader_ = std::make_unique<conversion::LogReader>(*file_, kHeaderSize + std::uint64_t{records_} * kRecordSize);
    std::array<std::uint8_t, kHeaderSize> header;
    if (!reader_->ReadExactly(header)) Fail(path);
  }

  std::uint32_t Records() const { return records_; }
  std::uint32_t RecordsRead() const { return read_; }
  bool HasRecord() const { return read_ < records_; }

  void Next(Record& record) {
    const std::uint8_t* bytes = reader_->NextRecord(staging_);
    if (bytes == nullptr) Fail(path_);
    DecodeRecord(bytes, seconds_, record);
    record.index = read_++;
  }

  // The next record's time alone, and whether its text is a real time.
  std::int64_t NextTime(bool& realTime) {
    const std::uint8_t* bytes = reader_->NextRecord(staging_);
    if (bytes == nullptr) Fail(path_);
    ++read_;
    const std::uint8_t* timeText = bytes + format::log_record::kTimeText;
    realTime = format::IsRealTimeText(timeText);
    return TimeNs(seconds_.Seconds(timeText), format::RecordHundredths(timeText));
  }

 private:
  [[noreturn]] static void Fail(const std::string& path) {
    throw AnalysisError(ErrorKind::kReadFailed, path + ": cannot be read in full (it shrank or the device failed)");
  }

  std::string path_;
  std::unique_ptr<platform::InputFile> file_;
  std::unique_ptr<conversion::LogReader> reader_;
  std::uint32_t records_ = 0;
  std::uint32_t read_ = 0;
  std::array<std::uint8_t, kRecordSize> staging_{};
  format::RecordSecondsCache seconds_;
};

// The median of the positive steps between the first records of the
// recording: the step of a regular succession, whatever gaps lie among them.
std::int64_t MeasureUsualInterval(const std::vector<std::string>& logs, const platform::FileOpener& opener) {
  std::vector<std::int64_t> times;
  for (const std::string& path : logs) {
    OpenLog log(path, opener);
    Record record;
    while (log.HasRecord() && times.size() < kRecordsMeasuredForInterval) {
      log.Next(record);
      if (record.realTime) times.push_back(record.timeNs);
    }
    if (times.size() >= kRecordsMeasuredForInterval) break;
  }
  std::vector<std::int64_t> steps;
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (times[i] > times[i - 1]) steps.push_back(times[i] - times[i - 1]);
  }
  if (steps.empty()) return kDefaultRecordIntervalNs;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return std::min(steps[steps.size() / 2], kLongestRecordIntervalNs);
}

// A step between records near enough to the usual one to spread a record's
// samples over; any other is a gap.
bool IsUsualStep(std::int64_t step, std::int64_t usualIntervalNs) {
  if (step <= 0) return false;
  const std::int64_t off = step > usualIntervalNs ? step - usualIntervalNs : usualIntervalNs - step;
  return off <= usualIntervalNs / 2;
}

// A record between two whose times carry on from each other (the one after
// lies two usual steps after the one before), itself a usual step from
// neither: its time alone broke the succession, a damaged record rather than
// a change of the clock.
bool BreaksSuccessionAlone(std::int64_t beforeNs, std::int64_t timeNs, std::int64_t afterNs,
                           std::int64_t usualIntervalNs) {
  return !IsUsualStep(timeNs - beforeNs, usualIntervalNs) && !IsUsualStep(afterNs - timeNs, usualIntervalNs) &&
         IsUsualStep(afterNs - beforeNs - usualIntervalNs, usualIntervalNs);
}

// Whether the records after a good one, `skipped` of them set aside as bad
// before the next good one, leave a gap: one bad record stands for a usual
// step; two or more in a row tell nothing of the time between.
bool IsGapAcross(std::int64_t stepNs, std::uint64_t skipped, std::int64_t usualIntervalNs) {
  if (skipped == 0) return !IsUsualStep(stepNs, usualIntervalNs);
  return skipped > 1 || !IsUsualStep(stepNs - usualIntervalNs, usualIntervalNs);
}

// A record's time and whether its text is a real one, as a window of three
// judges the middle one.
struct TimedRecord {
  std::int64_t timeNs = 0;
  bool realTime = false;
  bool present = false;
};

bool IsBadRecord(const TimedRecord& before, const TimedRecord& record, const TimedRecord& after,
                 std::int64_t usualIntervalNs) {
  if (!record.realTime) return true;
  return before.present && before.realTime && after.present && after.realTime &&
         BreaksSuccessionAlone(before.timeNs, record.timeNs, after.timeNs, usualIntervalNs);
}

// What the times of the records [begin, end) of the recording (counted
// through it) say about a time range, bad records (see IsBadRecord) left out.
struct ScannedRecords {
  std::uint64_t begin = 0, end = 0;
  bool anyGood = false;
  std::int64_t firstNs = 0, lastNs = 0;    // the times of its first and last good record
  std::uint64_t badBefore = 0, badAfter = 0;  // bad records before its first good one and after its last
  bool found = false;                      // whether a record may hold a sample of the range
  std::uint64_t first = 0, last = 0;       // the first and the last that may
  // The first good record after `begin`, and the first after `first`, with a
  // gap before it; 0 for none.
  std::uint64_t firstGap = 0, firstGapAfterFound = 0;
  // The latest time of a good record before `first` (of all, when none may).
  std::int64_t latestBeforeFoundNs = std::numeric_limits<std::int64_t>::min();
};

// Visits the times of the records [begin, end), counted through the
// recording, in order.
void ForEachRecordTime(const std::vector<std::string>& logs, const platform::FileOpener& opener,
                       const std::vector<std::uint32_t>& recordsPerLog, std::uint64_t begin, std::uint64_t end,
                       const std::function<void(std::uint64_t, const TimedRecord&)>& visit) {
  std::uint64_t logFirst = 0;  // the global index of the log's record 0
  std::uint64_t global = begin;
  for (std::size_t k = 0; k < logs.size() && global < end; logFirst += recordsPerLog[k++]) {
    if (logFirst + recordsPerLog[k] <= global) continue;
    OpenLog log(logs[k], opener, static_cast<std::uint32_t>(global - logFirst));
    for (; log.HasRecord() && global < end; ++global) {
      TimedRecord record{0, false, true};
      record.timeNs = log.NextTime(record.realTime);  // at most 2099, far from overflow
      visit(global, record);
    }
  }
}

// A record's samples lie from its time to less than its interval after it,
// and no interval is longer than the usual step and a half: a record whose
// time is outside [from - that, to) holds no sample of the range. The
// records just outside the part are read too, to judge its first and last.
ScannedRecords ScanRecords(const std::vector<std::string>& logs, const platform::FileOpener& opener,
                           const std::vector<std::uint32_t>& recordsPerLog, std::uint64_t records,
                           std::uint64_t begin, std::uint64_t end, std::int64_t fromNs, std::int64_t toNs,
                           std::int64_t usualIntervalNs) {
  const std::int64_t longestInterval = usualIntervalNs + usualIntervalNs / 2;
  ScannedRecords scanned{begin, end};
  std::uint64_t previousGood = 0;
  TimedRecord before, middle;
  const auto take = [&](std::uint64_t global, const TimedRecord& record, bool bad) {
    if (bad) {
      if (scanned.anyGood) {
        ++scanned.badAfter;
      } else {
        ++scanned.badBefore;
      }
      return;
    }
    const std::int64_t timeNs = record.timeNs;
    if (!scanned.anyGood) {
      scanned.firstNs = timeNs;
    } else if (IsGapAcross(timeNs - scanned.lastNs, global - previousGood - 1, usualIntervalNs)) {
      if (scanned.firstGap == 0) scanned.firstGap = global;
      if (scanned.found && scanned.firstGapAfterFound == 0) scanned.firstGapAfterFound = global;
    }
    scanned.anyGood = true;
    scanned.badAfter = 0;
    scanned.lastNs = timeNs;
    previousGood = global;
    if (timeNs >= toNs || timeNs + longestInterval < fromNs) {
      if (!scanned.found) scanned.latestBeforeFoundNs = std::max(scanned.latestBeforeFoundNs, timeNs);
      return;
    }
    if (!scanned.found) scanned.first = global;
    scanned.found = true;
    scanned.last = global;
  };
  // A window of three records: the middle one is judged once the one after it is read.
  const std::uint64_t readFrom = begin > 0 ? begin - 1 : 0;
  const std::uint64_t readEnd = std::min(records, end + 1);
  ForEachRecordTime(logs, opener, recordsPerLog, readFrom, readEnd, [&](std::uint64_t global, const TimedRecord& record) {
    if (middle.present && global - 1 >= begin) take(global - 1, middle, IsBadRecord(before, middle, record, usualIntervalNs));
    before = middle;
    middle = record;
  });
  if (middle.present && readEnd == end && end > begin) take(end - 1, middle, IsBadRecord(before, middle, {}, usualIntervalNs));
  return scanned;
}

// The records that may hold a sample in [fromNs, toNs), found from every
// record's time, read in parts on up to `threads` threads (each log's
// record count noted in logSpans). Wherever the clock went, the records
// outside the span hold none of the range's samples.
RecordSpan FindRecordsOfRange(const std::vector<std::string>& logs, const ReaderOptions& options,
                              std::int64_t usualIntervalNs, std::vector<LogSpan>& logSpans) {
  std::vector<std::uint32_t> recordsPerLog;
  std::uint64_t records = 0;
  for (std::size_t k = 0; k < logs.size(); ++k) {
    recordsPerLog.push_back(OpenLog(logs[k], options.opener).Records());
    logSpans[k].records = recordsPerLog.back();
    records += recordsPerLog.back();
  }
  const std::uint64_t parts = std::clamp<std::uint64_t>(options.timeScanThreads, 1, std::max<std::uint64_t>(records, 1));
  const std::uint64_t perPart = (records + parts - 1) / parts;
  std::vector<ScannedRecords> scanned(static_cast<std::size_t>(parts));
  RecordSpan span;
  bool found = false, anyGood = false;
  std::uint64_t gapAfterFirst = 0;
  std::int64_t previousNs = 0;      // the last good record's time
  std::uint64_t badSinceGood = 0;   // bad records after it
  const auto scan = [&](std::size_t k) {
    const std::uint64_t begin = std::min(records, k * perPart);
    scanned[k] = ScanRecords(logs, options.opener, recordsPerLog, records, begin, std::min(records, begin + perPart),
                             options.fromNs, options.toNs, usualIntervalNs);
  };
  // In record order: where the span's first record lies in an earlier part,
  // the step into this part and the gaps in it count as well.
  const auto join = [&](std::size_t k) {
    const ScannedRecords& part = scanned[k];
    if (part.begin == part.end) return;
    if (!part.anyGood) {
      badSinceGood += part.end - part.begin;
      return;
    }
    const bool gapInto =
        anyGood && IsGapAcross(part.firstNs - previousNs, badSinceGood + part.badBefore, usualIntervalNs);
    if (found) {
      if (gapAfterFirst == 0 && gapInto) gapAfterFirst = part.begin;
      if (gapAfterFirst == 0) gapAfterFirst = part.firstGap;
    } else {
      span.latestBeforeNs = std::max(span.latestBeforeNs, part.latestBeforeFoundNs);
      if (part.found) {
        span.first = part.first;
        gapAfterFirst = part.firstGapAfterFound;
      }
    }
    if (part.found) {
      found = true;
      span.end = part.last + 1;
    }
    anyGood = true;
    previousNs = part.lastNs;
    badSinceGood = part.badAfter;
  };
  ReadRangesInOrder(scanned.size(), static_cast<unsigned>(parts), scan, join);
  span.regular = found && (gapAfterFirst == 0 || gapAfterFirst >= span.end) && span.latestBeforeNs < options.toNs;
  return span;
}

}  // namespace

std::int64_t RecordTimeNs(const std::uint8_t* record) noexcept {
  const format::RecordTime time = format::DecodeRecordTime(record + format::log_record::kTimeText);
  return TimeNs(time.seconds, time.hundredths);
}

std::string DescribeSetAside(const SetAsideCounts& counts) {
  if (counts.Total() == 0) return "";
  std::string why;
  const auto add = [&](std::uint64_t samples, const char* reason) {
    if (samples == 0) return;
    why += (why.empty() ? "" : ", ") + std::to_string(samples) + " " + reason;
  };
  add(counts.clockBack, "with their time not after the one before");
  add(counts.timeOutOfSequence, "of records whose time alone broke the succession");
  add(counts.timeNotReal, "of records whose time is no real date and time of day");
  return std::to_string(counts.Total()) + " samples set aside (" + why + ")";
}

namespace {

std::int64_t ForwardNs(const Gap& gap) noexcept { return gap.resumeNs > gap.endNs ? gap.resumeNs - gap.endNs : 0; }

}  // namespace

void GapList::Add(const Gap& gap) {
  if (count_ > 0) {
    // The last gap may still take in gaps met while samples are set aside;
    // one before it is final.
    Keep(last_);
    forwardNs_ += ForwardNs(last_);
    longestForwardNs_ = std::max(longestForwardNs_, ForwardNs(last_));
  }
  last_ = gap;
  ++count_;
}

void GapList::WriteInto(RecordingInfo& info) const {
  info.gapCount = count_;
  info.gapNs = forwardNs_ + (count_ > 0 ? ForwardNs(last_) : 0);
  info.longestGapNs = std::max(longestForwardNs_, count_ > 0 ? ForwardNs(last_) : 0);
  info.gaps = Kept();
}

void GapList::Keep(const Gap& gap) {
  if (first_.size() < kFirstKept) {
    first_.push_back(gap);
    return;
  }
  // A heap with the shortest on top; of equally long gaps the earliest stay.
  const auto longer = [](const Gap& a, const Gap& b) { return a.LengthNs() > b.LengthNs(); };
  if (longest_.size() < kLongestKept) {
    longest_.push_back(gap);
    std::push_heap(longest_.begin(), longest_.end(), longer);
  } else if (gap.LengthNs() > longest_.front().LengthNs()) {
    std::pop_heap(longest_.begin(), longest_.end(), longer);
    longest_.back() = gap;
    std::push_heap(longest_.begin(), longest_.end(), longer);
  }
}

std::vector<Gap> GapList::Kept() const {
  std::vector<Gap> kept = first_;
  std::vector<Gap> longest = longest_;
  std::sort(longest.begin(), longest.end(), [](const Gap& a, const Gap& b) { return a.sampleIndex < b.sampleIndex; });
  kept.insert(kept.end(), longest.begin(), longest.end());
  if (count_ > 0) kept.push_back(last_);
  return kept;
}

void AbsorbGap(Gap& listed, const Gap& later) {
  listed.samplesSetAside += later.samplesSetAside;
  // The samples delivered resume no earlier than where the clock moved on to.
  if (later.resumeNs > listed.endNs && later.resumeNs > listed.resumeNs) listed.resumeNs = later.resumeNs;
}

void JoinRangeInfo(RecordingInfo& whole, GapList& gaps, const RecordingInfo& range) {
  const std::uint64_t offset = whole.samples;
  const bool settingAside = gaps.Count() > 0 && gaps.Last().sampleIndex == offset;
  if (settingAside) gaps.Last().samplesSetAside += range.setAsideBeforeGaps;
  whole.samplesSetAside += range.samplesSetAside;
  whole.setAside += range.setAside;
  std::uint64_t counted = 0;
  std::int64_t countedNs = 0;
  for (Gap gap : range.gaps) {
    gap.sampleIndex += offset;
    ++counted;
    countedNs += ForwardNs(gap);
    if (gap.sampleIndex == 0) continue;  // nothing to break off before the first sample
    if (settingAside && gap.sampleIndex == offset) {
      AbsorbGap(gaps.Last(), gap);
      continue;
    }
    gaps.Add(gap);
  }
  gaps.CountUnkept(range.gapCount - counted, range.gapNs - countedNs);
  for (std::size_t log = 0; log < range.logs.size() && log < whole.logs.size(); ++log) {
    const LogSpan& part = range.logs[log];
    LogSpan& span = whole.logs[log];
    if (part.records != 0) span.records = part.records;
    if (part.samplesDelivered == 0) continue;
    if (span.samplesDelivered == 0) span.firstSample = part.firstSample + offset;
    span.samplesDelivered += part.samplesDelivered;
  }
  if (range.samples == 0) return;
  if (whole.samples == 0) whole.firstNs = range.firstNs;
  whole.lastNs = range.lastNs;
  whole.samples += range.samples;
}

std::size_t SampleColumns::Capacity() const noexcept {
  return std::min({timeNs.size(), x.size(), y.size(), z.size()});
}

// Records read before a range of records and after it, for the times of
// its first and last: enough to judge each record around it (see
// IsBadRecord) as a reader of the whole recording does.
constexpr std::uint64_t kRecordsReadBefore = 4;
constexpr std::uint64_t kRecordsReadAfter = 2;

struct SampleReader::State {
  std::vector<std::string> logs;
  ReaderOptions options;
  std::int64_t usualIntervalNs = kDefaultRecordIntervalNs;

  std::size_t nextLog = 0;
  std::unique_ptr<OpenLog> log;
  std::size_t logIndex = 0;
  std::uint64_t logFirstGlobal = 0;  // global index of the open log's record 0
  std::uint64_t nextLogFirstGlobal = 0;
  std::uint64_t startRecord = 0;  // the first record read: kRecordsReadBefore before the range
  std::optional<RecordSpan> recordsOfTimeRange;

  // The records read after current, not yet current, and the one read just
  // before the first of them, for judging it.
  std::deque<Record> ahead;
  bool readAll = false;
  TimedRecord beforeAhead;
  std::int64_t lastGoodNs = 0;  // the time of the last record made current

  Record current;
  bool started = false;
  bool ended = false;
  static constexpr std::size_t kNotStarted = kSamplesPerRecord + 1;
  std::size_t emitted = kNotStarted;  // samples of current already passed on
  std::int64_t currentIntervalNs = 0;
  std::int64_t stepBeforeNs = 0;  // from the record before current, 0 when none or unusual
  bool gapAfterCurrent = false;

  bool gapPending = false;
  Gap pendingGap{};
  GapList gaps;
  std::vector<Gap> blockGaps;  // the gaps listed during the current Read
  // Since the last gap listed, no sample was delivered: the samples set
  // aside and the gaps met meanwhile are counted in it.
  bool settingAside = false;
  bool haveKept = false;
  std::int64_t lastKeptNs = 0;

  RecordingInfo info;

  // i * currentIntervalNs / 10 for each sample i of a record, worked out
  // again only when the step changes.
  std::int64_t offsetsForNs = -1;
  std::array<std::int64_t, kSamplesPerRecord> offsets{};

  const std::array<std::int64_t, kSamplesPerRecord>& SampleOffsets() {
    if (offsetsForNs != currentIntervalNs) {
      for (std::size_t i = 0; i < kSamplesPerRecord; ++i) {
        offsets[i] = static_cast<std::int64_t>(i) * currentIntervalNs / static_cast<std::int64_t>(kSamplesPerRecord);
      }
      offsetsForNs = currentIntervalNs;
    }
    return offsets;
  }

  bool Fetch(Record& record) {
    while (!log || !log->HasRecord()) {
      if (nextLog == logs.size()) return false;
      // A log wholly before the first record wanted is only measured.
      const std::uint64_t first = nextLogFirstGlobal;
      const std::uint32_t skip =
          startRecord > first ? static_cast<std::uint32_t>(std::min<std::uint64_t>(startRecord - first, UINT32_MAX)) : 0;
      log = std::make_unique<OpenLog>(logs[nextLog], options.opener, skip);
      logIndex = nextLog++;
      logFirstGlobal = first;
      nextLogFirstGlobal = first + log->Records();
      info.logs[logIndex].records = log->Records();
    }
    log->Next(record);
    record.log = logIndex;
    record.global = logFirstGlobal + record.index;
    // The few after the range still give their times.
    return record.global < options.endRecord || record.global - options.endRecord <= kRecordsReadAfter;
  }

  // Whether at least `count` records are read ahead.
  bool Ahead(std::size_t count) {
    while (ahead.size() < count && !readAll) {
      Record record;
      if (Fetch(record)) {
        ahead.push_back(record);
      } else {
        readAll = true;
      }
    }
    return ahead.size() >= count;
  }

  // Record k of those read ahead, judged by the records on either side.
  bool IsBad(std::size_t k) {
    Record& record = ahead[k];  // a deque's elements stay where they are as it grows
    if (!record.judged) {
      const Record* before = k > 0 ? &ahead[k - 1] : nullptr;
      const TimedRecord beforeTimed = before ? TimedRecord{before->timeNs, before->realTime, true} : beforeAhead;
      TimedRecord after;
      if (Ahead(k + 2)) after = {ahead[k + 1].timeNs, ahead[k + 1].realTime, true};
      record.bad = IsBadRecord(beforeTimed, {record.timeNs, record.realTime, true}, after, usualIntervalNs);
      record.judged = true;
    }
    return record.bad;
  }

  Record TakeFirstAhead() {
    Record record = ahead.front();
    ahead.pop_front();
    beforeAhead = {record.timeNs, record.realTime, true};
    return record;
  }

  // A bad record's samples, set aside by themselves where they belong to the
  // records and the time read: where it should lie, a usual step after the
  // record before it.
  void SetAsideBadRecord(const Record& record) {
    if (record.global < options.firstRecord) return;
    const std::int64_t estimatedNs = lastGoodNs + usualIntervalNs;
    if (estimatedNs < options.fromNs || estimatedNs >= options.toNs) return;
    std::uint64_t& count = record.realTime ? info.setAside.timeOutOfSequence : info.setAside.timeNotReal;
    count += kSamplesPerRecord;
    info.samplesSetAside += kSamplesPerRecord;
  }

  bool IsUsualStep(std::int64_t step) const { return analysis::IsUsualStep(step, usualIntervalNs); }

  // Makes the next good record current; false at the end of the recording
  // (or of the range).
  bool Advance() {
    started = true;
    for (;;) {
      if (!Ahead(1) || ahead.front().global >= options.endRecord) {
        ended = true;
        return false;
      }
      if (!IsBad(0)) break;
      SetAsideBadRecord(TakeFirstAhead());
    }
    const bool haveCurrent = emitted != kNotStarted;
    const Record& next = ahead.front();
    if (gapAfterCurrent) {
      gapPending = true;
      pendingGap = Gap{0, current.timeNs + currentIntervalNs, next.timeNs, next.log, next.index};
    }
    const bool adjacent = haveCurrent && current.global + 1 == next.global;
    const std::int64_t previousTime = current.timeNs;
    current = TakeFirstAhead();
    lastGoodNs = current.timeNs;
    // Across a bad record the step before is not known.
    const std::int64_t stepBefore = adjacent ? current.timeNs - previousTime : 0;
    stepBeforeNs = adjacent && IsUsualStep(stepBefore) ? stepBefore : 0;
    // The step to the next record; across a gap (or at the end) the step from
    // the record before; failing both, the usual step. Each record's interval
    // depends on its neighbours alone, so that a range of records read on its
    // own gives the times the whole recording gives. A bad record after it
    // stands for a usual step.
    gapAfterCurrent = false;
    std::int64_t interval = stepBeforeNs != 0 ? stepBeforeNs : usualIntervalNs;
    if (Ahead(1)) {
      if (!IsBad(0)) {
        const std::int64_t step = ahead[0].timeNs - current.timeNs;
        if (IsUsualStep(step)) {
          interval = step;
        } else {
          gapAfterCurrent = true;
        }
      } else {
        const bool oneBad = Ahead(2) && !IsBad(1);
        gapAfterCurrent = !oneBad || IsGapAcross(ahead[1].timeNs - current.timeNs, 1, usualIntervalNs);
      }
    }
    currentIntervalNs = interval;
    // Records before the range only set the scene.
    emitted = current.global < options.firstRecord ? kSamplesPerRecord : 0;
    if (current.global < options.firstRecord) gapPending = false;
    return true;
  }

  // Counts the current record's ten samples as delivered when they need
  // nothing of Deliver's one by one: no gap before them, every one in range.
  bool DeliverWholeRecord() {
    const std::int64_t first = current.timeNs;
    const std::int64_t last = first + 9 * currentIntervalNs / 10;
    if (gapPending || first < options.fromNs || last >= options.toNs || info.samples == 0) return false;
    if (haveKept && first <= lastKeptNs) return false;
    LogSpan& span = info.logs[current.log];
    if (span.samplesDelivered == 0) span.firstSample = info.samples;
    span.samplesDelivered += kSamplesPerRecord;
    info.lastNs = last;
    info.samples += kSamplesPerRecord;
    lastKeptNs = last;
    settingAside = false;
    return true;
  }

  // A sample outside the time range: not delivered, but what the whole
  // recording would have delivered, for setting later samples aside.
  void PassOver(std::int64_t timeNs) {
    if (haveKept && timeNs <= lastKeptNs) return;
    haveKept = true;
    lastKeptNs = timeNs;
  }

  // Lists the gap before this sample, if one waits, and delivers the sample
  // unless its time is not after the last one delivered.
  bool Take(std::int64_t timeNs) {
    if (gapPending) {
      gapPending = false;
      // Before the first sample there is nothing to break off; a range that
      // does not start the recording has samples before it.
      if (info.samples > 0 || options.firstRecord > 0) ListGap();
    }
    if (haveKept && timeNs <= lastKeptNs) {
      SetAside();
      return false;
    }
    haveKept = true;
    lastKeptNs = timeNs;
    settingAside = false;
    LogSpan& span = info.logs[current.log];
    if (span.samplesDelivered == 0) span.firstSample = info.samples;
    ++span.samplesDelivered;
    if (info.samples == 0) info.firstNs = timeNs;
    info.lastNs = timeNs;
    ++info.samples;
    return true;
  }

  void ListGap() {
    if (settingAside) {
      // One break in the samples delivered, counted in the gap before it.
      AbsorbGap(gaps.Last(), pendingGap);
      if (!blockGaps.empty()) AbsorbGap(blockGaps.back(), pendingGap);
      return;
    }
    pendingGap.sampleIndex = info.samples;
    pendingGap.samplesSetAside = 0;
    gaps.Add(pendingGap);
    blockGaps.push_back(pendingGap);
    settingAside = true;
  }

  void SetAside() {
    ++info.samplesSetAside;
    ++info.setAside.clockBack;
    if (!settingAside) {
      ++info.setAsideBeforeGaps;
      return;
    }
    ++gaps.Last().samplesSetAside;
    if (!blockGaps.empty()) ++blockGaps.back().samplesSetAside;
  }
};

SampleReader::SampleReader(std::vector<std::string> logs, ReaderOptions options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.logs = std::move(logs);
  s.options = std::move(options);
  s.usualIntervalNs = s.options.usualIntervalNs > 0 ? s.options.usualIntervalNs
                                                   : MeasureUsualInterval(s.logs, s.options.opener);
  for (const std::string& path : s.logs) s.info.logs.push_back(LogSpan{path});
  s.startRecord = s.options.firstRecord >= kRecordsReadBefore ? s.options.firstRecord - kRecordsReadBefore : 0;
  const bool wholeRecording = s.options.firstRecord == 0 && s.options.endRecord == std::numeric_limits<std::uint64_t>::max();
  const bool timeRange = s.options.fromNs != std::numeric_limits<std::int64_t>::min() ||
                         s.options.toNs != std::numeric_limits<std::int64_t>::max();
  if (wholeRecording && timeRange && !s.options.readEveryRecord) {
    // The records before the span and after it deliver nothing, so the
    // reading starts a few records before it (for the first one's times) and
    // stops at its end; the span's first record still counts as the
    // recording's first for the gaps, as when every record is read. A record
    // before it at or after the range's end would have set the range's
    // samples aside.
    const RecordSpan span = FindRecordsOfRange(s.logs, s.options, s.usualIntervalNs, s.info.logs);
    s.recordsOfTimeRange = span;
    s.startRecord = span.first >= kRecordsReadBefore ? span.first - kRecordsReadBefore : 0;
    s.options.endRecord = span.end;
    if (span.latestBeforeNs >= s.options.toNs) s.options.keepAfterNs = std::max(s.options.keepAfterNs, span.latestBeforeNs);
  }
  s.haveKept = s.options.keepAfterNs != std::numeric_limits<std::int64_t>::min();
  s.lastKeptNs = s.options.keepAfterNs;
  s.info.recordIntervalNs = s.usualIntervalNs;
  s.info.sampleRateHz = static_cast<double>(kSamplesPerRecord) * static_cast<double>(kNanosPerSecond) /
                        static_cast<double>(s.usualIntervalNs);
}

SampleReader::SampleReader(SampleReader&&) noexcept = default;
SampleReader& SampleReader::operator=(SampleReader&&) noexcept = default;
SampleReader::~SampleReader() = default;

std::uint64_t SampleReader::SampleCountBound() const {
  std::uint64_t samples = 0;
  for (const std::string& path : state_->logs) {
    samples += std::uint64_t{OpenLog(path, state_->options.opener).Records()} * kSamplesPerRecord;
  }
  return samples;
}

std::size_t SampleReader::Read(const SampleColumns& out) {
  State& s = *state_;
  const std::size_t capacity = out.Capacity();
  const std::int64_t from = s.options.fromNs;
  const std::int64_t to = s.options.toNs;
  std::size_t filled = 0;
  s.blockGaps.clear();
  while (filled < capacity) {
    if ((s.emitted == kSamplesPerRecord || s.emitted == State::kNotStarted) && !s.Advance()) break;
    if (s.emitted == 0 && capacity - filled >= kSamplesPerRecord && s.DeliverWholeRecord()) {
      // The usual case: all ten samples within the range and no gap to list.
      const Record& record = s.current;
      const std::array<std::int64_t, kSamplesPerRecord>& offsets = s.SampleOffsets();
      for (std::size_t i = 0; i < kSamplesPerRecord; ++i) out.timeNs[filled + i] = record.timeNs + offsets[i];
      for (std::size_t i = 0; i < kSamplesPerRecord; ++i) {
        out.x[filled + i] = record.Value(i, 0);
        out.y[filled + i] = record.Value(i, 1);
        out.z[filled + i] = record.Value(i, 2);
      }
      filled += kSamplesPerRecord;
      s.emitted = kSamplesPerRecord;
      continue;
    }
    for (; s.emitted < kSamplesPerRecord && filled < capacity; ++s.emitted) {
      const std::int64_t time =
          s.current.timeNs + static_cast<std::int64_t>(s.emitted) * s.currentIntervalNs / kSamplesPerRecord;
      if (time < from || time >= to) {
        s.PassOver(time);
        continue;
      }
      if (!s.Take(time)) continue;
      out.timeNs[filled] = time;
      out.x[filled] = s.current.Value(s.emitted, 0);
      out.y[filled] = s.current.Value(s.emitted, 1);
      out.z[filled] = s.current.Value(s.emitted, 2);
      ++filled;
    }
  }
  return filled;
}

void SampleReader::ForEachBlock(std::size_t blockSize, const std::function<void(const SampleBlock&)>& consume) {
  blockSize = std::max<std::size_t>(blockSize, 1);
  std::vector<std::int64_t> times(blockSize);
  std::vector<std::int16_t> x(blockSize), y(blockSize), z(blockSize);
  for (;;) {
    if (state_->options.beforeEachBlock) state_->options.beforeEachBlock();
    const std::uint64_t first = state_->info.samples;
    const std::size_t count = Read(SampleColumns{times, x, y, z});
    if (count == 0) return;
    SampleBlock block{std::span(times.data(), count), std::span(x.data(), count), std::span(y.data(), count),
                      std::span(z.data(), count), first, state_->blockGaps};
    consume(block);
  }
}

bool SampleReader::AtEnd() const noexcept {
  const State& s = *state_;
  if (s.ended) return true;
  const bool nothingAhead = s.ahead.empty() ? s.readAll : s.ahead.front().global >= s.options.endRecord;
  return s.started && (s.emitted == kSamplesPerRecord || s.emitted == State::kNotStarted) && nothingAhead;
}

std::int64_t SampleReader::RecordIntervalNs() const noexcept { return state_->usualIntervalNs; }
std::int64_t SampleReader::SamplePeriodNs() const noexcept {
  return state_->usualIntervalNs / static_cast<std::int64_t>(kSamplesPerRecord);
}
std::optional<RecordSpan> SampleReader::RecordsOfTimeRange() const noexcept { return state_->recordsOfTimeRange; }
RecordingInfo SampleReader::Info() const {
  RecordingInfo info = state_->info;
  state_->gaps.WriteInto(info);
  return info;
}

}  // namespace varnstead::analysis
