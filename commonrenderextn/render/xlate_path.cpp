// Paths and strokes for the renderers (see xlate_path.h).
#include "commonrenderextn/render/xlate_path.h"

#include <cmath>
#include <memory>
#include <new>

#include "commonrenderextn/render/linerast.h"

namespace {

// v x 1000 rounded half away from zero.
LONGLONG Thousandths(double v) { return (LONGLONG)std::llround(v * 1000.0); }

// Thousandths scaled by scale/1000, then rounded half away from zero to a
// whole number.
LONG ScaledWhole(LONGLONG t, LONGLONG scale) {
  // The product stays 64-bit and is rounded twice, first back to thousandths and then to a whole
  // number. A value of 1.5 at scale 2000 gives 3,000,000, then 3000, then 3. The half is added
  // with the sign of the value, because integer division truncates toward zero.
  const LONGLONG prod = t * scale;
  const LONGLONG s = prod >= 0 ? (prod + 500) / 1000 : (prod - 500) / 1000;  // MulDiv(t, scale, 1000)
  const LONGLONG w = s >= 0 ? (s + 500) / 1000 : (s - 500) / 1000;
  return (LONG)w;
}

// Where the stroke slots of a walk go: the renderer, or the line rasteriser
// in front of a renderer that does not stroke lines.
struct StrokeTarget {
  // Neither pointer is owned. A null raster means the renderer takes the strokes itself.
  CRenderer* renderer;
  CLineRasterizer* raster;
  int IBegin(PENINFO* pPen, RECTL* prcl, DWORD c, POINTFIX* p) const {
    return raster != nullptr ? raster->IBegin(pPen, prcl, c, p) : renderer->IBeginStroke(pPen, prcl, c, p);
  }
  void VMoveTo(POINTFIX* p) const {
    if (raster != nullptr)
      raster->VMoveTo(p);
    else
      renderer->VMoveTo(p);
  }
  void VLineTo(DWORD c, POINTFIX* p) const {
    if (raster != nullptr)
      raster->VLineTo(c, p);
    else
      renderer->VLineTo(c, p);
  }
  void VBezierTo(DWORD c, POINTFIX* p) const {
    // the rasteriser never takes curves (IBegin declines them)
    if (raster == nullptr) renderer->VBezierTo(c, p);
  }
  void VCloseFigure() const {
    // The rasteriser's counterpart only ends the sub-path, so a closing line must already have
    // been sent as a VLineTo.
    if (raster != nullptr)
      raster->VEndSubpath();
    else
      renderer->VCloseFigure();
  }
  // TRUE asks the walk to send the whole path again as another pass.
  BOOL BEnd() const { return raster != nullptr ? (raster->IEnd() != 0) : renderer->BEndStroke(); }
};

}  // namespace

// ---------------------------------------------------------------- pens

BOOL BSetupStrokeBrush(PENINFO* pPen, CRenderer* pRenderer, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, DWORD dwRop4,
                       CColorContext* pContext, LINEATTRS* pla, XFORMOBJ* pxo) {
  if (pPen == nullptr || pla == nullptr) return FALSE;
  if (!BRealizeBrushColor(&pPen->brush, pRenderer, pbo, pptlBrushOrg, dwRop4, 0, pContext)) return FALSE;
  // The dash array lives inside the pen itself, so plDashes points into *pPen. A PENINFO copied
  // after this would still point at the dashes of the first one.
  if (pla->fl & LA_GEOMETRIC) return BSetGeometricPen(pPen, pla, pxo, kMaxDashes, pPen->alDashes);
  VSetCosmeticPen(pPen, pla, kMaxDashes, pPen->alDashes);
  return TRUE;
}

