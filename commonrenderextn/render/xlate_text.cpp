// Text for the renderers (see xlate_text.h).
#include "commonrenderextn/render/xlate_text.h"

#include <algorithm>
#include <memory>
#include <new>

#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/render/xlate_blit.h"
#include "commonrenderextn/render/xlate_brush.h"
#include "commonrenderextn/render/xlate_images.h"
#include "commonrenderextn/render/xlate_path.h"

namespace {

// Where a glyph bit is set the text brush paints; elsewhere the page stays.
constexpr DWORD kGlyphRop4 = 0xE2E2;

// Right and bottom edges are exclusive, so equal edges already mean empty.
BOOL BRectEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Puts swapped corners in order, as (10,8)-(2,4) becomes (2,4)-(10,8); otherwise such a box would
// count as empty.
RECTL Normalized(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// A glyph bitmap with nothing to draw: empty, or a single clear pixel.
BOOL BBlankGlyph(const GLYPHBITS* pgb) {
  if (pgb->sizlBitmap.cx <= 0 || pgb->sizlBitmap.cy <= 0) return TRUE;
  // The leftmost pixel of a row is the top bit of its first byte, hence 0x80.
  return pgb->sizlBitmap.cx == 1 && pgb->sizlBitmap.cy == 1 && (pgb->aj[0] & 0x80) == 0;
}

// Fetches one glyph, as bits or as a path depending on iMode. The data belongs to the font engine
// and is not freed here; null means the glyph is not available.
GLYPHDATA* PGlyph(FONTOBJ* pfo, ULONG iMode, HGLYPH hg) {
  PVOID pv = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, iMode, 1, &hg, &pv) == 0 || pv == nullptr) return nullptr;
  return static_cast<GLYPHDATA*>(pv);
}

// ---------------------------------------------------------------- drawers

class CGlyphDrawer {
 public:
  // The increment and the flags are copied out of the string object, which is not kept. The other
  // pointers are borrowed and must outlive the drawer.
  CGlyphDrawer(CRenderer* pRenderer, STROBJ* pstro, FONTOBJ* pfo, BRUSHOBJ* pbo, CColorContext* pContext)
      : m_pRenderer(pRenderer), m_ulCharInc(pstro->ulCharInc), m_flAccel(pstro->flAccel), m_pfo(pfo), m_pbo(pbo),
        m_pContext(pContext) {}
  virtual ~CGlyphDrawer() = default;
  // Called once for each batch of positions and each clip rectangle, so an implementation must not
  // expect to see a glyph only once.
  virtual BOOL BDrawGlyphs(GLYPHPOS* pgp, ULONG c, const RECTL& rclClip) = 0;
  virtual BOOL BPrepareFont() = 0;

  // The text brush and the pen that outlines glyphs.
  BOOL BPrepare(DWORD dwRop4, POINTL* pptlBrushOrg) {
    if (!BRealizeBrushColor(&m_pen.brush, m_pRenderer, m_pbo, pptlBrushOrg, dwRop4, 2, m_pContext)) return FALSE;
    // Outlines are traced one pixel wide without joins. The miter limit is in thousandths, so
    // 100000 is 100.
    m_pen.dwJoin = PENJOIN_NONE;
    m_pen.dwEnd = PENEND_ROUND;
    m_pen.dwWidth = 1;
    m_pen.dwMiterLimit = 100000;
    m_pen.dwStyle = PENSTYLE_SOLID;
    m_pen.cDashes = 0;
    m_pen.plDashes = m_pen.alDashes;
    // The font hook runs last so that it can replace the pen defaults set above, as the outline
    // drawer does with the width for bold.
    return BPrepareFont();
  }
  // TRUE when positions have to be accumulated from glyph to glyph, either by a fixed increment or
  // by the glyph's own size. Otherwise each GLYPHPOS carries a valid position.
  BOOL BUsesIncrement() const { return m_ulCharInc != 0 || (m_flAccel & SO_CHAR_INC_EQUAL_BM_BASE) != 0; }
  void VAdvance(POINTL* ppt, LONG dx, LONG dy) const {
    // The flags choose the axis and the sign: from x = 100 an increment of 12 leads to 112, or to
    // 88 in a reversed string.
    const BOOL rev = (m_flAccel & SO_REVERSED) != 0;
    if (m_flAccel & SO_HORIZONTAL) ppt->x += rev ? -dx : dx;
    if (m_flAccel & SO_VERTICAL) ppt->y += rev ? -dy : dy;
  }
  const BRUSHINFO& Brush() const { return m_pen.brush; }

