// The engine's test controls (platform/testing.h).
#include "platform/ddi/engine.h"
#include "platform/testing.h"

namespace cvx::testing {

// Registers an engine device whose palette is BGR only for PAL_BGR, any other mode giving RGB; the
// handle stays registered until FreeEngineDevice drops it.
HDEV MakeEngineDevice(DHPDEV dhpdev, ULONG iPaletteMode, PFN_DrvBitBlt bitBlt) {
  cvx::ddi::EngineDevice dev;
  dev.dhpdev = dhpdev;
  dev.bitBlt = bitBlt;
  dev.palette.mode = iPaletteMode == PAL_BGR ? PAL_BGR : PAL_RGB;
  return cvx::ddi::RegisterDevice(dev);
}

void FreeEngineDevice(HDEV hdev) { cvx::ddi::UnregisterDevice(hdev); }

}  // namespace cvx::testing
