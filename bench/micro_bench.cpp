// Per-record costs: the full record build alone, whole small conversions at
// both levels (per record), and the broken-down UTC conversion that every
// compact record's time goes through.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "conversion/full_record.hpp"
#include "generator/raw_log_generator.hpp"
#include "format/utc_time.hpp"
#include "varnstead/engine.hpp"

namespace {

using namespace varnstead;

constexpr std::uint32_t kSmallLogRecords = 16'384;  // 2.5 MiB: stays in the page cache

// A small log in the temporary folder, made once for the whole run.
const std::string& SmallLogPath() {
  static const std::string path = [] {
    const std::string where =
        (std::filesystem::temp_directory_path() / "varnstead-microbench.raw").string();
    samples::SampleLogShape shape;
    shape.wholeRecords = kSmallLogRecords;
    if (!samples::WriteSampleLog(where, shape))
      std::fprintf(stderr, "cannot write %s\n", where.c_str());
    return where;
  }();
  return path;
}

void FullRecordBuild(benchmark::State& state) {
  std::array<std::uint8_t, samples::kLogRecordSize> record{};
  samples::MakeLogRecord(samples::SampleLogShape{}, 7, record);
  std::array<std::uint8_t, format::kFullRecordSize> full{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(record.data());
    conversion::BuildFullRecord(record, full);
    benchmark::DoNotOptimize(full.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FullRecordBuild);

void SmallLogConversion(benchmark::State& state) {
  const auto level = static_cast<Varnstead::DataLevel>(state.range(0));
  const std::string& path = SmallLogPath();
  for (auto _ : state) {
    std::vector<std::uint8_t> result =
        Varnstead::Engine::PrepareData(path, "", level, 0.0, 4096.0, 1'400'000'000, 100'000, 100.0);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * kSmallLogRecords);
}
BENCHMARK(SmallLogConversion)->ArgName("level")->Arg(1)->Arg(2);

void UtcConversion(benchmark::State& state) {
  format::BrokenDownUtc time{115, 5, 1, 8, 0, 0};
  for (auto _ : state) {
    time.second = (time.second + 1) % 60;
    benchmark::DoNotOptimize(format::UtcToSeconds(time));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UtcConversion);

}  // namespace

BENCHMARK_MAIN();
