#include "entry/engine_parameters.hpp"

namespace varnstead::entry {
namespace {

// Static storage, so all zero when the library is loaded.
constinit EngineParameters processParameters{};

}  // namespace

EngineParameters& ProcessEngineParameters() noexcept { return processParameters; }

}  // namespace varnstead::entry
