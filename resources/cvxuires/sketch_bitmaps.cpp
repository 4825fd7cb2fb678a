// The page sketch's pictures: two-sided and fold badges, the cutter and cut
// line of the roll picture, and the images of the margins picture. Drawn
// here pixel by pixel into 24-bit DIBs. The badges stand on a white
// background that touches their top-left pixel, which the sketch keys out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/resource_table.h"
#include "resources/cvxuires/picture_canvas.h"

using namespace cvx::rc;

namespace {

struct Canvas : PictureCanvas {
  using PictureCanvas::PictureCanvas;

  Canvas Mirrored() const {
    Canvas m(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) m.px[(size_t)y * w + x] = px[(size_t)y * w + (w - 1 - x)];
    return m;
  }
  Canvas Turned() const {  // a quarter turn clockwise
    Canvas t(h, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t.px[(size_t)x * h + (h - 1 - y)] = px[(size_t)y * w + x];
    return t;
  }
};

constexpr uint32_t kBlack = 0x000000, kGray = 0x808080, kLight = 0xE8E8E8, kBlue = 0x2050C0, kWhite = 0xFFFFFF;

// Two sheets, the front one turning about the left edge (long-edge binding).
Canvas LongEdgeBadge() {
  Canvas c(18, 18);
  c.Fill(6, 2, 16, 15, kLight);
  c.Frame(6, 2, 16, 15, kGray);
  c.Fill(2, 4, 11, 17, kWhite);
  c.Frame(2, 4, 11, 17, kBlack);
  for (int y = 5; y < 16; y += 2) c.Set(1, y, kBlue);
  c.Line(12, 16, 16, 16, kBlue);  // the turn
  c.Line(16, 16, 16, 12, kBlue);
  c.Line(15, 13, 17, 13, kBlue);
  return c;
}

// Two sheets, the front one turning about the top edge.
Canvas FlipUpBadge() {
  Canvas c(18, 18);
  c.Fill(2, 5, 15, 15, kLight);
  c.Frame(2, 5, 15, 15, kGray);
  c.Fill(4, 1, 17, 11, kWhite);
  c.Frame(4, 1, 17, 11, kBlack);
  for (int x = 5; x < 16; x += 2) c.Set(x, 0, kBlue);
  c.Line(2, 16, 12, 16, kBlue);
  c.Line(12, 16, 10, 14, kBlue);
  return c;
}

// A sheet folded once, its flap lifted.
Canvas FoldBadge() {
  Canvas c(14, 18);
  c.Fill(2, 2, 12, 16, kWhite);
  c.Frame(2, 2, 12, 16, kBlack);
  c.Line(2, 9, 11, 9, kBlue);
  c.Line(3, 10, 10, 15, kGray);
  c.Line(10, 15, 11, 15, kGray);
  return c;
}

// The Z shape of a sheet folded twice.
Canvas ZFoldBadge() {
  Canvas c(18, 14);
  c.Line(2, 3, 15, 3, kBlack);
  c.Line(15, 3, 2, 11, kBlack);
  c.Line(2, 11, 15, 11, kBlack);
  c.Line(2, 4, 14, 4, kBlue);
  c.Line(3, 10, 15, 10, kBlue);
  return c;
}

Canvas Cutter() {
  Canvas c(12, 9);
  c.Fill(0, 2, 7, 7, 0x404040);
  c.Line(7, 2, 11, 4, kBlack);
  c.Line(7, 6, 11, 4, kBlack);
  c.Line(7, 3, 10, 4, 0x404040);
  c.Line(7, 5, 10, 4, 0x404040);
  c.Set(2, 4, 0xC0C0C0);
  return c;
}

Canvas CutLine() {
  Canvas c(60, 3);
  for (int x = 0; x < 60; ++x)
    if (x % 6 < 4) c.Set(x, 1, kBlack);
  return c;
}

// A small photograph: sky, sun, hills, a gray border.
Canvas PrintedImage(int w, int h) {
  Canvas c(w, h, 0x9CC8F0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int hill = h * 3 / 5 + (int)(h / 8 * ((x % (w / 2)) * 2.0 / (w / 2) - 1) * ((x % (w / 2)) * 2.0 / (w / 2) - 1));
      if (y > hill) c.Set(x, y, y > h * 4 / 5 ? 0x3C7A2C : 0x58A040);
    }
  const int sx = w * 3 / 4, sy = h / 4, sr = h / 10;
  for (int y = -sr; y <= sr; ++y)
    for (int x = -sr; x <= sr; ++x)
      if (x * x + y * y <= sr * sr) c.Set(sx + x, sy + y, 0xF8D030);
  c.Frame(0, 0, w, h, kGray);
  return c;
}

// An application window: caption, menu bar and a white document area.
Canvas AppWindow() {
  Canvas c(85, 79, 0xD4D0C8);
  c.Frame(0, 0, 85, 79, 0x404040);
  c.Fill(1, 1, 84, 10, 0x0A246A);
  c.Fill(76, 2, 83, 9, 0xD4D0C8);
  c.Line(77, 3, 81, 7, kBlack);
  c.Line(81, 3, 77, 7, kBlack);
  for (int x = 4; x < 40; x += 9) c.Fill(x, 12, x + 6, 14, 0x404040);
  c.Fill(3, 17, 82, 76, kWhite);
  c.Frame(3, 17, 82, 76, kGray);
  return c;
}

}  // namespace

CVX_RESOURCE_TABLE(PageSketchBitmaps, rc) {
  const Canvas longEdge = LongEdgeBadge(), flipUp = FlipUpBadge(), fold = FoldBadge(), zFold = ZFoldBadge();
  rc.Bitmap(120, LANG_NEUTRAL, longEdge.Dib());
  rc.Bitmap(122, LANG_NEUTRAL, longEdge.Mirrored().Dib());
  rc.Bitmap(118, LANG_NEUTRAL, flipUp.Dib());
  rc.Bitmap(124, LANG_NEUTRAL, flipUp.Mirrored().Dib());
  rc.Bitmap(111, LANG_NEUTRAL, fold.Turned().Dib());
  rc.Bitmap(126, LANG_NEUTRAL, fold.Dib());
  rc.Bitmap(128, LANG_NEUTRAL, fold.Turned().Dib());
  rc.Bitmap(384, LANG_NEUTRAL, zFold.Turned().Dib());
  rc.Bitmap(385, LANG_NEUTRAL, zFold.Dib());
  rc.Bitmap(379, LANG_NEUTRAL, Cutter().Dib());
  rc.Bitmap(368, LANG_NEUTRAL, CutLine().Dib());
  // 366 is 52 x 80, the size of 192 (the colour dialogs' sample picture,
  // color_pictures.cpp): turned half a turn about the window's centre at the
  // margins picture's rectangles, it lands on the drawn roll.
  rc.Bitmap(366, LANG_NEUTRAL, PrintedImage(52, 80).Dib());
  rc.Bitmap(383, LANG_NEUTRAL, AppWindow().Dib());
}
