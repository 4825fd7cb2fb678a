// The device seam under the DC: what a DC hands its output device, in device
// pixels, once the DC's state (transforms, pens, brushes, clip) is applied.
// The raster back end draws into the DC's pixels; the DDI back end
// (platform/ddi) hands the same calls to a driver's hooked Drv* functions or
// to the engine's Eng* functions.
// Layer: internal to the platform
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/gdi/wingdi.h"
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
  // Laid out right to left: device column x shows the pattern's column
  // mirrorSum - x, so that a pattern reads as the mirror image of its
  // left-to-right drawing.
  bool mirrored = false;
  LONG mirrorSum = 0;
  static Brush Solid(uint32_t c) {
    Brush b;
    b.kind = Kind::Solid;
    b.color = c;
    return b;
  }
  // The colour at a device pixel; false where nothing is laid down.
  bool At(LONG x, LONG y, uint32_t* out) const;
};

// A line of text laid out by the DC, in device pixels.
struct GlyphRun {
  LOGFONTW font{};         // as selected: face, weight, italic
  double em = 16;          // em height in device pixels
  double xScale = 1;       // horizontal stretch of the glyphs
  double angle = 0;        // base line angle, radians counter-clockwise on the page
  bool glyphIndices = false;  // `chars` are glyph indices of the face
  std::vector<char32_t> chars;
  std::vector<PtD> origins;   // each glyph's origin on the base line
  RECT box{};              // the text's cell
  uint32_t color = 0;      // 0x00RRGGBB
  std::u16string text;     // the string as given
  // The background laid under the glyphs (ETO_OPAQUE, or the cell in the
  // OPAQUE background mode), in its colour; empty for none.
  Path background;
  uint32_t backgroundColor = 0xFFFFFF;
  // Underline and strike-out bars, laid over the glyphs in the text colour.
  std::vector<Path> bars;
};

// Source pixels of a blit, rows top-down, each 0xAARRGGBB: its alpha where
// the blit has one, else 255. In memory that is blue, green, red, alpha, an
// engine's 32-bit bitmap, which a device reads in place.
struct SourceImage {
  int width = 0, height = 0;
  std::vector<uint32_t, base::UninitAllocator<uint32_t>> pixels;
  // The DC's colour adjustment, for a device that adjusts halftoned blits.
  COLORADJUSTMENT adjustment{};
};

class Device {
 public:
  virtual ~Device() = default;
  // Fills a path (even-odd or winding) with `brush` and a binary raster
  // operation (R2_*), within `clip`.
  virtual bool FillPath(const Path& path, bool winding, const Brush& brush, int rop2, const Region& clip) = 0;
  // Strokes a path with a pen of `stroke`'s geometry painting `pen`.
  virtual bool StrokePath(const Path& path, const Stroke& stroke, const Brush& pen, int rop2, const Region& clip) = 0;
  // Fills a path and strokes its outline.
  virtual bool StrokeAndFillPath(const Path& path, bool winding, const Brush& brush, const Stroke& stroke,
                                 const Brush& pen, int rop2, const Region& clip) {
    bool filled = FillPath(path, winding, brush, rop2, clip);
    return StrokePath(path, stroke, pen, rop2, clip) && filled;
  }
  // Fills a rectangle with a ternary raster operation of the brush and the
  // page (its code, the third byte of a ROP3).
  virtual bool FillRect(const RECT& rect, const Brush& brush, uint8_t rop3, const Region& clip) = 0;
  // False when nothing drawn within `dst` (device pixels, normalised) and
  // `clip` can show on the device (a band of the page that lies elsewhere):
  // the caller need not make the drawing's source.
  virtual bool Shows(const RECT& dst, const Region& clip) const {
    (void)dst, (void)clip;
    return true;
  }
  // The device pixels it can draw on (a band of the page; all of them
  // unless a device says less).
  virtual RECT Area() const { return {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30}; }
  // Stretches all of `src` onto the device rectangle `dst` with a ternary
  // raster operation of the pattern `brush`, the source and the page;
  // `stretchMode` (COLORONCOLOR, HALFTONE, BLACKONWHITE or WHITEONBLACK) says
  // how the pixels of a shrinking source combine. False where the
  // device does not take blits.
  virtual bool StretchBits(const RECT& dst, const SourceImage& src, uint8_t rop3, const Brush& brush, int stretchMode,
                           const Region& clip) {
    (void)dst, (void)src, (void)rop3, (void)brush, (void)stretchMode, (void)clip;
    return false;
  }
  // Blends all of `src` onto `dst` as AlphaBlend does (constant alpha,
  // and the per-pixel alpha of a premultiplied source with AC_SRC_ALPHA).
  virtual bool AlphaBits(const RECT& dst, const SourceImage& src, BLENDFUNCTION blend, const Region& clip) {
    (void)dst, (void)src, (void)blend, (void)clip;
    return false;
  }
  // Stretches all of `src` onto `dst`, leaving out the pixels of colour
  // `key` (0x00RRGGBB).
  virtual bool TransparentBits(const RECT& dst, const SourceImage& src, uint32_t key, const Region& clip) {
    (void)dst, (void)src, (void)key, (void)clip;
    return false;
  }
  // Shades rectangles or triangles of `mesh` between their vertices'
  // colours; the vertices are in device pixels.
  virtual bool Gradient(const std::vector<TRIVERTEX>& vertices, const void* mesh, ULONG count, ULONG mode,
                        const Region& clip) {
    (void)vertices, (void)mesh, (void)count, (void)mode, (void)clip;
    return false;
  }
  // A printer escape met among the drawing (a page's EMR_EXTESCAPE); false
  // where the device takes none.
  virtual bool Escape(int code, const void* in, int inSize) {
    (void)code, (void)in, (void)inSize;
    return false;
  }
  // Draws a line of text: its background, its glyphs in its colour and its
  // bars; false where the device does not take glyph runs.
  virtual bool DrawGlyphs(const GlyphRun& run, const Region& clip) {
    (void)run;
    (void)clip;
    return false;
  }
};

}  // namespace cvx::gfx
