// The pictures of the Printing Shortcuts list, drawn here (48 x 48, white
// is transparent): the default picture of a shortcut without one (345), the
// sample printers' shortcuts (everyday printing 346, two-sided 347, photo on
// glossy paper 348, envelopes 349, fast draft 350), the picture of a
// custom shortcut a user saved (351), which the plain page also shows while
// the settings follow no shortcut (141).
#include <cstdint>

#include "resources/cvxuires/picture_canvas.h"

using namespace cvx::rc;

namespace {

constexpr uint32_t kScpWhite = 0xFFFFFF;
constexpr uint32_t kScpEdge = 0x404850;
constexpr uint32_t kScpPaper = 0xF6F6F2;
constexpr uint32_t kScpText = 0x6C7A8C;
constexpr uint32_t kScpBlue = 0x2E6CC8;
constexpr uint32_t kScpFold = 0xC8CCD2;

// A sheet with a folded corner and, when asked, lines of text.
void ScpSheet(PictureCanvas& c, int l, int t, int r, int b, uint32_t paper, bool lines, uint32_t ink = kScpText) {
  c.Fill(l, t, r, b, paper);
  c.Frame(l, t, r, b, kScpEdge);
  for (int i = 0; i < 7; ++i) c.Line(r - 8 + i, t, r - 1, t + 7 - i, kScpWhite);
  c.Line(r - 8, t, r - 8, t + 7, kScpEdge);
  c.Line(r - 8, t + 7, r - 1, t + 7, kScpEdge);
  c.Line(r - 8, t, r - 1, t + 7, kScpEdge);
  c.Fill(r - 7, t + 1, r - 1, t + 7, kScpFold);
  if (!lines) return;
  for (int y = t + 10; y < b - 4; y += 4) c.Line(l + 4, y, r - 5 - (y % 8 == 0 ? 6 : 0), y, ink);
}

PictureCanvas ScpDefault() {
  PictureCanvas c(48, 48, kScpWhite);
  ScpSheet(c, 10, 4, 38, 44, kScpPaper, true);
  return c;
}

PictureCanvas ScpEveryday() {
  PictureCanvas c(48, 48, kScpWhite);
  ScpSheet(c, 10, 4, 38, 44, kScpPaper, true);
  // a small bar chart over the text
  c.Fill(14, 30, 18, 40, kScpBlue);
  c.Fill(20, 26, 24, 40, 0x3C9A4C);
  c.Fill(26, 33, 30, 40, 0xD08A2A);
  return c;
}

PictureCanvas ScpTwoSided() {
  PictureCanvas c(48, 48, kScpWhite);
  ScpSheet(c, 16, 2, 42, 38, 0xE8ECF2, true, 0x9AA6B4);
  ScpSheet(c, 6, 10, 32, 46, kScpPaper, true);
  // the turn of the sheet
  for (int a = 0; a < 14; ++a) {
    const int x = 34 + a / 3, y = 44 - a;
    c.Set(x, y, kScpBlue);
    c.Set(x + 1, y, kScpBlue);
  }
  c.Line(36, 29, 39, 31, kScpBlue);
  c.Line(40, 29, 38, 31, kScpBlue);
  return c;
}

PictureCanvas ScpPhoto() {
  PictureCanvas c(48, 48, kScpWhite);
  c.Fill(4, 8, 44, 40, 0xFDFDFD);
  c.Frame(4, 8, 44, 40, kScpEdge);
  // sky, sun, hills, and the shine of the glossy paper
  c.Fill(7, 11, 41, 37, 0x8CC4F0);
  c.Disc(33, 18, 4, 0xF8D040);
  for (int x = 7; x < 41; ++x) {
    const int h1 = 28 - (x - 7) / 3 + (x > 24 ? (x - 24) / 2 : 0);
    for (int y = h1; y < 37; ++y) c.Set(x, y, 0x3C8A3C);
    const int h2 = 32 + (x % 9 == 0 ? 1 : 0);
    for (int y = h2; y < 37; ++y) c.Set(x, y, 0x2C6A2C);
  }
  for (int i = 0; i < 8; ++i) c.Set(9 + i, 13 + i, 0xFFFFFF), c.Set(10 + i, 13 + i, 0xE8F4FF);
  return c;
}

PictureCanvas ScpEnvelope() {
  PictureCanvas c(48, 48, kScpWhite);
  c.Fill(3, 12, 45, 38, 0xF2E6C8);
  c.Frame(3, 12, 45, 38, kScpEdge);
  c.Line(3, 12, 24, 27, kScpEdge);
  c.Line(44, 12, 24, 27, kScpEdge);
  c.Line(3, 37, 18, 24, 0xB8A880);
  c.Line(44, 37, 30, 24, 0xB8A880);
  // stamp and address
  c.Fill(36, 15, 42, 21, 0xC83C3C);
  c.Line(16, 31, 32, 31, kScpText);
  c.Line(16, 34, 28, 34, kScpText);
  return c;
}

PictureCanvas ScpDraft() {
  PictureCanvas c(48, 48, kScpWhite);
  ScpSheet(c, 14, 4, 42, 44, kScpPaper, true, 0xB4BCC6);
  // speed lines
  for (int i = 0; i < 4; ++i) c.Line(2, 14 + 7 * i, 10, 14 + 7 * i, kScpBlue);
  c.Line(4, 17, 10, 17, 0x7CA6E4);
  c.Line(4, 31, 10, 31, 0x7CA6E4);
  return c;
}

PictureCanvas ScpCustom() {
  PictureCanvas c(48, 48, kScpWhite);
  ScpSheet(c, 8, 4, 36, 44, kScpPaper, true);
  // a pencil across the corner
  for (int i = 0; i < 18; ++i) {
    c.Set(26 + i, 40 - i, 0xE0A020);
    c.Set(27 + i, 40 - i, 0xE0A020);
    c.Set(26 + i, 39 - i, 0xC08010);
  }
  c.Line(24, 42, 26, 40, 0x303030);
  return c;
}

}  // namespace

CVX_RESOURCE_TABLE(ShortcutPictures, rc) {
  rc.Bitmap(345, LANG_NEUTRAL, ScpDefault().Dib());
  rc.Bitmap(346, LANG_NEUTRAL, ScpEveryday().Dib());
  rc.Bitmap(347, LANG_NEUTRAL, ScpTwoSided().Dib());
  rc.Bitmap(348, LANG_NEUTRAL, ScpPhoto().Dib());
  rc.Bitmap(349, LANG_NEUTRAL, ScpEnvelope().Dib());
  rc.Bitmap(350, LANG_NEUTRAL, ScpDraft().Dib());
  rc.Bitmap(351, LANG_NEUTRAL, ScpCustom().Dib());
  rc.Bitmap(141, LANG_NEUTRAL, ScpCustom().Dib());
}
