#include "entry/prepare_arguments.hpp"

namespace varnstead::entry {

Varnstead::DataLevel LevelForMode(char mode) noexcept {
  return mode == 'c' ? Varnstead::DataLevel::Compact : Varnstead::DataLevel::Full;
}

std::int32_t PathCeiling(std::int32_t pathLimit, std::int32_t pathResolution) noexcept {
  // Exact in 64 bits (at most 2^62 in magnitude); the narrowing keeps the low
  // 32 bits.
  const std::int64_t product = std::int64_t{pathLimit} * std::int64_t{pathResolution};
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(product));
}

PrepareArguments DerivePrepareArguments(const EngineParameters& store, char mode,
                                        std::int32_t timeBase) noexcept {
  return PrepareArguments{
      LevelForMode(mode),
      store.sampleOffset,
      store.sampleScale,
      timeBase,
      PathCeiling(store.pathLimit, store.pathResolution),
      static_cast<double>(store.pathResolution),  // exact for every 32-bit value
  };
}

}  // namespace varnstead::entry
