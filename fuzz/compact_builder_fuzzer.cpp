// The compact builder on arbitrary records and parameters, on every path the
// processor has, against the plain reference builder: each record's 41
// bytes must be the reference's. The records are built as a conversion
// builds them: all but the last in runs that lie back to back with their
// successors (batches of lanes, the rest one by one), the last alone with
// the companion's sample or none.
//
// Input layout (zero past the end): one selector byte (bit 0 the table of
// normalised values, bit 1 a companion sample, bits 2-4 the run length less
// one, 0 meaning the whole log), sampleOffset, sampleScale (doubles),
// timeBase, pathCeiling (int32), pathScale (double), the companion's six
// bytes, then the records, 160 bytes each (at least one; a short last one
// is padded with zeros).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "conversion/compact_path.hpp"
#include "conversion/compact_record.hpp"
#include "format/compact_record_layout.hpp"
#include "format/raw_log.hpp"
#include "fuzz_support.hpp"
#include "support/reference_compact_record.hpp"

namespace {

namespace conversion = varnstead::conversion;
namespace format = varnstead::format;
using varnstead::fuzz::ByteCursor;
using varnstead::fuzz::Check;

constexpr std::size_t kRecord = format::kRecordSize;
constexpr std::size_t kCompact = format::kCompactRecordSize;
// Enough records for two batches of eight and some left over.
constexpr std::size_t kMostRecords = 40;

std::vector<std::uint8_t> ReferenceRecords(const std::vector<std::uint8_t>& records, std::size_t count,
                                           const std::uint8_t* companion,
                                           const conversion::CompactParameters& parameters) {
  std::vector<std::uint8_t> built(kCompact * count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* record = records.data() + kRecord * k;
    const std::uint8_t* next = k + 1 < count ? record + kRecord + format::log_record::kSamples : companion;
    varnstead::testing::ReferenceCompactRecord(std::span<const std::uint8_t, kRecord>(record, kRecord), next,
                                               parameters,
                                               std::span<std::uint8_t, kCompact>(built.data() + kCompact * k, kCompact));
  }
  return built;
}

std::vector<std::uint8_t> BuilderRecords(conversion::CompactPath path, const std::vector<std::uint8_t>& records,
                                         std::size_t count, const std::uint8_t* companion,
                                         const conversion::CompactParameters& parameters, bool table,
                                         std::size_t run) {
  conversion::CompactRecordBuilder builder(parameters, table ? conversion::kRecordsWorthANormalisedTable : 1,
                                           path);
  Check(builder.Path() == path, "the builder takes the path asked for");
  std::vector<std::uint8_t> built(kCompact * count, 0xCC);
  const std::size_t followed = count - 1;
  for (std::size_t first = 0; first < followed; first += run) {
    builder.BuildFollowed(records.data() + kRecord * first, std::min(run, followed - first),
                          built.data() + kCompact * first);
  }
  builder.Build(std::span<const std::uint8_t, kRecord>(records.data() + kRecord * followed, kRecord), companion,
                std::span<std::uint8_t, kCompact>(built.data() + kCompact * followed, kCompact));
  return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteCursor cursor(std::span(data, size));
  const auto selector = static_cast<unsigned>(cursor.Take(1));
  const conversion::CompactParameters parameters{
      .sampleOffset = std::bit_cast<double>(cursor.Take(8)),
      .sampleScale = std::bit_cast<double>(cursor.Take(8)),
      .timeBase = static_cast<std::int32_t>(cursor.Take(4)),
      .pathCeiling = static_cast<std::int32_t>(cursor.Take(4)),
      .pathScale = std::bit_cast<double>(cursor.Take(8))};
  const bool table = (selector & 1) != 0;
  std::array<std::uint8_t, format::kSampleSize> companionBytes{};
  const std::span<const std::uint8_t> companionInput = cursor.TakeBytes(companionBytes.size());
  std::copy(companionInput.begin(), companionInput.end(), companionBytes.begin());
  const std::uint8_t* companion = (selector & 2) != 0 ? companionBytes.data() : nullptr;

  const std::span<const std::uint8_t> rest = cursor.Rest();
  const std::size_t count = std::clamp<std::size_t>((rest.size() + kRecord - 1) / kRecord, 1, kMostRecords);
  const std::size_t runLength = (selector >> 2) & 7;
  const std::size_t run = runLength == 0 ? count : runLength + 1;
  std::vector<std::uint8_t> records(kRecord * count, 0);
  std::copy_n(rest.begin(), std::min(rest.size(), records.size()), records.begin());

  const std::vector<std::uint8_t> expected = ReferenceRecords(records, count, companion, parameters);
  for (const conversion::CompactPath path : conversion::AvailableCompactPaths()) {
    Check(BuilderRecords(path, records, count, companion, parameters, table, run) == expected,
          "every path gives the reference's bytes");
  }
  return 0;
}
