#include "conversion/conversion_buffers.hpp"

namespace varnstead::conversion {
namespace {

// Static storage, so all zero when the library is loaded.
ConversionBuffers processBuffers;

}  // namespace

ConversionBuffers& ProcessConversionBuffers() noexcept { return processBuffers; }

}  // namespace varnstead::conversion
