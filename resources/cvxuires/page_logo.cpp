// The logo the pages draw under their settings (bitmap 103, keyed out on
// magenta where the page draws it): the package's own plain wordmark,
// "CVX" in block letters over a short rule.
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

// Each grid cell `scale` pixels square, the letters `gap` pixels apart.
PictureCanvas Wordmark(int scale, int gap) {
  const int letterW = 5 * scale, letterH = 7 * scale, margin = 1;
  const int w = 2 * margin + 3 * letterW + 2 * gap, h = margin + letterH + 2 + 2 + margin;
  PictureCanvas p(w, h, kLogoKey);
  for (int l = 0; l < 3; ++l)
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (kLetters[l][row][col] == '#') {
          const int x = margin + l * (letterW + gap) + col * scale, y = margin + row * scale;
          p.Fill(x, y, x + scale, y + scale, kLogoInk);
        }
  p.Fill(margin, margin + letterH + 2, w - margin, margin + letterH + 4, kLogoRule);
  return p;
}

}  // namespace

CVX_RESOURCE_TABLE(PageLogo, rc) { rc.Bitmap(103, LANG_NEUTRAL, Wordmark(2, 3).Dib()); }
