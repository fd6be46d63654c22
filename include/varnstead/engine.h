/* The plain C interface of varnstead.engine, for hosts that call exports by
 * name: C programs, .NET, Python's ctypes, spreadsheet macros. A stable ABI:
 * undecorated names, fixed-width types, and on 32-bit Windows the __stdcall
 * convention. No call lets a C++ exception out.
 *
 * Any number of threads may call at once. Each conversion works in state of
 * its own; the one process-wide state, the parameter store, is read and
 * written as a whole, so a conversion converts with one complete set of the
 * values. */
#ifndef VARNSTEAD_ENGINE_H
#define VARNSTEAD_ENGINE_H

#include <stdint.h>

#include "varnstead/export.h"

/* The automation byte array that ConvertData hands over: on Windows the
 * platform's own SAFEARRAY, elsewhere the library's, with the functions that
 * read and release it. */
#include "varnstead/safe_array.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the parameter store that ConvertData converts with, replacing all
 * four values; they are zero until the first call. sampleOffset is taken
 * from every raw axis value of a compact conversion and sampleScale divides
 * it; pathLimit is the ceiling of the path measure in units of normalised
 * path length and pathResolution the path-measure units per such unit.
 * Every value is stored as it comes. */
VARNSTEAD_C_API void VARNSTEAD_CALL SetParameters(double sampleOffset, double sampleScale,
                                                int32_t pathLimit, int32_t pathResolution);

/* Converts the raw log at dataPath with the stored parameters and returns
 * the result as a new one-dimensional VT_UI1 array with lower bound 0, which
 * the caller owns and releases with SafeArrayDestroy. mode 'c' gives compact
 * 41-byte records, any other character full 94-byte records. companionPath
 * names the log recorded after this one, whose first sample ends the path
 * measure of the last compact record; empty or null for none. timeBase is
 * the UTC second that compact record times count from.
 *
 * Null when dataPath is null, the log is missing or unusable, or memory runs
 * out; nothing is kept and every file is closed in each case. */
VARNSTEAD_C_API SAFEARRAY* VARNSTEAD_CALL ConvertData(const char* dataPath,
                                                    const char* companionPath, char mode,
                                                    int32_t timeBase);

/* The recording start: the earliest start time, in UTC seconds, among the
 * headers of the logs whose names begin with "r" in the folder searchPattern
 * names: a folder path, the separator (a backslash on Windows, "/"
 * elsewhere) and "*". 2147483647 when no log gives one, when searchPattern
 * is null, or when memory runs out. */
VARNSTEAD_C_API int32_t VARNSTEAD_CALL DetermineIdentifier(const char* searchPattern);

#ifdef __cplusplus
}
#endif

#endif /* VARNSTEAD_ENGINE_H */
