#include "conversion/conversion_driver.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "conversion/companion.hpp"
#include "conversion/conversion_context.hpp"
#include "conversion/full_record.hpp"
#include "conversion/log_reader.hpp"
#include "format/converted_stream.hpp"
#include "format/raw_log.hpp"

namespace varnstead::conversion {
namespace {

using namespace format;
using Varnstead::DataLevel;

std::size_t ResultSize(const LogShape& shape, DataLevel level) {
  return static_cast<std::size_t>(ConvertedStreamSize(shape, OutputRecordSize(level)));
}

// With whole records the conversion reads exactly those; without any, step
// into the partial record so the current-record buffer sees its bytes.
std::uint64_t BytesToRead(const LogShape& shape) {
  const std::uint64_t records = shape.wholeRecords > 0
                                    ? std::uint64_t{kRecordSize} * shape.wholeRecords
                                    : shape.partialBytes;
  return kHeaderSize + records;
}

// Where the tenth sample of the current record leads: sample 0 of the record
// after it, or, for the last record, of the companion log.
const std::uint8_t* NextSampleAfterRecord(const std::uint8_t* followingRecord,
                                          const ConversionRequest& request,
                                          ConversionContext& context,
                                          const platform::FileOpener& open) {
  if (followingRecord != nullptr) return followingRecord + log_record::kSamples;
  if (request.companionPath.empty()) return nullptr;
  return ReadCompanionSample(request.companionPath, context.companionRecord, open);
}

// Room for the next output records, back to back: at least one.
struct OutputRun {
  std::uint8_t* first;
  std::size_t count;
};

// Output records gather in a block that stays in the cache and go into the
// result one block at a time, so the result grows once per block rather than
// once per record. Each block handed over is progress to report.
class OutputBlock {
 public:
  OutputBlock(std::size_t recordSize, std::vector<std::uint8_t>& result,
              const ConversionProgress& progress)
      : recordSize_(recordSize),
        result_(result),
        progress_(progress),
        // On the heap: a host's thread may have a small stack.
        block_(std::make_unique_for_overwrite<std::uint8_t[]>(recordSize * kRecordsPerBlock)) {}

  std::uint8_t* NextRecord() { return NextRecords(1).first; }

  // Room for as many of wanted records as the block has left.
  OutputRun NextRecords(std::size_t wanted) {
    if (used_ == kRecordsPerBlock) Flush();
    const OutputRun run{block_.get() + recordSize_ * used_, std::min(wanted, kRecordsPerBlock - used_)};
    used_ += run.count;
    return run;
  }

  void Flush() {
    result_.insert(result_.end(), block_.get(), block_.get() + recordSize_ * used_);
    recordsFlushed_ += static_cast<std::uint32_t>(used_);
    used_ = 0;
    if (progress_) progress_(recordsFlushed_);
  }

 private:
  static constexpr std::size_t kRecordsPerBlock = 512;  // 47 KiB of full records

  std::size_t recordSize_;
  std::vector<std::uint8_t>& result_;
  const ConversionProgress& progress_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::size_t used_ = 0;
  std::uint32_t recordsFlushed_ = 0;
};

// Output records built straight into their place in a result whose size was
// known before: a range of the records converted beside other ranges, whose
// count goes into the conversion's total every block's worth of records.
class OutputRegion {
 public:
  OutputRegion(std::size_t recordSize, std::span<std::uint8_t> region, RangeProgress progress)
      : recordSize_(recordSize), next_(region.data()), progress_(progress) {}

  std::uint8_t* NextRecord() { return NextRecords(1).first; }

  // Room for as many of wanted records as the count has left before its
  // next report.
  OutputRun NextRecords(std::size_t wanted) {
    if (uncounted_ == kRecordsPerCount) Flush();
    const OutputRun run{next_, std::min<std::size_t>(wanted, kRecordsPerCount - uncounted_)};
    uncounted_ += static_cast<std::uint32_t>(run.count);
    next_ += recordSize_ * run.count;
    return run;
  }

  void Flush() {
    const std::uint32_t total = progress_.recordsConverted.fetch_add(uncounted_) + uncounted_;
    uncounted_ = 0;
    if (progress_.report != nullptr && *progress_.report) (*progress_.report)(total);
  }

 private:
  static constexpr std::uint32_t kRecordsPerCount = 512;

