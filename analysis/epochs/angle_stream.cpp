#include "analysis/epochs/angle_stream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "analysis/epochs/arm_angle.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

// The widest window AngleMedianWindowAt makes: 5 s of medians a step apart,
// a step being at least a tenth of a second but at 10 to 20 Hz.
constexpr std::size_t kWidestWindow = 101;
constexpr std::size_t kLanes = 16;  // values compared at a time
constexpr std::size_t kSlots = (kWidestWindow + kLanes - 1) / kLanes * kLanes;
// The slots above a window's values hold the greatest value, which no value
// is above, so that counting the values below one counts whole lanes.
constexpr std::int16_t kAboveAll = 32'767;

// One axis's window of raw values kept in order: when a value leaves and
// another enters, the values between their places move by one, and the
// median is the middle slot. The values are raw counts: g is an affine map
// of them, so their middles are the middles in g.
class SortedWindow {
 public:
  SortedWindow() { values_.fill(kAboveAll); }

  std::size_t Size() const { return size_; }

  void Insert(std::int16_t in) {
    const std::size_t at = CountBelow(in);
    std::copy_backward(values_.begin() + at, values_.begin() + size_, values_.begin() + size_ + 1);
    values_[at] = in;
    ++size_;
  }

  void Remove(std::int16_t out) {
    const std::size_t at = CountBelow(out);  // the first of the values equal to it
    std::copy(values_.begin() + at + 1, values_.begin() + size_, values_.begin() + at);
    values_[--size_] = kAboveAll;
  }

  // One value out and one in, the window's size as it was.
  void Replace(std::int16_t out, std::int16_t in) {
    std::size_t from = 0, to = 0;
    for (std::size_t lane = 0; lane < Lanes(); lane += kLanes) {
      for (std::size_t i = lane; i < lane + kLanes; ++i) {
        from += values_[i] < out;
        to += values_[i] < in;
      }
    }
    if (to <= from) {
      std::copy_backward(values_.begin() + to, values_.begin() + from, values_.begin() + from + 1);
      values_[to] = in;
    } else {
      std::copy(values_.begin() + from + 1, values_.begin() + to, values_.begin() + from);
      values_[to - 1] = in;
    }
  }

  // The middle value, or the two middle values, as the lower | the upper << 16
  // of their places (a value's 16 bits read unsigned, offset to keep order).
  std::uint32_t Middles() const {
    const std::uint32_t upper = PlaceOf(values_[size_ / 2]);
    return (size_ % 2 == 1 ? upper : PlaceOf(values_[size_ / 2 - 1])) | upper << 16;
  }

  void Clear() {
    std::fill_n(values_.begin(), size_, kAboveAll);
    size_ = 0;
  }

  static std::uint32_t PlaceOf(std::int16_t value) { return static_cast<std::uint32_t>(value + 32'768); }
  static std::int16_t ValueAt(std::uint32_t place) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(place) - 32'768);
  }

 private:
  std::size_t Lanes() const { return (size_ + kLanes - 1) / kLanes * kLanes; }

  std::size_t CountBelow(std::int16_t value) const {
    std::size_t below = 0;
    for (std::size_t lane = 0; lane < Lanes(); lane += kLanes) {
      for (std::size_t i = lane; i < lane + kLanes; ++i) below += values_[i] < value;
    }
    return below;
  }

  std::array<std::int16_t, kSlots> values_;
  std::size_t size_ = 0;
};

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// Samples worked through at a time: their runs found, then their medians.
constexpr std::size_t kChunk = 4096;

}  // namespace

void PartialEpoch::Add(const AngleRun& run) {
  if (samples > 0 && last.firstSample == run.firstSample) {
    last.samples += run.samples;
  } else {
    if (samples > 0) sum += last.angle * static_cast<double>(last.samples);
    last = run;
  }
  samples += run.samples;
}

double PartialEpoch::Mean() const { return (sum + last.angle * static_cast<double>(last.samples)) / samples; }

class AngleStream::Impl {
 public:
  Impl(const Calibration& calibration, AngleMedianWindow window, std::uint64_t coreBegin, std::uint64_t coreEnd,
       std::uint64_t origin)
      : calibration_(calibration),
        step_(std::max<std::uint64_t>(window.step, 1)),
        half_(std::min(window.half, kWidestWindow / 2)),
        width_(2 * half_ + 1),
        coreBegin_(coreBegin),
        coreEnd_(coreEnd),
        origin_(origin) {
    // A ring one longer than the window, so that a value entering never
    // takes the slot of the one leaving.
    ring_.resize(std::bit_ceil(width_ + 1));
    ringMask_ = ring_.size() - 1;
  }

