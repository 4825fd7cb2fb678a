// The large-format picture: the page hanging from a paper roll (or lying on a
// cut sheet), sized by the page width within the job width range, turned as
// the printer would turn it to save paper, with veils, cutter and clip marks;
// and the margins picture of the layout-and-margins dialog.
#include <algorithm>
#include <cmath>

#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/sketch/sketchgdi.h"

using cvx::sketch::GdiObject;
using cvx::sketch::Line;
using cvx::sketch::MemoryDC;
using cvx::sketch::Selection;

namespace {

// The one page language the turning rules treat apart: VApplySaveRollRules and VDrawRoll do not
// turn its landscape pages, and several trims below branch on it.
constexpr int kPdlPostScript = 3;

// The right and bottom edges are exclusive, so no 1 is added. An inverted rectangle gives a
// negative size, which callers test for where it matters.
int RollWidthOf(const RECT& r) { return r.right - r.left; }
int RollHeightOf(const RECT& r) { return r.bottom - r.top; }

// Pixels per inch of page width between the narrowest and the widest page;
// 0 when the range is empty.
float RollSlope(int maxExtent, double minWidth, double maxWidth) {
  // Negating the comparison also rejects a NaN range. With the default range of 8.5 to 42 inches
  // and an extent of 90 the slope is 40 / 33.5, about 1.19 pixels per inch.
  double range = maxWidth - minWidth;
  if (!(range > 0.0) || !std::isfinite(range)) return 0.0f;
  return (float)((maxExtent - 50) / range);
}

// Pixels of a drawn length; a page many times the widest job width is still
// drawn at most this long (its memory bitmap has the sheet's size).
constexpr double kMaxDrawnPixels = 1024.0;

// Clamping comes before the cast because converting a double outside the int range is undefined.
// NaN and infinity give 0, and the fraction is dropped toward zero.
int TruncatePixels(double v) {
  if (!std::isfinite(v)) return 0;
  return (int)std::clamp(v, -kMaxDrawnPixels, kMaxDrawnPixels);
}

}  // namespace

// Takes a and b in tenths of a millimetre (254 to the inch), applies the percent scale and
// rewrites only the right and bottom of pRect. At 100 percent and the default range, 2159 by 2794
// is 8.5 by 11 inches and becomes 50 by 52 pixels. Both sides use the page-width scale, so the
// picture compresses proportions instead of keeping them.
void CCVPageSketch::VFitLargeFormatRect(RECT* pRect, int a, int b) {
  const float w = std::max(a, 0) / 254.0f, h = std::max(b, 0) / 254.0f;
  const float W = m_nScale * w / 100.0f, H = m_nScale * h / 100.0f;
  m_nMaxExtent = H > 20400.0f ? 70 : 90;
  // Tests the scaled second side in inches, before any landscape exchange. VDrawRoll reads the
  // result later to decide whether a portrait page may be turned.
  m_bFitsAcrossRoll = H <= m_dRollWidth;
  const float k = RollSlope(m_nMaxExtent, m_dMinPageWidth, m_dMaxPageWidth);
  // The narrowest job width maps to 50 pixels and smaller sizes go below that. With a steep slope
  // the result could turn negative, so it is held at 0 to keep the rectangle from inverting.
  auto pixels = [&](float X) { return std::max(0, TruncatePixels(50.0f + k * (X - (float)m_dMinPageWidth))); };
  int width = pixels(W), height = pixels(H);
  // The exchange follows the pixel computation, so a landscape sheet has the same two lengths as
  // the portrait one, laid the other way.
  if (!BShownPortrait()) std::swap(width, height);
  *pRect = RECT{pRect->left, pRect->top, pRect->left + width, pRect->top + height};
}

// Puts the roll on the same scale as the pages, so m_nDrawnExtent can be compared directly with
// sheet sides in pixels. m_nMaxExtent must be set first. With the defaults a 42-inch roll gives 90
// and a 24-inch roll 68.
void CCVPageSketch::VComputeDrawnExtent() {
  const float k = RollSlope(m_nMaxExtent, m_dMinPageWidth, m_dMaxPageWidth);
  m_nDrawnExtent = TruncatePixels(50.0f + k * (float)(m_dRollWidth - m_dMinPageWidth));
}

// Decides the quarter turn from pixel sizes, so m_rcSheet and m_nDrawnExtent must be current. A
// portrait sheet turns if autorotate is on and its height is less than the roll's extent; a
// landscape sheet turns if it is wider than the roll, except for PostScript. The flag is only set
// here, never cleared, and the trimming that follows depends on it.
void CCVPageSketch::VApplySaveRollRules() {
  if (!m_bSaveRollPaper) return;
  const int sheetW = RollWidthOf(m_rcSheet), sheetH = RollHeightOf(m_rcSheet);
  if (m_bAutorotate && BShownPortrait() && m_nDrawnExtent > sheetH) m_bRotate90 = TRUE;
  if (!BShownPortrait() && m_nDrawnExtent < sheetW && m_nPdl != kPdlPostScript) m_bRotate90 = TRUE;
  VAdjustRollSheet();
}

