// The automation array on platforms without OLE Automation: a descriptor of
// the documented layout with its elements in the same allocation, so one
// release frees both. Only what the hand-over needs is supported: one
// dimension of unsigned bytes.
#include "varnstead/safe_array.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The index of the bound's last element, one below lLbound when it is empty.
std::int64_t LastIndex(const SAFEARRAYBOUND& bound) {
  return std::int64_t{bound.lLbound} + std::int64_t{bound.cElements} - 1;
}

std::uint8_t* Elements(SAFEARRAY* psa) { return static_cast<std::uint8_t*>(psa->pvData); }

// The element's place from the start of the data, or false when index lies
// outside the bounds.
bool ElementOffset(const SAFEARRAY* psa, LONG index, std::size_t& offset) {
  const SAFEARRAYBOUND& bound = psa->rgsabound[0];
  const std::int64_t fromFirst = std::int64_t{index} - bound.lLbound;
  if (fromFirst < 0 || fromFirst >= std::int64_t{bound.cElements}) return false;
  offset = static_cast<std::size_t>(fromFirst) * psa->cbElements;
  return true;
}

HRESULT CheckElementArguments(const SAFEARRAY* psa, const LONG* rgIndices, const void* pv,
                              std::size_t& offset) {
  if (psa == nullptr || rgIndices == nullptr || pv == nullptr) return E_INVALIDARG;
  if (!ElementOffset(psa, rgIndices[0], offset)) return DISP_E_BADINDEX;
  return S_OK;
}

HRESULT CheckBoundArguments(const SAFEARRAY* psa, UINT nDim, const LONG* out) {
  if (psa == nullptr || out == nullptr) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  return S_OK;
}

}  // namespace

extern "C" {

SAFEARRAY* VARNSTEAD_CALL SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (vt != VT_UI1 || cDims != 1 || rgsabound == nullptr) return nullptr;
  const SAFEARRAYBOUND bound = rgsabound[0];
  // The upper bound is reported as a LONG, so the last index must be one.
  const std::int64_t last = LastIndex(bound);
  if (last > std::numeric_limits<LONG>::max() || last < std::numeric_limits<LONG>::min()) {
    return nullptr;
  }
  constexpr std::size_t kElementSize = 1;
  if constexpr (sizeof(std::size_t) <= sizeof(ULONG)) {
    // Where sizes are 32 bits, descriptor and elements together may not fit.
    if (bound.cElements > (std::numeric_limits<std::size_t>::max() - sizeof(SAFEARRAY)) / kElementSize) {
      return nullptr;
    }
  }
  void* block = std::calloc(1, sizeof(SAFEARRAY) + std::size_t{bound.cElements} * kElementSize);
  if (block == nullptr) return nullptr;
  auto* psa = static_cast<SAFEARRAY*>(block);
  psa->cDims = 1;
  psa->fFeatures = 0;
  psa->cbElements = kElementSize;
  psa->cLocks = 0;
  psa->pvData = static_cast<std::uint8_t*>(block) + sizeof(SAFEARRAY);
  psa->rgsabound[0] = bound;
  return psa;
}

HRESULT VARNSTEAD_CALL SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  std::size_t offset = 0;
  const HRESULT checked = CheckElementArguments(psa, rgIndices, pv, offset);
  if (FAILED(checked)) return checked;
  std::memcpy(Elements(psa) + offset, pv, psa->cbElements);
  return S_OK;
}

HRESULT VARNSTEAD_CALL SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  std::size_t offset = 0;
  const HRESULT checked = CheckElementArguments(psa, rgIndices, pv, offset);
  if (FAILED(checked)) return checked;
  std::memcpy(pv, Elements(psa) + offset, psa->cbElements);
  return S_OK;
}

HRESULT VARNSTEAD_CALL SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  const HRESULT checked = CheckBoundArguments(psa, nDim, plLbound);
  if (FAILED(checked)) return checked;
  *plLbound = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT VARNSTEAD_CALL SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  const HRESULT checked = CheckBoundArguments(psa, nDim, plUbound);
  if (FAILED(checked)) return checked;
  // In range: SafeArrayCreate refused bounds whose last index is no LONG.
  *plUbound = static_cast<LONG>(LastIndex(psa->rgsabound[0]));
  return S_OK;
}

HRESULT VARNSTEAD_CALL SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
  if (psa->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT VARNSTEAD_CALL SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT VARNSTEAD_CALL SafeArrayDestroy(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  std::free(psa);
  return S_OK;
}

}  // extern "C"
