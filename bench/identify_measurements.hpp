// The recording start scan on folders of many logs, beside the cost of
// listing such a folder (and, where every header is read, of opening and
// reading every header).
#ifndef VARNSTEAD_BENCH_IDENTIFY_MEASUREMENTS_HPP
#define VARNSTEAD_BENCH_IDENTIFY_MEASUREMENTS_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "measure.hpp"

namespace varnstead::bench {

struct IdentifyRow {
  Measurement measurement;
  bool isScan;             // a DetermineIdentifier call, whose result is checked
  std::uint64_t expected;  // the recording start a scan must find
};

std::vector<IdentifyRow> IdentifyMeasurements(const std::string& plausibleFolder,
                                              std::int64_t plausibleStart,
                                              const std::string& timelessFolder);

}  // namespace varnstead::bench

#endif  // VARNSTEAD_BENCH_IDENTIFY_MEASUREMENTS_HPP
