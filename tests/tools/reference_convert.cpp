// The conversion a host makes when it sets the four numbers and converts one
// log by mode character, written with the engine's public interface alone:
// the reference the tool's outputs are compared with.
//   reference-convert OUT LOG COMPANION MODE TIME_BASE OFFSET SCALE LIMIT RESOLUTION
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "varnstead/engine.hpp"

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr, "usage: reference-convert OUT LOG COMPANION MODE TIME_BASE OFFSET SCALE LIMIT RESOLUTION\n");
    return 64;
  }
  const Varnstead::DataLevel level = argv[4][0] == 'c' ? Varnstead::DataLevel::Compact : Varnstead::DataLevel::Full;
  const auto timeBase = static_cast<std::int32_t>(std::strtol(argv[5], nullptr, 10));
  const double offset = std::strtod(argv[6], nullptr);
  const double scale = std::strtod(argv[7], nullptr);
  const auto limit = static_cast<std::int32_t>(std::strtol(argv[8], nullptr, 10));
  const auto resolution = static_cast<std::int32_t>(std::strtol(argv[9], nullptr, 10));
  // The ceiling wraps in 32 bits, as the plain conversion export derives it.
  const auto ceiling = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::int64_t{limit} * resolution)));
  const std::vector<std::uint8_t> result = Varnstead::Engine::PrepareData(
      argv[2], argv[3], level, offset, scale, timeBase, ceiling, static_cast<double>(resolution));
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 73;
  const bool written = std::fwrite(result.data(), 1, result.size(), out) == result.size();
  return std::fclose(out) == 0 && written ? 0 : 74;
}
