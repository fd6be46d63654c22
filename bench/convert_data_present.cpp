// ConvertData through the plain exports, the automation array hand-over
// included, with the parameter store set as a host would set it.
#include "conversion_measurements.hpp"
#include "varnstead/engine.h"

namespace varnstead::bench {

std::optional<Measurement> ConvertDataMeasurement(const BenchLog& log,
                                                  const CompactSettings& settings, char mode) {
  return Measurement{std::string("ConvertData \"") + mode + "\"",
                     [settings](Keeper&) {
                       SetParameters(settings.sampleOffset, settings.sampleScale,
                                     settings.pathLimit, settings.pathResolution);
                     },
                     [log, mode](Keeper&) -> std::uint64_t {
                       // The array is the host's now; the child ends without releasing it.
                       SAFEARRAY* array = ConvertData(log.path.c_str(), "", mode,
                                                      static_cast<std::int32_t>(log.startTime));
                       LONG upper = -1;
                       if (array == nullptr || FAILED(SafeArrayGetUBound(array, 1, &upper))) return 0;
                       return static_cast<std::uint64_t>(upper) + 1;
                     }};
}

}  // namespace varnstead::bench
