// varnstead inspect: a raw log or a converted stream, decoded for people and
// for their own analysis.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "format/compact_record_layout.hpp"
#include "format/converted_stream.hpp"
#include "format/full_record_layout.hpp"
#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "inspect_fields.hpp"
#include "inspect_output.hpp"
#include "recording/input_check.hpp"
#include "recording/recording_identity.hpp"
#include "recording/recording_start.hpp"
#include "tool_error.hpp"
#include "utc_text.hpp"

namespace varnstead_tool {

using varnstead::recording::DescribeUnit;
using varnstead::recording::IdentifyRecording;
using varnstead::recording::MeasureRawLogOfSize;
using varnstead::recording::OpenInput;
using varnstead::recording::UsableRawLogSizes;
using varnstead::recording::UnitDescription;
using varnstead::recording::WhyNoStartTime;

namespace {

namespace log_format = varnstead::format;  // the log's layouts and rules

// What a file's length says: its whole records, and after them the partial
// record's length (raw log) or 1 for the marker (stream).
struct Shape {
  std::uint64_t wholeRecords = 0;
  std::uint64_t partialBytes = 0;
};

constexpr const char* kHelp =
    "usage: varnstead inspect [options] FILE\n"
    "\n"
    "Decodes a raw log, or a stream that `varnstead convert` wrote, and prints\n"
    "what it holds: the recording (the name of the folder FILE lies in), the\n"
    "header text, what it says of the unit (the text before the start-time field:\n"
    "the device's name for itself; the text after it: the settings it recorded\n"
    "with; shown as written), the start-time field and the time it gives, the\n"
    "number of records and the partial record (or marker), then each record.\n"
    "Raw and full records show the time text, the time as ISO-8601 UTC with its\n"
    "hundredths, the copied fields in hex (bytes in file order) and the ten\n"
    "samples x0 y0 z0 .. x9 y9 z9. Compact records show relativeTime, fraction,\n"
    "the copied fields, extremeX/Y/Z, peakSampleX/Y/Z, peakIndex and pathMeasure.\n"
    "\n"
    "What FILE holds (default: a name ending in .full or .compact is that kind\n"
    "of stream, anything else a raw log):\n"
    "      --raw              a raw log\n"
    "      --full             a full stream (94-byte records)\n"
    "      --compact          a compact stream (41-byte records)\n"
    "      --converted        a full or compact stream, told from its length\n"
    "\n"
    "Output:\n"
    "      --format F         table (the default), csv or jsonl (one JSON object\n"
    "                         per line); csv and jsonl carry the same fields\n"
    "      --records RANGE    records FROM..TO (counted from 0, both included),\n"
    "                         FROM.., ..TO or one number N\n"
    "      --summary          the facts about the file only, no records\n"
    "      --time-base T      compact streams: the time base they were converted\n"
    "                         with (UTC seconds or ISO-8601 UTC), to show each\n"
    "                         record's time as well\n"
    "  -h, --help             show this help\n"
    "\n"
    "Examples:\n"
    "  varnstead inspect examples/sample.log --records 0..2\n"
    "  varnstead inspect converted/r0001.compact --time-base 2015-06-01T08:00:00Z\n"
    "  varnstead inspect sample.full --format csv > records.csv\n"
    "  varnstead inspect examples/sample.log --summary --format jsonl\n"
    "\n";

constexpr OptionRule kOptions[] = {
    {"raw", '\0', false},      {"full", '\0', false},    {"compact", '\0', false}, {"converted", '\0', false},
    {"format", '\0', true},    {"records", '\0', true},  {"summary", '\0', false}, {"time-base", '\0', true},
    {"help", 'h', false},
};

// Left as it is, the range covers the whole file: RunInspect cuts last down to the file's final
// record, so UINT64_MAX need not name a real one.
struct RecordRange {
  std::uint64_t first = 0;
  std::uint64_t last = UINT64_MAX;  // included
};

// The whole option text comes along so that the error quotes what was typed: a bad end in 5..x is
// reported as '5..x'. The sign is tested before the cast, since -1 would turn into the largest
// unsigned number.
std::uint64_t ParseRecordNumber(const std::string& text, const std::string& range) {
  const auto value = ParseInt64(text);
  if (!value || *value < 0 || text.front() == '+') {
    throw UsageError("--records: '" + range + "' is not FROM..TO, FROM.., ..TO or N (record numbers from 0)");
  }
  return static_cast<std::uint64_t>(*value);
}

// An open side keeps its default: 5.. gives 5 to UINT64_MAX, ..9 gives 0 to 9, and a lone 7 gives
// 7 to 7. Whether the file has such records is not known yet; CheckRangeHoldsRecords looks at that
// once the file is measured.
RecordRange ParseRecordRange(const std::string& text) {
  RecordRange range;
  const std::size_t dots = text.find("..");
  if (dots == std::string::npos) {
    range.first = range.last = ParseRecordNumber(text, text);
    return range;
  }
  const std::string from = text.substr(0, dots);
  const std::string to = text.substr(dots + 2);
  if (from.empty() && to.empty()) throw UsageError("--records: '..' names no record");
  if (!from.empty()) range.first = ParseRecordNumber(from, text);
  if (!to.empty()) range.last = ParseRecordNumber(to, text);
  if (range.first > range.last) throw UsageError("--records: '" + text + "' ends before it begins");
  return range;
}

OutputFormat ParseFormat(const std::optional<std::string>& text) {
  if (!text || *text == "table") return OutputFormat::Table;
  if (*text == "csv") return OutputFormat::Csv;
  if (*text == "jsonl") return OutputFormat::JsonLines;
  throw UsageError("--format: '" + *text + "' is not table, csv or jsonl");
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because a text shorter than the suffix would make the unsigned
  // subtraction wrap.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string StreamRule(StreamKind kind) {
  return std::to_string(log_format::kHeaderSize) + " + " + std::to_string(RecordSizeOf(kind)) +
         " x N bytes, plus 1 for the marker";
}

// The two layouts can share a length: 24 x 94 and 55 x 41 + 1 are both 2256, so a header followed
// by 2256 bytes is either 24 full records or 55 compact ones and a marker. Such a file is refused
// rather than guessed at, and the user names the kind.
StreamKind KindFromLength(const std::string& path, std::uint64_t size) {
  const bool full = log_format::MeasureConvertedStream(size, log_format::kFullRecordSize).has_value();
  const bool compact = log_format::MeasureConvertedStream(size, log_format::kCompactRecordSize).has_value();
  if (full && compact) {
    throw ToolError(kExitDataError, path + ": " + std::to_string(size) +
                                        " bytes fit both a full and a compact stream (give --full or --compact)");
  }
  if (!full && !compact) {
    throw ToolError(kExitDataError, path + ": " + std::to_string(size) + " bytes fit neither a full stream (" +
                                        StreamRule(StreamKind::Full) + ") nor a compact one");
  }
  return full ? StreamKind::Full : StreamKind::Compact;
}

// ChosenKind takes the first flag it finds in its own order, so without this test --raw --compact
// would be read as a raw log and --compact dropped without a word.
void CheckKindFlags(const ParsedArguments& parsed) {
  int given = 0;
  for (const char* flag : {"raw", "full", "compact", "converted"}) given += parsed.Has(flag) ? 1 : 0;
  if (given > 1) throw UsageError("give one of --raw, --full, --compact and --converted");
}

// A flag wins over the file's name, and the length is consulted for --converted alone. The choice
// is no proof: a raw log named x.full is taken for a full stream here, and MeasureAs then refuses
// it if its length does not fit.
StreamKind ChosenKind(const ParsedArguments& parsed, const std::string& path, std::uint64_t size) {
  if (parsed.Has("raw")) return StreamKind::RawLog;
  if (parsed.Has("full")) return StreamKind::Full;
  if (parsed.Has("compact")) return StreamKind::Compact;
  if (parsed.Has("converted")) return KindFromLength(path, size);
  if (EndsWith(path, ".full")) return StreamKind::Full;
  if (EndsWith(path, ".compact")) return StreamKind::Compact;
  return StreamKind::RawLog;
}

Shape MeasureAs(StreamKind kind, const std::string& path, std::uint64_t size) {
  if (kind == StreamKind::RawLog) {
    if (const auto shape = MeasureRawLogOfSize(size)) return {shape->wholeRecords, shape->partialBytes};
    throw ToolError(kExitDataError, path + ": size not usable: " + std::to_string(size) +
                                        " bytes (a raw log has " + UsableRawLogSizes() + ")");
  }
  if (const auto shape = log_format::MeasureConvertedStream(size, RecordSizeOf(kind))) {
    return {shape->wholeRecords, shape->endsInMarker ? 1U : 0U};
  }
  throw ToolError(kExitDataError, path + ": " + std::to_string(size) + " bytes is not a " + KindName(kind) + " (" +
                                      StreamRule(kind) + ")");
}

// The file being inspected, read through a buffer of its own. It is opened
// once, by the library's open, so what is measured is what is read.
class InputStream {
 public:
  explicit InputStream(const std::string& path) : path_(path), file_(OpenInput(path)) {}

