// The vector renderer (see vectorrenderer.h).
#include "commonrenderextn/render/vectorrenderer.h"

#include <cstring>
#include <memory>
#include <new>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/imaging/rectl.h"

namespace {

// The PCL colour modes of configure image data.
enum : LONG { PCLMODE_INDEXED_BY_PIXEL = 1, PCLMODE_DIRECT_BY_PLANE = 2, PCLMODE_DIRECT_BY_PIXEL = 3 };

// A ROP4 that inverts the destination: one of the ROP3 bytes has a bit pair
// (7-6, 5-4, 3-2, 1-0) reading binary 01.
bool InvertsDestination(DWORD dwRop4) {
  // A ROP3 indexes its bits by pattern, source and destination, with the destination lowest, so a
  // pair reading 01 gives 1 for a clear destination and 0 for a set one. 0x5A is 01 01 10 10 and
  // matches at k = 4; 0xCC is 11 00 11 00 and never matches.
  for (int b = 0; b < 2; ++b) {
    DWORD rop3 = (dwRop4 >> (8 * b)) & 0xFF;
    for (int k = 0; k < 8; k += 2)
      if (((rop3 >> k) & 3) == 1) return true;
  }
  return false;
}


}  // namespace

CVectorRenderer::CVectorRenderer(CRenderSettings* pSettings) : m_pSettings(pSettings) {
  m_dwCaps = kCaps;
  m_device.VSetLanguageState(LANGSTATE_UNDECIDED);
}

CVectorRenderer::~CVectorRenderer() { VFreeGlyphTable(); }

// Can be called repeatedly, since the pointer is cleared after the free. The pending flag goes
// too, because the mark it refers to lives in the freed table and VForgetPendingGlyph would
// otherwise try to unmark it there.
void CVectorRenderer::VFreeGlyphTable() {
  if (m_pGlyphs != nullptr) VFreeDownloadTable(m_pGlyphs);
  m_pGlyphs = nullptr;
  m_fGlyphPending = FALSE;
}

// The settings' view of the rotation, used to answer queries; the drawing methods ask the device's
// BIsRotated instead.
BOOL CVectorRenderer::BRotated() { return m_pSettings != nullptr && m_pSettings->IGetBandDirection() != 0; }

// The base class and the device each take the output, so both must be told.
void CVectorRenderer::VSetOutput(COutputBuffer* pOutput) {
  CDeviceRenderer::VSetOutput(pOutput);
  m_device.VSetOutput(pOutput);
}

void CVectorRenderer::VSetPageRect(const RECTL* prcl) {
  CDeviceRenderer::VSetPageRect(prcl);
  // With a null rectangle the device keeps its old origin, although the base class has been told.
  if (prcl != nullptr) m_device.VSetOrigin(POINTL{prcl->left, prcl->top});
}

// ---------------------------------------------------------------- shared steps
POINTL CVectorRenderer::PtConvert(const POINTFIX& ptfx) {
  // The coordinates carry four fraction bits, and the shift rounds down: 24 (1.5) becomes 1 and -8
  // (-0.5) becomes -1.
  POINTL pt{ptfx.x >> 4, ptfx.y >> 4};
  // An odd pen width on a rotated page moves x by one pixel. This depends on m_pPen, so the shift
  // applies between the begin and end of a stroke or stroke-and-fill, and not to plain fills.
  if (m_pPen != nullptr && (m_pPen->dwWidth & 1) && m_device.BIsRotated()) pt.x += 1;
  return pt;
}

// Shared start of strokes and fills: picks the ROP3 for the brush's current pass and switches
// relative mode off, so that the first move is absolute even after VFillRects has left it on.
void CVectorRenderer::VSelectPassAndRop(const BRUSHINFO& brush) {
  m_device.VSetRop3(DWRop3ForPass(brush.dwRop4, brush.dwPass));
  if (brush.pColorContext != nullptr) m_device.VSetRenderAlgorithm(brush.pColorContext->BScreenKind());
  m_device.VSetRelativeMode(FALSE);
}

// Tells the caller whether to send the same object again. ROP4 0xAACC gives TRUE on pass 1, as its
// two ROP3 bytes differ, and FALSE on pass 2; 0xCCCC needs no second pass. It reads m_pBrush and
// m_pPen, so the end methods must call it before clearing them.
BOOL CVectorRenderer::BAnotherPass() const {
  if (m_pBrush != nullptr && m_pBrush->dwPass > 1) return FALSE;
  if (m_pPen != nullptr && m_pPen->brush.dwPass >= 2) return FALSE;
  return (m_pBrush != nullptr && BRopsDiffer(m_pBrush->dwRop4)) ||
         (m_pPen != nullptr && BRopsDiffer(m_pPen->brush.dwRop4));
}

