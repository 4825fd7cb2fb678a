// The plug-in's PDEV: the job and page controller. It owns the render
// settings, the band walker, three colour contexts, the renderers and the
// 64 KB output buffer toward the core's spool buffer.
#pragma once

#include <string>

#include "commonrenderextn/frontend/bands.h"
#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/outputbuffer.h"
#include "platform/spooler/winspool.h"

// PDEV state codes.
enum : LONG {
  PDEVSTATE_SETUP = 1,
  PDEVSTATE_READY = 2,
  PDEVSTATE_DMS_OR_ENDDOC = 3,
  PDEVSTATE_DOC = 4,
  PDEVSTATE_BANDING = 5,
  PDEVSTATE_PAGE = 6,
};

class COemPdev {
 public:
  COemPdev(PDEVOBJ pdevobj, IPrintOemDriverUni** ppHelper);
  ~COemPdev();
  COemPdev(const COemPdev&) = delete;
  COemPdev& operator=(const COemPdev&) = delete;

  void VSetup(GDIINFO* pGdiInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded);
  BOOL BCreateRenderers();
  BOOL BSetDevInfo(DEVINFO* pDevInfo);
  BOOL BSetupColorContexts();
  BOOL VReleaseColorContexts();
  BOOL BCopyFrom(COemPdev* pOld);
  void VDestroy();
  void VWriteSpool(const void* pv, DWORD cb);

  // page cycle
  BOOL BBeginDocGeometry();
  BOOL BStartDoc();
  BOOL BStartPage(SURFOBJ* pso);
  BOOL BStartBanding(SURFOBJ* pso, POINTL* pptl);
  BOOL BNextBand(SURFOBJ* pso, POINTL* pptl);
  BOOL BSendPage(SURFOBJ* pso);
  BOOL BEndDoc();
  void VFlushOutput();
  DWORD DWCopiesForPageEnd();
  // The copies the printer is asked to make of the job (the PJL copy count)
  // when the job asks for `dwRequested`: the main renderer's page-end
  // repeats already make uncollated copies, so the two never multiply.
  DWORD DWPrinterCopies(DWORD dwRequested);
  // The device's web preview page of the job (end of a previewed job): on
  // the device's network address, or through the device link of a USB port.
  BOOL BBuildDevicePreviewUrl(std::u16string* pUrl);
  void VLaunchDevicePreview();

  BOOL bMainRendererRepeatsPages = FALSE;  // the vector renderer replots uncollated copies

  RENDERSTATE* PState() const { return pSettings ? pSettings->pState : nullptr; }

  CRenderSettings* pSettings = nullptr;
  CBandIterator* pBands = nullptr;
  CColorContext color[3];
  CDeviceRenderer* pMainRenderer = nullptr;
  CBitmapRenderer* pBitmapRenderer = nullptr;
  CRenderer* pDrawTarget = nullptr;
  CRenderer* pBitmapTarget = nullptr;
  CScalingRenderer* pScaler = nullptr;
  CSpoolOutputBuffer* pOutput = nullptr;
  JOB_INFO_2W* pJobInfo = nullptr;
  LONG iState = 0;
  BOOL bReset = 0;
  WCHAR szDocName[145] = {};
  HPALETTE hPalette = nullptr;
};

// The PDEV object of a surface (SURFOBJ.dhpdev is the core's DEVOBJ);
// null with ERROR_INVALID_DATA when a link is missing.
COemPdev* PGetOemPdev(SURFOBJ* pso);
