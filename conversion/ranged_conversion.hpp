// One large log converted on several threads: its whole records are split
// into ranges, each converted on a thread of its own straight into its final
// place in the result, with the same bytes as a conversion on one thread.
// For the library's own C++ callers such as the tool; the plain exports never
// start threads inside a host.
#ifndef VARNSTEAD_CONVERSION_RANGED_CONVERSION_HPP
#define VARNSTEAD_CONVERSION_RANGED_CONVERSION_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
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

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_RANGED_CONVERSION_HPP
