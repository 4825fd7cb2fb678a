/*
 * Enlarges drawing coordinates by the whole factor m_f and passes the calls on to a target
 * renderer, so a caller can draw on a coarser grid than the target's. Brushes, pens, points and
 * rectangles go through scratch members that later calls overwrite, while image and text
 * structures are scaled in place for the length of a call and then put back. A begin call must
 * come before its path, image or text calls, because it sets state they reuse: the half-pixel
 * shift and the current image. Image and glyph rows pulled from a source are enlarged by a wrapper
 * around it. Without a target, calls do nothing or return a fixed value, except that the page
 * rectangle is still stored.
 */
#include "commonrenderextn/render/scalingrenderer.h"

#include <algorithm>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/rectl.h"
#include "commonrenderextn/imaging/scaledsource.h"

namespace {

// The enlarging wrapper starts over the rows its caller began: the same
// rectangle of the wrapped source, restarted from its first row.
bool BeginEnlarged(CBufferedImageSource* pRows) {
  // The callers test the wrapped source for null first, as it is dereferenced here. An empty
  // rectangle gives false, and the callers then hand on null rows. The copy keeps the argument of
  // BBegin apart from the wrapped source's own rectangle.
  const RECTL r = pRows->pWrapped->rcl;
  return !RectEmpty(r) && pRows->BBegin(&r);
}

}  // namespace

// Null settings give factor 1 at a resolution of 300.
CScalingForwardRenderer::CScalingForwardRenderer(CRenderSettings* pSettings)
    : CScalingForwardRenderer(pSettings ? pSettings->scale.iDivisor : 1, pSettings ? pSettings->IGetXResolution() : 300) {}

// The upper limit keeps the percentage inside a WORD: 327 * 100 = 32700. The resolution is at
// least 1 because VQueryTextMode divides by it.
CScalingForwardRenderer::CScalingForwardRenderer(LONG lFactor, LONG lGdiResolution)
    : m_f(std::clamp<LONG>(lFactor, 1, 327)),
      m_wWidthPercent(WORD(m_f * 100)),
      m_wGdiResolution(WORD(std::clamp<LONG>(lGdiResolution, 1, 0xFFFF))) {}

CScalingForwardRenderer::~CScalingForwardRenderer() = default;

void CScalingForwardRenderer::VSetTarget(CRenderer* pTarget) {
  m_pTarget = pTarget;
  // Clearing the target leaves the capabilities of the last one in place.
  if (pTarget != nullptr) m_dwCaps = pTarget->DWCaps();
}

// The result points into m_rects and holds until the next call. A null array yields no elements,
// whatever c says.
RECTL* CScalingForwardRenderer::PScaledRects(DWORD c, const RECTL* prcl) {
  m_rects.resize(prcl ? c : 0);
  for (DWORD i = 0; i < m_rects.size(); ++i) m_rects[i] = ScaleRect(prcl[i]);
  return m_rects.data();
}

// x * f and y * f; strokes move into the middle of the enlarged pixel.
POINTFIX* CScalingForwardRenderer::PScaledPoints(DWORD c, const POINTFIX* ppt) {
  m_points.resize(ppt ? c : 0);
  // Points have 4 fraction bits, so 16 is one pixel. With factor 4 the shift is 32: a stroke point
  // at 16 goes to 64 + 32 = 96, a fill point to 64. Factor 1 gives no shift.
  const LONG half = m_fHalfPixel ? (m_f / 2) * 16 : 0;
  for (DWORD i = 0; i < m_points.size(); ++i) m_points[i] = POINTFIX{Scale(ppt[i].x) + half, Scale(ppt[i].y) + half};
  return m_points.data();
}

// Works on a copy so that the caller's brush keeps its unscaled origin.
void CScalingForwardRenderer::VCopyBrush(const BRUSHINFO* pBrush) {
  m_brush = *pBrush;
  m_brush.xOrigin = Scale(pBrush->xOrigin);
  m_brush.yOrigin = Scale(pBrush->yOrigin);
}

