// How ConvertData turns the parameter store and its own arguments into the
// arguments of Engine::PrepareData.
#ifndef VARNSTEAD_ENTRY_PREPARE_ARGUMENTS_HPP
#define VARNSTEAD_ENTRY_PREPARE_ARGUMENTS_HPP

#include <cstdint>

#include "entry/engine_parameters.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::entry {

// PrepareData's arguments other than the two paths.
struct PrepareArguments {
  Varnstead::DataLevel level;
  double sampleOffset;
  double sampleScale;
  std::int32_t timeBase;
  std::int32_t pathCeiling;
  double pathScale;
};

// Compact for the mode character 'c' alone; Full for every other, 'C' and
// NUL included.
Varnstead::DataLevel LevelForMode(char mode) noexcept;

// pathLimit * pathResolution as 32-bit two's complement: the low 32 bits of
// the exact product. The compact record reads them as an unsigned number, so
// every ceiling up to 2^32 - 1 can be asked for.
std::int32_t PathCeiling(std::int32_t pathLimit, std::int32_t pathResolution) noexcept;

PrepareArguments DerivePrepareArguments(const EngineParameters& store, char mode,
                                        std::int32_t timeBase) noexcept;

}  // namespace varnstead::entry

#endif  // VARNSTEAD_ENTRY_PREPARE_ARGUMENTS_HPP
