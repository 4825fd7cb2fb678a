// Render settings of a 600-dpi job in object mode for the renderer tests:
// printable 4760 x 6814 pixels at the margin offset (100, 100) on a
// 5100 x 6600 paper, colour, no printer hard disk, scale divisor 1.
#pragma once

#include "commonrenderextn/frontend/rendersettings.h"
#include "platform/windows.h"

struct JobSettings {
  JobSettings() : settings(&devobj, nullptr) {
    settings.pDevmode = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, sizeof(PRIVATEDEVMODE)));
    settings.pDevmode->sScaling = 100;
    settings.pDevmode->dwColorMode = 2;
    settings.pFormGeometry = static_cast<FORMGEOMETRY*>(LocalAlloc(LPTR, sizeof(FORMGEOMETRY)));
    FORMGEOMETRY& g = *settings.pFormGeometry;
    g.iSheetWidth = 4760;
    g.iSheetHeight = 6814;
    g.iOffsetX = 100;
    g.iOffsetY = 100;
    g.iPrintableWidth = 5100;
    g.iPrintableHeight = 6600;
    settings.scale.iDeviceResolution = 600;
    settings.scale.iGdiResolution = 600;
    settings.gdiInfo.ulLogPixelsX = settings.gdiInfo.ulLogPixelsY = 600;
    settings.pState->iRenderMode = 0;
    settings.pState->iQuality = 51;
  }
  DEVOBJ devobj{};
  CRenderSettings settings;
};

// Begins the job and its first page on renderer `r` over the printable area
// above, writing to `out`, and drops what they wrote; false when the page
// does not begin.
template <class Renderer, class Buffer>
bool StartFirstPage(Renderer& r, Buffer& out) {
  r.VSetOutput(&out);
  RECTL page{0, 0, 4760, 6814};
  r.VSetPageRect(&page);
  r.VBeginJob();
  if (!r.BBeginPage(1)) return false;
  out.Take();
  return true;
}
