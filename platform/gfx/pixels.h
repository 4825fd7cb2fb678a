// Pixel formats: how the values of a bitmap's pixels are laid out in its rows
// and how they read as colours. The DC's bitmaps and the engine's surfaces
// both describe their pixels with a PixelFormat. Colours are 0x00RRGGBB.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace cvx::gfx {

// The raw value of pixel `x` of a row of `bpp` bits per pixel (1, 4, 8, 16,
// 24 or 32; the first pixel in the high bits of a byte below 8 bits,
// values stored little-endian above), and its writing.
uint32_t ReadPixelValue(const uint8_t* row, LONG x, int bpp);
void WritePixelValue(uint8_t* row, LONG x, int bpp, uint32_t value);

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

// A channel of `mask` within `value` scaled to 0..255 (rounded), and back.
uint32_t ChannelOf(uint32_t value, uint32_t mask);
uint32_t PackChannel(uint32_t c8, uint32_t mask);

}  // namespace cvx::gfx
