// The DDI hooks the plug-in hands to the core: the page and document cycle,
// the escape dispatch, and the drawing hooks.
#include "commonrenderextn/frontend/hooks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/cvcommon.h"
#include "commonrenderextn/frontend/escapes.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/preview.h"
#include "commonrenderextn/render/xlate_blit.h"
#include "commonrenderextn/render/xlate_brush.h"
#include "commonrenderextn/render/xlate_path.h"
#include "commonrenderextn/render/xlate_text.h"
#include "platform/windows.h"

// Answers the engine's calls for documents, pages, bands and drawing on one PDEV, sending each to
// the renderer, a preview capture, the core's own routine or the engine. HookStartDoc picks
// between a device document and a preview-only capture, and the page and end hooks follow that
// choice through the shared RENDERSTATE. Most drawing hooks start in BBeginHook, which fills a
// HookCall with renderer, clip, brush origin and capabilities. Bitmap blits meet in
// BBlitToRenderer, and gradients for the device come back through HookBitBlt as masked strips.
// kHooks publishes the entry points.
DWORD DWPackIndexPair(MIX mix) {
  auto rop3 = [](DWORD r) -> DWORD {
    // The codes run from 1 to 16, so one is subtracted to get a four-bit truth table. A zero byte
    // wraps to 15 and gives the same result as 16, which is 0xFF.
    const DWORD i = (r - 1) & 0xF;
    // Spreads the four bits to 00ab00cd; multiplying by 5 then doubles each pair to ababcdcd, so
    // the source bit has no influence. Code 13 (copy pen): i = 12, spread 0x30, times 5 = 0xF0.
    // Code 6 (invert): i = 5, spread 0x11, times 5 = 0x55.
    return ((i & 3) | (i & 12) << 2) * 5;
  };
  // The foreground code in the low byte becomes the low ROP3 and the background code the high one,
  // which is the ROP4 layout: a mix of 0x0D0D gives 0xF0F0.
  return rop3(mix & 0xFF) | rop3((mix >> 8) & 0xFF) << 8;
}

namespace {

// The values index pfnCoreHooks, so their order is part of the contract with whatever fills that
// array. kHooks lists its entries in the same order; a new hook has to take the same position in
// both.
enum HookSlot {
  H_REALIZEBRUSH, H_COPYBITS, H_BITBLT, H_STRETCHBLT, H_PLGBLT, H_STRETCHBLTROP, H_TRANSPARENTBLT, H_ALPHABLEND,
  H_GRADIENTFILL, H_TEXTOUT, H_STROKEPATH, H_FILLPATH, H_STROKEANDFILLPATH, H_PAINT, H_LINETO, H_STARTPAGE,
  H_SENDPAGE, H_ESCAPE, H_STARTDOC, H_ENDDOC, H_NEXTBAND, H_STARTBANDING, H_GETGLYPHMODE,
};

// Accepts a null PDEV, so a hook can pass on the result of PGetOemPdev unchecked and test the
// state alone.
RENDERSTATE* PStateOf(COemPdev* p) { return p != nullptr ? p->PState() : nullptr; }

// Fetches the core's routine for a slot. The cast is unchecked: F must be the prototype that
// belongs to the slot, or the call goes out with the wrong arguments. Null means no state or an
// empty slot, and each caller has its own answer for that.
template <class F>
F Core(COemPdev* p, HookSlot slot) {
  RENDERSTATE* s = PStateOf(p);
  return s != nullptr ? reinterpret_cast<F>(s->pfnCoreHooks[slot]) : nullptr;
}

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
  // A zero id leaves the one already stored, and the job lookups below use the stored id rather
  // than the argument.
  if (dwJobId != 0) s->dwJobId = dwJobId;
  // The limit counts the terminator, so at most 255 characters are kept. The copy comes before
  // VReduceDocumentName, which is given the state and not the caller's string.
  if (pwszDocName != nullptr) lstrcpynW(s->szDocName, pwszDocName, 256);
  PDEVOBJ pdevobj = p->pSettings->pdevobj;
  HANDLE hPrinter = pdevobj ? pdevobj->hPrinter : nullptr;
  if (pwszDocName != nullptr) VReduceDocumentName(s, hPrinter, s->dwJobId);
  if (hPrinter != nullptr) {
    JOB_INFO_2W* pInfo = nullptr;
    if (CCVCommon::BGetJobInfo2(hPrinter, s->dwJobId, &pInfo) && pInfo != nullptr) {
      // The PDEV owns its job information, allocated with LocalAlloc semantics. The previous block
      // is released only once a new one has arrived, so a failed query keeps the old data.
      if (p->pJobInfo) LocalFree(p->pJobInfo);
      p->pJobInfo = pInfo;
      // Settles the data type once, while it is still 0: 2 for a job spooled as RAW in any letter
      // case, 1 for other types and for a job without one.
      if (s->iDatatype == 0)
        s->iDatatype = pInfo->pDatatype != nullptr && lstrcmpiW(pInfo->pDatatype, u"RAW") == 0 ? 2 : 1;
    }
  }
  // A capture that already exists also leads here, so the device document is started and the
  // capture stays attached until HookEndDoc.
  if (s->pPreviewCapture != nullptr || s->bRealPass) {
    p->BBeginDocGeometry();
    // A failure leaves iState as it was and keeps the core from opening a document that the PDEV
    // could not start.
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
  // The state takes ownership before the capture starts, so a failed BStartDoc does not leak it:
  // HookEndDoc is where it is detached and deleted.
  s->pPreviewCapture = pCapture;
  // The page numbers left in the state are handed to the capture and then cleared, so that they
  // continue the numbering once and are not applied again to a later document.
  pCapture->VContinueNumbering(s->dwCaptureObjectPage, s->dwCaptureBandPage);
  s->dwCaptureObjectPage = s->dwCaptureBandPage = 0;
  return pCapture->BStartDoc(pso, s, pwszDocName, s->dwJobId);
}

BOOL APIENTRY HookStartPage(SURFOBJ* pso) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr) return FALSE;
  BOOL f = TRUE;
  // Three cases: the real pass counts the page and starts it on the PDEV; the preview pass in mode
  // 0 gives it to the capture and returns without touching iState; the preview pass in other modes
  // just moves iState to the page.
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
  // The core goes first and its result is dropped; what the engine gets back is the result of
  // BStartBanding. Clearing the bitmap between the two means that anything the core left in the
  // band is wiped before the PDEV starts on it.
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
  // The draw context belongs to the band being finished, so it is closed before BNextBand moves
  // on.
  VEndDrawContext(p->pDrawTarget);
  BOOL f = p->BNextBand(pso, pptl);
  // In preview the bitmap is reset after BNextBand, when the finished band has been dealt with;
  // clearing it earlier would wipe the pixels before that call.
  if (s->bPreview && pso != nullptr && pso->pvBits != nullptr && pso->cjBits != 0) memset(pso->pvBits, 0xFF, pso->cjBits);
  return f;
}

