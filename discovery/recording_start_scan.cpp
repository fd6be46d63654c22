// Engine::DetermineIdentifier: the recording start scan.
#include "varnstead/engine.hpp"

namespace Varnstead {

std::int32_t Engine::DetermineIdentifier(std::string /*searchPattern*/) { return 2147483647; }

}  // namespace Varnstead
