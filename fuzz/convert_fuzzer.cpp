// A conversion of arbitrary file bytes with arbitrary parameters at every
// level, with a companion log also made from the input. Checks what holds
// for every input: the result's length follows the size rule, the header is
// copied, each full record is its log record's three byte runs, the marker
// ends a log with a partial record, and converting again gives the same
// bytes whatever the first conversion left in the process-wide buffers, and
// at level compact on every path of the builder the processor has.
// Selector bits 5-7 all set stretch the log (in one of 1024 such inputs) to
// 6600 records, past the reader's first megabyte and, at level compact,
// into the builder's table of normalised values.
//
// With selector bit 4 set the conversion goes through the plain exports
// instead: SetParameters with the offset, the scale, pathCeiling as the path
// limit and the free level value as the path resolution, then ConvertData
// with mode "c" for compact and the free level's low byte (never "c")
// otherwise; its array must hold what PrepareData gives for the arguments
// derived from them, and null exactly when that is empty.
//
// Input layout (zero past the end): one selector byte (bits 0-1 the level:
// full, compact, 0, or the 32-bit value below; bits 2-3 the companion:
// none, the log itself, bytes of its own, a missing file), the parameters
// sampleOffset, sampleScale (doubles), timeBase, pathCeiling (int32),
// pathScale (double), the free level value (int32), the companion's length
// (uint32, cut to the bytes left), the companion's bytes, and the log's.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "conversion/compact_path.hpp"
#include "entry/prepare_arguments.hpp"
#include "format/compact_record_layout.hpp"
#include "format/converted_stream.hpp"
#include "format/full_record_layout.hpp"
#include "format/raw_log.hpp"
#include "fuzz_support.hpp"
#include "varnstead/engine.h"
#include "varnstead/engine.hpp"

