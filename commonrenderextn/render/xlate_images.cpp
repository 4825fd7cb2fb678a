// Image descriptions of the translation layer (see xlate_images.h).
#include "commonrenderextn/render/xlate_images.h"

#include <algorithm>
#include <new>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/imaging/scaledsource.h"

namespace {

// Describes a surface as an image the renderers can read: a row source, a source rectangle, and a
// palette and pixel converter where needed. BBuildImageDesc checks the surface, picks a source
// that reads its memory or copies it out in strips, then sets the palette before the converter
// that uses it. BFitImageDesc may wrap that source in an enlarging and a stretching one, keeping
// the inner sources in the description. The caller starts with VInitImageDesc and ends with
// VFreeImageDesc, which releases the whole chain.
const DWORD kBlackWhite[2] = {0x000000, 0xFFFFFF};
// Both tables are shared between descriptions and recognised by address, so they must be neither
// written nor freed.
const DWORD kWhiteBlack[2] = {0xFFFFFF, 0x000000};

// Largest translation table taken as a palette.
constexpr ULONG kMaxPaletteEntries = 65536;

// Clearing the fields makes a second call harmless.
void VFreePalette(IMAGEDESC* pDesc) {
  if (pDesc->pPalette != nullptr && !BIsBuiltInPalette(pDesc->pPalette)) delete[] pDesc->pPalette;
  pDesc->pPalette = nullptr;
  pDesc->cPalette = 0;
}

void VFreeConverter(IMAGEDESC* pDesc) {
  delete PConverterOf(pDesc);
  pDesc->pConversion = nullptr;
}

// A device-format bitmap the engine keeps (dhsurf NULL) has no pixel memory
// the driver may address: its pixels are copied out with EngCopyBits.
BOOL BCopiedOut(const SURFOBJ* pso) { return pso->iType == STYPE_DEVBITMAP && pso->dhsurf == nullptr; }

// The pixels of such a bitmap, copied out a strip at a time into an engine
// bitmap of the same format, which a bitmap source delivers as it would the
// whole: strips of whole rows, or, for turned rows (the image's columns), of
// the columns they come from.
class CCopiedImageSource : public CImageSource {
 public:
  explicit CCopiedImageSource(SURFOBJ* pso) : m_pso(pso) {
    dwBitsPerPixel = DWORD(CPixelFormat::IBitsPerPixel(BPixelTypeOfFormat(pso->iBitmapFormat)));
  }
  ~CCopiedImageSource() override { VFreeStrip(); }