 protected:
  CRenderer* m_pRenderer;
  ULONG m_ulCharInc;
  FLONG m_flAccel;
  FONTOBJ* m_pfo;
  BRUSHOBJ* m_pbo;
  CColorContext* m_pContext;
  PENINFO m_pen{};
};

// Glyph outlines as paths: filled with the text brush (and outlined with
// the pen when the engine makes the font bold), or stroked with the pen for
// fonts of strokes.
class COutlineGlyphDrawer : public CGlyphDrawer {
 public:
  using CGlyphDrawer::CGlyphDrawer;
  BOOL BPrepareFont() override {
    IFIMETRICS* ifi = FONTOBJ_pifi(m_pfo);
    if (ifi == nullptr) return FALSE;
    // A font made of strokes has no area to fill, so its paths are drawn with the pen alone.
    m_fFilled = (ifi->flInfo & FM_INFO_RETURNS_STROKES) == 0;
    if (m_pfo->flFontType & FO_SIM_BOLD) {
      // The bold pen grows with the resolution (9 pixels at 300 ppi, 18 at 600) but is held down
      // by the cell size so that small text does not clog. At 600 ppi with cxMax 128 the width is
      // min(18, 3) = 3. It never falls below 1.
      const LONGLONG byRes = (LONGLONG)m_pfo->sizLogResPpi.cx * 9 / 300;
      const LONGLONG byCell = (LONGLONG)m_pfo->cxMax / 64 + 1;
      m_pen.dwWidth = (DWORD)std::max<LONGLONG>(1, std::min(byRes, byCell));
      m_fBold = TRUE;
    }
    return TRUE;
  }
  BOOL BDrawGlyphs(GLYPHPOS* pgp, ULONG c, const RECTL& rclClip) override {
    if (c == 0) return TRUE;
    // The path walk reads only the bounds of this enumerator, so the single clip rectangle is
    // enough.
    CClipEnumerator clip(&rclClip, nullptr);
    POINTL pos = pgp[0].ptl;
    for (ULONG i = 0; i < c; ++i) {
      // With an increment only the first position of the batch is used, and the rest follow from
      // VAdvance.
      if (!BUsesIncrement()) pos = pgp[i].ptl;
      GLYPHDATA* gd = PGlyph(m_pfo, FO_PATHOBJ, pgp[i].hg);
      if (gd == nullptr || gd->gdf.ppo == nullptr) return FALSE;
      if (!BDrawGlyphPath(gd->gdf.ppo, &clip, pos)) return FALSE;
      // The advance fxD is in 1/16 pixel and is rounded to whole pixels: 200, that is 12.5, gives
      // 13.
      if (BUsesIncrement()) {
        // without a fixed increment a glyph advances by its own width
        const LONG inc = m_ulCharInc != 0 ? (LONG)m_ulCharInc : (LONG)((gd->fxD + 8) >> 4);
        VAdvance(&pos, inc, inc);
      }
    }
    return TRUE;
  }

 private:
  BOOL BDrawGlyphPath(PATHOBJ* ppo, CClipEnumerator* pClip, const POINTL& pos) {
    // the fill has its own record: pen and fill each count their passes
    BRUSHINFO fill = m_pen.brush;
    // A plain font passes only the fill, a bold one both fill and pen, a stroke font only the pen.
    // At least one of the two is always present, which the path walk requires.
    return BEnumPathToRenderer(m_pRenderer, pClip, ppo, m_fFilled ? &fill : nullptr,
                               (m_fBold || !m_fFilled) ? &m_pen : nullptr, &pos);
  }
  BOOL m_fFilled = TRUE;
  BOOL m_fBold = FALSE;
};