namespace {

using Varnstead::DataLevel;
using Varnstead::Engine;
using varnstead::fuzz::ByteCursor;
using varnstead::fuzz::Check;
using varnstead::fuzz::ScratchFile;

namespace format = varnstead::format;
constexpr std::size_t kHeader = format::kHeaderSize;
constexpr std::size_t kRecord = format::kRecordSize;
constexpr std::size_t kFull = format::kFullRecordSize;
constexpr std::size_t kCompact = format::kCompactRecordSize;
// Enough records for the compact builder's table of normalised values, and
// more than the first megabyte the log reader takes at once, so that records
// straddle its refills.
constexpr std::size_t kLongLogRecords = 6600;

enum class Companion { None, SameAsLog, OwnBytes, Missing };

struct Case {
  DataLevel level;
  double sampleOffset;
  double sampleScale;
  std::int32_t timeBase;
  std::int32_t pathCeiling;
  double pathScale;
  Companion companion;
  bool throughPlainExports;
  bool longLog;
  std::int32_t freeLevel;
  std::span<const std::uint8_t> companionBytes;
  std::span<const std::uint8_t> log;
};

Case Decode(std::span<const std::uint8_t> input) {
  ByteCursor cursor(input);
  Case c{};
  const auto selector = static_cast<unsigned>(cursor.Take(1));
  c.sampleOffset = std::bit_cast<double>(cursor.Take(8));
  c.sampleScale = std::bit_cast<double>(cursor.Take(8));
  c.timeBase = static_cast<std::int32_t>(cursor.Take(4));
  c.pathCeiling = static_cast<std::int32_t>(cursor.Take(4));
  c.pathScale = std::bit_cast<double>(cursor.Take(8));
  const auto freeLevel = static_cast<std::int32_t>(cursor.Take(4));
  const DataLevel levels[] = {DataLevel::Full, DataLevel::Compact, DataLevel{0}, DataLevel{freeLevel}};
  c.level = levels[selector & 3];
  c.throughPlainExports = (selector & 16) != 0;
  c.longLog = (selector & 0xE0) == 0xE0;
  c.freeLevel = freeLevel;
  c.companion = static_cast<Companion>((selector >> 2) & 3);
  const auto companionLength = static_cast<std::size_t>(cursor.Take(4));
  const std::span<const std::uint8_t> rest = cursor.Rest();
  const std::size_t cut = c.companion == Companion::OwnBytes ? std::min(companionLength, rest.size()) : 0;
  c.companionBytes = rest.first(cut);
  c.log = rest.subspan(cut);
  return c;
}

std::size_t RecordSize(DataLevel level) {
  if (level == DataLevel::Full) return kFull;
  if (level == DataLevel::Compact) return kCompact;
  return 0;
}

void CheckResult(const Case& c, const std::vector<std::uint8_t>& result) {
  const std::size_t size = c.log.size();
  if (size <= kHeader) {
    Check(result.empty(), "a log of a header or less gives an empty result");
    return;
  }
  const std::size_t records = (size - kHeader) / kRecord;
  const bool partial = (size - kHeader) % kRecord != 0;
  const std::size_t recordSize = RecordSize(c.level);
  Check(result.size() == kHeader + recordSize * records + (partial ? 1 : 0),
        "result length follows the size rule");
  Check(std::memcmp(result.data(), c.log.data(), kHeader) == 0, "header copied unchanged");
  if (partial) Check(result.back() == format::kPartialRecordMarker, "partial record marker");
  if (c.level != DataLevel::Full) return;
  for (std::size_t k = 0; k < records; ++k) {
    const std::uint8_t* in = c.log.data() + kHeader + kRecord * k;
    const std::uint8_t* out = result.data() + kHeader + kFull * k;
    namespace full = format::full_record;
    namespace raw = format::log_record;
    Check(std::memcmp(out + full::kTimeThroughShortC, in + raw::kTimeText, full::kTimeThroughShortCSize) == 0,
          "full record: time text through shortC");
    Check(std::memcmp(out + full::kSamples, in + raw::kSamples, full::kSamplesSize) == 0, "full record: samples");
    Check(std::memcmp(out + full::kTailBytes, in + raw::kTailBytes, raw::kTailBytesSize) == 0,
          "full record: tail bytes");
  }
}

// The plain exports' conversion, and PrepareData with what they derive.
void ConvertThroughPlainExports(const Case& c, const std::string& logPath,
                                const std::string& companionPath) {
  const std::int32_t pathLimit = c.pathCeiling;
  const std::int32_t pathResolution = c.freeLevel;
  const bool compact = c.level == DataLevel::Compact;
  const char otherMode = static_cast<char>(c.freeLevel) == 'c' ? 'C' : static_cast<char>(c.freeLevel);
  SetParameters(c.sampleOffset, c.sampleScale, pathLimit, pathResolution);
  SAFEARRAY* array = ConvertData(logPath.c_str(), companionPath.c_str(), compact ? 'c' : otherMode,
                                 c.timeBase);
  const std::int32_t pathCeiling = varnstead::entry::PathCeiling(pathLimit, pathResolution);
  const std::vector<std::uint8_t> expected = Engine::PrepareData(
      logPath, companionPath, compact ? DataLevel::Compact : DataLevel::Full, c.sampleOffset,
      c.sampleScale, c.timeBase, pathCeiling, static_cast<double>(pathResolution));
  if (expected.empty()) {
    Check(array == nullptr, "an empty conversion gives a null array");
    return;
  }
  Check(array != nullptr, "a conversion with a result gives an array");
  LONG lower = -1;
  LONG upper = -1;
  Check(SafeArrayGetLBound(array, 1, &lower) == S_OK && lower == 0, "lower bound 0");
  Check(SafeArrayGetUBound(array, 1, &upper) == S_OK &&
            static_cast<std::size_t>(upper) + 1 == expected.size(),
        "one element per result byte");
  void* elements = nullptr;
  Check(SafeArrayAccessData(array, &elements) == S_OK, "array data");
  Check(std::memcmp(elements, expected.data(), expected.size()) == 0, "array holds the result");
  Check(SafeArrayUnaccessData(array) == S_OK, "array released for destruction");
  Check(SafeArrayDestroy(array) == S_OK, "array destroyed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchFile logFile;
  static ScratchFile companionFile;
  Case c = Decode(std::span(data, size));
  // Now and then a long log: the input's log repeated record by record. Such a conversion
  // costs a thousand ordinary ones, so only one asking input in 1024 gets it.
  static std::vector<std::uint8_t> longLog;
  static unsigned longLogRequests = 0;
  if (c.longLog && c.log.size() > kHeader && longLogRequests++ % 1024 == 0) {
    const std::size_t records = std::max<std::size_t>((c.log.size() - kHeader) / kRecord, 1);
    longLog.assign(c.log.begin(), c.log.begin() + kHeader);
    for (std::size_t k = 0; k < kLongLogRecords; ++k) {
      const std::size_t from = kHeader + kRecord * (k % records);
      for (std::size_t i = 0; i < kRecord; ++i) {
        longLog.push_back(from + i < c.log.size() ? c.log[from + i] : 0);
      }
    }
    c.log = longLog;
  }
  logFile.Replace(c.log);
  std::string companionPath;
  switch (c.companion) {
    case Companion::None: break;
    case Companion::SameAsLog:
      companionPath = logFile.Path();
      break;
    case Companion::OwnBytes:
      companionFile.Replace(c.companionBytes);
      companionPath = companionFile.Path();
      break;
    case Companion::Missing: companionPath = "/nonexistent/varnstead-companion"; break;
  }
  if (c.throughPlainExports) {
    ConvertThroughPlainExports(c, logFile.Path(), companionPath);
    return 0;
  }
  const auto convert = [&] {
    return Engine::PrepareData(logFile.Path(), companionPath, c.level, c.sampleOffset,
                               c.sampleScale, c.timeBase, c.pathCeiling, c.pathScale);
  };
  const std::vector<std::uint8_t> first = convert();
  CheckResult(c, first);
  Check(convert() == first, "converting again gives the same bytes");
  if (c.level == DataLevel::Compact) {
    namespace conversion = varnstead::conversion;
    for (const conversion::CompactPath path : conversion::AvailableCompactPaths()) {
      conversion::ChooseCompactPath(path);
      Check(convert() == first, "every path of the compact builder gives the same bytes");
    }
  }
  return 0;
}
