#include "conversion/conversion_driver.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "conversion/companion.hpp"
#include "conversion/conversion_buffers.hpp"
#include "conversion/full_record.hpp"
#include "conversion/log_reader.hpp"
#include "conversion/raw_log.hpp"
#include "platform/large_buffer.hpp"

namespace varnstead::conversion {
namespace {

using Varnstead::DataLevel;

std::size_t ResultSize(const LogShape& shape, DataLevel level) {
  return kHeaderSize + OutputRecordSize(level) * shape.wholeRecords +
         (shape.EndsInPartialRecord() ? 1 : 0);
}

// With whole records the conversion reads exactly those; without any, step
// into the partial record so the current-record buffer sees its bytes.
std::uint64_t BytesToRead(const LogShape& shape) {
  const std::uint64_t records = shape.wholeRecords > 0
                                    ? std::uint64_t{kRecordSize} * shape.wholeRecords
                                    : shape.partialBytes;
  return kHeaderSize + records;
}

void Append(std::vector<std::uint8_t>& result, std::span<const std::uint8_t> bytes) {
  result.insert(result.end(), bytes.begin(), bytes.end());
}

// Where the tenth sample of the current record leads: sample 0 of the record
// after it, or, for the last record, of the companion log.
const std::uint8_t* NextSampleAfterRecord(bool haveFollowingRecord,
                                          const ConversionRequest& request,
                                          ConversionBuffers& buffers,
                                          const platform::FileOpener& open) {
  if (haveFollowingRecord) return buffers.lookAhead.data() + log_record::kSamples;
  if (request.companionPath.empty()) return nullptr;
  return ReadCompanionSample(request.companionPath, buffers.lookAhead, open);
}

void AppendOutputRecord(std::vector<std::uint8_t>& result, bool haveFollowingRecord,
                        const ConversionRequest& request, ConversionBuffers& buffers,
                        CompactRecordBuilder& compactBuilder, const platform::FileOpener& open) {
  switch (request.level) {
    case DataLevel::Full:
      BuildFullRecord(buffers.currentRecord, buffers.fullBuildArea);
      Append(result, buffers.fullBuildArea);
      break;
    case DataLevel::Compact:
      compactBuilder.Build(buffers.currentRecord,
                           NextSampleAfterRecord(haveFollowingRecord, request, buffers, open),
                           buffers.compactBuildArea);
      Append(result, buffers.compactBuildArea);
      break;
    default:
      break;  // any other level emits no records
  }
}

// Full records are built from the log records where they lie in the read
// buffer, into a block that stays in the cache, and each block goes into the
// result with one append: no record passes through the record buffers, and
// the result grows once per block rather than once per record. Afterwards
// the process-wide buffers hold what the record-by-record loop leaves in
// them: the last record in the current-record buffer (and in the look-ahead
// when a record came before it), its full record in the build area.
bool AppendFullRecords(LogReader& reader, std::uint32_t records, ConversionBuffers& buffers,
                       std::vector<std::uint8_t>& result) {
  // 47 KiB: small enough to stay in the cache, on the heap so that a host's
  // thread with a small stack is safe.
  constexpr std::uint32_t kRecordsPerBlock = 512;
  const auto block =
      std::make_unique_for_overwrite<std::uint8_t[]>(kFullRecordSize * kRecordsPerBlock);
  const std::uint8_t* record = nullptr;
  std::uint32_t inBlock = 0;
  for (std::uint32_t done = 0; done < records; done += inBlock) {
    inBlock = std::min(kRecordsPerBlock, records - done);
    for (std::uint32_t k = 0; k < inBlock; ++k) {
      record = reader.NextRecord(buffers.currentRecord);
      if (record == nullptr) return false;
      BuildFullRecord(std::span<const std::uint8_t, kRecordSize>(record, kRecordSize),
                      std::span<std::uint8_t, kFullRecordSize>(block.get() + kFullRecordSize * k,
                                                               kFullRecordSize));
    }
    result.insert(result.end(), block.get(), block.get() + kFullRecordSize * inBlock);
  }
  if (record != buffers.currentRecord.data()) {
    std::copy_n(record, kRecordSize, buffers.currentRecord.begin());
  }
  if (records > 1) buffers.lookAhead = buffers.currentRecord;
  std::copy_n(block.get() + kFullRecordSize * (inBlock - 1), kFullRecordSize,
              buffers.fullBuildArea.begin());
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
                                        const platform::FileOpener& open) {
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
  if (request.level == DataLevel::Full && shape->wholeRecords > 0) {
    if (!AppendFullRecords(reader, shape->wholeRecords, buffers, result)) return {};
    if (shape->EndsInPartialRecord()) result.push_back(kPartialRecordMarker);
    return result;
  }
  const std::size_t firstRead = shape->wholeRecords > 0 ? kRecordSize : shape->partialBytes;
  if (!reader.ReadExactly(std::span(buffers.currentRecord).first(firstRead))) return {};

  CompactRecordBuilder compactBuilder(
      request.compact, request.level == DataLevel::Compact ? shape->wholeRecords : 0);
  for (std::uint32_t i = 0; i < shape->wholeRecords; ++i) {
    // The following record is in the look-ahead before the current one is
    // built, so a compact record's path can step into it.
    const bool haveFollowingRecord = i + 1 < shape->wholeRecords;
    if (haveFollowingRecord && !reader.ReadExactly(buffers.lookAhead)) return {};
    AppendOutputRecord(result, haveFollowingRecord, request, buffers, compactBuilder, open);
    if (haveFollowingRecord) buffers.currentRecord = buffers.lookAhead;
  }

  if (shape->EndsInPartialRecord()) result.push_back(kPartialRecordMarker);
  return result;
}

}  // namespace varnstead::conversion
