// Cover sheets stacked with the document sheet (back covers behind it, front
// covers tinting it), and the poster tile grid over the page.
#include <algorithm>

#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/sketch/sketchgdi.h"

using cvx::sketch::GdiObject;
using cvx::sketch::Line;
using cvx::sketch::MemoryDC;
using cvx::sketch::Selection;

namespace {

// Draws cover sheets as offset copies of the sheet rectangle, and the poster grid over the page,
// all into m_hdcMem. VComputeShadowOffsets must run first, because the cover methods read its
// offsets. Back covers shift up by them and front covers down. VDrawFrontCovers builds a tint
// bitmap and VBlendFrontCovers merges it with the sheet, so the sheet's contents must already be
// drawn by then.
constexpr COLORREF kCoverColour = RGB(199, 184, 199);
constexpr COLORREF kFeederCoverColour = RGB(165, 218, 218);

}  // namespace

void CCVPageSketch::VComputeShadowOffsets() {
  RECT r{};
  GetWindowRect(m_hwndShown, &r);
  // Converts from screen to the window's client coordinates, treating the RECT as two points.
  MapWindowPoints(nullptr, m_hwndShown, reinterpret_cast<POINT*>(&r), 2);
  m_rcClient = r;
  const int W = m_rcSheet.right - m_rcSheet.left, H = m_rcSheet.bottom - m_rcSheet.top;
  const int sx = ((r.right - r.left) - W) / 2, sy = ((r.bottom - r.top) - H) / 2;
  // The larger offset needs a free margin on both axes. A 120 x 100 window with an 80 x 90 sheet
  // gives sx 20 and sy 5, so 8 and 6; a sheet 99 high gives sy 0, so 4 and 3.
  const int X = (sx != 0 && sy != 0) ? 8 : 4, Y = (sx != 0 && sy != 0) ? 6 : 3;
  m_nShadowX1 = m_nShadowX2 = X;
  m_nShadowY1 = m_nShadowY2 = Y;
  // Page orders 2 and up turn the horizontal offset to the other side; the vertical one keeps its
  // sign.
  if (m_nPageOrder / 2 != 0) m_nShadowX1 = m_nShadowX2 = -X;
}

// Must run before the sheet is painted, since both rectangles overlap the sheet's area.
void CCVPageSketch::VDrawBackCovers() {
  if (!m_bBackCoverFeeder && !m_bBackCover) return;
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  Selection sp(m_hdcMem, GetStockObject(BLACK_PEN));
  if (m_bBackCoverFeeder) {
    // Behind another back cover the feeder cover moves out by both offsets, for example 8 + 8
    // across and 6 + 6 up. It is painted first so that the nearer cover overlaps it.
    const int dx = m_bBackCover ? m_nShadowX1 + m_nShadowX2 : m_nShadowX1;
    const int dy = m_bBackCover ? m_nShadowY1 + m_nShadowY2 : m_nShadowY1;
    GdiObject brush(CreateSolidBrush(kFeederCoverColour));
    Selection sb(m_hdcMem, brush.get());
    Rectangle(m_hdcMem, L - dx, T - dy + 1, R - dx, B - dy + 1);
  }
  if (m_bBackCover) {
    GdiObject brush(CreateSolidBrush(kCoverColour));
    Selection sb(m_hdcMem, brush.get());
    Rectangle(m_hdcMem, L - m_nShadowX1, T - m_nShadowY1, R - m_nShadowX1, B - m_nShadowY1);
  }
}

// Works in the tint bitmap's coordinates, where the sheet's corner is 0, 0.
void CCVPageSketch::VFillFrontCoverTint(HDC hdc) {
  const int W = m_rcSheet.right - m_rcSheet.left, H = m_rcSheet.bottom - m_rcSheet.top;
  GdiObject brush(CreateSolidBrush(kCoverColour));
  RECT r{0, 0, W, H};
  FillRect(hdc, &r, (HBRUSH)brush.get());
}

