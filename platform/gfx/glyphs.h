// The glyph rasteriser the DC and the engine share: a glyph of a FreeType
// face as coverage, with smoothed edges or whole pixels, and its 1-bit form.
// Layer: internal to the platform
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/gfx/fontface.h"

namespace cvx::gfx {

// A glyph's coverage, 0 to 255 per pixel, rows top-down; its first pixel
// lies `left`, `top` pixels from the glyph's origin (y down).
struct GlyphCoverage {
  LONG left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> a;
  long advanceX = 0, advanceY = 0;  // the pen's advance in 26.6, y up
};

// Renders glyph `index` of `face`, sized and transformed by the caller
// (FT_Set_Char_Size, FT_Set_Transform), from its unhinted outline: smoothed
// edges, or whole pixels (0 or 255) when `smooth` is false. False when the
// glyph cannot be loaded. A non-zero `embolden` (26.6 pixels) widens the
// outline first, as simulated bold does.
bool RenderGlyph(FT_Face face, unsigned index, bool smooth, GlyphCoverage* out, long embolden = 0);

// The 1-bit form of a coverage: rows of (width + 7) / 8 bytes, the first
// pixel in the high bit, set where the coverage is at least half.
std::vector<uint8_t> OneBitRows(const GlyphCoverage& g);

}  // namespace cvx::gfx
