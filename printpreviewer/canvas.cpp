// The page canvas: sheets side by side in a grid at a zoom given in dots per
// inch of paper, its scroll bars, page stepping, status texts and rulers,
// and the sheet geometry, outlines and binding marks the sheet drawing uses.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "printpreviewer/viewerwindows.h"

namespace cvx::preview {

namespace {

// The cast of a NaN or of a value outside the range of int is undefined, so NaN becomes 0 and
// anything else is clamped first. The fraction is dropped towards zero.
int CanvasTrunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Multiplies before dividing, in 64 bits, so the product of two ints cannot overflow; the quotient
// is cut towards zero and clamped to int. A zero divisor answers 0. Scaling a 5100 pixel sheet at
// 600 dpi to a zoom of 96 gives 96 * 5100 / 600 = 816.
int MulDivTrunc(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  return static_cast<int>(std::clamp<int64_t>(a * b / c, INT32_MIN, INT32_MAX));
}

// SendMessageW returns only after the bar has handled the text, so a temporary string, as
// ViewerString answers it, lives long enough.
void SetStatusText(HWND bar, int part, const std::u16string& text) {
  if (bar) SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

// ------------------------------------------------------------ sheet geometry

void VComputeCellGrid(CVDRAWCONTEXT* dc, const RECT& m, int kind, int n, int pageWidth, int pageHeight,
                      int orientation) {
  // The grid is rebuilt from scratch on each call. Margins and gaps are in page pixels because
  // they are scaled by zoomDen, which VFillDrawContext sets to the preview resolution.
  CVCELLGRID& g = dc->grid;
  const int q = dc->zoomDen;
  g = CVCELLGRID{};
  g.sheetWidth = pageWidth;
  g.sheetHeight = pageHeight;
  g.columns = g.rows = 1;
  g.marginX = q * std::max(m.left, m.right) / 400;
  g.marginY = q * std::max(m.top, m.bottom) / 400;
  g.gapX = g.gapY = q / 4;
  int pw = pageWidth, ph = pageHeight;
  // Two pages share a sheet turned by a quarter: a portrait page gives two columns, any other two
  // rows, with no gap between them. An 850 x 1100 page thus gets a sheet of 1100 x 850 with cells
  // of 550 x 850 before the fit below.
  if (kind == 3) {
    g.rows = 2;
    g.gapX = g.gapY = 0;
    if (pw < ph) {
      g.rows = 1;
      g.columns = 2;
    }
    g.sheetWidth = pageHeight;
    g.sheetHeight = pageWidth;
  } else if (kind == 1) {
    const bool turned = n == 2 || n == 6;
    const bool landscape = ph < pw;
    if (orientation == 1) {
      if ((turned && !landscape) || (!turned && landscape)) {
        g.sheetWidth = pageHeight;
        g.sheetHeight = pageWidth;
        if (landscape) std::swap(pw, ph);
      }
    } else if ((turned && landscape) || (!turned && !landscape)) {
      g.sheetWidth = pageHeight;
      g.sheetHeight = pageWidth;
      if (turned && !landscape) std::swap(pw, ph);
    }
  }
  // Only kind 2 keeps the margins asked for; for the others the cells may use the whole sheet
  // until the centring below sets the final margins.
  if (kind != 2) g.marginX = g.marginY = 0;
  g.cellWidth = (g.sheetWidth - 2 * g.marginX - (g.columns - 1) * g.gapX) / g.columns;
  g.cellHeight = (g.sheetHeight - 2 * g.marginY - (g.rows - 1) * g.gapY) / g.rows;
  // Shrinks one side of the cell so that it keeps the page's proportions. The ratios are compared
  // by cross-multiplying in 64 bits, which avoids rounding and overflow. With the 850 x 1100 page
  // and the 550 x 850 cell, 1100 * 550 is less than 850 * 850, so the width decides and the height
  // becomes 1100 * 550 / 850 = 711.
  if (static_cast<int64_t>(ph) * g.cellWidth < static_cast<int64_t>(pw) * g.cellHeight)
    g.cellHeight = pw ? MulDivTrunc(ph, g.cellWidth, pw) : 0;
  else
    g.cellWidth = ph ? MulDivTrunc(pw, g.cellHeight, ph) : 0;
  // The final margins centre the block of cells, so they replace the requested ones. In the same
  // example marginX is 0 and marginY is (850 - 711) / 2 = 69.
  g.marginX = (g.sheetWidth - g.columns * g.cellWidth - (g.columns - 1) * g.gapX) / 2;
  g.marginY = (g.sheetHeight - g.rows * g.cellHeight - (g.rows - 1) * g.gapY) / 2;
}

// Draws the right and bottom edges of a box as one bent line, which gives a sheet its shadow. It
// starts one pixel below the top and ends short of the left edge, so the shadow looks offset. The
// old pen is selected back before the deletion because a pen still selected into a device context
// must not be deleted.
void VDrawLine(HDC hdc, int x, int y, int width, int height) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x55, 0x55, 0x55));
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, x + width, y + 1, nullptr);
  LineTo(hdc, x + width, y + height);
  LineTo(hdc, x + 1, y + height);
  SelectObject(hdc, old);
  DeleteObject(pen);
}

