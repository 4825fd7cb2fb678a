// The DDI hooks the plug-in hands to the core: the page and document cycle,
// the escape dispatch, and the drawing hooks.
#include "commonrenderextn/frontend/hooks.h"

#include <cstring>
#include <new>

#include "common/cvcommon.h"
#include "commonrenderextn/frontend/escapes.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/preview.h"
#include "platform/windows.h"

namespace {

enum HookSlot {
  H_REALIZEBRUSH, H_COPYBITS, H_BITBLT, H_STRETCHBLT, H_PLGBLT, H_STRETCHBLTROP, H_TRANSPARENTBLT, H_ALPHABLEND,
  H_GRADIENTFILL, H_TEXTOUT, H_STROKEPATH, H_FILLPATH, H_STROKEANDFILLPATH, H_PAINT, H_LINETO, H_STARTPAGE,
  H_SENDPAGE, H_ESCAPE, H_STARTDOC, H_ENDDOC, H_NEXTBAND, H_STARTBANDING, H_GETGLYPHMODE,
};

// Glyph modes of DrvGetGlyphMode: 0 glyph handles, 1 glyph bitmaps, 2 paths.
constexpr ULONG kGlyphModePath = 2;

RENDERSTATE* PStateOf(COemPdev* p) { return p != nullptr ? p->PState() : nullptr; }

template <class F>
F Core(COemPdev* p, HookSlot slot) {
  RENDERSTATE* s = PStateOf(p);
  return s != nullptr ? reinterpret_cast<F>(s->pfnCoreHooks[slot]) : nullptr;
}

// Drawing hooks: until the translation layer hands drawing calls to the
// renderers, a call goes to the core's own drawing function (which draws the
// page itself); without one the matching engine function draws on an engine
// surface, and a device surface reports that the call is not supported.
bool IsEngineSurface(SURFOBJ* pso) { return pso != nullptr && pso->dhsurf == nullptr; }

BOOL Unsupported() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

// ---- document and page cycle
BOOL APIENTRY HookStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (dwJobId != 0) s->dwJobId = dwJobId;
  if (pwszDocName != nullptr) lstrcpynW(s->szDocName, pwszDocName, 256);
  PDEVOBJ pdevobj = p->pSettings->pdevobj;
  HANDLE hPrinter = pdevobj ? pdevobj->hPrinter : nullptr;
  if (pwszDocName != nullptr) VReduceDocumentName(s, hPrinter, s->dwJobId);
  if (hPrinter != nullptr) {
    JOB_INFO_2W* pInfo = nullptr;
    if (CCVCommon::BGetJobInfo2(hPrinter, s->dwJobId, &pInfo) && pInfo != nullptr) {
      if (p->pJobInfo) LocalFree(p->pJobInfo);
      p->pJobInfo = pInfo;
      if (s->iDatatype == 0)
        s->iDatatype = pInfo->pDatatype != nullptr && lstrcmpiW(pInfo->pDatatype, u"RAW") == 0 ? 2 : 1;
    }
  }
  if (s->pPreviewCapture != nullptr || s->bRealPass) {
    p->BBeginDocGeometry();
    if (!p->BStartDoc()) return FALSE;
    p->iState = PDEVSTATE_DOC;
    auto core = Core<PFN_DrvStartDoc>(p, H_STARTDOC);
    return core != nullptr ? core(pso, pwszDocName, dwJobId) : TRUE;
  }
  // The preview-only pass: the pages become preview files, nothing reaches
  // the core's document.
  CPreviewCapture* pCapture = new (std::nothrow) CPreviewCapture();
  if (pCapture == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  s->pPreviewCapture = pCapture;
  return pCapture->BStartDoc(pso, s, pwszDocName, s->dwJobId);
}

BOOL APIENTRY HookStartPage(SURFOBJ* pso) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr) return FALSE;
  BOOL f = TRUE;
  if (s->bRealPass) {
    s->iPageCount += 1;
    f = p->BStartPage(pso);
  } else if (s->iRenderMode == 0) {
    return s->pPreviewCapture != nullptr ? s->pPreviewCapture->BStartPage(pso, s) : Unsupported();
  }
  p->iState = PDEVSTATE_PAGE;
  return f;
}

BOOL APIENTRY HookStartBanding(SURFOBJ* pso, POINTL* pptl) {
  COemPdev* p = PGetOemPdev(pso);
  if (PStateOf(p) == nullptr) return FALSE;
  auto core = Core<PFN_DrvStartBanding>(p, H_STARTBANDING);
  if (core != nullptr) core(pso, pptl);
  if (pso != nullptr && pso->pvBits != nullptr && pso->cjBits != 0) memset(pso->pvBits, 0xFF, pso->cjBits);
  BOOL f = p->BStartBanding(pso, pptl);
  p->iState = PDEVSTATE_BANDING;
  return f;
}

