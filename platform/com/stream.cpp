/*
 * Implements an IStream whose data lives in a global memory block. CreateStreamOnHGlobal wraps a
 * given or new block in an HGlobalStream with one reference, which goes to the caller. Read and
 * Write copy at a shared position while the block is locked, and both Write and SetSize change the
 * length through Resize, which keeps the bytes past the data zero.
 */
#include "platform/com/stream.h"

#include <cstring>
#include <limits>

#include "platform/com/object.h"

namespace {

// Logical size and position are kept here; the block grows in steps and its
// bytes past the data are zero.
class HGlobalStream final : public cvx::com::Object<IStream, IID_ISequentialStream, IID_IStream> {
 public:
  HGlobalStream(HGLOBAL block, bool deleteOnRelease, ULONGLONG size)
      : block_(block), deleteOnRelease_(deleteOnRelease), size_(size) {}
  ~HGlobalStream() override {
    if (deleteOnRelease_) GlobalFree(block_);
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // Seek or a cut by SetSize can leave the position past the end, where a plain subtraction
    // would wrap.
    ULONGLONG left = pos_ < size_ ? size_ - pos_ : 0;
    // With size 10, position 7 and cb 8, left is 3, so three bytes are copied and the position
    // becomes 10.
    ULONG n = static_cast<ULONG>(left < cb ? left : cb);
    if (n) {
      auto* base = static_cast<BYTE*>(GlobalLock(block_));
      if (!base) return E_FAIL;
      std::memcpy(pv, base + pos_, n);
      GlobalUnlock(block_);
      pos_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    // Writing past the end fills the gap: 10 bytes at position 300 of a 100-byte stream make it
    // 310 long, with bytes 100 to 299 zero.
    ULONGLONG end = pos_ + cb;
    if (end > size_) {
      HRESULT hr = Resize(end);
      if (FAILED(hr)) return hr;
    }
    // Locked only after Resize, which may have replaced block_.
    auto* base = static_cast<BYTE*>(GlobalLock(block_));
    if (!base) return E_FAIL;
    std::memcpy(base + pos_, pv, cb);
    GlobalUnlock(block_);
    pos_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    LONGLONG from;
    switch (origin) {
      case STREAM_SEEK_SET: from = 0; break;
      case STREAM_SEEK_CUR: from = static_cast<LONGLONG>(pos_); break;
      case STREAM_SEEK_END: from = static_cast<LONGLONG>(size_); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG to = from + move.QuadPart;
    if (to < 0 || (move.QuadPart > 0 && to < from)) return STG_E_INVALIDFUNCTION;
    // A position past the end is accepted; the size changes only if a later Write needs it.
    pos_ = static_cast<ULONGLONG>(to);
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER newSize) override { return Resize(newSize.QuadPart); }

  HGLOBAL Block() const { return block_; }

 private:
  // Makes the data `size` bytes long; bytes between the old and the new end
  // are zero, and so is the slack of the block.
  HRESULT Resize(ULONGLONG size) {
    // This limit also keeps the doubling below from overflowing, since want stays under twice
    // size.
    if (size > std::numeric_limits<SIZE_T>::max() / 2) return STG_E_MEDIUMFULL;
    SIZE_T have = GlobalSize(block_);
    if (size > have) {
      // Doubling from at least 256 makes small writes rarely reallocate: a block of 300 asked for
      // 1000 goes to 600, then 1200.
      SIZE_T want = have < 256 ? 256 : have;
      while (want < size) want *= 2;
      HGLOBAL grown = GlobalReAlloc(block_, want, GMEM_MOVEABLE | GMEM_ZEROINIT);
      if (!grown) return E_OUTOFMEMORY;
      block_ = grown;
      auto* base = static_cast<BYTE*>(GlobalLock(block_));
      if (!base) return E_FAIL;
      std::memset(base + have, 0, want - have);
      GlobalUnlock(block_);
    }
    if (size < size_) {
      auto* base = static_cast<BYTE*>(GlobalLock(block_));
      if (!base) return E_FAIL;
      // Clears the cut bytes, so that going from 100 to 40 and back to 100 shows zeros, not the
      // old data.
      std::memset(base + size, 0, static_cast<size_t>(size_ - size));
      GlobalUnlock(block_);
    }
    size_ = size;
    return S_OK;
  }

  // Growth stores the handle GlobalReAlloc returns, so a handle fetched earlier with Block may no
  // longer be the current one.
  HGLOBAL block_;
  bool deleteOnRelease_;
  ULONGLONG size_;
  ULONGLONG pos_ = 0;
};

}  // namespace

extern "C" {

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  ULONGLONG size = 0;
  if (hGlobal) {
    // A given block counts as data over its full size; the stream starts at position 0.
    size = GlobalSize(hGlobal);
    if (GlobalFlags(hGlobal) == GMEM_INVALID_HANDLE) return E_INVALIDARG;
  } else {
    hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (!hGlobal) return E_OUTOFMEMORY;
  }
  *ppstm = new HGlobalStream(hGlobal, fDeleteOnRelease != FALSE, size);
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  // The cast yields null for a null pointer as well as for another stream class. The handle
  // returned on success still belongs to the stream's arrangement, with no reference added.
  auto* s = dynamic_cast<HGlobalStream*>(pstm);
  if (!s) return E_INVALIDARG;
  *phglobal = s->Block();
  return S_OK;
}

}  // extern "C"