  // Must come before BBegin, which counts columns instead of rows when the angle is 90.
  void VSetOrientation(const ORIENTATION* p) override {
    if (p == nullptr) return;
    m_orientation = *p;
    fRotated = p->lAngle == 90;
  }
  // Swapped edges are put in order and the rectangle is clipped to the surface: left 50 and right
  // 10 become 10 to 50. Nothing left means FALSE and no rows. It can be called again to restart,
  // and the strip bitmap is kept for reuse.
  BOOL BBegin(const RECTL* prcl) override {
    RECTL r = {0, 0, m_pso->sizlBitmap.cx, m_pso->sizlBitmap.cy};
    if (prcl != nullptr) {
      r.left = std::max(r.left, std::min(prcl->left, prcl->right));
      r.top = std::max(r.top, std::min(prcl->top, prcl->bottom));
      r.right = std::min(r.right, std::max(prcl->left, prcl->right));
      r.bottom = std::min(r.bottom, std::max(prcl->top, prcl->bottom));
    }
    m_cCopied = 0;
    if (r.right <= r.left || r.bottom <= r.top) {
      rcl = {0, 0, 0, 0};
      cRowsRemaining = 0;
      return FALSE;
    }
    rcl = r;
    cRowsRemaining = DWORD(fRotated ? r.right - r.left : r.bottom - r.top);
    return TRUE;
  }
  ROWBLOCK* PNextRowBlock() override {
    if (cRowsRemaining == 0) return nullptr;
    // The first test forces a fresh copy after BBegin, when m_rows may still hold rows of an
    // earlier run.
    if (m_cCopied == 0 || m_rows.cRowsRemaining == 0) {
      const LONG w = rcl.right - rcl.left, h = rcl.bottom - rcl.top;
      const ULONGLONG bytes = ULONGLONG(dwBitsPerPixel + 7) / 8;
      BOOL fCopied;
      if (!fRotated) {
        // whole rows, from the bottom up when the rows come flipped
        const ULONGLONG rowBytes = (ULONGLONG(m_pso->sizlBitmap.cx) * dwBitsPerPixel + 31) / 32 * 4;
        // At least 16 rows, otherwise as many as fit in 512 KB. A surface 1000 pixels wide at 24
        // bits has 3000-byte rows, so 400 rows go out as strips of 174, 174 and 52.
        const LONG n = std::min<LONG>(h - m_cCopied, std::max<LONG>(16, LONG(kStripBytes / rowBytes)));
        const LONG top = m_orientation.fFlip ? rcl.bottom - m_cCopied - n : rcl.top + m_cCopied;
        // The strip spans the full surface width, so the left and right edges stay valid inside
        // it; only the rows are renumbered from 0.
        fCopied = n > 0 && BCopyStrip(RECTL{0, top, m_pso->sizlBitmap.cx, top + n}, RECTL{rcl.left, 0, rcl.right, n});
        m_cCopied += n;
      } else {
        // columns of every row, from the right unless the rows come mirrored
        const LONG n = std::min<LONG>(w - m_cCopied, std::max<LONG>(32, LONG(kStripBytes / (bytes * ULONGLONG(h)))));
        const LONG left = m_orientation.fMirror ? rcl.left + m_cCopied : rcl.right - m_cCopied - n;
        // Here the strip holds just the copied columns, so the rectangle to deliver starts at 0 on
        // both axes.
        fCopied = n > 0 && BCopyStrip(RECTL{left, rcl.top, left + n, rcl.bottom}, RECTL{0, 0, n, h});
        m_cCopied += n;
      }
      if (!fCopied) {
        cRowsRemaining = 0;
        return nullptr;
      }
    }
    // Passed on at each call, because a caller sets the flag on this source and not on the inner
    // one.
    m_rows.fForceConversion = fForceConversion;
    ROWBLOCK* p = m_rows.PNextRowBlock();
    if (p == nullptr) {
      cRowsRemaining = 0;
      return nullptr;
    }
    // The smaller value is taken so that the unsigned count cannot wrap below 0.
    cRowsRemaining -= std::min(p->cRows, cRowsRemaining);
    return p;
  }

 private:
  static constexpr ULONGLONG kStripBytes = 512 * 1024;

  // The part of the surface copied into the strip, and the bitmap source
  // begun on the rectangle `deliver` of the strip. Rows are copied whole:
  // a row delivered from the middle of a byte holds its neighbours' bits, as
  // the bitmap's own would.
  BOOL BCopyStrip(const RECTL& part, const RECTL& deliver) {
    const LONG cx = part.right - part.left, cy = part.bottom - part.top;
    // The bitmap is reused while it is large enough, so a shorter last strip needs no new one.
    if (m_pStrip == nullptr || cx > m_pStrip->sizlBitmap.cx || cy > m_pStrip->sizlBitmap.cy) {
      VFreeStrip();
      // cleared: the bits past a row's last pixel are 0, as in a new bitmap
      m_hStrip = (HSURF)EngCreateBitmap(SIZEL{cx, cy}, 0, m_pso->iBitmapFormat, BMF_TOPDOWN, nullptr);
      if (m_hStrip == nullptr) return FALSE;
      // the strip's pixel values read as the surface's
      if (m_pso->hdev != nullptr) EngAssociateSurface(m_hStrip, m_pso->hdev, 0);
      m_pStrip = EngLockSurface(m_hStrip);
      if (m_pStrip == nullptr) return FALSE;
    }
    RECTL dest = {0, 0, cx, cy};
    POINTL from = {part.left, part.top};
    // No translation and no clip are given, so the pixel values arrive unchanged; conversion is
    // left to the row source.
    if (!EngCopyBits(m_pStrip, m_pso, nullptr, nullptr, &dest, &from)) return FALSE;
    // The size is that of the copied part, while the stride is the bitmap's own, which may be
    // wider. Orientation again has to precede BBegin.
    m_rows.VSetBitmap(cx, cy, dwBitsPerPixel, 1, m_pStrip->lDelta, static_cast<BYTE*>(m_pStrip->pvBits));
    m_rows.VSetOrientation(&m_orientation);
    return m_rows.BBegin(&deliver);
  }
  // The lock is given up before the surface is deleted. A handle whose lock failed is released
  // here too.
  void VFreeStrip() {
    if (m_pStrip != nullptr) EngUnlockSurface(m_pStrip);
    if (m_hStrip != nullptr) EngDeleteSurface(m_hStrip);
    m_pStrip = nullptr;
    m_hStrip = nullptr;
  }

