// The conversion a host makes through the plain exports: SetParameters with
// the four numbers, then ConvertData of one log by mode character. It is the
// reference the tool's outputs are compared with. The same conversion through
// Engine::PrepareData, with the arguments ConvertData derives, must agree.
//   reference-convert OUT LOG COMPANION MODE TIME_BASE OFFSET SCALE LIMIT RESOLUTION
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "varnstead/engine.h"
#include "varnstead/engine.hpp"
#include "varnstead/safe_array.h"

namespace {

std::vector<std::uint8_t> ByConvertData(const char* log, const char* companion, char mode, std::int32_t timeBase) {
  SAFEARRAY* array = ConvertData(log, companion, mode, timeBase);
  std::vector<std::uint8_t> bytes;
  if (array == nullptr) return bytes;
  LONG lower = 0, upper = -1;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) &&
      SUCCEEDED(SafeArrayAccessData(array, &data))) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.assign(first, first + (upper - lower + 1));
    SafeArrayUnaccessData(array);
  }
  SafeArrayDestroy(array);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr, "usage: reference-convert OUT LOG COMPANION MODE TIME_BASE OFFSET SCALE LIMIT RESOLUTION\n");
    return 64;
  }
  const char mode = argv[4][0];
  const auto timeBase = static_cast<std::int32_t>(std::strtol(argv[5], nullptr, 10));
  const double offset = std::strtod(argv[6], nullptr);
  const double scale = std::strtod(argv[7], nullptr);
  const auto limit = static_cast<std::int32_t>(std::strtol(argv[8], nullptr, 10));
  const auto resolution = static_cast<std::int32_t>(std::strtol(argv[9], nullptr, 10));

  SetParameters(offset, scale, limit, resolution);
  const std::vector<std::uint8_t> result = ByConvertData(argv[2], argv[3], mode, timeBase);

  // The ceiling wraps in 32 bits, as ConvertData derives it.
  const auto ceiling = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::int64_t{limit} * resolution)));
  const Varnstead::DataLevel level = mode == 'c' ? Varnstead::DataLevel::Compact : Varnstead::DataLevel::Full;
  if (Varnstead::Engine::PrepareData(argv[2], argv[3], level, offset, scale, timeBase, ceiling,
                                     static_cast<double>(resolution)) != result) {
    std::fprintf(stderr, "reference-convert: %s: ConvertData and PrepareData disagree\n", argv[2]);
    return 70;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 73;
  const bool written = std::fwrite(result.data(), 1, result.size(), out) == result.size();
  return std::fclose(out) == 0 && written ? 0 : 74;
}
