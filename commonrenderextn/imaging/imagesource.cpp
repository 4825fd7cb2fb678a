/*
 * Serves a bitmap in memory as a run of row blocks, with a row cursor and a plane copy built on
 * top. VSetBitmap comes first because it clears the orientation, then VSetOrientation, then
 * BBegin, which uses both to clip the rectangle and size the buffer; PNextRowBlock then runs until
 * it returns NULL. A block starts as pointers into the bitmap and passes through the buffer only
 * when it must be turned, mirrored, shifted or converted. The position of each block is computed
 * from cRowsRemaining.
 */
#include "commonrenderextn/imaging/imagesource.h"

#include <cstring>
#include <new>

#include "commonrenderextn/frontend/bands.h"
#include "commonrenderextn/imaging/colorcontext.h"

namespace {

inline BYTE* Offset(BYTE* pb, LONGLONG delta) { return pb + delta; }

// Turns the row order round without touching pixels: each plane moves to its last row and the
// stride changes sign, so 4 rows at stride 10 become a start 30 bytes on and stride -10. An empty
// block returns early because cRows - 1 would wrap to a huge DWORD.
void Reverse(ROWBLOCK* p) {
  if (p->cRows == 0) return;
  for (DWORD i = 0; i < p->cPlanes; ++i)
    if (p->apbPlanes[i] != nullptr) p->apbPlanes[i] = Offset(p->apbPlanes[i], (LONGLONG)(p->cRows - 1) * p->lStride);
  p->lStride = -p->lStride;
}

// Reverses the order of the pixels in a byte but keeps the bits inside each pixel in order:
// nibbles are swapped, then pairs, then single bits, stopping at the pixel's size. At 2 bits, 0x1B
// (pixels 0, 1, 2, 3) becomes 0xB1 and then 0xE4 (3, 2, 1, 0).
BYTE ReverseBits(BYTE b, DWORD bits) {
  switch (bits) {
    case 1:
      b = BYTE((b & 0xF0) >> 4 | (b & 0x0F) << 4);
      b = BYTE((b & 0xCC) >> 2 | (b & 0x33) << 2);
      return BYTE((b & 0xAA) >> 1 | (b & 0x55) << 1);
    case 2:
      b = BYTE((b & 0xF0) >> 4 | (b & 0x0F) << 4);
      return BYTE((b & 0xCC) >> 2 | (b & 0x33) << 2);
    case 4:
      return BYTE((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    default:
      return b;
  }
}

}  // namespace

// ---------------------------------------------------------------- CImageSource

LONG CImageSource::IDeliveredWidth() const { return fRotated ? rcl.bottom - rcl.top : rcl.right - rcl.left; }
LONG CImageSource::IDeliveredHeight() const { return fRotated ? rcl.right - rcl.left : rcl.bottom - rcl.top; }

// ---------------------------------------------------------------- CBitmapImageSource

CBitmapImageSource::~CBitmapImageSource() { VFreeBuffer(); }

void CBitmapImageSource::VFreeBuffer() {
  delete[] m_pbBuffer;
  m_pbBuffer = nullptr;
  m_cbBuffer = 0;
}

void CBitmapImageSource::VSetBitmap(LONG cx, LONG cy, DWORD dwBits, DWORD cPlanes, LONG lStride, BYTE* pvBits) {
  VFreeBuffer();
  rcl = {0, 0, 0, 0};
  cRowsRemaining = 0;
  fRotated = FALSE;
  m_fMirror = m_fFlip = m_fReversed = FALSE;
  m_pConverter = nullptr;
  m_cx = cx;
  m_cy = cy;
  dwBitsPerPixel = dwBits;
  if (cPlanes < 1) cPlanes = 1;
  if (cPlanes > 4) cPlanes = 4;
  const LONGLONG stride = lStride < 0 ? -(LONGLONG)lStride : (LONGLONG)lStride;
  m_bitmap = {LONG(stride), DWORD(cy > 0 ? cy : 0), cPlanes, {nullptr, nullptr, nullptr, nullptr}};
  if (pvBits == nullptr) return;
  BYTE* pb = pvBits;
  if (lStride < 0 && cy > 0) pb = Offset(pvBits, (LONGLONG)(cy - 1) * stride);
  for (DWORD i = 0; i < cPlanes; ++i) m_bitmap.apbPlanes[i] = Offset(pb, (LONGLONG)i * (stride / cPlanes));
  if (lStride < 0) m_bitmap.lStride = -m_bitmap.lStride;
}

void CBitmapImageSource::VSetOrientation(const ORIENTATION* p) {
  if (p == nullptr) return;
  fRotated = p->lAngle == 90;
  m_fMirror = p->fMirror && !fRotated;
  m_fFlip = p->fFlip;
  m_fReversed = fRotated && !p->fMirror;
  m_pConverter = p->pConverter;
}

BOOL CBitmapImageSource::BBegin(const RECTL* prcl) {
  CRectangle r(0, 0, m_cx, m_cy);
  r.VNormalize();
  BOOL fAny = r.left < r.right && r.top < r.bottom;
  if (fAny && prcl != nullptr) {
    CRectangle o(prcl->left, prcl->top, prcl->right, prcl->bottom);
    o.VNormalize();
    fAny = r.BIntersect(o);
  }
  if (!fAny || m_bitmap.apbPlanes[0] == nullptr) {
    rcl = {0, 0, 0, 0};
    cRowsRemaining = 0;
    return FALSE;
  }
  rcl = r;
  const LONG cx = r.right - r.left;
  const LONG cy = r.bottom - r.top;
  cRowsRemaining = DWORD(fRotated ? cx : cy);
  // Only upright, unmirrored, unconverted rows that start on a byte can be handed out as pointers
  // into the bitmap; they then go out as one single block.
  m_fBuffered = fRotated || m_pConverter != nullptr || m_fMirror || ((ULONGLONG)r.left * dwBitsPerPixel) % 8 != 0;
  if (!m_fBuffered) {
    m_cRowsPerBlock = cRowsRemaining;
    return TRUE;
  }
  m_cRowsPerBlock = fRotated ? 32 : 16;
  const ULONGLONG pixels = ULONGLONG(fRotated ? cy : cx);
  ULONGLONG rowBits = pixels * dwBitsPerPixel;
  if (m_pConverter != nullptr) {
    const ULONGLONG targetBits = pixels * ULONGLONG(m_pConverter->ITargetBits());
    if (targetBits > rowBits) rowBits = targetBits;
  }
  // Leaves room for up to 7 bits before the first pixel and rounds to whole DWORDs: 32 one-bit
  // pixels starting at bit 7 touch 5 bytes, and (32 + 39) / 32 gives 2 DWORDs, 8 bytes.
  const ULONGLONG rowBytes = 4 * ((rowBits + 39) / 32);
  const ULONGLONG rows = m_cRowsPerBlock + (m_pConverter != nullptr ? 1 : 0);
  const ULONGLONG size = rows * rowBytes * m_bitmap.cPlanes;
  if (size > kMaxImageBuffer) {
    cRowsRemaining = 0;
    return FALSE;
  }
  if (size > m_cbBuffer) {
    VFreeBuffer();
    m_pbBuffer = new (std::nothrow) BYTE[size];
    if (m_pbBuffer == nullptr) {
      cRowsRemaining = 0;
      return FALSE;
    }
    m_cbBuffer = size_t(size);
  }
  m_cbWorkRow = size_t(rowBytes);
  m_work.lStride = LONG(rowBytes * m_bitmap.cPlanes);
  m_work.cPlanes = m_bitmap.cPlanes;
  m_work.cRows = m_cRowsPerBlock;
  // With a converter the work rows begin one row into the buffer while converted rows begin at its
  // start, so writing output row r covers only work row r - 1, which has already been read. This
  // holds even when target pixels are wider than source pixels.
  BYTE* pb = m_pbBuffer + (m_pConverter != nullptr ? m_work.lStride : 0);
  for (DWORD i = 0; i < 4; ++i) m_work.apbPlanes[i] = i < m_work.cPlanes ? pb + i * rowBytes : nullptr;
  return TRUE;
}

ROWBLOCK* CBitmapImageSource::PNextRowBlock() {
  if (cRowsRemaining == 0) return nullptr;
  const DWORD b = cRowsRemaining < m_cRowsPerBlock ? cRowsRemaining : m_cRowsPerBlock;
  const DWORD bits = dwBitsPerPixel;
  if (!fRotated) {
    DWORD d = DWORD(((ULONGLONG)rcl.left * bits) % 8);
    const ULONGLONG e = (ULONGLONG)(rcl.right - rcl.left) * bits;
    const DWORD f = DWORD((d + e + 7) / 8);
    const LONG first = m_fFlip ? rcl.top + LONG(cRowsRemaining) - LONG(b) : rcl.bottom - LONG(cRowsRemaining);
    m_result = m_bitmap;
    m_result.cRows = b;
    const LONGLONG delta = (LONGLONG)first * m_bitmap.lStride + LONGLONG(((ULONGLONG)rcl.left * bits) / 8);
    for (DWORD i = 0; i < m_result.cPlanes; ++i) m_result.apbPlanes[i] = Offset(m_bitmap.apbPlanes[i], delta);
    if (m_fFlip) Reverse(&m_result);
    if (m_fMirror) {
      m_work.cRows = b;
      for (DWORD i = 0; i < m_result.cPlanes; ++i) VMirrorBits(&m_work, &m_result, i, f);
      m_result = m_work;
      // Mirroring whole bytes moves the unused bits at the end of the row to its front, so the
      // offset changes: 9 one-bit pixels from bit 3 fill bits 3 to 11 of 2 bytes, and afterwards
      // start at bit 4.
      d = DWORD(((d + e + 7) & ~7ull) - d - e);
    }
    if (d > 0) {
      m_work.cRows = b;
      for (DWORD i = 0; i < m_result.cPlanes; ++i) VShiftBits(&m_work, &m_result, i, f, d);
      m_result = m_work;
    }
  } else {
    VBuildRotatedBlock(b);
  }
  if (m_pConverter != nullptr) {
    // An RGB24 row that is to stay RGB24 skips the converter unless its context is grey or the
    // consumer forces it; the block then keeps pointing at the bitmap or at m_work.
    const BOOL fKeep = !fForceConversion && m_pConverter->pContext != nullptr &&
                       m_pConverter->bSourceType == PIXTYPE_RGB24 && m_pConverter->bTargetType == PIXTYPE_RGB24 &&
                       !m_pConverter->pContext->BIsGrey();
    if (!fKeep) {
      ROWBLOCK dest = {m_work.lStride, b, 1, {m_pbBuffer, nullptr, nullptr, nullptr}};
      m_pConverter->VConvertRows(&dest, &m_result, DWORD(IDeliveredWidth()));
      m_result = dest;
    }
  }
  if (m_fReversed) Reverse(&m_result);
  // Lowered last, because the block position above is computed from the old count.
  cRowsRemaining -= b;
  return &m_result;
}

void CBitmapImageSource::VBuildRotatedBlock(DWORD b) {
  // With 100 columns from 10 and m_fReversed set, the first block of 32 covers columns 78 to 109
  // and the next 46 to 77; PNextRowBlock reverses each finished block, so column 109 comes out
  // first.
  const LONG a = m_fReversed ? rcl.left + LONG(cRowsRemaining) - LONG(b) : rcl.right - LONG(cRowsRemaining);
  ROWBLOCK src = m_bitmap;
  src.cRows = DWORD(rcl.bottom - rcl.top);
  for (DWORD i = 0; i < src.cPlanes; ++i)
    src.apbPlanes[i] = Offset(m_bitmap.apbPlanes[i], (LONGLONG)rcl.top * m_bitmap.lStride);
  if (m_fFlip) Reverse(&src);
  m_work.cRows = b;
  for (DWORD i = 0; i < src.cPlanes; ++i) VTransposeBits(&m_work, &src, i, DWORD((ULONGLONG)a * dwBitsPerPixel));
  m_result = m_work;
}

void CBitmapImageSource::VTransposeBits(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD iPlane, DWORD iBitOffset) {
  const DWORD bits = dwBitsPerPixel;
  if (bits == 0) return;
  const DWORD p0 = iBitOffset / bits;
  if (bits >= 8) {
    const DWORD cb = bits / 8;
    for (DWORD j = 0; j < pSource->cRows; ++j) {
      const BYTE* s = Offset(pSource->apbPlanes[iPlane], (LONGLONG)j * pSource->lStride) + size_t(p0) * cb;
      for (DWORD k = 0; k < pDest->cRows; ++k)
        memcpy(Offset(pDest->apbPlanes[iPlane], (LONGLONG)k * pDest->lStride) + size_t(j) * cb, s + size_t(k) * cb, cb);
    }
    return;
  }
  const BYTE mask = BYTE(0xFF << (8 - bits));  // the top pixel of a byte
  for (DWORD k = 0; k < pDest->cRows; ++k) {
    BYTE* t = Offset(pDest->apbPlanes[iPlane], (LONGLONG)k * pDest->lStride);
    // The pixels are ORed in below, so leftovers of the previous block must be cleared first.
    memset(t, 0, (size_t(pSource->cRows) * bits + 7) / 8);
  }
  for (DWORD j = 0; j < pSource->cRows; ++j) {
    const BYTE* s = Offset(pSource->apbPlanes[iPlane], (LONGLONG)j * pSource->lStride);
    const size_t tBit = size_t(j) * bits;
    for (DWORD k = 0; k < pDest->cRows; ++k) {
      const size_t sBit = size_t(p0 + k) * bits;
      // Moves the pixel to the top of a byte, masks off its neighbours and shifts it down into
      // place: at 4 bits, source pixel 3 is the low nibble of byte 1, and for j = 5 it lands in
      // the low nibble of t[2].
      const BYTE v = BYTE((s[sBit / 8] << (sBit % 8)) & mask);
      BYTE* t = Offset(pDest->apbPlanes[iPlane], (LONGLONG)k * pDest->lStride);
      t[tBit / 8] |= BYTE(v >> (tBit % 8));
    }
  }
}

void CBitmapImageSource::VMirrorBits(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD iPlane, DWORD cbRow) {
  const DWORD bits = dwBitsPerPixel;
  const DWORD g = bits / 8 > 1 ? bits / 8 : 1;
  const DWORD n = cbRow / g;
  for (DWORD r = 0; r < pSource->cRows; ++r) {
    const BYTE* s = Offset(pSource->apbPlanes[iPlane], (LONGLONG)r * pSource->lStride);
    BYTE* t = Offset(pDest->apbPlanes[iPlane], (LONGLONG)r * pDest->lStride);
    for (DWORD i = 0; i < n; ++i) {
      const BYTE* from = s + size_t(i) * g;
      BYTE* to = t + size_t(n - 1 - i) * g;
      for (DWORD c = 0; c < g; ++c) to[c] = bits < 8 ? ReverseBits(from[c], bits) : from[c];
    }
  }
}

void CBitmapImageSource::VShiftBits(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD iPlane, DWORD cbRow, DWORD d) {
  for (DWORD r = 0; r < pSource->cRows; ++r) {
    const BYTE* s = Offset(pSource->apbPlanes[iPlane], (LONGLONG)r * pSource->lStride);
    BYTE* t = Offset(pDest->apbPlanes[iPlane], (LONGLONG)r * pDest->lStride);
    // Going upwards makes this work in place, as happens after mirroring: byte j is written once
    // it and byte j + 1 have been read. Zeros are shifted in after the last byte. The caller
    // passes d from 1 to 7.
    for (DWORD j = 0; j < cbRow; ++j) {
      const BYTE next = j + 1 < cbRow ? BYTE(s[j + 1] >> (8 - d)) : 0;
      t[j] = BYTE(s[j] << d) | next;
    }
  }
}

// ---------------------------------------------------------------- CRowIterator

CRowIterator::CRowIterator(CImageSource* pSource)
    : iWidth(pSource != nullptr ? pSource->IDeliveredWidth() : 0),
      iHeight(pSource != nullptr ? pSource->IDeliveredHeight() : 0),
      m_pSource(pSource) {
  if (m_pSource == nullptr) return;
  m_pBlock = m_pSource->PNextRowBlock();
  if (m_pBlock != nullptr) {
    // A copy, because VNextRow moves these plane pointers while the source's own block has to stay
    // as it was delivered.
    m_row = *m_pBlock;
    m_row.cRows = 1;
    m_cRowsLeft = m_pBlock->cRows;
  }
}

void CRowIterator::VNextRow() {
  if (m_pBlock == nullptr) return;
  if (m_cRowsLeft > 0) --m_cRowsLeft;
  if (m_cRowsLeft == 0) {
    do {
      m_pBlock = m_pSource->PNextRowBlock();
    } while (m_pBlock != nullptr && m_pBlock->cRows == 0);
    if (m_pBlock == nullptr) return;
    m_row = *m_pBlock;
    m_row.cRows = 1;
    m_cRowsLeft = m_pBlock->cRows;
    return;
  }
  for (DWORD i = 0; i < m_row.cPlanes; ++i)
    if (m_row.apbPlanes[i] != nullptr) m_row.apbPlanes[i] = Offset(m_row.apbPlanes[i], m_pBlock->lStride);
}

// ---------------------------------------------------------------- helpers

LONGLONG IRowBytesForPixels(const CPixelConverter* pConverter, LONG cPixels) {
  if (pConverter == nullptr) return 0;
  return (LONGLONG)cPixels * pConverter->ITargetBits();
}

LONGLONG IImageSourceRowBytes(const CImageSource* pSource, const CPixelConverter* pConverter) {
  if (pSource == nullptr) return 0;
  const LONGLONG width = pSource->IDeliveredWidth();
  const LONGLONG bits = pConverter != nullptr ? pConverter->ITargetBits() : (LONGLONG)pSource->dwBitsPerPixel;
  return (width * bits + 7) / 8;
}

void VCopyImageRows(CImageSource* pSource, BYTE* pbDest, DWORD cbRow, DWORD iPlane, LONG lDestStride) {
  if (pSource == nullptr || pbDest == nullptr || iPlane >= 4) return;
  // A cbRow too large for a LONG turns negative here, and the next line rejects it before any
  // block is read.
  if (lDestStride == 0) lDestStride = LONG(cbRow);
  if (lDestStride < 0 || DWORD(lDestStride) < cbRow) return;
  BYTE* pb = pbDest;
  for (ROWBLOCK* p = pSource->PNextRowBlock(); p != nullptr; p = pSource->PNextRowBlock()) {
    // A block without this plane is skipped and leaves no gap in the destination.
    if (iPlane >= p->cPlanes || p->apbPlanes[iPlane] == nullptr) continue;
    for (DWORD r = 0; r < p->cRows; ++r) {
      memcpy(pb, Offset(p->apbPlanes[iPlane], (LONGLONG)r * p->lStride), cbRow);
      pb += lDestStride;
    }
  }
}