  SURFOBJ* m_pso;
  HSURF m_hStrip = nullptr;
  SURFOBJ* m_pStrip = nullptr;
  CBitmapImageSource m_rows;
  ORIENTATION m_orientation = {FALSE, FALSE, 0, nullptr};
  LONG m_cCopied = 0;  // rows (turned: columns) of the rectangle copied so far
};

}  // namespace

// Overwrites the record without freeing, so it is meant for one that owns nothing yet.
void VInitImageDesc(IMAGEDESC* pDesc) {
  if (pDesc == nullptr) return;
  *pDesc = IMAGEDESC{};
  pDesc->bPixelType = PIXTYPE_24BPP;
}

// Pixel types of these formats share the GDI numbers; others, such as the run-length formats, give
// 0, which BBuildImageDesc refuses.
BYTE BPixelTypeOfFormat(ULONG iBitmapFormat) {
  return iBitmapFormat >= BMF_1BPP && iBitmapFormat <= BMF_32BPP ? BYTE(iBitmapFormat) : 0;
}

BOOL BIsBuiltInPalette(const DWORD* pPalette) { return pPalette == kBlackWhite || pPalette == kWhiteBlack; }

// The old palette goes first, so after a failure there is none. Zero entries succeed without a
// palette, whatever the kind; the built-in kinds have 2 entries whatever the count; a new table
// starts zeroed.
BOOL BSetImagePalette(IMAGEDESC* pDesc, DWORD cEntries, DWORD dwKind) {
  if (pDesc == nullptr) return FALSE;
  VFreePalette(pDesc);
  if (cEntries == 0) return TRUE;
  if (dwKind == IMAGEPAL_BLACK_WHITE || dwKind == IMAGEPAL_WHITE_BLACK) {
    pDesc->pPalette = const_cast<DWORD*>(dwKind == IMAGEPAL_BLACK_WHITE ? kBlackWhite : kWhiteBlack);
    pDesc->cPalette = 2;
    return TRUE;
  }
  if (cEntries > kMaxPaletteEntries) return FALSE;
  pDesc->pPalette = new (std::nothrow) DWORD[cEntries]();
  if (pDesc->pPalette == nullptr) return FALSE;
  pDesc->cPalette = cEntries;
  return TRUE;
}

// An indexed source needs its palette in place beforehand, since the converter is made from it. On
// FALSE the description has no converter.
BOOL BAttachPixelConverter(IMAGEDESC* pDesc, BYTE bSource, BYTE bWanted, CColorContext* pContext, XLATEOBJ* pxlo) {
  if (pDesc == nullptr) return FALSE;
  VFreeConverter(pDesc);
  const BOOL fTable = pContext != nullptr && pContext->PColorTable() != nullptr;
  // Equal types need no conversion, unless a colour table still has to change the colours of 24-
  // or 32-bit pixels.
  if (bSource == bWanted &&
      !(fTable && (bSource == PIXTYPE_24BPP || bSource == PIXTYPE_32BPP || bSource == PIXTYPE_RGB24)))
    return TRUE;
  CPixelConverter* p = nullptr;
  switch (bSource) {
    case PIXTYPE_1BPP:
    case PIXTYPE_4BPP:
    case PIXTYPE_8BPP:
      p = new (std::nothrow) CPixelConverter(bSource, pDesc->pPalette, pDesc->cPalette);
      break;
    case PIXTYPE_16BPP:
    case PIXTYPE_32BPP:
      p = new (std::nothrow) CPixelConverter(bSource, pContext, pxlo);
      break;
    case PIXTYPE_24BPP:
    case PIXTYPE_RGB24:
    case PIXTYPE_GREY8:
      p = new (std::nothrow) CPixelConverter(bSource, pContext);
      break;
    case PIXTYPE_PLANES3:
    case PIXTYPE_PLANES4:
      p = new (std::nothrow) CPixelConverter(PIXTYPE_PLANES3, static_cast<CColorContext*>(nullptr));
      break;
    default:
      return FALSE;
  }
  if (p == nullptr) return FALSE;
  p->bTargetType = bWanted;
  pDesc->pConversion = p;
  return TRUE;
}

