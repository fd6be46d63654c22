// Built while the library has no plain exports yet: the ConvertData row is
// left out of the table.
#include "conversion_measurements.hpp"

namespace varnstead::bench {

std::optional<Measurement> ConvertCompactMeasurement(const BenchLog& /*log*/,
                                                     const CompactSettings& /*settings*/) {
  return std::nullopt;
}

}  // namespace varnstead::bench
