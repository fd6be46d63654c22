/* The automation byte array that ConvertData hands to its host.
 *
 * On Windows this is OLE Automation's own SAFEARRAY, and this header only
 * brings in the platform's declarations. Elsewhere the library supplies a
 * SAFEARRAY of the same layout and the functions a host needs to read and
 * release it, under the same names, types and status codes, so that a host
 * written for the automation array builds here unchanged.
 *
 * What this implementation supports: one dimension and element type VT_UI1
 * (unsigned bytes), which is all the library ever hands over. Other element
 * types and dimension counts are refused by SafeArrayCreate. */
#ifndef VARNSTEAD_SAFE_ARRAY_H
#define VARNSTEAD_SAFE_ARRAY_H

#if defined(_WIN32)
#  include <windows.h>
#  include <oleauto.h>
#else

#include <stdint.h>

#include "varnstead/export.h"

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint16_t USHORT;
typedef unsigned int UINT;
typedef uint16_t VARTYPE;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)          /* the lock count cannot change */
#define E_INVALIDARG ((HRESULT)0x80070057u)          /* a null or unusable argument */
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)       /* index or dimension out of range */
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000Du)  /* destroyed while data is accessed */

/* Element types; unsigned 8-bit elements are the ones supported. */
enum VARENUM { VT_UI1 = 17 };

typedef struct tagSAFEARRAYBOUND {
  ULONG cElements; /* number of elements in the dimension */
  LONG lLbound;    /* index of its first element */
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
  USHORT cDims;      /* number of dimensions */
  USHORT fFeatures;  /* FADF_ flags; none are set on arrays made here */
  ULONG cbElements;  /* bytes per element */
  ULONG cLocks;      /* outstanding SafeArrayAccessData calls */
  void* pvData;      /* the elements */
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#ifdef __cplusplus
extern "C" {
#endif

/* A new array of element type vt with cDims dimensions bounded by rgsabound,
 * its elements zero. Null when vt is not VT_UI1, cDims is not 1, rgsabound
 * is null, the last index would not fit in a LONG, or memory runs out. The
 * caller releases it with SafeArrayDestroy. */
VARNSTEAD_API SAFEARRAY* VARNSTEAD_CALL SafeArrayCreate(VARTYPE vt, UINT cDims,
                                                       SAFEARRAYBOUND* rgsabound);

/* Copies the element at rgIndices (one index per dimension) from pv into the
 * array, or from the array into pv. E_INVALIDARG for a null argument,
 * DISP_E_BADINDEX for an index outside the bounds. */
VARNSTEAD_API HRESULT VARNSTEAD_CALL SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices,
                                                        void* pv);
VARNSTEAD_API HRESULT VARNSTEAD_CALL SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices,
                                                        void* pv);

/* The lowest and highest index of dimension nDim (counted from 1). The upper
 * bound of an empty dimension is its lower bound less one. E_INVALIDARG for a
 * null argument, DISP_E_BADINDEX for a dimension the array does not have. */
VARNSTEAD_API HRESULT VARNSTEAD_CALL SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim,
                                                       LONG* plLbound);
VARNSTEAD_API HRESULT VARNSTEAD_CALL SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim,
                                                       LONG* plUbound);

/* Locks the array and gives its elements; every successful call is paired
 * with one SafeArrayUnaccessData. E_INVALIDARG for a null argument,
 * E_UNEXPECTED when the array cannot be locked once more or is not locked. */
VARNSTEAD_API HRESULT VARNSTEAD_CALL SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
VARNSTEAD_API HRESULT VARNSTEAD_CALL SafeArrayUnaccessData(SAFEARRAY* psa);

/* Releases an array made by SafeArrayCreate. E_INVALIDARG for null,
 * DISP_E_ARRAYISLOCKED (and nothing released) while its data is accessed. */
VARNSTEAD_API HRESULT VARNSTEAD_CALL SafeArrayDestroy(SAFEARRAY* psa);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */

#endif /* VARNSTEAD_SAFE_ARRAY_H */
