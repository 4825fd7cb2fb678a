// cvxpreview's own resources: the full frame's menu, its toolbar pictures
// and icon, and the texts of Save As and the error box.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/base/resource_table.h"

using namespace cvx::rc;

namespace {

// Five 16 x 16 toolbar images side by side: first, previous, next and last
// page, then the printer.
std::vector<COLORREF> ToolbarPixels() {
  const int w = 80, h = 16;
  const COLORREF face = RGB(0xC0, 0xC0, 0xC0), ink = RGB(0x20, 0x40, 0x90), paper = RGB(255, 255, 255);
  std::vector<COLORREF> px(static_cast<size_t>(w) * h, face);
  auto set = [&](int x, int y, COLORREF c) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<size_t>(y) * w + x] = c;
  };
  // A triangle pointing left or right in image `i`, with an optional bar.
  auto arrow = [&](int i, bool right, bool bar) {
    const int ox = i * 16;
    for (int y = 3; y <= 12; ++y) {
      const int reach = 5 - (y < 8 ? 7 - y : y - 8);
      for (int k = 0; k < reach; ++k) set(ox + (right ? 5 + k : 10 - k), y, ink);
    }
    if (bar)
      for (int y = 3; y <= 12; ++y) set(ox + (right ? 12 : 3), y, ink);
  };
  arrow(0, false, true);
  arrow(1, false, false);
  arrow(2, true, false);
  arrow(3, true, true);
  // The printer: a sheet over a body.
  const int ox = 64;
  for (int y = 1; y <= 6; ++y)
    for (int x = 4; x <= 11; ++x) set(ox + x, y, paper);
  for (int y = 7; y <= 12; ++y)
    for (int x = 1; x <= 14; ++x) set(ox + x, y, RGB(0x50, 0x50, 0x50));
  for (int x = 4; x <= 11; ++x) set(ox + x, 10, paper);
  return px;
}

// The masthead's button faces: a face of the state's colour with a light top
// edge and a dark frame; the page buttons carry a white arrow (0 none, 1
// first, 2 previous, 3 next, 4 last page).
std::vector<COLORREF> ButtonPixels(int w, int h, COLORREF face, int glyph) {
  std::vector<COLORREF> px(static_cast<size_t>(w) * h, face);
  auto set = [&](int x, int y, COLORREF c) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<size_t>(y) * w + x] = c;
  };
  const COLORREF light = RGB(std::min(255, GetRValue(face) + 60), std::min(255, GetGValue(face) + 60),
                             std::min(255, GetBValue(face) + 60));
  const COLORREF dark = RGB(GetRValue(face) / 2, GetGValue(face) / 2, GetBValue(face) / 2);
  for (int x = 0; x < w; ++x) {
    set(x, 1, light);
    set(x, 0, dark);
    set(x, h - 1, dark);
  }
  for (int y = 0; y < h; ++y) {
    set(0, y, dark);
    set(w - 1, y, dark);
  }
  if (glyph == 0) return px;
  const bool right = glyph >= 3, bar = glyph == 1 || glyph == 4;
  const COLORREF white = RGB(255, 255, 255);
  const int cx = w / 2, cy = h / 2;
  for (int dy = -5; dy <= 5; ++dy) {
    const int reach = 6 - std::abs(dy);
    for (int k = 0; k < reach; ++k) set(right ? cx - 3 + k : cx + 2 - k, cy + dy, white);
  }
  if (bar)
    for (int dy = -5; dy <= 5; ++dy) set(right ? cx + 4 : cx - 5, cy + dy, white);
  return px;
}

// The band's right end: sheets fanning out of the band, on its green.
std::vector<COLORREF> BandPixels(int w, int h) {
  const COLORREF band = RGB(79, 175, 0), white = RGB(255, 255, 255), line = RGB(0xB4, 0xDC, 0x96);
  std::vector<COLORREF> px(static_cast<size_t>(w) * h, band);
  auto set = [&](int x, int y, COLORREF c) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<size_t>(y) * w + x] = c;
  };
  // three sheets, each 30 x 38, stepped 24 to the right and 3 up
  for (int i = 0; i < 3; ++i) {
    const int left = 40 + i * 24, top = 8 - i * 3 + 3;
    for (int y = top; y < top + 38; ++y)
      for (int x = left; x < left + 30; ++x) set(x, y, (x == left || y == top) ? line : white);
    for (int y = top + 8; y < top + 34; y += 5)
      for (int x = left + 5; x < left + 25; ++x) set(x, y, line);
  }
  return px;
}

// The logo: a page with a folded corner and lines of text.
std::vector<COLORREF> LogoPixels(int w, int h) {
  const COLORREF band = RGB(79, 175, 0), white = RGB(255, 255, 255);
  std::vector<COLORREF> px(static_cast<size_t>(w) * h, white);
  auto set = [&](int x, int y, COLORREF c) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<size_t>(y) * w + x] = c;
  };
  for (int y = 0; y < 6; ++y)
    for (int x = w - 6 + y; x < w; ++x) set(x, y, band);
  for (int y = 7; y < h - 3; y += 4)
    for (int x = 4; x < w - 4; ++x) set(x, y, band);
  return px;
}