BOOL APIENTRY HookSendPage(SURFOBJ* pso) {
  COemPdev* p = PGetOemPdev(pso);
  RENDERSTATE* s = PStateOf(p);
  if (s == nullptr) return FALSE;
  // The preview pages of mode 0 end in the capture, matching HookStartPage. The core is not told
  // of them, as it was not told of the document either.
  if (!s->bRealPass && s->iRenderMode == 0)
    return s->pPreviewCapture != nullptr ? s->pPreviewCapture->BSendPage(pso, s, p->pSettings->BIsGrayJob())
                                         : Unsupported();
  // Open drawing has to be closed before the page is sent, and the PDEV sends its page before the
  // core does. The returned value is the core's, or TRUE when it has no routine.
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
    // Detached from the state before the capture is ended and deleted, so that code run by BEndDoc
    // or the destructor cannot reach it through the state, and the next document starts without
    // one.
    s->pPreviewCapture = nullptr;
    if (!s->bRealPass) {
      // The preview-only document ends here: HookStartDoc did not open it in the core, so the
      // core's end routine must not run for it.
      pCapture->BEndDoc();
      delete pCapture;
      return TRUE;
    }
    // In the real pass a leftover capture is dropped without BEndDoc, and the device document then
    // ends normally.
    delete pCapture;
  }
  p->BEndDoc();
  p->iState = PDEVSTATE_DMS_OR_ENDDOC;
  auto core = Core<PFN_DrvEndDoc>(p, H_ENDDOC);
  BOOL f = core != nullptr ? core(pso, fl) : TRUE;
  // Runs after both the PDEV and the core have closed the document, and has no influence on the
  // result.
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
  // Private escapes are answered from the PDEV and do not reach the core. The others go to the
  // core unchanged, and 0 is the answer when it has no routine for them.
  if (BIsPrivateEscape(iEsc)) return UAnswerPrivateEscape(p, iEsc, cjIn, pvIn, cjOut, pvOut);
  auto core = Core<PFN_DrvEscape>(p, H_ESCAPE);
  return core != nullptr ? core(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}

// ---- drawing hooks
//
// Every drawing hook finds its PDEV, takes the current renderer with its clip
// enumerator (bounds: the renderer's page or band moved to the origin, clip:
// the call's), and then draws in one of three ways: in the preview-only pass
// of object mode the engine redraws the call on the preview page; when the
// renderer has the capability the call needs, the translation layer turns
// it into renderer calls; otherwise the engine draws it, but only on a
// surface the engine manages.

// What a drawing hook works with once its common steps are done.
struct HookCall {
  // BFindPdev fills p and s; r, e and caps stay empty until BBeginHook has succeeded. All pointers
  // are borrowed: e is the clip member inside r, so it lives exactly as long as the renderer.
  COemPdev* p = nullptr;
  RENDERSTATE* s = nullptr;
  CRenderer* r = nullptr;
  CClipEnumerator* e = nullptr;
  // In band coordinates once BPrepareHookCall has run. It is a copy, so the caller's point keeps
  // its page coordinates for the calls that fall back to the engine.
  POINTL brushOrg = {0, 0};
  DWORD caps = 0;
  // Graphics, image and text colour contexts.
  CColorContext* Graphics() const { return &p->color[0]; }
  CColorContext* Images() const { return &p->color[1]; }
  CColorContext* Text() const { return &p->color[2]; }
  // The context of a blit's source: the graphics one for none or 1 and 4
  // bits per pixel, the image one for the others.
  CColorContext* ForSource(const SURFOBJ* psoSrc) const {
    // An 8-bit source already counts as an image; for a solid or pattern fill, which has no
    // source, the graphics context applies.
    if (psoSrc == nullptr || psoSrc->iBitmapFormat == BMF_1BPP || psoSrc->iBitmapFormat == BMF_4BPP)
      return Graphics();
    return Images();
  }
};

// The engine's own bitmaps carry no device handle in dhsurf. A null surface yields false, which
// makes the hooks refuse the call instead of passing null to the engine.
bool IsEngineSurface(SURFOBJ* pso) { return pso != nullptr && pso->dhsurf == nullptr; }

// Bitmap formats the translation layer reads: the engine's 1 to 32 bits per
// pixel and the renderers' own pixel types.
bool IsImageFormat(ULONG iFormat) {
  // The first range ends before the compressed formats: run-length, JPEG and PNG sources are
  // refused here and fall to the engine.
  return (iFormat >= BMF_1BPP && iFormat <= BMF_32BPP) || (iFormat >= 128 && iFormat <= 131);
}

using cvx::base::Fail;

