// The account of one reading of a recording: what was read, what was passed
// over or set aside and why, how much time the gaps and non-wear take, and
// which calibration turned counts into g. Every table of a recording
// carries it in its row, so a fault of the data (a log cut short, a record
// whose time is wrong, a fit that made the data worse) is never hidden in a
// row that looks normal.
//
// The reader and the one pass fill what they see (RecordingInfo, non-wear);
// whoever chose the logs adds those it passed over, and whoever chose the
// calibration says which.
#ifndef VARNSTEAD_ANALYSIS_READING_RECORDING_ACCOUNT_HPP
#define VARNSTEAD_ANALYSIS_READING_RECORDING_ACCOUNT_HPP

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis/common/table.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

// A folder's entry that could have been a log (a regular file, not named as
// an output) and was not read, with the reason.
struct PassedOverLog {
  std::string name;
  std::string why;
};

// Samples delivered by no table, counted by reason.
struct SetAsideSamples {
  std::string reason;
  std::uint64_t samples = 0;
};

// Where the calibration used came from.
enum class CalibrationSource {
  kDevice,  // one offset and scale for every axis, the numbers a host gives the engine
  kFile,    // offsets and scales per axis, from a calibration file
  kData,    // fitted to the recording's still periods, and used
  kNone,    // the fit did not help: the device's own scale (where the fit started) instead
  kCounts,  // none asked for: raw counts (offset 0, scale 1)
};

struct CalibrationAccount {
  CalibrationSource source = CalibrationSource::kDevice;
  // Of a fit from the data (kData, kNone): the mean | |a| - 1 g | of the
  // still windows with the fit's start and with the fit; NaN otherwise.
  double errorBeforeMg = std::numeric_limits<double>::quiet_NaN();
  double errorAfterMg = std::numeric_limits<double>::quiet_NaN();
  bool converged = false;
  std::string whyNotUsed;  // of kNone: "fit error 46.5 mg after"

  // "device", "file", "data", "none (fit error 46.5 mg after)" or "counts".
  std::string Text() const;
};

struct RecordingAccount {
  std::vector<std::string> logsRead;
  std::vector<PassedOverLog> logsPassedOver;
  double sampleRateHz = 0;
  std::uint64_t gapCount = 0;
  double gapHours = 0;         // the time the gaps leave without samples
  double longestGapHours = 0;  // the longest of them
  std::uint64_t samplesSetAside = 0;
  std::vector<SetAsideSamples> setAside;  // by reason, adding up to samplesSetAside
  // The time in non-wear periods; NaN when non-wear was not looked for.
  double nonwearHours = std::numeric_limits<double>::quiet_NaN();
  CalibrationAccount calibration;

  // A log passed over, samples set aside or a fit from the data refused:
  // the outcome is not that of the whole recording as the device wrote it.
  bool FaultMet() const;
  // What was passed over, set aside or refused, in one short line of a
  // stable form, "" when nothing was:
  //   2 logs passed over (r0003: 300 bytes, no usable size; r0004: ...);
  //   1,501 samples set aside (clock went back); calibration from the data
  //   not used (fit error 46.5 mg after)
  std::string Notes() const;
};

// The reasons for samples set aside: their time not after the last one
// delivered; of a record whose time alone broke the succession; of a record
// whose time text is no real date and time of day.
inline constexpr const char* kClockWentBack = "clock went back";
inline constexpr const char* kRecordTimeOutOfSequence = "record time out of sequence";
inline constexpr const char* kRecordTimeNotReal = "record time not a real time";
// The reason for samples an epoch had no room for.
inline constexpr const char* kCrowdedOut = "closer together than the rate allows";

// What a reader gave of the recording: its logs, rate, gaps and the samples
// it set aside.
RecordingAccount AccountOfReading(const RecordingInfo& info);

// Adds samples set aside for a reason (nothing for none).
void AddSetAside(RecordingAccount& account, const std::string& reason, std::uint64_t samples);

// 1501 as "1,501", as the notes count.
std::string GroupedCount(std::uint64_t count);

// The account's columns, which every table of a recording ends with (before
// its error): sample_rate_hz, logs_passed_over, gap_count, gap_hours,
// samples_set_aside, nonwear_hours, calibration,
// calibration_error_before_mg, calibration_error_after_mg, notes.
std::vector<std::string> AccountColumns();
std::vector<Cell> AccountCells(const RecordingAccount& account);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_READING_RECORDING_ACCOUNT_HPP
