// One large log converted on several threads: its whole records are split
// into ranges, each converted on a thread of its own straight into its final
// place in the result, with the same bytes as a conversion on one thread.
// For the library's own C++ callers such as the tool; the plain exports never
// start threads inside a host.
#ifndef VARNSTEAD_CONVERSION_RANGED_CONVERSION_HPP
#define VARNSTEAD_CONVERSION_RANGED_CONVERSION_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "conversion/conversion_driver.hpp"
#include "platform/input_file.hpp"

namespace varnstead::conversion {

// The ranges of whole records for this many threads: at most one per thread
// and one per record, in log order, their sizes differing by one record at
// most. None for a log without whole records.
std::vector<RecordRange> SplitIntoRanges(std::uint32_t wholeRecords, unsigned threads);

// A conversion result whose memory the threads fill at their final offsets,
// never zero-filled first. Empty, as a result on one thread is, when the log
// was missing, unusable or could not be read in full.
class RangedResult {
 public:
  RangedResult() = default;
  explicit RangedResult(std::size_t size);

  std::span<std::uint8_t> Bytes() noexcept { return {bytes_.get(), size_}; }
  std::span<const std::uint8_t> Bytes() const noexcept { return {bytes_.get(), size_}; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// The conversion of ConvertRawLog, with the log's records converted in
// ranges on up to threads threads at once (one thread: no thread started).
// The log is opened once and its size taken once; the companion is read
// once, for the last record. progress is told on the calling thread alone.
// Running out of memory or threads arrives as the exception that reported
// it, after every thread has ended.
RangedResult ConvertRawLogInRanges(const ConversionRequest& request, unsigned threads,
                                   const platform::FileOpener& open,
                                   const ConversionProgress& progress = {});

// Where a conversion in pieces puts its result: told its length once,
// before any bytes, then handed each piece with its offset in the result as
// soon as the piece is converted, from any of the conversion's threads, each
// byte of the result exactly once. Either may throw to end the conversion.
struct PlacedResult {
  std::function<void(std::uint64_t length)> begin;
  std::function<void(std::uint64_t offset, std::span<const std::uint8_t> bytes)> place;
};

// The most whole records in a piece by default: 3 MiB of full records,
// 1.3 MiB of compact ones.
inline constexpr std::uint32_t kRecordsPerPiece = 1 << 15;

// The conversion of ConvertRawLog without its result in memory: the log's
// records are converted in pieces of at most mostPerPiece records (fewer,
// down to 256, where that gives each thread four pieces to share the work
// out) on up to threads threads at once (one thread: no thread started),
// each thread into
// a buffer of its own that it hands to output.place when full, so memory
// holds the pieces in flight, however long the log. The bytes placed are
// those of ConvertRawLog. Returns the result's length; none when the log was
// missing, unusable or could not be read in full (the bytes placed are then
// of no use). progress is told on the calling thread alone; an exception
// from output, or running out of memory or threads, arrives after every
// thread has ended.
std::optional<std::uint64_t> ConvertRawLogInPieces(const ConversionRequest& request, unsigned threads,
                                                   const platform::FileOpener& open, const PlacedResult& output,
                                                   const ConversionProgress& progress = {},
                                                   std::uint32_t mostPerPiece = kRecordsPerPiece);

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_RANGED_CONVERSION_HPP