  void Add(const SampleBlock& block) {
    std::size_t from = 0;
    for (const Gap& gap : block.gaps) {
      if (gap.sampleIndex < block.firstIndex || gap.sampleIndex >= block.firstIndex + block.Size()) continue;
      const auto at = static_cast<std::size_t>(gap.sampleIndex - block.firstIndex);
      PushRun(block, from, at);
      EndStretch();
      origin_ = gap.sampleIndex;
      toldByGap_ = true;
      from = at;
    }
    PushRun(block, from, block.Size());
  }

  // Every centre emitted so far lies before the samples added, so none is
  // moved out of the core or into it.
  void EndCoreAt(std::uint64_t coreEnd) { coreEnd_ = coreEnd; }

  std::vector<PartialEpoch> Finish() {
    EndStretch();
    if (open_) Close();
    return std::move(epochs_);
  }

  bool ReliesOnOrigin() const { return reliesOnOrigin_; }

 private:
  struct Middles {
    std::array<std::uint32_t, 3> axes;
    bool operator==(const Middles&) const = default;
  };

  // The core's samples of one median (its group) in one epoch, waiting for
  // the median.
  struct Piece {
    std::uint64_t group;  // the median's place in its stretch
    std::int64_t epochStartNs;
    std::uint32_t samples;
  };

  void PushRun(const SampleBlock& block, std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (!inStretch_) StartStretch(block.firstIndex + from);
    while (from < to) {
      const std::size_t end = std::min(to, from + kChunk);
      AddPieces(block, from, end);
      PushMedianSamples(block, from, end);
      from = end;
    }
  }

  // The stretch's medians lie at its origin and every step after; where the
  // stream begins after its origin, at the first of them it holds.
  void StartStretch(std::uint64_t index) {
    const std::uint64_t sinceOrigin = index - origin_;
    firstMedian_ = sinceOrigin / step_ + (sinceOrigin % step_ != 0);
    pushed_ = windowStart_ = nextMedian_ = firstMedian_;
    inStretch_ = true;
  }

  // Each sample of the core goes to the median whose step holds it, and to
  // the epoch its time falls in (a sample outside the open epoch opens the
  // one that holds it), runs of them at a time.
  void AddPieces(const SampleBlock& block, std::size_t from, std::size_t to) {
    const std::uint64_t begin = std::max(block.firstIndex + from, coreBegin_);
    const std::uint64_t end = std::min(block.firstIndex + to, coreEnd_);
    if (begin >= end) return;
    if (!toldByGap_) reliesOnOrigin_ = true;
    auto i = static_cast<std::size_t>(begin - block.firstIndex);
    const auto stop = static_cast<std::size_t>(end - block.firstIndex);
    while (i < stop) {
      const std::uint64_t sinceOrigin = block.firstIndex + i - origin_;
      // Samples before the stream's first median take it, as the nearest.
      const std::uint64_t group = std::max(sinceOrigin / step_, firstMedian_);
      const auto groupStop = static_cast<std::size_t>(
          std::min<std::uint64_t>(stop, i + ((group + 1) * step_ - sinceOrigin)));
      while (i < groupStop) {
        if (!pieceEpochOpen_ || OutsideEpoch(block.timeNs[i], pieceEpochNs_)) {
          pieceEpochNs_ = format::FloorDiv(block.timeNs[i], kAngleEpochNs) * kAngleEpochNs;
          pieceEpochOpen_ = true;
        }
        std::size_t k = i + 1;
        while (k < groupStop && !OutsideEpoch(block.timeNs[k], pieceEpochNs_)) ++k;
        AddPiece({group, pieceEpochNs_, static_cast<std::uint32_t>(k - i)});
        i = k;
      }
    }
  }

  void AddPiece(const Piece& piece) {
    if (piecesHead_ < pieces_.size()) {
      Piece& back = pieces_.back();
      if (back.group == piece.group && back.epochStartNs == piece.epochStartNs) {
        back.samples += piece.samples;
        return;
      }
    }
    pieces_.push_back(piece);
  }

