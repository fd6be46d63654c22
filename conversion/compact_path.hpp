// How many records the compact builder summarises at once: one at a time
// everywhere, four in the lanes of 256-bit vectors or eight in those of
// 512-bit vectors where the processor has them. Every path gives the same
// bytes; the processor is asked once, at run time, so one build serves
// every machine.
#ifndef VARNSTEAD_CONVERSION_COMPACT_PATH_HPP
#define VARNSTEAD_CONVERSION_COMPACT_PATH_HPP

#include <span>

namespace varnstead::conversion {

enum class CompactPath {
  OneRecord,    // the builder of every processor
  FourLanes,    // AVX2 with FMA
  EightLanes,   // AVX-512 F, BW, VL and DQ
};

const char* CompactPathName(CompactPath path) noexcept;

// The paths this build can run on this processor, slowest first: OneRecord
// always, the lanes only in a 64-bit x86 build on a processor that has them.
std::span<const CompactPath> AvailableCompactPaths() noexcept;

// The path of the builders made from now on: the fastest available, or the
// one a test, fuzzer or benchmark chose with ChooseCompactPath.
CompactPath ChosenCompactPath() noexcept;

// Makes later builders take path, or the fastest available below it when
// this processor cannot run it; returns the path they will take. For tests,
// fuzzers and benchmarks, which hold every path to the same bytes.
CompactPath ChooseCompactPath(CompactPath path) noexcept;

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_COMPACT_PATH_HPP