// The renderer, its clip enumerator and the brush origin in band
// coordinates; FALSE without a current renderer.
BOOL BPrepareHookCall(COemPdev* p, CLIPOBJ* pco, CRenderer** ppRenderer, CClipEnumerator** ppEnum,
                      POINTL* pptlBrush) {
  CRenderer* r = p != nullptr ? p->pDrawTarget : nullptr;
  if (r == nullptr) return FALSE;
  RECTL rcl;
  r->VGetPageRect(&rcl);
  // Moves the brush origin with the band so that a pattern keeps its phase on the page. For a band
  // starting at y = 1200, an origin of (5, 1210) becomes (5, 10), and (0, 0) becomes (0, -1200).
  pptlBrush->x -= rcl.left;
  pptlBrush->y -= rcl.top;
  const RECTL bounds = {0, 0, rcl.right - rcl.left, rcl.bottom - rcl.top};
  // There is one enumerator for each renderer, and this overwrites its bounds. A hook entered
  // again from within an engine call therefore replaces the clip of the outer call, which must not
  // count on it afterwards.
  r->clip.VSetBounds(&bounds, pco);
  *ppRenderer = r;
  *ppEnum = &r->clip;
  return TRUE;
}

// The PDEV and the settings of the call (FALSE when either is missing).
BOOL BFindPdev(SURFOBJ* pso, HookCall* c) {
  c->p = PGetOemPdev(pso);
  c->s = PStateOf(c->p);
  if (c->p == nullptr || c->s == nullptr) return Fail(ERROR_INVALID_DATA);
  return TRUE;
}

// Steps 1 to 3 of every drawing hook: PDEV, renderer and clip, settings.
BOOL BBeginHook(SURFOBJ* pso, CLIPOBJ* pco, const POINTL* pptlBrush, HookCall* c) {
  if (!BFindPdev(pso, c)) return FALSE;
  // Has to come before BPrepareHookCall, which shifts the value in place. With a null origin the
  // point stays (0, 0) and is shifted all the same.
  if (pptlBrush != nullptr) c->brushOrg = *pptlBrush;
  if (!BPrepareHookCall(c->p, pco, &c->r, &c->e, &c->brushOrg)) return FALSE;
  if (c->p->pSettings == nullptr || c->p->pSettings->pDevmode == nullptr) return Fail(ERROR_INVALID_DATA);
  c->caps = c->r->DWCaps();
  return TRUE;
}

// The preview-only pass of object mode: the calls draw on the preview page.
bool InObjectPreview(const RENDERSTATE* s) { return s != nullptr && !s->bRealPass && s->iRenderMode == 0; }

CPreviewCapture* PCapture(const RENDERSTATE* s) {
  // Callers take null as failure and return FALSE, so the error code is set here for all of them.
  if (s->pPreviewCapture == nullptr) SetLastError(ERROR_INVALID_DATA);
  return s->pPreviewCapture;
}

// The image road of the blits: the rectangles prepared, the clip narrowed
// to the destination, the request begun and the pixels handed over. FALSE
// hands the call back to the engine. pdwTransparent: the key colour of a
// transparent blit (0x00RRGGBB), else null.
BOOL BBlitToRenderer(const HookCall& c, SURFOBJ* psoSrc, SURFOBJ* psoMask, XLATEOBJ* pxlo, const POINTL* pptlSrc,
                     const RECTL* prclSrc, const RECTL* prclDest, const POINTL* pptlMask, BRUSHOBJ* pbo,
                     DWORD dwRop4, const ULONG* pdwTransparent) {
  // A missing source or unreadable format returns FALSE before anything has been sent to the
  // renderer, which leaves the whole call for the engine to draw.
  if (psoSrc == nullptr || !IsImageFormat(psoSrc->iBitmapFormat)) return FALSE;
  CColorContext* ctx = c.ForSource(psoSrc);
  IMAGEINFO info;
  VInitImageInfo(&info);
  RECTL rclSrc = {}, rclMask = {};
  // Fills the destination in info and the source and mask rectangles. The blits pass either a
  // source point or a source rectangle, with null for the other.
  if (!BPrepareBlt(&info, &rclSrc, &rclMask, psoSrc, psoMask, pptlSrc, prclSrc, prclDest, pptlMask)) return FALSE;
  // nothing of it lies in this band or page
  if (!c.e->BClipToBounds(&info.rclDest)) return TRUE;
  if (!BBeginImageBlt(&info, c.r, pbo, &c.brushOrg, dwRop4, ctx, &rclSrc, pxlo, psoSrc->iBitmapFormat,
                      psoMask != nullptr))
    return FALSE;
  if (pdwTransparent != nullptr) {
    const DWORD rgb = *pdwTransparent;
    // Swaps red and blue, because the colour context is given the key with red in the low byte:
    // 0x00112233 becomes 0x00332211. The key is then converted by the same context as the image,
    // so the two remain comparable.
    DWORD bgr = (rgb & 0x00FF00) | ((rgb >> 16) & 0xFF) | ((rgb & 0xFF) << 16);
    info.dwTransparent = ctx->DWConvertColor(&bgr);
  }
  return BBlitSurface(c.r, psoSrc, psoMask, c.e, pxlo, &info, &rclSrc, psoMask != nullptr ? &rclMask : nullptr);
}

BOOL APIENTRY HookRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                               XLATEOBJ* pxlo, ULONG iHatch) {
  HookCall c;
  // BFindPdev is used instead of BBeginHook because the engine can ask for a brush in the middle
  // of a drawing call, and BBeginHook would reset the clip bounds that call is still using.
  if (!BFindPdev(psoTarget, &c)) return FALSE;
  // the engine realises its own brushes on the preview page
  if (InObjectPreview(c.s)) return c.s->pPreviewCapture != nullptr ? c.s->pPreviewCapture->VEngRealizeBrush() : TRUE;
  if (c.p->pDrawTarget == nullptr) return FALSE;
  return BRealizeBrushWorker(pbo, c.p->pDrawTarget, &c.p->color[0], psoPattern, psoMask, pxlo, iHatch);
}

