// The package's own plain marks: the logo the pages draw under their
// settings (bitmap 103, keyed out on magenta where the page draws it), "CVX"
// in block letters over a short rule; the same wordmark drawn larger as the
// second logo the pages hand over with it (bitmap 104); and the picture of
// the add-custom-paper notice (bitmap 144), a sheet with its corner turned
// and a plus, copied as it stands into the notice's picture box.
#include <cstdint>

#include "platform/base/resource_table.h"
#include "resources/cvxuires/picture_canvas.h"

using namespace cvx::rc;

namespace {

constexpr uint32_t kLogoKey = 0xFF00FF;
constexpr uint32_t kLogoInk = 0x1F3A70;
constexpr uint32_t kLogoRule = 0x7A8AA8;

// The letters on a grid of 5 columns and 7 rows, '#' inked.
constexpr const char* kLetters[3][7] = {
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
};

// The letters at (left, top) on `p`, each grid cell `scale` pixels square,
// the letters `gap` pixels apart; gives the width drawn.
int DrawLetters(PictureCanvas& p, int left, int top, int scale, int gap) {
  const int letterW = 5 * scale;
  for (int l = 0; l < 3; ++l)
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (kLetters[l][row][col] == '#') {
          const int x = left + l * (letterW + gap) + col * scale, y = top + row * scale;
          p.Fill(x, y, x + scale, y + scale, kLogoInk);
        }
  return 3 * letterW + 2 * gap;
}

PictureCanvas Wordmark(int scale, int gap) {
  const int margin = 1, letterH = 7 * scale;
  const int w = 2 * margin + 3 * 5 * scale + 2 * gap, h = margin + letterH + 2 + 2 + margin;
  PictureCanvas p(w, h, kLogoKey);
  DrawLetters(p, margin, margin, scale, gap);
  p.Fill(margin, margin + letterH + 2, w - margin, margin + letterH + 4, kLogoRule);
  return p;
}

// The notice's picture: copied with its own background into a box of about
// 70 by 50 pixels, so it is drawn on white that reaches past the box and
// holds its sheet in the box's upper left part.
PictureCanvas AddPaperPicture() {
  constexpr uint32_t kPaper = 0xFFFFFF, kEdge = 0x7A8AA8, kFold = 0xD6DCE8, kBadge = 0x2E7D32;
  PictureCanvas p(96, 72, 0xFFFFFF);
  // the sheet, its upper right corner turned down
  const int l = 22, t = 3, r = 48, b = 33, f = 8;
  p.Fill(l, t, r, b, kPaper);
  for (int y = 0; y < f; ++y) p.Fill(r - f + y + 1, t + y, r, t + y + 1, 0xFFFFFF);
  p.Line(l, t, r - f, t, kEdge);
  p.Line(l, t, l, b - 1, kEdge);
  p.Line(l, b - 1, r - 1, b - 1, kEdge);
  p.Line(r - 1, t + f, r - 1, b - 1, kEdge);
  p.Line(r - f, t, r - 1, t + f, kEdge);
  for (int y = 0; y <= f; ++y) p.Fill(r - f, t + y, r - f + y, t + y + 1, kFold);
  p.Line(r - f, t, r - f, t + f, kEdge);
  p.Line(r - f, t + f, r - 1, t + f, kEdge);
  // lines of text on the sheet
  for (int y = t + 12; y < b - 6; y += 4) p.Fill(l + 4, y, r - 6, y + 2, 0xB8C2D6);
  // the plus on its disc, over the sheet's lower right corner
  p.Disc(r - 2, b - 4, 8, kBadge);
  p.Fill(r - 7, b - 5, r + 4, b - 3, 0xFFFFFF);
  p.Fill(r - 3, b - 9, r - 1, b + 2, 0xFFFFFF);
  // the wordmark under the sheet
  DrawLetters(p, 24, b + 5, 1, 2);
  return p;
}

}  // namespace

CVX_RESOURCE_TABLE(PageLogo, rc) {
  rc.Bitmap(103, LANG_NEUTRAL, Wordmark(2, 3).Dib());
  rc.Bitmap(104, LANG_NEUTRAL, Wordmark(3, 4).Dib());
  rc.Bitmap(144, LANG_NEUTRAL, AddPaperPicture().Dib());
}
