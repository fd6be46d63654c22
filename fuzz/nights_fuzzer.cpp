// The arm's angle and the nights of arbitrary log bytes, in a zone, from a
// night start and a number of worn hours taken from the input. Checks what
// holds for every input: the 5 s epochs start on whole multiples of 5 s, one
// after another, and hold every sample delivered; their angles lie within
// -90..90 degrees; the nights follow each other, local noon to local noon
// (22 to 26 hours across the changes of summer time); a judged night's
// window lies in it, its sleep bouts in the window, sleep within the window
// and the minutes awake what is left; and nothing but a refusal of the
// calibration is thrown.
//
// Input layout (zero past the end): the zone (one byte: UTC, a fixed offset
// of the next two bytes' minutes, or one of a few named zones), the night's
// start in minutes (uint16, modulo a day), the worn hours needed (one byte,
// modulo 25, plus 1), the sample offset and scale (doubles), then the log's
// bytes.
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/common/analysis_error.hpp"
#include "analysis/epochs/arm_angle.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/nights/sleep.hpp"
#include "analysis/time/time_zone.hpp"
#include "fuzz_support.hpp"

namespace {

namespace analysis = varnstead::analysis;
using varnstead::fuzz::ByteCursor;
using varnstead::fuzz::Check;

analysis::TimeZone TakeZone(ByteCursor& cursor) {
  static const char* const kNamed[] = {"Europe/London", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"};
  const auto choice = cursor.Take(1) % 6;
  const auto minutes = static_cast<std::int64_t>(cursor.Take(2) % (2 * 1439 + 1)) - 1439;
  if (choice == 0) return analysis::TimeZone::Utc();
  if (choice == 1) return analysis::TimeZone::FixedOffset(minutes * 60);
  return analysis::TimeZone::Named(kNamed[choice - 2]);
}

void CheckNights(const std::vector<analysis::Night>& nights) {
  constexpr std::int64_t kHour = analysis::kNanosPerHour;
  for (std::size_t i = 0; i < nights.size(); ++i) {
    const analysis::Night& night = nights[i];
    const std::int64_t length = night.endNs - night.startNs;
    Check(length >= 22 * kHour && length <= 26 * kHour, "a night is a day long, give or take a change of clocks");
    if (i > 0) Check(night.startNs >= nights[i - 1].endNs && night.date > nights[i - 1].date, "nights in order");
    Check(night.wornHours >= 0 && night.wornHours <= 26 && night.nonwearMinutes >= 0, "worn time within the night");
    if (!night.judged) {
      Check(!night.reason.empty(), "a night not judged says why");
      continue;
    }
    Check(night.reason.empty(), "a judged night has no reason");
    // A day sleeper's sleep runs on past the night's noon, by at most the 6
    // hours its window is looked for again later.
    Check(night.startNs <= night.onsetNs && night.onsetNs < night.wakeNs && night.wakeNs <= night.endNs + 6 * kHour,
          "the sleep lies in the night");
    Check(night.fractionInvalid >= 0 && night.fractionInvalid <= 1, "an invalid fraction");
    Check(night.limitDeg >= 0.13 && night.limitDeg <= 0.50, "the limit is held within its bounds");
    Check(night.sleepHours >= 0 && night.sleepHours <= night.sptHours + 1e-9, "sleep within the window");
    Check(night.wasoMinutes >= -1e-9 && std::fabs(night.sptHours * 60 - night.sleepHours * 60 - night.wasoMinutes) < 1e-6,
          "the minutes awake are the window's rest");
    Check(night.efficiency >= 0 && night.efficiency <= 1 && night.awakenings >= 0, "efficiency and awakenings");
    std::int64_t after = night.onsetNs;
    for (const analysis::Period& bout : night.sleepBouts) {
      Check(bout.startNs >= after && bout.startNs < bout.endNs && bout.endNs <= night.wakeNs, "bouts in order in the window");
      after = bout.endNs;
    }
  }
}

void FuzzLog(ByteCursor& cursor, const std::string& path) {
  const analysis::TimeZone zone = TakeZone(cursor);
  analysis::NightOptions options;
  options.nightFromNs = static_cast<std::int64_t>(cursor.Take(2) % 1440) * analysis::kNanosPerMinute;
  options.leastWornHours = static_cast<double>(cursor.Take(1) % 25 + 1);
  // The offset first, then the scale: two reads in one argument list would
  // come in the order the compiler picks.
  const double sampleOffset = cursor.TakeDouble();
  const double sampleScale = cursor.TakeDouble();
  const analysis::Calibration calibration = analysis::Calibration::Uniform(sampleOffset, sampleScale);
  try {
    analysis::CheckCalibration(calibration);
  } catch (const analysis::AnalysisError& error) {
    try {
      analysis::ReadArmAngles({path}, calibration);
      Check(false, "an unusable calibration is refused");
    } catch (const analysis::AnalysisError& refusal) {
      Check(refusal.Kind() == analysis::ErrorKind::kBadArgument || refusal.Kind() == analysis::ErrorKind::kUnusableData,
            "only the calibration or the log is refused");
    }
    return;
  }
  try {
    const analysis::ArmAngles angles = analysis::ReadArmAngles({path}, calibration);
    const analysis::EpochTable table = analysis::SummarizeEpochs({path}, calibration, {}, {}, [](const analysis::Epoch&) {});
    std::uint64_t samples = 0;
    for (std::size_t i = 0; i < angles.epochs.size(); ++i) {
      const analysis::AngleEpoch& epoch = angles.epochs[i];
      Check(epoch.startNs % analysis::kAngleEpochNs == 0, "5 s epochs on whole multiples of 5 s");
      Check(i == 0 || epoch.startNs > angles.epochs[i - 1].startNs, "5 s epochs one after another");
      Check(epoch.anglezDeg >= -90 && epoch.anglezDeg <= 90, "an angle within -90..90 degrees");
      samples += epoch.samples;
    }
    Check(samples == table.info.samples, "every sample delivered has an angle");
    CheckNights(analysis::FindNights(angles, table.nonwear, zone, options, table.invalid));
  } catch (const analysis::AnalysisError& error) {
    Check(error.Kind() == analysis::ErrorKind::kUnusableData, "only a log outside the usable sizes is refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static varnstead::fuzz::ScratchFile file;
  ByteCursor cursor(std::span(data, size));
  ByteCursor parameters = cursor;
  (void)cursor.TakeBytes(1 + 2 + 2 + 1 + 8 + 8);
  file.Replace(cursor.Rest());
  FuzzLog(parameters, file.Path());
  return 0;
}
