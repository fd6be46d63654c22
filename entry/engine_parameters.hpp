// The parameter store: the four numbers a host sets once with SetParameters
// and every ConvertData then converts with. A host that calls
// Engine::PrepareData passes its own values and never meets the store.
#ifndef VARNSTEAD_ENTRY_ENGINE_PARAMETERS_HPP
#define VARNSTEAD_ENTRY_ENGINE_PARAMETERS_HPP

#include <cstdint>

namespace varnstead::entry {

struct EngineParameters {
  double sampleOffset;          // taken from every raw axis value
  double sampleScale;           // then divides it
  std::int32_t pathLimit;       // path measure ceiling, in normalised path lengths
  std::int32_t pathResolution;  // path-measure units per normalised path length
};

// The one store of the process, zero at load, written only by SetParameters
// and read only by ConvertData. It is read and written as a whole, so a
// conversion on one thread never sees half of what another thread set.
EngineParameters ReadEngineParameters() noexcept;
void WriteEngineParameters(const EngineParameters& parameters) noexcept;

}  // namespace varnstead::entry

#endif  // VARNSTEAD_ENTRY_ENGINE_PARAMETERS_HPP