void VSetCosmeticPen(PENINFO* pPen, const LINEATTRS* pla, DWORD cMaxEntries, LONG* plEntries) {
  if (pPen == nullptr || pla == nullptr) return;
  pPen->dwJoin = PENJOIN_ROUND;
  pPen->dwEnd = PENEND_ROUND;
  // Cosmetic widths and styles are read from the integer member of the union, geometric ones from
  // the float member. The flag LA_GEOMETRIC therefore has to pick the right setter.
  pPen->dwWidth = (DWORD)(pla->elWidth.l < 0 ? 0 : pla->elWidth.l);
  // The limit is kept in thousandths: 10.0 becomes 10000.
  pPen->dwMiterLimit = (DWORD)Thousandths(pla->eMiterLimit);
  pPen->plDashes = plEntries;
  pPen->dwStyle = PENSTYLE_SOLID;
  pPen->cDashes = 0;
  // Without room for entries the pen stays solid, whatever style the line attributes ask for.
  if (plEntries == nullptr || cMaxEntries == 0) return;
  // An alternate line is one unit on and one unit off, and takes precedence over a style array
  // given in pstyle.
  if (pla->fl & LA_ALTERNATE) {
    pPen->dwStyle = PENSTYLE_DASH_FIRST;
    pPen->cDashes = cMaxEntries >= 2 ? 2 : 1;
    plEntries[0] = 1;
    if (cMaxEntries >= 2) plEntries[1] = 1;
  } else if (pla->cstyle > 0 && pla->pstyle != nullptr) {
    pPen->dwStyle = (pla->fl & LA_STARTGAP) ? PENSTYLE_GAP_FIRST : PENSTYLE_DASH_FIRST;
    // A longer style is cut, not refused: of 24 entries with room for 20, the first 20 are kept.
    pPen->cDashes = pla->cstyle < cMaxEntries ? pla->cstyle : cMaxEntries;
    for (DWORD i = 0; i < pPen->cDashes; ++i) plEntries[i] = pla->pstyle[i].l;
  }
}

BOOL BSetGeometricPen(PENINFO* pPen, const LINEATTRS* pla, XFORMOBJ* pxo, DWORD cMaxEntries, LONG* plEntries) {
  if (pPen == nullptr || pla == nullptr) return FALSE;
  // Scale factors are in thousandths, so 1000 means unchanged. It stays so without a transform and
  // for the kinds that do not scale.
  LONGLONG scale = 1000;
  if (pxo != nullptr) {
    XFORML xf{};
    const ULONG kind = XFORMOBJ_iGetXform(pxo, &xf);
    // One factor must serve widths and dashes alike, which a rotation or shear does not allow. The
    // refusal comes before any field of the pen is written.
    if (kind == DDI_ERROR || kind == GX_GENERAL) return FALSE;
    if (kind == GX_SCALE) scale = Thousandths(xf.eM11);
    if (scale <= 0) scale = 1000;
  }
  switch (pla->iJoin) {
    case JOIN_BEVEL: pPen->dwJoin = PENJOIN_BEVEL; break;
    case JOIN_MITER: pPen->dwJoin = PENJOIN_MITER; break;
    default: pPen->dwJoin = PENJOIN_ROUND; break;
  }
  switch (pla->iEndCap) {
    case ENDCAP_SQUARE: pPen->dwEnd = PENEND_SQUARE; break;
    case ENDCAP_BUTT: pPen->dwEnd = PENEND_BUTT; break;
    default: pPen->dwEnd = PENEND_ROUND; break;
  }
  // A width of 2.5 at a scale of 1.5 is 2500 x 1500 / 1000 = 3750 thousandths, which rounds to 4
  // pixels.
  const LONG width = ScaledWhole(Thousandths(pla->elWidth.e), scale);
  pPen->dwWidth = (DWORD)(width < 0 ? 0 : width);
  pPen->dwMiterLimit = (DWORD)Thousandths(pla->eMiterLimit);
  pPen->plDashes = plEntries;
  pPen->dwStyle = PENSTYLE_SOLID;
  pPen->cDashes = 0;
  if (pla->cstyle > 0 && pla->pstyle != nullptr && plEntries != nullptr && cMaxEntries > 0) {
    pPen->dwStyle = (pla->fl & LA_STARTGAP) ? PENSTYLE_GAP_FIRST : PENSTYLE_DASH_FIRST;
    pPen->cDashes = pla->cstyle < cMaxEntries ? pla->cstyle : cMaxEntries;
    // Each dash is scaled and rounded by itself, with the same factor as the width, so rounding
    // differences between entries are not carried along.
    for (DWORD i = 0; i < pPen->cDashes; ++i) plEntries[i] = ScaledWhole(Thousandths(pla->pstyle[i].e), scale);
  }
  return TRUE;
}

// ---------------------------------------------------------------- path walk