// Rectangle leaves out its right and bottom coordinates, so the first shadow line falls just
// outside the outline. Wider sheets get a thicker shadow: one line up to a width of 200, two from
// 201, three from 401. The outline and fill use the pen and brush selected in the context at the
// time.
void VDrawPageOutline(CVDRAWCONTEXT* dc, const RECT& r) {
  Rectangle(dc->hdc, r.left, r.top, r.right, r.bottom);
  const int w = r.right - r.left, h = r.bottom - r.top;
  VDrawLine(dc->hdc, r.left, r.top, w, h);
  if (w > 200) VDrawLine(dc->hdc, r.left + 1, r.top + 1, w, h);
  if (w > 400) VDrawLine(dc->hdc, r.left + 2, r.top + 2, w, h);
}

namespace {

// Draws one binding mark between a and b, which share either their y or their x: a filled hole at
// the ends and a curve joining them. The types 17 to 20 leave out the hole on the far side of the
// gap and draw only the part of the curve on this sheet's side; other types draw both holes and
// the full curve.
void VDrawMarkShapes(CVDRAWCONTEXT* dc, POINT a, POINT b, int z, int t) {
  z = std::max(z, 2);
  HDC hdc = dc->hdc;
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(GRAY_BRUSH));
  if (t != 17 && t != 19) Ellipse(hdc, a.x - z / 2, a.y - z / 2, a.x + z / 2, a.y + z / 2);
  if (t != 18 && t != 20) Ellipse(hdc, b.x - z / 2, b.y - z / 2, b.x + z / 2, b.y + z / 2);
  SelectObject(hdc, oldBrush);
  // One of the two differences is zero, so the sum is the plain distance between the holes.
  const int L = std::abs(b.x - a.x) + std::abs(b.y - a.y);
  POINT pts[4];
  if (a.y == b.y) {
    if (t == 17) {
      // PolyBezier takes the points as start, two controls and end, so here a only bends the
      // curve. The middle of a and b lies in the middle of the gap, and adding half the gap puts
      // the start exactly on the sheet's left edge as VDrawPageMarks places the points. Types 18,
      // 19 and 20 reach the right, top and bottom edges in the same way.
      pts[0] = {(a.x + b.x) / 2 + dc->gapX / 2, a.y - L / 4};
      pts[1] = a;
      pts[2] = {a.x + L / 2, a.y + L / 4};
      pts[3] = b;
    } else if (t == 18) {
      pts[0] = a;
      pts[1] = {b.x - L / 2, a.y + L / 4};
      pts[2] = b;
      pts[3] = {(a.x + b.x) / 2 - dc->gapX / 2, a.y - L / 4};
    } else {
      // The controls sit at one and two thirds of the way, a quarter of the distance to opposite
      // sides, which makes an S-shaped curve.
      pts[0] = a;
      pts[1] = {(b.x + 2 * a.x) / 3, a.y - L / 4};
      pts[2] = {(a.x + 2 * b.x) / 3, a.y + L / 4};
      pts[3] = b;
    }
  } else {
    if (t == 19) {
      pts[0] = {a.x - L / 4, (a.y + b.y) / 2 + dc->gapY / 2};
      pts[1] = a;
      pts[2] = {a.x + L / 4, a.y + L / 2};
      pts[3] = b;
    } else if (t == 20) {
      pts[0] = a;
      pts[1] = {a.x + L / 4, b.y - L / 2};
      pts[2] = b;
      pts[3] = {a.x - L / 4, (a.y + b.y) / 2 - dc->gapY / 2};
    } else {
      pts[0] = a;
      pts[1] = {a.x - (b.y - a.y) / 4, (b.y + 2 * a.y) / 3};
      pts[2] = {a.x + (b.y - a.y) / 4, (a.y + 2 * b.y) / 3};
      pts[3] = b;
    }
  }
  // For z below 4 the width comes out as 0, which GDI draws as a pen one pixel wide.
  HPEN pen = CreatePen(PS_SOLID, z / 4, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  PolyBezier(hdc, pts, 4);
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
}

}  // namespace

