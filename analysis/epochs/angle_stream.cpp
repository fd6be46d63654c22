#include "analysis/epochs/angle_stream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "analysis/epochs/arm_angle.hpp"
#include "format/utc_time.hpp"

namespace varnstead::analysis {
namespace {

// The widest window AngleMedianWindowAt makes: 5 s of medians a step apart,
// a step being at least a tenth of a second but at 10 to 20 Hz.
constexpr std::size_t kWidestWindow = 101;
// Eight values compared and moved at a time, lane by lane (one SSE2
// instruction; plain operations where there is none).
using Lanes = std::int16_t __attribute__((vector_size(8 * sizeof(std::int16_t))));
constexpr std::size_t kLanes = 8;
constexpr std::size_t kSlots = (kWidestWindow + kLanes - 1) / kLanes * kLanes;
// The slots above a window's values hold the greatest value, which no value
// is above.
constexpr std::int16_t kAboveAll = 32'767;

// A value's place: its 16 bits read unsigned, offset to keep the order.
std::uint32_t PlaceOf(std::int16_t value) { return static_cast<std::uint32_t>(value + 32'768); }
std::int16_t ValueAt(std::uint32_t place) { return static_cast<std::int16_t>(static_cast<std::int32_t>(place) - 32'768); }
std::uint32_t OnePlace(std::int16_t value) { return PlaceOf(value) | PlaceOf(value) << 16; }

// The three axes' full windows of raw values in the order they came, and
// their medians, with how many values lie below each median and how many
// equal it. When one value leaves and one enters, those counts follow
// from the two values alone; only where a median moves (to the next value
// held below or above it, as the counts tell) is its window read, eight
// values at a time, for that value and how often it is held. The values
// are raw counts: g is an affine map of them, so their medians are the
// medians in g.
class FullWindows {
 public:
  using Values = std::array<std::int16_t, 3>;

  FullWindows() {
    for (auto& axis : slots_) axis.fill(kAboveAll);
  }

  // The windows' values, width of them (odd, at most kWidestWindow), oldest
  // first, and the medians they have.
  void Fill(const std::array<std::array<std::int16_t, kWidestWindow>, 3>& values, std::size_t width,
            const Values& medians) {
    width_ = width;
    lanes_ = (width + kLanes - 1) / kLanes * kLanes;
    medians_ = medians;
    for (std::size_t a = 0; a < 3; ++a) {
      std::copy(values[a].begin(), values[a].begin() + static_cast<std::ptrdiff_t>(width), slots_[a].begin());
      std::fill(slots_[a].begin() + static_cast<std::ptrdiff_t>(width), slots_[a].end(), kAboveAll);
      below_[a] = static_cast<std::size_t>(std::count_if(values[a].begin(), values[a].begin() + static_cast<std::ptrdiff_t>(width),
                                                          [&](std::int16_t v) { return v < medians[a]; }));
      equal_[a] = Held(a, medians[a]);
    }
  }

  // The values at `slot` (the oldest) leave and `in` take their slot: a
  // whole lane is written, so that later loads of it take it from the
  // store at once (a load of a lane cannot take one value's store).
  const Values& Slide(std::size_t slot, const Values& in) {
    const std::size_t lane = slot / kLanes * kLanes;
    const Lanes at = kIndex == static_cast<std::int16_t>(slot % kLanes);
    const std::size_t half = width_ / 2;
    for (std::size_t a = 0; a < 3; ++a) {
      const std::int16_t out = slots_[a][slot], median = medians_[a];
      const Lanes values = (Load(slots_[a].data() + lane) & ~at) | ((Lanes{} + in[a]) & at);
      std::memcpy(slots_[a].data() + lane, &values, sizeof values);
      below_[a] = below_[a] + (in[a] < median) - (out < median);
      equal_[a] = equal_[a] + (in[a] == median) - (out == median);
      if (below_[a] > half) {
        // One more than half below: the greatest of them is the median.
        medians_[a] = NextBelow(a, median);
        equal_[a] = Held(a, medians_[a]);
        below_[a] -= equal_[a];
      } else if (below_[a] + equal_[a] <= half) {
        medians_[a] = NextAbove(a, median);
        below_[a] += equal_[a];
        equal_[a] = Held(a, medians_[a]);
      }
    }
    return medians_;
  }

 private:
  static Lanes Load(const std::int16_t* at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
  }
  static Lanes Max(Lanes a, Lanes b) { return a > b ? a : b; }
  static Lanes Min(Lanes a, Lanes b) { return a < b ? a : b; }

  // The greatest value held below `value` (one is, when it is asked for).
  std::int16_t NextBelow(std::size_t axis, std::int16_t value) const {
    Lanes best = Lanes{} - 32'767 - 1;
    for (std::size_t k = 0; k < lanes_; k += kLanes) {
      const Lanes held = Load(slots_[axis].data() + k);
      const Lanes below = held < value;
      best = Max(best, (held & below) | (best & ~below));
    }
    best = Max(best, __builtin_shufflevector(best, best, 4, 5, 6, 7, 0, 1, 2, 3));
    best = Max(best, __builtin_shufflevector(best, best, 2, 3, 0, 1, 6, 7, 4, 5));
    return Max(best, __builtin_shufflevector(best, best, 1, 0, 3, 2, 5, 4, 7, 6))[0];
  }

  // The least value held above `value` (one is, when it is asked for; the
  // slots above the window, the greatest value, change nothing).
  std::int16_t NextAbove(std::size_t axis, std::int16_t value) const {
    Lanes best = Lanes{} + kAboveAll;
    for (std::size_t k = 0; k < lanes_; k += kLanes) {
      const Lanes held = Load(slots_[axis].data() + k);
      const Lanes above = held > value;
      best = Min(best, (held & above) | (best & ~above));
    }
    best = Min(best, __builtin_shufflevector(best, best, 4, 5, 6, 7, 0, 1, 2, 3));
    best = Min(best, __builtin_shufflevector(best, best, 2, 3, 0, 1, 6, 7, 4, 5));
    return Min(best, __builtin_shufflevector(best, best, 1, 0, 3, 2, 5, 4, 7, 6))[0];
  }

  // How often the window holds `value`: the lanes' counts (a comparison
  // true is -1) added across them; the slots above the window hold the
  // greatest value, and are not counted.
  std::size_t Held(std::size_t axis, std::int16_t value) const {
    Lanes counts{};
    for (std::size_t k = 0; k < lanes_; k += kLanes) counts -= Load(slots_[axis].data() + k) == value;
    counts += __builtin_shufflevector(counts, counts, 4, 5, 6, 7, 0, 1, 2, 3);
    counts += __builtin_shufflevector(counts, counts, 2, 3, 0, 1, 6, 7, 4, 5);
    counts += __builtin_shufflevector(counts, counts, 1, 0, 3, 2, 5, 4, 7, 6);
    const auto held = static_cast<std::size_t>(counts[0]);
    return value == kAboveAll ? held - (lanes_ - width_) : held;
  }

  static constexpr Lanes kIndex = {0, 1, 2, 3, 4, 5, 6, 7};

  alignas(sizeof(Lanes)) std::array<std::array<std::int16_t, kSlots>, 3> slots_;
  std::size_t width_ = 1, lanes_ = kLanes;
  Values medians_{};
  std::array<std::size_t, 3> below_{}, equal_{};  // of each median, among the window's values
};

// The middle value, or the two middle values, of `count` values (which it
// reorders), as the lower | the upper << 16 of their places: for a window
// cut at a stretch's end, or one still growing at its start.
std::uint32_t MiddlesOf(std::int16_t* values, std::size_t count) {
  std::int16_t* middle = values + count / 2;
  std::nth_element(values, middle, values + count);
  const std::uint32_t upper = PlaceOf(*middle);
  if (count % 2 == 1) return upper | upper << 16;
  return PlaceOf(*std::max_element(values, middle)) | upper << 16;
}

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// Samples worked through at a time: their runs found, then their medians.
constexpr std::size_t kChunk = 4096;

}  // namespace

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
    // The first sample's median found by a division, the next ones' by
    // counting on; samples before the stream's first median take it, as
    // the nearest.
    const std::uint64_t sinceOrigin = block.firstIndex + i - origin_;
    std::uint64_t group = std::max(sinceOrigin / step_, firstMedian_);
    auto groupStop = static_cast<std::size_t>(std::min<std::uint64_t>(stop, i + ((group + 1) * step_ - sinceOrigin)));
    for (; i < stop; ++group, groupStop = static_cast<std::size_t>(std::min<std::uint64_t>(stop, i + step_))) {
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
    if (piecesTaken_ < pieces_.size()) {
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
    if (full_) {
      ++windowStart_;
      medians_ = windows_.Slide(slot_, in);
      slot_ = slot_ + 1 == width_ ? 0 : slot_ + 1;
    } else if (j + 1 - windowStart_ == width_) {
      FillWindows();
    }
    if (j >= nextMedian_ + half_) Emit(nextMedian_++);
  }

  // The first full window of a stretch: its values, oldest first, and
  // their medians.
  void FillWindows() {
    std::array<std::array<std::int16_t, kWidestWindow>, 3> values;
    for (std::size_t a = 0; a < 3; ++a) {
      for (std::size_t k = 0; k < width_; ++k) values[a][k] = ring_[(windowStart_ + k) & ringMask_][a];
      std::array<std::int16_t, kWidestWindow> sorted = values[a];
      medians_[a] = ValueAt(MiddlesOf(sorted.data(), width_) & 0xFFFF);
    }
    windows_.Fill(values, width_, medians_);
    slot_ = 0;
    full_ = true;
  }

  // The middles of each axis's window, full or cut.
  Middles WindowMiddles() const {
    if (full_) return {{OnePlace(medians_[0]), OnePlace(medians_[1]), OnePlace(medians_[2])}};
    Middles middles{};
    const auto count = static_cast<std::size_t>(pushed_ - windowStart_);
    for (std::size_t a = 0; a < 3; ++a) {
      std::array<std::int16_t, kWidestWindow> values;
      for (std::size_t k = 0; k < count; ++k) values[k] = ring_[(windowStart_ + k) & ringMask_][a];
      middles.axes[a] = MiddlesOf(values.data(), count);
    }
    return middles;
  }

  // The stretch's last medians, with their windows cut at its end.
  void EndStretch() {
    if (!inStretch_) return;
    full_ = false;
    for (std::uint64_t m = nextMedian_; m < pushed_; ++m) {
      windowStart_ = std::max(windowStart_, m > half_ ? m - half_ : 0);
      Emit(m);
    }
    Flush();
    // Only a stream fed less than a step of a stretch it did not see begin
    // has samples without a median; they are not the core's samples of any
    // reading (ranges take the samples their medians reach around them).
    pieces_.clear();
    piecesTaken_ = 0;
    nextMedian_ = pushed_;
    inStretch_ = false;
  }

  // The median at place m of the stretch, for the core's samples that take
  // it, set aside with them; a run of medians the same shares one angle.
  void Emit(std::uint64_t m) {
    if (piecesTaken_ == pieces_.size() || pieces_[piecesTaken_].group > m) return;
    const Middles middles = WindowMiddles();
    MedianBatch& batch = *batch_;
    if (batch.medians == 0 || middles != batch.middles[batch.medians - 1]) batch.middles[batch.medians++] = middles;
    while (piecesTaken_ < pieces_.size() && pieces_[piecesTaken_].group <= m) ++piecesTaken_;
    batch.entries[batch.size++] = {origin_ + m * step_, static_cast<std::uint32_t>(batch.medians - 1), piecesTaken_};
    if (batch.size == MedianBatch::kCapacity) Flush();
  }

  // The angles of the batch's medians, then their samples summed in order.
  // The divisions and square roots come first, in a loop of their own whose
  // medians do not wait for one another, so that they overlap; the arc
  // tangents follow, each rounded as one sample's own would be.
  void Flush() {
    MedianBatch& batch = *batch_;
    for (std::size_t k = 0; k < batch.medians; ++k) {
      const std::array<std::uint32_t, 3>& axes = batch.middles[k].axes;
      // A median's value in g is worked out where that axis's median changed.
      for (std::size_t a = 0; a < 3; ++a) {
        if (axes[a] != lastPlaces_[a]) lastG_[a] = MedianG(static_cast<int>(a), lastPlaces_[a] = axes[a]);
      }
      const double x = lastG_[0], y = lastG_[1], z = lastG_[2];
      batch.horizontal[k] = std::sqrt(x * x + y * y);
      batch.z[k] = z;
      batch.slope[k] = z / batch.horizontal[k];  // not used where horizontal is 0
    }
    for (std::size_t k = 0; k < batch.medians; ++k) batch.angle[k] = AngleOf(batch.horizontal[k], batch.slope[k], batch.z[k]);
    std::size_t piece = 0;
    for (std::size_t e = 0; e < batch.size; ++e) {
      const Entry& entry = batch.entries[e];
      const double angle = batch.angle[entry.median];
      for (; piece < entry.piecesEnd; ++piece) Sum(pieces_[piece], {entry.firstSample, angle, pieces_[piece].samples});
    }
    pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(piece));
    piecesTaken_ -= piece;
    batch.size = 0;
    batch.medians = 0;
  }

  void Sum(const Piece& piece, const AngleRun& run) {
    if (!open_ || current_.startNs != piece.epochStartNs) Open(piece.epochStartNs);
    current_.Add(run);
    if (!epochs_.empty()) return;
    if (!current_.runs.empty() && current_.runs.back().firstSample == run.firstSample) {
      current_.runs.back().samples += run.samples;
    } else {
      current_.runs.push_back(run);
    }
  }

  // Where the two middles are the same value, their mean is its g exactly.
  double MedianG(int axis, std::uint32_t middles) const {
    const std::int16_t lower = ValueAt(middles & 0xFFFF);
    const std::int16_t upper = ValueAt(middles >> 16);
    return (calibration_.ToG(axis, lower) + calibration_.ToG(axis, upper)) / 2;
  }

  double AngleOf(double horizontal, double slope, double z) {
    // Straight up or down where the arm has no horizontal part.
    if (!(horizontal > 0)) return z > 0 ? 90.0 : z < 0 ? -90.0 : 0.0;
    // A wrist at rest goes back and forth between a few medians: a slope
    // seen lately (to the bit) has the same arc tangent, without working it
    // out again.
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
  bool full_ = false;       // whether the windows hold a full width
  std::size_t slot_ = 0;    // of the oldest value in a full window
  FullWindows windows_;
  std::array<std::int16_t, 3> medians_{};  // of the full windows
  std::vector<std::array<std::int16_t, 3>> ring_;  // the medians' samples by place
  std::size_t ringMask_ = 0;
  std::vector<Piece> pieces_;
  std::size_t piecesTaken_ = 0;  // those before it have their medians in the batch
  bool pieceEpochOpen_ = false;
  std::int64_t pieceEpochNs_ = 0;  // the epoch of the last sample given a piece
  struct Entry {  // a median set aside: where it was taken, its value, its pieces' end
    std::uint64_t firstSample;
    std::uint32_t median;
    std::size_t piecesEnd;
  };
  struct MedianBatch {
    static constexpr std::size_t kCapacity = 256;
    std::size_t size = 0, medians = 0;
    std::array<Entry, kCapacity> entries;
    std::array<Middles, kCapacity> middles;  // the distinct medians, in order
    std::array<double, kCapacity> horizontal, slope, z, angle;
  };
  std::unique_ptr<MedianBatch> batch_ = std::make_unique<MedianBatch>();
  // The last middles met on each axis and their value in g; at first a
  // lower middle above the upper, which no window has.
  static constexpr std::uint32_t kNoMiddles = 0xFFFF;
  std::array<std::uint32_t, 3> lastPlaces_{kNoMiddles, kNoMiddles, kNoMiddles};
  std::array<double, 3> lastG_{};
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
