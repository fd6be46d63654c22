// The DLL's entry point. Loading and unloading run nothing of the library's
// own: the parameter store and the conversion buffers are zero-initialised
// static storage, so every notification is simply acknowledged.
#include "platform/win32/windows_api.hpp"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
