// The companion log: the raw log that follows the one being converted. Its
// first sample stands in as the successor of the converted log's very last
// sample, so that the last compact record's path measure reaches into it.
#ifndef VARNSTEAD_CONVERSION_COMPANION_HPP
#define VARNSTEAD_CONVERSION_COMPANION_HPP

#include <cstdint>
#include <string>

#include "conversion/conversion_context.hpp"
#include "platform/input_file.hpp"

namespace varnstead::conversion {

// Reads the companion's first record into record and returns its sample 0,
// or returns null and leaves record untouched when the companion cannot be
// opened, has a size outside the usable range, holds no whole record or
// comes back short.
const std::uint8_t* ReadCompanionSample(const std::string& companionPath,
                                        RecordBuffer& record,
                                        const platform::FileOpener& open);

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_COMPANION_HPP
