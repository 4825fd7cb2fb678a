// The band walk.
#include "commonrenderextn/frontend/bands.h"

#include <algorithm>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/rectl.h"

void CRectangle::VNormalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

BOOL CRectangle::BIntersect(const RECTL& o) {
  if (o.left >= right || o.top >= bottom || top >= o.bottom || left >= o.right) {
    left = top = right = bottom = 0;
    return FALSE;
  }
  left = std::max(left, o.left);
  top = std::max(top, o.top);
  right = std::min(right, o.right);
  bottom = std::min(bottom, o.bottom);
  return left < right && top < bottom;
}

void CBandIterator::VBeginPage(CRenderSettings* s, SURFOBJ* pso) {
  if (s == nullptr) return;
  bool engine = pso != nullptr && pso->dhsurf == nullptr && pso->sizlBitmap.cx > 0 && pso->sizlBitmap.cy > 0;
  iBandTotal = 0;
  if (engine) {
    SIZEPAIR page;
    s->VGetPageSize(&page);
    bool storedForm = s->pDevmode != nullptr && s->pDevmode->sPaperSize >= 5000;
    if (storedForm || page.cx == pso->sizlBitmap.cx) {
      iBandTotal = CeilDiv(page.cy, pso->sizlBitmap.cy);
      if (s->pState) s->pState->iBandDirection = 1;
    } else {
      iBandTotal = CeilDiv(page.cx, pso->sizlBitmap.cx);
      if (s->pState) s->pState->iBandDirection = 2;
    }
    if (s->pState) s->pState->iBandCount = iBandTotal;
  }
  SIZEPAIR paper{0, 0};
  s->VGetPaperSize(&paper);
  iPageWidth = paper.cx;
  iPageHeight = paper.cy;
  LONG div = s->scale.iDivisor > 0 ? s->scale.iDivisor : 1;
  iScaleDiv = iScaleMul = div;
  iBandWidth = paper.cx / div;
  iBandHeight = paper.cy / div;
  iBandIndex = 0;
  bEnded = 0;
  // The walk follows the core's bands: strips side by side are walked right
  // to left in every pass, the preview's own included (its pages are not
  // turned, but the core still draws them strip by strip).
  bAcross = s->IGetBandDirection() != 0 || (engine && iBandTotal > 0 && s->pState != nullptr &&
                                            s->pState->iBandDirection == 2);
  if (iBandTotal <= 0 || !engine) {
    iOriginX = iOriginY = 0;
  } else {
    iBandWidth = pso->sizlBitmap.cx;
    iBandHeight = pso->sizlBitmap.cy;
  }
}

void CBandIterator::VGetPageRect(CRectangle* p) const {
  CRectangle r(0, 0, iBandWidth, iBandHeight);
  r.VNormalize();
  LONG div = iScaleDiv > 0 ? iScaleDiv : 1;
  *p = CRectangle(r.left * iScaleMul / div, r.top * iScaleMul / div, r.right * iScaleMul / div,
                  r.bottom * iScaleMul / div);
}

void CBandIterator::VGetBandRect(CRectangle* p) const {
  // After the last band the walk hands out its end marker; a band whose
  // origin happens to lie at -1 is an ordinary band, cut to the page.
  if (bEnded) {
    *p = CRectangle(-1, -1, -1, -1);
    return;
  }
  CRectangle r(iOriginX, iOriginY, iOriginX + iBandWidth, iOriginY + iBandHeight);
  r.VNormalize();
  if (r.left < 0) r.left = 0;
  r = CRectangle(r.left * iScaleMul, r.top * iScaleMul, r.right * iScaleMul, r.bottom * iScaleMul);
  r.BIntersect(RECTL{0, 0, iPageWidth, iPageHeight});
  LONG div = iScaleDiv > 0 ? iScaleDiv : 1;
  *p = CRectangle(r.left / div, r.top / div, r.right / div, r.bottom / div);
}

void CBandIterator::VNextBand(CRectangle* p) {
  if (iBandIndex < iBandTotal - 1) {
    if (bAcross) iOriginX -= iBandWidth;
    else iOriginY += iBandHeight;
    ++iBandIndex;
  } else {
    iOriginX = iOriginY = -1;
    iBandWidth = iBandHeight = 0;
    bEnded = 1;
  }
  VGetBandRect(p);
}