BOOL APIENTRY HookBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                         ROP4 rop4) {
  HookCall c;
  if (!BBeginHook(psoTrg, pco, pptlBrush, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr &&
           cap->VEngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  // Without the capability, a surface the engine does not manage is refused: there is nothing the
  // engine could draw on directly.
  if (!(c.caps & RCAPS_BLTS))
    return IsEngineSurface(psoTrg)
               ? EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4)
               : FALSE;
  // Stays FALSE for a blit with a mask but no source, which neither branch handles, so the engine
  // receives it.
  BOOL fDone = FALSE;
  if (psoSrc != nullptr) {
    fDone = BBlitToRenderer(c, psoSrc, psoMask, pxlo, pptlSrc, nullptr, prclTrg, pptlMask, pbo, rop4, nullptr);
  } else if (psoMask == nullptr && prclTrg != nullptr) {
    // a brush fill of the destination
    VEndDrawContext(c.r);
    // A local copy, since normalising and clipping change it while the engine fallback still needs
    // the caller's rectangle as it came.
    CRectangle dest(prclTrg->left, prclTrg->top, prclTrg->right, prclTrg->bottom);
    dest.VNormalize();
    // Narrows the enumerator to the destination. This must precede BEnumClipRects, which is not
    // given the rectangle and fills whatever the enumerator holds. An empty result means there is
    // nothing to draw here, which counts as done.
    if (!c.e->BClipToBounds(&dest)) {
      fDone = TRUE;
    } else {
      BRUSHINFO brush = {};
      fDone = BRealizeBrushColor(&brush, c.r, pbo, &c.brushOrg, rop4, 0, c.Graphics()) &&
              BEnumClipRects(c.r, c.e, &brush.dwPass);
    }
  }
  if (fDone) return TRUE;
  // Reached when the renderer road declined; the arguments are the original ones, including the
  // brush origin in page coordinates.
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL APIENTRY HookStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                             POINTL* pptlMask, ULONG iMode) {
  HookCall c;
  if (!BBeginHook(psoDest, pco, pptlHTOrg, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->VEngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                                                 prclSrc, pptlMask, iMode);
  }
  // A colour adjustment is not passed down the renderer road, so its presence alone sends the call
  // to the engine. The stretch mode is replaced by COLORONCOLOR here, while the later fallback
  // keeps the caller's mode.
  if (!(c.caps & RCAPS_TEXT_IMAGES) || pca != nullptr)
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                         COLORONCOLOR);
  // The low byte applies where the mask is 1 and the high byte where it is 0. 0xAACC thus copies
  // the source under set mask bits (0xCC) and leaves the page alone elsewhere (0xAA); 0xCCCC
  // copies everywhere.
  const DWORD rop4 = psoMask != nullptr ? 0xAACC : 0xCCCC;
  if (BBlitToRenderer(c, psoSrc, psoMask, pxlo, nullptr, prclSrc, prclDest, pptlMask, nullptr, rop4, nullptr))
    return TRUE;
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL APIENTRY HookCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                           POINTL* pptlSrc) {
  // either surface may be the device's
  SURFOBJ* dev = psoDest != nullptr && psoDest->dhpdev != nullptr ? psoDest : psoSrc;
  HookCall c;
  // The PDEV is looked up through dev, so a copy from the device into a plain bitmap finds it by
  // way of the source.
  if (!BBeginHook(dev, pco, nullptr, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->VEngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  }
  if (!(c.caps & RCAPS_TEXT_IMAGES))
    return IsEngineSurface(psoDest) ? EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc) : FALSE;
  if (BBlitToRenderer(c, psoSrc, nullptr, pxlo, pptlSrc, nullptr, prclDest, nullptr, nullptr, 0xCCCC, nullptr))
    return TRUE;
  return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL APIENTRY HookStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  HookCall c;
  // The preview test comes before BBeginHook here, so the preview page can take the call even when
  // the PDEV has no current renderer.
  if (!BFindPdev(psoDest, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->VEngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                                                    prclSrc, pptlMask, iMode, pbo, rop4);
  }
  if (!BBeginHook(psoDest, pco, pptlHTOrg, &c)) return FALSE;
  if (!(c.caps & RCAPS_TEXT_IMAGES) || pca != nullptr)
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                            COLORONCOLOR, pbo, rop4);
  // Unlike HookStretchBlt, the raster operation and the brush are the caller's own and go through
  // unchanged.
  if (BBlitToRenderer(c, psoSrc, psoMask, pxlo, nullptr, prclSrc, prclDest, pptlMask, pbo, rop4, nullptr))
    return TRUE;
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          pbo, rop4);
}

BOOL APIENTRY HookTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                 RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  HookCall c;
  if (!BBeginHook(psoDst, pco, nullptr, &c)) return FALSE;
  // A preview page takes it too, through the engine (nothing of the preview
  // pass goes to a renderer).
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->PPageSurface() != nullptr &&
           EngTransparentBlt(cap->PPageSurface(), psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
  }
  // Both capabilities are needed: the image road itself and the renderer's handling of a key
  // colour. With one missing, the engine does the comparison of pixels with the key.
  const DWORD need = RCAPS_TEXT_IMAGES | RCAPS_TRANSPARENT;
  if ((c.caps & need) == need &&
      BBlitToRenderer(c, psoSrc, nullptr, pxlo, nullptr, prclSrc, prclDst, nullptr, nullptr, 0xCCCC, &iTransColor))
    return TRUE;
  return EngTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
}

BOOL APIENTRY HookPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                         ULONG iMode) {
  HookCall c;
  if (!BBeginHook(psoTrg, pco, pptlBrushOrg, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr &&
           cap->VEngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
  }
  // The engine cuts the parallelogram into blits that come back to the hooks.
  if ((c.caps & RCAPS_TEXT_IMAGES) && pca == nullptr)
    return EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, &c.brushOrg, pptfx, prcl, pptl, COLORONCOLOR);
  // HALFTONE is replaced for the core and the engine alike; other modes pass unchanged. The core
  // is tried first and its answer is final, so the engine draws only when the slot is empty.
  const ULONG mode = iMode == HALFTONE ? COLORONCOLOR : iMode;
  auto core = Core<PFN_DrvPlgBlt>(c.p, H_PLGBLT);
  if (core != nullptr) return core(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, mode);
  return EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, mode);
}

