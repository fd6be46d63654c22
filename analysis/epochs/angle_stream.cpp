#include "analysis/epochs/angle_stream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <utility>

#include "analysis/epochs/arm_angle.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

// Where an order statistic of a window stands: a value's place, and how
// many of the window's samples lie below it. Kept apart from the counts, in
// the caller's hands, so that a loop over samples holds it in registers.
struct Cursor {
  std::uint32_t place = 32'768;  // the value 0
  std::uint32_t below = 0;
};

// The counts of a window of 16-bit samples by value, with a bitmap of the
// values held (and perhaps of a few gone: see AddAmongHeld), from which a
// cursor finds an order statistic. When one
// sample leaves a window and one enters, its median moves by one place at
// most, and the bitmap finds the next value held in a step or two, so a
// sample costs a few operations whatever the spread of the values.
class CountHistogram {
 public:
  static constexpr std::uint32_t kPlaces = 65'536;

  CountHistogram(std::uint32_t* counts, std::uint64_t* held) : counts_(counts), held_(held) {}

  // A value entering is held, whether it was before or not.
  void Add(std::uint32_t at, Cursor& cursor) const {
    ++counts_[at];
    held_[at / 64] |= std::uint64_t{1} << (at % 64);
    cursor.below += at < cursor.place;
  }

  // Without a branch: whether a value leaves the window is as good as a
  // coin toss where the samples are spread, and a guess missed costs more
  // than the few operations that take its place.
  void Remove(std::uint32_t at, Cursor& cursor) const {
    const std::uint64_t last = --counts_[at] == 0;
    held_[at / 64] &= ~(last << (at % 64));
    cursor.below -= at < cursor.place;
  }

  // Where a window's values come back again and again (a wrist at rest), a
  // value entering is held already and one leaving is held still: the
  // bitmap is left alone but for a value new to the window (a branch seldom
  // taken there), and the bit of a value gone stays set until a median
  // walking over it finds its count 0 (SelectClearing). A bit set for a
  // value not held costs a step of a walk and nothing else.
  void AddAmongHeld(std::uint32_t at, Cursor& cursor) const {
    if (counts_[at]++ == 0) [[unlikely]] held_[at / 64] |= std::uint64_t{1} << (at % 64);
    cursor.below += at < cursor.place;
  }
  void RemoveAmongHeld(std::uint32_t at, Cursor& cursor) const {
    --counts_[at];
    cursor.below -= at < cursor.place;
  }

  // The k-th smallest value held (from 0) as its place; k must be below the
  // count held. Where the samples entering and leaving lie on the same side
  // of it, it has not moved, and the two tests are all it costs. (Taking
  // the neighbour without a branch costs more: the next sample's search
  // would wait for this one's loads.)
  std::uint32_t Select(std::uint32_t k, Cursor& cursor) const {
    while (cursor.below > k) {
      cursor.place = HeldBelow(cursor.place);
      cursor.below -= counts_[cursor.place];
    }
    while (cursor.below + counts_[cursor.place] <= k) {
      cursor.below += counts_[cursor.place];
      cursor.place = HeldAbove(cursor.place);
    }
    return cursor.place;
  }

  // Select, clearing the bit of each value it passes that is held no
  // longer, so that each such bit costs one step at most.
  std::uint32_t SelectClearing(std::uint32_t k, Cursor& cursor) const {
    while (cursor.below > k) {
      cursor.place = HeldBelow(cursor.place);
      const std::uint32_t count = counts_[cursor.place];
      if (count == 0) Forget(cursor.place);
      cursor.below -= count;
    }
    for (std::uint32_t count; cursor.below + (count = counts_[cursor.place]) <= k;) {
      if (count == 0) Forget(cursor.place);
      cursor.below += count;
      cursor.place = HeldAbove(cursor.place);
    }
    return cursor.place;
  }

 private:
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

  void Forget(std::uint32_t at) const { held_[at / 64] &= ~(std::uint64_t{1} << (at % 64)); }

  std::uint32_t* counts_;
  std::uint64_t* held_;  // bit v: value v may be held; clear: it is not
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
      : calibration_(calibration),
        half_(half),
        width_(2 * half + 1),
        ringMask_(std::bit_ceil(std::min<std::size_t>(width_, kFirstRing)) - 1),
        coreBegin_(coreBegin),
        coreEnd_(coreEnd),
        counts_(3 * CountHistogram::kPlaces, 0),
        held_(3 * CountHistogram::kPlaces / 64, 0) {
    // A ring of a power of two, indexed without a division, that grows
    // with a stretch's start to the window's width: a wide window costs
    // only the samples its stretches hold.
    ring_.resize(ringMask_ + 1);
  }