// Trims m_rcSheet in place by multiples of the cell gap, so a second call on the same rectangle
// trims it again. The side trimmed depends on the turn, the orientation, the page language and the
// N-up code. Codes are not page counts: 2 means two pages, but 4 means six. Fractions are cut off,
// so a gap of 3 takes 3 pixels for 1.25 gaps.
void CCVPageSketch::VAdjustRollSheet() {
  const int g = m_nCellGap;
  RECT& s = m_rcSheet;
  const bool turned = m_bRotate90 != FALSE;
  if (BShownPortrait()) {
    if (!turned) s.top += g;
    else if (m_nNUpCode == 2) s.right -= 4 * g;
    else if (m_nNUpCode == 4) s.right -= 2 * g;
    else s.right -= (int)(1.25 * g);
  } else if ((m_nPdl == 4 || m_nPdl == 6) && m_nNUpCode == 2) {
    if (turned) s.right -= g;
    else s.top += 4 * g;
  } else if (!turned) {
    if (m_nPdl == 4 || m_nPdl == 5 || m_nPdl == 6) s.top += g;
    else s.right -= 2 * g;
  } else {
    s.right -= g;
  }
}

// Paints the white sheet with its outline into the memory bitmap, inset on one edge at most. It
// works on a copy, so m_rcSheet stays as it was. The edge moved is the left or the bottom one,
// whereas VAdjustRollSheet moves the right or the top.
void CCVPageSketch::VDrawSaveRollSheet() {
  const int g = m_nCellGap;
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  const bool turned = m_bRotate90 != FALSE, ps = m_nPdl == kPdlPostScript;
  RECT r{L, T, R, B};
  if (m_nNUpCode == 2 && !BShownPortrait()) {
    r = (turned || ps) ? RECT{L + g, T, R, B} : RECT{L, T, R, B - 4 * g};
  } else if (m_nNUpCode == 4 && !BShownPortrait()) {
    r = turned ? RECT{L + g, T, R, B} : ps ? RECT{L, T, R, B} : RECT{L, T, R, B - 2 * g};
  } else if (BShownPortrait() && !turned) {
    r = RECT{L, T, R, B - g};
  } else if (BShownPortrait()) {
    // With a gap of 4, a turned portrait sheet starts 14 pixels further right for two pages, 4 for
    // six pages and 2 for the other layouts.
    int left = m_nNUpCode == 2 ? L + (int)(3.5 * g) : m_nNUpCode == 4 ? L + g : L + (int)(0.5 * g);
    r = RECT{left, T, R, B};
  } else {
    r = (turned || ps) ? RECT{L + (int)(0.5 * g), T, R, B} : RECT{L, T, R, B - g};
  }
  Selection brush(m_hdcMem, GetStockObject(WHITE_BRUSH));
  // The pen is declared before its selection, so the selection object is destroyed first. GDI does
  // not delete a pen that is still selected into a device context.
  GdiObject pen(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
  Selection sp(m_hdcMem, pen.get());
  Rectangle(m_hdcMem, r.left, r.top, r.right, r.bottom);
}

// Standard and oversize margins (kinds 0 and 1) get insets, and only on large format with margins
// printed. All other cases write zeros, which clears values left by an earlier state.
void CCVPageSketch::VSetMarginInsets() {
  if (m_bLargeFormat && m_bPrintWithMargins && (m_nMarginKind == 0 || m_nMarginKind == 1)) {
    m_nMarginInsetX = 1;
    m_nMarginInsetStep = 1;
    m_nMarginInsetY = 2;
  } else {
    m_nMarginInsetX = m_nMarginInsetStep = m_nMarginInsetY = 0;
  }
}

// The dotted style works only with a pen one pixel wide, and the hollow brush leaves the page
// contents visible inside. A cell of 50 by 52 gets an outline 44 by 38.
void CCVPageSketch::VDrawClipOutline() {
  GdiObject dotted(CreatePen(PS_DOT, 1, CrMapColor(0, 0, 0)));
  Selection sp(m_hdcMem, dotted.get());
  Selection sb(m_hdcMem, GetStockObject(HOLLOW_BRUSH));
  Rectangle(m_hdcMem, m_rcCell.left + 3, m_rcCell.top + 7, m_rcCell.right - 3, m_rcCell.bottom - 7);
}

// Only a turned page shifts its contents, and only sideways. Both pointers are written
// unconditionally and must be valid.
void CCVPageSketch::VGetContentInset(int* pdx, int* pdy) const {
  *pdx = m_bRotate90 ? m_nPageInset : 0;
  *pdy = 0;
}

// Uses another scale than VComputeDrawnExtent: the real roll width is 130 pixels and the job's
// roll width a proportion of it, so 24 of 42 inches gives 74. A real width of zero or less falls
// back to 130. In a client area of 150 by 150 at the origin, an extent of 130 puts the roll at
// left 25, top 12, right 140, bottom 149.
void CCVPageSketch::VComputeSheetFeed() {
  m_nMaxExtent = 130;
  m_nDrawnExtent = m_dRollRealWidth > 0.0 ? TruncatePixels(130.0 * m_dRollWidth / m_dRollRealWidth) : 130;
  const int cw = RollWidthOf(m_rcClient), ch = RollHeightOf(m_rcClient);
  const int left = m_rcClient.left + (cw - m_nDrawnExtent) / 2, top = m_rcClient.top + 12;
  const int bottom = top + ch - 25;
  m_rcRoll = RECT{left + 15, top, left + m_nDrawnExtent, bottom + 12};
}

// ------------------------------------------------------------ the roll

void CCVPageSketch::VShadeRect(HDC hdc, int l, int t, int r, int b) {
  // Callers compute these edges from page sizes and offsets, so an empty or inverted rectangle can
  // occur and is skipped before a bitmap is made for it.
  if (r <= l || b <= t) return;
  MemoryDC veil(hdc);
  GdiObject bitmap(CreateCompatibleBitmap(hdc, r - l, b - t));
  if (!veil || !bitmap) return;
  Selection sel(veil.get(), bitmap.get());
  GdiObject brush(CreateSolidBrush(CrBackground()));
  RECT all{0, 0, r - l, b - t};
  FillRect(veil.get(), &all, (HBRUSH)brush.get());
  // A constant alpha of 160 out of 255 mixes in about 63 percent of the background colour. Where
  // two veils overlap, the second acts on the result of the first and the area fades further.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 160, 0};
  AlphaBlend(hdc, l, t, r - l, b - t, veil.get(), 0, 0, r - l, b - t, blend);
}

// Needs m_rcRoll and m_rcClient to be set. The paper is drawn first and the roll over it, so the
// body covers the paper's upper end; the left end, its core and the spindle follow in that order,
// each covering part of the one before.
void CCVPageSketch::VDrawRollBody(HDC hdc) {
  const RECT& roll = m_rcRoll;
  const int ctop = m_rcClient.top;
  GdiObject gray(CreatePen(PS_SOLID, 1, RGB(128, 128, 128)));
  GdiObject core(CreateSolidBrush(RGB(192, 192, 192)));
  GdiObject cap(CreateSolidBrush(RGB(90, 90, 90)));
  GdiObject white(CreateSolidBrush(RGB(255, 255, 255)));
  Selection sp(hdc, gray.get());
  Selection sb(hdc, GetStockObject(HOLLOW_BRUSH));
  const int endW = m_nRollEndWidth, endH = m_nRollEndHeight;
  // the hanging paper, white inside its gray edges
  RECT paper{roll.left + 1, roll.top + 1, roll.right, roll.bottom - 1};
  FillRect(hdc, &paper, (HBRUSH)white.get());
  Line(hdc, roll.left, roll.top, roll.left, roll.bottom);
  Line(hdc, roll.right, roll.top, roll.right, roll.bottom);
  Line(hdc, roll.left, roll.bottom - 1, roll.right, roll.bottom - 1);
  // the roll: its body, the left end with its core and spindle, the right end
  RECT body{roll.left - endW / 2, ctop, roll.right - 5, ctop + endH};
  FillRect(hdc, &body, (HBRUSH)white.get());
  Line(hdc, roll.left - endW / 2, ctop, roll.right - 5, ctop);
  Line(hdc, roll.left - endW / 2, ctop + endH, roll.right - 5, ctop + endH);
  SetArcDirection(hdc, AD_CLOCKWISE);
  // Runs clockwise from the top middle to the bottom middle of the ellipse, which leaves just the
  // right half. The direction is then put back to counter-clockwise, the GDI default.
  Arc(hdc, roll.right - 10, ctop, roll.right, ctop + endH, roll.right - 5, ctop, roll.right - 5, ctop + endH);
  SetArcDirection(hdc, AD_COUNTERCLOCKWISE);
  {
    Selection sw(hdc, white.get());
    Ellipse(hdc, roll.left - endW, ctop, roll.left, ctop + endH);
  }
  const int cx = roll.left - endW / 2, cy = ctop + endH / 2;
  {
    Selection sc(hdc, core.get());
    Ellipse(hdc, cx - 5, cy - 6, cx + 5, cy + 6);
  }
  {
    Selection sc(hdc, cap.get());
    Rectangle(hdc, cx - 1 - m_nRollEdge, cy - 1, cx + 1, cy + 1);
    Ellipse(hdc, cx - 4 - m_nRollEdge, cy - 2, cx - m_nRollEdge, cy + 2);
  }
}

// Draws a black ramp 25 pixels deep. xFrom and xTo serve only to give the strip's length: with a
// horizontal ramp that length becomes the height, and the strip starts at (xFrom, yFrom).
void CCVPageSketch::VDrawFadeStrip(HDC hdc, int xFrom, int yFrom, int xTo, BOOL bHorizontalRamp, BOOL bDownwards) {
  const int length = xTo - xFrom;
  if (length <= 0) return;
  const int w = bHorizontalRamp ? 25 : length, h = bHorizontalRamp ? length : 25;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the bitmap top-down, so row 0 of the loop below is the top row on
  // screen.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiObject dib(CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  MemoryDC strip(hdc);
  if (!dib || !bits || !strip) return;
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int pos = bHorizontalRamp ? x : y;
      // Position 0 is opaque and 24 clear, or the reverse for a strip that darkens towards its
      // foot. At position 12 the falling ramp gives 255 - 127 = 128.
      int alpha = bDownwards || bHorizontalRamp ? 255 - pos * 255 / 24 : pos * 255 / 24;
      px[(size_t)y * w + x] = (DWORD)std::clamp(alpha, 0, 255) << 24;  // black, premultiplied
    }
  Selection sel(strip.get(), dib.get());
  // The constant 191 scales the per-pixel alpha, so even the opaque end darkens the paper by only
  // about three quarters.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 191, AC_SRC_ALPHA};
  // An upward strip is placed 25 pixels above yFrom, so its darkest row lies just above yFrom.
  const int x = bHorizontalRamp ? xFrom : xFrom, y = bHorizontalRamp ? yFrom : (bDownwards ? yFrom : yFrom - 25);
  AlphaBlend(hdc, x, y, w, h, strip.get(), 0, 0, w, h, blend);
}

