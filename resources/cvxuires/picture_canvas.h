// The small pixel canvas the module's pictures are drawn on: 0xRRGGBB
// pixels from the top row down, the few shapes the pictures are made of,
// and the packed DIB the resource holds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/resource_table.h"

namespace cvx::rc {

struct PictureCanvas {
  int w, h;
  std::vector<uint32_t> px;  // 0xRRGGBB, top-down
  PictureCanvas(int width, int height, uint32_t fill = 0xFFFFFF)
      : w(width), h(height), px((size_t)width * height, fill) {}

  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
  }
  void Fill(int l, int t, int r, int b, uint32_t c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Set(x, y, c);
  }
  void Frame(int l, int t, int r, int b, uint32_t c) {
    for (int x = l; x < r; ++x) Set(x, t, c), Set(x, b - 1, c);
    for (int y = t; y < b; ++y) Set(l, y, c), Set(r - 1, y, c);
  }
  void Line(int x0, int y0, int x1, int y1, uint32_t c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Set(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void Disc(int cx, int cy, int r, uint32_t c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r) Set(cx + x, cy + y, c);
  }

  std::vector<BYTE> Dib() const { return MakeDib24FromRgb(w, h, px); }
};

}  // namespace cvx::rc