BOOL APIENTRY HookAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                             RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  // A blend needs the pixels under it: on the preview page the engine
  // blends with what is drawn there; on the device the engine blends
  // through blits that come back to the hooks.
  COemPdev* p = PGetOemPdev(psoDest);
  // With no PDEV the state is null, InObjectPreview answers false, and the engine gets the blend.
  RENDERSTATE* s = PStateOf(p);
  if (InObjectPreview(s)) {
    CPreviewCapture* cap = PCapture(s);
    return cap != nullptr && cap->VEngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
  }
  return EngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
}

BOOL APIENTRY HookTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                          RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  HookCall c;
  if (!BBeginHook(pso, pco, pptlOrg, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr &&
           cap->VEngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  }
  if (!(c.caps & RCAPS_TEXT_IMAGES))
    return IsEngineSurface(pso)
               ? EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix)
               : FALSE;
  // Closes the context left by earlier drawing before text starts. From here on a failure goes
  // back to the caller; there is no second attempt through the engine.
  VEndDrawContext(c.r);
  return BTextOutToRenderer(c.r, pso->dhpdev, c.e, pstro, pfo, prclExtra, prclOpaque, pboFore, pboOpaque,
                            &c.brushOrg, DWPackIndexPair(mix), c.Text());
}

BOOL APIENTRY HookStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                             POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  HookCall c;
  if (!BBeginHook(pso, pco, pptlBrushOrg, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->VEngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  }
  if (!(c.caps & RCAPS_BLTS))
    return IsEngineSurface(pso) ? EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix) : FALSE;
  VEndDrawContext(c.r);
  PENINFO pen = {};
  // The line attributes and the transform both go into the pen, so the path can be drawn
  // afterwards without the transform. The mix is turned into a ROP4 first, the form the brush code
  // takes.
  if (!BSetupStrokeBrush(&pen, c.r, pbo, &c.brushOrg, DWPackIndexPair(mix), c.Graphics(), plineattrs, pxo))
    return FALSE;
  // A complex clip is handed over as the CLIPOBJ itself together with the surface; the simpler
  // ones are covered by the enumerator that BBeginHook prepared.
  if (pco != nullptr && pco->iDComplexity == DC_COMPLEX)
    return BStrokePathToRenderer(c.r, pco, pso, ppo, &pen, plineattrs);
  return BEnumPathToRenderer(c.r, c.e, ppo, nullptr, &pen, nullptr);
}

BOOL APIENTRY HookFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                           FLONG flOptions) {
  HookCall c;
  if (!BBeginHook(pso, pco, pptlBrushOrg, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->VEngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  }
  // One of the two fill rules is enough to go on. Which rule the call wants is in flOptions,
  // passed to BRealizeBrushColor below.
  if (!(c.caps & (RCAPS_ALTERNATEFILL | RCAPS_WINDINGFILL)))
    return IsEngineSurface(pso) ? EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions) : FALSE;
  // a fill cut by a region of several rectangles is the engine's to split
  if (pco != nullptr && (pco->iFComplexity == FC_RECT4 || pco->iFComplexity == FC_COMPLEX)) return FALSE;
  VEndDrawContext(c.r);
  BRUSHINFO brush = {};
  if (!BRealizeBrushColor(&brush, c.r, pbo, &c.brushOrg, DWPackIndexPair(mix), flOptions, c.Graphics()))
    return FALSE;
  return BEnumPathToRenderer(c.r, c.e, ppo, &brush, nullptr, nullptr);
}

BOOL APIENTRY HookStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                    LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                    FLONG flOptions) {
  HookCall c;
  if (!BBeginHook(pso, pco, pptlBrushOrg, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->VEngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                                                        pptlBrushOrg, mixFill, flOptions);
  }
  if (!(c.caps & (RCAPS_ALTERNATEFILL | RCAPS_WINDINGFILL)))
    return IsEngineSurface(pso) ? EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                                                       pptlBrushOrg, mixFill, flOptions)
                                : FALSE;
  // Refused before pen and brush are made, so nothing has been drawn when the engine gets the call
  // back.
  if (pco != nullptr && pco->iDComplexity == DC_COMPLEX) return FALSE;
  VEndDrawContext(c.r);
  // The call carries a single mix, so outline and interior share one ROP4.
  const DWORD rop4 = DWPackIndexPair(mixFill);
  PENINFO pen = {};
  BRUSHINFO fill = {};
  // Pen and fill must both be ready before the path is enumerated; if either fails, neither the
  // outline nor the interior is drawn.
  if (!BSetupStrokeBrush(&pen, c.r, pboStroke, &c.brushOrg, rop4, c.Graphics(), plineattrs, pxo)) return FALSE;
  if (!BRealizeBrushColor(&fill, c.r, pboFill, &c.brushOrg, rop4, flOptions, c.Graphics())) return FALSE;
  return BEnumPathToRenderer(c.r, c.e, ppo, &fill, &pen, nullptr);
}

BOOL APIENTRY HookPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  HookCall c;
  if (!BBeginHook(pso, pco, pptlBrushOrg, &c)) return FALSE;
  // A preview page takes it too, through the engine.
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->PPageSurface() != nullptr &&
           EngPaint(cap->PPageSurface(), pco, pbo, pptlBrushOrg, mix);
  }
  if (!(c.caps & RCAPS_BLTS))
    return IsEngineSurface(pso) ? EngPaint(pso, pco, pbo, pptlBrushOrg, mix) : FALSE;
  VEndDrawContext(c.r);
  BRUSHINFO brush = {};
  if (!BRealizeBrushColor(&brush, c.r, pbo, &c.brushOrg, DWPackIndexPair(mix), 0, c.Graphics())) return FALSE;
  // There is no destination rectangle: the painted area is the enumerator's, that is the call's
  // clip within the band or page.
  return BEnumClipRects(c.r, c.e, &brush.dwPass);
}