CPatternPalette* CVectorRenderer::PUsePattern(const BRUSHINFO& brush) {
  if (brush.pPattern == nullptr) return nullptr;
  // The mask is 0 when one ROP3 serves everywhere; otherwise it is 2 on the first pass and 1 on
  // the second.
  int mask = !BRopsDiffer(brush.dwRop4) ? 0 : brush.dwPass == 1 ? 2 : 1;
  CPatternPalette* rec =
      m_device.PDownloadBrushPattern(static_cast<const REALIZEDPATTERN*>(brush.pPattern), mask, 24);
  // The origin is set only for a pattern that was downloaded. On null the callers select no
  // pattern, so the solid colour chosen before stays in force.
  if (rec != nullptr) m_device.VSetPatternOrigin(POINTL{brush.xOrigin, brush.yOrigin});
  return rec;
}

void CVectorRenderer::VSetLineAttributes(const PENINFO* pPen) {
  // Fills pass no pen and get these defaults: join 1, end 1, width 0, miter limit 5000 and no
  // dashes.
  LINETYPE lt{1, 1, 0, 5000, 0, 0, nullptr};
  if (pPen != nullptr) {
    // Dashes come from the pen's pointer when it has one, else from the array inside the pen
    // itself.
    lt = LINETYPE{pPen->dwJoin,  pPen->dwEnd,   pPen->dwWidth,
                  pPen->dwMiterLimit, pPen->dwStyle, pPen->cDashes,
                  pPen->plDashes != nullptr ? pPen->plDashes : pPen->alDashes};
  }
  m_device.VSetEndPointAdjust(TRUE);
  m_device.VSetLineJoin((int)lt.dwJoin);
  m_device.VSetLineEnds((int)lt.dwEnd);
  m_device.VSetMiterLimit((LONG)lt.dwMiterLimit);
  m_device.VSetLineType(&lt);
}

// Starts a figure: the first point is a move and the remaining cPoints - 1 are lines. The move
// comes before polygon mode 0 because in HP-GL/2 the pen position on entering that mode becomes
// the first vertex of the polygon.
void CVectorRenderer::VFirstPoints(DWORD cPoints, POINTFIX* pptfx, BOOL fPolygon) {
  if (cPoints > 0 && pptfx != nullptr) VMoveTo(&pptfx[0]);
  if (fPolygon) m_device.VSetPolygonMode(0);
  if (cPoints > 1 && pptfx != nullptr) VLineTo(cPoints - 1, pptfx + 1);
}

// ---------------------------------------------------------------- patterns
DWORD CVectorRenderer::IQueryPatternFormat(PATTERNQUERY* pQuery) {
  if (pQuery == nullptr) return 0;
  const DWORD w = pQuery->dwWidth, h = pQuery->dwHeight;
  // Patterns are accepted only when square and 8, 16 or 32 pixels wide: 16 by 16 gets
  // PIXTYPE_RGB24, while 8 by 16 is refused with 0.
  if (m_pSettings != nullptr && w == h && (w == 8 || w == 16 || w == 32)) {
    pQuery->dwRotation = BRotated() ? 90 : 0;
    pQuery->dwPixelType = PIXTYPE_RGB24;
    return PIXTYPE_RGB24;
  }
  pQuery->dwPixelType = 0;
  return 0;
}

