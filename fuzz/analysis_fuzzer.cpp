// The analysis of arbitrary log bytes: samples with their times, epochs with
// non-wear, resampling and the autocalibration, with a calibration and an
// epoch length from the input; or, with selector bit 0 set, the rest of the
// input read as a calibration file. Checks what holds for every input: the
// samples are the records' own in their order, their times increase, and with those set
// aside they are all the size promises; every sample lands in one epoch or
// is counted as crowded out, epochs start on whole multiples of their length
// and cover at most all of it; a rate above ten times the recording's is
// refused (so that no input makes the resampler's work grow past ten points
// a sample); a calibration file gives finite numbers and non-zero scales or
// says why not, and nothing else is thrown.
//
// Input layout (zero past the end): one selector byte, the sample offset and
// scale (doubles), the epoch length in milliseconds (uint32, taken modulo an
// hour, plus 1), the resampling rate (uint16, modulo 1000, plus 1), then the
// log's bytes.
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/calibration/calibration.hpp"
#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/reading/samples.hpp"
#include "analysis/resampling/resample.hpp"
#include "format/raw_log.hpp"
#include "fuzz_support.hpp"

namespace {

namespace analysis = varnstead::analysis;
using varnstead::fuzz::ByteCursor;
using varnstead::fuzz::Check;

void FuzzCalibrationFile(std::span<const std::uint8_t> bytes) {
  try {
    const analysis::Calibration calibration =
        analysis::ParseCalibrationJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (std::size_t axis = 0; axis < 3; ++axis) {
      Check(std::isfinite(calibration.offset[axis]), "a finite offset");
      Check(std::isfinite(calibration.scale[axis]) && calibration.scale[axis] != 0, "a usable scale");
    }
  } catch (const analysis::AnalysisError& error) {
    Check(error.Kind() == analysis::ErrorKind::kUnusableData, "a malformed file is unusable data");
  }
}

void FuzzLog(ByteCursor& cursor, const std::string& path, std::span<const std::uint8_t> log) {
  // The offset first, then the scale: two reads in one argument list would
  // come in the order the compiler picks.
  const double sampleOffset = cursor.TakeDouble();
  const double sampleScale = cursor.TakeDouble();
  const analysis::Calibration calibration = analysis::Calibration::Uniform(sampleOffset, sampleScale);
  analysis::EpochOptions options;
  options.lengthNs = (static_cast<std::int64_t>(cursor.Take(4) % 3'600'000) + 1) * analysis::kNanosPerMilli;
  const auto rate = static_cast<std::int64_t>(cursor.Take(2) % 1000 + 1);
  try {
    analysis::SampleReader reader({path});
    const std::uint64_t bound = reader.SampleCountBound();
    const auto shape = varnstead::format::MeasureRawLog(static_cast<std::int64_t>(log.size()));
    Check(shape && bound == std::uint64_t{shape->wholeRecords} * 10, "the bound is ten samples a record");
    bool usable = true;
    try {
      analysis::CheckCalibration(calibration);
    } catch (const analysis::AnalysisError&) {
      usable = false;
    }
    std::uint64_t inEpochs = 0;
    std::optional<analysis::EpochSummarizer> epochs;
    std::optional<analysis::Resampler> resampler;
    if (usable) {
      epochs.emplace(calibration, options, reader.SamplePeriodNs(), [&](const analysis::Epoch& epoch) {
        Check(epoch.samples > 0, "no empty epoch");
        Check(epoch.startNs % options.lengthNs == 0, "epochs on whole multiples of their length");
        Check(epoch.coverage > 0 && epoch.coverage <= 1, "coverage within 0..1");
        inEpochs += epoch.samples;
      });
      const bool rateAllowed = rate * reader.SamplePeriodNs() <= 10 * analysis::kNanosPerSecond;
      try {
        resampler.emplace(rate, reader.SamplePeriodNs(), calibration, [](const analysis::ResampledBlock&) {});
        Check(rateAllowed, "a rate above ten times the recording's is refused");
      } catch (const analysis::AnalysisError& error) {
        Check(!rateAllowed && error.Kind() == analysis::ErrorKind::kBadArgument, "only a rate too high is refused");
      }
    }
    analysis::StillWindowFinder finder({}, reader.SamplePeriodNs());
    std::uint64_t delivered = 0;
    std::uint64_t nextRaw = 0;  // the raw sample after the one the last delivered was
    bool haveTime = false;
    std::int64_t lastTime = 0;
    const auto rawAt = [&](std::uint64_t sample) {
      return log.data() + varnstead::format::RecordFileOffset(sample / 10) + varnstead::format::SampleOffset(sample % 10);
    };
    reader.ForEachBlock(97, [&](const analysis::SampleBlock& block) {
      for (std::size_t i = 0; i < block.Size(); ++i) {
        Check(!haveTime || block.timeNs[i] > lastTime, "times increase");
        haveTime = true;
        lastTime = block.timeNs[i];
        // Samples set aside (after a gap, or a damaged record's by itself)
        // lie between those delivered, which keep the records' order.
        while (nextRaw < bound && !(block.x[i] == varnstead::format::AxisValue(rawAt(nextRaw), 0) &&
                                    block.z[i] == varnstead::format::AxisValue(rawAt(nextRaw), 2))) {
          ++nextRaw;
        }
        Check(nextRaw < bound, "samples are the records' own, in their order");
        ++nextRaw;
      }
      delivered += block.Size();
      if (epochs) epochs->Add(block);
      if (resampler) resampler->Add(block);
      finder.Add(block);
    });
    const analysis::RecordingInfo info = reader.Info();
    Check(delivered + info.samplesSetAside == bound, "every sample is delivered or set aside");
    Check(info.setAsideBeforeGaps == 0, "a whole recording sets samples aside only after a gap");
    Check(info.gaps.size() <= info.gapCount && info.gaps.size() <= 65, "the gaps kept are bounded");
    if (epochs) {
      epochs->Finish();
      Check(inEpochs + epochs->SamplesCrowdedOut() == delivered, "every sample lands in one epoch or is crowded out");
    }
    if (resampler) resampler->Finish();
    finder.Finish();
    try {
      analysis::FitCalibration(finder.Candidates(), {});
    } catch (const analysis::AnalysisError& error) {
      Check(error.Kind() == analysis::ErrorKind::kCannotCalibrate, "only a refusal to calibrate");
    }
  } catch (const analysis::AnalysisError& error) {
    Check(error.Kind() == analysis::ErrorKind::kUnusableData, "only a log outside the usable sizes is refused");
    Check(!varnstead::format::MeasureRawLog(static_cast<std::int64_t>(log.size())), "and only then");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static varnstead::fuzz::ScratchFile file;
  ByteCursor cursor(std::span(data, size));
  const std::uint64_t selector = cursor.Take(1);
  if (selector & 1) {
    FuzzCalibrationFile(cursor.Rest());
    return 0;
  }
  ByteCursor parameters = cursor;
  (void)cursor.TakeBytes(8 + 8 + 4 + 2);
  const std::span<const std::uint8_t> log = cursor.Rest();
  file.Replace(log);
  FuzzLog(parameters, file.Path(), log);
  return 0;
}
