#include "analysis/angle_stream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "analysis/arm_angle.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

// The counts of a window of 16-bit samples by value, with a bitmap of the
// values held and a cursor from which an order statistic is found. When one
// sample leaves a window and one enters, its median moves by one place at
// most, and the bitmap finds the next value held in a step or two, so a
// sample costs a few operations whatever the spread of the values.
class CountHistogram {
 public:
  CountHistogram() : counts_(kValues, 0), held_(kValues / 64, 0) {}

  // Without branches: whether a value is new to the window, or leaves it,
  // is as good as a coin toss where the samples are spread, and a guess
  // missed costs more than the few operations that take its place.
  void Add(std::uint32_t at) {
    const std::uint64_t first = counts_[at]++ == 0;
    held_[at / 64] |= first << (at % 64);
    below_ += at < cursor_;
  }

  void Remove(std::uint32_t at) {
    const std::uint64_t last = --counts_[at] == 0;
    held_[at / 64] &= ~(last << (at % 64));
    below_ -= at < cursor_;
  }

  // The k-th smallest value held (from 0) as its index; k must be below the
  // count held. Where the samples entering and leaving lie on the same side
  // of it, it has not moved, and the two tests are all it costs.
  std::uint32_t Select(std::uint32_t k) {
    while (below_ > k) {
      cursor_ = HeldBelow(cursor_);
      below_ -= counts_[cursor_];
    }
    while (below_ + counts_[cursor_] <= k) {
      below_ += counts_[cursor_];
      cursor_ = HeldAbove(cursor_);
    }
    return cursor_;
  }

 private:
  static constexpr std::uint32_t kValues = 65'536;

  // The nearest value held above `at` (one exists whenever Select asks).
  std::uint32_t HeldAbove(std::uint32_t at) const {
    std::uint32_t word = (at + 1) / 64;
    std::uint64_t bits = (at + 1) % 64 == 0 ? held_[word] : held_[word] & (~std::uint64_t{0} << ((at + 1) % 64));
    while (bits == 0) bits = held_[++word];
    return word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
  }

  // The nearest value held below `at` (one exists whenever Select asks).
  std::uint32_t HeldBelow(std::uint32_t at) const {
    std::uint32_t word = (at - 1) / 64;
    const std::uint32_t bit = (at - 1) % 64;
    std::uint64_t bits = bit == 63 ? held_[word] : held_[word] & ((std::uint64_t{1} << (bit + 1)) - 1);
    while (bits == 0) bits = held_[--word];
    return word * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(bits));
  }

  std::vector<std::uint32_t> counts_;
  std::vector<std::uint64_t> held_;     // bit v: value v is held
  std::uint32_t cursor_ = kValues / 2;  // the value 0
  std::uint32_t below_ = 0;             // values held under the cursor's
};

