// The pictures of the colour dialogs: the colour and gray sample scenes
// their previews transform, the four ink swatches, and the colour wheel of
// the gray balance dialog with its cross and its border, and the icon of
// the Color Settings sheet.
#include <cmath>
#include <cstdint>
#include <vector>

#include "picture_canvas.h"

using namespace cvx::rc;

namespace {

uint32_t PicRgb(int r, int g, int b) {
  auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// A small portrait scene: sky, sun, a hill with a house under a red roof,
// a face, coloured patches and a gray ramp, so that every adjustment
// shows. Its size, 52 x 80, is also the source rectangle the page sketch
// stretches its printed-image picture from.
PictureCanvas SampleScene() {
  constexpr int W = 52, H = 80;
  PictureCanvas c(W, H);
  for (int y = 0; y < 40; ++y) c.Fill(0, y, W, y + 1, PicRgb(110 + 2 * y, 160 + 2 * y, 235));
  c.Disc(40, 9, 6, PicRgb(255, 214, 64));
  for (int x = 0; x < W; ++x) {
    const int hill = 34 + (int)(4 * std::sin(x / 8.0));
    for (int y = hill; y < 58; ++y) c.Set(x, y, PicRgb(60 + y, 160 - 2 * (y - hill), 60));
  }
  c.Fill(6, 30, 26, 46, PicRgb(236, 222, 196));                                          // house
  for (int i = 0; i < 8; ++i) c.Fill(4 + i, 30 - i, 28 - i, 31 - i, PicRgb(196, 40, 32));  // roof
  c.Fill(13, 38, 19, 46, PicRgb(110, 70, 40));                                           // door
  c.Disc(38, 42, 5, PicRgb(232, 180, 150));                                              // a face
  const uint32_t patches[] = {PicRgb(220, 30, 30), PicRgb(240, 200, 20), PicRgb(40, 170, 60),
                              PicRgb(20, 170, 220), PicRgb(40, 60, 200),  PicRgb(200, 40, 170)};
  for (int i = 0; i < 6; ++i) c.Fill(1 + i * 8 + (i > 2 ? 2 : 0), 60, 8 + i * 8 + (i > 2 ? 2 : 0), 68, patches[i]);
  for (int x = 0; x < W; ++x) c.Fill(x, 70, x + 1, H, PicRgb(x * 255 / (W - 1), x * 255 / (W - 1), x * 255 / (W - 1)));
  return c;
}

PictureCanvas GrayScene() {
  PictureCanvas c = SampleScene();
  for (uint32_t& p : c.px) {
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    const int v = (r * 30 + g * 59 + b * 11) / 100;
    p = PicRgb(v, v, v);
  }
  return c;
}

PictureCanvas Swatch(uint32_t colour) {
  PictureCanvas c(18, 18, colour);
  c.Frame(0, 0, 18, 18, 0x404040);
  return c;
}

// The tint wheel: 101 x 101 pixels around (50, 50), y up. A point's colour
// is mid-gray shifted the way the gray balance shifts a pixel for a point
// at that angle: red at 40 degrees, yellow at 90, green at 140, cyan at
// 220, blue at 270, magenta at 320; white outside the circle.
PictureCanvas TintWheel() {
  PictureCanvas c(101, 101);
  const struct {
    double angle;
    int channel, sign;
  } anchors[6] = {{40, 0, 1}, {90, 2, -1}, {140, 1, 1}, {220, 0, -1}, {270, 2, 1}, {320, 1, -1}};
  for (int py = 0; py < 101; ++py) {
    for (int px = 0; px < 101; ++px) {
      const double x = px - 50, y = 50 - py, m = std::sqrt(x * x + y * y);
      if (m > 50.5) continue;
      double a = std::atan2(y, x) * 180 / 3.141592653589793;
      if (a < 0) a += 360;
      int u = 0;
      while (u < 6 && anchors[u].angle <= a) ++u;
      u %= 6;
      const int l = u == 0 ? 5 : u - 1;
      double upper = anchors[u].angle;
      if (u == 0) {
        upper += 360;
        if (anchors[l].angle > a) a += 360;
      }
      const double wu = (a - anchors[l].angle) / (upper - anchors[l].angle);
      double shift[3] = {0, 0, 0};
      const double strength = m / 50 * 110;
      shift[anchors[l].channel] = (1 - wu) * strength * anchors[l].sign;
      shift[anchors[u].channel] = wu * strength * anchors[u].sign;
      c.Set(px, py, PicRgb(int(150 + shift[0]), int(150 + shift[1]), int(150 + shift[2])));
    }
  }
  return c;
}

PictureCanvas Cross() {
  PictureCanvas c(11, 11);
  c.Fill(5, 0, 6, 11, 0x000000);
  c.Fill(0, 5, 11, 6, 0x000000);
  return c;
}

PictureCanvas WheelBorder() {
  PictureCanvas c(110, 110, 0xFFFFFF);
  c.Disc(54, 54, 54, 0x808080);
  c.Disc(54, 54, 52, 0xD8D8D8);
  return c;
}

// The icon of the "Color Settings" sheet: three overlapping ink discs.
std::vector<DWORD> SettingsIcon() {
  std::vector<DWORD> px(32 * 32, 0);
  const struct {
    double x, y;
    DWORD colour;
  } discs[] = {{12, 12, 0xFF00A8E8}, {20, 12, 0xFFE0208C}, {16, 20, 0xFFFFD800}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      for (const auto& d : discs)
        if (std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) <= 9) px[(size_t)y * 32 + x] = d.colour;
  return px;
}

}  // namespace

CVX_RESOURCE_TABLE(ColorDialogPictures, rc) {
  rc.Bitmap(192, LANG_NEUTRAL, SampleScene().Dib());
  rc.Bitmap(456, LANG_NEUTRAL, GrayScene().Dib());
  rc.Bitmap(204, LANG_NEUTRAL, Swatch(0xFFF000).Dib());
  rc.Bitmap(205, LANG_NEUTRAL, Swatch(0x202020).Dib());
  rc.Bitmap(206, LANG_NEUTRAL, Swatch(0xE0208C).Dib());
  rc.Bitmap(207, LANG_NEUTRAL, Swatch(0x00A8E8).Dib());
  rc.Bitmap(457, LANG_NEUTRAL, TintWheel().Dib());
  rc.Bitmap(458, LANG_NEUTRAL, Cross().Dib());
  rc.Bitmap(460, LANG_NEUTRAL, WheelBorder().Dib());
  rc.Icon(224, LANG_NEUTRAL, {MakeIconImage32(32, 32, SettingsIcon())});
}
