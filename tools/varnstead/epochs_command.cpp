// varnstead epochs: a log or recording summarised per epoch, in g, with the
// measures the field's analysis tools report and flags for still epochs and
// for the periods the device was not worn.
#include <charconv>
#include <cstdio>

#include "analysis/arm_angle.hpp"
#include "analysis/epochs.hpp"
#include "analysis/time_text.hpp"
#include "analysis_options.hpp"
#include "analysis_output.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "recording/output_file.hpp"

namespace varnstead_tool {

using varnstead::recording::RemoveTemporaryOutputOnInterrupt;

namespace {

namespace analysis = varnstead::analysis;

constexpr const char* kHelp =
    "usage: varnstead epochs [options] LOG [LOG...]|FOLDER\n"
    "\n"
    "Writes one CSV row per epoch that holds samples. Epochs start at whole\n"
    "multiples of their length in UTC. Columns:\n"
    "  start          the epoch's start (ISO-8601 UTC, or with --timezone the local\n"
    "                 time with the zone's offset then, 2021-03-28T03:00:00.000+01:00;\n"
    "                 UTC seconds with --time unix)\n"
    "  samples        how many samples it holds\n"
    "  enmo_mg        the mean of max(0, |a| - 1 g), in milli-g\n"
    "  mad_mg         the mean absolute deviation of |a| about its epoch mean, in milli-g\n"
    "  x_mean_g .. z_mean_g, x_sd_g .. z_sd_g   per-axis mean and standard deviation\n"
    "  length_mean_g  the mean of |a|\n"
    "  anglez_deg     the arm's angle to the horizontal (van Hees 2015): on each axis\n"
    "                 the rolling median of the samples over 5 s, then\n"
    "                 atan(z / sqrt(x^2 + y^2)) in degrees per sample, averaged over\n"
    "                 5 s epochs; an epoch of another length has the mean of the 5 s\n"
    "                 values that overlap it\n"
    "  coverage       the part of the epoch its samples cover, 0..1\n"
    "  still          1 when every axis's standard deviation is under 13 mg\n"
    "  nonwear        1 when the epoch's middle lies in a non-wear period: 60-minute\n"
    "                 windows moved by 15 minutes in which at least two axes are\n"
    "                 still: standard deviation under 13 mg and range under 50 mg\n"
    "                 (van Hees 2011/2013); windows less than 90 % covered are not\n"
    "                 judged\n"
    "The measures need g: give --sample-offset and --sample-scale or --calibration;\n"
    "without them the recording is first calibrated from its own still periods, as\n"
    "`varnstead calibrate` does, and refused when that is not possible.\n"
    "\n"
    "Options:\n"
    "      --epoch LENGTH     60s (the default), 5s, 500ms, 15min, ... up to 1h\n"
    "  -j, --threads N        read and summarise ranges of records on N threads at\n"
    "                         once (default: the processors, at most 8), also when\n"
    "                         calibrating from the data; the epochs and the\n"
    "                         calibration are those of one thread, bit for bit\n"
    "      --time iso|unix    how the start is written\n"
    VARNSTEAD_TIME_ZONE_HELP;

constexpr const char* kExamples =
    "\n"
    "Example:\n"
    "  varnstead epochs examples/recording --epoch 1s --sample-offset 0 --sample-scale 4096\n"
    "\n";

constexpr const char* kHeader =
    "start,samples,enmo_mg,mad_mg,x_mean_g,y_mean_g,z_mean_g,x_sd_g,y_sd_g,z_sd_g,length_mean_g,anglez_deg,coverage,still,nonwear\n";

constexpr OptionRule kOptions[] = {{"epoch", '\0', true}, {"time", '\0', true}, {"threads", 'j', true},
                                   VARNSTEAD_TIME_ZONE_OPTION, VARNSTEAD_ANALYSIS_INPUT_OPTIONS};

char* Put(char* at, double value, int decimals) {
  const auto fixed = std::to_chars(at, at + 64, value, std::chars_format::fixed, decimals);
  return fixed.ec == std::errc{} ? fixed.ptr : std::to_chars(at, at + 64, value).ptr;
}

char* PutField(char* at, double value, int decimals) {
  *at++ = ',';
  return Put(at, value, decimals);
}

class EpochRows {
 public:
  EpochRows(TextOutput& output, analysis::TimeFormatter time, const analysis::ArmAngles& angles, std::int64_t lengthNs)
      : output_(output), time_(std::move(time)), angles_(angles), lengthNs_(lengthNs) {
    output_.Append(kHeader);
  }

