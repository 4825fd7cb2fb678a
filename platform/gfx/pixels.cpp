#include "platform/gfx/pixels.h"

#include <cstring>

#include "platform/gfx/raster.h"

namespace cvx::gfx {

uint32_t ReadPixelValue(const uint8_t* row, LONG x, int bpp) {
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

void WritePixelValue(uint8_t* row, LONG x, int bpp, uint32_t v) {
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

uint32_t ChannelOf(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t m = mask >> shift;
  uint32_t c = (v >> shift) & m;
  if (m == 0xFF) return c;
  return (uint32_t)(((uint64_t)c * 255 + m / 2) / m);
}

uint32_t PackChannel(uint32_t c8, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t m = mask >> shift;
  return (uint32_t)((((uint64_t)c8 * m + 127) / 255) << shift) & mask;
}

void PixelFormat::SetMasks(uint32_t red, uint32_t green, uint32_t blue) {
  masks[0] = red;
  masks[1] = green;
  masks[2] = blue;
}

uint32_t PixelFormat::ToRgb(uint32_t v) const {
  if (Indexed()) {
    if (v < palette.size()) return palette[v] & 0xFFFFFF;
    return bpp == 1 && v ? 0xFFFFFF : 0;
  }
  if (Direct()) return v & 0xFFFFFF;
  return ChannelOf(v, masks[0]) << 16 | ChannelOf(v, masks[1]) << 8 | ChannelOf(v, masks[2]);
}

uint32_t PixelFormat::Nearest(uint32_t rgb) const { return NearestEntry(palette.data(), palette.size(), rgb & 0xFFFFFF); }

uint32_t PixelFormat::FromRgb(uint32_t rgb) const {
  rgb &= 0xFFFFFF;
  if (Indexed()) {
    if (palette.empty()) return bpp == 1 && rgb == 0xFFFFFF ? 1 : 0;
    return Nearest(rgb);
  }
  if (Direct()) return rgb;
  return PackChannel(rgb >> 16, masks[0]) | PackChannel((rgb >> 8) & 0xFF, masks[1]) | PackChannel(rgb & 0xFF, masks[2]);
}

bool PixelFormat::SameColors(const PixelFormat& o) const {
  if (bpp != o.bpp) return false;
  if (Indexed()) return palette == o.palette;
  return memcmp(masks, o.masks, sizeof masks) == 0;
}

}  // namespace cvx::gfx
