// The hook table handed to the core in EnableDriver: 23 entries in a fixed
// order (the render state keeps the core's own entry of hook i at index i).
#pragma once

#include "commonrenderextn/frontend/rendersettings.h"

const DRVFN* PGetHookTable();

// A GDI mix (foreground ROP2 in the low byte, background ROP2 in the next,
// each 1 to 16) as the ROP4 of the same drawing with a brush: each ROP2 r
// becomes the ROP3 (((r - 1) & 3) | ((r - 1) & 12) << 2) x 5, the
// foreground one in the low byte. R2_COPYPEN gives 0xF0, R2_NOP 0xAA.
DWORD DWPackIndexPair(MIX mix);