// ---------------------------------------------------------------- rectangles
int CVectorRenderer::IBeginFillRects(BRUSHINFO* pBrush, DWORD cRects, RECTL* prcl) {
  if (pBrush == nullptr) return 0;
  // The brush is kept by pointer until BEndFillRects, so the caller must keep it alive over the
  // batches in between.
  m_pBrush = pBrush;
  VSelectPassAndRop(*pBrush);
  // Rectangles are clipped to the whole page, in coordinates that start at 0,0 rather than at the
  // page's own corner.
  RECTL window{0, 0, RectWidth(m_rclPage), RectHeight(m_rclPage)};
  m_device.VSetInputWindow(&window);
  // A pixel inverted twice is back at its old value, so edges drawn twice would show under an
  // inverting ROP. Such a ROP gets placement 1, and so does a page optimized for text.
  m_device.VSetPixelPlacement(m_fOptimizeText || InvertsDestination(pBrush->dwRop4) ? 1 : 0, TRUE);
  if (m_device.IGetScreenedVectorType() != 0) m_device.VSetScreenedVectors(0, 0);
  m_device.PenTable().ISelectPen((LONG)pBrush->dwColor, 0, CPenTable::PEN_COLOR | CPenTable::PEN_WIDTH);
  m_device.VSelectSolidPen((LONG)pBrush->dwColor, 0);
  // Selected after the solid pen, so that a downloaded pattern replaces the colour for both edge
  // and interior; without one the solid pen remains.
  if (CPatternPalette* rec = PUsePattern(*pBrush)) {
    m_device.VSelectPatternForStroke(rec);
    m_device.VSelectPatternForFill(rec);
  }
  m_device.VSetTransparencyMode(BRopsDiffer(pBrush->dwRop4) ? 1 : 0);
  VSetLineAttributes(nullptr);
  // The first batch goes out here; later batches come through VFillRects directly and rely on the
  // state set above.
  VFillRects(cRects, prcl);
  return kRenderTaken;
}

void CVectorRenderer::VFillRects(DWORD cRects, RECTL* prcl) {
  if (prcl == nullptr || cRects == 0) return;
  m_device.VFillRectangles(prcl, cRects, TRUE);
  // Relative mode stays on between batches. VSelectPassAndRop turns it off when the next stroke or
  // fill begins.
  m_device.VSetRelativeMode(TRUE);
}

BOOL CVectorRenderer::BEndFillRects() {
  // Asked before the brush is cleared, as BAnotherPass reads it.
  BOOL again = BAnotherPass();
  m_pBrush = nullptr;
  return again;
}

// ---------------------------------------------------------------- strokes and paths
int CVectorRenderer::IBeginStroke(PENINFO* pPen, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) {
  // A return of 0 declines the stroke before any state has been changed.
  if (pPen == nullptr) return 0;
  // Wide dashed curves are left to the translation layer.
  if (pPen->fBeziers && pPen->dwWidth > 1 && pPen->dwStyle != 0) return 0;
  // Must be set before VFirstPoints, because PtConvert looks at the pen width when it places the
  // points.
  m_pPen = pPen;
  VSelectPassAndRop(pPen->brush);
  m_device.VSetPixelPlacement(InvertsDestination(pPen->brush.dwRop4) ? 1 : 0, TRUE);
  if (m_device.IGetScreenedVectorType() != 0) m_device.VSetScreenedVectors(0, 0);
  m_device.PenTable().ISelectPen((LONG)pPen->brush.dwColor, (LONG)pPen->dwWidth,
                                 CPenTable::PEN_COLOR | CPenTable::PEN_WIDTH);
  if (CPatternPalette* rec = PUsePattern(pPen->brush)) m_device.VSelectPatternForStroke(rec);
  m_device.VSetTransparencyMode(BRopsDiffer(pPen->brush.dwRop4) ? 1 : 0);
  m_device.VSetInputWindow(prclClip);
  VSetLineAttributes(pPen);
  // FALSE keeps the points out of the polygon buffer, so a plain stroke is drawn as its points
  // arrive.
  VFirstPoints(cPoints, pptfx, FALSE);
  return kRenderTaken;
}

BOOL CVectorRenderer::BEndStroke() {
  BOOL again = BAnotherPass();
  // Clearing the pen also ends the odd-width shift in PtConvert.
  m_pPen = nullptr;
  return again;
}

void CVectorRenderer::VMoveTo(POINTFIX* pptfx) {
  if (pptfx == nullptr) return;
  m_device.VMoveTo(PtConvert(*pptfx));
}

void CVectorRenderer::VCloseFigure() {
  // Polygon mode 1 closes the current subpolygon and leaves the buffer open for the next figure. A
  // plain stroke has no polygon buffer, so closing does nothing there.
  if (m_fPathFill) m_device.VSetPolygonMode(1);
}

void CVectorRenderer::VLineTo(DWORD cPoints, POINTFIX* pptfx) {
  if (pptfx == nullptr || cPoints == 0) return;
  // The lines go out in relative mode with end point adjustment off; both are put back afterwards
  // so that the next VMoveTo is absolute again.
  m_device.VSetRelativeMode(TRUE);
  m_device.VSetEndPointAdjust(FALSE);
  for (DWORD i = 0; i < cPoints; ++i) {
    POINTL pt = PtConvert(pptfx[i]);
    // The qualified name calls the base writer's version rather than one the page device may
    // declare itself.
    m_device.CVectorWriter::VLineTo(&pt);
  }
  m_device.VSetRelativeMode(FALSE);
  m_device.VSetEndPointAdjust(TRUE);
}

