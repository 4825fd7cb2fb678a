// An engine bitmap of 24-bit pixels, white, for the tests that draw on the
// engine.
#pragma once

#include <cstring>

#include "platform/ddi/engine.h"
#include "platform/gdi/wingdi.h"

namespace ddi_test {

struct EngineBitmap {
  HSURF h;
  SURFOBJ* so;
  EngineBitmap(LONG w, LONG ht) {
    h = (HSURF)EngCreateBitmap({w, ht}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(h);
    memset(so->pvBits, 0xFF, so->cjBits);
  }
  ~EngineBitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
  EngineBitmap(const EngineBitmap&) = delete;
  EngineBitmap& operator=(const EngineBitmap&) = delete;
  // the engine colour of a pixel (red in the low byte); the bitmap keeps blue first
  uint32_t At(LONG x, LONG y) const {
    const uint8_t* p = static_cast<const uint8_t*>(so->pvScan0) + (size_t)y * so->lDelta + (size_t)x * 3;
    return (uint32_t)p[2] | (uint32_t)p[1] << 8 | (uint32_t)p[0] << 16;
  }
};

}  // namespace ddi_test
