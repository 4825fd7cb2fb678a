// The brush record of a drawing call and the fill of an enumerator's
// rectangles with it, pass by pass (see xlate_path.h).
#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/render/xlate_path.h"

BOOL BRealizeBrushColor(BRUSHINFO* pInfo, CRenderer*, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, DWORD dwRop4,
                        DWORD dwOptions, CColorContext* pContext) {
  if (pInfo == nullptr) return FALSE;
  pInfo->dwColor = 0;
  pInfo->pPattern = nullptr;
  pInfo->xOrigin = 0;
  pInfo->yOrigin = 0;
  if (pbo != nullptr) {
    if (pbo->iSolidColor == BRUSH_NOT_SOLID) {
      void* pattern = pbo->pvRbrush != nullptr ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo);
      // a pattern the renderer could not take (pixel type 0, the fifth
      // field of the realised pattern) is drawn by the engine
      if (pattern != nullptr && static_cast<const DWORD*>(pattern)[4] == 0) return FALSE;
      pInfo->pPattern = pattern;
      if (pptlBrushOrg != nullptr) {
        pInfo->xOrigin = pptlBrushOrg->x;
        pInfo->yOrigin = pptlBrushOrg->y;
      }
    } else {
      DWORD color = pbo->iSolidColor;
      if (pContext != nullptr) pContext->DWConvertColor(&color);
      pInfo->dwColor = color;
    }
  }
  pInfo->dwRop4 = dwRop4;
  pInfo->pColorContext = pContext;
  pInfo->dwFillMode = (dwOptions & 1) ? 0 : 1;
  return TRUE;
}

BOOL BEnumClipRects(CRenderer* pRenderer, CClipEnumerator* pEnum, BRUSHINFO* pInfo) {
  if (pRenderer == nullptr || pEnum == nullptr || pInfo == nullptr) return FALSE;
  pInfo->dwPass = 0;
  for (;;) {
    pEnum->BReset();
    CLIPBATCH* batch = pEnum->PNextRect();
    if (batch == nullptr) return TRUE;
    ++pInfo->dwPass;
    if (pRenderer->IBeginFillRects(pInfo, batch->c, batch->arcl) != kRenderTaken) return FALSE;
    while ((batch = pEnum->PNextRect()) != nullptr) pRenderer->VFillRects(batch->c, batch->arcl);
    if (!pRenderer->BEndFillRects()) return TRUE;
  }
}