// Glyph bitmaps as 1-bit images painted with the text brush.
class CBitmapGlyphDrawer : public CGlyphDrawer {
 public:
  CBitmapGlyphDrawer(CRenderer* pRenderer, STROBJ* pstro, FONTOBJ* pfo, BRUSHOBJ* pbo, CColorContext* pContext,
                     TEXTQUERY* pQuery)
      : CGlyphDrawer(pRenderer, pstro, pfo, pbo, pContext), m_pQuery(pQuery) {}
  BOOL BPrepareFont() override { return TRUE; }
  BOOL BDrawGlyphs(GLYPHPOS* pgp, ULONG c, const RECTL& rclClip) override {
    if (m_pfo == nullptr || m_pbo == nullptr) return FALSE;
    if (c == 0) return TRUE;
    POINTL pos = pgp[0].ptl;
    for (ULONG i = 0; i < c; ++i) {
      GLYPHDATA* gd = PGlyph(m_pfo, FO_GLYPHBITS, pgp[i].hg);
      if (gd == nullptr || gd->gdf.pgb == nullptr) return FALSE;
      GLYPHBITS* pgb = gd->gdf.pgb;
      if (!BUsesIncrement()) pos = pgp[i].ptl;
      // A blank glyph such as a space is not drawn, but it still advances the position below.
      if (!BBlankGlyph(pgb) && !BDrawGlyphImage(pgp[i].hg, pgb, &pos, rclClip)) return FALSE;
      if (BUsesIncrement()) {
        // Without a fixed increment the bitmap's own size is the advance, and VAdvance uses the
        // part that matches the text direction.
        const LONG dx = m_ulCharInc != 0 ? (LONG)m_ulCharInc : pgb->sizlBitmap.cx;
        const LONG dy = m_ulCharInc != 0 ? (LONG)m_ulCharInc : pgb->sizlBitmap.cy;
        VAdvance(&pos, dx, dy);
      }
    }
    return TRUE;
  }

