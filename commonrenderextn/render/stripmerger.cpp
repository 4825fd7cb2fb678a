// Image strip merging (see stripmerger.h).
#include "commonrenderextn/render/stripmerger.h"

#include <cstring>
#include <memory>
#include <new>

#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/imaging/rectl.h"
#include "commonrenderextn/render/xlate_blit.h"
#include "commonrenderextn/render/xlate_images.h"

namespace {

// Zero means the type cannot be held, and PCreateImageStripMerger then starts no merger. Held
// pixels are whole bytes, so offsets into the buffer are plain multiples of this size.
DWORD BytesPerPixel(BYTE bType) {
  switch (bType) {
    case PIXTYPE_24BPP:
    case PIXTYPE_RGB24: return 3;
    case PIXTYPE_8BPP:
    case PIXTYPE_GREY8: return 1;
    default: return 0;
  }
}

bool SourceTypeAccepted(BYTE bType) {
  return bType == PIXTYPE_GREY8 || bType == PIXTYPE_24BPP || bType == PIXTYPE_RGB24 || bType == PIXTYPE_8BPP;
}

}  // namespace

// The merger is detached from the renderer before it is drawn, because VDraw draws through the
// same renderer: a nested call during that drawing finds pStrips null and returns, instead of
// drawing or deleting the merger twice.
void VEndDrawContext(CRenderer* pRenderer) {
  if (pRenderer == nullptr || pRenderer->pStrips == nullptr) return;
  CImageStripMerger* p = pRenderer->pStrips;
  pRenderer->pStrips = nullptr;
  p->VDraw(pRenderer);
  delete p;
}

// Fits the strip to cx by cy, begins it and copies its rows to the pixels at
// rclAt (in the reserved rectangle).
BOOL CImageStripMerger::BTakeRows(IMAGEDESC* pSource, const IMAGEINFO* pInfo, const RECTL& rclAt, LONG cx,
                                  LONG cy) {
  if (pSource == nullptr || pSource->pSource == nullptr || m_pbPixels == nullptr) return FALSE;
  // The strip must come out in the pixel type the buffer holds.
  const CPixelConverter* pConv = PConverterOf(pSource);
  // With a converter attached, the rows arrive in its target type, not in the type the descriptor
  // names.
  const BYTE bDelivered = pConv != nullptr ? pConv->bTargetType : pSource->bPixelType;
  if (bDelivered != m_request.bPixelType) return FALSE;
  const SIZEL size = {cx, cy};
  if (!BFitImageDesc(&size, pSource, pInfo->dwEnlargeX, pInfo->dwEnlargeY)) return FALSE;
  ORIENTATION o = {FALSE, FALSE, 0, PConverterOf(pSource)};
  pSource->pSource->VSetOrientation(&o);
  if (!pSource->pSource->BBegin(&pSource->rclSource)) return FALSE;
  const LONGLONG cbRow = IImageSourceRowBytes(pSource->pSource, PConverterOf(pSource));
  const LONGLONG stride = RectWidth64(m_rclReserved) * m_cbPixel;
  // A row of any other length would spill into neighbouring pixels or leave some unset, so both
  // the row size and the height must match exactly.
  if (cbRow != LONGLONG(cx) * m_cbPixel || pSource->pSource->IDeliveredHeight() != cy) return FALSE;
  const ULONGLONG offset = ULONGLONG(rclAt.top) * ULONGLONG(stride) + ULONGLONG(rclAt.left) * m_cbPixel;
  // The last row needs only cbRow bytes, not a full stride. With 3-byte pixels in a room 100 wide
  // and 6 high (stride 300, 1800 bytes), a 90 by 4 strip at left 10, top 2 starts at 630 and ends
  // at 630 + 900 + 270 = 1800, which just fits.
  if (offset + ULONGLONG(cy - 1) * ULONGLONG(stride) + ULONGLONG(cbRow) > m_cbBuffer) return FALSE;
  VCopyImageRows(pSource->pSource, m_pbPixels + offset, DWORD(cbRow), 0, LONG(stride));
  return TRUE;
}

