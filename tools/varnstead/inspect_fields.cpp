#include "inspect_fields.hpp"

#include "log_format.hpp"
#include "utc_text.hpp"

namespace varnstead_tool {
namespace {

namespace lf = log_format;

void AddHex(std::vector<Field>& fields, const char* name, std::span<const std::uint8_t> record, std::size_t at,
            std::size_t size) {
  fields.push_back({name, HexBytes(record.subspan(at, size))});
}

// markA through shortC: the same run of bytes in every record kind.
void AddCopiedFields(std::vector<Field>& fields, std::span<const std::uint8_t> record, std::size_t markA) {
  AddHex(fields, "markA", record, markA, 1);
  AddHex(fields, "markB", record, markA + 1, 1);
  AddHex(fields, "markC", record, markA + 2, 1);
  AddHex(fields, "valueA", record, markA + 3, 4);
  AddHex(fields, "valueB", record, markA + 7, 4);
  AddHex(fields, "shortA", record, markA + 11, 2);
  AddHex(fields, "shortB", record, markA + 13, 2);
  AddHex(fields, "shortC", record, markA + 15, 2);
}

void AddSamples(std::vector<Field>& fields, std::span<const std::uint8_t> record, std::size_t samples) {
  static const char* const kAxes[] = {"x", "y", "z"};
  for (int i = 0; i < lf::kSamplesPerRecord; ++i) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t at = samples + 6 * static_cast<std::size_t>(i) + 2 * axis;
      fields.push_back({kAxes[axis] + std::to_string(i), std::int64_t{lf::ReadInt16(record, at)}});
    }
  }
}

// Raw and full records carry the time as text; show it decoded as well.
std::vector<Field> DecodeTimedRecord(std::uint64_t index, std::span<const std::uint8_t> record,
                                     std::size_t samples, std::size_t tail) {
  const auto timeText = record.subspan<lf::raw::kTimeText, lf::raw::kTimeTextSize>();
  const lf::RecordTime time = lf::ReadRecordTime(timeText);
  std::vector<Field> fields;
  fields.push_back({"record", static_cast<std::int64_t>(index)});
  fields.push_back({"timeText", std::string(timeText.begin(), timeText.end())});
  fields.push_back({"time", time.seconds < 0 ? std::string() : FormatUtc(time.seconds, time.fraction)});
  fields.push_back({"seconds", time.seconds});
  fields.push_back({"fraction", std::int64_t{time.fraction}});
  AddCopiedFields(fields, record, lf::raw::kMarkA);
  AddSamples(fields, record, samples);
  AddHex(fields, "tailBytes", record, tail, 3);
  return fields;
}

std::vector<Field> DecodeCompactRecord(std::uint64_t index, std::span<const std::uint8_t> record,
                                       std::optional<std::int32_t> timeBase) {
  namespace c = lf::compact;
  std::vector<Field> fields;
  fields.push_back({"record", static_cast<std::int64_t>(index)});
  // Times before the time base are negative 32-bit numbers.
  fields.push_back({"relativeTime", std::int64_t{static_cast<std::int32_t>(lf::ReadUint32(record, c::kRelativeTime))}});
  fields.push_back({"fraction", std::int64_t{record[c::kFraction]}});
  if (timeBase) {
    // The record time's low 32 bits come back; read unsigned, they cover
    // 1970 to 2106, and all ones is the engine's -1 for no time.
    const std::uint32_t seconds = static_cast<std::uint32_t>(*timeBase) + lf::ReadUint32(record, c::kRelativeTime);
    const int hundredths = record[c::kFraction];
    fields.push_back({"time", seconds == UINT32_MAX ? std::string() : FormatUtc(seconds, hundredths)});
  }
  AddCopiedFields(fields, record, c::kMarkA);
  fields.push_back({"extremeX", std::int64_t{lf::ReadInt16(record, c::kExtremeX)}});
  fields.push_back({"extremeY", std::int64_t{lf::ReadInt16(record, c::kExtremeY)}});
  fields.push_back({"extremeZ", std::int64_t{lf::ReadInt16(record, c::kExtremeZ)}});
  fields.push_back({"peakSampleX", std::int64_t{lf::ReadInt16(record, c::kPeakSample)}});
  fields.push_back({"peakSampleY", std::int64_t{lf::ReadInt16(record, c::kPeakSample + 2)}});
  fields.push_back({"peakSampleZ", std::int64_t{lf::ReadInt16(record, c::kPeakSample + 4)}});
  fields.push_back({"peakIndex", std::int64_t{record[c::kPeakIndex]}});
  const std::int64_t measure = record[c::kPathMeasure] | record[c::kPathMeasure + 1] << 8 |
                               record[c::kPathMeasure + 2] << 16;
  fields.push_back({"pathMeasure", measure});
  AddHex(fields, "tailBytes", record, c::kTailBytes, 3);
  return fields;
}

}  // namespace

const char* KindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::RawLog: return "raw log";
    case StreamKind::Full: return "full stream";
    case StreamKind::Compact: return "compact stream";
  }
  return "";
}

std::uint64_t RecordSizeOf(StreamKind kind) {
  switch (kind) {
    case StreamKind::RawLog: return lf::kRecordSize;
    case StreamKind::Full: return lf::kFullRecordSize;
    case StreamKind::Compact: return lf::kCompactRecordSize;
  }
  return lf::kRecordSize;
}

std::vector<Field> DecodeRecord(StreamKind kind, std::uint64_t index, std::span<const std::uint8_t> record,
                                std::optional<std::int32_t> timeBase) {
  switch (kind) {
    case StreamKind::RawLog: return DecodeTimedRecord(index, record, lf::raw::kSamples, lf::raw::kTailBytes);
    case StreamKind::Full: return DecodeTimedRecord(index, record, lf::full::kSamples, lf::full::kTailBytes);
    case StreamKind::Compact: return DecodeCompactRecord(index, record, timeBase);
  }
  return {};
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace varnstead_tool
