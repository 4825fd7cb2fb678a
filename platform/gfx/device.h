// The device seam under the DC: what a DC hands its output device, in device
// pixels, once the DC's state (transforms, pens, brushes, clip) is applied.
// The raster back end draws into the DC's pixels; the DDI back end
// (platform/ddi) hands the same calls to a driver's hooked Drv* functions or
// to the engine's Eng* functions.
// Layer: internal to the platform
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/region.h"

namespace cvx::gfx {

// What a brush or a pen lays down; colours 0x00RRGGBB.
struct Brush {
  enum class Kind { None, Solid, Hatch, Pattern } kind = Kind::None;
  uint32_t color = 0;       // solid colour; hatch lines
  uint32_t back = 0xFFFFFF; // hatch gaps
  bool transparentBack = false;
  int hatch = 0;            // HS_HORIZONTAL ..
  int pw = 0, ph = 0;       // pattern size
  std::vector<uint32_t> pixels;  // pattern, pw * ph
  POINT origin{0, 0};
  static Brush Solid(uint32_t c) {
    Brush b;
    b.kind = Kind::Solid;
    b.color = c;
    return b;
  }
  // The colour at a device pixel; false where nothing is laid down.
  bool At(LONG x, LONG y, uint32_t* out) const;
};

class Device {
 public:
  virtual ~Device() = default;
  // Fills a path (even-odd or winding) with `brush` and a binary raster
  // operation (R2_*), within `clip`.
  virtual bool FillPath(const Path& path, bool winding, const Brush& brush, int rop2, const Region& clip) = 0;
  // Strokes a path with a pen of `stroke`'s geometry painting `pen`.
  virtual bool StrokePath(const Path& path, const Stroke& stroke, const Brush& pen, int rop2, const Region& clip) = 0;
  // Fills a rectangle with a ternary raster operation of the brush and the
  // page (its code, the third byte of a ROP3).
  virtual bool FillRect(const RECT& rect, const Brush& brush, uint8_t rop3, const Region& clip) = 0;
};

}  // namespace cvx::gfx
