// The plug-in's PDEV object: set-up, renderers, capabilities, colour
// contexts, the ResetPDEV copy, teardown and the page-cycle workers.
#include "commonrenderextn/frontend/oempdev.h"

#include <algorithm>
#include <cstring>

#include "common/cvcommon.h"
#include "commonrenderextn/frontend/preview.h"
#include "platform/windows.h"

// Carries a print job from PDEV set-up to the end of the document by tying the render settings,
// the band walker, the colour contexts and a chain of renderers together. VSetup builds the chain
// once: drawing enters at pDrawTarget, may pass a bitmap renderer and a scaler, and leaves through
// pMainRenderer into pOutput. The page methods follow the order BStartDoc, BStartPage, bands,
// BSendPage, BEndDoc and share iState, bReset and the RENDERSTATE, whose hook table leads back to
// the core's own DDI functions.
COemPdev* PGetOemPdev(SURFOBJ* pso) {
  if (pso == nullptr || pso->dhpdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  PDEVOBJ pdevobj = reinterpret_cast<PDEVOBJ>(pso->dhpdev);
  COemPdev* p = static_cast<COemPdev*>(pdevobj->pdevOEM);
  if (p == nullptr) SetLastError(ERROR_INVALID_DATA);
  return p;
}

// Both allocations use the non-throwing new, so either pointer may be null afterwards; that is why
// the methods test pSettings and pBands before they use them.
COemPdev::COemPdev(PDEVOBJ pdevobj, IPrintOemDriverUni** ppHelper) {
  pSettings = new (std::nothrow) CRenderSettings(pdevobj, ppHelper);
  pBands = new (std::nothrow) CBandIterator();
}

COemPdev::~COemPdev() { VDestroy(); }

// The order matters: the renderers are chosen from options and scale values held by the settings,
// and BSetDevInfo asks the finished pDrawTarget for its capabilities. The state reaches
// PDEVSTATE_READY only when the output buffer could be allocated.
void COemPdev::VSetup(GDIINFO* pGdiInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded) {
  if (pSettings == nullptr) return;
  iState = PDEVSTATE_SETUP;
  pSettings->VSetup(pGdiInfo, pded);
  BCreateRenderers();
  BSetDevInfo(pDevInfo);
  pOutput = new (std::nothrow) CSpoolOutputBuffer(CSpoolOutputBuffer::kDefaultCapacity,
                                                   pSettings->ppHelper ? *pSettings->ppHelper : nullptr,
                                                   pSettings->pdevobj);
  if (pOutput != nullptr) {
    iState = PDEVSTATE_READY;
    bReset = 0;
  }
}

BOOL COemPdev::BCreateRenderers() {
  if (pSettings == nullptr || pSettings->pState == nullptr) return FALSE;
  RENDERSTATE* s = pSettings->pState;
  WCHAR sz[kOptionCch];
  // The raster renderer needs an explicit RENDER_PCL3; an option that cannot be read or has
  // another value selects the vector renderer.
  bool raster = pSettings->IGetOption(u"CVRenderExtension", sz) == 1 && lstrcmpiW(sz, u"RENDER_PCL3") == 0;
  pMainRenderer = raster ? PCreateRasterRenderer(pSettings) : PCreateVectorRenderer(pSettings);
  if (pMainRenderer == nullptr) return FALSE;
  bMainRendererRepeatsPages = raster ? FALSE : TRUE;
  pScaler = nullptr;
  // A scaler is needed for a resolution divisor above 1 or for percent scaling at a value other
  // than 100.
  if (pSettings->scale.iDivisor > 1 || (s->bPercentScaling && pSettings->sScalePercent != 100))
    pScaler = PCreateScalingRenderer(pSettings);
  // In mode 2 the engine draws into the bitmap renderer, and each finished band is then passed on
  // to pBitmapTarget. In the other modes pBitmapTarget stays null and drawing goes straight to the
  // scaler or the main renderer.
  if (s->iRenderMode == 2) {
    pBitmapRenderer = PCreateBitmapRenderer(pSettings, PIXTYPE_RGB24);
    if (pBitmapRenderer == nullptr) return FALSE;
    SIZEPAIR paper{0, 0};
    pSettings->VGetPaperSize(&paper);
    CRectangle page(0, 0, paper.cx, paper.cy);
    page.VNormalize();
    pMainRenderer->VSetPageRect(&page);
    if (pScaler != nullptr) {
      pScaler->VSetTarget(pMainRenderer);
      pBitmapTarget = pScaler;
      LONG d = pSettings->scale.iDivisor > 0 ? pSettings->scale.iDivisor : 1;
      // The scaler works in reduced coordinates while the main renderer keeps the full page: a
      // 10200 by 6600 page with divisor 2 gives the scaler 5100 by 3300. The divisor is raised to
      // at least 1 above, so this cannot divide by zero.
      CRectangle scaled(page.left / d, page.top / d, page.right / d, page.bottom / d);
      pScaler->VSetPageRect(&scaled);
    } else {
      pBitmapTarget = pMainRenderer;
    }
    pDrawTarget = pBitmapRenderer;
  } else {
    pBitmapRenderer = nullptr;
    pBitmapTarget = nullptr;
    if (pScaler != nullptr) {
      pScaler->VSetTarget(pMainRenderer);
      pDrawTarget = pScaler;
    } else {
      pDrawTarget = pMainRenderer;
    }
  }
  return TRUE;
}

// Replaces the capabilities the core filled in with those of the head of the renderer chain, so it
// has to run after BCreateRenderers. Of the incoming flags only GCAPS_DONTJOURNAL survives, as the
// one bit in which the two start values differ.
BOOL COemPdev::BSetDevInfo(DEVINFO* pDevInfo) {
  if (pDevInfo == nullptr || pDrawTarget == nullptr) return FALSE;
  FLONG caps = (pDevInfo->flGraphicsCaps & GCAPS_DONTJOURNAL) ? 0x202410 : 0x200410;
  DWORD r = pDrawTarget->DWCaps();
  if (r & RCAPS_BEZIERS) caps |= GCAPS_BEZIERS;
  caps |= GCAPS_GEOMETRICWIDE;
  if (r & RCAPS_ALTERNATEFILL) caps |= GCAPS_ALTERNATEFILL;
  if (r & RCAPS_WINDINGFILL) caps |= GCAPS_WINDINGFILL;
  if (r & RCAPS_COLORDITHER) caps |= GCAPS_COLOR_DITHER;
  caps |= GCAPS_HORIZSTRIKE | GCAPS_VERTSTRIKE | GCAPS_OPAQUERECT;
  if (r & RCAPS_WIDELINES) caps |= GCAPS_VECTORFONT;
  pDevInfo->flGraphicsCaps = caps;
  pDevInfo->flGraphicsCaps2 = GCAPS2_JPEGSRC | GCAPS2_PNGSRC;
  pDevInfo->iDitherFormat = BMF_24BPP;
  // The PDEV keeps its own handle to this palette because VDestroy has to delete it.
  hPalette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  pDevInfo->hpalDefault = hPalette;
  return hPalette != nullptr;
}

// Copies the colour settings into one COLORSETUP and sets up all three contexts from it. The order
// in the array is graphics, image, text, so color[1] is the image context that the bitmap bands
// use.
BOOL COemPdev::BSetupColorContexts() {
  if (pSettings == nullptr) return FALSE;
  COLORSETUP setup;
  for (int i = 0; i < 3; ++i) {
    setup.adwScreenType[i] = (DWORD)pSettings->iHalftoneType[i];
    setup.asSelector[i] = (SHORT)pSettings->wTableSelector[i];
    setup.asGamma[i] = pSettings->sTablePercent[i];
  }
  setup.dwMode = pSettings->dwColorFlags;
  setup.adjust = COLORADJUST{pSettings->sAdjust[0], pSettings->sAdjust[1], pSettings->sAdjust[2],
                             pSettings->sAdjust[3], pSettings->sAdjust[4]};
  LPWSTR pszPath = nullptr;
  // The path stays null when no colour table is named or no printer handle is known. Otherwise it
  // is a LocalAlloc block that must live until the set-up call below has returned.
  if (pSettings->szColorTable[0] && pSettings->pdevobj && pSettings->pdevobj->hPrinter)
    CCVCommon::BGetDriverFilePath(pSettings->pdevobj->hPrinter, &pszPath, pSettings->szColorTable);
  setup.pszTablePath = pszPath;
  setup.wGreyDistance = (WORD)pSettings->dwColorExtra;
  setup.fGrey = pSettings->BIsGrayJob();
  setup.fBlackAndWhite = pSettings->BIsPureBlackJob();
  // text, graphics, image
  BOOL ok = ::BSetupColorContexts(color[2], color[0], color[1], setup);
  if (pszPath) LocalFree(pszPath);
  return ok;
}

BOOL COemPdev::VReleaseColorContexts() {
  ::VReleaseColorContexts(color[2], color[0], color[1]);
  return TRUE;
}

// Carries the job state over to the PDEV that replaces pOld during ResetPDEV. The renderers are
// not copied, since each PDEV builds its own in VSetup.
BOOL COemPdev::BCopyFrom(COemPdev* pOld) {
  if (pOld == nullptr) return FALSE;
  if (pSettings != nullptr && pOld->pSettings != nullptr) pSettings->BCopyRenderState(pOld->pSettings);
  iState = pOld->iState;
  memcpy(szDocName, pOld->szDocName, sizeof szDocName);
  // Both objects are marked, so that BEndDoc on either does not end the job in mid-stream;
  // BStartDoc clears the mark again.
  bReset = pOld->bReset = 1;
  return TRUE;
}

// Can run more than once, because each pointer is nulled after it is released. The renderers go
// before the settings they were created with.
void COemPdev::VDestroy() {
  delete pMainRenderer;
  delete pBitmapRenderer;
  delete pScaler;
  delete pOutput;
  delete pBands;
  pMainRenderer = nullptr;
  pBitmapRenderer = nullptr;
  pScaler = nullptr;
  pOutput = nullptr;
  pBands = nullptr;
  // These two only point at renderers deleted above and own nothing, so they are cleared and not
  // deleted.
  pDrawTarget = pBitmapTarget = nullptr;
  if (hPalette != nullptr) EngDeletePalette(hPalette);
  hPalette = nullptr;
  if (pSettings != nullptr) {
    pSettings->VFreeBlocks();
    delete pSettings;
    pSettings = nullptr;
  }
  if (pJobInfo != nullptr) LocalFree(pJobInfo);
  pJobInfo = nullptr;
}

void COemPdev::VWriteSpool(const void* pv, DWORD cb) {
  if (pSettings != nullptr) pSettings->VWriteSpoolBuf(pv, cb);
}

// ---------------------------------------------------------------- page cycle
void COemPdev::VFlushOutput() {
  if (pOutput == nullptr) return;
  pOutput->BFlush();
  pOutput->BWrite("", 0);
  pOutput->BFlush();
}

// Passes a null surface to the band walker, because only the page rectangle is wanted here and no
// band is being drawn yet.
BOOL COemPdev::BBeginDocGeometry() {
  if (pDrawTarget == nullptr || pBands == nullptr || pSettings == nullptr) return FALSE;
  pBands->VBeginPage(pSettings, nullptr);
  CRectangle page;
  pBands->VGetPageRect(&page);
  pDrawTarget->VSetPageRect(&page);
  return TRUE;
}

BOOL COemPdev::BStartDoc() {
  if (pMainRenderer == nullptr || pSettings == nullptr) return FALSE;
  BSetupColorContexts();
  // The limit of 145 is the size of szDocName, so a longer name is cut to 144 characters and still
  // ends in a null.
  if (PState() != nullptr) lstrcpynW(szDocName, PState()->szDocName, 145);
  // The buffer must be open before the renderers receive it below; if it is not, the document does
  // not start.
  if (pOutput == nullptr || !pOutput->BOpen()) return FALSE;
  pMainRenderer->VSetOutput(pOutput);
  pMainRenderer->VSetDocName(szDocName);
  if (pBitmapRenderer != nullptr) pBitmapRenderer->VSetOutput(pOutput);
  if (pScaler != nullptr) pScaler->VSetOutput(pOutput);
  bReset = 0;
  return TRUE;
}

BOOL COemPdev::BStartPage(SURFOBJ* pso) {
  RENDERSTATE* s = PState();
  if (pMainRenderer == nullptr || pBands == nullptr || pSettings == nullptr || s == nullptr) return FALSE;
  BOOL fCore = TRUE;
  auto core = reinterpret_cast<PFN_DrvStartPage>(s->pfnCoreHooks[15]);
  // When margins between pages are removed, the pages run on as one, so the core starts only page
  // 1. For page 2 the hook is skipped and fCore keeps its TRUE.
  if (!(s->bRemoveMarginsBetweenPages && s->iPageCount != 1) && core != nullptr) fCore = core(pso);
  // The core has started the page: at the first page it has sent the job's
  // set-up (the universal exit and the PJL job header with its language
  // switch) and the document's. The job's padding opens what the renderer
  // writes, so that the printer sees the job begin with the universal exit;
  // like every later page, the first one reaches the renderer only after
  // the core's commands for its start.
  if (s->iPageCount == 1) {
    pMainRenderer->VBeginJob();
    VFlushOutput();
  }
  // Object printing and a PDEV already in the banding state begin the renderer's page here.
  // Otherwise the page begins in BStartBanding, once the first band is known.
  if (s->iRenderMode == 0 || iState == PDEVSTATE_BANDING) {
    pBands->VBeginPage(pSettings, pso);
    CRectangle band;
    pBands->VGetBandRect(&band);
    if (pDrawTarget) pDrawTarget->VSetPageRect(&band);
    BOOL f = pMainRenderer->BBeginPage((DWORD)s->iPageCount);
    VFlushOutput();
    return f;
  }
  return fCore;
}

BOOL COemPdev::BStartBanding(SURFOBJ* pso, POINTL* pptl) {
  RENDERSTATE* s = PState();
  if (pSettings == nullptr || pBands == nullptr || s == nullptr) return FALSE;
  if (pptl != nullptr) pBands->VSetBandOrigin(*pptl);
  // Only a PDEV in PDEVSTATE_PAGE begins its page here; in other states the call just records the
  // band origin.
  if (iState != PDEVSTATE_PAGE) return TRUE;
  pBands->VBeginPage(pSettings, pso);
  if (pptl != nullptr) pBands->VSetBandOrigin(*pptl);
  CRectangle band;
  pBands->VGetBandRect(&band);
  if (pDrawTarget) pDrawTarget->VSetPageRect(&band);
  BOOL f = pMainRenderer ? pMainRenderer->BBeginPage((DWORD)s->iPageCount) : FALSE;
  VFlushOutput();
  return f;
}

// Finishes the band that was just drawn, moves the walker on and reports the next origin through
// pptl. After the last band it calls the core's send-page hook itself.
BOOL COemPdev::BNextBand(SURFOBJ* pso, POINTL* pptl) {
  RENDERSTATE* s = PState();
  if (pBands == nullptr || pSettings == nullptr || s == nullptr || pptl == nullptr) return FALSE;
  BOOL grey = pSettings->BIsGrayJob();
  // The surface has to be taken and rendered before VNextBand, while the walker still describes
  // the band it holds.
  if (s->bRealPass && pBitmapRenderer != nullptr) {
    pBitmapRenderer->VTakeBandSurface(pso);
    pBitmapRenderer->BRenderBand(pBitmapTarget, grey ? &color[1] : nullptr);
  }
  // Where the band just drawn lies on the page (before the walk moves on).
  const LONG xDrawn = std::max<LONG>(0, pBands->iOriginX);
  CRectangle band;
  pBands->VNextBand(&band);
  if (pDrawTarget == nullptr) return FALSE;
  pDrawTarget->VSetPageRect(&band);
  const BOOL fLast = pBands->BPageDone();
  // (-1, -1) tells the engine that the page has no more bands.
  pptl->x = fLast ? -1 : band.left;
  pptl->y = fLast ? -1 : band.top;
  // The preview-only pass appends the band to its page file.
  BOOL fPreview = TRUE;
  if (!s->bRealPass) fPreview = VWritePreviewBand(pso, pSettings, xDrawn, fLast, grey);
  if (fLast) {
    auto core = reinterpret_cast<PFN_DrvSendPage>(s->pfnCoreHooks[16]);
    BOOL f = core != nullptr ? core(pso) : TRUE;
    return f && fPreview;
  }
  return fPreview;
}

// Page repeats can only produce uncollated copies (1,1,1,2,2,2). Collated jobs, a count of 0 and a
// count that cannot be read therefore all give 1.
DWORD COemPdev::DWCopiesForPageEnd() {
  DWORD copies = 1, need = 0;
  if (pSettings == nullptr || !pSettings->BGetStandardVariable(SVI_COPIES, &copies, sizeof copies, &need)) copies = 1;
  if (copies == 0) copies = 1;
  const DEVMODEW* dm = pSettings && pSettings->pdevobj ? pSettings->pdevobj->pPublicDM : nullptr;
  if (copies <= 1 || (dm != nullptr && dm->dmCollate == DMCOLLATE_TRUE)) return 1;
  return copies;
}

DWORD COemPdev::DWPrinterCopies(DWORD dwRequested) {
  if (dwRequested == 0) dwRequested = 1;
  if (!bMainRendererRepeatsPages) return dwRequested;
  const DWORD repeats = DWCopiesForPageEnd();
  // With 3 uncollated copies the renderer repeats each page 3 times and the printer is asked for 3
  // / 3 = 1. With 3 collated copies the repeat is 1 and the printer gets the full 3. The lower
  // bound of 1 covers a request smaller than the repeat count.
  return repeats > 1 ? std::max<DWORD>(1, dwRequested / repeats) : dwRequested;
}

BOOL COemPdev::BSendPage(SURFOBJ* pso) {
  RENDERSTATE* s = PState();
  if (pMainRenderer == nullptr || pSettings == nullptr || s == nullptr) return FALSE;
  BOOL f = FALSE;
  if (s->bRealPass) {
    // A band total of 0 means the page was drawn on one surface without banding, so BNextBand has
    // not rendered it and the whole surface is passed on here.
    if (pBitmapTarget != nullptr && pBands != nullptr && pBands->iBandTotal == 0 && pBitmapRenderer != nullptr) {
      pBitmapRenderer->VTakeBandSurface(pso);
      pBitmapRenderer->BRenderBand(pBitmapTarget, &color[1]);
    }
    // With joined pages the second argument is 0 for each page; BEndDoc makes the one call with 1
    // that closes the run.
    f = pMainRenderer->BEndPage(DWCopiesForPageEnd(), s->bRemoveMarginsBetweenPages ? 0 : 1);
  }
  VFlushOutput();
  return f;
}

BOOL COemPdev::BEndDoc() {
  RENDERSTATE* s = PState();
  if (pMainRenderer == nullptr) return FALSE;
  if (s != nullptr && s->bRemoveMarginsBetweenPages) pMainRenderer->BEndPage(DWCopiesForPageEnd(), 1);
  // A PDEV marked by BCopyFrom skips the job end, because the job continues on another PDEV. The
  // renderer writes its end into pOutput, so this has to precede BClose.
  if (!bReset) pMainRenderer->VEndJob();
  if (pOutput != nullptr) pOutput->BClose();
  VReleaseColorContexts();
  if (pOutput != nullptr) pOutput->BFlush();
  return TRUE;
}
