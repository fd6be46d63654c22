// One reading of a recording for everything its analyses take: each sample
// decoded once and handed both to the epoch summaries (epochs.hpp, with
// non-wear) and to the arm's angle (arm_angle.hpp). A long recording is read
// in ranges of records on several threads and joined in record order on the
// calling thread; the result is that of one reader, bit for bit.
//
// A range takes the records just before and after it as well, read for the
// medians of its first and last samples only, and summarises its own
// samples alone. Where the clock went back, a range read on its own cannot
// tell which of its samples one reader would set aside; from the first such
// range on, the rest of the recording is read on the calling thread (rare,
// and no slower than one thread). A time range is read in ranges of the
// records that hold it (see SampleReader) where no gap lies among them;
// otherwise those records are read on the calling thread.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_RECORDING_PASS_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_RECORDING_PASS_HPP

#include <functional>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/epochs/arm_angle.hpp"
#include "analysis/epochs/epochs.hpp"
#include "analysis/reading/recording_account.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

// What a reading works out; what is not asked for costs nothing.
struct RecordingParts {
  bool epochs = true;  // the epochs, their non-wear and the samples crowded out
  bool angles = true;  // the arm's angle per 5 s epoch
};

struct RecordingSummary {
  EpochTable epochs;  // its info and calibration are filled whatever the parts
  ArmAngles angles;
  // What the reading saw: logs, rate, gaps, samples set aside (those the
  // epochs crowded out too) and, with the epochs, the non-wear hours. The
  // logs passed over and the calibration's source are the caller's to add.
  RecordingAccount account;
};

// An epoch handed on as soon as its non-wear is decided and the angles of
// every 5 s epoch it overlaps are final; `angles` holds those (and may hold
// more).
using EpochsWithAngles = std::function<void(const Epoch& epoch, const ArmAngles& angles)>;

// Reads the recording (its logs in order) once, with options.threads and
// options.recordsPerRange as SummarizeEpochs takes them (threads for the
// whole recording, or for a time range whose records have no gap among
// them, and never for a reader's own range of records). Each epoch goes to eachEpoch
// when one is given, else into the table. Throws AnalysisError as the
// sample reader does, and kBadArgument for a calibration that is not finite
// or epoch options that make no sense.
RecordingSummary ReadRecording(const std::vector<std::string>& logs, const Calibration& calibration,
                               const EpochOptions& options, const ReaderOptions& reader = {},
                               const EpochsWithAngles& eachEpoch = {}, RecordingParts parts = {});

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_RECORDING_PASS_HPP