void CCVPageSketch::VFillFeederCoverTint(HDC hdc) {
  const int W = m_rcSheet.right - m_rcSheet.left, H = m_rcSheet.bottom - m_rcSheet.top;
  // With a front cover as well, the feeder colour starts one offset further in and leaves a margin
  // of cover colour. The blend puts the bitmap's corner at L + 8, T + 6, so a fill from 8, 6 lands
  // at L + 16, T + 12, where the feeder outline begins.
  const int ox = m_bFrontCover ? m_nShadowX2 : 0, oy = m_bFrontCover ? m_nShadowY2 : 0;
  GdiObject brush(CreateSolidBrush(kFeederCoverColour));
  Selection sb(hdc, brush.get());
  Selection sp(hdc, GetStockObject(NULL_PEN));
  if (m_nBooklet == 2)
    Rectangle(hdc, ox, oy, W - ox, H + oy);
  else
    Rectangle(hdc, ox, oy, W + ox, H + oy);
}

void CCVPageSketch::VBlendFrontCovers(HDC hdc) {
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  const int W = R - L, H = B - T;
  const int S = m_nBooklet == 2 ? -1 : 1;
  // The side on which the covers stick out follows the sign that VComputeShadowOffsets gave the
  // horizontal offset.
  const int sideX = m_nPageOrder / 2 == 0 ? R : L;
  const int X1 = m_nShadowX1, Y1 = m_nShadowY1;
  const int ox = m_bFrontCover ? m_nShadowX2 : 0, oy = m_bFrontCover ? m_nShadowY2 : 0;
  // 1. the sheet takes the cover colour; its black contents stay black
  BitBlt(m_hdcMem, L + S * X1, T + Y1, W, H, hdc, 0, 0, SRCAND);
  // The brushes are declared before the selections, so they are destroyed after the selections
  // have put the old objects back; GDI cannot delete a selected brush.
  GdiObject cover(CreateSolidBrush(kCoverColour));
  GdiObject feeder(CreateSolidBrush(kFeederCoverColour));
  Selection sp(m_hdcMem, GetStockObject(NULL_PEN));
  Selection sb(m_hdcMem, cover.get());
  // 2. the strips the cover shows past the sheet
  if (m_bFrontCover) {
    // With offsets 8 and 6 and S = 1, the bottom strip runs from L + 8 to R + 8 below B, and the
    // side strip from T + 6 to B + 6 beyond R.
    SelectObject(m_hdcMem, cover.get());
    Rectangle(m_hdcMem, L + S * X1, B, R + S * X1, B + Y1);
    Rectangle(m_hdcMem, sideX, T + Y1, sideX + S * X1, B + Y1);
  }
  // Painted after the front cover's strips because the feeder cover lies nearest to the viewer and
  // must overlap them.
  if (m_bFrontCoverFeeder) {
    SelectObject(m_hdcMem, feeder.get());
    Rectangle(m_hdcMem, L + S * (X1 + ox), B, R + S * (X1 + ox), B + Y1 + oy);
    Rectangle(m_hdcMem, sideX, T + Y1 + oy, sideX + S * (X1 + ox), B + Y1 + oy);
  }
  // 3. outlines
  SelectObject(m_hdcMem, GetStockObject(HOLLOW_BRUSH));
  SelectObject(m_hdcMem, GetStockObject(BLACK_PEN));
  // The hollow brush keeps the blended contents visible inside the outline.
  if (m_bFrontCover) Rectangle(m_hdcMem, L + S * X1, T + Y1, R + S * X1, B + Y1);
  if (m_bFrontCoverFeeder) Rectangle(m_hdcMem, L + S * (X1 + ox), T + Y1 + oy, R + S * (X1 + ox), B + Y1 + oy);
}

void CCVPageSketch::VDrawFrontCovers() {
  const int W = m_rcSheet.right - m_rcSheet.left, H = m_rcSheet.bottom - m_rcSheet.top;
  MemoryDC tint(m_hdcMem);
  // Created from m_hdcMem because a fresh memory DC holds a monochrome bitmap, and a bitmap made
  // compatible with it would lose the tints. The size is held to at least 1 for an empty sheet.
  GdiObject bitmap(CreateCompatibleBitmap(m_hdcMem, std::max(W, 1), std::max(H, 1)));
  if (!tint || !bitmap) return;
  Selection sel(tint.get(), bitmap.get());
  // The order matters: the feeder tint is laid over the cover tint and leaves part of it showing.
  if (m_bFrontCover) VFillFrontCoverTint(tint.get());
  if (m_bFrontCoverFeeder) VFillFeederCoverTint(tint.get());
  if (m_bFrontCover || m_bFrontCoverFeeder) VBlendFrontCovers(tint.get());
}

