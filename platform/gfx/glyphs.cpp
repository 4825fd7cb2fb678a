/*
 * Turns one glyph outline of a FreeType face into coverage bytes and packs such coverage into
 * 1-bit rows. FreeType draws into the face's own glyph slot, which the next load overwrites, so
 * RenderGlyph copies the pixels out. OneBitRows works from that copy and needs no face.
 */
#include "platform/gfx/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace cvx::gfx {

bool RenderGlyph(FT_Face face, unsigned index, bool smooth, GlyphCoverage* out, long embolden) {
  FT_Int32 load = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (smooth ? 0 : FT_LOAD_TARGET_MONO);
  if (FT_Load_Glyph(face, index, load) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, embolden);
  if (FT_Render_Glyph(slot, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  GlyphCoverage g;
  g.left = slot->bitmap_left;
  // FreeType counts bitmap_top upwards from the baseline; the sign flips because y runs down here.
  g.top = -slot->bitmap_top;
  g.width = (LONG)bm.width;
  g.height = (LONG)bm.rows;
  g.advanceX = slot->advance.x;
  g.advanceY = slot->advance.y;
  g.a.assign((size_t)g.width * g.height, 0);
  // A blank glyph such as a space has no buffer: the call still succeeds and the advance is kept.
  if (bm.buffer) {
    for (LONG y = 0; y < g.height; ++y) {
      // With a negative pitch the bottom row comes first in memory, so rows are taken from the far
      // end.
      const uint8_t* row =
          bm.pitch >= 0 ? bm.buffer + (size_t)y * bm.pitch : bm.buffer + (size_t)(g.height - 1 - y) * -bm.pitch;
      uint8_t* to = &g.a[(size_t)y * g.width];
      for (LONG x = 0; x < g.width; ++x) {
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          to[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        else
          to[x] = bm.num_grays == 256 || bm.num_grays < 2 ? row[x] : (uint8_t)(row[x] * 255 / (bm.num_grays - 1));
      }
    }
  }
  *out = std::move(g);
  return true;
}

std::vector<uint8_t> OneBitRows(const GlyphCoverage& g) {
  // Nine pixels take two bytes a row; the ninth is bit 0x80 of the second byte.
  size_t stride = (size_t)(g.width + 7) / 8;
  std::vector<uint8_t> bits(stride * (size_t)g.height, 0);
  for (LONG y = 0; y < g.height; ++y)
    for (LONG x = 0; x < g.width; ++x)
      if (g.a[(size_t)y * g.width + x] >= 128) bits[(size_t)y * stride + (x >> 3)] |= (uint8_t)(0x80 >> (x & 7));
  return bits;
}

}  // namespace cvx::gfx
