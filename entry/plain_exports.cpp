// The plain exports: where C strings, null pointers and automation arrays
// meet the C++ library. Nothing thrown inside gets past them; a host sees
// a null array or the no-start sentinel instead.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "entry/byte_array_handover.hpp"
#include "entry/engine_parameters.hpp"
#include "entry/prepare_arguments.hpp"
#include "format/recording_start.hpp"
#include "varnstead/engine.h"
#include "varnstead/engine.hpp"

namespace {

using Varnstead::Engine;
using namespace varnstead::entry;

// Parenthesised: the platform header of the automation array may define max.
using varnstead::format::kNoRecordingStart;

SAFEARRAY* ConvertWithStore(const char* dataPath, const char* companionPath, char mode,
                            std::int32_t timeBase) {
  // Read now, as one set, so the latest SetParameters applies whole.
  const PrepareArguments arguments = DerivePrepareArguments(ReadEngineParameters(), mode, timeBase);
  std::string companion = companionPath != nullptr ? companionPath : "";
  return ConvertIntoByteArray(dataPath, std::move(companion), arguments);
}

}  // namespace

extern "C" {

void VARNSTEAD_CALL SetParameters(double sampleOffset, double sampleScale,
                                  std::int32_t pathLimit, std::int32_t pathResolution) {
  WriteEngineParameters(EngineParameters{sampleOffset, sampleScale, pathLimit, pathResolution});
}

SAFEARRAY* VARNSTEAD_CALL ConvertData(const char* dataPath, const char* companionPath, char mode,
                                      std::int32_t timeBase) {
  if (dataPath == nullptr) return nullptr;
  try {
    return ConvertWithStore(dataPath, companionPath, mode, timeBase);
  } catch (...) {
    // Out of memory, mostly. The result and the path copies are gone and the
    // files closed by now; an exception must not unwind into the host.
    return nullptr;
  }
}

std::int32_t VARNSTEAD_CALL DetermineIdentifier(const char* searchPattern) {
  if (searchPattern == nullptr) return kNoRecordingStart;
  try {
    return Engine::DetermineIdentifier(searchPattern);
  } catch (...) {
    return kNoRecordingStart;
  }
}

}  // extern "C"