 protected:
  BOOL BDrawGlyphImage(HGLYPH, GLYPHBITS* pgb, POINTL* ppos, const RECTL& rclClip) {
    if (m_pRenderer == nullptr || m_pbo == nullptr || pgb == nullptr) return FALSE;
    const LONG w = pgb->sizlBitmap.cx, h = pgb->sizlBitmap.cy;
    // A temporary surface wraps the glyph's bits without copying them, so the ordinary image path
    // can be used. It must outlive the description built from it.
    SURFOBJ so{};
    so.sizlBitmap = {w, h};
    // Glyph rows are padded to whole bytes, not to 32 bits as in ordinary bitmaps: 10 pixels take
    // 2 bytes.
    so.lDelta = (w + 7) / 8;
    so.pvBits = pgb->aj;
    so.pvScan0 = pgb->aj;
    so.cjBits = (ULONG)((ULONGLONG)so.lDelta * (ULONGLONG)h);
    so.iBitmapFormat = BMF_1BPP;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
    // The glyph's origin is the offset from its position on the page to the upper left corner of
    // the bitmap.
    const RECTL dest{ppos->x + pgb->ptlOrigin.x, ppos->y + pgb->ptlOrigin.y, ppos->x + pgb->ptlOrigin.x + w,
                     ppos->y + pgb->ptlOrigin.y + h};
    IMAGEINFO info;
    VInitImageInfo(&info);
    RECTL src{}, mask{};
    const POINTL origin{0, 0};
    if (!BPrepareBlt(&info, &src, &mask, &so, nullptr, &origin, nullptr, &dest, nullptr)) return FALSE;
    if (!BBeginImageBlt(&info, m_pRenderer, m_pbo, nullptr, kGlyphRop4, m_pContext, &src, nullptr, BMF_1BPP, FALSE))
      return FALSE;
    RECTL clip{std::max(rclClip.left, info.rclDest.left), std::max(rclClip.top, info.rclDest.top),
               std::min(rclClip.right, info.rclDest.right), std::min(rclClip.bottom, info.rclDest.bottom)};
    // A glyph wholly outside this clip rectangle is a success. Leaving before the description is
    // built means there is nothing to release.
    if (BRectEmpty(clip)) return TRUE;
    IMAGEDESC desc;
    VInitImageDesc(&desc);
    // A failed build has already released the description.
    if (!BBuildImageDesc(&so, nullptr, &src, m_pContext, info.bPixelType, &desc)) return FALSE;
    // Inverting flips both mirror flags: mirrored in x only becomes mirrored in y only.
    const BOOL swap = info.fInvertMirror != 0;
    ORIENTATION o{(info.fMirrorX != 0) != swap, (info.fMirrorY != 0) != swap, (LONG)info.dwRotation,
                  static_cast<CPixelConverter*>(desc.pConversion)};
    // The orientation, with the pixel converter in it, is set before BBegin starts the source.
    desc.pSource->VSetOrientation(&o);
    if (!desc.pSource->BBegin(&desc.rclSource)) {
      VFreeImageDesc(&desc);
      return FALSE;
    }
    // A glyph is drawn in a single pass, so the counter is set by hand and the answer of BEndImage
    // is not used to repeat it.
    info.brush.dwPass = 1;
    // Pixels are handed over only when the renderer asks for the source. BEndImage follows for the
    // other answers too.
    if (m_pRenderer->IBeginImage(&desc, nullptr, &info) == kImageWantsSource) {
      IMAGEBAND band{info.dwSourceWidth, info.dwSourceHeight, info.rclDest, clip, desc.pSource, nullptr};
      IMAGESOURCEBAND piece{&band, m_pQuery != nullptr ? m_pQuery->dwMagnification : 1};
      m_pRenderer->VDrawImageSource(&piece);
    }
    m_pRenderer->BEndImage();  // one pass
    // Released only after BEndImage, since the renderer was given a pointer to the description.
    VFreeImageDesc(&desc);
    return TRUE;
  }
  TEXTQUERY* m_pQuery;
};

// Glyphs the renderer downloads once and then places by handle.
class CDeviceGlyphDrawer : public CBitmapGlyphDrawer {
 public:
  using CBitmapGlyphDrawer::CBitmapGlyphDrawer;
  BOOL BDrawGlyphs(GLYPHPOS* pgp, ULONG c, const RECTL& rclClip) override {
    if (m_pfo == nullptr) return FALSE;
    RECTL clip = rclClip;
    // The renderer gets copies of the brush and the clip, because its slot takes pointers to
    // writable data and the drawer's own brush serves later calls too.
    BRUSHINFO brush = m_pen.brush;
    m_pRenderer->IBeginText(&brush, m_pQuery, &clip);
    POINTL pos = c > 0 ? pgp[0].ptl : POINTL{0, 0};
    for (ULONG i = 0; i < c; ++i) {
      GLYPHBITS* pgb = nullptr;
      // The bits are needed here only for their size, to advance the position. Without an
      // increment they stay unfetched until the renderer asks for the glyph.
      if (BUsesIncrement()) {
        GLYPHDATA* gd = PGlyph(m_pfo, FO_GLYPHBITS, pgp[i].hg);
        if (gd == nullptr || gd->gdf.pgb == nullptr) {
          // Text was begun above, so it must be ended on this way out as well.
          m_pRenderer->VEndText();
          return FALSE;
        }
        pgb = gd->gdf.pgb;
      } else {
        pos = pgp[i].ptl;
      }
      BDownloadGlyph(pgp[i].hg, pgb, &pos);  // a glyph that fails does not stop the string
      if (BUsesIncrement()) {
        const LONG dx = m_ulCharInc != 0 ? (LONG)m_ulCharInc : pgb->sizlBitmap.cx;
        const LONG dy = m_ulCharInc != 0 ? (LONG)m_ulCharInc : pgb->sizlBitmap.cy;
        VAdvance(&pos, dx, dy);
      }
    }
    m_pRenderer->VEndText();
    return TRUE;
  }