  void Write(const analysis::Epoch& epoch) {
    constexpr int kMg = 3, kG = 6, kFraction = 4, kDegrees = 3;
    char* at = time_.Write(epoch.startNs, output_.Reserve());
    *at++ = ',';
    at = std::to_chars(at, at + 16, epoch.samples).ptr;
    at = PutField(at, epoch.enmoMg, kMg);
    at = PutField(at, epoch.madMg, kMg);
    for (const double mean : epoch.meanG) at = PutField(at, mean, kG);
    for (const double deviation : epoch.standardDeviationG) at = PutField(at, deviation, kG);
    at = PutField(at, epoch.meanLengthG, kG);
    at = PutField(at, angles_.MeanOver(epoch.startNs, epoch.startNs + lengthNs_), kDegrees);
    at = PutField(at, epoch.coverage, kFraction);
    *at++ = ',';
    *at++ = epoch.still ? '1' : '0';
    *at++ = ',';
    *at++ = epoch.nonwear ? '1' : '0';
    *at++ = '\n';
    output_.Advance(at);
    ++rows_;
  }

  std::uint64_t Rows() const { return rows_; }

 private:
  TextOutput& output_;
  analysis::TimeFormatter time_;
  const analysis::ArmAngles& angles_;
  std::int64_t lengthNs_;
  std::uint64_t rows_ = 0;
};

int WriteEpochs(const ParsedArguments& parsed) {
  analysis::EpochOptions options;
  if (const auto length = parsed.Value("epoch")) options.lengthNs = ParseEpochLengthNs(*length);
  options.threads = DefaultAnalysisThreads();
  if (const auto threads = parsed.Int32Value("threads")) {
    if (*threads < 1 || *threads > 256) throw UsageError("--threads: from 1 to 256");
    options.threads = static_cast<unsigned>(*threads);
  }
  const std::string style = parsed.Value("time").value_or("iso");
  if (style != "iso" && style != "unix") throw UsageError("--time: iso or unix, not '" + style + "'");
  const std::optional<analysis::TimeZone> zone =
      parsed.Has("timezone") ? std::optional(GivenTimeZone(parsed)) : std::nullopt;
  const std::optional<analysis::Calibration> given = GivenCalibration(parsed);
  const analysis::ReaderOptions range = GivenTimeRange(parsed);
  Console console(parsed.Has("quiet"));
  const std::vector<std::string> logs = InputLogs(parsed, "epochs", console);
  const std::string& input = parsed.Positionals()[0];

  const analysis::Calibration calibration = GivenOrFoundCalibration(given, input, logs, range, console, options.threads);
  RemoveTemporaryOutputOnInterrupt();
  TextOutput output(OutputPath(parsed), parsed.Has("force"), logs);
  const analysis::TimeStyle timeStyle = style == "iso" ? analysis::TimeStyle::kIso : analysis::TimeStyle::kUnixSeconds;
  const analysis::ArmAngles angles = analysis::ReadArmAngles(logs, calibration, range, {options.threads});
  EpochRows rows(output, zone ? analysis::TimeFormatter(timeStyle, *zone) : analysis::TimeFormatter(timeStyle), angles,
                 options.lengthNs);
  const analysis::EpochTable table =
      analysis::SummarizeEpochs(logs, calibration, options, range, [&](const analysis::Epoch& epoch) { rows.Write(epoch); });
  output.Commit();
  ReportRecording(console, input, table.info);
  ReportNonwear(console, table.nonwear);
  console.Report(std::to_string(rows.Rows()) + " epochs (" + DescribeCalibration(calibration) + ") written to " +
                 output.Name());
  return kExitOk;
}

}  // namespace

int RunEpochs(std::span<const std::string> args) {
  return RunAnalysisCommand(args, kOptions, kHelp, kExamples, WriteEpochs);
}

}  // namespace varnstead_tool