// A raw value's place in the histogram: its 16 bits read unsigned, offset so
// that the order of places is the order of values.
std::uint32_t PlaceOf(std::int16_t value) { return static_cast<std::uint32_t>(value + 32'768); }
std::int16_t ValueAt(std::uint32_t place) { return static_cast<std::int16_t>(static_cast<std::int32_t>(place) - 32'768); }

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

}  // namespace

class AngleStream::Impl {
 public:
  Impl(const Calibration& calibration, std::size_t half, std::uint64_t coreBegin, std::uint64_t coreEnd)
      : units_(calibration),
        half_(half),
        width_(2 * half + 1),
        ringMask_(std::bit_ceil(width_) - 1),
        coreBegin_(coreBegin),
        coreEnd_(coreEnd) {
    // A ring of a power of two at least as long as the window, indexed
    // without a division.
    times_.resize(ringMask_ + 1);
    places_.resize(ringMask_ + 1);
  }

  // Between gaps the samples run on in one loop; most of them find their
  // window full, where the window's size and middle stay as they are.
  void Add(const SampleBlock& block) {
    std::size_t from = 0;
    for (const Gap& gap : block.gaps) {
      if (gap.sampleIndex < block.firstIndex || gap.sampleIndex >= block.firstIndex + block.Size()) continue;
      const auto at = static_cast<std::size_t>(gap.sampleIndex - block.firstIndex);
      if (at < from) continue;  // a second gap before the same sample
      PushRun(block, from, at);
      EndStretch();
      from = at;
    }
    PushRun(block, from, block.Size());
  }

  std::vector<PartialEpoch> Finish() {
    EndStretch();
    Flush();
    if (open_) Close(epochs_.empty());
    return std::move(epochs_);
  }

 private:
  using Places = std::array<std::uint32_t, 3>;
  // The middle place, or the two middle places, of each axis's window
  // (the lower in the low 16 bits).
  struct Middles {
    std::uint64_t xy = 0;
    std::uint32_t z = 0;
    bool operator==(const Middles&) const = default;
  };

  void PushRun(const SampleBlock& block, std::size_t from, std::size_t to) {
    std::size_t i = from;
    for (; i < to && length_ < width_; ++i) {
      Push(block.timeNs[i], {PlaceOf(block.x[i]), PlaceOf(block.y[i]), PlaceOf(block.z[i])}, block.firstIndex + i);
    }
    for (; i < to; ++i) PushIntoFullWindow(block.timeNs[i], {PlaceOf(block.x[i]), PlaceOf(block.y[i]), PlaceOf(block.z[i])});
  }

  // A sample of the stretch's start, whose window grows.
  void Push(std::int64_t timeNs, Places sample, std::uint64_t index) {
    if (length_ == 0) stretchBegin_ = index;
    const std::size_t j = length_++;
    Store(j, timeNs, sample);
    for (std::size_t a = 0; a < 3; ++a) histograms_[a].Add(sample[a]);
    if (j >= half_) Emit(j - half_);
  }

  // One sample leaves the window as one enters: the window's size stays
  // the same, and so does the rank of its middle.
  void PushIntoFullWindow(std::int64_t timeNs, Places sample) {
    const std::size_t j = length_++;
    const Places leaving = places_[windowStart_++ & ringMask_];
    Store(j, timeNs, sample);
    for (std::size_t a = 0; a < 3; ++a) {
      histograms_[a].Remove(leaving[a]);
      histograms_[a].Add(sample[a]);
    }
    const auto k = static_cast<std::uint32_t>(half_);
    const std::uint32_t x = histograms_[0].Select(k), y = histograms_[1].Select(k), z = histograms_[2].Select(k);
    Emit(j - half_, Middles{x | std::uint64_t{x} << 16 | std::uint64_t{y} << 32 | std::uint64_t{y} << 48, z | z << 16});
  }

  void Store(std::size_t j, std::int64_t timeNs, Places sample) {
    const std::size_t slot = j & ringMask_;
    times_[slot] = timeNs;
    places_[slot] = sample;
  }

  // The window's first sample leaves it.
  void Drop() {
    const Places leaving = places_[windowStart_++ & ringMask_];
    for (std::size_t a = 0; a < 3; ++a) histograms_[a].Remove(leaving[a]);
  }

  // The stretch's last samples, with their windows cut at its end.
  void EndStretch() {
    if (length_ == 0) return;
    for (std::size_t centre = length_ > half_ ? length_ - half_ : 0; centre < length_; ++centre) {
      while (windowStart_ + half_ < centre) Drop();
      Emit(centre);
    }
    while (windowStart_ < length_) Drop();
    length_ = 0;
    windowStart_ = 0;
  }

  // The middle place, or the two middle places, of an axis's window.
  std::uint32_t Middle(std::size_t axis, std::uint32_t held) {
    CountHistogram& histogram = histograms_[axis];
    if (held % 2 == 1) {
      const std::uint32_t middle = histogram.Select(held / 2);
      return middle | middle << 16;
    }
    const std::uint32_t lower = histogram.Select(held / 2 - 1);
    return lower | histogram.Select(held / 2) << 16;
  }

  // A window cut at the stretch's start or end, of any size.
  void Emit(std::size_t centre) {
    const auto held = static_cast<std::uint32_t>(length_ - windowStart_);
    const std::uint32_t x = Middle(0, held), y = Middle(1, held), z = Middle(2, held);
    Emit(centre, Middles{x | std::uint64_t{y} << 32, z});
  }

  // The medians of a sample's window are set aside with its time, once for
  // a run of samples whose middles are the same; their angles are worked
  // out a batch at a time.
  void Emit(std::size_t centre, const Middles& middles) {
    const std::uint64_t index = stretchBegin_ + centre;
    if (index < coreBegin_ || index >= coreEnd_) return;
    Batch& batch = *batch_;
    if (batch.medians == 0 || !(middles == lastMiddles_)) {
      const std::size_t m = batch.medians++;
      batch.x[m] = MedianG(0, static_cast<std::uint32_t>(middles.xy));
      batch.y[m] = MedianG(1, static_cast<std::uint32_t>(middles.xy >> 32));
      batch.z[m] = MedianG(2, middles.z);
      lastMiddles_ = middles;
    }
    batch.timeNs[batch.samples] = times_[centre & ringMask_];
    batch.median[batch.samples] = static_cast<std::uint32_t>(batch.medians - 1);
    if (++batch.samples == Batch::kCapacity) Flush();
  }

  double MedianG(int axis, std::uint32_t middles) const {
    const std::int16_t lower = ValueAt(middles & 0xFFFF), upper = ValueAt(middles >> 16);
    if (lower == upper) return units_(axis, lower);
    return (units_(axis, lower) + units_(axis, upper)) / 2;
  }

  // The angles of the batch's medians, then the samples' angles summed in
  // sample order. The square roots and divisions come first, in a loop of
  // their own whose medians do not wait for one another, so that they
  // overlap (and take the vector lanes); the arc tangents follow, each
  // rounded as one sample's own would be.
  void Flush() {
    Batch& batch = *batch_;
    for (std::size_t m = 0; m < batch.medians; ++m) {
      batch.horizontal[m] = std::sqrt(batch.x[m] * batch.x[m] + batch.y[m] * batch.y[m]);
      batch.slope[m] = batch.z[m] / batch.horizontal[m];  // not used where horizontal is 0
    }
    for (std::size_t m = 0; m < batch.medians; ++m) batch.angle[m] = AngleOf(batch.horizontal[m], batch.slope[m], batch.z[m]);
    for (std::size_t i = 0; i < batch.samples; ++i) Sum(batch.timeNs[i], batch.angle[batch.median[i]]);
    batch.samples = 0;
    batch.medians = 0;
  }

  double AngleOf(double horizontal, double slope, double z) {
    // Straight up or down where the arm has no horizontal part.
    if (!(horizontal > 0)) return z > 0 ? 90.0 : z < 0 ? -90.0 : 0.0;
    // Medians that come back give the same slope (to the bit), whose arc
    // tangent is the same, without working it out again.
    const auto bits = std::bit_cast<std::uint64_t>(slope);
    if (!haveAngle_ || bits != lastSlopeBits_) {
      lastAngle_ = std::atan(slope) * kDegreesPerRadian;
      lastSlopeBits_ = bits;
      haveAngle_ = true;
    }
    return lastAngle_;
  }

  void Sum(std::int64_t timeNs, double angle) {
    // Outside the open epoch (compared without a division, in unsigned
    // arithmetic that cannot overflow).
    if (!open_ || timeNs < current_.startNs ||
        static_cast<std::uint64_t>(timeNs) - static_cast<std::uint64_t>(current_.startNs) >=
            static_cast<std::uint64_t>(kAngleEpochNs)) {
      const std::int64_t start = format::FloorDiv(timeNs, kAngleEpochNs) * kAngleEpochNs;
      if (open_) Close(epochs_.empty());
      current_.startNs = start;
      current_.sum = 0;
      current_.samples = 0;
      current_.angles.clear();
      open_ = true;
    }
    current_.sum += angle;
    ++current_.samples;
    if (epochs_.empty()) current_.angles.push_back(angle);
  }

  // Only a range's first epoch keeps its angles, for the range before it to
  // go on summing.
  void Close(bool keepAngles) {
    epochs_.push_back(keepAngles ? current_ : PartialEpoch{current_.startNs, current_.sum, current_.samples, {}});
    open_ = false;
  }

  CountsToG units_;
  std::size_t half_, width_, ringMask_;
  std::uint64_t coreBegin_, coreEnd_;
  std::array<CountHistogram, 3> histograms_;
  std::vector<std::int64_t> times_;
  std::vector<Places> places_;
  std::uint64_t stretchBegin_ = 0;
  std::size_t length_ = 0;       // samples of the stretch pushed
  std::size_t windowStart_ = 0;  // the first of them still in the window
  struct Batch {
    static constexpr std::size_t kCapacity = 1024;
    std::size_t samples = 0, medians = 0;
    std::array<std::int64_t, kCapacity> timeNs;
    std::array<std::uint32_t, kCapacity> median;  // each sample's medians in x, y, z ...
    std::array<double, kCapacity> x, y, z, horizontal, slope, angle;
  };
  std::unique_ptr<Batch> batch_ = std::make_unique<Batch>();  // too large for a thread's stack
  Middles lastMiddles_;
  bool haveAngle_ = false;
  std::uint64_t lastSlopeBits_ = 0;
  double lastAngle_ = 0;
  bool open_ = false;
  PartialEpoch current_;
  std::vector<PartialEpoch> epochs_;
};

std::size_t AngleMedianHalfWindow(std::int64_t samplePeriodNs) {
  const std::int64_t half = (kAngleMedianWindowNs / 2 + samplePeriodNs / 2) / samplePeriodNs;
  return static_cast<std::size_t>(std::max<std::int64_t>(half, 0));
}


AngleStream::AngleStream(const Calibration& calibration, std::size_t half, std::uint64_t coreBegin,
                         std::uint64_t coreEnd)
    : impl_(std::make_unique<Impl>(calibration, half, coreBegin, coreEnd)) {}

AngleStream::~AngleStream() = default;

void AngleStream::Add(const SampleBlock& block) { impl_->Add(block); }

std::vector<PartialEpoch> AngleStream::Finish() { return impl_->Finish(); }

}  // namespace varnstead::analysis