  std::uint64_t Size() const { return static_cast<std::uint64_t>(file_.Size()); }

  // Fills all of bytes or throws, so callers have no count to check. A record may straddle two
  // fills: after a seek, a full buffer of 1,048,576 bytes holds 25,575 compact records of 41 bytes
  // and 1 byte more, and the loop takes the other 40 from the next fill.
  void Read(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
      if (used_ == filled_) Refill();
      const std::size_t take = std::min(bytes.size(), filled_ - used_);
      std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(used_), take, bytes.begin());
      used_ += take;
      bytes = bytes.subspan(take);
    }
  }

  void SkipTo(std::uint64_t offset) {
    if (!file_.Seek(static_cast<std::int64_t>(offset))) {
      throw ToolError(kExitIoError, path_ + ": cannot seek to byte " + std::to_string(offset));
    }
    // Marks the buffer as used up, so that the next Read refills from the new place; bytes left
    // from the old one would otherwise be handed out first.
    used_ = filled_ = 0;
  }

 private:
  // A short fill is fine, as Read comes back for more. An empty one is an error: callers ask only
  // for bytes that the measured length promised, so the end of the file is no normal outcome here.
  void Refill() {
    filled_ = file_.Read(buffer_);
    used_ = 0;
    if (filled_ == 0) {
      throw ToolError(kExitIoError, path_ + ": ends early (it changed while it was read, or the device failed)");
    }
  }

