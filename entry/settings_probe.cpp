// Engine::ReadSettings: the settings probe.
#include "varnstead/engine.hpp"

namespace Varnstead {

void Engine::ReadSettings(std::string /*path*/) {}

}  // namespace Varnstead