// The low four bits of t choose the side: 1 left, 2 right, 3 top, 4 bottom; other values draw
// nothing. The full t goes on to VDrawMarkShapes, where 16 added to the side selects the half
// mark.
void VDrawPageMarks(CVDRAWCONTEXT* dc, const RECT& r, int t) {
  const int side = t & 15;
  if (side < 1 || side > 4) return;
  const int W = r.right - r.left, H = r.bottom - r.top;
  // The 27 marks divide the side into 28 equal parts, so none falls on a corner. From top 0 to
  // bottom 2800 they run from y = 2700 up to y = 100.
  for (int e = 1; e <= 27; ++e) {
    const int n = 28 - e;
    if (side == 1 || side == 2) {
      const int y = (n * r.bottom + e * r.top) / 28;
      const int edge = side == 1 ? r.left - dc->gapX : r.right;
      VDrawMarkShapes(dc, POINT{edge - W / 30, y}, POINT{edge + dc->gapX + W / 30, y}, W / 90, t);
    } else {
      const int x = (n * r.right + e * r.left) / 28;
      const int edge = side == 3 ? r.top - dc->gapY : r.bottom;
      VDrawMarkShapes(dc, POINT{x, edge - H / 30}, POINT{x, edge + dc->gapY + H / 30}, H / 90, t);
    }
  }
}

// ------------------------------------------------------------ scrolling

BOOL VScrollCanvas(HWND hwnd, int bar, int kind, int position, int dpi, int* kept) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  const int page = static_cast<int>(si.nPage);
  // A line is ten points (1/72 inch) at the given dpi, 13 pixels at 96 dpi, but no more than a
  // visible page.
  const int line = std::min(dpi * 10 / 72, std::max(page, 1));
  int pos = si.nPos;
  switch (kind) {
    case SB_LINEUP:
      pos -= line;
      break;
    case SB_LINEDOWN:
      pos += line;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBPOSITION:
      pos = position;
      break;
    case SB_THUMBTRACK:
      pos = position;
      break;
    default:
      return FALSE;
  }
  // The last position is where the final page of the range just fills the window: with nMax 999
  // and a page of 400 it is 600. The inner max keeps the upper bound from falling below nMin,
  // which std::clamp does not allow.
  pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - page + 1));
  if (pos == si.nPos) return FALSE;
  // Old minus new, since the contents move against the scroll position: scrolling down by 13
  // shifts the picture by -13.
  const int delta = si.nPos - pos;
  SetScrollPos(hwnd, bar, pos, TRUE);
  if (kept) *kept = pos;
  if (bar == SB_HORZ) ScrollWindowEx(hwnd, delta, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  else ScrollWindowEx(hwnd, 0, delta, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  UpdateWindow(hwnd);
  return TRUE;
}

// ------------------------------------------------------------ canvas

CCVPageCanvas::CCVPageCanvas() { InitializeCriticalSection(&lock); }

CCVPageCanvas::~CCVPageCanvas() {
  if (palette) DeleteObject(palette);
  DeleteCriticalSection(&lock);
}

// The canvas keeps only the pointer and does not delete the store, so the store must outlive its
// use here. Totals of -1 match no computed size, which makes the next VUpdateScrollBars take its
// full path. The zoom value is not computed here: VApplyZoom(0, ...) does that, while passing mode
// 3 would return early because that mode is already set.
void CCVPageCanvas::VAttachStore(CCVPageStore* s, int dpi) {
  EnterCriticalSection(&lock);
  scrollX = scrollY = 0;
  totalWidth = totalHeight = -1;
  store = s;
  screenDpi = dpi > 0 ? dpi : 96;
  if (s) resolution = std::max(s->resolution, 1);
  zoomMode = 3;
  currentCell = 0;
  currentPage = 0;
  LeaveCriticalSection(&lock);
}

// Finds the zoom at which k sheets fit across the client area and, with `whole`, one sheet also
// fits in height. At 96 dpi a 5100 x 6600 sheet at 600 dpi measures 816 x 1056; with 800 x 528
// pixels free that is 98 and 50 percent, and the smaller gives a zoom of 48.
void CCVPageCanvas::VComputeFitZoom(int k, bool whole) {
  int w = 0, h = 0;
  if (store) store->VGetMaxPageSize(&w, &h);
  const int64_t s = std::max(screenDpi, 1), r = std::max(resolution, 1);
  const int64_t a = k * s * w / r;
  // Without `whole` the height is 0 and is divided as 1 below, so its percentage gets so large
  // that the width decides in any ordinary window.
  const int64_t b = s * h * (whole ? 1 : 0) / r;
  RECT rc{};
  if (hwnd) GetClientRect(hwnd, &rc);
  // The scroll bar sizes are taken off whether or not bars are showing, so the result does not
  // depend on their state. The lower bound of 1 covers a missing or tiny window.
  const int64_t W = std::max<int64_t>(rc.right - GetSystemMetrics(SM_CXHSCROLL), 1);
  const int64_t H = std::max<int64_t>(rc.bottom - GetSystemMetrics(SM_CYVSCROLL), 1);
  const int64_t px = W * 100 / std::max<int64_t>(a, 1);
  const int64_t py = H * 100 / std::max<int64_t>(b, 1);
  zoom = static_cast<int>(std::clamp<int64_t>(std::min(px, py) * s / 100, 1, 1000000));
}

// Mode 0 keeps the current mode and refits it, as after a resize; 1 sets a percentage, 2 fits the
// width, 3 a whole sheet and 4 two sheets side by side. Asking again for the mode already set does
// nothing, except mode 1 with a new value. At a resolution of 600, 50 percent means a zoom of 300.
void CCVPageCanvas::VApplyZoom(int mode, int percent) {
  const int target = MulDivTrunc(percent, resolution, 100);
  if (mode != 0) {
    if (mode != zoomMode || (mode == 1 && target != zoom)) zoomMode = mode;
    else return;
  }
  switch (zoomMode) {
    case 2:
      VComputeFitZoom(1, false);
      break;
    case 3:
      VComputeFitZoom(1, true);
      break;
    case 4:
      VComputeFitZoom(2, true);
      break;
    default:
      // With mode 0 a percentage zoom keeps its value, so resizing the window changes only the
      // layout.
      if (mode != 0) zoom = std::max(target, 1);
      break;
  }
  if (store) VUpdateScrollBars();
}

void CCVPageCanvas::VSetScrollRange(int bar, int total, int visible) {
  if (!hwnd) return;
  // The range is inclusive, hence total - 1; with 1000 pixels in all and 400 visible the last
  // position is 600. If everything fits, the bar is disabled instead of getting a range smaller
  // than its page, which would make Windows hide it and resize the client area.
  if (visible < total) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = total - 1;
    si.nPage = static_cast<UINT>(visible);
    SetScrollInfo(hwnd, bar, &si, TRUE);
    EnableScrollBar(hwnd, bar, ESB_ENABLE_BOTH);
  } else {
    EnableScrollBar(hwnd, bar, ESB_DISABLE_BOTH);
  }
}