BOOL APIENTRY HookNextBand(SURFOBJ* pso, POINTL* pptl) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr) return FALSE;
  VEndDrawContext(p->pDrawTarget);
  BOOL f = p->BNextBand(pso, pptl);
  if (s->bPreview && pso != nullptr && pso->pvBits != nullptr && pso->cjBits != 0) memset(pso->pvBits, 0xFF, pso->cjBits);
  return f;
}

BOOL APIENTRY HookSendPage(SURFOBJ* pso) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr) return FALSE;
  if (!s->bRealPass && s->iRenderMode == 0)
    return s->pPreviewCapture != nullptr ? s->pPreviewCapture->BSendPage(pso, s, p->pSettings->BIsGrayJob())
                                         : Unsupported();
  VEndDrawContext(p->pDrawTarget);
  p->BSendPage(pso);
  auto core = Core<PFN_DrvSendPage>(p, H_SENDPAGE);
  BOOL f = core != nullptr ? core(pso) : TRUE;
  p->iState = PDEVSTATE_DOC;
  return f;
}

BOOL APIENTRY HookEndDoc(SURFOBJ* pso, FLONG fl) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr || p->pSettings->pDevmode == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (s->pPreviewCapture != nullptr) {
    CPreviewCapture* pCapture = s->pPreviewCapture;
    s->pPreviewCapture = nullptr;
    if (!s->bRealPass) {
      pCapture->BEndDoc();
      delete pCapture;
      return TRUE;
    }
    delete pCapture;
  }
  p->BEndDoc();
  p->iState = PDEVSTATE_DMS_OR_ENDDOC;
  auto core = Core<PFN_DrvEndDoc>(p, H_ENDDOC);
  BOOL f = core != nullptr ? core(pso, fl) : TRUE;
  p->VLaunchDevicePreview();
  return f;
}

ULONG APIENTRY HookEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr || p->pSettings->pDevmode == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  if (BIsPrivateEscape(iEsc)) return UAnswerPrivateEscape(p, iEsc, cjIn, pvIn, cjOut, pvOut);
  auto core = Core<PFN_DrvEscape>(p, H_ESCAPE);
  return core != nullptr ? core(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}

// ---- drawing hooks
BOOL APIENTRY HookRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                               XLATEOBJ* pxlo, ULONG iHatch) {
  COemPdev* p = PGetOemPdev(psoTarget);
  auto core = Core<PFN_DrvRealizeBrush>(p, H_REALIZEBRUSH);
  return core != nullptr ? core(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch) : Unsupported();
}

BOOL APIENTRY HookCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                           POINTL* pptlSrc) {
  SURFOBJ* dev = psoDest && psoDest->dhpdev ? psoDest : psoSrc;
  auto core = Core<PFN_DrvCopyBits>(PGetOemPdev(dev), H_COPYBITS);
  if (core != nullptr) return core(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  return IsEngineSurface(psoDest) ? EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc) : Unsupported();
}

BOOL APIENTRY HookBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                         ROP4 rop4) {
  auto core = Core<PFN_DrvBitBlt>(PGetOemPdev(psoTrg), H_BITBLT);
  if (core != nullptr) return core(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  return IsEngineSurface(psoTrg)
             ? EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4)
             : Unsupported();
}

BOOL APIENTRY HookStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                             POINTL* pptlMask, ULONG iMode) {
  auto core = Core<PFN_DrvStretchBlt>(PGetOemPdev(psoDest), H_STRETCHBLT);
  if (core != nullptr) return core(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  return IsEngineSurface(psoDest)
             ? EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode)
             : Unsupported();
}

BOOL APIENTRY HookPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                         ULONG iMode) {
  auto core = Core<PFN_DrvPlgBlt>(PGetOemPdev(psoTrg), H_PLGBLT);
  if (core != nullptr) return core(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
  return IsEngineSurface(psoTrg) ? EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode)
                                 : Unsupported();
}

BOOL APIENTRY HookStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  auto core = Core<PFN_DrvStretchBltROP>(PGetOemPdev(psoDest), H_STRETCHBLTROP);
  if (core != nullptr)
    return core(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo, rop4);
  return IsEngineSurface(psoDest) ? EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                                                     prclSrc, pptlMask, iMode, pbo, rop4)
                                  : Unsupported();
}

BOOL APIENTRY HookTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                 RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  auto core = Core<PFN_DrvTransparentBlt>(PGetOemPdev(psoDst), H_TRANSPARENTBLT);
  if (core != nullptr) return core(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
  return IsEngineSurface(psoDst) ? EngTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved)
                                 : Unsupported();
}

