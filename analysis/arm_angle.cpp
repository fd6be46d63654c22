#include "analysis/arm_angle.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "analysis/angle_stream.hpp"
#include "analysis/ranges_in_order.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

struct RangeAngles {
  std::vector<PartialEpoch> epochs;  // the first with its angles
  std::uint64_t samplesSetAside = 0;
  std::exception_ptr failure;
};

void ReadRange(const std::vector<std::string>& logs, const Calibration& calibration, ReaderOptions reader,
               std::uint64_t coreBegin, std::uint64_t coreEnd, RangeAngles& out) {
  try {
    SampleReader samples(logs, std::move(reader));
    AngleStream stream(calibration, AngleMedianHalfWindow(samples.SamplePeriodNs()), coreBegin, coreEnd);
    samples.ForEachBlock(1 << 16, [&](const SampleBlock& block) { stream.Add(block); });
    out.epochs = stream.Finish();
    out.samplesSetAside = samples.Info().samplesSetAside;
  } catch (...) {
    out.failure = std::current_exception();
  }
}

// The ranges' epochs as one range would have summed them: an epoch split
// between two ranges goes on summing the second one's angles in order.
class RangeJoiner {
 public:
  void Add(std::vector<PartialEpoch>& epochs) {
    for (std::size_t i = 0; i < epochs.size(); ++i) {
      PartialEpoch& epoch = epochs[i];
      if (i == 0 && havePending_ && epoch.startNs == pending_.startNs) {
        for (const double angle : epoch.angles) pending_.sum += angle;
        pending_.samples += epoch.samples;
        continue;
      }
      Settle();
      pending_ = std::move(epoch);
      havePending_ = true;
    }
  }

  std::vector<AngleEpoch> Finish() {
    Settle();
    return std::move(joined_);
  }

 private:
  void Settle() {
    if (havePending_) joined_.push_back({pending_.startNs, pending_.sum / pending_.samples, pending_.samples});
    havePending_ = false;
  }

  std::vector<AngleEpoch> joined_;
  PartialEpoch pending_;
  bool havePending_ = false;
};

// Epochs in time order, those of a time that went back merged into the
// epoch they fall in (each weighing by its samples).
void SortByTime(std::vector<AngleEpoch>& epochs) {
  const auto earlier = [](const AngleEpoch& a, const AngleEpoch& b) { return a.startNs < b.startNs; };
  if (std::is_sorted(epochs.begin(), epochs.end(), [](const AngleEpoch& a, const AngleEpoch& b) {
        return a.startNs <= b.startNs;
      }) || epochs.size() < 2) {
    return;
  }
  std::stable_sort(epochs.begin(), epochs.end(), earlier);
  std::vector<AngleEpoch> merged;
  for (const AngleEpoch& epoch : epochs) {
    if (!merged.empty() && merged.back().startNs == epoch.startNs) {
      AngleEpoch& into = merged.back();
      const double samples = static_cast<double>(into.samples) + epoch.samples;
      into.anglezDeg = (into.anglezDeg * into.samples + epoch.anglezDeg * epoch.samples) / samples;
      into.samples += epoch.samples;
    } else {
      merged.push_back(epoch);
    }
  }
  epochs = std::move(merged);
}

bool WholeRecording(const ReaderOptions& reader) {
  return reader.fromNs == std::numeric_limits<std::int64_t>::min() &&
         reader.toNs == std::numeric_limits<std::int64_t>::max() && reader.firstRecord == 0 &&
         reader.endRecord == std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

// Each overlapping epoch counts once and whole, however little of it lies in the span and however
// few samples it holds: [3 s, 11 s) averages the epochs starting at 0, 5 and 10 s.
double ArmAngles::MeanOver(std::int64_t startNs, std::int64_t endNs) const {
  // The first epoch that ends after startNs.
  auto it = std::lower_bound(epochs.begin(), epochs.end(), startNs,
                             [](const AngleEpoch& epoch, std::int64_t time) { return epoch.startNs + kAngleEpochNs <= time; });
  double sum = 0;
  std::size_t count = 0;
  for (; it != epochs.end() && it->startNs < endNs; ++it, ++count) sum += it->anglezDeg;
  return count > 0 ? sum / static_cast<double>(count) : std::numeric_limits<double>::quiet_NaN();
}

ArmAngles ReadArmAngles(const std::vector<std::string>& logs, const Calibration& calibration,
                        const ReaderOptions& reader, const ArmAngleOptions& options) {
  CheckCalibration(calibration);
  const SampleReader samples(logs, reader);
  const std::uint64_t records = options.threads > 1 && WholeRecording(reader) ? samples.SampleCountBound() / 10 : 0;
  const std::uint64_t perRange = std::max<std::uint32_t>(options.recordsPerRange, 1);
  RangeJoiner joiner;
  const auto readWhole = [&] {
    RangeAngles whole;
    ReadRange(logs, calibration, reader, 0, std::numeric_limits<std::uint64_t>::max(), whole);
    if (whole.failure) std::rethrow_exception(whole.failure);
    joiner = RangeJoiner();
    joiner.Add(whole.epochs);
  };
  if (records <= perRange) {
    readWhole();
  } else {
    // Each range reads the records around it too, enough for the medians of
    // its first and last samples, and sums only its own samples' angles.
    const std::uint64_t margin = AngleMedianHalfWindow(samples.SamplePeriodNs()) / 10 + 2;
    ReaderOptions base = reader;
    base.usualIntervalNs = samples.RecordIntervalNs();
    const std::size_t rangeCount = static_cast<std::size_t>((records + perRange - 1) / perRange);
    std::vector<RangeAngles> ranges(rangeCount);
    bool timeWentBack = false;
    ReadRangesInOrder(
        rangeCount, options.threads,
        [&](std::size_t k) {
          ReaderOptions part = base;
          const std::uint64_t first = k * perRange, end = std::min(records, (k + 1) * perRange);
          part.firstRecord = first > margin ? first - margin : 0;
          part.endRecord = std::min(records, end + margin);
          const std::uint64_t coreBegin = (first - part.firstRecord) * 10;
          ReadRange(logs, calibration, part, coreBegin, coreBegin + (end - first) * 10, ranges[k]);
          if (ranges[k].failure) std::rethrow_exception(ranges[k].failure);
        },
        [&](std::size_t k) {
          timeWentBack = timeWentBack || ranges[k].samplesSetAside > 0;
          joiner.Add(ranges[k].epochs);
          ranges[k] = {};
        });
    // Where the clock went back, a range read on its own cannot know which
    // of its samples come no later than those before it, though a range
    // reading across the step back always sets some aside: read it all at
    // once then (rare, and no slower than one thread).
    if (timeWentBack) readWhole();
  }
  ArmAngles result;
  result.epochs = joiner.Finish();
  SortByTime(result.epochs);
  return result;
}

}  // namespace varnstead::analysis
