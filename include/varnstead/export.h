/* Export and calling-convention macros shared by the C and C++ interfaces.
 *
 * VARNSTEAD_API marks a name that the library exports; everything else stays
 * hidden. VARNSTEAD_CALL is the calling convention of the plain exports:
 * __stdcall on 32-bit Windows, as the hosts there expect, and the platform's
 * C convention elsewhere. */
#ifndef VARNSTEAD_EXPORT_H
#define VARNSTEAD_EXPORT_H

#if defined(_WIN32)
#  if defined(VARNSTEAD_BUILDING_LIBRARY)
#    define VARNSTEAD_API __declspec(dllexport)
#  elif defined(VARNSTEAD_STATIC)
#    define VARNSTEAD_API
#  else
#    define VARNSTEAD_API __declspec(dllimport)
#  endif
#  define VARNSTEAD_CALL __stdcall
#else
#  if defined(__GNUC__) || defined(__clang__)
#    define VARNSTEAD_API __attribute__((visibility("default")))
#  else
#    define VARNSTEAD_API
#  endif
#  define VARNSTEAD_CALL
#endif

/* VARNSTEAD_C_API marks the plain exports. The Windows DLL exports them
 * through its module-definition file, under their undecorated names, so the
 * compiler must not export them a second time under its __stdcall names. */
#if defined(_WIN32) && defined(VARNSTEAD_BUILDING_LIBRARY)
#  define VARNSTEAD_C_API
#else
#  define VARNSTEAD_C_API VARNSTEAD_API
#endif

#endif /* VARNSTEAD_EXPORT_H */
