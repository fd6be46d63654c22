#include "conversion/companion.hpp"

namespace varnstead::conversion {

const std::uint8_t* ReadCompanionSample(const std::string& /*companionPath*/,
                                        RecordBuffer& /*lookAhead*/,
                                        const platform::FileOpener& /*open*/) {
  return nullptr;
}

}  // namespace varnstead::conversion
