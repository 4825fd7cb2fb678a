// Byte streams: ISequentialStream and IStream (the methods callers here use,
// in a table of this system's own order), and the memory stream kept in a
// global memory block (CreateStreamOnHGlobal / GetHGlobalFromStream).
#pragma once

#include "platform/base/memory.h"
#include "platform/com/com.h"

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

#ifndef STG_E_INVALIDFUNCTION
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_CANTSAVE ((HRESULT)0x80030103L)
#endif

// {7A3E5C10-2B64-4D1F-9C80-1E5B6A7D3F01}
inline constexpr IID IID_ISequentialStream = {0x7A3E5C10, 0x2B64, 0x4D1F, {0x9C, 0x80, 0x1E, 0x5B, 0x6A, 0x7D, 0x3F, 0x01}};
// {7A3E5C10-2B64-4D1F-9C80-1E5B6A7D3F02}
inline constexpr IID IID_IStream = {0x7A3E5C10, 0x2B64, 0x4D1F, {0x9C, 0x80, 0x1E, 0x5B, 0x6A, 0x7D, 0x3F, 0x02}};

struct ISequentialStream : public IUnknown {
  // Reads up to cb bytes; S_OK also when fewer remain (*pcbRead tells how many).
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
  // Writes cb bytes at the current position, growing the stream.
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

struct IStream : public ISequentialStream {
  // dwOrigin: STREAM_SEEK_SET/CUR/END; a position before the start is refused
  // (STG_E_INVALIDFUNCTION). plibNewPosition may be NULL.
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
  // Grows (zero-filled) or cuts the stream; the position is kept.
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
};
typedef IStream* LPSTREAM;

extern "C" {
// A stream on a global memory block: hGlobal NULL makes a new block. The block
// may be larger than the data, the extra bytes being zero. With
// fDeleteOnRelease the last Release frees the block.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream made by CreateStreamOnHGlobal (E_INVALIDARG for any other).
HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
}