// Lays out the grid for the current zoom: sheet size, cells per row, total size and scroll ranges.
// Anything that changes the zoom, the window size or the store's sheets has to come through here
// before positions are asked for, because IGetSheetPosition relies on the fields set here.
void CCVPageCanvas::VUpdateScrollBars() {
  if (!store) return;
  store->VGetMaxPageSize(&sheetWidth, &sheetHeight);
  const int a = MulDivTrunc(zoom, sheetWidth, resolution), g = MulDivTrunc(zoom, sheetHeight, resolution);
  RECT rc{};
  if (hwnd) GetClientRect(hwnd, &rc);
  if (zoomMode == 4) cellsPerRow = 2;
  else if (zoomMode == 3 && store->duplex == 1) cellsPerRow = 1;
  else cellsPerRow = std::max((rc.right + 1) / std::max(2 * margin + a, 1), 1);
  // Book duplex needs facing pairs in one row, so the count is rounded down to an even number but
  // not below 2: 5 becomes 4, and 1 becomes 2.
  if (store->BIsBookDuplex()) cellsPerRow = std::max(cellsPerRow / 2 * 2, 2);
  const int cells = store->ICountDisplayCells(true);
  // Rounds up, so 7 cells at 3 per row take 3 rows; tablet duplex then makes that 4 to keep rows
  // in pairs.
  int rows = (cells + cellsPerRow - 1) / cellsPerRow;
  if (rows % 2 && store->BIsTabletDuplex()) ++rows;
  const int tw = 2 * margin + cellsPerRow * (a + gapX);
  int d = 1;
  if (store->count >= 2) {
    const int perCount = (store->PageCount() + store->count - 1) / store->count;
    d = std::max((perCount + cellsPerRow - 1) / cellsPerRow, 1);
  }
  const int th = d * (2 * margin + rows * (g + gapY));
  VSetScrollRange(SB_HORZ, tw, rc.right);
  VSetScrollRange(SB_VERT, th, rc.bottom);
  // With the totals unchanged the user's scroll position is kept. Otherwise the old offsets mean
  // nothing in the new layout, so scrolling starts from 0 and then goes to the current page.
  if (tw == totalWidth && th == totalHeight) return;
  totalWidth = tw;
  totalHeight = th;
  scrollX = scrollY = 0;
  if (hwnd) {
    SetScrollPos(hwnd, SB_HORZ, 0, TRUE);
    SetScrollPos(hwnd, SB_VERT, 0, TRUE);
  }
  VScrollToSheet(store->ICellOfSheet(currentPage, cellsPerRow));
  if (hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    // Posted rather than sent, so the frame redraws its rulers only after this layout has
    // finished.
    PostMessageW(GetParent(hwnd), kMsgRulers, 0, 0);
  }
}