void CScalingForwardRenderer::VCopyPen(const PENINFO* pPen, LONG lWidthTimes100) {
  m_pen = *pPen;
  m_pen.brush.xOrigin = Scale(pPen->brush.xOrigin);
  m_pen.brush.yOrigin = Scale(pPen->brush.yOrigin);
  // The width is multiplied in 64 bits before the division, so a large pen does not overflow on
  // the way: width 3 at 200 gives 3 * 200 / 100 = 6.
  m_pen.dwWidth = DWORD(LONGLONG(pPen->dwWidth) * lWidthTimes100 / 100);
  if (pPen->dwStyle == 4 || pPen->dwStyle == 5) {
    // At most 20 dashes are scaled, and the count in the copy is lowered to match.
    const DWORD n = std::min<DWORD>(pPen->cDashes, 20);
    const LONG* src = pPen->plDashes != nullptr ? pPen->plDashes : pPen->alDashes;
    for (DWORD i = 0; i < n; ++i) m_pen.alDashes[i] = Scale(src[i]);
    m_pen.cDashes = n;
  }
  // The struct copy took over the caller's pointer, which leads to unscaled dashes; the copy has
  // to use its own array.
  m_pen.plDashes = m_pen.alDashes;
}

void CScalingForwardRenderer::VSetPageRect(const RECTL* prcl) {
  if (prcl == nullptr) return;
  if (m_pTarget == nullptr) {
    CRenderer::VSetPageRect(prcl);
    return;
  }
  // An empty rectangle is not sent on, but the target's current page is still read back below.
  if (!RectEmpty(*prcl)) {
    const RECTL scaled = ScaleRect(*prcl);
    m_pTarget->VSetPageRect(&scaled);
  }
  // The target may settle on another page than the one asked for, so its answer, divided back to
  // the caller's units, is what gets stored.
  RECTL back;
  m_pTarget->VGetPageRect(&back);
  if (!RectEmpty(back)) back = DivideRect(back);
  CRenderer::VSetPageRect(&back);
}

DWORD CScalingForwardRenderer::IQueryPatternFormat(PATTERNQUERY* pQuery) {
  return m_pTarget ? m_pTarget->IQueryPatternFormat(pQuery) : 0;
}

int CScalingForwardRenderer::IBeginFillRects(BRUSHINFO* pBrush, DWORD cRects, RECTL* prcl) {
  if (m_pTarget == nullptr || pBrush == nullptr) return 1;
  VCopyBrush(pBrush);
  return m_pTarget->IBeginFillRects(&m_brush, cRects, PScaledRects(cRects, prcl));
}

void CScalingForwardRenderer::VFillRects(DWORD cRects, RECTL* prcl) {
  if (m_pTarget != nullptr) m_pTarget->VFillRects(cRects, PScaledRects(cRects, prcl));
}

BOOL CScalingForwardRenderer::BEndFillRects() { return m_pTarget ? m_pTarget->BEndFillRects() : FALSE; }

int CScalingForwardRenderer::IBeginStroke(PENINFO* pPen, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) {
  if (m_pTarget == nullptr || pPen == nullptr) return 0;
  VCopyPen(pPen, m_wWidthPercent);
  RECTL clip = prclClip ? ScaleRect(*prclClip) : RECTL{};
  // Must be set before PScaledPoints runs in the next statement. It stays in force for the
  // VMoveTo, VLineTo and VBezierTo calls that follow, until another begin call changes it.
  m_fHalfPixel = TRUE;
  return m_pTarget->IBeginStroke(&m_pen, prclClip ? &clip : nullptr, cPoints, PScaledPoints(cPoints, pptfx));
}

BOOL CScalingForwardRenderer::BEndStroke() { return m_pTarget ? m_pTarget->BEndStroke() : FALSE; }

void CScalingForwardRenderer::VMoveTo(POINTFIX* pptfx) {
  if (m_pTarget != nullptr && pptfx != nullptr) m_pTarget->VMoveTo(PScaledPoints(1, pptfx));
}

void CScalingForwardRenderer::VCloseFigure() {
  if (m_pTarget != nullptr) m_pTarget->VCloseFigure();
}

void CScalingForwardRenderer::VLineTo(DWORD cPoints, POINTFIX* pptfx) {
  if (m_pTarget != nullptr) m_pTarget->VLineTo(cPoints, PScaledPoints(cPoints, pptfx));
}

void CScalingForwardRenderer::VBezierTo(DWORD cPoints, POINTFIX* pptfx) {
  if (m_pTarget != nullptr) m_pTarget->VBezierTo(cPoints, PScaledPoints(cPoints, pptfx));
}

int CScalingForwardRenderer::IBeginFill(BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) {
  if (m_pTarget == nullptr || pBrush == nullptr) return 1;
  VCopyBrush(pBrush);
  RECTL clip = prclClip ? ScaleRect(*prclClip) : RECTL{};
  // Fill outlines stay on the corners of the enlarged pixels, so the shift left by an earlier
  // stroke has to be cleared before the points are scaled.
  m_fHalfPixel = FALSE;
  return m_pTarget->IBeginFill(&m_brush, prclClip ? &clip : nullptr, cPoints, PScaledPoints(cPoints, pptfx));
}