// The cutter's mark beside the roll: scissors, dark grey on white (white is
// see-through where it is drawn).
std::vector<COLORREF> ScissorsPixels(int w, int h) {
  const COLORREF ink = RGB(0x40, 0x40, 0x40);
  std::vector<COLORREF> px(static_cast<size_t>(w) * h, RGB(255, 255, 255));
  auto set = [&](int x, int y) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<size_t>(y) * w + x] = ink;
  };
  // two finger rings on the left, blades crossing towards the right
  for (int a = 0; a < 360; a += 10) {
    const double r = a * 3.14159265 / 180;
    set(3 + static_cast<int>(2.6 * std::cos(r) + 0.5), 3 + static_cast<int>(2.6 * std::sin(r) + 0.5));
    set(3 + static_cast<int>(2.6 * std::cos(r) + 0.5), h - 4 + static_cast<int>(2.6 * std::sin(r) + 0.5));
  }
  for (int x = 5; x < w; ++x) {
    set(x, 4 + (x - 5) * (h - 9) / std::max(w - 6, 1));
    set(x, h - 5 - (x - 5) * (h - 9) / std::max(w - 6, 1));
  }
  return px;
}

// The cut line across the roll: dashes on white.
std::vector<COLORREF> CutLinePixels(int w, int h) {
  std::vector<COLORREF> px(static_cast<size_t>(w) * h, RGB(255, 255, 255));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x % 8 < 5) px[static_cast<size_t>(y) * w + x] = RGB(0x40, 0x40, 0x40);
  return px;
}

}  // namespace

CVX_RESOURCE_TABLE(PreviewViewer, rc) {
  MenuTemplate menu;
  MenuItem file{MF_POPUP, 0, u"&File", {}};
  file.children = {{0, 38, u"&Print to %s", {}},   {0, 35, u"&Cancel Printing", {}}, {MF_SEPARATOR, 0, u"", {}},
                   {0, 36, u"Save &As", {}},         {MF_SEPARATOR, 0, u"", {}},     {0, 44, u"&Exit", {}}};
  MenuItem zoom{MF_POPUP, 0, u"&Zoom ...", {}};
  zoom.children = {{0, 23, u"1000%", {}}, {0, 24, u"500%", {}},        {0, 1, u"250%", {}},
                   {0, 26, u"125%", {}},  {0, 27, u"100%", {}},        {0, 28, u"50%", {}},
                   {0, 29, u"25%", {}},   {0, 30, u"10%", {}},         {0, 31, u"Page Width", {}},
                   {0, 0, u"Whole Page", {}}, {0, 33, u"Two Pages", {}}};
  MenuItem view{MF_POPUP, 0, u"&View", {}};
  view.children = {zoom};
  menu.items = {file, view};
  rc.Menu(20, LANG_NEUTRAL, menu);
  rc.Bitmap(21, LANG_NEUTRAL, MakeDib24(80, 16, ToolbarPixels()));
  std::vector<DWORD> icon(32 * 32, 0xFF4FAF00);
  for (int y = 6; y < 26; ++y)
    for (int x = 9; x < 23; ++x) icon[static_cast<size_t>(y) * 32 + x] = 0xFFFFFFFF;
  rc.Icon(22, LANG_NEUTRAL, {MakeIconImage32(32, 32, icon)});
  // The masthead: per button its normal, hover, pressed and disabled faces
  // (Print, which Cancel shares, then first, previous, next and last page).
  const COLORREF states[4] = {RGB(0x3C, 0x8C, 0x00), RGB(0x5A, 0xB4, 0x1E), RGB(0x2A, 0x64, 0x00),
                              RGB(0xA0, 0xA0, 0xA0)};
  const int faces[5][4] = {{112, 122, 114, 115}, {117, 113, 123, 124}, {119, 131, 132, 133},
                           {120, 128, 129, 130}, {121, 125, 126, 127}};
  for (int b = 0; b < 5; ++b)
    for (int st = 0; st < 4; ++st) {
      const int w = b == 0 ? 64 : 20;
      rc.Bitmap(faces[b][st], LANG_NEUTRAL, MakeDib24(w, 20, ButtonPixels(w, 20, states[st], b)));
    }
  rc.Bitmap(134, LANG_NEUTRAL, MakeDib24(130, 48, BandPixels(130, 48)));
  rc.Bitmap(135, LANG_NEUTRAL, MakeDib24(20, 24, LogoPixels(20, 24)));
  // The layout view's cutter marks.
  rc.Bitmap(136, LANG_NEUTRAL, MakeDib24(16, 12, ScissorsPixels(16, 12)));
  rc.Bitmap(137, LANG_NEUTRAL, MakeDib24(168, 2, CutLinePixels(168, 2)));
  rc.Strings(0x0409, {
                         {11, u"cv preview"},
                         {16, u"Save Page %d to Bitmap (%d dpi)"},
                         {17, u"Image Files"},
                     });
}