// Picks the sheet side to compare with the roll's width (tested) and adds a fade where the other
// side is longer than the visible paper. It reads m_bRotate90 as it stands at the call. The result
// is TRUE in every case.
BOOL CCVPageSketch::BDrawRollShading(HDC hdc) {
  const RECT& s = m_rcSheet;
  const int rollH = RollHeightOf(m_rcRoll);
  const int sheetW = RollWidthOf(s), sheetH = RollHeightOf(s);
  const bool turned = m_bRotate90 != FALSE;
  int tested;
  if (BShownPortrait() && !turned) {
    tested = sheetW;
    if (rollH < sheetH) {
      // Without paper saving the strip ends 35 pixels above the roll's foot, so it covers the rows
      // from 60 to 36 above it.
      int d = m_bSaveRollPaper ? (s.bottom - 800) / 27 : -35;
      VDrawFadeStrip(hdc, s.left + 1, m_rcRoll.bottom + d, s.right - 1, FALSE, FALSE);
    }
  } else if (BShownPortrait()) {
    tested = sheetH;
    if (rollH < sheetW) VDrawFadeStrip(hdc, sheetW - rollH, s.top + 1, sheetW, TRUE, FALSE);
  } else if (turned) {
    tested = sheetW;
    if (rollH < sheetH) VDrawFadeStrip(hdc, s.left + 1, s.bottom - rollH, s.right - 1, FALSE, TRUE);
  } else {
    tested = sheetH;
    if (rollH < sheetW) VDrawFadeStrip(hdc, sheetW - rollH, s.top + 1, sheetW, TRUE, FALSE);
  }
  const int rollW = RollWidthOf(m_rcRoll);
  // A sheet narrower than the roll, or less than 5 pixels wider, gets a small dark corner where
  // its left edge meets the roll. With a roll of 68 and a sheet of 70 both this and the gradient
  // below are drawn.
  if (tested < rollW + 5) {
    const int x = m_rcRoll.right - tested;
    GdiObject dark(CreateSolidBrush(RGB(75, 75, 75)));
    Selection sb(hdc, dark.get());
    Selection sp(hdc, GetStockObject(NULL_PEN));
    POINT tri[3] = {{x - 3, m_rcRoll.top}, {x + 1, m_rcRoll.top}, {x + 1, m_rcRoll.top + 3}};
    Polygon(hdc, tri, 3);
  }
  if (rollW < tested) {
    TRIVERTEX v[3] = {};
    // TRIVERTEX colours have 16 bits a channel, so the 8-bit grays are shifted up by 8.
    v[0] = {m_rcRoll.left - m_nRollEndWidth / 2 + 2, m_rcRoll.top, 75 << 8, 75 << 8, 75 << 8, 0};
    v[1] = {m_rcRoll.left + 2, m_rcRoll.top, 75 << 8, 75 << 8, 75 << 8, 0};
    v[2] = {m_rcRoll.left + 2, m_rcRoll.top + m_nRollEndHeight / 2 + 2, 192 << 8, 192 << 8, 192 << 8, 0};
    GRADIENT_TRIANGLE t{0, 1, 2};
    GradientFill(hdc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE);
  }
  return TRUE;
}