  std::size_t recordSize_;
  std::uint8_t* next_;
  RangeProgress progress_;
  std::uint32_t uncounted_ = 0;
};

template <typename Output>
class RecordConverter {
 public:
  RecordConverter(const ConversionRequest& request, std::uint32_t records,
                  ConversionContext& context, const platform::FileOpener& open, Output output)
      : request_(request),
        context_(context),
        open_(open),
        output_(std::move(output)),
        compactBuilder_(request.compact, request.level == DataLevel::Compact ? records : 0) {}

  // Builds the output record of the current log record. followingRecord is
  // the log record after it, null for the last of the log.
  void Convert(const std::uint8_t* currentRecord, const std::uint8_t* followingRecord) {
    const std::span<const std::uint8_t, kRecordSize> record(currentRecord, kRecordSize);
    switch (request_.level) {
      case DataLevel::Full:
        BuildFullRecord(record, std::span<std::uint8_t, kFullRecordSize>(output_.NextRecord(),
                                                                         kFullRecordSize));
        break;
      case DataLevel::Compact:
        compactBuilder_.Build(
            record, NextSampleAfterRecord(followingRecord, request_, context_, open_),
            std::span<std::uint8_t, kCompactRecordSize>(output_.NextRecord(), kCompactRecordSize));
        break;
      default:
        break;  // any other level emits no records
    }
  }

  // Builds the output records of count log records lying back to back from
  // records on, each followed by the next, the one after the last included.
  void ConvertFollowed(const std::uint8_t* records, std::uint32_t count) {
    if (request_.level != DataLevel::Compact) {
      for (std::uint32_t k = 0; k < count; ++k)
        Convert(records + kRecordSize * k, records + kRecordSize * (k + 1));
      return;
    }
    for (std::size_t done = 0; done < count;) {
      const OutputRun run = output_.NextRecords(count - done);
      compactBuilder_.BuildFollowed(records + kRecordSize * done, run.count, run.first);
      done += run.count;
    }
  }

  // Hands the last records to the result.
  void Finish() { output_.Flush(); }

