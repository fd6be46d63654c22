// ConvertData at "c" through the plain exports, the automation array
// hand-over included, with the parameter store set as a host would set it.
#include "conversion_measurements.hpp"
#include "varnstead/engine.h"

namespace varnstead::bench {

std::optional<Measurement> ConvertCompactMeasurement(const BenchLog& log,
                                                     const CompactSettings& settings) {
  return Measurement{"ConvertData \"c\"",
                     [settings](Keeper&) {
                       SetParameters(settings.sampleOffset, settings.sampleScale,
                                     settings.pathLimit, settings.pathResolution);
                     },
                     [log](Keeper&) -> std::uint64_t {
                       // The array is the host's now; the child ends without releasing it.
                       SAFEARRAY* array = ConvertData(log.path.c_str(), "", 'c',
                                                      static_cast<std::int32_t>(log.startTime));
                       return array != nullptr ? CompactResultBytes(log) : 0;
                     }};
}

}  // namespace varnstead::bench
