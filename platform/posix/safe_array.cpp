// The automation array on platforms without OLE Automation: a descriptor of
// the documented layout in a block that also owns the elements' storage.
// Only what the hand-over needs is supported: one dimension of unsigned
// bytes. The hand-over makes its array with storage left unwritten, which the
// conversion then fills in place.
#include "varnstead/safe_array.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/byte_array.hpp"

namespace {

// What a SAFEARRAY pointer handed out here points into: the descriptor comes
// first, so the pointer is the block's.
struct ArrayBlock {
  SAFEARRAY descriptor;
  std::uint8_t* elements;  // owned, new[]
};
static_assert(std::is_standard_layout_v<ArrayBlock>);

ArrayBlock* BlockOf(SAFEARRAY* psa) { return reinterpret_cast<ArrayBlock*>(psa); }

// An array of count bytes from index lowerBound on, whose storage moves in.
// Throws std::bad_alloc, leaving elements as it was.
SAFEARRAY* NewArray(std::unique_ptr<std::uint8_t[]>& elements, ULONG count, LONG lowerBound) {
  auto block = std::make_unique<ArrayBlock>();
  SAFEARRAY& psa = block->descriptor;
  psa.cDims = 1;
  psa.fFeatures = 0;
  psa.cbElements = 1;
  psa.cLocks = 0;
  psa.pvData = elements.get();
  psa.rgsabound[0].cElements = count;
  psa.rgsabound[0].lLbound = lowerBound;
  block->elements = elements.release();
  return &block.release()->descriptor;
}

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
  try {
    auto elements = std::make_unique<std::uint8_t[]>(bound.cElements);  // zero, as OLE's are
    return NewArray(elements, bound.cElements, bound.lLbound);
  } catch (...) {
    return nullptr;  // out of memory, or more elements than memory can hold
  }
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
  ArrayBlock* block = BlockOf(psa);
  delete[] block->elements;
  delete block;
  return S_OK;
}

}  // extern "C"

namespace varnstead::platform {

std::optional<NewByteArray> NewByteArray::Create(std::size_t length) noexcept {
  if (length > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return std::nullopt;
  try {
    // Left unwritten: the conversion writes every element.
    auto elements = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    SAFEARRAY* array = NewArray(elements, static_cast<ULONG>(length), 0);
    return NewByteArray(array, std::span(static_cast<std::uint8_t*>(array->pvData), length));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

NewByteArray::~NewByteArray() {
  if (array_ != nullptr) SafeArrayDestroy(array_);
}

SAFEARRAY* NewByteArray::HandOver() noexcept { return std::exchange(array_, nullptr); }

}  // namespace varnstead::platform
