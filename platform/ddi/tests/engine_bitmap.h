// Engine bitmaps for the tests that draw on the engine: one of 24-bit
// pixels, white; one of any format whose bytes start as noise; and a clip
// object of rectangles.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

// An engine bitmap whose bytes start as noise (a seeded generator's).
struct NoiseBitmap {
  HSURF h = nullptr;
  SURFOBJ* so = nullptr;
  NoiseBitmap(LONG w, LONG ht, ULONG fmt, unsigned seed, FLONG fl = BMF_TOPDOWN) {
    h = (HSURF)EngCreateBitmap({w, ht}, 0, fmt, fl, nullptr);
    so = EngLockSurface(h);
    std::mt19937 rng(seed);
    auto* p = static_cast<uint8_t*>(so->pvBits);
    for (ULONG i = 0; i < so->cjBits; ++i) p[i] = (uint8_t)rng();
  }
  ~NoiseBitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
  NoiseBitmap(const NoiseBitmap&) = delete;
  NoiseBitmap& operator=(const NoiseBitmap&) = delete;
  std::vector<uint8_t> Bytes() const {
    auto* p = static_cast<const uint8_t*>(so->pvBits);
    return {p, p + so->cjBits};
  }
};

// A clip object of rectangles within the operation's bounds.
struct ClipOf {
  cvx::ddi::ClipImpl c;
  ClipOf(std::vector<RECTL> rects, RECTL op) {
    cvx::ddi::SetClipRegion(&c, cvx::ddi::Region::FromRects(rects.data(), rects.size()), op);
  }
};

}  // namespace ddi_test
