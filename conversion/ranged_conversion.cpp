#include "conversion/ranged_conversion.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "format/converted_stream.hpp"

namespace varnstead::conversion {
namespace {

using namespace format;

// What the threads of one conversion report back: whether every range was
// read in full, and the first exception any of them met.
class RangeOutcome {
 public:
  template <typename ConvertRange>
  void Run(const ConvertRange& convertRange) noexcept {
    try {
      if (!convertRange()) readInFull_ = false;
    } catch (...) {
      const std::lock_guard<std::mutex> hold(guard_);
      if (!failure_) failure_ = std::current_exception();
    }
  }

  // Rethrows the first exception; false when a range came back short.
  bool Succeeded() const {
    if (failure_) std::rethrow_exception(failure_);
    return readInFull_;
  }

 private:
  std::atomic<bool> readInFull_{true};
  std::mutex guard_;
  std::exception_ptr failure_;
};

// Runs every range, the first on the calling thread and the others on
// threads of their own, and returns when all have ended.
bool ConvertRanges(const ConversionRequest& request, const LogShape& shape,
                   const std::vector<RecordRange>& ranges, platform::InputFile& file,
                   std::span<std::uint8_t> records, const platform::FileOpener& open,
                   const ConversionProgress& progress) {
  const std::size_t recordSize = OutputRecordSize(request.level);
  RangeOutcome outcome;
  std::atomic<std::uint32_t> recordsConverted{0};
  const std::thread::id caller = std::this_thread::get_id();
  const auto convert = [&](const RecordRange& range) {
    outcome.Run([&] {
      const bool onCaller = std::this_thread::get_id() == caller;
      return ConvertRecordRange(request, shape, range, file,
                                records.subspan(recordSize * range.first, recordSize * range.count),
                                open, RangeProgress{recordsConverted, onCaller ? &progress : nullptr});
    });
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(ranges.size() - 1);
    // A thread that cannot be started throws here; those started end first,
    // as the vector joins them on the way out.
    for (std::size_t r = 1; r < ranges.size(); ++r) threads.emplace_back(convert, ranges[r]);
    convert(ranges.front());
  }
  if (!outcome.Succeeded()) return false;
  if (progress) progress(shape.wholeRecords);
  return true;
}

// Pieces small enough that each thread has about four (a thread that gets
// less of the processor still ends near the others), but not so small that
// starting a piece costs more than converting it.
std::uint32_t RecordsPerPiece(std::uint32_t wholeRecords, unsigned threads, std::uint32_t mostPerPiece) {
  constexpr std::uint32_t kLeastPerPiece = 256;
  const std::uint64_t pieces = 4 * std::uint64_t{std::max(threads, 1U)};
  const auto shared = static_cast<std::uint32_t>((wholeRecords + pieces - 1) / pieces);
  return std::min({std::max(shared, kLeastPerPiece), std::max(mostPerPiece, std::uint32_t{1}), wholeRecords});
}

// Converts the pieces of a log's records on up to threads threads, the
// calling thread among them, each taking the next piece as it comes free
// and converting it into its own buffer; a failure anywhere stops every
// thread at its next piece.
bool ConvertPieces(const ConversionRequest& request, const LogShape& shape, unsigned threads,
                   std::uint32_t recordsPerPiece, platform::InputFile& file, const platform::FileOpener& open,
                   const PlacedResult& output, const ConversionProgress& progress) {
  const std::size_t recordSize = OutputRecordSize(request.level);
  const std::uint32_t pieces = shape.wholeRecords / recordsPerPiece + (shape.wholeRecords % recordsPerPiece != 0);
  RangeOutcome outcome;
  std::atomic<std::uint32_t> nextPiece{0};
  std::atomic<bool> stopping{false};
  std::atomic<std::uint32_t> recordsConverted{0};
  const std::thread::id caller = std::this_thread::get_id();
  const auto convert = [&] {
    outcome.Run([&] {
      const bool onCaller = std::this_thread::get_id() == caller;
      const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(recordSize * recordsPerPiece);
      for (std::uint32_t piece; !stopping.load() && (piece = nextPiece.fetch_add(1)) < pieces;) {
        const std::uint32_t first = piece * recordsPerPiece;
        const RecordRange range{first, std::min(recordsPerPiece, shape.wholeRecords - first)};
        const std::span<std::uint8_t> records(buffer.get(), recordSize * range.count);
        try {
          if (!ConvertRecordRange(request, shape, range, file, records, open,
                                  RangeProgress{recordsConverted, onCaller ? &progress : nullptr})) {
            stopping.store(true);
            return false;
          }
          output.place(kHeaderSize + std::uint64_t{recordSize} * first, records);
        } catch (...) {
          stopping.store(true);
          throw;
        }
      }
      return true;
    });
  };
  {
    const unsigned helpers = std::min(std::max(threads, 1U), pieces) - 1;
    std::vector<std::jthread> started;
    started.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) started.emplace_back(convert);
    convert();
  }
  if (!outcome.Succeeded()) return false;
  if (progress) progress(shape.wholeRecords);
  return true;
}

}  // namespace

