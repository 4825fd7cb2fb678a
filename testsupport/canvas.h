// A memory DC holding a DIB section, filled white: the drawing canvas of the
// graphics tests.
#pragma once

#include "platform/gdi/wingdi.h"

namespace cvxtest {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kRed = RGB(255, 0, 0);

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  BYTE* bits = nullptr;
  int w, h, bpp;
  bool topDown;
  Canvas(int width, int height, int bitCount = 24, bool top = false);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  size_t Stride() const { return ((size_t)w * bpp + 31) / 32 * 4; }
  size_t Bytes() const { return Stride() * (size_t)h; }
  // Colour of a pixel read straight from the DIB bits (rows padded to 4
  // bytes, BGR order, bottom-up unless the height was negative).
  COLORREF Bits(int x, int y) const;
  // Bytes that differ from another canvas of the same size.
  int Differences(const Canvas& o) const;
  // Bytes that are not white.
  int NonWhite() const;
  // Pixels of colour `c` within `r`.
  int Count(COLORREF c, RECT r) const;
  // Bounding box (right and bottom included) of the pixels that are not white
  // within the top-left w x h pixels; right < left when there are none.
  RECT Ink(int width, int height) const;
};

}  // namespace cvxtest
