// Advice for a large buffer that is about to be filled front to back, such
// as a conversion result reserved at its final size. Filling fresh memory
// costs a page fault per page; where the platform can back the range with
// large pages, far fewer faults are taken. The advice never changes what the
// buffer holds, and where the platform has nothing to offer it does nothing.
#ifndef VARNSTEAD_PLATFORM_LARGE_BUFFER_HPP
#define VARNSTEAD_PLATFORM_LARGE_BUFFER_HPP

#include <cstddef>

namespace varnstead::platform {

// begin and size describe memory the caller owns (for example a vector's
// reserved capacity). Only whole large pages inside the range are advised,
// so neighbouring allocations are never affected.
void AdviseLargeFill(void* begin, std::size_t size) noexcept;

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_LARGE_BUFFER_HPP
