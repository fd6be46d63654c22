// varnstead samples: every sample of a log or recording as a CSV row with its
// own UTC time, in counts or in g, optionally resampled to a uniform rate.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "analysis/resampling/resample.hpp"
#include "analysis/time/time_text.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "recording/output_file.hpp"

namespace varnstead_tool {

using varnstead::recording::RemoveTemporaryOutputOnInterrupt;

namespace {

namespace analysis = varnstead::analysis;

// Turns logs into CSV text, one row per sample or per resampled instant. WriteSamples checks the
// options, opens the output, settles the calibration, then sends the blocks of one SampleReader to
// SampleRows, directly or through a Resampler. SampleRows writes each row straight into room
// reserved in the TextOutput; rows that are not resampled copy their numbers from a ValueText
// table built before the first block. The output is committed after the last row, and only then is
// the result reported.
constexpr const char* kHelp =
    "usage: varnstead samples [options] LOG [LOG...]|FOLDER\n"
    "\n"
    "Writes every sample as a CSV row `time,x,y,z`. A record's ten samples are\n"
    "spread evenly from its time to the next record's (the next log's first\n"
    "record for the last one of a log); a step between records that is negative\n"
    "or far from the usual one is a gap, listed on standard error, and nothing\n"
    "is interpolated across it. Where the clock went back, samples whose time is\n"
    "not after the last one written are set aside and counted with the gap.\n"
    "\n"
    "Options:\n"
    "      --units counts|g   raw counts (the default) or g: with --sample-offset and\n"
    "                         --sample-scale, --calibration, or else calibrated from\n"
    "                         the data itself as `varnstead calibrate` does\n"
    "      --time iso|unix    ISO-8601 UTC with milliseconds and +00:00 (the\n"
    "                         default) or UTC seconds with three decimals\n"
    "      --resample RATE    a uniform rate such as 50Hz: linear interpolation\n"
    "                         between neighbouring samples, never across a gap or\n"
    "                         more than 1.5 sample periods; at most ten times the\n"
    "                         recording's rate\n";

constexpr const char* kExamples =
    "\n"
    "Examples:\n"
    "  varnstead samples examples/sample.log | head -3\n"
    "  varnstead samples examples/recording --units g --sample-offset 0 \\\n"
    "      --sample-scale 4096 -o samples.csv.gz\n"
    "\n";

constexpr OptionRule kOptions[] = {{"units", '\0', true}, {"time", '\0', true}, {"resample", '\0', true},
                                   VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

analysis::TimeStyle ChosenTimeStyle(const ParsedArguments& parsed) {
  const std::string style = parsed.Value("time").value_or("iso");
  if (style == "iso") return analysis::TimeStyle::kIso;
  if (style == "unix") return analysis::TimeStyle::kUnixSeconds;
  throw UsageError("--time: iso or unix, not '" + style + "'");
}

// The longest value, -32768, takes six characters, so eight bytes are enough and the result needs
// no check.
char* PutNumber(char* at, std::int16_t value) { return std::to_chars(at, at + 8, value).ptr; }
// Fixed decimals; a value too long for them (from an odd calibration) in
// its shortest form.
char* PutNumber(char* at, double value, int decimals) {
  // The caller must have 64 bytes free at this point. With 6 decimals, 1e70 would need 78
  // characters, so the fixed form fails and the second call writes 1e+70 over it; the shortest
  // form of a double fits in the same room.
  const auto fixed = std::to_chars(at, at + 64, value, std::chars_format::fixed, decimals);
  return fixed.ec == std::errc{} ? fixed.ptr : std::to_chars(at, at + 64, value).ptr;
}

// The text of every raw value of each axis, made once (in counts one table
// serves the three axes): a row then copies three short texts instead of
// formatting three numbers. Each text sits in a slot of 16 bytes with its
// length in the last; the rare longer one is formatted where it is needed.
class ValueText {
 public:
  // decimals < 0: counts as integers, the same on every axis.
  ValueText(const analysis::Calibration& calibration, int decimals)
      : units_(calibration), decimals_(decimals), tables_(decimals < 0 ? 1 : 3) {
    // 65,536 slots of 16 bytes are 1 MiB per table: 1 MiB in all for counts, 3 MiB for g, where
    // each axis has its own calibration.
    slots_.resize(static_cast<std::size_t>(tables_) * kRawValues);
    for (int axis = 0; axis < tables_; ++axis) {
      // A slot's index is the 16-bit pattern of the raw value, so 0 is at 0, 32767 at 32767 and -1
      // at 65535. Put must cast in the same way to find it.
      for (std::size_t bits = 0; bits < kRawValues; ++bits) {
        Slot& slot = slots_[static_cast<std::size_t>(axis) * kRawValues + bits];
        // Larger than the 64 bytes PutNumber may fill, so even a text too long for a slot can be
        // formatted and measured here.
        char text[80];
        const char* end = Format(text, axis, static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)));
        const auto length = static_cast<std::size_t>(end - text);
        // At most 15 characters fit, since the last byte holds the length: -0.123456 is stored
        // with length 9, while a text of 16 or more leaves only the mark kLongText.
        slot.bytes[kSlotSize - 1] = static_cast<char>(length < kSlotSize ? length : kLongText);
        if (length < kSlotSize) std::memcpy(slot.bytes, text, length);
      }
    }
  }