// ------------------------------------------------------------ poster

void CCVPageSketch::VDrawPosterTiles() {
  // Values 0 to 3 give grids of 2 to 5 tiles per side; the bound also protects xs and ys, which
  // hold at most six grid lines.
  if (m_nPosterTiles < 0 || m_nPosterTiles > 3) return;
  const int n = m_nPosterTiles + 2;
  const int AL = m_rcPage.left, AT = m_rcPage.top, AR = m_rcPage.right, AB = m_rcPage.bottom;
  const int W = AR - AL, H = AB - AT;
  int xs[6], ys[6];
  for (int k = 0; k <= n; ++k) {
    // Multiplying before dividing spreads the rounding: 100 pixels in three columns give lines at
    // 0, 33, 66 and 100.
    xs[k] = k == n ? AR : AL + k * W / n;
    ys[k] = k == n ? AB : AT + k * H / n;
  }
  HDC dc = m_hdcMem;
  GdiObject blackPen(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
  GdiObject whitePen(CreatePen(PS_SOLID, 4, CrMapColor(255, 255, 255)));
  GdiObject shadowPen(CreatePen(PS_SOLID, 4, CrMapColor(113, 113, 113)));
  GdiObject barBrush(CreateSolidBrush(CrMapColor(128, 128, 128)));
  HGDIOBJ entryPen = GetCurrentObject(dc, OBJ_PEN);
  HGDIOBJ entryBrush = GetCurrentObject(dc, OBJ_BRUSH);
  // 1. grid bars: outlined with what was selected, then filled gray
  auto bar = [&](int l, int t, int r, int b) {
    SelectObject(dc, entryPen);
    SelectObject(dc, entryBrush);
    Rectangle(dc, l, t, r, b);
    RECT fill{l, t, r, b};
    FillRect(dc, &fill, (HBRUSH)barBrush.get());
  };
  for (int k = 1; k < n; ++k) bar(xs[k] - 1, AT, xs[k] + 1, AB);
  for (int k = 1; k < n; ++k) bar(AL, ys[k] - 1, AR, ys[k] + 1);
  // 2. tiles
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // Inner edges step back one pixel to leave the two-pixel bar free. With a line at 33, the
      // bar fills columns 32 and 33, the left tile ends at 31 and the right one starts at 34.
      const int l = xs[c] + (c > 0 ? 1 : 0), t = ys[r] + (r > 0 ? 1 : 0);
      const int rr = xs[c + 1] - (c < n - 1 ? 1 : 0), b = ys[r + 1] - (r < n - 1 ? 1 : 0);
      SelectObject(dc, blackPen.get());
      // The flags are stored row by row with n as the stride, so the same index means another tile
      // once the grid size changes. Set tiles let the page show through; the others are filled
      // light gray.
      if (m_abTiles[r * n + c]) {
        SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
        Rectangle(dc, l, t, rr, b);
        // the inner white frame, with the grid's small irregularities
        int fl = l + 3, ft = t + 3, fr = xs[c + 1] - 3, fb = ys[r + 1] - 3;
        if (n == 2 && r == 1 && c == 1) fr = AR - 2;
        if (n == 3 && r == 1 && c == 2) fb = ys[2] - 4;
        if (n == 4 && r == 0 && (c == 1 || c == 2)) {
          ft = AT + 4;
          fb = ys[1] - 4;
        }
        if (n == 4 && r == 0 && c == 3) ft = AT + 4;
        if (n == 4 && r == 1 && c == 2) fb = ys[2] - 4;
        if (n == 5 && r == 0) ft = AT + 4;
        if (n == 5 && c == 0) fl = AL + 4;
        SelectObject(dc, whitePen.get());
        Rectangle(dc, fl, ft, fr, fb);
      } else {
        SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
        Rectangle(dc, l, t, rr, b);
      }
    }
  }
  // 3. shadow along the bottom and the right
  SelectObject(dc, shadowPen.get());
  // The pen is four pixels wide and centred two past the edge, so the shadow stays just outside
  // the page.
  Line(dc, AL + 1, AB + 2, AR, AB + 2);
  Line(dc, AR + 2, AT + 2, AR + 2, AB + 2);
  // The local pens and brushes are deleted on return, so none may still be selected.
  SelectObject(dc, entryPen);
  SelectObject(dc, entryBrush);
}
