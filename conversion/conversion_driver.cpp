#include "conversion/conversion_driver.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "conversion/companion.hpp"
#include "conversion/conversion_buffers.hpp"
#include "conversion/full_record.hpp"
#include "conversion/log_reader.hpp"
#include "format/converted_stream.hpp"
#include "format/raw_log.hpp"
#include "platform/large_buffer.hpp"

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
                                          ConversionBuffers& buffers,
                                          const platform::FileOpener& open) {
  if (followingRecord != nullptr) return followingRecord + log_record::kSamples;
  if (request.companionPath.empty()) return nullptr;
  return ReadCompanionSample(request.companionPath, buffers.lookAhead, open);
}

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

  std::uint8_t* NextRecord() {
    if (used_ == kRecordsPerBlock) Flush();
    std::uint8_t* record = block_.get() + recordSize_ * used_++;
    last_ = record;
    return record;
  }

  void Flush() {
    result_.insert(result_.end(), block_.get(), block_.get() + recordSize_ * used_);
    recordsFlushed_ += static_cast<std::uint32_t>(used_);
    used_ = 0;
    if (progress_) progress_(recordsFlushed_);
  }

  // The record NextRecord handed out last; it stays valid after a Flush.
  const std::uint8_t* LastRecord() const { return last_; }

 private:
  static constexpr std::size_t kRecordsPerBlock = 512;  // 47 KiB of full records

  std::size_t recordSize_;
  std::vector<std::uint8_t>& result_;
  const ConversionProgress& progress_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::size_t used_ = 0;
  std::uint32_t recordsFlushed_ = 0;
  const std::uint8_t* last_ = nullptr;
};

class RecordConverter {
 public:
  RecordConverter(const ConversionRequest& request, const LogShape& shape,
                  ConversionBuffers& buffers, const platform::FileOpener& open,
                  std::vector<std::uint8_t>& result, const ConversionProgress& progress)
      : request_(request),
        buffers_(buffers),
        open_(open),
        block_(OutputRecordSize(request.level), result, progress),
        compactBuilder_(request.compact,
                        request.level == DataLevel::Compact ? shape.wholeRecords : 0) {}

  // Builds the output record of the current log record. followingRecord is
  // the log record after it, null for the last.
  void Convert(const std::uint8_t* currentRecord, const std::uint8_t* followingRecord) {
    const std::span<const std::uint8_t, kRecordSize> record(currentRecord, kRecordSize);
    switch (request_.level) {
      case DataLevel::Full:
        BuildFullRecord(record, std::span<std::uint8_t, kFullRecordSize>(block_.NextRecord(),
                                                                         kFullRecordSize));
        break;
      case DataLevel::Compact:
        compactBuilder_.Build(
            record, NextSampleAfterRecord(followingRecord, request_, buffers_, open_),
            std::span<std::uint8_t, kCompactRecordSize>(block_.NextRecord(), kCompactRecordSize));
        break;
      default:
        break;  // any other level emits no records
    }
  }

  // Hands the last block to the result and leaves the last output record in
  // its level's build area, as building each record there would.
  void Finish() {
    block_.Flush();
    if (block_.LastRecord() == nullptr) return;
    if (request_.level == DataLevel::Full) {
      std::copy_n(block_.LastRecord(), kFullRecordSize, buffers_.fullBuildArea.begin());
    } else if (request_.level == DataLevel::Compact) {
      std::copy_n(block_.LastRecord(), kCompactRecordSize, buffers_.compactBuildArea.begin());
    }
  }

 private:
  const ConversionRequest& request_;
  ConversionBuffers& buffers_;
  const platform::FileOpener& open_;
  OutputBlock block_;
  CompactRecordBuilder compactBuilder_;
};

// The loop over the whole records, with the one-record look-ahead: the record
// after the current one is taken before the current one is built, so that a
// compact record's path can step into it. Records are used where they lie in
// the read buffer; the record buffers receive a record only when a read would
// move it, and end as a record-by-record copy leaves them: the last record in
// the current-record buffer, and in the look-ahead when one came before it
// (unless the companion log's first record replaced it there).
bool ConvertWholeRecords(LogReader& reader, std::uint32_t records, RecordConverter& converter,
                         ConversionBuffers& buffers) {
  const std::uint8_t* current = reader.NextRecord(buffers.currentRecord);
  if (current == nullptr) return false;
  for (std::uint32_t i = 0; i + 1 < records; ++i) {
    if (!reader.HoldsWholeRecord() && current != buffers.currentRecord.data()) {
      // The refill ahead would overwrite the current record's bytes.
      std::copy_n(current, kRecordSize, buffers.currentRecord.begin());
      current = buffers.currentRecord.data();
    }
    const std::uint8_t* following = reader.NextRecord(buffers.lookAhead);
    if (following == nullptr) return false;
    converter.Convert(current, following);
    current = following;
  }
  if (current != buffers.currentRecord.data()) {
    std::copy_n(current, kRecordSize, buffers.currentRecord.begin());
  }
  if (records > 1) buffers.lookAhead = buffers.currentRecord;
  converter.Convert(buffers.currentRecord.data(), nullptr);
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

  std::vector<std::uint8_t> result;
  result.reserve(ResultSize(*shape, request.level));
  platform::AdviseLargeFill(result.data(), result.capacity());
  LogReader reader(*file, BytesToRead(*shape));

  result.resize(kHeaderSize);
  if (!reader.ReadExactly(result)) return {};

  ConversionBuffers& buffers = ProcessConversionBuffers();
  if (shape->wholeRecords == 0) {
    // Nothing is converted, but the partial record is read all the same.
    if (!reader.ReadExactly(std::span(buffers.currentRecord).first(shape->partialBytes))) return {};
  } else {
    RecordConverter converter(request, *shape, buffers, open, result, progress);
    if (!ConvertWholeRecords(reader, shape->wholeRecords, converter, buffers)) return {};
  }

  if (shape->EndsInPartialRecord()) result.push_back(kPartialRecordMarker);
  return result;
}

}  // namespace varnstead::conversion