CImageStripMerger* PCreateImageStripMerger(IMAGEDESC* pSource, IMAGEINFO* pInfo, CClipEnumerator* pEnum,
                                           const RECTL* prclPage) {
  if (pSource == nullptr || pInfo == nullptr || pEnum == nullptr || prclPage == nullptr) return nullptr;
  // Only the clip's bounding rectangle is kept for the final draw, so a clip with a more detailed
  // shape cannot be merged.
  if (RectEmpty(pEnum->RclBounds()) || pEnum->BHasClipObj()) return nullptr;
  const RECTL& d = pInfo->rclDest;
  if (RectEmpty(d)) return nullptr;
  const ULONGLONG dstPixels = ULONGLONG(RectWidth64(d)) * ULONGLONG(RectHeight64(d));
  const LONGLONG sw = RectWidth64(pSource->rclSource), sh = RectHeight64(pSource->rclSource);
  if (sw <= 0 || sh <= 0) return nullptr;
  // Strips that would be enlarged are not merged: 100 by 2 pixels drawn as 200 by 4 is 800 against
  // 200. Sources of at most four rows at rotation 90 are exempt.
  if (dstPixels > ULONGLONG(sw) * ULONGLONG(sh) && !(sh <= 4 && pInfo->dwRotation == 90)) return nullptr;
  const DWORD cbPixel = BytesPerPixel(pInfo->bPixelType);
  // At 3 bytes per pixel, a strip 1000 wide may have 87 rows (261000 bytes of the 262144 allowed)
  // but not 88.
  if (cbPixel == 0 || dstPixels * cbPixel > CImageStripMerger::kMaxFirstStripBytes) return nullptr;
  if (!SourceTypeAccepted(pSource->bPixelType)) return nullptr;

  std::unique_ptr<CImageStripMerger> m(new (std::nothrow) CImageStripMerger());
  if (!m) return nullptr;
  m->m_rclPage = RECTL{0, 0, prclPage->right - prclPage->left, prclPage->bottom - prclPage->top};
  m->m_bSourceType = pSource->bPixelType;
  m->m_cbPixel = cbPixel;
  // The palette is copied because later strips are compared with it and VDraw needs it after the
  // caller's descriptor may be gone.
  if (pSource->bPixelType == PIXTYPE_8BPP && pSource->pPalette != nullptr && pSource->cPalette != 0) {
    m->m_pPalette.reset(new (std::nothrow) DWORD[pSource->cPalette]);
    if (!m->m_pPalette) return nullptr;
    std::memcpy(m->m_pPalette.get(), pSource->pPalette, pSource->cPalette * sizeof(DWORD));
    m->m_cPalette = pSource->cPalette;
  }
  m->m_rclClip = pEnum->RclBounds();
  m->m_rclDest = d;
  // The reserved and filled rectangles count from the buffer's own corner, while m_rclDest and
  // m_rclClip stay in page coordinates; m_transform links the two.
  m->m_rclReserved = m->m_rclFilled = RECTL{0, 0, LONG(RectWidth64(d)), LONG(RectHeight64(d))};
  m->m_cbBuffer = dstPixels * cbPixel;
  m->m_pbFirst.reset(new (std::nothrow) BYTE[m->m_cbBuffer]);
  if (!m->m_pbFirst) return nullptr;
  m->m_pbPixels = m->m_pbFirst.get();
  m->m_request = *pInfo;
  if (!m->BTakeRows(pSource, pInfo, m->m_rclReserved, LONG(RectWidth64(d)), LONG(RectHeight64(d)))) return nullptr;
  if (pInfo->brush.pColorContext != nullptr) m->m_context.VCopyFrom(*pInfo->brush.pColorContext);
  // The saved request outlives this call, so its brush must point to the merger's own colour
  // context and keep no pointer to the caller's pattern.
  m->m_request.brush.pColorContext = &m->m_context;
  m->m_request.brush.pPattern = nullptr;
  m->m_transform.VSetup(&m->m_rclReserved, &m->m_rclDest);
  return m.release();
}