// Answers the place of a cell in canvas coordinates, before scrolling is taken off, and returns
// its row. *cell is clamped to the existing cells in place, so callers go on with a valid number.
// With 2 cells per row, cell 5 is in column 1 of row 2.
int CCVPageCanvas::IGetSheetPosition(int* cell, int* x, int* y, int* width, int* height) {
  const int cells = store ? store->ICountDisplayCells(true) : 1;
  int p = std::clamp(*cell, 0, std::max(cells - 1, 0));
  *cell = p;
  const int cpr = std::max(cellsPerRow, 1);
  *width = MulDivTrunc(zoom, sheetWidth, resolution);
  *height = MulDivTrunc(zoom, sheetHeight, resolution);
  *x = (*width + gapX) * (p % cpr) + margin;
  *y = (p / cpr) * (*height + gapY) + margin;
  return p / cpr;
}

void CCVPageCanvas::VScrollToSheet(int cell) {
  int x, y, w, h;
  IGetSheetPosition(&cell, &x, &y, &w, &h);
  // Must follow IGetSheetPosition, which has clamped `cell` by then.
  VTakeCurrentCell(cell);
  VScrollSheetIntoView(x, y, w, h, true);
}

void CCVPageCanvas::VScrollSheetIntoView(int x, int y, int w, int h, bool fOnlyWhenOutside) {
  RECT rc{};
  if (hwnd) GetClientRect(hwnd, &rc);
  // These are window coordinates: left and top include the margin before the sheet, while right
  // and bottom end at the sheet's own edge.
  const int left = x - margin - scrollX, top = y - margin - scrollY;
  const int right = left + w + margin, bottom = top + h + margin;
  const bool inside = left >= 0 && top >= 0 && right <= rc.right && bottom <= rc.bottom;
  if (fOnlyWhenOutside && inside) return;
  // Only an axis on which the sheet sticks out is moved, and then its margin comes to the window's
  // edge. With fOnlyWhenOutside false a fully visible sheet therefore stays put, but VApplyScroll
  // still repaints.
  if (left < 0 || right > rc.right) scrollX = std::max(x - margin, 0);
  if (top < 0 || bottom > rc.bottom) scrollY = std::max(y - margin, 0);
  VApplyScroll();
}