  std::string path_;
  varnstead::platform::InputFile file_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1 << 20);
  std::size_t used_ = 0;
  std::size_t filled_ = 0;
};

// A range that holds no record of the file is a mistake worth saying.
void CheckRangeHoldsRecords(const std::string& path, const RecordRange& range, const Shape& shape) {
  // Only the start is tested. With 10 records, 8..50 passes and RunInspect shows 8 and 9, while
  // 10..50 is refused with a message that names records 0..9.
  if (range.first < shape.wholeRecords) return;
  if (shape.wholeRecords == 0) {
    throw ToolError(kExitDataError, path + ": holds no whole record, so --records selects none");
  }
  throw ToolError(kExitUsage, path + ": --records selects none: the file holds records 0.." +
                                  std::to_string(shape.wholeRecords - 1));
}

// The order of the fields is the order of the lines, columns or keys in the output. The last one
// depends on the kind: partialBytes for a raw log, marker for a stream.
std::vector<Field> Summary(const std::string& path, StreamKind kind, std::uint64_t size, const Shape& shape,
                           std::span<const std::uint8_t> header, std::optional<std::uint8_t> marker) {
  const std::string text = log_format::HeaderText(header);
  const log_format::HeaderStartTime start = log_format::ReadHeaderStartTime(text);
  // Both 0 and -1 count as no start time. startTime still carries the number as it was read, and
  // startTimeUtc then gives the reason in place of a time.
  const bool hasStart = start.seconds != 0 && start.seconds != -1;
  const UnitDescription unit = DescribeUnit(text);
  std::vector<Field> fields = {
      {"file", path},
      {"kind", std::string(KindName(kind))},
      {"size", static_cast<std::int64_t>(size)},
      {"recording", IdentifyRecording(path, {}).name},
      {"headerText", text},
      {"unit", unit.unit},
      {"unitSettings", unit.settings},
      {"startTimeText", start.field.value_or("")},
      {"startTime", start.seconds},
      {"startTimeUtc", hasStart ? FormatUtc(start.seconds) : "none: " + WhyNoStartTime(start)},
      {"records", static_cast<std::int64_t>(shape.wholeRecords)},
  };
  if (kind == StreamKind::RawLog) {
    fields.push_back({"partialBytes", static_cast<std::int64_t>(shape.partialBytes)});
  } else {
    // The engine's marker is 0x31; another byte there is shown as it is.
    fields.push_back({"marker", marker ? HexBytes(std::span<const std::uint8_t>(&*marker, 1)) : "none"});
  }
  return fields;
}

}  // namespace

