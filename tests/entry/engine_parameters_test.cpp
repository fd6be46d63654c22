/*
 * Checks that the parameter store hands back exactly the bits written to it, and that a reader
 * racing with writers gets one complete set. All access goes through WriteEngineParameters and
 * ReadEngineParameters, which share one store, so the threaded test puts zeros back when it is
 * done.
 */
#include "entry/engine_parameters.hpp"

#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varnstead::entry {
namespace {

// Compares the doubles as bit patterns, because == would call 0.0 and -0.0 equal and a NaN
// different from itself.
bool SameBits(const EngineParameters& a, const EngineParameters& b) {
  return std::bit_cast<std::uint64_t>(a.sampleOffset) == std::bit_cast<std::uint64_t>(b.sampleOffset) &&
         std::bit_cast<std::uint64_t>(a.sampleScale) == std::bit_cast<std::uint64_t>(b.sampleScale) &&
         a.pathLimit == b.pathLimit && a.pathResolution == b.pathResolution;
}

TEST(EngineParameters, ReadGivesBackWhatWasWrittenToTheBit) {
  // A store that normalised its values would lose the sign of -0.0, the payload of the NaN or the
  // subnormal 5e-324.
  const EngineParameters cases[] = {
      {0.0, -0.0, 0, 0},
      {-1.25, 1e300, INT32_MIN, INT32_MAX},
      {std::bit_cast<double>(std::uint64_t{0x7FF8'0000'DEAD'BEEF}), 5e-324, -1, 1},
  };
  for (const EngineParameters& written : cases) {
    WriteEngineParameters(written);
    EXPECT_TRUE(SameBits(ReadEngineParameters(), written)) << written.pathLimit;
  }
}

// Two writers keep replacing the store with sets that differ in every bit
// of every word; readers beside them must always see one set whole.
TEST(EngineParameters, ReadersBesideWritersNeverSeeAMixOfTwoSets) {
  const EngineParameters first{std::bit_cast<double>(std::uint64_t{0x0123'4567'89AB'CDEF}),
                               std::bit_cast<double>(std::uint64_t{0x1111'2222'3333'4444}),
                               0x5555'5555, 0x3333'3333};
  const EngineParameters second{std::bit_cast<double>(~std::uint64_t{0x0123'4567'89AB'CDEF}),
                                std::bit_cast<double>(~std::uint64_t{0x1111'2222'3333'4444}),
                                ~0x5555'5555, ~0x3333'3333};
  // Fills the store before any thread starts; a reader could otherwise see older values, which
  // match neither set and would count as mixed.
  WriteEngineParameters(first);
  std::atomic<bool> reading{true};
  std::atomic<int> mixed{0};
  std::vector<std::thread> threads;
  for (const EngineParameters* set : {&first, &second}) {
    threads.emplace_back([set, &reading] {
      while (reading) WriteEngineParameters(*set);
    });
  }
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < 20'000; ++i) {
        const EngineParameters seen = ReadEngineParameters();
        if (!SameBits(seen, first) && !SameBits(seen, second)) ++mixed;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  // Must come before the writers are joined, since their loops end only when this flag is false.
  reading = false;
  for (std::thread& writer : threads) writer.join();
  EXPECT_EQ(mixed, 0);
  WriteEngineParameters({});
}

}  // namespace
}  // namespace varnstead::entry