// The page leaves the printer upright, or turned a quarter where the printer
// turns it to save paper. The pages are composed upright in the memory
// bitmap; the copy takes that bitmap laid a quarter turn back
// (counter-clockwise) and turns it a quarter clockwise to stand it up again,
// or half a turn to leave a turned page lying on its side. A cut sheet is
// placed like the roll's paper: against its own right edge.
void CCVPageSketch::VCopyOntoRoll(HDC hdc) {
  BITMAP bm{};
  GetObjectW(GetCurrentObject(m_hdcMem, OBJ_BITMAP), sizeof bm, &bm);
  const int w0 = bm.bmWidth, h0 = bm.bmHeight;
  if (w0 <= 0 || h0 <= 0) return;
  MemoryDC laid(m_hdcMem);
  // The sides are exchanged for the quarter turn. The bitmap is made compatible with m_hdcMem
  // because a new memory context holds a monochrome bitmap and would yield another one.
  GdiObject laidBitmap(CreateCompatibleBitmap(m_hdcMem, h0, w0));
  if (!laid || !laidBitmap) return;
  Selection laidSel(laid.get(), laidBitmap.get());
  // World transforms work only in advanced graphics mode, so this must precede SetWorldTransform.
  SetGraphicsMode(laid.get(), GM_ADVANCED);
  const XFORM back{0, -1, 1, 0, 0, (FLOAT)w0};  // (x, y) -> (y, w0 - x)
  SetWorldTransform(laid.get(), &back);
  BitBlt(laid.get(), 0, 0, w0, h0, m_hdcMem, 0, 0, SRCCOPY);
  ModifyWorldTransform(laid.get(), nullptr, MWT_IDENTITY);
  // The sheet goes through the same mapping, with its horizontal edges trading places so that it
  // does not invert. With w0 = 100, the sheet (10, 20, 60, 80) becomes (20, 40, 80, 90).
  const RECT sheet{m_rcSheet.top, w0 - m_rcSheet.right, m_rcSheet.bottom, w0 - m_rcSheet.left};

  const int w = h0, h = w0;  // the laid bitmap's size
  const RECT& roll = m_rcRoll;
  const RECT& c = m_rcClient;
  const bool turned = m_bRotate90 != FALSE;
  const bool pdl456 = m_nPdl == 4 || m_nPdl == 5 || m_nPdl == 6;
  const int cut = m_bRollFed ? 0 : 1;
  // The page's right edge lands on the right edge of the roll or of the cut
  // sheet, its bottom at the foot of the picture. The turn is about the
  // bitmap's centre; of an odd size the half that turns over is the larger.
  double angle = 90;
  int dx = roll.right - c.left - (h + 1) / 2, dy = c.bottom + 4 - w / 2;
  if (!turned) {
    // On a cut sheet the upright page moves one pixel left, except for landscape PostScript. On a
    // roll the shift is 0.
    if (BShownPortrait() || m_nPdl != kPdlPostScript) dx -= cut;
  } else if (BShownPortrait() || pdl456) {
    angle = 180;
    // on a roll, whose right edge is the client's less 5: roll right - 5 - w / 2
    dx = 2 * roll.right - (c.right - c.left) - (w + 1) / 2;
    dy = roll.bottom - (h + 1) / 2 - 1;
  }
  HRGN clip;
  if (m_bRollFed) {
    // The clip follows the roll's outline but extends 20 pixels left of the paper below the roll.
    // An overwide page thus stays visible there, and VDrawRollOverlay veils that part afterwards.
    POINT poly[7] = {{roll.right, roll.bottom},     {roll.left - 20, roll.bottom}, {roll.left - 20, roll.top + 26},
                     {roll.left, roll.top + 26},    {roll.left, roll.top},         {roll.right - 5, roll.top},
                     {roll.right, roll.top + 6}};
    clip = CreatePolygonRgn(poly, 7, ALTERNATE);
  } else {
    clip = CreateRectRgn(c.left + 2, c.top + 2, roll.right + 2, roll.bottom);
  }
  GdiObject region(clip);
  SelectClipRgn(hdc, clip);
  // VSetRotation is given the source but no target, so m_hdcPaint is pointed at the scratch
  // context for the call and restored after the copy.
  HDC saved = m_hdcPaint;
  m_hdcPaint = hdc;
  VSetRotation(angle, laid.get(), dx, dy);
  const int sw = RollWidthOf(sheet), sh = RollHeightOf(sheet);
  BitBlt(hdc, roll.right - sw, roll.bottom - sh, sw, sh, laid.get(), sheet.left, sheet.top, SRCCOPY);
  // Both the transform and the clip must be cleared, since the veils and cutter marks are drawn
  // next on this context in plain coordinates and partly outside the clip.
  ModifyWorldTransform(hdc, nullptr, MWT_IDENTITY);
  m_hdcPaint = saved;
  SelectClipRgn(hdc, nullptr);
}

