#include "analysis/epochs/epoch_lanes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysis/calibration/calibration.hpp"

namespace varnstead::analysis::lanes {
namespace {

// The same double, to the bit; a NaN matches any NaN, whose sign and
// payload even one path's compilations do not keep alike (the operands of
// a sum may be taken in either order).
void ExpectSameBits(double wide, double plain, const std::string& what) {
  if (std::isnan(wide) && std::isnan(plain)) return;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(wide), std::bit_cast<std::uint64_t>(plain))
      << what << ": " << wide << " beside the plain path's " << plain;
}

struct LanesCase {
  const char* name;
  Calibration calibration;
  std::int16_t low, high;  // raw values drawn from [low, high]
};

// Raw values of every kind: a wrist near 1 g, the whole 16-bit range, one
// value throughout (no spread at all), a negative scale (every zero a -0),
// and a scale so small that squares overflow and the spread is no number.
const LanesCase kLanesCases[] = {
    {"NearOneG", Calibration{{3.5, -7.25, 12.0}, {4096.0, 4100.5, 4093.0}}, 3900, 4300},
    {"WholeRange", Calibration::Uniform(0, 4096), -32768, 32767},
    {"OneValue", Calibration::Uniform(1.0, 3.0), 1, 1},
    {"NegativeScale", Calibration{{0.0, 0.0, 0.0}, {-1000.0, -1.0, -0.5}}, -2, 2},
    {"Overflowing", Calibration::Uniform(0.5, 1e-160), -32768, 32767},
};

class EpochLanesTest : public ::testing::TestWithParam<LanesCase> {
 protected:
  // Samples for runs of every length up to 41 at every offset from an odd
  // start, so that each path's tails and each pair's parity are met.
  void SetUp() override {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(GetParam().low, GetParam().high);
    for (auto& axis : raw_) {
      axis.resize(kSamples);
      for (auto& v : axis) v = static_cast<std::int16_t>(value(random));
    }
  }

