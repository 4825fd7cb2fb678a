// Pixel formats: how the values of a bitmap's pixels are laid out in its rows
// and how they read as colours. The DC's bitmaps and the engine's surfaces
// both describe their pixels with a PixelFormat. Colours are 0x00RRGGBB.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace cvx::gfx {

// The raw value of pixel `x` of a row of `bpp` bits per pixel (1, 4, 8, 16,
// 24 or 32; the first pixel in the high bits of a byte below 8 bits,
// values stored little-endian above), and its writing.
// (Inline: they are called for each pixel of the drawing loops.)
inline uint32_t ReadPixelValue(const uint8_t* row, LONG x, int bpp) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
    case 24: return (uint32_t)row[3 * x] | (uint32_t)row[3 * x + 1] << 8 | (uint32_t)row[3 * x + 2] << 16;
    case 32: {
      uint32_t v;
      memcpy(&v, row + 4 * (size_t)x, 4);
      return v;
    }
  }
  return 0;
}

inline void WritePixelValue(uint8_t* row, LONG x, int bpp, uint32_t v) {
  switch (bpp) {
    case 1: {
      uint8_t bit = (uint8_t)(0x80 >> (x & 7));
      row[x >> 3] = (v & 1) ? (uint8_t)(row[x >> 3] | bit) : (uint8_t)(row[x >> 3] & ~bit);
      break;
    }
    case 4:
      row[x >> 1] = (x & 1) ? (uint8_t)((row[x >> 1] & 0xF0) | (v & 0xF)) : (uint8_t)((row[x >> 1] & 0x0F) | (v & 0xF) << 4);
      break;
    case 8: row[x] = (uint8_t)v; break;
    case 16:
      row[2 * x] = (uint8_t)v;
      row[2 * x + 1] = (uint8_t)(v >> 8);
      break;
    case 24:
      row[3 * x] = (uint8_t)v;
      row[3 * x + 1] = (uint8_t)(v >> 8);
      row[3 * x + 2] = (uint8_t)(v >> 16);
      break;
    case 32: memcpy(row + 4 * (size_t)x, &v, 4); break;
  }
}

struct PixelFormat {
  int bpp = 32;
  // Up to 8 bits per pixel: the colours of the values. A 1-bit format
  // without one reads black and white.
  std::vector<uint32_t> palette;
  // Above 8 bits per pixel: where red, green and blue lie in a value.
  uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};

  void SetMasks(uint32_t red, uint32_t green, uint32_t blue);
  bool Indexed() const { return bpp <= 8; }
  // The colour of a pixel value; 0 for an index past the palette.
  uint32_t ToRgb(uint32_t value) const;
  // The value for a colour: the nearest palette entry, or the channels
  // scaled to the masks with rounding.
  uint32_t FromRgb(uint32_t rgb) const;
  uint32_t Nearest(uint32_t rgb) const;
  bool SameColors(const PixelFormat& o) const;
  // 8 bits to a channel, in that order: the value is the colour.
  bool Direct() const { return bpp > 8 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF; }
};

// The blits draw by rows with loops chosen once per blit; tests compare
// them against the pixel-by-pixel drawing, which every blit takes while
// this is set.
void UseGeneralBlits(bool on);
bool GeneralBlitsOnly();

// A channel of `mask` within `value` scaled to 0..255 (rounded), and back.
uint32_t ChannelOf(uint32_t value, uint32_t mask);
uint32_t PackChannel(uint32_t c8, uint32_t mask);

}  // namespace cvx::gfx