// Veils the four margins of the page as it lies in the picture, measured from the client's bottom
// right corner; a turned page exchanges its sides and has its own margin widths. The strips
// overlap at the corners.
void CCVPageSketch::VDrawClipMarks(HDC hdc) {
  const bool turned = m_bRotate90 != FALSE;
  const int A = turned ? RollHeightOf(m_rcPage) : RollWidthOf(m_rcPage);
  const int Bh = turned ? RollWidthOf(m_rcPage) : RollHeightOf(m_rcPage);
  const int first = turned ? 13 : 10, second = turned ? 5 : 9, third = turned ? 7 : 3, fourth = turned ? 3 : 7;
  const int right = m_rcClient.right, bottom = m_rcClient.bottom;
  VShadeRect(hdc, right - A - 5, bottom - Bh - 1, right, bottom - Bh - 1 + fourth);
  VShadeRect(hdc, right - A - 5, bottom - Bh - 1, right - A - 5 + third, bottom);
  VShadeRect(hdc, right - A - 5, bottom - second, right, bottom - 1);
  VShadeRect(hdc, right - first, bottom - Bh - 1, right - 1, bottom - 1);
}

// Runs after the page copy. The gray edge is drawn last because the page and the veils may have
// covered it.
void CCVPageSketch::VDrawRollOverlay(HDC hdc) {
  VShadeRect(hdc, m_rcClient.left, m_rcRoll.top + 25, m_rcRoll.left, m_rcClient.bottom);
  if (m_bPrintWithMargins && m_nMarginKind == 2) VDrawClipMarks(hdc);
  GdiObject gray(CreatePen(PS_SOLID, 1, RGB(128, 128, 128)));
  Selection sp(hdc, gray.get());
  Line(hdc, m_rcRoll.left, m_rcRoll.bottom, m_rcRoll.left, m_rcRoll.top + 12);
}