  static constexpr std::size_t kSamples = 64;
  std::vector<std::int16_t> raw_[3];
};

TEST_P(EpochLanesTest, EveryPathGivesThePlainPathsBits) {
  const CountsToG units(GetParam().calibration);
  AxisUnits axisUnits{};
  for (int a = 0; a < 3; ++a) {
    axisUnits.table[a] = units.Table(a);
    axisUnits.offset[a] = GetParam().calibration.offset[static_cast<std::size_t>(a)];
    axisUnits.scale[a] = GetParam().calibration.scale[static_cast<std::size_t>(a)];
  }
  const EpochLanes& plain = LanesOf(LanePath::Plain);
  ASSERT_EQ(plain.path, LanePath::Plain);
  for (const LanePath path : AvailableLanePaths()) {
    const EpochLanes& wide = LanesOf(path);
    ASSERT_EQ(wide.path, path);
    for (std::size_t from : {0u, 1u, 3u}) {
      for (std::size_t count = 1; count <= 41; ++count) {
        const std::string where = std::string(LanePathName(path)) + ", " + std::to_string(count) + " samples from " +
                                  std::to_string(from);
        const std::int16_t* const raw[3] = {raw_[0].data() + from, raw_[1].data() + from, raw_[2].data() + from};
        std::vector<double> g[2][3], lengths[2];
        Sums sums[2] = {};
        const EpochLanes* both[2] = {&wide, &plain};
        // In two calls, the second going on from the first's place, as a
        // piece's samples come in blocks.
        const std::size_t split = count / 3;
        for (int p = 0; p < 2; ++p) {
          for (auto& axis : g[p]) axis.assign(count + 1, -1.0);  // the one past the end stays as it is
          lengths[p].assign(count + 1, -1.0);
          for (int second = 0; second < 2; ++second) {
            const std::size_t at = second ? split : 0, run = second ? count - split : split;
            const std::int16_t* const part[3] = {raw[0] + at, raw[1] + at, raw[2] + at};
            double* const out[3] = {g[p][0].data() + at, g[p][1].data() + at, g[p][2].data() + at};
            both[p]->samples(axisUnits, part, out, lengths[p].data() + at, run, at, sums[p]);
          }
        }
        for (std::size_t i = 0; i <= count; ++i) {
          for (std::size_t a = 0; a < 3; ++a) ExpectSameBits(g[0][a][i], g[1][a][i], where + ", g");
          ExpectSameBits(lengths[0][i], lengths[1][i], where + ", length");
        }
        const double* const values[3] = {g[1][0].data(), g[1][1].data(), g[1][2].data()};
        for (std::size_t lane = 0; lane < 2; ++lane) {
          for (std::size_t a = 0; a < 3; ++a) ExpectSameBits(sums[0].axis[a][lane], sums[1].axis[a][lane], where + ", sum");
          ExpectSameBits(sums[0].length[lane], sums[1].length[lane], where + ", length sum");
          ExpectSameBits(sums[0].excess[lane], sums[1].excess[lane], where + ", excess sum");
        }
        const double mean[3] = {values[0][0], values[1][count / 2], 0.25};
        // A mean length equal to the last sample's, and means above and
        // below every length, so that each sample's deviation, the last
        // one's of an odd run too, is zero, negative and positive in turn.
        const double last = lengths[1][count - 1];
        for (const double meanLength : {last, last + 1e6, last - 1e6}) {
          const std::string at = where + ", mean length " + std::to_string(meanLength);
          Spread spread[2];
          for (int p = 0; p < 2; ++p) both[p]->spread(values, lengths[1].data(), count, mean, meanLength, spread[p]);
          for (std::size_t a = 0; a < 3; ++a) {
            for (std::size_t lane = 0; lane < 2; ++lane) {
              ExpectSameBits(spread[0].squares[a][lane], spread[1].squares[a][lane], at + ", squares");
            }
            ExpectSameBits(spread[0].least[a], spread[1].least[a], at + ", least");
            ExpectSameBits(spread[0].greatest[a], spread[1].greatest[a], at + ", greatest");
          }
          for (std::size_t lane = 0; lane < 2; ++lane) {
            ExpectSameBits(spread[0].lengthDeviation[lane], spread[1].lengthDeviation[lane], at + ", deviation");
          }
        }
        if (HasFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, EpochLanesTest, ::testing::ValuesIn(kLanesCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The plain path against the definitions themselves, on a short run with
// a known answer: values 1, 2, 3, 4, 5 on x (g at a scale of 1), the first
// two in one call, the rest in the next.
TEST(EpochLanes, ThePlainPathSumsTheEvenAndTheOddSamplesApart) {
  const CountsToG units(Calibration::Counts());
  const AxisUnits axisUnits{{units.Table(0), units.Table(1), units.Table(2)}, {0, 0, 0}, {1, 1, 1}};
  const std::int16_t x[] = {1, 2, 3, 4, 5}, y[] = {0, 0, 0, 0, 0}, z[] = {-3, 0, 0, 0, 12};
  double gx[5], gy[5], gz[5], lengths[5];
  const EpochLanes& plain = LanesOf(LanePath::Plain);
  Sums sums{};
  for (const std::size_t at : {0, 2}) {
    const std::int16_t* const raw[3] = {x + at, y + at, z + at};
    double* const g[3] = {gx + at, gy + at, gz + at};
    plain.samples(axisUnits, raw, g, lengths + at, at == 0 ? 2 : 3, at, sums);
  }
  EXPECT_EQ(lengths[0], std::sqrt(10.0));
  EXPECT_EQ(lengths[4], 13.0);
  EXPECT_EQ(sums.axis[0][0], 1.0 + 3.0 + 5.0);
  EXPECT_EQ(sums.axis[0][1], 2.0 + 4.0);
  EXPECT_EQ(sums.excess[0], (std::sqrt(10.0) - 1.0) + 2.0 + 12.0);
  EXPECT_EQ(sums.excess[1], 1.0 + 3.0);
  const double* const values[3] = {gx, gy, gz};
  const double mean[3] = {3.0, 0.0, 1.8};
  Spread spread;
  plain.spread(values, lengths, 5, mean, 4.0, spread);
  EXPECT_EQ(spread.squares[0][0], 4.0 + 0.0 + 4.0);  // samples 1, 3, 5
  EXPECT_EQ(spread.squares[0][1], 1.0 + 1.0);        // samples 2 and 4
  EXPECT_EQ(spread.least[0], 1.0);
  EXPECT_EQ(spread.greatest[2], 12.0);
  EXPECT_EQ(spread.lengthDeviation[1], std::fabs(2.0 - 4.0) + std::fabs(4.0 - 4.0));
}

}  // namespace
}  // namespace varnstead::analysis::lanes