void CVectorRenderer::VBezierTo(DWORD cPoints, POINTFIX* pptfx) {
  if (pptfx == nullptr || cPoints == 0) return;
  // converted copies: the caller sends the same points again on a second pass
  std::unique_ptr<POINTL[]> pts(new (std::nothrow) POINTL[cPoints]);
  // Without memory the curve is left out, before relative mode has been touched.
  if (!pts) return;
  for (DWORD i = 0; i < cPoints; ++i) pts[i] = PtConvert(pptfx[i]);
  m_device.VSetRelativeMode(TRUE);
  m_device.VBezierTo(cPoints, pts.get());
  m_device.VSetRelativeMode(FALSE);
}

// Opens a path fill by collecting its outline. Colour, pattern and pixel placement wait until
// VFillPolygon, as nothing is painted before the outline is complete. The brush must stay alive
// until BEndFill.
int CVectorRenderer::IBeginFill(BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) {
  if (pBrush == nullptr) return 0;
  m_pBrush = pBrush;
  // Lets VCloseFigure write its polygon command for the figures of this path.
  m_fPathFill = TRUE;
  VSelectPassAndRop(*pBrush);
  m_device.VSetInputWindow(prclClip);
  m_device.VSetTransparencyMode(0);
  VSetLineAttributes(nullptr);
  VFirstPoints(cPoints, pptfx, TRUE);
  return kRenderTaken;
}

void CVectorRenderer::VFillPolygon() {
  // Mode 2 ends the polygon buffer and comes before the brush check, so the device does not stay
  // in polygon mode when there is no brush.
  m_device.VSetPolygonMode(2);
  if (m_pBrush == nullptr) return;
  m_device.VSelectSolidPen((LONG)m_pBrush->dwColor, 0);
  if (CPatternPalette* rec = PUsePattern(*m_pBrush)) m_device.VSelectPatternForFill(rec);
  m_device.VSetTransparencyMode(BRopsDiffer(m_pBrush->dwRop4) ? 1 : 0);
  m_device.VSetPixelPlacement(1, TRUE);
  // The brush's fill mode decides how overlapping subpolygons count as inside.
  m_device.CVectorWriter::VFillPolygon((int)m_pBrush->dwFillMode);
}

BOOL CVectorRenderer::BEndFill() {
  // The interior is painted here, so this must run while m_pBrush is still set.
  VFillPolygon();
  m_fPathFill = FALSE;
  BOOL again = BAnotherPass();
  m_pBrush = nullptr;
  return again;
}

int CVectorRenderer::IBeginStrokeAndFill(PENINFO* pPen, BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints,
                                         POINTFIX* pptfx) {
  if (pPen == nullptr || pBrush == nullptr) return 0;
  // The same refusal as in IBeginStroke, since the outline is also stroked by the pen.
  if (pPen->fBeziers && pPen->dwWidth > 1 && pPen->dwStyle != 0) return 0;
  m_pBrush = pBrush;
  m_pPen = pPen;
  m_fPathFill = TRUE;
  // ROP3 and halftone come from the pen's brush for the whole object. VFillPolygon later takes
  // colour, pattern, transparency and fill mode from the fill brush.
  VSelectPassAndRop(pPen->brush);
  m_device.VSetInputWindow(prclClip);
  m_device.VSetTransparencyMode(0);
  VSetLineAttributes(pPen);
  VFirstPoints(cPoints, pptfx, TRUE);
  return kRenderTaken;
}

BOOL CVectorRenderer::BEndStrokeAndFill() {
  // The interior goes first so that the outline lies on top. The polygon buffer survives the fill,
  // and VEdgePolygon strokes the same points without their being sent again.
  VFillPolygon();
  if (m_pPen != nullptr) {
    if (m_device.IGetScreenedVectorType() != 0) m_device.VSetScreenedVectors(0, 0);
    m_device.PenTable().ISelectPen((LONG)m_pPen->brush.dwColor, (LONG)m_pPen->dwWidth,
                                   CPenTable::PEN_COLOR | CPenTable::PEN_WIDTH);
    if (CPatternPalette* rec = PUsePattern(m_pPen->brush)) m_device.VSelectPatternForStroke(rec);
    m_device.VSetTransparencyMode(BRopsDiffer(m_pPen->brush.dwRop4) ? 1 : 0);
    // VFillPolygon has set placement 1 for the interior; the edge needs the value that suits the
    // pen's own ROP.
    m_device.VSetPixelPlacement(InvertsDestination(m_pPen->brush.dwRop4) ? 1 : 0, TRUE);
    m_device.VEdgePolygon();
  }
  m_fPathFill = FALSE;
  BOOL again = BAnotherPass();
  m_pBrush = nullptr;
  m_pPen = nullptr;
  return again;
}