void CCVPageSketch::VDrawBitmapStretched(HDC hdc, int nId, int x, int y, int w, int h, int sw, int sh,
                                         COLORREF crTransparent, BOOL bTransparent) {
  if (!m_hResourceModule) return;
  GdiObject bmp(LoadBitmapW(m_hResourceModule, MAKEINTRESOURCEW(nId)));
  if (!bmp) return;
  BITMAP bm{};
  GetObjectW(bmp.get(), sizeof bm, &bm);
  // A source size of zero or less stands for the whole bitmap, which is what the cutter and
  // application-window calls pass.
  if (sw <= 0) sw = bm.bmWidth;
  if (sh <= 0) sh = bm.bmHeight;
  MemoryDC src(hdc);
  if (!src) return;
  Selection sel(src.get(), bmp.get());
  if (bTransparent)
    TransparentBlt(hdc, x, y, w, h, src.get(), 0, 0, sw, sh, crTransparent);
  else
    StretchBlt(hdc, x, y, w, h, src.get(), 0, 0, sw, sh, SRCCOPY);
}

void CCVPageSketch::VDrawCutterMarks(HDC hdc) {
  if (!m_bRollFed || !m_bAutoCutter) return;
  // A copy is trimmed, so m_rcSheet keeps its value. The trims by orientation, turn and N-up code
  // shift the edges by the paper-saving gaps before the cut position is measured.
  RECT s = m_rcSheet;
  const int g = m_nCellGap;
  const bool turned = m_bRotate90 != FALSE;
  if (m_bSaveRollPaper) {
    if (m_nNUpCode == 2 && !BShownPortrait()) {
      if (!turned) {
        s.bottom -= (int)(3.75 * g);
        if (m_nPdl == kPdlPostScript) s.left += (int)(0.75 * g);
      } else {
        s.right -= g;
      }
    } else if (m_nNUpCode == 4 && !BShownPortrait()) {
      if (!turned) s.top += 2 * g;
      else s.right -= g;
    } else if (!turned) {
      s.bottom -= g;
    } else if (m_nNUpCode == 2) {
      s.right -= (int)(3.25 * g);
    } else if (m_nNUpCode == 4) {
      s.left += g;
    } else if (m_nNUpCode == 1) {
      s.right -= (int)(0.25 * g);
    } else {
      s.left += (int)(0.5 * g);
    }
  }
  const bool pdl456 = m_nPdl == 4 || m_nPdl == 5 || m_nPdl == 6;
  bool byHeight = (BShownPortrait() && !turned) || (!BShownPortrait() && turned && !pdl456) ||
                  (!BShownPortrait() && !turned && pdl456);
  // The sheet's length along the paper, at most 130 pixels, is measured up from the roll's foot:
  // with the foot at 150 and a length of 52 the cut is at 98. If that falls above the roll's top,
  // the cut is placed 50 below the top instead.
  const int E = std::min(byHeight ? RollHeightOf(s) : RollWidthOf(s), 130);
  int y = m_rcRoll.bottom - E;
  if (y < m_rcRoll.top) y = m_rcRoll.top + 50;
  RECT cutter, line;
  VGetSketchBitmapRect(IDB_SKETCH_CUTTER, &cutter);
  VGetSketchBitmapRect(IDB_SKETCH_CUT_LINE, &line);
  if (!IsRectEmpty(&cutter))
    VDrawBitmapStretched(hdc, IDB_SKETCH_CUTTER, m_rcRoll.left - cutter.right, y - 2 - cutter.bottom / 2, cutter.right,
                         cutter.bottom, 0, 0, RGB(255, 255, 255), TRUE);
  if (y > m_rcRoll.top && !IsRectEmpty(&line)) {
    // The stretched width shrinks as the bitmap or the roll's left offset grows and can reach zero
    // or less, hence the test before drawing.
    const int width = 2 * m_rcClient.right - m_rcRoll.left - line.right;
    if (width > 0)
      VDrawBitmapStretched(hdc, IDB_SKETCH_CUT_LINE, m_rcRoll.left - 5, y - 1 - line.bottom, width, line.bottom, 0,
                           0, RGB(255, 255, 255), TRUE);
  }
}