 private:
  BOOL BDownloadGlyph(HGLYPH hg, GLYPHBITS* pgb, POINTL* ppos) {
    if (m_pRenderer == nullptr || m_pfo == nullptr) return FALSE;
    // The renderer is first offered the bare handle. Only the answer 1 leads to a download, so a
    // glyph it already holds costs no bitmap.
    if (m_pRenderer->IDrawGlyph(hg, ppos->x, ppos->y) != 1) return TRUE;  // the device knows it
    if (pgb == nullptr) {
      GLYPHDATA* gd = PGlyph(m_pfo, FO_GLYPHBITS, hg);
      if (gd == nullptr || gd->gdf.pgb == nullptr) return FALSE;
      pgb = gd->gdf.pgb;
    }
    if (pgb->sizlBitmap.cx <= 0 || pgb->sizlBitmap.cy <= 0) return FALSE;
    CBitmapImageSource src;
    src.VSetBitmap(pgb->sizlBitmap.cx, pgb->sizlBitmap.cy, 1, 1, (pgb->sizlBitmap.cx + 7) / 8, pgb->aj);
    ORIENTATION o{FALSE, FALSE, m_pQuery != nullptr ? (LONG)m_pQuery->dwRotation : 0, nullptr};
    src.VSetOrientation(&o);
    if (!src.BBegin(nullptr)) return FALSE;
    // The image source lives on the stack and is gone on return, so the renderer has to read the
    // pixels within VDownloadGlyph.
    GLYPHIMAGE gi{hg, pgb->ptlOrigin.x, pgb->ptlOrigin.y, &src, 1, 0, 0};
    m_pRenderer->VDownloadGlyph(&gi);
    return TRUE;
  }
};

// Narrows the caller's enumerator to the box, paints what remains, then restores the bounds. The
// restore also runs when nothing is left to paint; without it the next box and the glyphs would be
// clipped to this one.
void VFillRect(CRenderer* pRenderer, CClipEnumerator* pEnum, BRUSHINFO* pBrush, const RECTL& rcl) {
  const RECTL r = Normalized(rcl);
  if (pEnum->BClipToBounds(&r)) BEnumClipRects(pRenderer, pEnum, &pBrush->dwPass);
  pEnum->VRestoreBounds();
}

}  // namespace

BOOL BFillTextQuery(FONTOBJ* pfo, TEXTQUERY* pQuery) {
  if (pfo == nullptr || pQuery == nullptr) return FALSE;
  if (FONTOBJ_pifi(pfo) == nullptr) return FALSE;
  pQuery->iUniq = pfo->iUniq;
  // The maximum advance width stands for both sides of the cell.
  pQuery->cxCell = (LONG)pfo->cxMax;
  pQuery->cyCell = (LONG)pfo->cxMax;
  pQuery->dwRotation = 0;
  // These are the defaults a renderer starts from when VQueryTextMode lets it choose another mode.
  pQuery->dwMode = GLYPHMODE_IMAGES;
  pQuery->dwMagnification = 1;
  return TRUE;
}

DWORD DWChooseGlyphMode(CRenderer* pRenderer, FONTOBJ* pfo, TEXTQUERY* pQuery) {
  IFIMETRICS* ifi = pfo != nullptr ? FONTOBJ_pifi(pfo) : nullptr;
  // This early answer leaves the query's mode untouched, so callers must use the returned value.
  if (pRenderer == nullptr || ifi == nullptr || pQuery == nullptr) return GLYPHMODE_OUTLINES;
  // The renderer is asked only about fonts that deliver bitmaps. Simulated bold goes to outlines,
  // where the pen does the thickening.
  if ((ifi->flInfo & FM_INFO_RETURNS_BITMAPS) && !(pfo->flFontType & FO_SIM_BOLD)) {
    pRenderer->VQueryTextMode(pQuery);
    return pQuery->dwMode;
  }
  pQuery->dwMode = GLYPHMODE_OUTLINES;
  return GLYPHMODE_OUTLINES;
}