void CCVPageCanvas::VApplyScroll() {
  if (!hwnd) return;
  SetScrollPos(hwnd, SB_HORZ, scrollX, TRUE);
  SetScrollPos(hwnd, SB_VERT, scrollY, TRUE);
  // SetScrollPos limits the position to the bar's range, so the fields are read back to match what
  // the bar really shows.
  scrollX = GetScrollPos(hwnd, SB_HORZ);
  scrollY = GetScrollPos(hwnd, SB_VERT);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Steps by `delta` sheets over all copies, stopping at the first and last. It answers false when
// the cell stays the same, for instance at either end, and then neither the status text nor the
// view changes.
bool CCVPageCanvas::BMoveToSheet(int delta) {
  if (!store) return false;
  const int S = std::max(store->ISheetCount(), 1);
  const int last = std::max(S * store->copies - 1, 0);
  const int t = std::clamp(currentPage + delta, 0, last);
  int cell = store->ICellOfSheet(t, cellsPerRow);
  int x, y, w, h;
  IGetSheetPosition(&cell, &x, &y, &w, &h);
  if (cell == currentCell) return false;
  currentCell = cell;
  currentPage = t;
  VScrollSheetIntoView(x, y, w, h, false);
  VShowPageStatus();
  return true;
}

void CCVPageCanvas::VShowPageStatus() {
  if (!store || !statusBar) return;
  WCHAR text[256];
  std::u16string format = ViewerString(6292, u"Page %d of %d");
  const int total = store->ISheetCount() * store->copies;
  // The format comes from the string module: only a text with at most two
  // %d conversions is used as one.
  int conversions = 0;
  bool plain = true;
  for (size_t i = 0; i < format.size(); ++i)
    if (format[i] == u'%') {
      // "%%" is skipped as a pair so that its second sign does not start a conversion. A lone % at
      // the end, or a form such as %5d, rejects the text.
      if (i + 1 < format.size() && format[i + 1] == u'%') ++i;
      else if (i + 1 < format.size() && format[i + 1] == u'd') ++conversions;
      else plain = false;
    }
  if (!plain || conversions > 2) format = u"Page %d of %d";
  wsprintfW(text, format.c_str(), currentPage + 1, total);
  SetStatusText(*statusBar, 0, text);
}

// Keeps currentCell and currentPage in step after scrolling or painting; the page is limited to
// the last sheet of the last copy.
void CCVPageCanvas::VTakeCurrentCell(int c) {
  currentCell = c;
  if (!store) return;
  // (a cell that shows no sheet leaves the current page as it is)
  const int sheet = store->ISheetOfCell(c, cellsPerRow);
  if (sheet >= 0) currentPage = std::min(sheet, std::max(store->ISheetCount() * store->copies - 1, 0));
}

int CCVPageCanvas::IGetPageOrientation(int page, bool swap) {
  int o = store ? store->IPageOrientation(page) : 1;
  if (swap) o = o == 1 ? 2 : 1;
  return o;
}

// Turns a frame's movement in the units of P into scrolling. If a sheet with its gap and margins
// takes 440 pixels and P is 220 wide, a right edge moving 5 to the left adds 10 to scrollX. An
// empty lastFrame marks the first call, which measures from P itself.
void CCVPageCanvas::VTrackLayoutFrame(const RECT& P, const RECT& F) {
  const int pw = std::max<int>(P.right - P.left, 1), ph = std::max<int>(P.bottom - P.top, 1);
  const double fx = (MulDivTrunc(zoom, sheetWidth, resolution) + gapX + 2.0 * margin) / pw;
  const double fy = (MulDivTrunc(zoom, sheetHeight, resolution) + gapY + 2.0 * margin) / ph;
  if (IsRectEmpty(&lastFrame)) lastFrame = P;
  scrollX += CanvasTrunc((lastFrame.right - F.right) * fx);
  scrollY += CanvasTrunc((lastFrame.bottom - F.bottom) * fy);
  VApplyScroll();
  lastFrame = F;
}

void CCVPageCanvas::VGetCanvasExtent(int* pitchX, int* pitchY, int* usableWidth, int* usableHeight) {
  *pitchX = MulDivTrunc(zoom, sheetWidth, resolution) + gapX + 2 * margin;
  *pitchY = MulDivTrunc(zoom, sheetHeight, resolution) + gapY + 2 * margin;
  RECT rc{};
  if (hwnd) GetClientRect(hwnd, &rc);
  *usableWidth = rc.right - GetSystemMetrics(SM_CXHSCROLL);
  *usableHeight = rc.bottom - GetSystemMetrics(SM_CYVSCROLL);
}

// Sets up what painting and saving share. zoomNum / zoomDen scales page pixels to the screen, and
// the denominator is never below 1. The origin is where the first cell's corner lies in the
// window, so it goes negative once scrolling passes the margin.
void CCVPageCanvas::VFillDrawContext(CVDRAWCONTEXT* dc, HDC hdc) {
  dc->hdc = hdc;
  dc->zoomNum = zoom;
  dc->zoomDen = std::max(resolution, 1);
  if (hwnd) GetClientRect(hwnd, &dc->visible);
  dc->flags = 3;
  dc->origin = POINT{margin - scrollX, margin - scrollY};
  dc->gapX = gapX;
  dc->gapY = gapY;
  dc->cellsPerRow = std::max(cellsPerRow, 1);
  if (store) store->VGetMaxPageSize(&sheetWidth, &sheetHeight);
  dc->sheetWidth = sheetWidth;
  dc->sheetHeight = sheetHeight;
}

// Renders without a device context or clip, for the current cell only as saveCell, then hands the
// same context to VFinishSaveAs. The overrides must come after VFillDrawContext, which would set
// the screen zoom again.
void CCVPageCanvas::VSaveCurrentSheet() {
  if (!store) return;
  CVDRAWCONTEXT dc;
  VFillDrawContext(&dc, nullptr);
  // The sheet is saved at the preview resolution, one page pixel per pixel.
  dc.zoomNum = dc.zoomDen;
  dc.save.resolution = resolution;
  dc.saveRequested = true;
  dc.saveCell = currentCell;
  dc.hasClip = false;
  store->BRenderSheets(&dc, false);
  VFinishSaveAs(&dc);
}

LRESULT CCVPageCanvas::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // Set first because the other methods skip their window work while hwnd is null.
      hwnd = h;
      HDC screen = GetDC(nullptr);
      // Only displays of at most 256 colours need a palette; elsewhere it stays null and the
      // palette steps are skipped.
      if (GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL) <= 8) palette = CreateHalftonePalette(screen);
      ReleaseDC(nullptr, screen);
      return 0;
    }
    case WM_SIZE:
      VApplyZoom(0, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      if (compact) {
        RECT wide{rc.left - 5, rc.top - 5, rc.right, rc.bottom};
        HBRUSH grey = CreateSolidBrush(RGB(0xCC, 0xCC, 0xCC));
        FillRect(hdc, &wide, grey);
        DeleteObject(grey);
      }
      if (store) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        CVDRAWCONTEXT dc;
        VFillDrawContext(&dc, hdc);
        dc.hasClip = true;
        dc.clip = ps.rcPaint;
        dc.currentCell = currentCell;
        painted = true;
        HPALETTE oldPalette = nullptr;
        if (palette) {
          oldPalette = SelectPalette(hdc, palette, FALSE);
          RealizePalette(hdc);
          paletteChanged = false;
        }
        if (statusBar) SetStatusText(*statusBar, 0, ViewerString(6291, u"Drawing pages..."));
        const int cell = store->BRenderSheets(&dc, false);
        WCHAR text[32];
        wsprintfW(text, u"%d dpi", zoom);
        if (statusBar) SetStatusText(*statusBar, 1, text);
        // The cell answered by the rendering becomes the current one, so the page number in the
        // status bar follows what was drawn.
        VTakeCurrentCell(cell);
        VShowPageStatus();
        // The status bar shows its new texts with the sheets: it may have
        // been painted before them, with those of the paint before.
        if (statusBar && *statusBar) UpdateWindow(*statusBar);
        if (oldPalette) SelectPalette(hdc, oldPalette, FALSE);
        SetCursor(previous);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const int code = LOWORD(wParam);
      if (code == SB_ENDSCROLL) return 0;
      const int bar = msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
      const int oldX = scrollX, oldY = scrollY;
      int kept = 0;
      if (VScrollCanvas(h, bar, code, static_cast<SHORT>(HIWORD(wParam)), screenDpi, &kept)) {
        (bar == SB_HORZ ? scrollX : scrollY) = kept;
        HWND parent = GetParent(h);
        SendMessageW(parent, kMsgRulers, 0, 0);
        // The two offsets are packed as 16-bit halves, old minus new, so the receiver has to read
        // them as signed: scrolling down by 13 sends -13 in the high word.
        SendMessageW(parent, kMsgCanvasScrolled, MAKEWPARAM(oldX - scrollX, oldY - scrollY), 0);
      }
      return 0;
    }
    case WM_QUERYNEWPALETTE:
      if (palette && paletteChanged) {
        HDC hdc = GetDC(h);
        HPALETTE old = SelectPalette(hdc, palette, FALSE);
        if (RealizePalette(hdc)) InvalidateRect(h, nullptr, TRUE);
        SelectPalette(hdc, old, FALSE);
        ReleaseDC(h, hdc);
        return TRUE;
      }
      return 0;
    case WM_PALETTECHANGED:
      // The change this window caused itself is ignored, since answering it by realizing again
      // could go on without end. For another window's change the palette is realized in the
      // background, and paletteChanged lets WM_QUERYNEWPALETTE realize it in front later.
      if (palette && reinterpret_cast<HWND>(wParam) != h) {
        HDC hdc = GetDC(h);
        HPALETTE old = SelectPalette(hdc, palette, TRUE);
        if (RealizePalette(hdc)) paletteChanged = true;
        SelectPalette(hdc, old, FALSE);
        ReleaseDC(h, hdc);
      }
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// ------------------------------------------------------------ rulers

