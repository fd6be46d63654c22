// The counts of one axis made the plain way, each step over a whole array
// as the paper lays them out: the yardstick of the streaming filters. The
// band-pass here is the direct form of its difference equation, started as
// if the first value had always been its input and the steady output its
// output, so that it shares no arithmetic with the library's transposed
// form beyond the published coefficients.
#ifndef VARNSTEAD_TESTS_ANALYSIS_COUNTS_COUNT_REFERENCE_HPP
#define VARNSTEAD_TESTS_ANALYSIS_COUNTS_COUNT_REFERENCE_HPP

#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

#include "analysis/counts/count_filters.hpp"

namespace varnstead::testing {

inline std::vector<double> ReferenceThirtyHz(const std::vector<double>& g, int rateHz) {
  const int common = std::gcd(rateHz, 30);
  const int up = 30 / common, down = rateHz / common;
  std::vector<double> raised(g.size() * static_cast<std::size_t>(up), 0.0);
  for (std::size_t i = 0; i < g.size(); ++i) raised[i * static_cast<std::size_t>(up)] = g[i] * up;
  if (up > 1 && !g.empty()) {
    const double a = std::numbers::pi / (std::numbers::pi + 2.0 * up);
    const double b = (std::numbers::pi - 2.0 * up) / (std::numbers::pi + 2.0 * up);
    // The ripple a constant input leaves, just before a sample.
    double before = 0, last = 0;
    for (int k = 0; k < 200 * up; ++k) {
      const double in = k % up == 0 ? up : 0.0;
      last = a * in + a * before - b * last;
      before = in;
    }
    double previousIn = before * g[0], previousOut = last * g[0];
    for (double& value : raised) {
      const double out = a * value + a * previousIn - b * previousOut;
      previousIn = value;
      value = previousOut = out;
    }
  }
  std::vector<double> thirty;
  for (std::size_t j = 0; j < raised.size(); j += static_cast<std::size_t>(down)) thirty.push_back(raised[j]);
  return thirty;
}

inline std::vector<std::int64_t> ReferenceTenHz(const std::vector<double>& g, int rateHz, double gain) {
  using C = analysis::CountConstants;
  std::vector<double> x = ReferenceThirtyHz(g, rateHz);
  for (double& value : x) value = std::nearbyint(value * 1000.0) / 1000.0;
  const std::size_t order = C::kBandPassB.size();
  std::vector<double> y(x.size());
  if (!x.empty()) {
    const double steady = std::accumulate(C::kBandPassB.begin(), C::kBandPassB.end(), 0.0) /
                          std::accumulate(C::kBandPassA.begin(), C::kBandPassA.end(), 0.0) * x[0];
    const auto in = [&](std::ptrdiff_t i) { return i < 0 ? x[0] : x[static_cast<std::size_t>(i)]; };
    const auto out = [&](std::ptrdiff_t i) { return i < 0 ? steady : y[static_cast<std::size_t>(i)]; };
    for (std::ptrdiff_t n = 0; n < static_cast<std::ptrdiff_t>(x.size()); ++n) {
      double sum = 0;
      for (std::size_t k = 0; k < order; ++k) sum += C::kBandPassB[k] * in(n - static_cast<std::ptrdiff_t>(k));
      for (std::size_t k = 1; k < order; ++k) sum -= C::kBandPassA[k] * out(n - static_cast<std::ptrdiff_t>(k));
      y[static_cast<std::size_t>(n)] = sum;
    }
  }
  std::vector<double> banded(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    double v = std::fabs(y[i] * gain);
    if (v < 4) v = 0;
    if (v > 128) v = 128;
    banded[i] = std::floor(v);
  }
  std::vector<std::int64_t> ten;
  for (std::size_t i = 0; i + 2 < banded.size(); i += 3) {
    ten.push_back(static_cast<std::int64_t>(std::floor((banded[i] + banded[i + 1] + banded[i + 2]) / 3)));
  }
  return ten;
}

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_ANALYSIS_COUNTS_COUNT_REFERENCE_HPP
