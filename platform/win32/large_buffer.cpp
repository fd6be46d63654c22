// Windows large buffers: large pages there need a privilege that ordinary
// hosts lack, so the result is filled in ordinary pages and the advice does
// nothing.
#include "platform/large_buffer.hpp"

namespace varnstead::platform {

void AdviseLargeFill(void* /*begin*/, std::size_t /*size*/) noexcept {}

}  // namespace varnstead::platform