bool BRulerTickShown(int i, int p, int subdivisions) {
  // Below 26 pixels per unit no ticks appear. All of them do from 5 pixels per subdivision; in
  // between only the ends and the middle. With 8 subdivisions, p = 48 shows each tick and p = 39
  // only 0, 4 and 8.
  return p >= 26 && (p >= 5 * subdivisions || i % (subdivisions / 2) == 0);
}

// The step is 30 / p rounded up, which keeps numbers at least 30 pixels apart: at p = 12 every
// third unit is labelled, 36 pixels apart.
bool BRulerLabelShown(int e, int p) { return p > 0 && e % ((p + 29) / p) == 0; }

namespace {

void FillWhite(HDC hdc, const RECT& r) { FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); }

void VDrawRulerLabel(HDC hdc, int x, int y, int e, int p) {
  if (!BRulerLabelShown(e, p)) return;
  WCHAR text[16];
  wsprintfW(text, u"%d", e);
  // An opaque background lets the number cover any tick beneath it; the mode then returns to the
  // transparent one VDrawRulers works with.
  SetBkMode(hdc, OPAQUE);
  const UINT oldAlign = SetTextAlign(hdc, TA_CENTER);
  TextOutW(hdc, x, y, text, lstrlenW(text));
  SetTextAlign(hdc, oldAlign);
  SetBkMode(hdc, TRANSPARENT);
}

}  // namespace

