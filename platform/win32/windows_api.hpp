// The Windows API as the platform layer includes it: without the rarely used
// parts and without the min/max macros that clash with the standard library.
#ifndef VARNSTEAD_PLATFORM_WIN32_WINDOWS_API_HPP
#define VARNSTEAD_PLATFORM_WIN32_WINDOWS_API_HPP

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // VARNSTEAD_PLATFORM_WIN32_WINDOWS_API_HPP
