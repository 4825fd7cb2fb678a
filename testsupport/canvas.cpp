/*
 * Backs a memory DC with a DIB section, so that a test can draw through GDI and then inspect the
 * result. Count and Ink ask GDI for the pixels, while Bits, Differences and NonWhite read the DIB
 * memory directly. The destructor selects the old bitmap back before it deletes the new one.
 */
#include "testsupport/canvas.h"

#include <algorithm>

namespace cvxtest {

Canvas::Canvas(int width, int height, int bitCount, bool top) : w(width), h(height), bpp(bitCount), topDown(top) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, with row 0 first in memory.
  bi.bmiHeader.biHeight = top ? -h : h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = (WORD)bitCount;
  bi.bmiHeader.biCompression = BI_RGB;
  dc = CreateCompatibleDC(nullptr);
  void* p = nullptr;
  bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  bits = (BYTE*)p;
  old = SelectObject(dc, bmp);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

Canvas::~Canvas() {
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

COLORREF Canvas::Bits(int x, int y) const {
  // In a bottom-up canvas of height 10, y = 0 is stored as row 9.
  const BYTE* row = bits + Stride() * (size_t)(topDown ? y : h - 1 - y);
  const BYTE* p = row + (size_t)x * (bpp / 8);
  return RGB(p[2], p[1], p[0]);
}

int Canvas::Differences(const Canvas& o) const {
  int n = 0;
  for (size_t i = 0; i < Bytes() && i < o.Bytes(); ++i) n += bits[i] != o.bits[i];
  return n;
}

int Canvas::NonWhite() const {
  int n = 0;
  for (size_t i = 0; i < Bytes(); ++i) n += bits[i] != 0xFF;
  return n;
}

int Canvas::Count(COLORREF c, RECT r) const {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == c;
  return n;
}

RECT Canvas::Ink(int width, int height) const {
  // Starts inside out, so the first inked pixel sets all four sides; without ink, right stays -1.
  RECT r{width, height, -1, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x);
        r.bottom = std::max<LONG>(r.bottom, y);
      }
  return r;
}

}  // namespace cvxtest