  // Writes at out, which has room for TextOutput::kLongestRow / 4 bytes.
  char* Put(char* out, int axis, std::int16_t raw) const {
    // With a single table the axis is ignored; otherwise the tables lie one after another, so raw
    // value 5 of axis 2 is at 2 x 65,536 + 5.
    const Slot& slot = slots_[(tables_ == 1 ? 0 : static_cast<std::size_t>(axis) * kRawValues) + static_cast<std::uint16_t>(raw)];
    const auto length = static_cast<unsigned char>(slot.bytes[kSlotSize - 1]);
    if (length == kLongText) return Format(out, axis, raw);
    // Copies the whole slot, a fixed size, whatever the text's length. The surplus bytes land
    // after the text and are overwritten by what follows, so 16 bytes must be free even for a
    // one-digit value.
    std::memcpy(out, slot.bytes, kSlotSize);
    return out + length;
  }

 private:
  static constexpr std::size_t kRawValues = 65'536;
  static constexpr std::size_t kSlotSize = 16;
  static constexpr unsigned char kLongText = 255;
  struct Slot {
    char bytes[kSlotSize];
  };

  // Negative decimals choose the integer form, which leaves the calibration out altogether.
  char* Format(char* out, int axis, std::int16_t raw) const {
    return decimals_ < 0 ? PutNumber(out, raw) : PutNumber(out, units_(axis, raw), decimals_);
  }

  analysis::CountsToG units_;
  int decimals_;
  int tables_;
  std::vector<Slot> slots_;
};

class SampleRows {
 public:
  // The heading is written on construction, so one SampleRows serves a whole output; the output is
  // held by reference and must outlive it.
  SampleRows(TextOutput& output, analysis::TimeStyle style) : output_(output), time_(style) {
    output_.Append("time,x,y,z\n");
  }

  void Samples(const analysis::SampleBlock& block, const ValueText& text) {
    for (std::size_t i = 0; i < block.Size(); ++i) {
      // Room is asked for anew for each row, and Advance is told where the row ended; a pointer
      // from an earlier row is not carried over.
      char* at = time_.Write(block.timeNs[i], output_.Reserve());
      *at++ = ',';
      at = text.Put(at, 0, block.x[i]);
      *at++ = ',';
      at = text.Put(at, 1, block.y[i]);
      *at++ = ',';
      at = text.Put(at, 2, block.z[i]);
      *at++ = '\n';
      output_.Advance(at);
    }
    rows_ += block.Size();
  }

  // Interpolated values are not limited to the 65,536 raw ones, so these rows format each number
  // instead of using a ValueText.
  void Resampled(const analysis::ResampledBlock& block, int decimals) {
    for (std::size_t i = 0; i < block.Size(); ++i) Row(block.timeNs[i], block.x[i], block.y[i], block.z[i], decimals);
    rows_ += block.Size();
  }

  std::uint64_t Rows() const { return rows_; }

  // Micro-g: finer than the device resolves.
  static constexpr int kGDecimals = 6;
  // Interpolated counts fall between whole numbers: halfway from 100 to 101 is written 100.50.
  static constexpr int kCountDecimals = 2;

