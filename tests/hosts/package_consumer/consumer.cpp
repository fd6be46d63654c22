// Converts a log through the installed library and prints the result's size.
#include <cstdio>

#include "varnstead/engine.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const auto result = Varnstead::Engine::PrepareData(argv[1], "", Varnstead::DataLevel::Full, 0, 0, 0, 0, 0);
  std::printf("%zu bytes\n", result.size());
  return result.empty() ? 1 : 0;
}
