// A recording's activity counts per epoch (count_filters.hpp for how a
// count is made), read in one pass over its samples.
//
// The filters start afresh at each stretch of samples (a gap ends one), in
// the published initial state. On several threads each range of records is
// counted from a few minutes of records before it, by when the filters have
// forgotten where they started; where its filters' state at its first
// record is not, to the bit, the state the ranges before it left, the rest
// of the recording is counted on the calling thread, so the counts are
// always those of one reader. Epochs lie on the clock grid of the given
// time zone (whole multiples of their length from local midnight), or from
// the first sample, as the published method cuts them, for comparison with
// other software. An epoch's 10 Hz values belong to it by the time of the
// first sample each is made from; an epoch with fewer than ten a second of
// its length is partial (the recording's ends, the edges of a gap).
#ifndef VARNSTEAD_ANALYSIS_COUNTS_ACTIVITY_COUNTS_HPP
#define VARNSTEAD_ANALYSIS_COUNTS_ACTIVITY_COUNTS_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"
#include "analysis/counts/count_filters.hpp"
#include "analysis/reading/samples.hpp"
#include "analysis/time/time_zone.hpp"

namespace varnstead::analysis {

// How a rate the published method does not define is brought to 30 Hz:
// not at all (such a recording is refused), by linear interpolation of the
// samples at their own times onto a 30 Hz grid, or by a windowed-sinc
// interpolation in each stretch (fir_thirty_hz.hpp); either makes the
// counts approximate.
enum class CountResampling { kRefuse, kLinear, kFir };

enum class CountAlignment { kClock, kFirstSample };

inline constexpr std::int64_t kShortestCountEpochNs = kNanosPerSecond;
inline constexpr std::int64_t kLongestCountEpochNs = kNanosPerMinute;

struct CountOptions {
  std::int64_t epochNs = kNanosPerMinute;  // whole seconds, 1 .. 60
  double gain = CountConstants::kPublishedGain;
  CountResampling otherRates = CountResampling::kRefuse;
  CountAlignment alignment = CountAlignment::kClock;
  TimeZone zone = TimeZone::Utc();
  // A whole recording at a rate the published method defines is read in
  // ranges of this many records on up to this many threads, with the counts
  // of one thread, bit for bit. A range's 30 Hz values wait for their
  // turn in memory (40 bytes each), hence ranges shorter than the epochs'.
  unsigned threads = 1;
  std::uint32_t recordsPerRange = 1 << 15;
};

struct CountEpoch {
  std::int64_t startNs = 0;
  AxisCounts counts{};    // x, y, z
  double vectorMagnitude = 0;  // of the three integer counts
  std::uint32_t values = 0;    // 10 Hz values summed
  bool partial = false;
};

struct CountTable {
  std::vector<CountEpoch> epochs;
  RecordingInfo info;
  Calibration calibration;
  CountOptions options;
  int rateHz = 0;            // the recording's rate, as the counts took it
  bool approximate = false;  // brought to 30 Hz by another method than the published one
  // Ranges read on the threads and joined as they were; the rest, if any,
  // was read on the calling thread.
  std::size_t rangesJoined = 0;
};

// Throws AnalysisError kBadArgument for an epoch that is not whole seconds
// from 1 to 60, or a gain that is not finite and positive.
void CheckCountOptions(const CountOptions& options);

// The rate a sample period stands for when it is within 2.5 % of a whole
// multiple of 10 Hz (record times in hundredths of a second cannot hold
// every step exactly); 0 otherwise.
int NominalCountRate(std::int64_t samplePeriodNs);

// Reads the recording and counts it. Throws AnalysisError as the sample
// reader does, kBadArgument for options CheckCountOptions refuses, and
// kUnusableData for a rate the published method does not define when
// options.otherRates is kRefuse (naming the rates it defines).
CountTable CountActivity(const std::vector<std::string>& logs, const Calibration& calibration,
                         const CountOptions& options, const ReaderOptions& reader = {});

// The epochs of a run of 10 Hz values, each added with the time of its
// first sample, in time order.
class CountEpochs {
 public:
  CountEpochs(const CountOptions& options, std::vector<CountEpoch>& out);
  void Add(std::int64_t timeNs, const AxisCounts& tenHz);
  void Finish();

 private:
  std::int64_t EpochStart(std::int64_t timeNs) const;
  void Close();

  CountOptions options_;
  std::vector<CountEpoch>& out_;
  bool open_ = false;
  bool haveOrigin_ = false;
  std::int64_t originNs_ = 0;  // the first value's time, for epochs from the first sample
  CountEpoch epoch_;
  std::int64_t endNs_ = 0;
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COUNTS_ACTIVITY_COUNTS_HPP