 private:
  void Row(std::int64_t timeNs, double x, double y, double z, int decimals) {
    char* at = time_.Write(timeNs, output_.Reserve());
    *at++ = ',';
    at = PutNumber(at, x, decimals);
    *at++ = ',';
    at = PutNumber(at, y, decimals);
    *at++ = ',';
    at = PutNumber(at, z, decimals);
    *at++ = '\n';
    output_.Advance(at);
  }

  TextOutput& output_;
  analysis::TimeFormatter time_;
  std::uint64_t rows_ = 0;
};

int WriteSamples(const ParsedArguments& parsed) {
  const std::optional<analysis::CalibrationUsed> given = GivenCalibrationUsed(parsed);
  // A calibration on the command line implies g, so --units may be left out with it. Asking for
  // counts as well is refused, as the calibration would have no effect.
  const std::string units = parsed.Value("units").value_or(given ? "g" : "counts");
  if (units != "counts" && units != "g") throw UsageError("--units: counts or g, not '" + units + "'");
  if (units == "counts" && given) throw UsageError("--units counts takes no calibration");
  const analysis::TimeStyle style = ChosenTimeStyle(parsed);
  // 0 means no resampling, and the code below tests for it.
  const std::int64_t rate = parsed.Value("resample") ? ParseRateHz(*parsed.Value("resample"), "resample") : 0;
  const analysis::ReaderOptions range = GivenTimeRange(parsed);
  Console console(parsed.Has("quiet"));
  const std::vector<std::string> logs = InputLogs(parsed, "samples", console);
  const std::string& input = parsed.Positionals()[0];

  const unsigned jobs = GivenJobs(parsed);
  // The output first: one that exists or is an input stops the command
  // before the recording is read to calibrate it.
  RemoveTemporaryOutputOnInterrupt();
  TextOutput output(OutputPath(parsed), parsed.Has("force"), InputFiles(parsed, logs));
  // The same time range goes to the calibration and to the reader. For counts nothing is read
  // here.
  const analysis::Calibration calibration =
      units == "g" ? GivenOrFoundCalibration(given, input, logs, range, console, jobs).calibration
                   : analysis::Calibration::Counts();
  SampleRows rows(output, style);
  analysis::ReaderOptions reading = range;
  reading.timeScanThreads = jobs;  // where a time range is, its records are found on the threads
  analysis::SampleReader reader(logs, reading);
  constexpr std::size_t kBlock = 1 << 16;
  if (rate != 0) {
    // The resampler hands its rows to this callback, which uses rows and units by reference, so
    // both must live until Finish has returned.
    analysis::Resampler resampler(rate, reader.SamplePeriodNs(), calibration, [&](const analysis::ResampledBlock& block) {
      rows.Resampled(block, units == "g" ? SampleRows::kGDecimals : SampleRows::kCountDecimals);
    });
    reader.ForEachBlock(kBlock, [&](const analysis::SampleBlock& block) { resampler.Add(block); });
    // Comes after the last block and before the commit, so that rows still handed over at the end
    // are written and counted.
    resampler.Finish();
  } else if (units == "g") {
    const ValueText text(calibration, SampleRows::kGDecimals);
    reader.ForEachBlock(kBlock, [&](const analysis::SampleBlock& block) { rows.Samples(block, text); });
  } else {
    // -1 asks for whole counts, with one table for the three axes.
    const ValueText text(calibration, -1);
    reader.ForEachBlock(kBlock, [&](const analysis::SampleBlock& block) { rows.Samples(block, text); });
  }
  // Comes before the reports, so that a commit that throws is not followed by a line saying the
  // rows were written.
  output.Commit();
  ReportRecording(console, input, reader.Info());
  console.Report(Counted(rows.Rows(), rate != 0 ? "resampled row" : "row") + " in " +
                 (units == "g" ? "g" : "counts") + " written to " + output.Name());
  return kExitOk;
}

}  // namespace

int RunSamples(std::span<const std::string> args) {
  return RunAnalysisCommand(args, kOptions, kHelp, kExamples, WriteSamples);
}

}  // namespace varnstead_tool
