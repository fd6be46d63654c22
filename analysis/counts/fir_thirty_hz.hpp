// One stretch of samples at a rate the published counts do not define,
// brought to 30 Hz by a windowed-sinc interpolation (Lanczos, three lobes)
// at the samples' places in the stretch, the kernel widened by the rate
// over 30 Hz where the rate is higher, so that it also keeps what lies
// above 15 Hz out. Counts made from it are approximate, as from any
// resampling but the published one.
#ifndef VARNSTEAD_ANALYSIS_COUNTS_FIR_THIRTY_HZ_HPP
#define VARNSTEAD_ANALYSIS_COUNTS_FIR_THIRTY_HZ_HPP

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace varnstead::analysis {

class FirThirtyHz {
 public:
  // A 30 Hz value: the j-th of the stretch lies j / 30 s after its first sample.
  struct Value {
    std::uint64_t index;
    std::array<double, 4> values;  // lane 3 unused
  };

  explicit FirThirtyHz(double rateHz);

  // Takes the next sample of the stretch; the values whose taps have all
  // come go to out.
  void Add(const std::array<double, 3>& sample, std::vector<Value>& out);
  // The values still to come up to the stretch's last sample, the samples
  // beyond it taken as the last one.
  void Finish(std::vector<Value>& out);

 private:
  // The interpolated value at place `at` (in samples from the first).
  Value At(std::uint64_t index, double at) const;

  double rateHz_;
  double scale_;       // of the kernel: 1 up to 30 Hz, 30 / rate above
  double halfWidth_;   // in samples
  std::deque<std::array<double, 3>> held_;  // the samples from heldFrom_ on
  std::uint64_t heldFrom_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t next_ = 0;  // the next value to give
};

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COUNTS_FIR_THIRTY_HZ_HPP
