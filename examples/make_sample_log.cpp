// Writes a raw log of generated records: the bundled sample, or larger logs
// for benchmarks and experiments.
//   make-sample-log OUT [RECORDS [PARTIAL_BYTES [START_SECONDS [SEED]]]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generator/raw_log_generator.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 6) {
    std::fprintf(stderr, "usage: make-sample-log OUT [RECORDS [PARTIAL_BYTES [START_SECONDS [SEED]]]]\n");
    return 64;
  }
  varnstead::samples::SampleLogShape shape;
  if (argc > 2) shape.wholeRecords = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc > 3) shape.partialBytes = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) % 160;
  if (argc > 4) shape.startTime = std::strtoll(argv[4], nullptr, 10);
  if (argc > 5) shape.seed = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10));
  if (!varnstead::samples::WriteSampleLog(argv[1], shape)) {
    std::fprintf(stderr, "make-sample-log: %s: cannot write\n", argv[1]);
    return 73;
  }
  return 0;
}