// ---------------------------------------------------------------- images
int CVectorRenderer::IPrepareImage(IMAGEINFO* pInfo) {
  if (pInfo == nullptr) return 0;
  pInfo->dwRotation = BRotated() ? 90 : 0;
  // The printer takes no mask rows with an image: a masked blit comes back
  // as passes clipped to the mask's runs (the background ROP where the mask
  // is 0, the foreground ROP where it is 1).
  pInfo->fMasked = FALSE;
  // Kept from before any change, because the tests below depend on what the source was as well as
  // on what it becomes.
  const BYTE type = pInfo->bPixelType;
  if (type != PIXTYPE_1BPP && m_pSettings != nullptr) {
    // Never send more pixels than the printer resolves: reduce the source to
    // what GDI's resolution gives at the destination size.
    const long long P = m_pSettings->QGetResolutionPair() & 0xFFFF;
    // P is the printer resolution from the settings and G the limit. With P = 600, G = 300 and a
    // destination 1000 wide, a source 1000 wide has 600 pixels per inch, which exceeds 300, so it
    // shrinks to 300 * 1000 / 600 = 500.
    const long long G = m_pSettings->IGetDeviceResolution();
    const long long dw = RectWidth(pInfo->rclDest), dh = RectHeight(pInfo->rclDest);
    // An empty destination has nothing to reduce to.
    if (P > 0 && dw > 0 && dh > 0) {
      long long sw = pInfo->dwSourceWidth, sh = pInfo->dwSourceHeight;
      if (P * sw / dw > G) sw = G * dw / P;
      if (P * sh / dh > G) sh = G * dh / P;
      // Both sizes are stored or neither. A destination one pixel wide gives 300 * 1 / 600 = 0,
      // and then the source keeps its full size in both directions.
      if (sw > 0 && sh > 0) {
        pInfo->dwSourceWidth = (DWORD)sw;
        pInfo->dwSourceHeight = (DWORD)sh;
      }
    }
  }
  BYTE wanted = type;
  // Indexed and planar types pass unchanged; any other becomes grey for a grey job and 24-bit
  // colour otherwise, also when there are no settings.
  if (!(type == PIXTYPE_1BPP || type == PIXTYPE_4BPP || type == PIXTYPE_8BPP || type == PIXTYPE_PLANES3 ||
        type == PIXTYPE_PLANES4))
    wanted = m_pSettings != nullptr && m_pSettings->BIsGrayJob() ? PIXTYPE_GREY8 : PIXTYPE_24BPP;
  pInfo->bPixelType = wanted;
  // Strips may be merged only for a plain source copy (0xCC) that is not mirrored and is neither
  // one-bit nor planar.
  if ((pInfo->brush.dwRop4 & 0xFF) == 0xCC &&
      (wanted == PIXTYPE_24BPP || wanted == PIXTYPE_RGB24 || wanted == PIXTYPE_GREY8 || wanted == PIXTYPE_8BPP) &&
      !pInfo->fMirrorX && !pInfo->fMirrorY && type != PIXTYPE_1BPP)
    pInfo->fMergeStrips = 1;
  return 1;
}