// The arguments are checked on their own before the file is opened; the checks that need its kind
// or length follow. Then the header is read, the summary written if wanted, and the records
// decoded one at a time, so memory use does not grow with the file.
int RunInspect(std::span<const std::string> args) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  // Comes before the count of files, so that --help works without a FILE.
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    std::fputs(kConversionManualHelp, stdout);
    std::fputs(kExitCodeHelp, stdout);
    return kExitOk;
  }
  if (parsed.Positionals().size() != 1) throw UsageError("inspect needs exactly one FILE");
  CheckKindFlags(parsed);
  const OutputFormat format = ParseFormat(parsed.Value("format"));
  const RecordRange range = parsed.Has("records") ? ParseRecordRange(*parsed.Value("records")) : RecordRange{};
  if (parsed.Has("summary") && parsed.Has("records")) throw UsageError("--summary shows no records: drop --records");
  const std::string& path = parsed.Positionals()[0];
  std::optional<std::int32_t> timeBase;
  if (const auto text = parsed.Value("time-base")) {
    timeBase = ParseTimeBase(*text);
    if (!timeBase) throw UsageError("--time-base: '" + *text + "' is not UTC seconds or an ISO-8601 UTC time");
  }

  InputStream input(path);
  const std::uint64_t size = input.Size();
  const StreamKind kind = ChosenKind(parsed, path, size);
  // Has to wait for the kind, which depends on the file's length when --converted is given.
  if (timeBase && kind != StreamKind::Compact) throw UsageError("--time-base goes with compact streams only");
  const Shape shape = MeasureAs(kind, path, size);
  if (parsed.Has("records")) CheckRangeHoldsRecords(path, range, shape);
  const std::uint64_t recordSize = RecordSizeOf(kind);
  std::array<std::uint8_t, log_format::kHeaderSize> header{};
  input.Read(header);

  // The table form puts the summary above the records. CSV and JSON lines write one or the other,
  // since a summary's fields differ from a record's and would not fit under the same columns.
  const bool wantSummary = parsed.Has("summary") || format == OutputFormat::Table;
  if (wantSummary) {
    std::optional<std::uint8_t> marker;
    // The kind matters: in a raw log, a partialBytes of 1 is one byte of an unfinished record and
    // no marker.
    if (kind != StreamKind::RawLog && shape.partialBytes == 1) {
      std::uint8_t last = 0;
      // The marker is the file's last byte. Reading it leaves the position at the end, which is
      // why the records below begin with a SkipTo of their own.
      input.SkipTo(size - 1);
      input.Read(std::span<std::uint8_t>(&last, 1));
      marker = last;
    }
    const std::vector<Field> summary = Summary(path, kind, size, shape, header, marker);
    if (format == OutputFormat::Table) {
      WriteSummaryLines(summary, stdout);
    } else {
      MakeFieldWriter(format, stdout)->Write(summary);
    }
  }
  // A file without a whole record stays out of this block, since even a first of 0 is not below 0;
  // that also keeps wholeRecords - 1 from wrapping.
  if (!parsed.Has("summary") && range.first < shape.wholeRecords) {
    if (format == OutputFormat::Table) std::fputc('\n', stdout);
    const std::uint64_t last = std::min(range.last, shape.wholeRecords - 1);
    input.SkipTo(log_format::kHeaderSize + range.first * recordSize);
    // One writer serves all the records, because it remembers from call to call that the heading
    // is written and how wide the columns are; a new one for each record would repeat the heading.
    const std::unique_ptr<FieldWriter> writer = MakeFieldWriter(format, stdout);
    std::vector<std::uint8_t> record(recordSize);
    // A write that failed (a reader gone, a full disk) ends the records;
    // FinishStandardOutput tells which.
    for (std::uint64_t index = range.first; index <= last && !std::ferror(stdout); ++index) {
      input.Read(record);
      writer->Write(DecodeRecord(kind, index, record, timeBase));
    }
  }
  return kExitOk;
}

}  // namespace varnstead_tool