BOOL BEnumPathToRenderer(CRenderer* pRenderer, CClipEnumerator* pEnum, PATHOBJ* ppo, BRUSHINFO* pFill, PENINFO* pPen,
                         const POINTL* pptlOrigin) {
  if (pRenderer == nullptr || pEnum == nullptr || ppo == nullptr || (pFill == nullptr && pPen == nullptr))
    return FALSE;
  // Points are gathered in the renderer's scratch array first. The heap buffer is made only when a
  // record does not fit.
  POINTFIX* pScratch = reinterpret_cast<POINTFIX*>(pRenderer->PScratchPoints());
  DWORD cCapacity = pRenderer->DWScratchCapacity();
  POINTFIX* pBuffer = pScratch;
  std::unique_ptr<POINTFIX[]> own;

  std::unique_ptr<CLineRasterizer> raster;
  // Only a pure stroke can be diverted to the rasteriser. A combined stroke and fill goes to the
  // renderer's own slot whatever its capabilities say.
  if (pPen != nullptr && pFill == nullptr && !(pRenderer->DWCaps() & RCAPS_STROKES)) {
    raster.reset(new (std::nothrow) CLineRasterizer());
    if (!raster) return FALSE;
  }
  const StrokeTarget stroke{pRenderer, raster.get()};
  RECTL bounds = pEnum->RclBounds();
  // Path points are in 1/16 pixel, so an origin of 3 pixels adds 48.
  const LONGLONG ox = pptlOrigin != nullptr ? (LONGLONG)pptlOrigin->x * 16 : 0;
  const LONGLONG oy = pptlOrigin != nullptr ? (LONGLONG)pptlOrigin->y * 16 : 0;

  // Pass counters start at 0 and are raised before each walk, so the begin slot sees 1 on the
  // first pass.
  if (pFill != nullptr) pFill->dwPass = 0;
  if (pPen != nullptr) {
    pPen->brush.dwPass = 0;
    pPen->fBeziers = (ppo->fl & PO_BEZIERS) ? TRUE : FALSE;
  }
  BOOL fResult = TRUE;
  BOOL fAgain = TRUE;
  while (fAgain) {
    fAgain = FALSE;
    // Each pass walks the whole path again, so the engine's enumeration has to be restarted.
    PATHOBJ_vEnumStart(ppo);
    if (pFill != nullptr) ++pFill->dwPass;
    if (pPen != nullptr) ++pPen->brush.dwPass;
    BOOL fFirst = TRUE;
    BOOL fMore = TRUE;
    // The start point and the pending close outlive a single record, because a sub-path may be
    // spread over several of them.
    POINTFIX ptStart{0, 0};
    BOOL fNeedClose = FALSE;
    while (fMore) {
      PATHDATA pd{};
      // FALSE means that no record follows; the one just delivered still has to be drawn.
      fMore = PATHOBJ_bEnum(ppo, &pd);
      DWORD count = pd.pptfx != nullptr ? pd.count : 0;
      // The comparison is >= and not > because one slot beyond the points must stay free for the
      // closing point appended below.
      if (count >= cCapacity) {
        if ((ULONGLONG)count + 1 > 0x10000000) {
          fResult = FALSE;
          break;
        }
        own.reset(new (std::nothrow) POINTFIX[(size_t)count + 1]);
        if (!own) {
          fResult = FALSE;
          break;
        }
        // The larger buffer stays in use for the following records. Nothing is copied over, since
        // every record fills the buffer from its start.
        pBuffer = own.get();
        cCapacity = count + 1;
      }
      for (DWORD i = 0; i < count; ++i) {
        pBuffer[i].x = (LONG)(ox + pd.pptfx[i].x);
        pBuffer[i].y = (LONG)(oy + pd.pptfx[i].y);
      }
      const BOOL fBeziers = (pd.flags & PD_BEZIERS) != 0;
      if (count > 0) {
        if (pd.flags & PD_BEGINSUBPATH) ptStart = pBuffer[0];
        // A closing line is needed only when the last point is not already the start point;
        // otherwise a line of zero length would be drawn.
        fNeedClose = (pd.flags & PD_CLOSEFIGURE) &&
                     (pBuffer[count - 1].x != ptStart.x || pBuffer[count - 1].y != ptStart.y);
      }
      POINTFIX* pRest = pBuffer;
      DWORD cRest = count;
      if (fFirst) {
        if (count == 0) break;  // nothing to draw
        // The begin slot takes the whole first polyline, but only the start point of a curve; the
        // control points follow through VBezierTo.
        DWORD n = fBeziers ? 1 : count;
        // An open triangle of 3 points that must close is sent as 4 points, the start being
        // repeated in the spare slot. Clearing fNeedClose keeps the end of the sub-path from
        // drawing that line twice.
        if (!fBeziers && (pd.flags & PD_ENDSUBPATH) && fNeedClose) {
          pBuffer[count] = ptStart;
          ++n;
          fNeedClose = FALSE;
        }
        int taken;
        if (pFill != nullptr && pPen != nullptr)
          taken = pRenderer->IBeginStrokeAndFill(pPen, pFill, &bounds, n, pBuffer);
        else if (pFill != nullptr)
          taken = pRenderer->IBeginFill(pFill, &bounds, n, pBuffer);
        else
          taken = stroke.IBegin(pPen, &bounds, n, pBuffer);
        if (taken != kRenderTaken) {
          fResult = FALSE;
          break;
        }
        fFirst = FALSE;
        // After a polyline nothing is left to send. Of 7 Bezier points, 1 went to the begin slot
        // and 6 remain.
        pRest = pBuffer + (fBeziers ? 1 : count);
        cRest = fBeziers ? count - 1 : 0;
      } else if ((pd.flags & PD_BEGINSUBPATH) && count > 0) {
        if (pPen != nullptr && pFill == nullptr)
          stroke.VMoveTo(pBuffer);
        else
          pRenderer->VMoveTo(pBuffer);
        pRest = pBuffer + 1;
        cRest = count - 1;
      }
      if (cRest > 0) {
        const BOOL fStrokeOnly = pPen != nullptr && pFill == nullptr;
        if (fBeziers) {
          // Each curve takes three points, two controls and an end, so 6 points are two curves. A
          // run that does not divide by three is not passed on.
          if (cRest % 3 == 0) {
            if (fStrokeOnly)
              stroke.VBezierTo(cRest, pRest);
            else
              pRenderer->VBezierTo(cRest, pRest);
          }
        } else if (fStrokeOnly) {
          stroke.VLineTo(cRest, pRest);
        } else {
          pRenderer->VLineTo(cRest, pRest);
        }
      }
      if (pd.flags & PD_ENDSUBPATH) {
        const BOOL fStrokeOnly = pPen != nullptr && pFill == nullptr;
        // Reached with a pending close by curves and by polylines that did not go whole through
        // the begin slot.
        if (fNeedClose) {
          if (fStrokeOnly)
            stroke.VLineTo(1, &ptStart);
          else
            pRenderer->VLineTo(1, &ptStart);
          fNeedClose = FALSE;
        }
        // The last figure gets no explicit close, because the end slot below finishes it.
        if (fMore) {
          if (fStrokeOnly)
            stroke.VCloseFigure();
          else
            pRenderer->VCloseFigure();
        }
      }
    }
    // With fFirst still set no begin slot was taken, so no end slot may be called. An empty path
    // leaves here with TRUE.
    if (!fResult || fFirst) break;
    if (pFill != nullptr && pPen != nullptr)
      fAgain = pRenderer->BEndStrokeAndFill();
    else if (pFill != nullptr)
      fAgain = pRenderer->BEndFill();
    else
      fAgain = stroke.BEnd();
  }
  // The rasteriser has only collected the stroke so far. Here it stands in for a clip enumerator,
  // and its rectangles are painted with the pen's brush.
  if (raster && fResult) BEnumClipRects(pRenderer, raster.get(), &pPen->brush.dwPass);
  return fResult;
}