int CVectorRenderer::IBeginImage(IMAGEDESC* pSource, IMAGEDESC* pMask, IMAGEINFO* pInfo) {
  if (pInfo == nullptr) return 0;
  // VDrawImageBand reads the pixel type from here and draws nothing while it is null, so it must
  // run between this call and BEndImage.
  m_pImage = pInfo;
  m_device.VSetPixelPlacement(1, TRUE);
  m_device.VSetTransparencyMode(0);
  m_device.VSetRop3(pInfo->brush.dwRop4 & 0xFF);
  BOOL transparent = FALSE;
  // A background ROP3 of 0xAA leaves the destination as it is. With no mask given, white becomes
  // the key colour and stands for those untouched pixels.
  if (((pInfo->brush.dwRop4 >> 8) & 0xFF) == 0xAA && pMask == nullptr) {
    m_device.VSetKeyColor(0xFFFFFF);
    transparent = TRUE;
  } else if (pInfo->dwTransparent != 0xFF000000) {
    // 0xFF000000 means no key colour, the default from VInitImageInfo; any other value is taken as
    // the key.
    m_device.VSetKeyColor(pInfo->dwTransparent);
    transparent = TRUE;
  }
  m_device.VSetSourceTransparency(transparent);
  if (pInfo->brush.pColorContext != nullptr) m_device.VSetRenderAlgorithm(pInfo->brush.pColorContext->BScreenKind());
  if (pInfo->brush.pPattern != nullptr) m_device.VSetPatternOrigin(POINTL{pInfo->brush.xOrigin, pInfo->brush.yOrigin});
  switch (pInfo->bPixelType) {
    case PIXTYPE_1BPP:
    case PIXTYPE_4BPP:
    case PIXTYPE_8BPP: {
      const LONG bits = pInfo->bPixelType == PIXTYPE_1BPP ? 1 : pInfo->bPixelType == PIXTYPE_4BPP ? 4 : 8;
      m_device.VConfigureImageData(PCLMODE_INDEXED_BY_PIXEL, bits, 8, 8, 8, FALSE);
      if (pSource != nullptr && pSource->pPalette != nullptr) {
        DWORD count = pSource->cPalette;
        // A palette cannot have more entries than the index can reach: 256 entries for a 4-bit
        // image are cut to 16.
        if (count > (1u << bits)) count = 1u << bits;
        m_device.VSetPalette(count, pSource->pPalette, 0, FALSE);
      }
      break;
    }
    case PIXTYPE_GREY8:
      m_device.VConfigureImageData(PCLMODE_INDEXED_BY_PIXEL, 8, 8, 8, 8, FALSE);
      m_device.VSetPalette(256, nullptr, 0, FALSE);
      break;
    case PIXTYPE_PLANES3:
      m_device.VConfigureImageData(PCLMODE_DIRECT_BY_PLANE, 8, 1, 1, 1, FALSE);
      break;
    case PIXTYPE_PLANES4:
      m_device.VSetSimpleColor(-4);
      break;
    default:
      m_device.VConfigureImageData(PCLMODE_DIRECT_BY_PIXEL, 8, 8, 8, 8, FALSE);
      break;
  }
  if (CPatternPalette* rec = PUsePattern(pInfo->brush))
    m_device.VSelectPatternPcl(rec);
  else
    m_device.VSetForegroundColor(pInfo->brush.dwColor);
  // Asks for source rows but no mask rows, in line with IPrepareImage clearing fMasked.
  return kImageWantsSource;
}

BOOL CVectorRenderer::BEndImage() {
  m_pImage = nullptr;
  // One pass is enough, as a masked image arrives as separate clipped draws with a single ROP3
  // each.
  return FALSE;
}

void CVectorRenderer::VDrawImageBand(IMAGEBAND* pBand) {
  if (pBand == nullptr || pBand->pRows == nullptr || m_pImage == nullptr) return;
  CImageSource* src = pBand->pRows;
  src->fForceConversion = TRUE;
  m_device.VSetClipWindow(pBand->rclClip);
  const BYTE type = m_pImage->bPixelType;
  // Method 3 codes a row against the one before it, which gains nothing in a band of one row, so
  // that case uses 2 unless the pixels are 24-bit. One-bit and planar data also use 2, and 24-bit
  // data uses 10.
  LONG method = 3;
  if (type == PIXTYPE_1BPP || type == PIXTYPE_PLANES3 || type == PIXTYPE_PLANES4 ||
      (pBand->dwHeight == 1 && type != PIXTYPE_24BPP))
    method = 2;
  else if (type == PIXTYPE_24BPP)
    method = 10;
  m_device.VSetCompressionMode(method);
  const RECTL& d = pBand->rclDest;
  POINTL corner{d.left, d.top};
  // On a rotated page the raster starts from the right edge of the destination.
  if (m_device.BIsRotated()) corner.x = d.left + RectWidth(d);
  m_device.VMoveTo(corner);
  m_device.VBeginRaster(SIZE{(LONG)pBand->dwWidth, (LONG)pBand->dwHeight}, SIZE{RectWidth(d), RectHeight(d)}, FALSE);
  DWORD rowsLeft = pBand->dwHeight;
  while (rowsLeft > 0) {
    ROWBLOCK* block = src->PNextRowBlock();
    // A source that runs out early ends the loop, and the raster is still closed below.
    if (block == nullptr) break;
    const DWORD planes = type == PIXTYPE_PLANES4 ? 4 : block->cPlanes;
    // Rows beyond the announced band height are ignored, even when the last block holds more.
    for (DWORD r = 0; r < block->cRows && rowsLeft > 0; ++r, --rowsLeft) {
      for (DWORD p = 0; p < planes && p < 4; ++p) {
        if (block->apbPlanes[p] == nullptr) continue;
        // The cast keeps the product signed, so a negative stride steps backwards instead of
        // wrapping.
        m_device.ICompressRow(block->apbPlanes[p] + (ptrdiff_t)r * block->lStride, p);
      }
    }
  }
  m_device.VEndRaster();
}

