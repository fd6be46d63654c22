// The arm's angle per sample: AngleStream over an hour of 100 Hz samples in
// memory (rolling medians, angles, 5 s sums), beside a plain pass that sums
// the same samples, the least any reading of them costs. Three kinds of
// samples: a wrist at rest (postures held for many minutes, the sensor's
// noise and now and then a twitch), a wrist moving through a day (swings of
// a second or two over a slowly turning posture) and the benchmark log's own
// samples (wide triangle waves with noise, where every median moves). Both
// carry "Angle" in their names, so that --benchmark_filter=Angle prints the
// yardstick beside the stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/epochs/angle_stream.hpp"
#include "analysis/epochs/arm_angle.hpp"
#include "format/raw_log.hpp"
#include "generator/raw_log_generator.hpp"

namespace {

using namespace varnstead;

constexpr std::int64_t kPeriodNs = 10'000'000;  // 100 Hz
constexpr std::size_t kHour = 360'000;          // samples
constexpr std::size_t kBlock = 1 << 16;         // samples a block, as the reader delivers them
constexpr double kCountsPerG = 4096;

struct Samples {
  std::vector<std::int64_t> timeNs;
  std::vector<std::int16_t> x, y, z;

  void Append(double gx, double gy, double gz) {
    timeNs.push_back(1'433'145'600'000'000'000 + static_cast<std::int64_t>(timeNs.size()) * kPeriodNs);
    x.push_back(Counts(gx));
    y.push_back(Counts(gy));
    z.push_back(Counts(gz));
  }
  static std::int16_t Counts(double g) {
    return static_cast<std::int16_t>(std::lround(std::clamp(g * kCountsPerG, -32768.0, 32767.0)));
  }
};

// A small deterministic noise source, the same on every run.
class Noise {
 public:
  // Roughly normal, of the given standard deviation (a sum of four uniforms).
  double Next(double sd) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += Uniform() - 0.5;
    return sum * sd * std::numbers::sqrt3;
  }
  double Uniform() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state_ >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t state_ = 0x853c49e6748fea9bu;
};

// Postures held for 15 to 80 minutes, 3 mg of noise, a 1 s twitch every few
// minutes.
Samples AtRest() {
  Samples samples;
  Noise noise;
  double pitch = 0.3, roll = 1.2;
  std::size_t postureLeft = 0, nextTwitch = 20'000;
  for (std::size_t i = 0; i < kHour; ++i) {
    if (postureLeft-- == 0) {
      pitch = (noise.Uniform() - 0.5) * 2.5;
      roll = (noise.Uniform() - 0.5) * 6;
      postureLeft = static_cast<std::size_t>((15 + 65 * noise.Uniform()) * 60 * 100);
    }
    const bool twitch = i >= nextTwitch && i < nextTwitch + 100;
    if (i == nextTwitch + 100) nextTwitch += static_cast<std::size_t>((2 + 4 * noise.Uniform()) * 60 * 100);
    const double jolt = twitch ? 0.15 * std::sin(static_cast<double>(i - nextTwitch) * 0.6) : 0.0;
    samples.Append(std::cos(pitch) * std::cos(roll) + noise.Next(0.003) + jolt,
                   std::cos(pitch) * std::sin(roll) + noise.Next(0.003),
                   std::sin(pitch) + noise.Next(0.003) + jolt);
  }
  return samples;
}

// Swings of 0.8 to 2 Hz and up to 0.6 g over a posture that turns over a few
// minutes, 10 mg of noise.
Samples Moving() {
  Samples samples;
  Noise noise;
  double frequency = 1.2, amplitude = 0.4;
  for (std::size_t i = 0; i < kHour; ++i) {
    const double t = static_cast<double>(i) / 100;
    if (i % 1000 == 0) {
      frequency = 0.8 + 1.2 * noise.Uniform();
      amplitude = 0.6 * noise.Uniform();
    }
    const double pitch = 0.8 * std::sin(t / 97), roll = 2 * std::sin(t / 213);
    const double swing = amplitude * std::sin(2 * std::numbers::pi * frequency * t);
    samples.Append(std::cos(pitch) * std::cos(roll) + swing + noise.Next(0.01),
                   std::cos(pitch) * std::sin(roll) + 0.5 * swing + noise.Next(0.01),
                   std::sin(pitch) - 0.3 * swing + noise.Next(0.01));
  }
  return samples;
}

// The samples of the benchmark's generated logs.
Samples OfTheBenchmarkLog() {
  Samples samples;
  samples::SampleLogShape shape;
  std::array<std::uint8_t, samples::kLogRecordSize> record{};
  const auto at = [&](std::uint32_t s, std::uint32_t axis) {
    const std::size_t offset = format::SampleOffset(s) + 2 * axis;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(record[offset] | record[offset + 1] << 8));
  };
  for (std::uint32_t r = 0; samples.timeNs.size() < kHour; ++r) {
    samples::MakeLogRecord(shape, r, record);
    for (std::uint32_t s = 0; s < format::kSamplesPerRecord; ++s) {
      samples.Append(0, 0, 0);
      samples.x.back() = at(s, 0);
      samples.y.back() = at(s, 1);
      samples.z.back() = at(s, 2);
    }
  }
  return samples;
}

const Samples& SamplesOfKind(std::int64_t kind) {
  static const std::array<Samples, 3> all{AtRest(), Moving(), OfTheBenchmarkLog()};
  return all[static_cast<std::size_t>(kind)];
}

template <typename OnBlock>
void InBlocks(const Samples& samples, OnBlock&& onBlock) {
  for (std::size_t first = 0; first < samples.timeNs.size(); first += kBlock) {
    const std::size_t size = std::min(kBlock, samples.timeNs.size() - first);
    analysis::SampleBlock block;
    block.timeNs = {samples.timeNs.data() + first, size};
    block.x = {samples.x.data() + first, size};
    block.y = {samples.y.data() + first, size};
    block.z = {samples.z.data() + first, size};
    block.firstIndex = first;
    onBlock(block);
  }
}

void PerSample(benchmark::State& state, std::size_t samples) {
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(samples),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void AngleStreamPerSample(benchmark::State& state) {
  const Samples& samples = SamplesOfKind(state.range(0));
  const analysis::Calibration calibration{{3.5, -7.25, 12.0}, {4101.0, 4089.5, 4093.0}};
  const analysis::AngleMedianWindow window = analysis::AngleMedianWindowAt(kPeriodNs);
  for (auto _ : state) {
    analysis::AngleStream stream(calibration, window, 0, std::numeric_limits<std::uint64_t>::max());
    InBlocks(samples, [&](const analysis::SampleBlock& block) { stream.Add(block); });
    std::vector<analysis::PartialEpoch> epochs = stream.Finish();
    benchmark::DoNotOptimize(epochs.data());
  }
  PerSample(state, samples.timeNs.size());
}
BENCHMARK(AngleStreamPerSample)->ArgName("rest_moving_benchlog")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The yardstick: every sample's time and three counts read once and summed.
void AnglePlainPassPerSample(benchmark::State& state) {
  const Samples& samples = SamplesOfKind(state.range(0));
  for (auto _ : state) {
    std::int64_t sum = 0;
    InBlocks(samples, [&](const analysis::SampleBlock& block) {
      for (std::size_t i = 0; i < block.Size(); ++i) sum += block.timeNs[i] + block.x[i] + block.y[i] + block.z[i];
    });
    benchmark::DoNotOptimize(sum);
  }
  PerSample(state, samples.timeNs.size());
}
BENCHMARK(AnglePlainPassPerSample)->ArgName("rest_moving_benchlog")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
