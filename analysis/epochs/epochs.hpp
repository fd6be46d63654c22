// Epoch summaries: the samples of each epoch (a whole multiple of the epoch
// length in UTC, so that 60 s epochs start on the minute) reduced to the
// measures the field's analysis tools report, with a flag for still epochs
// and one for epochs within a period when the device was not worn.
//
// Non-wear: 60-minute windows, moved on by 15 minutes and aligned to the
// quarter hour in UTC; a window is not worn when at least two of the three
// axes are still in it, an axis being still when its standard deviation is
// under 13 mg and its range (greatest less least value) under 50 mg (van
// Hees 2011/2013). Windows with samples for less than 90 % of their length
// are not judged (so the ends of a recording and the edges of a gap are
// judged only by windows that they fill). Overlapping and touching windows
// that are not worn form one non-wear period. An epoch is marked when its
// middle lies in one; its measures stay as computed.
#ifndef VARNSTEAD_ANALYSIS_EPOCHS_EPOCHS_HPP
#define VARNSTEAD_ANALYSIS_EPOCHS_EPOCHS_HPP

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/common/summary_statistics.hpp"
#include "analysis/epochs/epoch_lanes.hpp"
#include "analysis/reading/samples.hpp"

namespace varnstead::analysis {

// A still stretch: every axis's standard deviation under 13 mg, the usual
// bound for a device at rest (the same for still epochs and for the still
// windows of the autocalibration).
inline constexpr double kStillStandardDeviationG = 0.013;
inline constexpr std::int64_t kLongestEpochNs = 3600 * kNanosPerSecond;

struct NonwearRule {
  std::int64_t windowNs = 60 * 60 * kNanosPerSecond;
  std::int64_t stepNs = 15 * 60 * kNanosPerSecond;  // windowNs must be a whole multiple of it
  double standardDeviationG = 0.013;
  double rangeG = 0.050;
  int axesNeeded = 2;
  double leastCoverage = 0.9;  // of the window's length, in samples
  bool wearStretches = true;   // invalid time: short wear between non-wear, and at the edges
};

struct EpochOptions {
  std::int64_t lengthNs = 60 * kNanosPerSecond;  // 1 ms .. 1 h
  double stillStandardDeviationG = kStillStandardDeviationG;
  NonwearRule nonwear;
  // SummarizeEpochs reads ranges of this many records on up to this many
  // threads at once (1: no thread started), with the results of one thread.
  unsigned threads = 1;
  std::uint32_t recordsPerRange = 1 << 17;
};

struct Epoch {
  std::int64_t startNs = 0;
  std::uint32_t samples = 0;
  std::array<double, 3> meanG{};               // x, y, z
  std::array<double, 3> standardDeviationG{};  // with n - 1
  double meanLengthG = 0;                      // mean of |a|
  double enmoMg = 0;                           // mean of max(0, |a| - 1 g), in mg
  double madMg = 0;                            // mean of ||a| - mean |a||, in mg
  double coverage = 0;  // samples times the usual sample period over the length, at most 1
  bool still = false;   // every axis's standard deviation under the still bound
  bool nonwear = false;
};

// An epoch summarised elsewhere (on another thread), with what the non-wear
// windows take from it: its moments in each quarter hour it touches.
struct SummarizedEpoch {
  Epoch epoch;
  std::int64_t firstSampleNs = 0;
  std::vector<std::pair<std::int64_t, std::array<RunningStatistics, 3>>> pieces;  // quarter hour, moments
};

// A judged non-wear window with at least one still axis: its first quarter
// hour (its start over the rule's step) and its still axes (bit 0 x, bit 1
// y, bit 2 z). Invalid time (invalid_time.hpp) is decided from these.
struct QuietWindow {
  std::int64_t firstBlock = 0;
  std::uint8_t stillAxes = 0;
};

// A stretch of time [startNs, endNs).
struct Period {
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
};

// Takes the samples of a recording block by block, in counts, and hands on
// each epoch once it is complete and its non-wear flag decided (at most an
// hour and a quarter after its end, so the epochs waiting stay few).
// Samples whose time goes back settle everything before them first. An
// epoch holds at most twice the samples its length takes at the recording's
// rate (records of a regular succession come no closer than half the usual
// step); samples beyond that are time errors, counted and left out, so that
// no clock, however wrong, makes an epoch outgrow its memory.
class EpochSummarizer {
 public:
  // Throws AnalysisError kBadArgument for an epoch length outside
  // 1 ms .. 1 h, a calibration that is not finite or a non-wear rule whose
  // window is no whole multiple of its step.
  EpochSummarizer(const Calibration& calibration, const EpochOptions& options, std::int64_t samplePeriodNs,
                  std::function<void(const Epoch&)> emit);

  void Add(const SampleBlock& block);
  // An epoch summarised on another thread, as if its samples came now.
  void Add(const SummarizedEpoch& epoch);
  // Completes the last epoch and hands on every epoch still waiting.
  void Finish();

  // From now on epochs are summarised only, into out, without non-wear and
  // without being handed on; the epoch still open at the end stays open.
  void CollectInto(std::vector<SummarizedEpoch>* out) noexcept { collected_ = out; }

  // Non-wear periods found so far (all of them after Finish), in time order.
  const std::vector<Period>& NonwearPeriods() const noexcept { return nonwear_; }
  // The judged windows with a still axis, and the quarter hours (by the
  // rule's step) that hold samples, in the order found (repeats where time
  // went back): what invalid time is decided from.
  const std::vector<QuietWindow>& QuietWindows() const noexcept { return quietWindows_; }
  const std::vector<std::int64_t>& RecordedBlocks() const noexcept { return recordedBlocks_; }
  // Samples left out of epochs already full (of the epochs closed so far).
  std::uint64_t SamplesCrowdedOut() const noexcept { return crowdedOut_; }