  static bool OutsideEpoch(std::int64_t timeNs, std::int64_t startNs) {
    // Unsigned: a time before the start wraps round to a large difference.
    return static_cast<std::uint64_t>(timeNs) - static_cast<std::uint64_t>(startNs) >=
           static_cast<std::uint64_t>(kAngleEpochNs);
  }

  // The samples at the stretch's medians' places enter the windows.
  void PushMedianSamples(const SampleBlock& block, std::size_t from, std::size_t to) {
    const std::uint64_t sinceOrigin = block.firstIndex + from - origin_;
    const std::uint64_t skip = (step_ - sinceOrigin % step_) % step_;
    for (std::uint64_t i = from + skip; i < to; i += step_) Push({block.x[i], block.y[i], block.z[i]});
  }

  // A median's sample enters; once the window reaches half a width beyond a
  // median's place, that median is complete.
  void Push(const std::array<std::int16_t, 3>& in) {
    const std::uint64_t j = pushed_++;
    ring_[j & ringMask_] = in;
    if (windows_[0].Size() == width_) {
      const std::array<std::int16_t, 3>& out = ring_[windowStart_++ & ringMask_];
      for (std::size_t a = 0; a < 3; ++a) windows_[a].Replace(out[a], in[a]);
    } else {
      for (std::size_t a = 0; a < 3; ++a) windows_[a].Insert(in[a]);
    }
    if (j >= nextMedian_ + half_) Emit(nextMedian_++);
  }

  // The stretch's last medians, with their windows cut at its end.
  void EndStretch() {
    if (!inStretch_) return;
    for (std::uint64_t m = nextMedian_; m < pushed_; ++m) {
      while (windowStart_ + half_ < m) {
        const std::array<std::int16_t, 3>& out = ring_[windowStart_++ & ringMask_];
        for (std::size_t a = 0; a < 3; ++a) windows_[a].Remove(out[a]);
      }
      Emit(m);
    }
    for (SortedWindow& window : windows_) window.Clear();
    // Only a stream fed less than a step of a stretch it did not see begin
    // has samples without a median; they are not the core's samples of any
    // reading (ranges take the samples their medians reach around them).
    pieces_.clear();
    piecesHead_ = 0;
    nextMedian_ = pushed_;
    inStretch_ = false;
  }

  // The median at place m of the stretch, for the core's samples that take
  // it. The angle is worked out once for a run of medians the same.
  void Emit(std::uint64_t m) {
    if (piecesHead_ == pieces_.size() || pieces_[piecesHead_].group > m) return;
    const Middles middles{{windows_[0].Middles(), windows_[1].Middles(), windows_[2].Middles()}};
    if (!haveAngle_ || middles != lastMiddles_) {
      lastAngle_ = AngleOf(middles);
      lastMiddles_ = middles;
      haveAngle_ = true;
    }
    const std::uint64_t firstSample = origin_ + m * step_;
    for (; piecesHead_ < pieces_.size() && pieces_[piecesHead_].group <= m; ++piecesHead_) {
      const Piece& piece = pieces_[piecesHead_];
      if (!open_ || current_.startNs != piece.epochStartNs) Open(piece.epochStartNs);
      const AngleRun run{firstSample, lastAngle_, piece.samples};
      current_.Add(run);
      if (epochs_.empty()) {
        if (!current_.runs.empty() && current_.runs.back().firstSample == firstSample) {
          current_.runs.back().samples += piece.samples;
        } else {
          current_.runs.push_back(run);
        }
      }
    }
    if (piecesHead_ == pieces_.size()) {
      pieces_.clear();
      piecesHead_ = 0;
    }
  }

  double MedianG(int axis, std::uint32_t middles) const {
    const std::int16_t lower = SortedWindow::ValueAt(middles & 0xFFFF);
    const std::int16_t upper = SortedWindow::ValueAt(middles >> 16);
    if (lower == upper) return calibration_.ToG(axis, lower);
    return (calibration_.ToG(axis, lower) + calibration_.ToG(axis, upper)) / 2;
  }

