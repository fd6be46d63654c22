// Writes what Engine::PrepareData gives for its arguments to a file, so that
// a host test in another language can compare the plain exports with the C++
// interface. Links the shared library, as a C++ host would.
//
// Usage: prepare-data-dump OUT DATA COMPANION LEVEL SAMPLE_OFFSET SAMPLE_SCALE
//                          TIME_BASE PATH_CEILING PATH_SCALE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "varnstead/engine.hpp"

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr, "usage: prepare-data-dump OUT DATA COMPANION LEVEL SAMPLE_OFFSET "
                         "SAMPLE_SCALE TIME_BASE PATH_CEILING PATH_SCALE\n");
    return 2;
  }
  auto integer = [](const char* text) {
    return static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
  };
  const std::vector<std::uint8_t> result = Varnstead::Engine::PrepareData(
      argv[2], argv[3], static_cast<Varnstead::DataLevel>(integer(argv[4])),
      std::strtod(argv[5], nullptr), std::strtod(argv[6], nullptr), integer(argv[7]),
      integer(argv[8]), std::strtod(argv[9], nullptr));
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(result.data()), static_cast<std::streamsize>(result.size()));
  return out ? 0 : 1;
}