// ---------------------------------------------------------------- text
void CVectorRenderer::VQueryTextMode(TEXTQUERY* pQuery) {
  if (pQuery == nullptr) return;
  const BOOL rotated = BRotated();
  pQuery->dwRotation = rotated ? 90 : 0;
  const long long cx = pQuery->cxCell < 0 ? 0 : pQuery->cxCell, cy = pQuery->cyCell < 0 ? 0 : pQuery->cyCell;
  // Estimates the bitmap size with some spare width. A cell 40 wide and 50 high gives (40 + 32) /
  // 8 = 9 bytes a row and 450 in all; on a rotated page the height runs along the row instead.
  const long long bytes = rotated ? (cy + 32) / 8 * cx : (cx + 32) / 8 * cy;
  if (m_fDownloadGlyphs) {
    pQuery->dwMode = bytes > kMaxGlyphBytes ? GLYPHMODE_OUTLINES : GLYPHMODE_DOWNLOAD;
    return;
  }
  const long long unit = m_pSettings != nullptr ? m_pSettings->IGetLineWidthUnit() : 0;
  // With a unit of 6, a cell 11 wide is drawn as images and one 12 wide as outlines. Without
  // settings the unit is 0 and the answer is outlines.
  pQuery->dwMode = cx < 2 * unit ? GLYPHMODE_IMAGES : GLYPHMODE_OUTLINES;
}

int CVectorRenderer::IBeginText(BRUSHINFO* pBrush, TEXTQUERY* pQuery, RECTL* prclClip) {
  // Only the download mode is handled here; for the others 0 sends the text back to the caller.
  if (pBrush == nullptr || pQuery == nullptr || pQuery->dwMode != GLYPHMODE_DOWNLOAD) return 0;
  // ROP3 0xB8 takes the pattern where the source is 0 and keeps the destination where it is 1. The
  // brush's own ROP is not consulted.
  m_device.VSetRop3(0xB8);
  if (pBrush->pColorContext != nullptr) m_device.VSetRenderAlgorithm(pBrush->pColorContext->BScreenKind());
  m_device.VSetPixelPlacement(1, TRUE);
  m_device.VSetInputWindow(prclClip);
  m_device.VSetForegroundColor(pBrush->dwColor);
  m_device.VSetRelativeMode(FALSE);
  m_iFont = pQuery->iUniq;
  return kRenderTaken;
}

// Takes back the mark of a glyph that was asked for but not written. Otherwise the next use would
// print a character the printer does not have.
void CVectorRenderer::VForgetPendingGlyph() {
  if (m_fGlyphPending) VUnmarkDownloaded(m_pGlyphs, m_hPendingGlyph, m_iPendingFont);
  m_fGlyphPending = FALSE;
}

// Returns 0 when the glyph was printed from the printer's memory and 1 when the caller must supply
// its bitmap through VDownloadGlyph. The position is set in both cases, so the download prints at
// the right place.
int CVectorRenderer::IDrawGlyph(HGLYPH hGlyph, LONG x, LONG y) {
  VForgetPendingGlyph();
  m_device.VMoveTo(POINTL{x, y});
  if (m_pGlyphs == nullptr) return 1;
  WORD bucket = 0;
  switch (IMarkDownloaded(m_pGlyphs, hGlyph, m_iFont, &bucket)) {
    case DOWNLOAD_ALREADY_SENT:
      m_device.VSelectFont(bucket);
      // The character code is the low byte of the handle, and the bucket number serves as the
      // font.
      m_device.VPrintChar(hGlyph & 0xFF);
      return 0;
    case DOWNLOAD_MARKED:
      m_device.VSelectFont(bucket);
      break;
    case DOWNLOAD_BUCKET_TAKEN:
      // The bucket held something else, so its font is defined anew before the glyph goes in.
      m_device.VDefineFont(bucket, (WORD)(m_pSettings != nullptr ? m_pSettings->QGetResolutionPair() & 0xFFFF : 300));
      m_device.VSelectFont(bucket);
      break;
    default:
      return 1;
  }
  m_fGlyphPending = TRUE;
  m_hPendingGlyph = hGlyph;
  m_iPendingFont = m_iFont;
  return 1;
}