  double AngleOf(const Middles& middles) {
    const double x = MedianG(0, middles.axes[0]), y = MedianG(1, middles.axes[1]), z = MedianG(2, middles.axes[2]);
    const double horizontal = std::sqrt(x * x + y * y);
    // Straight up or down where the arm has no horizontal part.
    if (!(horizontal > 0)) return z > 0 ? 90.0 : z < 0 ? -90.0 : 0.0;
    // A wrist at rest goes back and forth between a few medians: a slope
    // seen lately (to the bit) has the same arc tangent, without working it
    // out again.
    const double slope = z / horizontal;
    const auto bits = std::bit_cast<std::uint64_t>(slope);
    SlopeAngle& recent = recentAngles_[(bits * 0x9E37'79B9'7F4A'7C15u) >> (64 - kRecentAnglesBits)];
    if (recent.slopeBits != bits) recent = {bits, std::atan(slope) * kDegreesPerRadian};
    return recent.angle;
  }

  // Closes the open epoch, if any, and opens the one that starts there.
  void Open(std::int64_t startNs) {
    if (open_) Close();
    current_ = PartialEpoch{};
    current_.startNs = startNs;
    open_ = true;
  }

  // Only a stream's first epoch keeps its runs (see Emit).
  void Close() {
    epochs_.push_back(std::move(current_));
    open_ = false;
  }

  Calibration calibration_;
  std::uint64_t step_;
  std::size_t half_, width_;
  std::uint64_t coreBegin_, coreEnd_;
  std::uint64_t origin_;           // stream index of the stretch's first sample
  bool toldByGap_ = false;         // whether a gap gave origin_
  bool reliesOnOrigin_ = false;    // see ReliesOnOrigin
  bool inStretch_ = false;
  // Places of medians in the stretch, counted from its origin.
  std::uint64_t firstMedian_ = 0;  // the first the stream holds
  std::uint64_t pushed_ = 0;       // those whose samples entered the windows
  std::uint64_t windowStart_ = 0;  // the first still in the windows
  std::uint64_t nextMedian_ = 0;   // the next one to be complete
  std::array<SortedWindow, 3> windows_;
  std::vector<std::array<std::int16_t, 3>> ring_;  // the medians' samples by place
  std::size_t ringMask_ = 0;
  std::vector<Piece> pieces_;
  std::size_t piecesHead_ = 0;  // the first piece still waiting
  bool pieceEpochOpen_ = false;
  std::int64_t pieceEpochNs_ = 0;  // the epoch of the last sample given a piece
  bool haveAngle_ = false;
  Middles lastMiddles_{};
  double lastAngle_ = 0;
  // The arc tangents of slopes met lately, by a hash of the slope's bits.
  // Each starts as the entry of a level arm's slope, +0, whose arc tangent
  // is +0, so that no slope (a NaN's neither) finds an entry not its own.
  static constexpr unsigned kRecentAnglesBits = 8;
  struct SlopeAngle {
    std::uint64_t slopeBits = 0;
    double angle = 0;
  };
  std::array<SlopeAngle, std::size_t{1} << kRecentAnglesBits> recentAngles_{};
  bool open_ = false;
  PartialEpoch current_;
  std::vector<PartialEpoch> epochs_;
};

AngleMedianWindow AngleMedianWindowAt(std::int64_t samplePeriodNs) {
  constexpr std::uint64_t kTenthNs = 100'000'000, kWindowNs = 5'000'000'000;
  const auto period = static_cast<std::uint64_t>(std::max<std::int64_t>(samplePeriodNs, 1));
  const std::uint64_t step = std::max<std::uint64_t>(kTenthNs / period, 1);
  // A step lasts a tenth of a second or less but below 10 Hz, where it is
  // one sample: a product that does not overflow.
  const std::uint64_t stepNs = step * period;
  std::uint64_t width = (kWindowNs + stepNs / 2) / stepNs;  // rounded; a half rounds either way to the same odd width
  if (width % 2 == 0) ++width;
  return {step, static_cast<std::size_t>(width / 2)};
}

AngleStream::AngleStream(const Calibration& calibration, AngleMedianWindow window, std::uint64_t coreBegin,
                         std::uint64_t coreEnd, std::uint64_t origin)
    : impl_(std::make_unique<Impl>(calibration, window, coreBegin, coreEnd, origin)) {}

AngleStream::~AngleStream() = default;

void AngleStream::Add(const SampleBlock& block) { impl_->Add(block); }

void AngleStream::EndCoreAt(std::uint64_t coreEnd) { impl_->EndCoreAt(coreEnd); }

std::vector<PartialEpoch> AngleStream::Finish() { return impl_->Finish(); }

bool AngleStream::ReliesOnOrigin() const { return impl_->ReliesOnOrigin(); }

}  // namespace varnstead::analysis