BOOL BTextOutToRenderer(CRenderer* pRenderer, DHPDEV, CClipEnumerator* pEnum, STROBJ* pstro, FONTOBJ* pfo,
                        RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                        POINTL* pptlBrushOrg, DWORD dwRop4, CColorContext* pContext) {
  if (pRenderer == nullptr || pstro == nullptr || pfo == nullptr || pboFore == nullptr || pboOpaque == nullptr)
    return FALSE;
  // Fonts that belong to a device are declined before anything is painted.
  if (pfo->flFontType & FO_TYPE_DEVICE) return FALSE;
  TEXTQUERY query{};
  if (!BFillTextQuery(pfo, &query)) return FALSE;
  std::unique_ptr<CGlyphDrawer> drawer;
  switch (DWChooseGlyphMode(pRenderer, pfo, &query)) {
    case GLYPHMODE_OUTLINES:
      drawer.reset(new (std::nothrow) COutlineGlyphDrawer(pRenderer, pstro, pfo, pboFore, pContext));
      break;
    case GLYPHMODE_IMAGES:
      drawer.reset(new (std::nothrow) CBitmapGlyphDrawer(pRenderer, pstro, pfo, pboFore, pContext, &query));
      break;
    case GLYPHMODE_DOWNLOAD:
      drawer.reset(new (std::nothrow) CDeviceGlyphDrawer(pRenderer, pstro, pfo, pboFore, pContext, &query));
      break;
    default:
      return FALSE;
  }
  // The drawer is prepared before the background is painted, so a brush that cannot be realised
  // leaves the page untouched.
  if (!drawer || !drawer->BPrepare(dwRop4, pptlBrushOrg)) return FALSE;

  // the background box first
  if (prclOpaque != nullptr && pEnum != nullptr) {
    BRUSHINFO opaque{};
    if (!BRealizeBrushColor(&opaque, pRenderer, pboOpaque, pptlBrushOrg, dwRop4, 2, pContext)) return FALSE;
    VFillRect(pRenderer, pEnum, &opaque, *prclOpaque);
  }

  // the whole string once per clip rectangle
  if (pEnum != nullptr) {
    // The background fill may have moved the enumerator, so it starts again from the first
    // rectangle.
    pEnum->BReset();
    while (CLIPBATCH* batch = pEnum->PNextRect()) {
      // The batch is copied, so the loop does not depend on the enumerator's own storage while
      // glyphs are drawn.
      const CLIPBATCH rects = *batch;
      for (ULONG r = 0; r < rects.c && r < 32; ++r) {
        const RECTL& clip = rects.arcl[r];
        // Positions already present in the string object are used as they are for each rectangle.
        // Otherwise they are enumerated anew each time.
        if (pstro->pgp != nullptr) {
          if (!drawer->BDrawGlyphs(pstro->pgp, pstro->cGlyphs, clip)) return FALSE;
          continue;
        }
        STROBJ_vEnumStart(pstro);
        BOOL more = TRUE;
        while (more) {
          ULONG c = 0;
          GLYPHPOS* pgp = nullptr;
          const ULONG answer = (ULONG)STROBJ_bEnumPositionsOnly(pstro, &c, &pgp);
          // The error value is not zero, so it must be tested before the answer is read as "more
          // to come".
          if (answer == DDI_ERROR) return FALSE;
          more = answer != 0;
          // The last batch arrives together with the answer 0 and still has to be drawn, so the
          // loop ends only after this.
          if (c > 0 && pgp != nullptr && !drawer->BDrawGlyphs(pgp, c, clip)) return FALSE;
        }
      }
    }
  }

  // underline and strike-out after the glyphs
  if (prclExtra != nullptr && pEnum != nullptr) {
    BRUSHINFO brush = drawer->Brush();
    for (int i = 0; i < kMaxExtraRects; ++i) {
      const RECTL& r = prclExtra[i];
      // An all-zero rectangle ends the list early; kMaxExtraRects bounds it when there is none.
      if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) break;
      VFillRect(pRenderer, pEnum, &brush, r);
    }
  }
  return TRUE;
}