std::optional<std::uint64_t> ConvertRawLogInPieces(const ConversionRequest& request, unsigned threads,
                                                   const platform::FileOpener& open, const PlacedResult& output,
                                                   const ConversionProgress& progress,
                                                   std::uint32_t mostPerPiece) {
  std::optional<platform::InputFile> file = open(request.dataPath);
  if (!file) return std::nullopt;
  const std::optional<LogShape> shape = MeasureRawLog(file->Size());
  if (!shape) return std::nullopt;
  const std::uint64_t length = ConvertedStreamSize(*shape, OutputRecordSize(request.level));
  output.begin(length);
  std::array<std::uint8_t, kHeaderSize> header;
  if (!ReadHeaderOfMeasuredLog(*file, *shape, header)) return std::nullopt;
  output.place(0, header);
  if (shape->wholeRecords > 0 &&
      !ConvertPieces(request, *shape, threads, RecordsPerPiece(shape->wholeRecords, threads, mostPerPiece), *file,
                     open, output, progress)) {
    return std::nullopt;
  }
  if (shape->EndsInPartialRecord()) {
    const std::uint8_t marker[] = {kPartialRecordMarker};
    output.place(length - 1, marker);
  }
  return length;
}

std::vector<RecordRange> SplitIntoRanges(std::uint32_t wholeRecords, unsigned threads) {
  // No more ranges than threads or records, so the count fits any size_t.
  const std::uint32_t count = std::min<std::uint32_t>(std::max(threads, 1U), wholeRecords);
  std::vector<RecordRange> ranges;
  ranges.reserve(count);
  for (std::uint64_t r = 0; r < count; ++r) {
    const auto first = static_cast<std::uint32_t>(wholeRecords * r / count);
    const auto end = static_cast<std::uint32_t>(wholeRecords * (r + 1) / count);
    ranges.push_back({first, end - first});
  }
  return ranges;
}

RangedResult::RangedResult(std::size_t size)
    : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}

RangedResult ConvertRawLogInRanges(const ConversionRequest& request, unsigned threads,
                                   const platform::FileOpener& open,
                                   const ConversionProgress& progress) {
  RangedResult result;
  const auto makeStorage = [&result](std::size_t length) {
    result = RangedResult(length);
    return result.Bytes();
  };
  const auto convertRecords = [&](const LogShape& shape, platform::InputFile& file,
                                  std::span<std::uint8_t> records) {
    return ConvertRanges(request, shape, SplitIntoRanges(shape.wholeRecords, threads), file,
                         records, open, progress);
  };
  if (!ConvertRawLogInto(request, open, makeStorage, convertRecords)) return {};
  return result;
}

}  // namespace varnstead::conversion
