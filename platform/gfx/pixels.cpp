/*
 * Converts pixel values to 0x00RRGGBB colours and back, through the palette up to 8 bits per pixel
 * and through the channel masks above that. Masks that already match the colour layout skip the
 * scaling. A process-wide flag for the general blits lives here too.
 */
#include "platform/gfx/pixels.h"

#include <atomic>
#include <cstring>

#include "platform/gfx/raster.h"

namespace cvx::gfx {

namespace {
std::atomic<bool> g_generalBlits{false};
}  // namespace

void UseGeneralBlits(bool on) { g_generalBlits.store(on, std::memory_order_relaxed); }
bool GeneralBlitsOnly() { return g_generalBlits.load(std::memory_order_relaxed); }

uint32_t ChannelOf(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t m = mask >> shift;
  uint32_t c = (v >> shift) & m;
  if (m == 0xFF) return c;
  // Adding m / 2 rounds to nearest: 16 under a 5-bit mask gives (4080 + 15) / 31 = 132, which
  // PackChannel takes back to 16.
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
    // A 1-bit value beyond the palette reads white unless it is 0.
    return bpp == 1 && v ? 0xFFFFFF : 0;
  }
  if (Direct()) return v & 0xFFFFFF;
  return ChannelOf(v, masks[0]) << 16 | ChannelOf(v, masks[1]) << 8 | ChannelOf(v, masks[2]);
}

uint32_t PixelFormat::Nearest(uint32_t rgb) const { return NearestEntry(palette.data(), palette.size(), rgb & 0xFFFFFF); }

uint32_t PixelFormat::FromRgb(uint32_t rgb) const {
  rgb &= 0xFFFFFF;
  if (Indexed()) {
    // Without a palette only pure white maps to 1; even 0xFFFFFE becomes 0.
    if (palette.empty()) return bpp == 1 && rgb == 0xFFFFFF ? 1 : 0;
    return Nearest(rgb);
  }
  if (Direct()) return rgb;
  return PackChannel(rgb >> 16, masks[0]) | PackChannel((rgb >> 8) & 0xFF, masks[1]) | PackChannel(rgb & 0xFF, masks[2]);
}

bool PixelFormat::SameColors(const PixelFormat& o) const {
  if (bpp != o.bpp) return false;
  // Masks are ignored here, since indexed conversions never use them.
  if (Indexed()) return palette == o.palette;
  return memcmp(masks, o.masks, sizeof masks) == 0;
}

}  // namespace cvx::gfx
