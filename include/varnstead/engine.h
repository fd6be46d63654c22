/* The plain C interface of varnstead.engine, for hosts that call exports by
 * name: C programs, .NET, Python's ctypes, spreadsheet macros. A stable ABI:
 * undecorated names, fixed-width types, and on 32-bit Windows the __stdcall
 * convention. No call lets a C++ exception out.
 *
 * Calls share process-wide state (the parameter store, the conversion
 * buffers): make them one at a time. */
#ifndef VARNSTEAD_ENGINE_H
#define VARNSTEAD_ENGINE_H

#include <stdint.h>

#include "varnstead/export.h"

/* The automation byte array that ConvertData hands over: on Windows the
 * platform's own SAFEARRAY, elsewhere the library's (varnstead/safe_array.h). */
struct tagSAFEARRAY;
typedef struct tagSAFEARRAY SAFEARRAY;

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* VARNSTEAD_ENGINE_H */
