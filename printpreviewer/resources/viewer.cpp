// cvxpreview's own resources: the full frame's menu, its toolbar pictures
// and icon, and the texts of Save As and the error box.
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
  rc.Strings(0x0409, {
                         {11, u"cv preview"},
                         {16, u"Save Page %d to Bitmap (%d dpi)"},
                         {17, u"Image Files"},
                     });
}
