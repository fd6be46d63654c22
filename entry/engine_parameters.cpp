#include "entry/engine_parameters.hpp"

#include <mutex>

namespace varnstead::entry {
namespace {

// Static storage, so all zero when the library is loaded; the mutex needs no
// construction at load either.
constinit EngineParameters processParameters{};
constinit std::mutex processParametersGuard;

}  // namespace

EngineParameters ReadEngineParameters() noexcept {
  const std::lock_guard<std::mutex> hold(processParametersGuard);
  return processParameters;
}

void WriteEngineParameters(const EngineParameters& parameters) noexcept {
  const std::lock_guard<std::mutex> hold(processParametersGuard);
  processParameters = parameters;
}

}  // namespace varnstead::entry