BOOL CScalingForwardRenderer::BEndFill() { return m_pTarget ? m_pTarget->BEndFill() : FALSE; }

int CScalingForwardRenderer::IBeginStrokeAndFill(PENINFO* pPen, BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints,
                                                 POINTFIX* pptfx) {
  if (m_pTarget == nullptr || pPen == nullptr || pBrush == nullptr) return 0;
  VCopyPen(pPen, m_f * 100);
  VCopyBrush(pBrush);
  RECTL clip = prclClip ? ScaleRect(*prclClip) : RECTL{};
  m_fHalfPixel = TRUE;
  return m_pTarget->IBeginStrokeAndFill(&m_pen, &m_brush, prclClip ? &clip : nullptr, cPoints,
                                        PScaledPoints(cPoints, pptfx));
}

BOOL CScalingForwardRenderer::BEndStrokeAndFill() { return m_pTarget ? m_pTarget->BEndStrokeAndFill() : FALSE; }

int CScalingForwardRenderer::IPrepareImage(IMAGEINFO* pInfo) {
  if (m_pTarget == nullptr || pInfo == nullptr) return 0;
  const RECTL dest = pInfo->rclDest;
  // Scaled in place rather than in a copy, so whatever else the target writes into the structure
  // reaches the caller.
  pInfo->rclDest = ScaleRect(dest);
  const int r = m_pTarget->IPrepareImage(pInfo);
  pInfo->rclDest = dest;
  return r;
}

int CScalingForwardRenderer::IBeginImage(IMAGEDESC* pSource, IMAGEDESC* pMask, IMAGEINFO* pInfo) {
  if (m_pTarget == nullptr || pInfo == nullptr) return 0;
  // Kept for the bands that follow, so the caller's structure must live until BEndImage. It is set
  // even if the target then reports failure.
  m_pImage = pInfo;
  const RECTL dest = pInfo->rclDest;
  const LONG x = pInfo->brush.xOrigin, y = pInfo->brush.yOrigin;
  pInfo->rclDest = ScaleRect(dest);
  pInfo->brush.xOrigin = Scale(x);
  pInfo->brush.yOrigin = Scale(y);
  const int r = m_pTarget->IBeginImage(pSource, pMask, pInfo);
  pInfo->rclDest = dest;
  pInfo->brush.xOrigin = x;
  pInfo->brush.yOrigin = y;
  return r;
}

BOOL CScalingForwardRenderer::BEndImage() {
  m_pImage = nullptr;
  return m_pTarget ? m_pTarget->BEndImage() : FALSE;
}

void CScalingForwardRenderer::VDrawImageBand(IMAGEBAND* pBand) {
  if (m_pTarget == nullptr || pBand == nullptr) return;
  RECTL dest = {};
  LONG x = 0, y = 0;
  // The target was given this same structure in IBeginImage and may read it again while drawing,
  // so it must hold scaled values during the call.
  if (m_pImage != nullptr) {
    dest = m_pImage->rclDest;
    x = m_pImage->brush.xOrigin;
    y = m_pImage->brush.yOrigin;
    m_pImage->rclDest = ScaleRect(dest);
    m_pImage->brush.xOrigin = Scale(x);
    m_pImage->brush.yOrigin = Scale(y);
  }
  // Only the placement is scaled here; the band's width and height stay those of the source
  // pixels, unlike in VDrawImageSource.
  IMAGEBAND band = *pBand;
  band.rclDest = ScaleRect(pBand->rclDest);
  band.rclClip = ScaleRect(pBand->rclClip);
  m_pTarget->VDrawImageBand(&band);
  if (m_pImage != nullptr) {
    m_pImage->rclDest = dest;
    m_pImage->brush.xOrigin = x;
    m_pImage->brush.yOrigin = y;
  }
}

void CScalingForwardRenderer::VQueryTextMode(TEXTQUERY* pQuery) {
  if (m_pTarget == nullptr || pQuery == nullptr) return;
  const LONG cx = pQuery->cxCell, cy = pQuery->cyCell;
  pQuery->cxCell = Scale(cx);
  pQuery->cyCell = Scale(cy);
  m_pTarget->VQueryTextMode(pQuery);
  pQuery->cxCell = cx;
  pQuery->cyCell = cy;
  if (pQuery->dwMode == GLYPHMODE_IMAGES || pQuery->dwMode == GLYPHMODE_DOWNLOAD) {
    // Uses the unscaled cell width and whole-number division. At resolution 600 a width of 200
    // gives 100 * 72 / 600 = 12 and passes, while 199 gives 99 * 72 / 600 = 11 and does not. The
    // mode tested above is read after the target has had its chance to set it.
    const bool big = (LONGLONG(cx) / 2) * 72 / m_wGdiResolution > 11;
    pQuery->dwMagnification = big && m_f >= 2 && m_f <= 4 ? 1 : 0;
  }
}