BOOL APIENTRY HookLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                         RECTL* prclBounds, MIX mix) {
  HookCall c;
  if (!BBeginHook(pso, pco, nullptr, &c)) return FALSE;
  if (InObjectPreview(c.s)) {
    CPreviewCapture* cap = PCapture(c.s);
    return cap != nullptr && cap->VEngLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  }
  // This hook tests the kind of surface and not the capabilities, so on a device surface the line
  // goes to the renderer whatever caps says.
  if (IsEngineSurface(pso)) return EngLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  // BEnumLineSegments takes one bounding rectangle, which cannot express a clip made of many.
  if (pco != nullptr && pco->iDComplexity == DC_COMPLEX) return FALSE;
  VEndDrawContext(c.r);
  // a cosmetic solid pen one pixel wide
  LINEATTRS la = {};
  // The zeroed attributes lack the geometric flag, so the width is read from the integer member of
  // the union, in pixels.
  la.elWidth.l = 1;
  PENINFO pen = {};
  POINTL org = {0, 0};
  if (!BSetupStrokeBrush(&pen, c.r, pbo, &org, DWPackIndexPair(mix), c.Graphics(), &la, nullptr)) return FALSE;
  // Converts pixels to 28.4 fixed point: x = 10 becomes 160. The product is formed in 64 bits, so
  // the multiplication cannot overflow; the result fits a FIX for coordinates below 2^27 in
  // magnitude.
  POINTFIX pts[2] = {{(FIX)((LONGLONG)x1 * 16), (FIX)((LONGLONG)y1 * 16)},
                     {(FIX)((LONGLONG)x2 * 16), (FIX)((LONGLONG)y2 * 16)}};
  // A trivial clip cuts nothing: the line is bounded by the band.
  CRectangle bounds;
  // A clip that really cuts wins over prclBounds, which counts only when there is no clip object.
  // A trivial clip, or neither of the two, leaves the band's own bounds.
  if (pco != nullptr && pco->iDComplexity != DC_TRIVIAL)
    bounds = CRectangle(pco->rclBounds.left, pco->rclBounds.top, pco->rclBounds.right, pco->rclBounds.bottom);
  else if (pco == nullptr && prclBounds != nullptr)
    bounds = CRectangle(prclBounds->left, prclBounds->top, prclBounds->right, prclBounds->bottom);
  else
    bounds = CRectangle(c.e->RclBounds().left, c.e->RclBounds().top, c.e->RclBounds().right, c.e->RclBounds().bottom);
  bounds.VNormalize();
  return BEnumLineSegments(c.r, &pen, &bounds, 2, pts);
}

// ---- gradient fills
//
// The engine fills a gradient on its own surfaces. For the device each mesh
// element is drawn in strips: the element is filled into a 24-bit strip
// bitmap twice, once in black to make a 1-bit mask of its shape and once in
// its colours, and the strip goes to the device through DrvBitBlt with ROP4
// 0xCCAA (the source where the mask is 0, the page unchanged elsewhere).

// The bytes a strip of the given width and height needs.
struct StripRows {
  ULONGLONG cbColour;  // 24-bit row: 4 x ceil(24 x W / 32)
  ULONGLONG cbMask;    // 1-bit row: (W / 32) x 4 + 4
};

// Rows are padded to four bytes. A width of 100 gives 2431 / 32 = 75 words, 300 bytes of colour,
// and 3 x 4 + 4 = 16 bytes of mask. At exact multiples of 32 the mask row has a spare word: width
// 32 gives 8 bytes.
StripRows RowsOf(ULONGLONG cx) { return StripRows{(24 * cx + 31) / 32 * 4, cx / 32 * 4 + 4}; }

// Vertex indices of the element's corners; FALSE when one names no vertex.
BOOL BElementVertices(const void* pMesh, ULONG iElement, ULONG ulMode, ULONG nVertex, ULONG* pIdx, ULONG* pcIdx) {
  if (ulMode == GRADIENT_FILL_TRIANGLE) {
    const GRADIENT_TRIANGLE& t = static_cast<const GRADIENT_TRIANGLE*>(pMesh)[iElement];
    pIdx[0] = t.Vertex1, pIdx[1] = t.Vertex2, pIdx[2] = t.Vertex3;
    *pcIdx = 3;
  } else {
    const GRADIENT_RECT& r = static_cast<const GRADIENT_RECT*>(pMesh)[iElement];
    // Two opposite corners are enough for the bounding box. Modes other than the triangle land
    // here, so the caller must have checked ulMode already.
    pIdx[0] = r.UpperLeft, pIdx[1] = r.LowerRight;
    *pcIdx = 2;
  }
  for (ULONG i = 0; i < *pcIdx; ++i)
    if (pIdx[i] >= nVertex) return FALSE;
  return TRUE;
}

