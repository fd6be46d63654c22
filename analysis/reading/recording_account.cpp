/*
 * Turns what a reader reports into a recording's account, and the account into one line of notes
 * and the cells of a table row. AccountOfReading starts the account from the reader's figures, and
 * AddSetAside keeps the total and the counts by reason in step, then or later. AccountCells reads
 * the finished account, so anything added after it is called does not reach the row.
 */
#include "analysis/reading/recording_account.hpp"

#include "analysis/common/table_decimals.hpp"

namespace varnstead::analysis {
namespace {

constexpr int kRateDecimals = 3;  // 12.5 Hz
constexpr double kNanosPerHourD = static_cast<double>(kNanosPerHour);

// Logs named in the notes, at most; the rest are counted.
constexpr std::size_t kLogsNamed = 10;

// Zero takes the plural form, as in "0 logs".
std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return GroupedCount(count) + " " + (count == 1 ? one : many);
}

// Names the first kLogsNamed logs in their given order: with 12 logs, ten are named and the note
// ends "; and 2 more". The caller checks that there is at least one.
std::string PassedOverNote(const std::vector<PassedOverLog>& logs) {
  std::string note = Plural(logs.size(), "log", "logs") + " passed over (";
  for (std::size_t i = 0; i < logs.size() && i < kLogsNamed; ++i) {
    note += (i == 0 ? "" : "; ") + logs[i].name + ": " + logs[i].why;
  }
  if (logs.size() > kLogsNamed) note += "; and " + GroupedCount(logs.size() - kLogsNamed) + " more";
  return note + ")";
}

std::string SetAsideNote(const RecordingAccount& account) {
  std::string note = Plural(account.samplesSetAside, "sample", "samples") + " set aside (";
  for (std::size_t i = 0; i < account.setAside.size(); ++i) {
    const SetAsideSamples& part = account.setAside[i];
    note += (i == 0 ? "" : "; ") + part.reason;
    // A single reason's count would only repeat the total; with two, the parts read like "5
    // samples set aside (a: 2; b: 3)".
    if (account.setAside.size() > 1) note += ": " + GroupedCount(part.samples);
  }
  return note + ")";
}

}  // namespace

std::string CalibrationAccount::Text() const {
  switch (source) {
    case CalibrationSource::kDevice: return "device";
    case CalibrationSource::kFile: return "file";
    case CalibrationSource::kData: return "data";
    case CalibrationSource::kNone: return "none (" + whyNotUsed + ")";
    case CalibrationSource::kCounts: return "counts";
  }
  // Reached only by a source value outside the enumerators.
  return "device";
}

// Tests the same three conditions as Notes(), so it is true exactly when the notes are not empty;
// a new kind of fault has to be added to both.
bool RecordingAccount::FaultMet() const {
  return !logsPassedOver.empty() || samplesSetAside > 0 || calibration.source == CalibrationSource::kNone;
}

std::string RecordingAccount::Notes() const {
  std::vector<std::string> notes;
  if (!logsPassedOver.empty()) notes.push_back(PassedOverNote(logsPassedOver));
  if (samplesSetAside > 0) notes.push_back(SetAsideNote(*this));
  if (calibration.source == CalibrationSource::kNone) {
    notes.push_back("calibration from the data not used (" + calibration.whyNotUsed + ")");
  }
  std::string line;
  for (const std::string& note : notes) line += (line.empty() ? "" : "; ") + note;
  return line;
}

// Non-wear stays NaN and the calibration stays kDevice here, until the caller fills them in.
RecordingAccount AccountOfReading(const RecordingInfo& info) {
  RecordingAccount account;
  for (const LogSpan& log : info.logs) account.logsRead.push_back(log.path);
  account.sampleRateHz = info.sampleRateHz;
  account.gapCount = info.gapCount;
  // Converted before dividing, since whole-number division would drop the part of an hour.
  account.gapHours = static_cast<double>(info.gapNs) / kNanosPerHourD;
  account.longestGapHours = static_cast<double>(info.longestGapNs) / kNanosPerHourD;
  // The order of these calls is the order of the reasons in the notes.
  AddSetAside(account, kRecordTimeOutOfSequence, info.setAside.timeOutOfSequence);
  AddSetAside(account, kRecordTimeNotReal, info.setAside.timeNotReal);
  AddSetAside(account, kClockWentBack, info.setAside.clockBack);
  return account;
}

// Reasons are matched by their text: 10 samples and then 5 for the same reason make one entry of
// 15. Zero adds no entry, so no reason appears in the notes with a count of 0.
void AddSetAside(RecordingAccount& account, const std::string& reason, std::uint64_t samples) {
  if (samples == 0) return;
  account.samplesSetAside += samples;
  for (SetAsideSamples& part : account.setAside) {
    if (part.reason == reason) {
      part.samples += samples;
      return;
    }
  }
  account.setAside.push_back({reason, samples});
}

std::string GroupedCount(std::uint64_t count) {
  std::string digits = std::to_string(count);
  // Works from the right, so earlier insertions do not shift the places still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Stopping at three digits avoids a leading comma.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// AccountCells must give its values in this same order, as nothing but position ties a cell to its
// column.
std::vector<std::string> AccountColumns() {
  return {"sample_rate_hz", "logs_passed_over", "gap_count", "gap_hours", "samples_set_aside", "nonwear_hours",
          "calibration", "calibration_error_before_mg", "calibration_error_after_mg", "notes"};
}

std::vector<Cell> AccountCells(const RecordingAccount& account) {
  const CalibrationAccount& calibration = account.calibration;
  const std::string notes = account.Notes();
  return {Cell::Number(account.sampleRateHz, kRateDecimals),
          Cell::Number(static_cast<double>(account.logsPassedOver.size()), 0),
          Cell::Number(static_cast<double>(account.gapCount), 0),
          Cell::Number(account.gapHours, kHourDecimals),
          Cell::Number(static_cast<double>(account.samplesSetAside), 0),
          Cell::Number(account.nonwearHours, kHourDecimals),
          Cell::Text(calibration.Text()),
          Cell::Number(calibration.errorBeforeMg, kMgDecimals),
          Cell::Number(calibration.errorAfterMg, kMgDecimals),
          notes.empty() ? Cell::Empty() : Cell::Text(notes)};
}

}  // namespace varnstead::analysis
