// The renderer factory: the renderers a PDEV creates (see renderer.h and
// COemPdev::BCreateRenderers).
#include <new>

#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/render/bitmaprenderer.h"
#include "commonrenderextn/render/rasterjob.h"
#include "commonrenderextn/render/scalingrenderer.h"
#include "commonrenderextn/render/vectorrenderer.h"

// A failed allocation gives null instead of an exception, here and in the other three factories,
// so the caller has to test the result.
CDeviceRenderer* PCreateVectorRenderer(CRenderSettings* pSettings) {
  return new (std::nothrow) CVectorRenderer(pSettings);
}

CDeviceRenderer* PCreateRasterRenderer(CRenderSettings* pSettings) {
  return new (std::nothrow) CRasterRenderer(pSettings);
}

// Only the low byte of the pixel format reaches the renderer: 0x118 would arrive as 0x18.
CBitmapRenderer* PCreateBitmapRenderer(CRenderSettings* pSettings, DWORD dwPixelFormat) {
  return new (std::nothrow) CBitmapBandRenderer(pSettings, (BYTE)dwPixelFormat);
}

CScalingRenderer* PCreateScalingRenderer(CRenderSettings* pSettings) {
  return new (std::nothrow) CScalingForwardRenderer(pSettings);
}