// An engine bitmap over memory of its own, on the device of psoDevice.
class CStripBitmap {
 public:
  // Each early return leaves pso null, the one sign of failure the caller has to test; whatever
  // was made by then is released by the destructor.
  CStripBitmap(SURFOBJ* psoDevice, LONG cx, LONG cy, ULONGLONG cbRow, ULONG iFormat) {
    const ULONGLONG cb = cbRow * (ULONGLONG)cy;
    // The row size is passed on as a LONG, so larger values must be stopped before the cast below.
    if (cbRow > 0x7FFFFFFF || cb > 0x7FFFFFFF) return;
    m_pb.reset(new (std::nothrow) BYTE[(size_t)cb]);
    if (!m_pb) return;
    m_cb = (size_t)cb;
    m_h = EngCreateBitmap(SIZEL{cx, cy}, (LONG)cbRow, iFormat, BMF_TOPDOWN, m_pb.get());
    // Associated with no hooks, so drawing on the strip is done by the engine alone and does not
    // come back to the functions here.
    if (m_h == nullptr || !EngAssociateSurface((HSURF)m_h, psoDevice->hdev, 0)) return;
    pso = EngLockSurface((HSURF)m_h);
    if (pso == nullptr) return;
    // Both settings keep the bitmap from being cached. The same surface is refilled for every
    // strip, and a cached copy would show an earlier one.
    pso->iUniq = 0;
    pso->fjBitmap |= BMF_DONTCACHE;
  }
  ~CStripBitmap() {
    // The surface is unlocked before it is deleted, and the pixel memory goes last, because
    // members are destroyed after this body has run.
    if (pso != nullptr) EngUnlockSurface(pso);
    if (m_h != nullptr) EngDeleteSurface((HSURF)m_h);
  }
  // A copy would unlock and delete the same surface twice.
  CStripBitmap(const CStripBitmap&) = delete;
  CStripBitmap& operator=(const CStripBitmap&) = delete;
  // Needs the memory to exist, so it may be called only after pso has been found non-null. In the
  // 1-bit mask the same fill sets every bit to 1.
  void VFillWhite() { memset(m_pb.get(), 0xFF, m_cb); }

  SURFOBJ* pso = nullptr;

 private:
  std::unique_ptr<BYTE[]> m_pb;
  size_t m_cb = 0;
  HBITMAP m_h = nullptr;
};

// One mesh element drawn strip by strip; FALSE when its bitmaps or clip
// cannot be made.
BOOL BGradientElementToDevice(SURFOBJ* psoDest, CLIPOBJ* pco, const TRIVERTEX* pVertex, TRIVERTEX* pCopy,
                              ULONG nVertex, const void* pElement, const ULONG* pIdx, ULONG cIdx,
                              POINTL* pptlDitherOrg, ULONG ulMode) {
  // Held in 64 bits so that the difference of two far-apart LONG coordinates cannot overflow.
  LONGLONG left = pVertex[pIdx[0]].x, right = left, top = pVertex[pIdx[0]].y, bottom = top;
  for (ULONG i = 1; i < cIdx; ++i) {
    left = std::min<LONGLONG>(left, pVertex[pIdx[i]].x);
    right = std::max<LONGLONG>(right, pVertex[pIdx[i]].x);
    top = std::min<LONGLONG>(top, pVertex[pIdx[i]].y);
    bottom = std::max<LONGLONG>(bottom, pVertex[pIdx[i]].y);
  }
  // Both end coordinates are counted: x from 10 to 109 gives a width of 100.
  const LONGLONG cx = right - left + 1, cy = bottom - top + 1;
  if (cx > 0x7FFFFFFF || cy > 0x7FFFFFFF) return FALSE;
  const StripRows rows = RowsOf((ULONGLONG)cx);
  // 15 % of the physical memory for one strip, at least one row
  MEMORYSTATUSEX ms = {};
  ms.dwLength = sizeof ms;
  ULONGLONG budget = 0;
  // Divides before multiplying, so the total cannot overflow; the second term recovers the
  // remainder's share. For 1050 bytes: 10 x 15 + 50 x 15 / 100 = 157. If the query fails the
  // budget stays 0, and strips are one row high.
  if (GlobalMemoryStatusEx(&ms)) budget = ms.ullTotalPhys / 100 * 15 + ms.ullTotalPhys % 100 * 15 / 100;
  // Example: at width 100 a row costs 300 + 16 = 316 bytes, so a budget of 316000 allows 1000
  // rows. An element 2500 rows high then takes three strips.
  const LONGLONG cyStrip = std::max<LONGLONG>(1, std::min<LONGLONG>(cy, (LONGLONG)std::min<ULONGLONG>(
                                                                             budget / (rows.cbColour + rows.cbMask),
                                                                             0x7FFFFFFF)));
  CStripBitmap colour(psoDest, (LONG)cx, (LONG)cyStrip, rows.cbColour, BMF_24BPP);
  CStripBitmap mask(psoDest, (LONG)cx, (LONG)cyStrip, rows.cbMask, BMF_1BPP);
  if (colour.pso == nullptr || mask.pso == nullptr) return FALSE;
  std::unique_ptr<CLIPOBJ, void (*)(CLIPOBJ*)> clip(EngCreateClip(), [](CLIPOBJ* p) { EngDeleteClip(p); });
  if (!clip) return FALSE;
  clip->iDComplexity = DC_RECT;
  clip->iFComplexity = FC_RECT;
  // The clip has the size of one strip, so parts of the element above or below it are cut off
  // instead of being written outside the bitmap.
  clip->rclBounds = RECTL{0, 0, (LONG)cx, (LONG)cyStrip};

  // Rounds up, so the last strip may reach past the element: 2500 rows in strips of 1000 cover
  // 3000. The surplus rows stay white, their mask bits stay 1, and the page shows through there.
  const LONGLONG strips = (cy + cyStrip - 1) / cyStrip;
  for (LONGLONG k = 0; k < strips; ++k) {
    const LONGLONG y0 = k * cyStrip + top;
    // The whole array is shifted, because the element's indices refer to positions in it. Starting
    // from pVertex each time keeps the offsets of earlier strips from adding up.
    for (ULONG i = 0; i < nVertex; ++i) {
      pCopy[i] = pVertex[i];
      pCopy[i].x = (LONG)(pVertex[i].x - left);
      // Vertices outside the strip keep their distance, so the colours run across the whole
      // element and not anew in each strip. With top = 50 and 1000 rows per strip, strip 1 has y0
      // = 1050 and a vertex at 50 moves to -1000.
      pCopy[i].y = (LONG)(pVertex[i].y - y0);
      pCopy[i].Red = pCopy[i].Green = pCopy[i].Blue = 0;
    }
    // The element's box in strip coordinates, sliding up by one strip height each round: for 2500
    // rows and strips of 1000, strip 1 spans -1000 to 1499.
    RECTL extents = {0, (LONG)(-k * cyStrip), (LONG)(right - left), (LONG)(bottom - top - k * cyStrip)};
    // the shape in black, and from it the mask: 0 where the element lies
    colour.VFillWhite();
    EngGradientFill(colour.pso, clip.get(), nullptr, pCopy, nVertex, const_cast<void*>(pElement), 1, &extents,
                    pptlDitherOrg, ulMode);
    mask.VFillWhite();
    RECTL all = {0, 0, (LONG)cx, (LONG)cyStrip};
    POINTL origin = {0, 0};
    // Reads the black shape out of the colour bitmap, so it has to run before the coloured fill
    // overwrites it. Deriving the mask from black keeps it independent of the element's real
    // colours.
    EngCopyBits(mask.pso, colour.pso, clip.get(), nullptr, &all, &origin);
    // the element in its colours
    for (ULONG i = 0; i < nVertex; ++i) {
      // The colours alone are restored; the shifted coordinates stay, so the second fill covers
      // the same pixels as the mask.
      pCopy[i].Red = pVertex[i].Red;
      pCopy[i].Green = pVertex[i].Green;
      pCopy[i].Blue = pVertex[i].Blue;
    }
    colour.VFillWhite();
    EngGradientFill(colour.pso, clip.get(), nullptr, pCopy, nVertex, const_cast<void*>(pElement), 1, &extents,
                    pptlDitherOrg, ulMode);
    RECTL dest = {(LONG)left, (LONG)y0, (LONG)(left + cx), (LONG)(y0 + cyStrip)};
    POINTL srcOrg = {0, 0}, maskOrg = {0, 0};
    // Calling the hook directly gives the strip the normal treatment: preview pass, capabilities,
    // clip and engine fallback. As a 24-bit source it is converted with the image colour context.
    HookBitBlt(psoDest, colour.pso, mask.pso, pco, nullptr, &dest, &srcOrg, &maskOrg, nullptr, nullptr, 0xCCAA);
  }
  return TRUE;
}