// The large-format copy to the window: the roll (or cut sheet) is composed
// in a scratch bitmap of the window, the page is copied onto it turned, and
// the whole goes to the window at once.
void CCVPageSketch::VDrawRoll() {
  const int cw = RollWidthOf(m_rcClient), ch = RollHeightOf(m_rcClient);
  // A square of the longer client side is used as the scratch area; an empty client area ends the
  // paint here.
  const int side = std::max(cw, ch);
  if (side <= 0) return;
  MemoryDC scratch(m_hdcPaint);
  GdiObject bitmap(CreateCompatibleBitmap(m_hdcPaint, side, side));
  if (!scratch || !bitmap) return;
  Selection sel(scratch.get(), bitmap.get());
  VFillBackground(scratch.get());
  HDC hdc = scratch.get();
  if (m_bRollFed) {
    // VFitLargeFormatRect may have left 70 here. The roll itself is drawn on the 90 scale, and
    // VComputeDrawnExtent reads this value.
    m_nMaxExtent = 90;
    VComputeDrawnExtent();
    const int right = m_rcClient.right - 2 - 3;
    // With the client's right edge at 150 and an extent of 90, the paper runs from 55 to 145.
    m_rcRoll = RECT{right - m_nDrawnExtent, m_rcClient.top + 25 / 2, right, m_rcClient.bottom};
    VDrawRollBody(hdc);
    BDrawRollShading(hdc);
    // turning rules at the copy
    if (m_bAutorotate && BShownPortrait() && m_bFitsAcrossRoll && m_nDrawnExtent >= RollHeightOf(m_rcSheet))
      m_bRotate90 = TRUE;
    // Unlike VApplySaveRollRules, this applies without paper saving too. It must come before
    // VCopyOntoRoll, which takes its angle from the flag: with an extent of 68, a landscape sheet
    // 80 wide is turned unless the language is PostScript.
    if (!BShownPortrait() && m_nDrawnExtent < RollWidthOf(m_rcSheet) && m_nPdl != kPdlPostScript)
      m_bRotate90 = TRUE;
  }
  VCopyOntoRoll(hdc);
  if (m_bRollFed) {
    VDrawRollOverlay(hdc);
    VDrawCutterMarks(hdc);
  }
  BitBlt(m_hdcPaint, 0, 0, cw, ch, hdc, 0, 0, SRCCOPY);
}

// ------------------------------------------------------------ margins picture

