/*
 * Allocates and frees length-prefixed BSTR text and clears or copies the VARIANTs that can own
 * such text or an interface reference. The allocating functions end in AllocBytes, which hands out
 * a pointer into the middle of a malloc block, and SysFreeString steps back through BlockOf to
 * free it. The VARIANT functions first pass the type through SupportedType, then act on the full
 * type word, so only a direct BSTR or interface pointer counts as owned. A VARIANT must hold a
 * valid type before it is cleared or used as a copy destination, so new ones go through
 * VariantInit first.
 */
#include "platform/com/oleauto.h"

#include <cstdlib>
#include <cstring>

namespace {

// A BSTR block: 4 unused bytes (keeping the text 8-byte aligned), the byte
// length, the text, two NUL bytes (three for an odd length).
constexpr size_t kPrefix = 8;
// The cap keeps the sum of prefix, text and terminator within 32 bits: 8 + 0x7FFFFFF0 + 3 =
// 0x7FFFFFFB.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

// Gives back the pointer malloc returned; s must be a non-null BSTR made by AllocBytes.
BYTE* BlockOf(BSTR s) { return reinterpret_cast<BYTE*>(s) - kPrefix; }

BSTR AllocBytes(const void* data, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  BYTE* block = static_cast<BYTE*>(std::malloc(kPrefix + bytes + 3));
  if (!block) return nullptr;
  std::memset(block, 0, 4);
  std::memcpy(block + 4, &bytes, 4);
  if (data) std::memcpy(block + kPrefix, data, bytes);
  else std::memset(block + kPrefix, 0, bytes);
  // With 3 bytes of text, the second character holds the last text byte and one zero, and the
  // other two zeros form a whole NUL character after it.
  std::memset(block + kPrefix + bytes, 0, 3);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

UINT TextLength(const OLECHAR* s) {
  UINT n = 0;
  while (s[n]) ++n;
  return n;
}

// Is `vt` one of the types this VARIANT supports?
bool SupportedType(VARTYPE vt) {
  // The mask strips the flag bits: VT_BYREF | VT_I4 is 0x4003 and leaves 3, VT_I4.
  VARTYPE base = vt & VT_TYPEMASK;
  if (vt & (VT_ARRAY | VT_VECTOR | VT_RESERVED)) return false;
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return !(vt & VT_BYREF);
    case VT_VARIANT:
      return (vt & VT_BYREF) != 0;
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  UINT n = TextLength(psz);
  // Checked in characters, so that doubling to bytes cannot wrap.
  if (n > kMaxBytes / 2) return nullptr;
  return AllocBytes(psz, n * 2);
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxBytes / 2) return nullptr;
  return AllocBytes(strIn, ui * 2);
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);  // before freeing: psz may point into *pbstr
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(pbstr, psz, TextLength(psz));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(BlockOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  UINT bytes;
  std::memcpy(&bytes, BlockOf(bstr) + 4, 4);
  return bytes;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / 2; }

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  // An unsupported type is left as it was, with nothing freed.
  if (!SupportedType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // Switches on the whole type word, not the masked one: VT_BYREF | VT_BSTR (0x4008) reaches
  // default, because the text it points to belongs to someone else.
  switch (pvarg->vt) {
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_UNKNOWN:
      if (pvarg->punkVal) pvarg->punkVal->Release();
      break;
    case VT_DISPATCH:
      if (pvarg->pdispVal) pvarg->pdispVal->Release();
      break;
    default:
      break;
  }
  pvarg->vt = VT_EMPTY;
  pvarg->llVal = 0;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!SupportedType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy = *pvargSrc;
  if (copy.vt == VT_BSTR && pvargSrc->bstrVal) {
    // Copied by byte length, so embedded NULs and an odd last byte survive.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                         SysStringByteLen(pvargSrc->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  }
  // Referenced before the destination lets go: both may hold the same object.
  if (copy.vt == VT_UNKNOWN && copy.punkVal) copy.punkVal->AddRef();
  if (copy.vt == VT_DISPATCH && copy.pdispVal) copy.pdispVal->AddRef();
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination refused to be cleared, so the new text or the added reference is given back.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

}  // extern "C"