int CScalingForwardRenderer::IBeginText(BRUSHINFO* pBrush, TEXTQUERY* pQuery, RECTL* prclClip) {
  if (m_pTarget == nullptr || pBrush == nullptr) return 0;
  VCopyBrush(pBrush);
  RECTL clip = prclClip ? ScaleRect(*prclClip) : RECTL{};
  LONG cx = 0, cy = 0;
  // The query is optional; when present, its cell size is scaled for this call and put back
  // afterwards.
  if (pQuery != nullptr) {
    cx = pQuery->cxCell, cy = pQuery->cyCell;
    pQuery->cxCell = Scale(cx);
    pQuery->cyCell = Scale(cy);
  }
  const int r = m_pTarget->IBeginText(&m_brush, pQuery, prclClip ? &clip : nullptr);
  if (pQuery != nullptr) {
    pQuery->cxCell = cx;
    pQuery->cyCell = cy;
  }
  return r;
}

int CScalingForwardRenderer::IDrawGlyph(HGLYPH hGlyph, LONG x, LONG y) {
  return m_pTarget ? m_pTarget->IDrawGlyph(hGlyph, Scale(x), Scale(y)) : 0;
}

void CScalingForwardRenderer::VDownloadGlyph(GLYPHIMAGE* pGlyph) {
  if (m_pTarget == nullptr || pGlyph == nullptr) return;
  // The wrapper lives on the stack, so the target has to read the rows before it returns.
  CBufferedImageSource rows(pGlyph->dwMagnification);
  rows.pWrapped = pGlyph->pRows;
  rows.dwFactor = DWORD(m_f);
  GLYPHIMAGE copy = *pGlyph;
  copy.x = Scale(pGlyph->x);
  copy.y = Scale(pGlyph->y);
  // If there are no rows or they cannot be restarted, the glyph is still passed on, with null
  // rows.
  copy.pRows = pGlyph->pRows != nullptr && BeginEnlarged(&rows) ? &rows : nullptr;
  m_pTarget->VDownloadGlyph(&copy);
}

void CScalingForwardRenderer::VDrawImageSource(IMAGESOURCEBAND* pBand) {
  if (m_pTarget == nullptr || pBand == nullptr || pBand->pBand == nullptr) return;
  const IMAGEBAND& in = *pBand->pBand;
  CBufferedImageSource rows(pBand->dwMagnification);
  rows.pWrapped = in.pRows;
  rows.dwFactor = DWORD(m_f);
  IMAGEBAND band = in;
  // The rows arrive already enlarged, so the band's width and height must grow by the same factor:
  // 10 by 4 pixels at factor 3 become 30 by 12.
  band.dwWidth = DWORD(Scale(LONG(in.dwWidth)));
  band.dwHeight = DWORD(Scale(LONG(in.dwHeight)));
  band.rclDest = ScaleRect(in.rclDest);
  band.rclClip = ScaleRect(in.rclClip);
  band.pRows = in.pRows != nullptr && BeginEnlarged(&rows) ? &rows : nullptr;
  IMAGESOURCEBAND copy = {&band, pBand->dwMagnification};
  m_pTarget->VDrawImageSource(&copy);
}

int CScalingForwardRenderer::VEndText() { return m_pTarget ? m_pTarget->VEndText() : 0; }

void CScalingForwardRenderer::VBeginJob() {
  // Job and page calls go through only when PDeviceTarget yields a renderer; otherwise job calls
  // are dropped and page calls return FALSE.
  if (CDeviceRenderer* p = PDeviceTarget()) p->VBeginJob();
}

void CScalingForwardRenderer::VEndJob() {
  if (CDeviceRenderer* p = PDeviceTarget()) p->VEndJob();
}

BOOL CScalingForwardRenderer::BBeginPage(DWORD dwPage) {
  CDeviceRenderer* p = PDeviceTarget();
  return p ? p->BBeginPage(dwPage) : FALSE;
}

BOOL CScalingForwardRenderer::BEndPage(DWORD dwCopies, BOOL fEject) {
  CDeviceRenderer* p = PDeviceTarget();
  return p ? p->BEndPage(dwCopies, fEject) : FALSE;
}
