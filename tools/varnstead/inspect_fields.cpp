/*
 * Turns the bytes of one record into an ordered list of named values. DecodeRecord picks the
 * layout by stream kind: raw and full records share one path that differs only in where the
 * samples and the tail lie, and compact records have their own. Both paths append through the same
 * helpers, and nothing is kept between calls. The span must hold a whole record,
 * RecordSizeOf(kind) bytes, because fields are cut at fixed offsets.
 */
#include "inspect_fields.hpp"

#include "format/compact_record_layout.hpp"
#include "format/full_record_layout.hpp"
#include "format/little_endian.hpp"
#include "format/raw_log.hpp"
#include "format/record_time.hpp"
#include "utc_text.hpp"

namespace varnstead_tool {
namespace {

namespace lf = varnstead::format;  // the log's layouts and rules

std::int16_t ReadInt16(std::span<const std::uint8_t> record, std::size_t at) {
  return lf::ReadInt16LE(record.subspan(at, 2).data());
}

std::uint32_t ReadUint32(std::span<const std::uint8_t> record, std::size_t at) {
  return lf::ReadUint32LE(record.subspan(at, 4).data());
}

// For fields shown as bytes rather than as a number. at + size must stay within the record, which
// subspan takes as a precondition.
void AddHex(std::vector<Field>& fields, const char* name, std::span<const std::uint8_t> record, std::size_t at,
            std::size_t size) {
  fields.push_back({name, HexBytes(record.subspan(at, size))});
}

// markA through shortC: the same run of bytes, laid out as in the log
// record, in every record kind.
void AddCopiedFields(std::vector<Field>& fields, std::span<const std::uint8_t> record, std::size_t markA) {
  namespace r = lf::log_record;
  // Offsets come in as log record offsets and are moved to where this record kind keeps the run.
  // With the offsets in log_format.hpp, valueA of a compact record lies at 5 + (17 - 14) = 8. A
  // field's size is the distance to the next field's start.
  const auto add = [&](const char* name, std::size_t at, std::size_t end) {
    AddHex(fields, name, record, markA + (at - r::kMarkA), end - at);
  };
  add("markA", r::kMarkA, r::kMarkB);
  add("markB", r::kMarkB, r::kMarkC);
  add("markC", r::kMarkC, r::kValueA);
  add("valueA", r::kValueA, r::kValueB);
  add("valueB", r::kValueB, r::kShortA);
  add("shortA", r::kShortA, r::kShortB);
  add("shortB", r::kShortB, r::kShortC);
  // kBlockA serves only as the end of shortC; the block itself is not shown.
  add("shortC", r::kShortC, r::kBlockA);
}

// samples is the offset of sample 0, and the others follow without gaps. The names built here are
// the ones IsSampleField in inspect_output.cpp looks for, so a change of naming must be made in
// both places.
void AddSamples(std::vector<Field>& fields, std::span<const std::uint8_t> record, std::size_t samples) {
  static const char* const kAxes[] = {"x", "y", "z"};
  for (std::size_t i = 0; i < lf::kSamplesPerRecord; ++i) {
    const std::uint8_t* sample = record.subspan(samples + lf::kSampleSize * i, lf::kSampleSize).data();
    for (std::size_t axis = 0; axis < lf::kAxes; ++axis) {
      fields.push_back({kAxes[axis] + std::to_string(i), std::int64_t{lf::AxisValue(sample, axis)}});
    }
  }
}

// Raw and full records carry the time as text; show it decoded as well.
std::vector<Field> DecodeTimedRecord(std::uint64_t index, std::span<const std::uint8_t> record,
                                     std::size_t samples, std::size_t tail) {
  // The time text lies at the same offset in raw and full records, so only samples and tail are
  // passed in.
  const auto timeText = record.subspan<lf::log_record::kTimeText, lf::log_record::kTimeTextSize>();
  const lf::RecordTime time = lf::DecodeRecordTime(timeText.data());
  std::vector<Field> fields;
  fields.push_back({"record", static_cast<std::int64_t>(index)});
  fields.push_back({"timeText", std::string(timeText.begin(), timeText.end())});
  // Negative seconds mean that the digits gave no time: the text is then empty, while the seconds
  // field still shows the negative number.
  fields.push_back({"time", time.seconds < 0 ? std::string() : FormatUtc(time.seconds, time.hundredths)});
  fields.push_back({"seconds", time.seconds});
  fields.push_back({"fraction", std::int64_t{time.hundredths}});
  // The raw offset of markA holds for full records too, since the two layouts agree up to the end
  // of shortC.
  AddCopiedFields(fields, record, lf::log_record::kMarkA);
  AddSamples(fields, record, samples);
  AddHex(fields, "tailBytes", record, tail, lf::log_record::kTailBytesSize);
  return fields;
}

// The time field exists only when a time base is given. Pass one for every record of a stream or
// for none, because the table and CSV headings are fixed by the first record.
std::vector<Field> DecodeCompactRecord(std::uint64_t index, std::span<const std::uint8_t> record,
                                       std::optional<std::int32_t> timeBase) {
  namespace c = lf::compact_record;
  std::vector<Field> fields;
  fields.push_back({"record", static_cast<std::int64_t>(index)});
  // Times before the time base are negative 32-bit numbers.
  fields.push_back({"relativeTime", std::int64_t{static_cast<std::int32_t>(ReadUint32(record, c::kRelativeTime))}});
  fields.push_back({"fraction", std::int64_t{record[c::kFraction]}});
  // Unsigned addition wraps modulo 2^32, so an earlier time needs no special case: base 1000 plus
  // 0xFFFFFFF6, which is -10, gives 990.
  if (timeBase) {
    // The record time's low 32 bits come back; read unsigned, they cover
    // 1970 to 2106, and all ones is the engine's -1 for no time.
    const std::uint32_t seconds = static_cast<std::uint32_t>(*timeBase) + ReadUint32(record, c::kRelativeTime);
    const int hundredths = record[c::kFraction];
    fields.push_back({"time", seconds == UINT32_MAX ? std::string() : FormatUtc(seconds, hundredths)});
  }
  // In log_format.hpp's layout the run starts at 5 instead of 14, because a 4-byte relative time
  // and a 1-byte fraction stand in for the 14 digits.
  AddCopiedFields(fields, record, c::kMarkA);
  fields.push_back({"extremeX", std::int64_t{ReadInt16(record, c::kExtremeX)}});
  fields.push_back({"extremeY", std::int64_t{ReadInt16(record, c::kExtremeY)}});
  fields.push_back({"extremeZ", std::int64_t{ReadInt16(record, c::kExtremeZ)}});
  const std::uint8_t* peak = record.subspan(c::kPeakSample, lf::kSampleSize).data();
  fields.push_back({"peakSampleX", std::int64_t{lf::AxisValue(peak, 0)}});
  fields.push_back({"peakSampleY", std::int64_t{lf::AxisValue(peak, 1)}});
  fields.push_back({"peakSampleZ", std::int64_t{lf::AxisValue(peak, 2)}});
  fields.push_back({"peakIndex", std::int64_t{record[c::kPeakIndex]}});
  std::int64_t measure = 0;
  // Takes the bytes from last to first, so the first byte ends up lowest: 01 02 00 gives 0, then
  // 2, then 2 * 256 + 1 = 513. The test sees b before the decrement, so the body runs down to
  // index 0 and the unsigned counter is never used below it.
  for (std::size_t b = c::kPathMeasureSize; b-- > 0;) measure = measure << 8 | record[c::kPathMeasure + b];
  fields.push_back({"pathMeasure", measure});
  AddHex(fields, "tailBytes", record, c::kTailBytes, lf::log_record::kTailBytesSize);
  return fields;
}

}  // namespace

// Returns string literals, so the caller never frees them; a value outside the enum gives an empty
// name, not null.
const char* KindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::RawLog: return "raw log";
    case StreamKind::Full: return "full stream";
    case StreamKind::Compact: return "compact stream";
  }
  return "";
}

// A value outside the enum falls back to the raw log's size.
std::uint64_t RecordSizeOf(StreamKind kind) {
  switch (kind) {
    case StreamKind::RawLog: return lf::kRecordSize;
    case StreamKind::Full: return lf::kFullRecordSize;
    case StreamKind::Compact: return lf::kCompactRecordSize;
  }
  return lf::kRecordSize;
}

// timeBase matters only for compact records, since the other kinds carry their full time. A value
// outside the enum gives an empty list.
std::vector<Field> DecodeRecord(StreamKind kind, std::uint64_t index, std::span<const std::uint8_t> record,
                                std::optional<std::int32_t> timeBase) {
  switch (kind) {
    case StreamKind::RawLog:
      return DecodeTimedRecord(index, record, lf::log_record::kSamples, lf::log_record::kTailBytes);
    case StreamKind::Full:
      return DecodeTimedRecord(index, record, lf::full_record::kSamples, lf::full_record::kTailBytes);
    case StreamKind::Compact: return DecodeCompactRecord(index, record, timeBase);
  }
  return {};
}

// Two lowercase digits per byte, high half first, without separators: 0A FF becomes "0aff". An
// empty span gives an empty string.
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