 private:
  const ConversionRequest& request_;
  ConversionContext& context_;
  const platform::FileOpener& open_;
  Output output_;
  CompactRecordBuilder compactBuilder_;
};

// The loop over whole records, with the one-record look-ahead: the record
// after the current one is taken before the current one is built, so that a
// compact record's path can step into it. Records are used where they lie in
// the read buffer, and a run of them that lies there back to back with its
// successors is built at once; the context's buffers receive a record only
// when a read would move it. A run of records followed by one more takes
// that record, the first of the next run, from the reader only to step into
// it.
template <typename Converter>
bool ConvertWholeRecords(LogReader& reader, std::uint32_t records, bool followedByOneMore,
                         Converter& converter, ConversionContext& context) {
  const std::uint8_t* current = reader.NextRecord(context.currentRecord);
  if (current == nullptr) return false;
  const std::uint32_t recordsWithFollowing = followedByOneMore ? records : records - 1;
  for (std::uint32_t i = 0; i < recordsWithFollowing;) {
    const bool currentInReadBuffer =
        current != context.currentRecord.data() && current != context.lookAhead.data();
    const std::size_t held = reader.WholeRecordsHeld();
    if (currentInReadBuffer && held > 0) {
      const auto run = static_cast<std::uint32_t>(std::min<std::size_t>(held, recordsWithFollowing - i));
      converter.ConvertFollowed(current, run);
      reader.SkipRecords(run);
      current += kRecordSize * run;
      i += run;
      continue;
    }
    if (!reader.HoldsWholeRecord() && current != context.currentRecord.data()) {
      // The refill ahead would overwrite the current record's bytes.
      std::copy_n(current, kRecordSize, context.currentRecord.begin());
      current = context.currentRecord.data();
    }
    const std::uint8_t* following = reader.NextRecord(context.lookAhead);
    if (following == nullptr) return false;
    converter.Convert(current, following);
    current = following;
    ++i;
  }
  if (!followedByOneMore) converter.Convert(current, nullptr);
  converter.Finish();
  return true;
}

}  // namespace

std::size_t OutputRecordSize(DataLevel level) noexcept {
  switch (level) {
    case DataLevel::Full: return kFullRecordSize;
    case DataLevel::Compact: return kCompactRecordSize;
  }
  return 0;
}

std::vector<std::uint8_t> ConvertRawLog(const ConversionRequest& request,
                                        const platform::FileOpener& open,
                                        const ConversionProgress& progress) {
  std::optional<platform::InputFile> file = open(request.dataPath);
  if (!file) return {};
  const std::optional<LogShape> shape = MeasureRawLog(file->Size());
  if (!shape) return {};

  // The result is filled in ordinary pages, faulted in as the records
  // reach them, wherever its storage comes from. Huge pages were asked for
  // once and made a second result in a process fast but the first one slow:
  // each takes a free 2 MiB block, which the kernel may first have to
  // compact memory for, and which a virtual machine may first have to get
  // back from its host. A host's first call took four times as long (the
  // 1 GiB log in full on one thread: 2.2 s against 0.56 s).
  std::vector<std::uint8_t> result;
  result.reserve(ResultSize(*shape, request.level));
  LogReader reader(*file, BytesToRead(*shape));

  result.resize(kHeaderSize);
  if (!reader.ReadExactly(result)) return {};

  ConversionContext context;
  if (shape->wholeRecords == 0) {
    // Nothing is converted, but the partial record is read all the same: a
    // log that shrank below its measured size gives nothing.
    if (!reader.ReadExactly(std::span(context.currentRecord).first(shape->partialBytes))) return {};
  } else {
    RecordConverter converter(request, shape->wholeRecords, context, open,
                              OutputBlock(OutputRecordSize(request.level), result, progress));
    if (!ConvertWholeRecords(reader, shape->wholeRecords, false, converter, context)) return {};
  }

  if (shape->EndsInPartialRecord()) result.push_back(kPartialRecordMarker);
  return result;
}

bool ReadHeaderOfMeasuredLog(platform::InputFile& file, const LogShape& shape, std::span<std::uint8_t> header) {
  if (header.size() != kHeaderSize || file.ReadAt(0, header) != kHeaderSize) return false;
  if (shape.wholeRecords > 0) return true;
  // Nothing is converted, but the partial record is read all the same: a
  // log that shrank below its measured size gives nothing.
  RecordBuffer partial;
  const std::span<std::uint8_t> partialBytes = std::span(partial).first(shape.partialBytes);
  return file.ReadAt(kHeaderSize, partialBytes) == partialBytes.size();
}

bool ConvertRawLogInto(const ConversionRequest& request, const platform::FileOpener& open,
                       const ResultStorage& makeStorage, const RecordsConversion& convertRecords) {
  std::optional<platform::InputFile> file = open(request.dataPath);
  if (!file) return false;
  const std::optional<LogShape> shape = MeasureRawLog(file->Size());
  if (!shape) return false;
  const std::size_t length = ResultSize(*shape, request.level);
  const std::span<std::uint8_t> result = makeStorage(length);
  if (result.size() != length) return false;

  if (!ReadHeaderOfMeasuredLog(*file, *shape, result.first(kHeaderSize))) return false;
  if (shape->wholeRecords > 0) {
    const std::span<std::uint8_t> records =
        result.subspan(kHeaderSize, OutputRecordSize(request.level) * shape->wholeRecords);
    if (convertRecords) {
      if (!convertRecords(*shape, *file, records)) return false;
    } else {
      std::atomic<std::uint32_t> recordsConverted{0};
      if (!ConvertRecordRange(request, *shape, {0, shape->wholeRecords}, *file, records, open,
                              RangeProgress{recordsConverted, nullptr})) {
        return false;
      }
    }
  }
  if (shape->EndsInPartialRecord()) result.back() = kPartialRecordMarker;
  return true;
}

bool ConvertRecordRange(const ConversionRequest& request, const LogShape& shape,
                        RecordRange range, platform::InputFile& file,
                        std::span<std::uint8_t> output, const platform::FileOpener& open,
                        RangeProgress progress) {
  // Only a compact record looks into the record after it, and the range that
  // ends the log has none.
  const bool followedByOneMore =
      request.level == DataLevel::Compact && range.first + range.count < shape.wholeRecords;
  const std::uint64_t firstByte = kHeaderSize + std::uint64_t{kRecordSize} * range.first;
  const std::uint64_t bytes = std::uint64_t{kRecordSize} * (range.count + (followedByOneMore ? 1 : 0));
  LogReader reader(file, firstByte, bytes);
  ConversionContext context;
  RecordConverter converter(request, range.count, context, open,
                            OutputRegion(OutputRecordSize(request.level), output, progress));
  return ConvertWholeRecords(reader, range.count, followedByOneMore, converter, context);
}

}  // namespace varnstead::conversion
