// The conversion of one raw log: header, one output record per whole log
// record with a one-record look-ahead, and the marker of a partial record.
#ifndef VARNSTEAD_CONVERSION_CONVERSION_DRIVER_HPP
#define VARNSTEAD_CONVERSION_CONVERSION_DRIVER_HPP

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "conversion/compact_record.hpp"
#include "format/raw_log.hpp"
#include "platform/input_file.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::conversion {

struct ConversionRequest {
  std::string dataPath;
  std::string companionPath;  // empty: no companion log
  Varnstead::DataLevel level;
  CompactParameters compact;
};

// Bytes of one output record at a level: 0 for a level that emits none.
std::size_t OutputRecordSize(Varnstead::DataLevel level) noexcept;

// Told, every few hundred records and once at the end, how many whole
// records of the log are converted so far, for a host that shows progress.
using ConversionProgress = std::function<void(std::uint32_t recordsConverted)>;

// The whole conversion, with the file system reached through open. An empty
// result means the log was missing, unusable or could not be read in full.
std::vector<std::uint8_t> ConvertRawLog(const ConversionRequest& request,
                                        const platform::FileOpener& open,
                                        const ConversionProgress& progress = {});

// Storage for a result of the given length: exactly that many bytes, or
// none when it cannot be had.
using ResultStorage = std::function<std::span<std::uint8_t>(std::size_t length)>;

// How the whole records of a measured log, open as file, are converted into
// records, the part of the result they fill; false when the log gave out.
using RecordsConversion = std::function<bool(const format::LogShape& shape,
                                             platform::InputFile& file,
                                             std::span<std::uint8_t> records)>;

// The conversion of ConvertRawLog, written straight into the storage that
// makeStorage gives once the log is measured and the result's length known,
// so that the result is never copied. The records are converted by
// convertRecords, by default as one range on the calling thread. False when
// the log is missing or unusable (makeStorage is then not called), when no
// storage comes, or when the log gave out early (what was written is then
// of no use).
bool ConvertRawLogInto(const ConversionRequest& request, const platform::FileOpener& open,
                       const ResultStorage& makeStorage,
                       const RecordsConversion& convertRecords = {});

// Reads the 512-byte header of a log of this shape into header and, when
// the log holds no whole record, reads its partial record too, which is all
// a conversion reads of such a log. False when the file gave out.
bool ReadHeaderOfMeasuredLog(platform::InputFile& file, const format::LogShape& shape,
                             std::span<std::uint8_t> header);

// A run of a log's whole records: the first, and how many (at least one).
struct RecordRange {
  std::uint32_t first;
  std::uint32_t count;
};

// How the ranges of one conversion count what they have built: each adds
// its records to the total, and the range on the caller's thread tells the
// total to report (null on every other thread).
struct RangeProgress {
  std::atomic<std::uint32_t>& recordsConverted;
  const ConversionProgress* report;
};

// Converts one range of the whole records of a log of this shape into
// output, which has room for exactly their output records, reading the log
// through file at the range's own place, so that other ranges of the same
// file may be converted at once. The last compact record of a range that
// ends before the log does steps into the first sample of the record after
// it; the range that ends the log takes the companion's. False when the file
// gave out before the range's records.
bool ConvertRecordRange(const ConversionRequest& request, const format::LogShape& shape,
                        RecordRange range, platform::InputFile& file,
                        std::span<std::uint8_t> output, const platform::FileOpener& open,
                        RangeProgress progress);

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_CONVERSION_DRIVER_HPP