BOOL APIENTRY HookGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                               PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  COemPdev* p = PGetOemPdev(psoDest);
  if (p == nullptr || pVertex == nullptr || nVertex == 0 || pMesh == nullptr || nMesh == 0 ||
      prclExtents == nullptr)
    return FALSE;
  if (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V && ulMode != GRADIENT_FILL_TRIANGLE)
    return FALSE;
  // every element must name vertices of the array
  ULONG idx[3], cIdx = 0;
  // All elements are checked before the first is drawn, so a bad index in the last one does not
  // leave half a mesh on the page.
  for (ULONG m = 0; m < nMesh; ++m)
    if (!BElementVertices(pMesh, m, ulMode, nVertex, idx, &cIdx)) return Fail(ERROR_INVALID_PARAMETER);
  // Scratch space for the strips, which rewrite positions and colours in it; the caller's vertices
  // stay as they were and serve as the reference for every strip.
  std::unique_ptr<TRIVERTEX[]> copy(new (std::nothrow) TRIVERTEX[nVertex]);
  if (!copy) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  memcpy(copy.get(), pVertex, sizeof(TRIVERTEX) * nVertex);
  if (IsEngineSurface(psoDest))
    return EngGradientFill(psoDest, pco, pxlo, copy.get(), nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
  // The mesh arrives untyped, so its stride follows from the mode: 12 bytes for a triangle and 8
  // for a rectangle. Triangle 2 starts at byte 24.
  const size_t cbElement = ulMode == GRADIENT_FILL_TRIANGLE ? sizeof(GRADIENT_TRIANGLE) : sizeof(GRADIENT_RECT);
  for (ULONG m = 0; m < nMesh; ++m) {
    BElementVertices(pMesh, m, ulMode, nVertex, idx, &cIdx);
    const void* element = static_cast<const BYTE*>(pMesh) + cbElement * m;
    // The first element that fails ends the call; those before it are already on the page.
    if (!BGradientElementToDevice(psoDest, pco, pVertex, copy.get(), nVertex, element, idx, cIdx, pptlDitherOrg,
                                  ulMode))
      return FALSE;
  }
  return TRUE;
}

ULONG APIENTRY HookGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  // This call brings no surface, so the PDEV is reached through the device handle, which here is
  // the core's PDEVOBJ.
  PDEVOBJ pdevobj = reinterpret_cast<PDEVOBJ>(dhpdev);
  COemPdev* p = pdevobj ? static_cast<COemPdev*>(pdevobj->pdevOEM) : nullptr;
  if (p == nullptr) return Fail(ERROR_INVALID_DATA);
  TEXTQUERY query = {};
  // Without a font or its description no choice can be made, and outlines are the answer, the same
  // as for any mode the switch does not name.
  if (pfo == nullptr || !BFillTextQuery(pfo, &query)) return FO_PATHOBJ;
  // The choice depends on the current renderer as well as on the font, so the same font may get
  // another answer under another renderer.
  switch (DWChooseGlyphMode(p->pDrawTarget, pfo, &query)) {
    case GLYPHMODE_IMAGES:
      return FO_GLYPHBITS;
    case GLYPHMODE_DOWNLOAD:
      return FO_HGLYPHS;
    default:
      return FO_PATHOBJ;
  }
}

// The cast removes the signature, so the compiler cannot notice a hook whose parameters differ
// from the DDI prototype of its index; that match has to be kept by hand.
#define HOOK(index, fn) {index, reinterpret_cast<PFN>(fn)}
// Same order as HookSlot, by which Core finds the core's counterpart of each hook. An entry added,
// removed or moved here needs the same change there and in kHookCount.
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

// The table is static and constant, so the pointer stays valid while the module is loaded. It has
// no end marker; its length is kHookCount.
const DRVFN* PGetHookTable() { return kHooks; }