void CVectorRenderer::VDownloadGlyph(GLYPHIMAGE* pGlyph) {
  // a glyph that cannot be written is not on the printer: its next use asks again
  struct Forget {
    CVectorRenderer* p;
    // Runs on every return below. After a successful write the flag is already clear and this does
    // nothing.
    ~Forget() { p->VForgetPendingGlyph(); }
  } forget{this};
  if (pGlyph == nullptr || pGlyph->pRows == nullptr) return;
  CImageSource* src = pGlyph->pRows;
  const LONG w = src->IDeliveredWidth(), h = src->IDeliveredHeight();
  if (w <= 0 || h <= 0) return;
  // One bit per pixel, rounded up to whole bytes: a width of 10 takes 2.
  const size_t cbRow = ((size_t)w + 7) / 8;
  const size_t cb = cbRow * (size_t)h;
  // A glyph is at most a download block's worth of rows per row of the cell;
  // anything beyond what the printer takes is not a glyph bitmap.
  if (cbRow > 0x7FFFFFFF / (size_t)h || cb > (size_t)64 * 1024 * 1024) return;
  // The buffer starts zeroed, so rows the source does not deliver stay blank.
  std::unique_ptr<BYTE[]> bits(new (std::nothrow) BYTE[cb]());
  if (!bits) return;
  VCopyImageRows(src, bits.get(), (DWORD)cbRow, 0, (LONG)cbRow);
  // fMagnify serves as both flag and factor; 0 means a scale of 1.
  const LONG scale = pGlyph->fMagnify ? (LONG)pGlyph->fMagnify : 1;
  POINTL offset{pGlyph->x, -pGlyph->y};
  if (m_device.BIsRotated()) offset = POINTL{pGlyph->y, h * scale + pGlyph->x};
  const DWORD code = pGlyph->hGlyph & 0xFF;
  m_device.VDefineGlyph(code, SIZE{w, h}, offset, bits.get(), (LONG)cbRow, scale, pGlyph->fCompress);
  m_device.VPrintChar(code);
  // Cleared only after the glyph has been written and printed, which is what makes its mark in the
  // table final.
  if (m_fGlyphPending && m_hPendingGlyph == pGlyph->hGlyph) m_fGlyphPending = FALSE;
}

void CVectorRenderer::VDrawImageSource(IMAGESOURCEBAND* pBand) {
  if (pBand != nullptr) VDrawImageBand(pBand->pBand);
}

int CVectorRenderer::VEndText() {
  // The last glyph of the text has no following IDrawGlyph to settle it.
  VForgetPendingGlyph();
  return 0;
}

// ---------------------------------------------------------------- job and page
void CVectorRenderer::VBeginJob() { m_device.VWriteNulPadding(kJobPadding); }

void CVectorRenderer::VEndJob() { m_device.VSetOutput(nullptr); }

BOOL CVectorRenderer::BBeginPage(DWORD) {
  // Runs before the settings check, so a page that fails to start does not keep the last page's
  // glyphs.
  VFreeGlyphTable();
  if (m_pSettings == nullptr) return FALSE;
  const RENDERSTATE* s = m_pSettings->pState;
  // Glyphs are downloaded unless the job is in large job mode or the scale divisor is above 2.
  // VQueryTextMode relies on this choice for the whole page.
  m_fDownloadGlyphs = !(s != nullptr && s->bLargeJobMode) && m_pSettings->scale.iDivisor <= 2;
  if (m_fDownloadGlyphs) m_pGlyphs = PCreateDownloadTable();
  m_fOptimizeText = m_pSettings->BIsOptimizeForText();
  m_device.BSetup(m_pSettings);
  // the band's corner counts again on top of the margins set up just now
  m_device.VSetOrigin(POINTL{m_rclPage.left, m_rclPage.top});
  m_device.VSetMaxStep(4192000);
  SIZE page{RectWidth(m_rclPage), RectHeight(m_rclPage)};
  m_device.VBeginPage(m_pSettings, m_szDocName, &page);
  m_device.VSetKeyColor(0x040305);
  return TRUE;
}

BOOL CVectorRenderer::BEndPage(DWORD dwCopies, BOOL fEject) {
  // The marks last for one page; the next page starts with an empty table.
  VFreeGlyphTable();
  m_device.VEndPage((LONG)dwCopies, fEject);
  return TRUE;
}