// ---------------------------------------------------------------- clipped strokes

BOOL BStrokePathToRenderer(CRenderer* pRenderer, CLIPOBJ* pco, SURFOBJ* pso, PATHOBJ* ppo, PENINFO* pPen,
                           LINEATTRS* pla) {
  if (pRenderer == nullptr || ppo == nullptr || pla == nullptr || pPen == nullptr) return FALSE;
  // The runs are placed by linear interpolation between two end points, which has no meaning on a
  // curve.
  if (ppo->fl & PO_BEZIERS) return FALSE;
  const BOOL fGeometric = (pla->fl & LA_GEOMETRIC) != 0;
  if (fGeometric && (pla->fl & LA_STYLED)) return FALSE;
  if (fGeometric && !(pRenderer->DWCaps() & RCAPS_WIDELINES)) return FALSE;
  std::unique_ptr<CLineRasterizer> raster;
  if (!(pRenderer->DWCaps() & RCAPS_STROKES)) {
    raster.reset(new (std::nothrow) CLineRasterizer());
    if (!raster) return FALSE;
  }
  const StrokeTarget stroke{pRenderer, raster.get()};
  // the runs are in band pixels: the page rectangle moved to the origin
  RECTL page{};
  pRenderer->VGetPageRect(&page);
  RECTL bounds{0, 0, page.right - page.left, page.bottom - page.top};

  pPen->brush.dwPass = 0;
  pPen->fBeziers = FALSE;
  BOOL fAnyRun = FALSE;
  BOOL fAgain = TRUE;
  while (fAgain) {
    fAgain = FALSE;
    PATHOBJ_vEnumStartClipLines(ppo, pco, pso, pla);
    ++pPen->brush.dwPass;
    BOOL fFirst = TRUE;
    struct {
      CLIPLINE cl;
      RUN more[4];
    } buf{};
    // CLIPLINE ends in an array of one run. The four runs placed right behind it let arun be
    // indexed from 0 to 4, which holds only while the struct has no padding: 32 bytes plus 4 x 8.
    static_assert(sizeof(buf) == 64);
    BOOL fMore = TRUE;
    while (fMore) {
      // Cleared before each call so that a call delivering nothing cannot replay the runs of the
      // previous line.
      buf.cl.c = 0;
      fMore = PATHOBJ_bEnumClipLines(ppo, sizeof buf, &buf.cl);
      const LONGLONG dx = (LONGLONG)buf.cl.ptfxB.x - buf.cl.ptfxA.x;
      const LONGLONG dy = (LONGLONG)buf.cl.ptfxB.y - buf.cl.ptfxA.y;
      // Runs count pixels along the longer axis, so that axis sets the number of steps.
      const LONGLONG extent = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
      // A line shorter than one pixel has no runs to place (this also keeps
      // the division below away from zero for the last line).
      if (extent < 16) continue;
      // For a line from (0,0) to (160,80) this is 10 pixels. A run from 2 to 5 then spans (32,16)
      // to (80,40), still in 1/16 pixel.
      const LONGLONG pixels = extent / 16;
      const ULONG cRuns = buf.cl.c < 5 ? buf.cl.c : 5;
      for (ULONG r = 0; r < cRuns; ++r) {
        const RUN& run = buf.cl.arun[r];
        POINTFIX pts[2] = {
            {(LONG)(buf.cl.ptfxA.x + dx * run.iStart / pixels), (LONG)(buf.cl.ptfxA.y + dy * run.iStart / pixels)},
            {(LONG)(buf.cl.ptfxA.x + dx * run.iStop / pixels), (LONG)(buf.cl.ptfxA.y + dy * run.iStop / pixels)}};
        fAnyRun = TRUE;
        if (fFirst) {
          // The first run of a pass opens the stroke with both its points; later ones are a move
          // and a line.
          if (stroke.IBegin(pPen, &bounds, 2, pts) != kRenderTaken) return FALSE;
          fFirst = FALSE;
        } else {
          stroke.VMoveTo(&pts[0]);
          stroke.VLineTo(1, &pts[1]);
        }
        // Each run is ended as a sub-path of its own, so that nothing joins it to the next run
        // across the clipped gap.
        stroke.VCloseFigure();
      }
    }
    // Nothing was begun, so there is nothing to end.
    if (fFirst) break;
    fAgain = stroke.BEnd();
  }
  if (raster) BEnumClipRects(pRenderer, raster.get(), &pPen->brush.dwPass);
  // A path without a single visible run counts as done for cosmetic lines and as declined for
  // geometric ones.
  if (!fAnyRun) return fGeometric ? FALSE : TRUE;
  return TRUE;
}

// The whole polyline goes through the begin slot, once per pass, until BEndStroke asks for no
// more. No rasteriser is put in front, so the renderer itself must accept strokes.
BOOL BEnumLineSegments(CRenderer* pRenderer, PENINFO* pPen, RECTL* prclBounds, DWORD cPoints, POINTFIX* pptfx) {
  if (pRenderer == nullptr || pPen == nullptr) return FALSE;
  pPen->brush.dwPass = 0;
  for (;;) {
    ++pPen->brush.dwPass;
    if (pRenderer->IBeginStroke(pPen, prclBounds, cPoints, pptfx) != kRenderTaken) return FALSE;
    if (!pRenderer->BEndStroke()) return TRUE;
  }
}