BOOL APIENTRY HookAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                             RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  auto core = Core<PFN_DrvAlphaBlend>(PGetOemPdev(psoDest), H_ALPHABLEND);
  if (core != nullptr) return core(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
  return IsEngineSurface(psoDest) ? EngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj)
                                  : Unsupported();
}

BOOL APIENTRY HookGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                               PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  auto core = Core<PFN_DrvGradientFill>(PGetOemPdev(psoDest), H_GRADIENTFILL);
  if (core != nullptr) return core(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
  return IsEngineSurface(psoDest)
             ? EngGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode)
             : Unsupported();
}

BOOL APIENTRY HookTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                          RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  auto core = Core<PFN_DrvTextOut>(PGetOemPdev(pso), H_TEXTOUT);
  if (core != nullptr) return core(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  return IsEngineSurface(pso) ? EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix)
                              : Unsupported();
}

BOOL APIENTRY HookStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                             POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  auto core = Core<PFN_DrvStrokePath>(PGetOemPdev(pso), H_STROKEPATH);
  if (core != nullptr) return core(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  return IsEngineSurface(pso) ? EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix) : Unsupported();
}

BOOL APIENTRY HookFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                           FLONG flOptions) {
  auto core = Core<PFN_DrvFillPath>(PGetOemPdev(pso), H_FILLPATH);
  if (core != nullptr) return core(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  return IsEngineSurface(pso) ? EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions) : Unsupported();
}

BOOL APIENTRY HookStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                    LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                    FLONG flOptions) {
  auto core = Core<PFN_DrvStrokeAndFillPath>(PGetOemPdev(pso), H_STROKEANDFILLPATH);
  if (core != nullptr) return core(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
  return IsEngineSurface(pso)
             ? EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions)
             : Unsupported();
}

BOOL APIENTRY HookPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  auto core = Core<PFN_DrvPaint>(PGetOemPdev(pso), H_PAINT);
  if (core != nullptr) return core(pso, pco, pbo, pptlBrushOrg, mix);
  return IsEngineSurface(pso) ? EngPaint(pso, pco, pbo, pptlBrushOrg, mix) : Unsupported();
}

BOOL APIENTRY HookLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                         RECTL* prclBounds, MIX mix) {
  auto core = Core<PFN_DrvLineTo>(PGetOemPdev(pso), H_LINETO);
  if (core != nullptr) return core(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  return IsEngineSurface(pso) ? EngLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix) : Unsupported();
}

ULONG APIENTRY HookGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  PDEVOBJ pdevobj = reinterpret_cast<PDEVOBJ>(dhpdev);
  COemPdev* p = pdevobj ? static_cast<COemPdev*>(pdevobj->pdevOEM) : nullptr;
  auto core = Core<PFN_DrvGetGlyphMode>(p, H_GETGLYPHMODE);
  if (core != nullptr) return core(dhpdev, pfo);
  return p != nullptr && p->pDrawTarget != nullptr ? kGlyphModePath : 0;
}

#define HOOK(index, fn) {index, reinterpret_cast<PFN>(fn)}
const DRVFN kHooks[kHookCount] = {
    HOOK(INDEX_DrvRealizeBrush, HookRealizeBrush),   HOOK(INDEX_DrvCopyBits, HookCopyBits),
    HOOK(INDEX_DrvBitBlt, HookBitBlt),               HOOK(INDEX_DrvStretchBlt, HookStretchBlt),
    HOOK(INDEX_DrvPlgBlt, HookPlgBlt),               HOOK(INDEX_DrvStretchBltROP, HookStretchBltROP),
    HOOK(INDEX_DrvTransparentBlt, HookTransparentBlt), HOOK(INDEX_DrvAlphaBlend, HookAlphaBlend),
    HOOK(INDEX_DrvGradientFill, HookGradientFill),   HOOK(INDEX_DrvTextOut, HookTextOut),
    HOOK(INDEX_DrvStrokePath, HookStrokePath),       HOOK(INDEX_DrvFillPath, HookFillPath),
    HOOK(INDEX_DrvStrokeAndFillPath, HookStrokeAndFillPath), HOOK(INDEX_DrvPaint, HookPaint),
    HOOK(INDEX_DrvLineTo, HookLineTo),               HOOK(INDEX_DrvStartPage, HookStartPage),
    HOOK(INDEX_DrvSendPage, HookSendPage),           HOOK(INDEX_DrvEscape, HookEscape),
    HOOK(INDEX_DrvStartDoc, HookStartDoc),           HOOK(INDEX_DrvEndDoc, HookEndDoc),
    HOOK(INDEX_DrvNextBand, HookNextBand),           HOOK(INDEX_DrvStartBanding, HookStartBanding),
    HOOK(INDEX_DrvGetGlyphMode, HookGetGlyphMode),
};
#undef HOOK

}  // namespace

const DRVFN* PGetHookTable() { return kHooks; }