// Any source still in pDesc is dropped without being deleted, so a used description must pass
// through VFreeImageDesc first.
BOOL BBuildImageDesc(SURFOBJ* pso, XLATEOBJ* pxlo, const RECTL* prclSrc, CColorContext* pContext, BYTE bWanted,
                     IMAGEDESC* pDesc) {
  if (pDesc == nullptr) return FALSE;
  VFreePalette(pDesc);
  VFreeConverter(pDesc);
  pDesc->pSource = nullptr;
  if (pso == nullptr || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return FALSE;
  const BOOL fCopied = BCopiedOut(pso);
  if (!fCopied && (pso->iType != STYPE_BITMAP || pso->pvBits == nullptr)) return FALSE;
  BYTE type = BPixelTypeOfFormat(pso->iBitmapFormat);
  const int bits = CPixelFormat::IBitsPerPixel(type);
  if (type == 0 || bits == 0) return FALSE;
  // The rows the surface claims must lie inside its pixel memory.
  const ULONGLONG stride = ULONGLONG(pso->lDelta < 0 ? -LONGLONG(pso->lDelta) : LONGLONG(pso->lDelta));
  // 100 pixels at 24 bits need 300 bytes, so a stride of 296 is refused. A cjBits of 0 skips the
  // total size check, and copied-out bitmaps have no memory to check.
  if (!fCopied && (stride * 8 < ULONGLONG(pso->sizlBitmap.cx) * ULONGLONG(bits) ||
                   (pso->cjBits != 0 && stride * ULONGLONG(pso->sizlBitmap.cy) > pso->cjBits)))
    return FALSE;
  // The byte order is probed through the translation: if 0xFF maps to itself, the low byte keeps
  // its place and the type becomes RGB24. Without a translation, a surface tied to a device counts
  // as RGB24.
  if (type == PIXTYPE_24BPP &&
      (pxlo != nullptr ? XLATEOBJ_iXlate(pxlo, 0xFF) == 0xFF : pso->hdev != nullptr))
    type = PIXTYPE_RGB24;
  pDesc->bPixelType = type;

  if (fCopied) {
    pDesc->pSource = new (std::nothrow) CCopiedImageSource(pso);
  } else if (auto* pSource = new (std::nothrow) CBitmapImageSource()) {
    pSource->VSetBitmap(pso->sizlBitmap.cx, pso->sizlBitmap.cy, DWORD(bits), 1, pso->lDelta,
                        static_cast<BYTE*>(pso->pvBits));
    pDesc->pSource = pSource;
  }
  if (pDesc->pSource == nullptr) return FALSE;
  pDesc->rclSource = prclSrc != nullptr ? *prclSrc : RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};

  BOOL fOk = TRUE;
  if (bits <= 8) {
    if (pxlo == nullptr) {
      fOk = BSetImagePalette(pDesc, 2, IMAGEPAL_BLACK_WHITE);
    } else {
      const ULONG* pul = pxlo->pulXlate != nullptr ? pxlo->pulXlate : XLATEOBJ_piVector(pxlo);
      // The table must cover every value a pixel can hold, for example 16 entries at 4 bits, so
      // that no pixel indexes past its end.
      fOk = (pxlo->flXlate & XO_TABLE) != 0 && pxlo->cEntries >= (1u << bits) && pul != nullptr &&
            BSetImagePalette(pDesc, pxlo->cEntries, IMAGEPAL_NEW);
      if (fOk) {
        // Copied because the colours are converted in place, which must not touch the engine's
        // table.
        for (ULONG i = 0; i < pxlo->cEntries; ++i) pDesc->pPalette[i] = pul[i];
        if (pContext != nullptr) pContext->VConvertColors(pDesc->pPalette, pDesc->cPalette);
      }
    }
  }
  if (fOk) fOk = BAttachPixelConverter(pDesc, type, bWanted, pContext, pxlo);
  if (!fOk) VFreeImageDesc(pDesc);
  return fOk;
}

