// Built while the library has no plain exports yet: the ConvertData rows are
// left out of the table.
#include "conversion_measurements.hpp"

namespace varnstead::bench {

std::optional<Measurement> ConvertDataMeasurement(const BenchLog& /*log*/,
                                                  const CompactSettings& /*settings*/,
                                                  char /*mode*/) {
  return std::nullopt;
}

}  // namespace varnstead::bench