void CCVPageCanvas::VDrawRulers(HDC hdc, const RECT& left, const RECT& top, bool inchUnit) {
  HBRUSH menu = GetSysColorBrush(COLOR_MENU);
  FillRect(hdc, &left, menu);
  FillRect(hdc, &top, menu);
  SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
  if (!gui) gui = GetStockObject(SYSTEM_FONT);
  HGDIOBJ oldFont = SelectObject(hdc, gui);
  std::u16string unit = u"cm";
  if (inchUnit) unit = compact ? u"in" : ViewerString(3333, u"in").substr(0, 4);
  TextOutW(hdc, left.left + 1, top.top + 1, unit.c_str(), static_cast<int>(unit.size()));
  const int p = inchUnit ? zoom : zoom * 100 / 254;
  // Pixels per ten units, so that unit positions do not add up the rounding of p. At a zoom of 96
  // in centimetres p is 37 and q is 377: the tenth unit lies at 377, not at 370.
  const int q = inchUnit ? zoom * 10 : zoom * 1000 / 254;
  const int subdivisions = inchUnit ? 8 : 10;
  // Insets from both sides in sixteenths of the band, so a smaller number means a longer tick. In
  // a band of 16 pixels, 5 leaves 6 pixels for the middle tick, 7 leaves 2, and 8 leaves nothing
  // at the unit itself, where the number stands.
  static const int kInchInsets[9] = {8, 7, 7, 7, 5, 7, 7, 7, 8};
  static const int kCmInsets[11] = {8, 7, 7, 7, 7, 5, 7, 7, 7, 7, 8};
  const int* insets = inchUnit ? kInchInsets : kCmInsets;
  // The canvas's corner in the frame's client coordinates.
  POINT origin{margin, margin};
  if (hwnd) MapWindowPoints(hwnd, GetParent(hwnd), &origin, 1);
  HFONT numbers = CreateFontW(-11, 0, 0, 0, 200, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Courier New");
  HFONT numbersUp = CreateFontW(-11, 0, 900, 900, 200, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Courier New");
  // One ruler: ticks across the band at every subdivision of each unit,
  // the unit's number beside its first tick. `vertical` is the left ruler.
  auto drawRuler = [&](const RECT& band, bool vertical, HFONT font) {
    if (band.right <= band.left || band.bottom <= band.top) return;
    // RestoreDC puts back both the clip and the earlier font, so the ruler fonts are no longer
    // selected when they are deleted at the end.
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, band.left, band.top, band.right, band.bottom);
    FillWhite(hdc, band);
    SelectObject(hdc, font);
    const int across = vertical ? band.right - band.left : band.bottom - band.top;
    // Zero lies on the edge of the first sheet and moves with the scroll position, which may put
    // it before the band.
    const int start = vertical ? origin.y - scrollY : origin.x - scrollX;
    const int first = vertical ? band.top : band.left;
    const int last = vertical ? band.bottom : band.right;
    for (int e = 0; e < 100000; ++e) {
      const int g = start + static_cast<int>(static_cast<int64_t>(q) * e / 10);
      if (g > last) break;
      for (int i = 0; i <= subdivisions; ++i) {
        if (!BRulerTickShown(i, p, subdivisions)) continue;
        const int at = g + i * p / subdivisions;
        const int inset = insets[i] * across / 16;
        if (vertical) {
          MoveToEx(hdc, band.left + inset, at, nullptr);
          LineTo(hdc, band.right - inset, at);
        } else {
          MoveToEx(hdc, at, band.top + inset, nullptr);
          LineTo(hdc, at, band.bottom - inset);
        }
      }
      // A unit that starts before the band still gets its ticks, cut by the clip, but no number.
      if (g >= first) {
        if (vertical) VDrawRulerLabel(hdc, band.left + 2, g - 1, e, p);
        else VDrawRulerLabel(hdc, g, band.top, e, p);
      }
    }
    RestoreDC(hdc, saved);
  };
  if (p > 0 && q > 0) {
    drawRuler(RECT{origin.x - margin, top.top + 2, top.right - 22, top.bottom - 3}, false, numbers);
    drawRuler(RECT{left.left + 2, origin.y - margin, left.right - 3, left.bottom - 2}, true, numbersUp);
  }
  SelectObject(hdc, oldFont);
  DeleteObject(numbers);
  DeleteObject(numbersUp);
}

void VLayoutStatusBar(HWND bar, HWND frame, int width, int height) {
  if (!bar) return;
  // SB_SETPARTS takes the right edge of each part, not its width: a width of 800 gives 370, 740
  // and 780.
  int parts[3] = {(width - 60) / 2, width - 60, width - 20};
  SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  RECT fc{}, bc{};
  GetClientRect(frame, &fc);
  GetClientRect(bar, &bc);
  MoveWindow(bar, 0, fc.bottom - bc.bottom, width, bc.bottom > 0 ? bc.bottom : height, TRUE);
}

}  // namespace cvx::preview