// Strips must share both edges across the growth direction and touch or overlap along it. Held
// {0,0,100,10} and new {0,10,100,20} have equal left and right edges, and the new top 10 reaches
// the held bottom 10, giving DOWN. Identical rectangles give LEFT.
BOOL CImageStripMerger::BAdjacency(const RECTL* h, const RECTL* n, DWORD* pdw) {
  if (h == nullptr || n == nullptr || pdw == nullptr) return FALSE;
  if (h->top == n->top && h->bottom == n->bottom) {
    if (n->left <= h->left && h->left <= n->right) {
      *pdw = STRIPDIR_LEFT;
      return TRUE;
    }
    if (n->left <= h->right) {
      *pdw = STRIPDIR_RIGHT;
      return TRUE;
    }
    return FALSE;
  }
  if (h->left == n->left && h->right == n->right) {
    if (n->top <= h->top && h->top <= n->bottom) {
      *pdw = STRIPDIR_UP;
      return TRUE;
    }
    if (n->top <= h->bottom) {
      *pdw = STRIPDIR_DOWN;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CImageStripMerger::BAppendStrip(IMAGEDESC* pSource, IMAGEINFO* pInfo, CClipEnumerator* pEnum) {
  if (pSource == nullptr || pInfo == nullptr || pEnum == nullptr) return FALSE;
  if (RectEmpty(pEnum->RclBounds()) || m_pbPixels == nullptr || pEnum->BHasClipObj()) return FALSE;
  if (pSource->bPixelType != m_bSourceType) return FALSE;
  // One palette serves the whole merged image, so the entries must be equal, not just their
  // number.
  if (m_bSourceType == PIXTYPE_8BPP) {
    if (pSource->cPalette != m_cPalette) return FALSE;
    if (m_cPalette != 0 &&
        (pSource->pPalette == nullptr || std::memcmp(pSource->pPalette, m_pPalette.get(), m_cPalette * 4) != 0))
      return FALSE;
  }
  // The image is drawn once with the first strip's request, so a strip needing another rotation or
  // pixel type, or mirroring, cannot join it.
  if (m_request.dwRotation != pInfo->dwRotation || m_request.bPixelType != pInfo->bPixelType || pInfo->fMirrorX ||
      pInfo->fMirrorY)
    return FALSE;
  DWORD d1 = 0, d2 = 0;
  if (!BAdjacency(&m_rclDest, &pInfo->rclDest, &d1) || !BAdjacency(&m_rclClip, &pEnum->RclBounds(), &d2))
    return FALSE;
  // The second strip sets the direction, and the buffer grows only this once. If copying that
  // strip then fails, the earlier pixels are already in the grown buffer and can still be drawn.
  if (!m_fDirectionFixed) {
    if (!BGrowArea(d1)) return FALSE;
    m_fDirectionFixed = TRUE;
  } else if (d2 != m_dwDirection) {
    return FALSE;
  }
  return BCopyStrip(pSource, pInfo, &pEnum->RclBounds());
}

BOOL CImageStripMerger::BGrowArea(DWORD dwDirection) {
  const RECTL& D = m_rclDest;
  const RECTL& P = m_rclPage;
  const LONGLONG h = RectHeight64(D), w = RectWidth64(D);
  if (h <= 0 || w <= 0) return FALSE;
  // c and r are the columns and rows that fit in kGrowthBytes at the present height or width,
  // counting those already held. For 1000 by 10 pixels of 3 bytes, r is 2097152 / 3000 = 699, so
  // growing DOWN from top 100 reserves up to row 799 or the page's end, whichever comes first.
  const LONGLONG c = LONGLONG(kGrowthBytes / (ULONGLONG(h) * m_cbPixel));
  const LONGLONG r = LONGLONG(kGrowthBytes / (ULONGLONG(w) * m_cbPixel));
  RECTL e;
  switch (dwDirection) {
    case STRIPDIR_LEFT: e = {LONG(std::max<LONGLONG>(D.right - c, P.left)), D.top, D.right, D.bottom}; break;
    case STRIPDIR_RIGHT: e = {D.left, D.top, LONG(std::min<LONGLONG>(D.left + c, P.right)), D.bottom}; break;
    case STRIPDIR_UP: e = {D.left, LONG(std::max<LONGLONG>(D.bottom - r, P.top)), D.right, D.bottom}; break;
    case STRIPDIR_DOWN: e = {D.left, D.top, D.right, LONG(std::min<LONGLONG>(D.top + r, P.bottom))}; break;
    default: return FALSE;
  }
  if (e.right < e.left) std::swap(e.left, e.right);
  if (e.bottom < e.top) std::swap(e.top, e.bottom);
  const ULONGLONG ew = ULONGLONG(RectWidth64(e)), eh = ULONGLONG(RectHeight64(e));
  const ULONGLONG cb = ew * eh * m_cbPixel;
  if (cb == 0 || cb > kGrowthBytes + kMaxFirstStripBytes) return FALSE;
  const ULONGLONG oldRow = ULONGLONG(RectWidth64(m_rclReserved)) * m_cbPixel, newRow = ew * m_cbPixel;
  const LONGLONG oldH = RectHeight64(m_rclReserved);
  LONGLONG offset = 0;
  // Growing left or up keeps the far edge fixed, so the old pixels move to the right end of each
  // new row or to the bottom rows. Growing right or down leaves them at offset 0.
  if (dwDirection == STRIPDIR_LEFT) offset = LONGLONG(newRow) - LONGLONG(oldRow);
  if (dwDirection == STRIPDIR_UP) offset = (LONGLONG(eh) - oldH) * LONGLONG(newRow);
  // Clipping to the page can make the new area smaller than the image already held; this refuses
  // it before any pixel is copied.
  if (offset < 0 || newRow < oldRow || ULONGLONG(offset) + ULONGLONG(oldH - 1) * newRow + oldRow > cb) return FALSE;
  std::unique_ptr<BYTE[]> grown(new (std::nothrow) BYTE[cb]());
  if (!grown) return FALSE;
  for (LONGLONG y = 0; y < oldH; ++y)
    std::memcpy(grown.get() + offset + y * LONGLONG(newRow), m_pbPixels + y * LONGLONG(oldRow), size_t(oldRow));
  m_rclFilled = m_rclReserved;
  // m_rclReserved still has the old size here and must be replaced only afterwards. Growing left
  // from width 30 to 100 moves the filled columns from 0..30 to 70..100.
  if (dwDirection == STRIPDIR_LEFT) {
    m_rclFilled.left += LONG(ew) - m_rclReserved.right;
    m_rclFilled.right += LONG(ew) - m_rclReserved.right;
  }
  if (dwDirection == STRIPDIR_UP) {
    m_rclFilled.top += LONG(eh - oldH);
    m_rclFilled.bottom += LONG(eh - oldH);
  }
  m_rclReserved = RECTL{0, 0, LONG(ew), LONG(eh)};
  m_transform.VSetup(&m_rclReserved, &e);
  m_pbGrown = std::move(grown);
  m_pbPixels = m_pbGrown.get();
  m_cbBuffer = cb;
  // The first buffer can go only now, after its rows were copied and m_pbPixels was moved to the
  // new one.
  m_pbFirst.reset();
  m_dwDirection = dwDirection;
  return TRUE;
}

BOOL CImageStripMerger::BCopyStrip(IMAGEDESC* pSource, IMAGEINFO* pInfo, const RECTL* prclClipBounds) {
  if (pSource == nullptr || pInfo == nullptr || prclClipBounds == nullptr) return FALSE;
  RECTL at = pInfo->rclDest;
  // This turns the strip's page rectangle into its place in the reserved room.
  m_transform.PInverseTransformRect(&at);
  if (RectEmpty(at) || at.left < m_rclReserved.left || at.top < m_rclReserved.top || at.right > m_rclReserved.right ||
      at.bottom > m_rclReserved.bottom)
    return FALSE;
  DWORD dir = 0;
  // The filled part must stay one rectangle, so the strip has to join it in the fixed direction
  // even when it lies inside the reserved room.
  if (!BAdjacency(&m_rclFilled, &at, &dir) || dir != m_dwDirection) return FALSE;
  if (!BTakeRows(pSource, pInfo, at, LONG(RectWidth64(at)), LONG(RectHeight64(at)))) return FALSE;
  // The extents grow only after the rows are in. BTakeRows makes all its checks before it writes,
  // so a refused strip leaves both pixels and extents as they were.
  VUnion(&m_rclDest, &pInfo->rclDest);
  VUnion(&m_rclClip, prclClipBounds);
  VUnion(&m_rclFilled, &at);
  return TRUE;
}

void CImageStripMerger::VDraw(CRenderer* pRenderer) {
  if (m_pbPixels == nullptr) return;
  auto* pBitmap = new (std::nothrow) CBitmapImageSource();
  auto* pEnum = new (std::nothrow) CClipEnumerator(&m_rclClip, nullptr);
  if (pRenderer != nullptr && pBitmap != nullptr && pEnum != nullptr) {
    m_request.rclDest = m_rclDest;
    m_request.dwSourceWidth = DWORD(RectWidth64(m_rclFilled));
    m_request.dwSourceHeight = DWORD(RectHeight64(m_rclFilled));
    // The strips were fitted to their destination size when taken, so the collected image is drawn
    // without further enlargement.
    m_request.dwEnlargeX = m_request.dwEnlargeY = 1;
    // The bitmap spans the whole reserved room with its stride; desc.rclSource then selects only
    // the filled part, so unused room is not drawn.
    pBitmap->VSetBitmap(m_rclReserved.right, m_rclReserved.bottom, m_cbPixel * 8, 1,
                        LONG(RectWidth64(m_rclReserved) * m_cbPixel), m_pbPixels);
    IMAGEDESC desc;
    VInitImageDesc(&desc);
    desc.pSource = pBitmap;
    // The bitmap now belongs to desc, and clearing the pointer keeps the delete at the end from
    // freeing it again.
    pBitmap = nullptr;
    desc.rclSource = m_rclFilled;
    desc.bPixelType = m_request.bPixelType;
    if (m_cPalette != 0) {
      desc.pPalette = m_pPalette.release();
      desc.cPalette = m_cPalette;
      m_cPalette = 0;
    }
    // The held type is noted first because IPrepareImage may change bPixelType in the request.
    const BYTE bHeld = m_request.bPixelType;
    pRenderer->IPrepareImage(&m_request);
    // The pixels are held in the type asked for when the strips came; a
    // renderer that now wants another type gets them converted.
    if (m_request.bPixelType == bHeld ||
        BAttachPixelConverter(&desc, bHeld, m_request.bPixelType, &m_context, nullptr))
      BDrawImage(pRenderer, &desc, nullptr, pEnum, &m_request);
    VFreeImageDesc(&desc);
  }
  delete pBitmap;
  delete pEnum;
  // The pixels are dropped only after the descriptor is freed, since its bitmap was set up over
  // them. With m_pbPixels null, another VDraw returns at once and further strips are refused.
  m_pbPixels = nullptr;
  m_pbGrown.reset();
  m_pbFirst.reset();
}