// Enlarging is optional: if the factor, depth, range or memory rules it out, the stretch below
// still reaches the target. Source 10,20 to 60,80 enlarged by 2 becomes 20,40 to 120,160, and a
// 100 x 120 target then needs no stretch.
BOOL BFitImageDesc(const SIZEL* pTarget, IMAGEDESC* pDesc, DWORD dwEnlargeX, DWORD) {
  if (pTarget == nullptr || pDesc == nullptr) return FALSE;
  if (pTarget->cx <= 0 || pTarget->cy <= 0) return FALSE;
  const CPixelConverter* pConv = PConverterOf(pDesc);
  // The depth is that of the converted pixels, so a 1-bit surface converted to 32 bits can be
  // enlarged.
  const int bits = pConv != nullptr ? pConv->ITargetBits() : CPixelFormat::IBitsPerPixel(pDesc->bPixelType);
  if (dwEnlargeX > 1 && pDesc->pSource != nullptr && (bits == 8 || bits == 24 || bits == 32)) {
    const LONGLONG f = dwEnlargeX;
    const LONGLONG l = pDesc->rclSource.left * f, t = pDesc->rclSource.top * f;
    const LONGLONG r = pDesc->rclSource.right * f, b = pDesc->rclSource.bottom * f;
    auto fits = [](LONGLONG v) { return v >= -0x7FFFFFFFLL && v <= 0x7FFFFFFFLL; };
    if (fits(l) && fits(t) && fits(r) && fits(b)) {
      auto* p = new (std::nothrow) CScaledImageSource(pDesc->pSource, DWORD(bits));
      if (p != nullptr) {
        p->dwFactor = dwEnlargeX;
        // The inner source is kept here because VFreeImageDesc deletes it separately from its
        // wrapper.
        pDesc->pUnenlarged = pDesc->pSource;
        pDesc->pSource = p;
        pDesc->rclSource = RECTL{LONG(l), LONG(t), LONG(r), LONG(b)};
      }
    }
  }
  if (pDesc->pSource == nullptr) return TRUE;
  const LONGLONG w = LONGLONG(pDesc->rclSource.right) - pDesc->rclSource.left;
  const LONGLONG h = LONGLONG(pDesc->rclSource.bottom) - pDesc->rclSource.top;
  if (w == pTarget->cx && h == pTarget->cy) return TRUE;
  auto* p = new (std::nothrow) CTransformedImageSource(pDesc->pSource, DWORD(bits));
  // The description stays consistent on this failure, and the caller still has to free it.
  if (p == nullptr) return FALSE;
  p->VSetup(&pDesc->rclSource, pTarget->cx, pTarget->cy);
  pDesc->pUnstretched = pDesc->pSource;
  pDesc->pSource = p;
  // The stretched source counts in target pixels, so the rectangle restarts at 0.
  pDesc->rclSource = RECTL{0, 0, pTarget->cx, pTarget->cy};
  return TRUE;
}

// Wrappers go before the sources they read from, and the palette goes last, after the converter
// made from it. The cleared pointers allow a second call.
void VFreeImageDesc(IMAGEDESC* pDesc) {
  if (pDesc == nullptr) return;
  delete pDesc->pSource;
  delete pDesc->pUnstretched;
  delete pDesc->pUnenlarged;
  pDesc->pSource = pDesc->pUnstretched = pDesc->pUnenlarged = nullptr;
  VFreeConverter(pDesc);
  VFreePalette(pDesc);
}