  // Between gaps the samples run on in one loop; most of them find their
  // window full, where the window's size and middle stay as they are.
  void Add(const SampleBlock& block) {
    std::size_t from = 0;
    for (const Gap& gap : block.gaps) {
      if (gap.sampleIndex < block.firstIndex || gap.sampleIndex >= block.firstIndex + block.Size()) continue;
      const auto at = static_cast<std::size_t>(gap.sampleIndex - block.firstIndex);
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
  // The middle place, or the two middle places, of each axis's window, as
  // the lower | the upper << 16.
  using Middles = std::array<std::uint32_t, 3>;
  static std::uint32_t OnePlace(std::uint32_t place) { return place | place << 16; }

  CountHistogram Histogram(std::size_t axis) {
    return {counts_.data() + axis * CountHistogram::kPlaces, held_.data() + axis * CountHistogram::kPlaces / 64};
  }

  std::uint32_t RingPlace(std::size_t axis, std::size_t j) const { return ring_[j & ringMask_].places[axis]; }

  void PushRun(const SampleBlock& block, std::size_t from, std::size_t to) {
    for (; from < to && length_ < width_; ++from) Push(block, from);
    while (from < to) {
      // As many as the batch has room for, so that it fills at most at the end.
      const std::size_t end = from + std::min(to - from, Batch::kCapacity - batch_->samples);
      PushIntoFullWindows(block, from, end);
      from = end;
      if (batch_->samples == Batch::kCapacity) Flush();
    }
  }

  // A sample of the stretch's start, whose window grows.
  void Push(const SampleBlock& block, std::size_t i) {
    if (length_ == 0) stretchBegin_ = block.firstIndex + i;
    const std::size_t j = length_++;
    if (j == ring_.size()) GrowRing();
    const std::array<std::uint32_t, 3> sample{PlaceOf(block.x[i]), PlaceOf(block.y[i]), PlaceOf(block.z[i])};
    ring_[j & ringMask_] = {block.timeNs[i],
                            {static_cast<std::uint16_t>(sample[0]), static_cast<std::uint16_t>(sample[1]),
                             static_cast<std::uint16_t>(sample[2])}};
    for (std::size_t a = 0; a < 3; ++a) Histogram(a).Add(sample[a], cursors_[a]);
    if (j >= half_) Emit(j - half_);
  }

  // Twice the slots, while the stretch's samples lie in the ring in order
  // from its start, each at its own place.
  void GrowRing() {
    if (ring_.size() > ring_.max_size() / 2) throw std::bad_alloc();
    ring_.resize(2 * ring_.size());
    ringMask_ = ring_.size() - 1;
  }

  // Samples whose windows are full, those whose centres lie in the core
  // set aside and the others only moved through.
  void PushIntoFullWindows(const SampleBlock& block, std::size_t from, std::size_t to) {
    const std::uint64_t firstCentre = stretchBegin_ + length_ - half_;  // the stream index of from's centre
    const auto offsetOf = [&](std::uint64_t index) {
      return static_cast<std::size_t>(std::min<std::uint64_t>(to - from, index > firstCentre ? index - firstCentre : 0));
    };
    const std::size_t coreFrom = from + offsetOf(coreBegin_), coreTo = std::max(coreFrom, from + offsetOf(coreEnd_));
    if (amongHeld_) {
      Slide<false, true>(block, from, coreFrom);
      Slide<true, true>(block, coreFrom, coreTo);
      Slide<false, true>(block, coreTo, to);
    } else {
      Slide<false, false>(block, from, coreFrom);
      Slide<true, false>(block, coreFrom, coreTo);
      Slide<false, false>(block, coreTo, to);
    }
  }

  // The full windows' bitmap is updated for windows whose values come back
  // again and again (AddAmongHeld) after a run of samples whose medians
  // changed on fewer than one in four, and as each value comes and goes
  // otherwise; a run too short to tell leaves it as it was. The medians
  // are the same either way.
  void JudgeRun(std::size_t samples, std::size_t medians) {
    if (samples >= kRunToJudge) amongHeld_ = 4 * medians < samples;
  }
  static constexpr std::size_t kRunToJudge = 64;

  // One sample leaves each full window as one enters, and the middle's rank
  // stays. The loop's state is held in locals, which the stores into the
  // counts cannot reach. The three axes' updates go side by side: at rest,
  // each axis's come one after another on the same few counts and bitmap
  // words, and each waits for the store before it, so an axis at a time
  // would wait three times as long.
  template <bool kSetAside, bool kAmongHeld>
  void Slide(const SampleBlock& block, std::size_t from, std::size_t to) {
    if (from >= to) return;
    const CountHistogram hx = Histogram(0), hy = Histogram(1), hz = Histogram(2);
    Cursor cx = cursors_[0], cy = cursors_[1], cz = cursors_[2];
    Slot* const ring = ring_.data();
    const std::size_t mask = ringMask_, half = half_, width = width_;
    const auto k = static_cast<std::uint32_t>(half);
    std::size_t j = length_;
    Batch& batch = *batch_;
    std::size_t samples = batch.samples, medians = batch.medians;
    // The places of the last medians set aside, x | y << 16 | z << 32 (each
    // window here has one middle); none that windows hold where the batch
    // has none or they were of windows with two middles.
    const auto single = [](std::uint32_t middles) { return (middles & 0xFFFF) == middles >> 16; };
    std::uint64_t last = ~std::uint64_t{0};
    if (medians > 0 && single(lastMiddles_[0]) && single(lastMiddles_[1]) && single(lastMiddles_[2])) {
      last = (lastMiddles_[0] & 0xFFFF) | std::uint64_t{lastMiddles_[1] & 0xFFFF} << 16 |
             std::uint64_t{lastMiddles_[2] & 0xFFFF} << 32;
    }
    for (std::size_t i = from; i < to; ++i, ++j) {
      const Slot& leaving = ring[(j - width) & mask];
      const std::uint32_t outX = leaving.places[0], outY = leaving.places[1], outZ = leaving.places[2];
      const std::uint32_t inX = PlaceOf(block.x[i]), inY = PlaceOf(block.y[i]), inZ = PlaceOf(block.z[i]);
      ring[j & mask] = {block.timeNs[i],
                        {static_cast<std::uint16_t>(inX), static_cast<std::uint16_t>(inY), static_cast<std::uint16_t>(inZ)}};
      std::uint32_t x, y, z;
      if constexpr (kAmongHeld) {
        hx.RemoveAmongHeld(outX, cx);
        hy.RemoveAmongHeld(outY, cy);
        hz.RemoveAmongHeld(outZ, cz);
        hx.AddAmongHeld(inX, cx);
        hy.AddAmongHeld(inY, cy);
        hz.AddAmongHeld(inZ, cz);
        x = hx.SelectClearing(k, cx), y = hy.SelectClearing(k, cy), z = hz.SelectClearing(k, cz);
      } else {
        hx.Remove(outX, cx);
        hy.Remove(outY, cy);
        hz.Remove(outZ, cz);
        hx.Add(inX, cx);
        hy.Add(inY, cy);
        hz.Add(inZ, cz);
        x = hx.Select(k, cx), y = hy.Select(k, cy), z = hz.Select(k, cz);
      }
      if constexpr (kSetAside) {
        // Written at the next median's slot whether or not they are new,
        // without a branch; their values in g come after the loop.
        const std::uint64_t places = x | std::uint64_t{y} << 16 | std::uint64_t{z} << 32;
        batch.rawX[medians] = ValueAt(x);
        batch.rawY[medians] = ValueAt(y);
        batch.rawZ[medians] = ValueAt(z);
        medians += places != last;
        last = places;
        batch.timeNs[samples] = ring[(j - half) & mask].timeNs;
        batch.median[samples] = static_cast<std::uint32_t>(medians - 1);
        ++samples;
      }
    }
    cursors_ = {cx, cy, cz};
    windowStart_ += j - length_;
    length_ = j;
    if constexpr (kSetAside) {
      ToG(batch.rawX.data(), batch.x.data(), batch.medians, medians, 0);
      ToG(batch.rawY.data(), batch.y.data(), batch.medians, medians, 1);
      ToG(batch.rawZ.data(), batch.z.data(), batch.medians, medians, 2);
      JudgeRun(samples - batch.samples, medians - batch.medians);
    }
    batch.samples = samples;
    batch.medians = medians;
    if (medians > 0) {
      lastMiddles_ = {OnePlace(last & 0xFFFF), OnePlace(last >> 16 & 0xFFFF), OnePlace(last >> 32 & 0xFFFF)};
    }
  }

  // Calibration::ToG, the same operations in the same order, over a run of
  // values that the vector lanes take two or more at a time.
  void ToG(const std::int32_t* raw, double* g, std::size_t from, std::size_t to, int axis) const {
    const double offset = calibration_.offset[axis], scale = calibration_.scale[axis];
    for (std::size_t m = from; m < to; ++m) g[m] = (static_cast<double>(raw[m]) - offset) / scale;
  }

  // The window's first sample leaves it.
  void Drop() {
    const std::size_t j = windowStart_++;
    for (std::size_t a = 0; a < 3; ++a) Histogram(a).Remove(RingPlace(a, j), cursors_[a]);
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
    const CountHistogram histogram = Histogram(axis);
    Cursor& cursor = cursors_[axis];
    if (held % 2 == 1) return OnePlace(histogram.Select(held / 2, cursor));
    const std::uint32_t lower = histogram.Select(held / 2 - 1, cursor);
    return lower | histogram.Select(held / 2, cursor) << 16;
  }

  // A window cut at the stretch's start or end, of any size. Its medians
  // are set aside with its time, once for a run of samples whose middles
  // are the same; their angles are worked out a batch at a time.
  void Emit(std::size_t centre) {
    const std::uint64_t index = stretchBegin_ + centre;
    if (index < coreBegin_ || index >= coreEnd_) return;
    const auto held = static_cast<std::uint32_t>(length_ - windowStart_);
    const Middles middles{Middle(0, held), Middle(1, held), Middle(2, held)};
    Batch& batch = *batch_;
    if (batch.medians == 0 || middles != lastMiddles_) {
      const std::size_t m = batch.medians++;
      batch.x[m] = MedianG(0, middles[0]);
      batch.y[m] = MedianG(1, middles[1]);
      batch.z[m] = MedianG(2, middles[2]);
      lastMiddles_ = middles;
    }
    batch.timeNs[batch.samples] = ring_[centre & ringMask_].timeNs;
    batch.median[batch.samples] = static_cast<std::uint32_t>(batch.medians - 1);
    if (++batch.samples == Batch::kCapacity) Flush();
  }

  double MedianG(int axis, std::uint32_t middles) const {
    const std::int16_t lower = ValueAt(middles & 0xFFFF), upper = ValueAt(middles >> 16);
    if (lower == upper) return calibration_.ToG(axis, lower);
    return (calibration_.ToG(axis, lower) + calibration_.ToG(axis, upper)) / 2;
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
    SumInOrder();
    batch.samples = 0;
    batch.medians = 0;
  }

  double AngleOf(double horizontal, double slope, double z) {
    // Straight up or down where the arm has no horizontal part.
    if (!(horizontal > 0)) return z > 0 ? 90.0 : z < 0 ? -90.0 : 0.0;
    // A wrist at rest keeps its medians, or goes back and forth between a
    // few, for many samples: a slope seen lately (to the bit) has the same
    // arc tangent, without working it out again.
    const auto bits = std::bit_cast<std::uint64_t>(slope);
    SlopeAngle& recent = recentAngles_[(bits * 0x9E37'79B9'7F4A'7C15u) >> (64 - kRecentAnglesBits)];
    if (recent.slopeBits != bits) recent = {bits, std::atan(slope) * kDegreesPerRadian};
    return recent.angle;
  }

  // The batch's angles summed into their epochs, one sample after another.
  // The open epoch's start, sum and count are held in locals, so that each
  // addition waits only for the one before and not for a store. A sample
  // outside the open epoch is found without a division, in unsigned
  // arithmetic that cannot overflow (a time before the start wraps round
  // to a large difference).
  void SumInOrder() {
    const Batch& batch = *batch_;
    std::size_t i = 0;
    // Until a range's first epoch closes, its angles are kept one by one.
    for (; i < batch.samples && epochs_.empty(); ++i) {
      const double angle = batch.angle[batch.median[i]];
      if (!open_ || OutsideOpenEpoch(batch.timeNs[i], current_.startNs)) Open(batch.timeNs[i]);
      current_.sum += angle;
      ++current_.samples;
      if (epochs_.empty()) current_.angles.push_back(angle);
    }
    if (i == batch.samples) return;
    std::int64_t startNs = current_.startNs;
    double sum = current_.sum;
    std::uint32_t count = current_.samples;
    for (; i < batch.samples; ++i) {
      const std::int64_t timeNs = batch.timeNs[i];
      if (OutsideOpenEpoch(timeNs, startNs)) [[unlikely]] {
        current_.sum = sum;
        current_.samples = count;
        Open(timeNs);
        startNs = current_.startNs;
        sum = 0;
        count = 0;
      }
      sum += batch.angle[batch.median[i]];
      ++count;
    }
    current_.sum = sum;
    current_.samples = count;
  }

  static bool OutsideOpenEpoch(std::int64_t timeNs, std::int64_t startNs) {
    return static_cast<std::uint64_t>(timeNs) - static_cast<std::uint64_t>(startNs) >=
           static_cast<std::uint64_t>(kAngleEpochNs);
  }

  // Closes the open epoch, if any, and opens the one that holds the time.
  void Open(std::int64_t timeNs) {
    if (open_) Close(epochs_.empty());
    current_.startNs = format::FloorDiv(timeNs, kAngleEpochNs) * kAngleEpochNs;
    current_.sum = 0;
    current_.samples = 0;
    current_.angles.clear();
    open_ = true;
  }

  // Only a range's first epoch keeps its angles, for the range before it to
  // go on summing.
  void Close(bool keepAngles) {
    epochs_.push_back(keepAngles ? current_ : PartialEpoch{current_.startNs, current_.sum, current_.samples, {}});
    open_ = false;
  }

  // A median's value in g is worked out only where it changes: no table of
  // every raw value to build for each range.
  Calibration calibration_;
  std::size_t half_, width_, ringMask_;
  std::uint64_t coreBegin_, coreEnd_;
  std::vector<std::uint32_t> counts_;  // each axis's counts by place, one axis after another
  std::vector<std::uint64_t> held_;    // and the bitmaps of places held
  std::array<Cursor, 3> cursors_;
  bool amongHeld_ = false;  // see JudgeRun
  struct Slot {  // a sample of the window: its time and its three places
    std::int64_t timeNs;
    std::array<std::uint16_t, 3> places;
  };
  std::vector<Slot> ring_;
  static constexpr std::size_t kFirstRing = 4096;
  std::uint64_t stretchBegin_ = 0;
  std::size_t length_ = 0;       // samples of the stretch pushed
  std::size_t windowStart_ = 0;  // the first of them still in the window
  struct Batch {
    static constexpr std::size_t kCapacity = 1024;
    std::size_t samples = 0, medians = 0;
    std::array<std::int64_t, kCapacity> timeNs;
    std::array<std::uint32_t, kCapacity> median;  // each sample's medians, by their place in x, y, z
    std::array<std::int32_t, kCapacity> rawX, rawY, rawZ;  // the raw values of medians slid
    std::array<double, kCapacity> x, y, z, horizontal, slope, angle;
  };
  std::unique_ptr<Batch> batch_ = std::make_unique<Batch>();  // too large for a thread's stack
  Middles lastMiddles_{};  // those of the batch's last medians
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

std::size_t AngleMedianHalfWindow(std::int64_t samplePeriodNs) {
  // Samples less than a nanosecond apart (a record interval under 10 ns)
  // are taken as a nanosecond apart, the finest step their times make.
  const std::int64_t period = std::max<std::int64_t>(samplePeriodNs, 1);
  const auto half = static_cast<std::uint64_t>((kAngleMedianWindowNs / 2 + period / 2) / period);
  // A window's width, 2 × half + 1, is counted in a size_t.
  return static_cast<std::size_t>(std::min<std::uint64_t>(half, (std::numeric_limits<std::size_t>::max() - 1) / 2));
}


AngleStream::AngleStream(const Calibration& calibration, std::size_t half, std::uint64_t coreBegin,
                         std::uint64_t coreEnd)
    : impl_(std::make_unique<Impl>(calibration, half, coreBegin, coreEnd)) {}

AngleStream::~AngleStream() = default;

void AngleStream::Add(const SampleBlock& block) { impl_->Add(block); }

std::vector<PartialEpoch> AngleStream::Finish() { return impl_->Finish(); }

}  // namespace varnstead::analysis