void CCVPageSketch::VDrawMarginsPicture(int nMarginSet, int nMarginSize, int nEnlargement) {
  PAINTSTRUCT ps{};
  // The application view is optional. Without its window or context the roll is still drawn and
  // only the parts for that view are skipped.
  m_hdcMarginsPaint = m_hwndMargins ? BeginPaint(m_hwndMargins, &ps) : nullptr;
  const int cw = RollWidthOf(m_rcClient), ch = RollHeightOf(m_rcClient);
  const int side = std::max(cw, ch);
  RECT image, frame;
  VGetSketchBitmapRect(IDB_SKETCH_PRINTED_IMAGE, &image);
  VGetSketchBitmapRect(IDB_SKETCH_IMAGE_FRAME, &frame);
  if (side > 0) {
    MemoryDC scratch(m_hdcPaint);
    GdiObject bitmap(CreateCompatibleBitmap(m_hdcPaint, side, side));
    if (scratch && bitmap) {
      Selection sel(scratch.get(), bitmap.get());
      VFillBackground(scratch.get());
      m_nDrawnExtent = 93;
      // Fixed geometry, independent of the job's roll width: the paper is 94 pixels wide and ends
      // 21 short of the client's right edge.
      m_rcRoll = RECT{m_rcClient.right - 5 - 93 - 17, m_rcClient.top + 12, m_rcClient.right - 5 - 16,
                      m_rcClient.bottom - 18};
      VDrawRollBody(scratch.get());
      BitBlt(m_hdcPaint, 0, 0, cw, ch, scratch.get(), 0, 0, SRCCOPY);
    }
  }
  // cutter and cut line at the top of the printed image
  const int H = RollHeightOf(image);
  // The cut starts at the image's height above the roll's foot, then moves a few pixels by margin
  // set. Set 3 lowers it by 12 for manual enlargement and 9 for automatic, while set 1 raises it
  // by 5 for size 1 and 3 otherwise.
  int yc = m_rcRoll.bottom - H;
  if (nMarginSet == 2) yc += 2;
  if (nMarginSet == 3) yc += nEnlargement == 1 ? 12 : 9;
  if (nMarginSet == 1) yc -= nMarginSize == 1 ? 5 : 3;
  RECT cutter, line;
  VGetSketchBitmapRect(IDB_SKETCH_CUTTER, &cutter);
  VGetSketchBitmapRect(IDB_SKETCH_CUT_LINE, &line);
  if (!IsRectEmpty(&cutter))
    VDrawBitmapStretched(m_hdcPaint, IDB_SKETCH_CUTTER, m_rcRoll.left - cutter.right, yc - 1, cutter.right,
                         cutter.bottom, 0, 0, RGB(255, 255, 255), TRUE);
  // The line is drawn 23 pixels narrower than its bitmap, so the width test keeps the target size
  // positive.
  if (!IsRectEmpty(&line) && line.right > 23)
    VDrawBitmapStretched(m_hdcPaint, IDB_SKETCH_CUT_LINE, m_rcRoll.left - 2, yc + 3, line.right - 23, line.bottom, 0,
                         0, RGB(255, 255, 255), TRUE);
  // the application's view
  const int fw = RollWidthOf(frame), fh = RollHeightOf(frame);
  if (m_hdcMarginsPaint) {
    VDrawBitmapStretched(m_hdcMarginsPaint, IDB_SKETCH_APP_WINDOW, 0, 0, 85, 79, 0, 0, 0, FALSE);
    // The last two members hold a width and a height, not edges: (8, 7, 120, 88) is an image of
    // 120 by 88 placed at (8, 7). Only margin set 0 depends on the size; the other sets use the
    // full 146 by 106.
    RECT app{0, 0, 146, 106};
    if (nMarginSet == 0 && nMarginSize == 0) app = RECT{8, 7, 120, 88};
    if (nMarginSet == 0 && nMarginSize == 1) app = RECT{12, 10, 108, 78};
    if (nMarginSet == 0 && nMarginSize == 2) app = RECT{6, 6, 126, 92};
    if (fw > 0 && fh > 0)
      VDrawBitmapStretched(m_hdcMarginsPaint, IDB_SKETCH_PRINTED_IMAGE, app.left, app.top, app.right, app.bottom, fw,
                           fh, 0, FALSE);
  }
  // the printed image on the roll, turned half a turn
  struct Placement {
    int x, y, w, h;
  };
  Placement p{58, 102, 142, 114};
  switch (nMarginSet) {
    case 0:
      p = nMarginSize == 1 ? Placement{75, 117, 108, 78} : nMarginSize == 2 ? Placement{70, 112, 126, 93}
                                                                           : Placement{72, 114, 120, 88};
      break;
    case 1:
      p = nMarginSize == 1 ? Placement{72, 114, 125, 94} : nMarginSize == 2 ? Placement{69, 112, 129, 96}
                                                                           : Placement{72, 114, 122, 90};
      break;
    case 2: p = Placement{66, 108, 132, 102}; break;
    default: p = nEnlargement == 1 ? Placement{60, 102, 134, 110} : Placement{58, 102, 142, 114}; break;
  }
  if (fw > 0 && fh > 0 && m_hResourceModule) {
    GdiObject bmp(LoadBitmapW(m_hResourceModule, MAKEINTRESOURCEW(IDB_SKETCH_PRINTED_IMAGE)));
    MemoryDC src(m_hdcPaint);
    if (bmp && src) {
      Selection sel(src.get(), bmp.get());
      // The placements chosen above are coordinates under this half turn, not final window
      // positions. The transform is reset afterwards because the veils below use plain window
      // coordinates.
      VSetRotation(180, src.get(), 90, 134);
      StretchBlt(m_hdcPaint, p.x, p.y, p.w, p.h, src.get(), 0, 0, fw, fh, SRCCOPY);
      VResetRotation(src.get());
      ModifyWorldTransform(m_hdcPaint, nullptr, MWT_IDENTITY);
    }
  }
  // veils around a clipped or borderless image
  if (nMarginSet == 2 || nMarginSet == 3) {
    const int RB = m_rcRoll.bottom;
    // These are pixel corrections for the margin size, for manual enlargement and for automatic
    // enlargement; the last two apply to set 3 only. For set 2 and size 0 all are 0, so the left
    // veil spans x 62 to 71, the right one 132 to 140, and the top one lies 10 to 18 below the
    // image's top.
    const double pp = nMarginSize == 2 ? 1 : nMarginSize == 1 ? -3 : 0;
    const double q = nMarginSet == 3 && nEnlargement == 1 ? 2 : 0;
    const double r = nMarginSet == 3 && nEnlargement == 0 ? 1 : 0;
    auto t = [](double v) { return (int)v; };
    VShadeRect(m_hdcPaint, t(3 * q + 3 * r + 62), t(RB - H + q + 10 - 2 * r), t(71 - pp + 2 * q + 2 * r),
               t(RB - 2 + 2.5 * q + 5 * r));
    VShadeRect(m_hdcPaint, t(pp + 132 + 3.5 * q + 8 * r), t(RB - H + 10), t(140 + 2.5 * q + 8 * r),
               t(RB - 2 + 2.5 * q + 8 * r));
    VShadeRect(m_hdcPaint, t(71 - pp + 2 * q + 2 * r), t(RB - H + q + 10 - r), t(pp + 132 + 4 * q + 8 * r),
               t(RB - H + 18 - pp + q - r));
    VShadeRect(m_hdcPaint, t(pp + 69), t(RB + pp - 8 + 2.5 * q + 5 * r), t(132 + 4 * q + 8 * r),
               t(RB - 2 + 2.5 * q + 7 * r));
  }
  if (m_hdcMarginsPaint) EndPaint(m_hwndMargins, &ps);
  m_hdcMarginsPaint = nullptr;
}

// Both sketch buttons must exist, even though only one is shown. The window is selected before
// BeginPaint uses m_hwndShown, and the client rectangle is read before the picture, which takes
// its positions from it. Without a paint context nothing is drawn.
void CCVPageSketch::VPaintMargins(int nMarginSet, int nMarginSize, int nEnlargement) {
  if (!IsWindow(m_hwndPortrait) || !IsWindow(m_hwndLandscape)) return;
  VSelectWindow();
  VComputeSheetRect();
  PAINTSTRUCT ps{};
  m_hdcPaint = BeginPaint(m_hwndShown, &ps);
  if (!m_hdcPaint) return;
  GetClientRect(m_hwndShown, &m_rcClient);
  VComputeShadowOffsets();
  VDrawMarginsPicture(nMarginSet, nMarginSize, nEnlargement);
  EndPaint(m_hwndShown, &ps);
  // The context is invalid after EndPaint, so the member is cleared and does not outlive the
  // paint.
  m_hdcPaint = nullptr;
}