 private:
  struct Block {
    std::array<RunningStatistics, 3> axes;
  };
  struct Waiting {
    Epoch epoch;
    std::int64_t middleNs;
  };
  // The open epoch's samples in one quarter hour, [begin, end): their sums
  // as they come, the means of their axes once the epoch is closed.
  struct Piece {
    std::int64_t block;
    std::size_t begin, end;
    lanes::Sums sums;
    std::array<double, 3> mean;
  };

  void StartEpoch(std::int64_t timeNs);
  void CloseEpoch();
  // Keeps the block's samples [from, from + run) in the open epoch.
  void Hold(const SampleBlock& block, std::size_t from, std::size_t run);
  void AddToBlock(std::int64_t block, const std::array<RunningStatistics, 3>& piece);
  void JudgeWindowsUpTo(std::int64_t lastWindow);
  void JudgeWindow(std::int64_t window);
  void ReleaseDecidedEpochs(bool all);
  bool InNonwear(std::int64_t timeNs) const;
  void Settle();

  Calibration calibration_;
  EpochOptions options_;
  std::int64_t samplePeriodNs_;
  std::function<void(const Epoch&)> emit_;
  std::int64_t windowBlocks_;
  std::size_t mostHeld_;
  std::uint64_t crowdedOut_ = 0;
  std::uint64_t epochCrowdedOut_ = 0;  // of the open epoch

  bool epochOpen_ = false;
  std::int64_t epochStartNs_ = 0;
  std::int64_t epochEndNs_ = 0;
  // The open epoch's samples, the first held_ of each array, in pieces by
  // quarter hour; the quarter hour of the sample looked at last.
  std::size_t held_ = 0;
  std::int64_t firstSampleNs_ = 0;
  std::array<std::vector<double>, 3> values_;
  std::vector<double> lengths_;
  std::vector<Piece> pieces_;
  std::int64_t quarterBlock_ = 0, quarterStartNs_ = 0, quarterEndNs_ = 0;
  const lanes::EpochLanes& lanes_;
  // The g of every raw value, only for the path that reads it from a
  // table (the wider ones divide, and so hold no table per range).
  std::unique_ptr<CountsToG> table_;
  lanes::AxisUnits axisUnits_{};

  std::map<std::int64_t, Block> blocks_;  // quarter hours with samples, not yet behind every window
  std::int64_t nextWindow_ = 0;          // first window (by its first block) not yet judged
  bool haveWindowStart_ = false;
  std::deque<Waiting> waiting_;
  std::vector<Period> nonwear_;
  std::vector<QuietWindow> quietWindows_;
  std::vector<std::int64_t> recordedBlocks_;
  std::vector<SummarizedEpoch>* collected_ = nullptr;
};

// The epochs of one range of records summarised on its own (on another
// thread): the samples of its first epoch and of its last, which may go on
// in the ranges beside it, kept as they are, every epoch between summarised.
// Joined in record order into the summarizer of the whole recording, the
// ranges give the epochs, non-wear and counts of one reading, bit for bit.
class RangeEpochs {
 public:
  RangeEpochs(const Calibration& calibration, const EpochOptions& options, std::int64_t samplePeriodNs);
  RangeEpochs(const RangeEpochs&) = delete;  // its summarizer collects into its own epochs
  RangeEpochs& operator=(const RangeEpochs&) = delete;

  // The range's samples, in order.
  void Add(const SampleBlock& block);
  // Hands the range on to the whole recording's summarizer, as if its
  // samples came now; the range is spent.
  void JoinInto(EpochSummarizer& whole);
  // Samples left out of the range's epochs already full.
  std::uint64_t SamplesCrowdedOut() const noexcept { return summarizer_.SamplesCrowdedOut(); }

 private:
  // Keeps the block's samples [from, to) as they are, after those kept before.
  void Keep(int part, const SampleBlock& block, std::size_t from, std::size_t to);
  SampleBlock Kept(int part) const;

  std::int64_t lengthNs_;
  EpochSummarizer summarizer_;
  std::vector<SummarizedEpoch> epochs_;
  std::vector<std::int64_t> times_[2];   // [head or tail]
  std::vector<std::int16_t> values_[2][3];  // [head or tail][axis]
  bool started_ = false, inHead_ = true;
  std::int64_t epochStartNs_ = 0, epochEndNs_ = 0;
};

struct EpochTable {
  std::vector<Epoch> epochs;  // empty when the caller took them one by one
  std::vector<Period> nonwear;
  // Invalid time (invalid_time.hpp): non-wear by the quarter hour's
  // still axes, time without samples, and wear too short to trust.
  std::vector<Period> invalid;
  RecordingInfo info;
  std::uint64_t samplesCrowdedOut = 0;  // left out of epochs already full
  Calibration calibration;
};

// Reads the recording (its logs in order) once and summarises it with the
// given calibration: ReadRecording (recording_pass.hpp) without the arm's
// angle. Each epoch goes to eachEpoch when one is given, else into the
// table. With options.threads above 1 and no time range, ranges of records
// are summarised on several threads and joined in order: the same epochs,
// bit for bit, in bounded memory.
EpochTable SummarizeEpochs(std::vector<std::string> logs, const Calibration& calibration,
                           const EpochOptions& options, ReaderOptions reader = {},
                           const std::function<void(const Epoch&)>& eachEpoch = {});

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_EPOCHS_EPOCHS_HPP
