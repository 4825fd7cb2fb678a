// The office picture of the sketch: the sheet inside the window, the N-up
// grid and its order, what one page shows (text lines, letter glyph, bar
// chart, watermark, page number), envelopes, banners, the two-sided and
// booklet marks and the mirror image.
#include <algorithm>
#include <cmath>

#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/sketch/sketchgdi.h"

using cvx::sketch::GdiObject;
using cvx::sketch::Line;
using cvx::sketch::Selection;

namespace {

// Sizes in this file count tenths of a millimetre, so 11 inches * 25.4 * 10 = 2794. Papers up to
// this reference size are drawn in proportion to it. A larger side becomes its own reference and
// stops at the fixed share of the window.
constexpr int kReferenceWidth = 2794;   // 11 inches, 0.1 mm
constexpr int kReferenceLength = 4318;  // 17 inches

// The right and bottom edges of a RECT are exclusive, so no +1 is needed. An inverted rectangle
// gives a negative result, which is why callers that divide by a size test for <= 0 first.
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }


}  // namespace

// Turns the N-up code into a page count: 2 gives 2 pages, 3 gives 4, 4 gives 6, 5 gives 9 and 6
// gives 16. The code is not the count, so the two must not be mixed up. Codes below 1 count as one
// page, codes above 6 as sixteen.
int CCVPageSketch::IPagesPerSheet() const {
  static constexpr int kPages[7] = {1, 1, 2, 4, 6, 9, 16};
  return kPages[std::clamp(m_nNUpCode, 1, 6)];
}

// ------------------------------------------------------------ sheet

void CCVPageSketch::VFitPaperRect(RECT* pRect, int a, int b) {
  // Negative sizes become zero, which leaves an empty rectangle in the middle of the window. The
  // divisors d and e are at least the reference size, so they cannot be zero.
  a = std::max(a, 0);
  b = std::max(b, 0);
  const int W = Width(*pRect), H = Height(*pRect);
  const double d = std::max(a, kReferenceWidth), e = std::max(b, kReferenceLength);
  int w, h;
  // Portrait example: paper 2159 x 2794 in a 100 x 120 window gives w = 2159 * 100 * 0.62 / 2794,
  // about 48, and h = 2794 * 120 * 0.87 / 4318, about 68. Centring then puts the sheet at 26, 26.
  if (BShownPortrait()) {
    w = IRoundSketch(a * (double)W * 0.62 / d);
    h = IRoundSketch(b * (double)H * 0.87 / e);
  } else {
    // In landscape the two paper sizes swap roles: the length b sets the width on screen and the
    // width a sets the height. The same 2159 x 2794 paper comes out about 55 wide and 52 high in
    // the 100 x 120 window.
    w = IRoundSketch(b * (double)W * 0.85 / e);
    h = IRoundSketch(a * (double)H * 0.56 / d);
  }
  const int left = pRect->left + (W - w) / 2, top = pRect->top + (H - h) / 2;
  *pRect = RECT{left, top, left + w, top + h};
}

// Sets the rectangles the drawing methods share: m_rcClient is the window, m_rcPage the document's
// paper, m_rcSheet the paper printed on. It must run before VComputeLayout, which reads m_rcPage
// and m_nCellGap.
void CCVPageSketch::VComputeSheetRect() {
  RECT r{};
  GetWindowRect(m_hwndShown, &r);
  // GetWindowRect answers in screen coordinates; this converts both corners to the window's own
  // coordinates.
  MapWindowPoints(nullptr, m_hwndShown, reinterpret_cast<POINT*>(&r), 2);
  m_rcClient = r;
  m_rcPage = r;
  // A banner has no single sheet to fit, so m_rcPage stays the whole window and m_rcSheet is not
  // set in this branch.
  if (!m_bBanner) {
    int a = m_nPaperWidth, b = m_nPaperHeight;
    // Margin kind 1 shows the paper 6 percent larger. The addition is truncated: a width of 2159
    // grows by 129 to 2288.
    if (m_bPrintWithMargins && m_nMarginKind == 1) {
      a += (int)(a * 0.06);
      b += (int)(b * 0.06);
    }
    RECT fit = m_rcClient;
    if (m_bLargeFormat)
      VFitLargeFormatRect(&fit, a, b);
    else
      VFitPaperRect(&fit, a, b);
    m_rcPage = m_rcSheet = fit;
  }
  // Printing on another paper replaces the sheet with the target size. On large-format printers
  // the page moves along with it; on the others m_rcPage keeps the document's size, so the two
  // outlines can differ.
  if (m_bFitToPaper) {
    RECT fit = m_rcClient;
    if (m_bLargeFormat) {
      VFitLargeFormatRect(&fit, m_nTargetWidth, m_nTargetHeight);
      m_rcPage = fit;
    } else {
      VFitPaperRect(&fit, m_nTargetWidth, m_nTargetHeight);
    }
    m_rcSheet = fit;
  }
  // A booklet lays its pages out on the physical sheet, so this has to follow the fit-to-paper
  // step that may have changed m_rcSheet.
  if (m_nBooklet != 0) m_rcPage = m_rcSheet;
  m_nCellGap = 3;
  if (m_bLargeFormat) {
    VComputeDrawnExtent();
    VApplySaveRollRules();
  }
}

// ------------------------------------------------------------ layout

void CCVPageSketch::VComputeLayout() {
  // Splits m_rcPage into rows and columns and works out cell size, gaps, inset and line pitch for
  // VDrawPages and the methods below it. An empty page falls back to the reference size, which
  // keeps the divisions by W and H valid.
  int W = Width(m_rcPage), H = Height(m_rcPage);
  if (W <= 0 || H <= 0) {
    W = kReferenceWidth;
    H = kReferenceLength;
  }
  // Row and column counts for each N-up code by orientation. widthOverHeight marks the layouts
  // whose cells take the sheet's proportions turned by 90 degrees, such as two or six pages; with
  // 4, 9 or 16 pages a cell has the same proportions as the sheet.
  struct Grid {
    int rowsPortrait, colsPortrait, rowsLandscape, colsLandscape;
    bool widthOverHeight;
  };
  static constexpr Grid kGrids[7] = {{1, 1, 1, 1, true},  {1, 1, 1, 1, true},  {1, 2, 2, 1, true},
                                     {2, 2, 2, 2, false}, {2, 3, 3, 2, true},  {3, 3, 3, 3, false},
                                     {4, 4, 4, 4, false}};
  const Grid& grid = kGrids[std::clamp(m_nNUpCode, 1, 6)];
  const bool portrait = m_nOrientation == 1;
  m_nRows = portrait ? grid.rowsPortrait : grid.rowsLandscape;
  m_nColumns = portrait ? grid.colsPortrait : grid.colsLandscape;
  // Height of a cell as a percentage of its width, in whole numbers. The minimum of 1 protects the
  // division by aspect below.
  const int aspect = std::max(1, grid.widthOverHeight ? W * 100 / H : H * 100 / W);
  const int g = m_nCellGap;
  // A single page fills the whole area without gaps. Scaling shrinks or enlarges the cell from its
  // top left corner, so 50 percent of a 100 wide page is a 50 wide cell; large-format printers
  // skip this.
  if (m_nNUpCode <= 1) {
    m_nCellWidth = W;
    m_nCellHeight = H;
    m_nRowGap = m_nColumnGap = 0;
    if (m_nScale != 100 && !m_bLargeFormat) {
      m_nCellWidth = m_nCellWidth * m_nScale / 100;
      m_nCellHeight = m_nCellHeight * m_nScale / 100;
    }
  } else {
    // First try: let the height decide. For a 110 x 85 page, two columns and a gap of 3, aspect is
    // 129, the cell is 79 high and 61 wide, and the column gap comes out as (110 - 122) / 3 = -4,
    // so the cells do not fit side by side.
    m_nCellHeight = (H - (m_nRows + 1) * g) / m_nRows;
    m_nCellWidth = m_nCellHeight * 100 / aspect;
    m_nRowGap = (H - m_nRows * m_nCellHeight) / (m_nRows + 1);
    m_nColumnGap = (W - m_nColumns * m_nCellWidth) / (m_nColumns + 1);
    // Second try when the columns are too tight: let the width decide. In the same example the
    // cell becomes (110 - 9) / 2 = 50 wide and 129 * 50 / 100 = 64 high, with a row gap of 10 and
    // a column gap of 3.
    if (m_nColumnGap < g / 2) {
      m_nCellWidth = (W - (m_nColumns + 1) * g) / m_nColumns;
      m_nCellHeight = aspect * m_nCellWidth / 100;
      m_nRowGap = (H - m_nRows * m_nCellHeight) / (m_nRows + 1);
      m_nColumnGap = (W - m_nColumns * m_nCellWidth) / (m_nColumns + 1);
    }
  }
  m_nPageInset = m_bBorderless ? 0 : 2;
  // The longer side of the cell holds about 24 text lines: 120 pixels give a pitch of 5. The
  // minimum of 2 keeps lines apart in tiny cells and lets the drawing loops advance.
  m_nLinePitch = std::max(2, std::max(m_nCellHeight, m_nCellWidth) / 24);
}

// ------------------------------------------------------------ cells

void CCVPageSketch::VDrawPages() {
  // A booklet overrides the chosen page order, and the change stays in the member. The binding
  // edge and the two-sided mark read m_nPageOrder too, so they follow the booklet's direction when
  // drawn afterwards.
  if (m_nBooklet != 0) m_nPageOrder = m_nBooklet == 2 ? 2 : 0;
  const int rows = std::max(1, m_nRows), cols = std::max(1, m_nColumns);
  int page = 1;
  // Places one cell in m_rcCell, which the drawing methods below use as their frame, then draws
  // it. Rows and columns count from 1.
  auto cell = [&](int r, int c) {
    if (m_bFitToPaper && m_bSameSize && m_nBooklet == 0) {
      m_rcCell = m_rcSheet;
    } else if (m_bFitToPaper && m_bScaleToFit && m_nBooklet == 0 && !m_bLargeFormat) {
      RECT s = m_rcSheet;
      int left = s.left + (Width(s) - m_nCellWidth) / 2, top = s.top + (Height(s) - m_nCellHeight) / 2;
      m_rcCell = RECT{left, top, left + m_nCellWidth, top + m_nCellHeight};
      // A cell that sticks out of the sheet is cut back to the sheet's edges. Each axis is handled
      // on its own, so a cell that is too wide keeps its height.
      if (m_rcCell.left < s.left || m_rcCell.right > s.right) {
        m_rcCell.left = s.left;
        m_rcCell.right = s.right;
      }
      if (m_rcCell.top < s.top || m_rcCell.bottom > s.bottom) {
        m_rcCell.top = s.top;
        m_rcCell.bottom = s.bottom;
      }
    } else {
      // There is a gap before the first column as well as between columns. With a gap of 3 and
      // cells 50 wide, column 1 starts at 3 and column 2 at 2 * 3 + 50 = 56 from the page's left
      // edge.
      int left = c * m_nColumnGap + m_rcPage.left + (c - 1) * m_nCellWidth;
      int top = r * m_nRowGap + m_rcPage.top + (r - 1) * m_nCellHeight;
      m_rcCell = RECT{left, top, left + m_nCellWidth, top + m_nCellHeight};
    }
    VDrawCell(&page);
  };
  // The loops fix where each page number lands, because the counter rises with each cell drawn. On
  // a 2 x 2 grid page 2 is right of page 1 by default and below it in order 1. Orders 2 and 3 are
  // the same two walks starting from the right column.
  switch (m_nPageOrder) {
    case 1:
      for (int c = 1; c <= cols; ++c)
        for (int r = 1; r <= rows; ++r) cell(r, c);
      break;
    case 2:
      for (int r = 1; r <= rows; ++r)
        for (int c = cols; c >= 1; --c) cell(r, c);
      break;
    case 3:
      for (int c = cols; c >= 1; --c)
        for (int r = 1; r <= rows; ++r) cell(r, c);
      break;
    default:
      for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) cell(r, c);
      break;
  }
}

// Picks one kind of drawing per cell; the order of the tests matters, since an envelope wins over
// a banner and a banner over a fold. The page counter moves on for envelopes and plain pages,
// while the banner numbers its own panels.
void CCVPageSketch::VDrawCell(int* pnPage) {
  if (m_bEnvelope) {
    VDrawEnvelope((*pnPage)++);
  } else if (m_bBanner) {
    VDrawBanner();
  } else if (m_nFold == 2 || m_nFold == 3 || m_nFold == 7) {
    VDrawFoldLines();
  } else {
    VDrawPage((*pnPage)++);
  }
  if (m_nNUpCode == 1 && m_nDuplex == 1 && m_bPoster) VDrawPosterTiles();
}

// Where the contents of a reduced page move (office text lines; the glyph
// and the chart on every printer).
void CCVPageSketch::VContentOffset(int* pdx, int* pdy) const {
  *pdx = *pdy = 0;
  // At 100 percent and above nothing moves. For a reduced, centred page the offset is half the
  // page minus half the cell: page 100 and cell 50 give 25. Otherwise the contents move in by the
  // gap less the inset, normally 3 - 2 = 1.
  if (m_nScale >= 100) return;
  if (m_bCenterOnPage) {
    *pdx = Width(m_rcPage) / 2 - Width(m_rcCell) / 2;
    *pdy = Height(m_rcPage) / 2 - Height(m_rcCell) / 2;
  } else {
    *pdx = *pdy = m_nCellGap - m_nPageInset;
  }
}

// Draws one page in layers. The outlines come before the clip region is set, because they lie on
// the very edges that the clip cuts off. The contents follow, and later layers cover earlier ones.
void CCVPageSketch::VDrawPage(int n) {
  const bool several = IPagesPerSheet() > 1;
  Selection hollow(m_hdcMem, GetStockObject(HOLLOW_BRUSH));
  // 1. the document paper on another paper
  if (m_bFitToPaper && !m_bSameSize && m_nBooklet == 0) {
    if (!m_bLargeFormat) {
      GdiObject dotted(CreatePen(PS_DOT, 1, CrMapColor(128, 128, 128)));
      Selection sp(m_hdcMem, dotted.get());
      // With an opaque background the gaps of the dotted pen are filled with light gray instead of
      // letting the picture show through.
      int oldMode = SetBkMode(m_hdcMem, OPAQUE);
      COLORREF oldBk = SetBkColor(m_hdcMem, CrMapColor(192, 192, 192));
      Rectangle(m_hdcMem, m_rcCell.left, m_rcCell.top, m_rcCell.right, m_rcCell.bottom);
      SetBkColor(m_hdcMem, oldBk);
      SetBkMode(m_hdcMem, oldMode);
    }
    GdiObject black(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
    Selection sp(m_hdcMem, black.get());
    Rectangle(m_hdcMem, m_rcSheet.left, m_rcSheet.top, m_rcSheet.right, m_rcSheet.bottom);
  }
  // 2. page borders
  if (several && m_bPageBorders && m_nBooklet == 0) {
    GdiObject black(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
    Selection sp(m_hdcMem, black.get());
    Rectangle(m_hdcMem, m_rcCell.left, m_rcCell.top, m_rcCell.right, m_rcCell.bottom);
  }
  // 3. clip
  RECT clip;
  // Contents must stay inside both the cell and the sheet, since a cell of the document's paper
  // can reach beyond a smaller sheet. If the two do not meet, the clip is empty and no contents
  // show.
  if (several || m_bFitToPaper) {
    if (!IntersectRect(&clip, &m_rcCell, &m_rcSheet)) clip = RECT{};
  } else {
    clip = m_rcPage;
  }
  // One pixel less on each side keeps the contents off the outlines. An empty clip turns into {1,
  // 1, -1, -1} here; the std::max calls below turn that into a region of zero size instead of an
  // inverted one.
  InflateRect(&clip, -1, -1);
  GdiObject region(CreateRectRgn(clip.left, clip.top, std::max(clip.left, clip.right),
                                 std::max(clip.top, clip.bottom)));
  // GDI keeps its own copy of the region, so the local object may be deleted while the clip is
  // still active.
  SelectClipRgn(m_hdcMem, (HRGN)region.get());
  // 4.-5. contents
  int xAdj = 0, yAdj = 0;
  if (m_bLargeFormat && m_bSaveRollPaper) VGetContentInset(&xAdj, &yAdj);
  // The text lines go first: the glyph and the chart fill their own background with white and so
  // cut their space out of the text.
  VDrawTextLines(n, xAdj, yAdj);
  if (BIsFirstPage(n)) {
    VDrawLetterGlyph(xAdj, yAdj);
    VDrawBarChart(xAdj, yAdj);
  }
  // 6.-8.
  if (m_nLayoutLevel == 3 && (!m_bWatermarkFirstPageOnly || BIsFirstPage(n))) VDrawWatermark();
  if (several && m_nBooklet == 0) VDrawPageNumber(n);
  if (m_bLargeFormat && m_bPrintWithMargins && m_nMarginKind == 2) VDrawClipOutline();
  // Removes the clip; otherwise the next cell's outlines and the marks around the sheet would be
  // cut off at this page.
  SelectClipRgn(m_hdcMem, nullptr);
}

// Fills the cell with gray strokes that stand for paragraphs. x0 and x1 are the line ends, xm the
// end of a paragraph's short last line, y the current line and yb the lower limit. The adjustments
// widen this area on each side.
void CCVPageSketch::VDrawTextLines(int n, int xAdj, int yAdj) {
  const int i = m_nPageInset, pitch = std::max(2, m_nLinePitch);
  int x0 = m_rcCell.left + i - xAdj, x1 = m_rcCell.right - i + xAdj;
  int xm = x0 / 2 + x1 / 2;
  int y = m_rcCell.top + i - yAdj;
  // The text ends at the cell's inset or a gap above the page bottom, whichever comes first. The
  // second limit matters for enlarged pages, whose cell is taller than the page.
  int yb = yAdj + std::min(m_rcCell.bottom - i, m_rcPage.bottom - m_nCellGap);
  // On large-format printers a dotted frame shows the margins, and the text moves in by a further
  // step S so that it does not touch the frame.
  if (m_bLargeFormat && m_bPrintWithMargins && m_nMarginKind != 2) {
    const int X = m_nMarginInsetX, Y = m_nMarginInsetY, S = m_nMarginInsetStep;
    GdiObject dotted(CreatePen(PS_DOT, 1, CrMapColor(0, 0, 0)));
    Selection sp(m_hdcMem, dotted.get());
    Selection sb(m_hdcMem, GetStockObject(HOLLOW_BRUSH));
    Rectangle(m_hdcMem, x0 + X, y + Y, x1 - X, yb - Y);
    xm = (x0 + X) / 2 + (x1 - X) / 2;
    x0 += X + S;
    x1 -= X + S;
    y += Y + S;
    yb -= Y + S;
  }
  if (!m_bLargeFormat) {
    int dx, dy;
    VContentOffset(&dx, &dy);
    x0 += dx;
    x1 += dx;
    xm += dx;
    y += dy;
    yb += dy;
    // An enlarged page runs past the visible paper, so its lines stop at the page's right edge.
    // The short line's end is pulled back too if it would lie outside.
    if (m_nScale > 100) {
      x1 = m_rcPage.right;
      if (xm < x0 || xm > x1) xm = x1;
    }
  }
  GdiObject gray(CreatePen(PS_SOLID, 1, CrContentColor(128, 128, 128)));
  Selection sp(m_hdcMem, gray.get());
  // A paragraph takes a quarter of the text height, but at least three lines. For a cell 120 high
  // with inset 2 and pitch 5 that is 116 / 4 = 29: one indented line, five full lines while
  // remaining runs 24, 19, 14, 9, 4, and a short last line.
  const int paragraph = std::max(3 * pitch, (m_rcCell.bottom - i - y) / 4);
  int paragraphs = 0;
  while (y < yb) {
    Line(m_hdcMem, x0 + i, y, x1, y);  // indented first line
    y += pitch;
    int remaining = paragraph - pitch;
    while (remaining > 0 && y < yb) {
      Line(m_hdcMem, x0, y, x1, y);
      y += pitch;
      remaining -= pitch;
    }
    if (y < yb) {
      Line(m_hdcMem, x0, y, xm, y);
      y += pitch;
    }
    ++paragraphs;
    // The first page of a booklet stops after two paragraphs, as a cover with little text.
    if (m_nBooklet != 0 && n == 1 && paragraphs == 2) break;
  }
}

void CCVPageSketch::VDrawBarChart(int xAdj, int yAdj) {
  const int i = m_nPageInset, X = m_nMarginInsetX, Y = m_nMarginInsetY;
  // The chart is half the cell's short side, drawn on a grid of units u. With s = 100, u is 5 and
  // the box is 50 wide.
  const int s = std::min(Width(m_rcCell), Height(m_rcCell)) - 2 * i;
  const int u = std::max(1, s / 20);
  RECT box{m_rcCell.left + i + X - xAdj, m_rcCell.bottom - i - s / 2 - Y, m_rcCell.left + i + s / 2 + X,
           m_rcCell.bottom + yAdj - i - Y};
  if (m_nScale < 100) {
    if (m_bCenterOnPage) {
      OffsetRect(&box, Width(m_rcPage) / 2 - Width(m_rcCell) / 2,
                 Height(m_rcPage) / 2 - Height(m_rcCell) / 2 - m_nPageInset);
    } else {
      OffsetRect(&box, m_nCellGap - m_nPageInset, 0);
    }
  }
  // An enlarged or shifted cell can put the chart below the visible page; then nothing of it is
  // drawn.
  if (box.top > m_rcPage.bottom - m_nCellGap) return;
  // Whole-number division: k is 0 for reduced pages and 1 from 100 to 199 percent. The offset and
  // inflation together leave the left and bottom edges where they are and extend the white patch
  // by 2k at the top and right, clearing some text around the box.
  const int k = m_nScale / 100;
  {
    RECT back = box;
    OffsetRect(&back, k, -k);
    InflateRect(&back, k, k);
    GdiObject white(CreateSolidBrush(CrMapColor(255, 255, 255)));
    FillRect(m_hdcMem, &back, (HBRUSH)white.get());
  }
  COLORREF colours[4];
  // Pure black takes precedence over the gray palette, and that over sepia and full colour.
  if (m_bPureBlack) {
    for (COLORREF& c : colours) c = CrContentColor(0, 0, 0);
  } else if (BUseGrayPalette()) {
    colours[0] = CrMapColor(117, 117, 117);
    colours[1] = CrMapColor(243, 243, 243);
    colours[2] = CrMapColor(204, 204, 204);
    colours[3] = CrMapColor(64, 64, 64);
  } else {
    static constexpr int kBars[4][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int b = 0; b < 4; ++b) {
      if (m_bSepia) {
        // In sepia the fourth bar uses a dark gray as its source instead of blue.
        const int* rgb = b == 3 ? nullptr : kBars[b];
        COLORREF c = rgb ? CrSepiaColor(rgb[0], rgb[1], rgb[2]) : CrSepiaColor(64, 64, 64);
        colours[b] = CrMapColor(GetRValue(c), GetGValue(c), GetBValue(c));
      } else {
        colours[b] = CrMapColor(kBars[b][0], kBars[b][1], kBars[b][2]);
      }
    }
  }
  // Distance of each bar's top from the box top, in units. With u = 5 and a box 50 high the bars
  // are 15, 30, 25 and 40 high. Each is two units wide and touches the next, with one unit free at
  // either end of the box.
  static constexpr int kTops[4] = {7, 4, 5, 2};
  for (int b = 0; b < 4; ++b) {
    RECT bar{box.left + (2 * b + 1) * u, box.top + kTops[b] * u, box.left + (2 * b + 1) * u + 2 * u, box.bottom};
    GdiObject brush(CreateSolidBrush(colours[b]));
    FillRect(m_hdcMem, &bar, (HBRUSH)brush.get());
  }
  GdiObject black(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
  Selection sp(m_hdcMem, black.get());
  Selection sb(m_hdcMem, GetStockObject(HOLLOW_BRUSH));
  Rectangle(m_hdcMem, box.left, box.top, box.right, box.bottom);
}

void CCVPageSketch::VDrawLetterGlyph(int xAdj, int yAdj) {
  const int i = m_nPageInset;
  // One unit is a twentieth of the short side. The glyph is five units high and four wide, so a
  // side of 104 with inset 2 gives h = 5 and a letter 25 high.
  const int h = std::max(1, (std::min(Width(m_rcCell), Height(m_rcCell)) - 2 * i) / 20);
  int x = m_rcCell.left + i + m_nMarginInsetX - xAdj, y = m_rcCell.top + i + m_nMarginInsetY - yAdj;
  int dx, dy;
  VContentOffset(&dx, &dy);
  x += dx;
  y += dy;
  {
    RECT back{x - 1, y - 1, x + 5 * h + 1, y + 5 * h + 2};
    GdiObject white(CreateSolidBrush(CrMapColor(255, 255, 255)));
    FillRect(m_hdcMem, &back, (HBRUSH)white.get());
  }
  COLORREF fill;
  if (BUseGrayPalette() || m_bPureBlack)
    fill = CrContentColor(64, 64, 64);
  else if (m_bSepia) {
    COLORREF c = CrSepiaColor(64, 64, 64);
    fill = CrMapColor(GetRValue(c), GetGValue(c), GetBValue(c));
  } else
    fill = CrMapColor(0, 0, 255);
  // The outline of a capital E, starting at the top left corner, down the stem and back up around
  // the three arms. The middle arm is one unit shorter than the others.
  const POINT e[12] = {{x, y},
                       {x, y + 5 * h},
                       {x + 4 * h + 1, y + 5 * h},
                       {x + 4 * h + 1, y + 4 * h},
                       {x + h + 1, y + 4 * h},
                       {x + h + 1, y + 3 * h},
                       {x + 3 * h + 1, y + 3 * h},
                       {x + 3 * h + 1, y + 2 * h},
                       {x + h + 1, y + 2 * h},
                       {x + h + 1, y + h},
                       {x + 4 * h + 1, y + h},
                       {x + 4 * h + 1, y}};
  GdiObject brush(CreateSolidBrush(fill));
  Selection sb(m_hdcMem, brush.get());
  Selection sp(m_hdcMem, GetStockObject(NULL_PEN));
  Polygon(m_hdcMem, e, 12);
}

// Creates a font that the caller owns and must delete. The angle is in tenths of a degree, so
// callers multiply degrees by 10. A negative height asks for the character height without internal
// leading. Face names longer than 31 characters are cut.
HFONT CCVPageSketch::HCreateCenteredFont(LPCWSTR pszFace, int nHeight, int nWeight, BOOL bItalic,
                                         int nEscapement) {
  LOGFONTW lf{};
  lf.lfHeight = nHeight;
  lf.lfWeight = nWeight;
  lf.lfItalic = bItalic ? 1 : 0;
  lf.lfEscapement = lf.lfOrientation = nEscapement;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lstrcpynW(lf.lfFaceName, pszFace, LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

// The start point that centres the text on the cell at the angle.
void CCVPageSketch::VCenterText(HFONT hFont, LPCWSTR pszText, int nLen, double dAngleDeg, int* px, int* py) {
  // The font has to be selected before measuring, since both metric calls report on the font
  // currently in the DC. The target is m_rcCell, so a caller that wants another centre must change
  // that member for the call.
  Selection sf(m_hdcMem, hFont);
  SIZE size{};
  GetTextExtentPoint32W(m_hdcMem, pszText, nLen, &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(m_hdcMem, &tm);
  const double w = size.cx, t = (double)tm.tmHeight + tm.tmExternalLeading;
  VCenteredTextStart(w, t, dAngleDeg, (m_rcCell.left + m_rcCell.right) / 2, (m_rcCell.top + m_rcCell.bottom) / 2, px,
                     py);
}

void CCVPageSketch::VDrawWatermark() {
  if (m_bNoWatermark || m_nWatermarkShade < 0 || m_nWatermarkShade > 9) return;
  const int len = lstrlenW(m_szWatermarkText);
  if (len == 0) return;
  // grayscale: the gray of the darkness; sepia: the sepia of a dark gray
  COLORREF ink = CrWatermarkInk(m_nWatermarkShade, m_bGrayscale ? 0 : m_nWatermarkColor);
  if (!m_bGrayscale && m_bSepia) ink = CrSepiaColor(64, 64, 64);
  const int r = GetRValue(ink), g = GetGValue(ink), b = GetBValue(ink);
  const COLORREF colour = CrContentColor(r, g, b);
  int weight = 0;
  BOOL italic = FALSE;
  switch (m_nWatermarkStyle) {
    case 0: weight = 400; break;
    case 1: weight = 700; break;
    case 2: weight = 400; italic = TRUE; break;
    case 3: weight = 700; italic = TRUE; break;
    // An unknown style leaves weight 0, which lets GDI choose the weight.
    default: break;
  }
  // The size is relative to the page when there is one per sheet and to the whole sheet otherwise,
  // so the text shrinks together with its cell.
  const RECT& area = IPagesPerSheet() == 1 ? m_rcPage : m_rcSheet;
  const int minArea = std::min(Width(area), Height(area));
  const int minCell = std::min(Width(m_rcCell), Height(m_rcCell));
  if (minArea <= 0 || minCell <= 0) return;
  // The size is in tenths of a point. 720 at 96 dpi gives 72 points = 96 pixels; a cell half as
  // large as the area makes that 48, and N-up code 2 halves it again to 24. The result is negative
  // to mean character height.
  const long long points = MulDiv(m_nWatermarkSize / 10, GetDeviceCaps(m_hdcMem, LOGPIXELSY), 72);
  int height = (int)(-(points * minCell / minArea) / std::max(1, m_nNUpCode));
  // Height 0 would make GDI pick its default size, far too large for a small cell.
  if (height == 0) height = -1;
  GdiObject font(HCreateCenteredFont(m_szWatermarkFont, height, weight, italic, m_nWatermarkAngle * 10));
  if (!font) return;
  int x, y;
  VCenterText((HFONT)font.get(), m_szWatermarkText, len, m_nWatermarkAngle, &x, &y);
  RECT clip = m_rcCell;
  // The clip rectangle has to move with the text; otherwise a reduced, centred page would lose
  // part of its watermark.
  if (m_bCenterOnPage) {
    int dx, dy;
    VContentOffset(&dx, &dy);
    OffsetRect(&clip, dx, dy);
    x += dx;
    y += dy;
  }
  Selection sf(m_hdcMem, font.get());
  int oldMode = SetBkMode(m_hdcMem, TRANSPARENT);
  COLORREF oldColour = SetTextColor(m_hdcMem, colour);
  ExtTextOutW(m_hdcMem, x, y, ETO_CLIPPED, &clip, m_szWatermarkText, len, nullptr);
  SetTextColor(m_hdcMem, oldColour);
  SetBkMode(m_hdcMem, oldMode);
}

void CCVPageSketch::VDrawPageNumber(int n) {
  const int minArea = std::min(Width(m_rcPage), Height(m_rcPage));
  const int minCell = std::min(Width(m_rcCell), Height(m_rcCell));
  if (minArea <= 0 || minCell <= 0) return;
  // The size follows the cell's share of the page. At 96 dpi with a cell half as large as the
  // page: 400 * 96 / 72 = 533, half of it 266, divided by 11 gives 24 pixels.
  int height = -(400 * GetDeviceCaps(m_hdcMem, LOGPIXELSY) / 72 * minCell / minArea) / 11;
  if (height == 0) height = -1;
  GdiObject font(HCreateCenteredFont(u"Arial", height, m_nNUpCode == 6 ? 500 : 700, FALSE, 0));
  if (!font) return;
  WCHAR text[16];
  int len = wsprintfW(text, u"%d", n);
  int x, y;
  VCenterText((HFONT)font.get(), text, len, 0.0, &x, &y);
  VDrawOutlinedNumber(font.get(), text, len, x, y);
}

// Writes the text in white one pixel up left and one pixel down right, then in blue on top. The
// white rim keeps the number readable over text lines, and the blue must come last.
void CCVPageSketch::VDrawOutlinedNumber(HGDIOBJ hFont, LPCWSTR pszText, int nLen, int x, int y) {
  Selection sf(m_hdcMem, hFont);
  int oldMode = SetBkMode(m_hdcMem, TRANSPARENT);
  COLORREF oldColour = SetTextColor(m_hdcMem, CrMapColor(255, 255, 255));
  TextOutW(m_hdcMem, x - 1, y - 1, pszText, nLen);
  TextOutW(m_hdcMem, x + 1, y + 1, pszText, nLen);
  SetTextColor(m_hdcMem, CrMapColor(0, 0, 255));
  TextOutW(m_hdcMem, x, y, pszText, nLen);
  SetTextColor(m_hdcMem, oldColour);
  SetBkMode(m_hdcMem, oldMode);
}

void CCVPageSketch::VDrawEnvelope(int n) {
  const bool several = IPagesPerSheet() > 1;
  if (several) {
    GdiObject white(CreateSolidBrush(CrMapColor(255, 255, 255)));
    FillRect(m_hdcMem, &m_rcCell, (HBRUSH)white.get());
    if (m_bPageBorders) {
      GdiObject black(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
      Selection sp(m_hdcMem, black.get());
      Selection sb(m_hdcMem, GetStockObject(HOLLOW_BRUSH));
      Rectangle(m_hdcMem, m_rcCell.left, m_rcCell.top, m_rcCell.right, m_rcCell.bottom);
    }
  }
  if (m_bFitToPaper && !m_bSameSize && m_nBooklet == 0) {
    Selection sb(m_hdcMem, GetStockObject(HOLLOW_BRUSH));
    {
      GdiObject dotted(CreatePen(PS_DOT, 1, CrMapColor(128, 128, 128)));
      Selection sp(m_hdcMem, dotted.get());
      COLORREF oldBk = SetBkColor(m_hdcMem, CrMapColor(192, 192, 192));
      Rectangle(m_hdcMem, m_rcCell.left, m_rcCell.top, m_rcCell.right, m_rcCell.bottom);
      SetBkColor(m_hdcMem, oldBk);
    }
    GdiObject black(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
    Selection sp(m_hdcMem, black.get());
    Rectangle(m_hdcMem, m_rcSheet.left, m_rcSheet.top, m_rcSheet.right, m_rcSheet.bottom);
  }
  // Unlike a plain page, an envelope is clipped to the whole sheet or page and not to its own
  // cell. The right and bottom edges lose one pixel more than the left and top.
  RECT clip = (several || m_bFitToPaper) ? m_rcSheet : m_rcPage;
  clip.left += 1;
  clip.top += 1;
  clip.right -= 2;
  clip.bottom -= 2;
  GdiObject region(CreateRectRgn(clip.left, clip.top, std::max(clip.left, clip.right),
                                 std::max(clip.top, clip.bottom)));
  SelectClipRgn(m_hdcMem, (HRGN)region.get());
  {
    const int i = m_nPageInset, pitch = std::max(2, m_nLinePitch);
    const int cw = Width(m_rcCell), ch = Height(m_rcCell);
    int dx, dy;
    VContentOffset(&dx, &dy);
    GdiObject gray(CreatePen(PS_SOLID, 1, CrMapColor(128, 128, 128)));
    Selection sp(m_hdcMem, gray.get());
    // Three short lines at the top left, a fifth of the cell wide, then four longer ones starting
    // two fifths across and down. In a cell 100 wide these are 20 and 40 pixels long.
    for (int k = 0; k < 3; ++k) {
      int x = m_rcCell.left + i + dx, y = m_rcCell.top + i + k * pitch + dy;
      Line(m_hdcMem, x, y, x + cw / 5, y);
    }
    // The lower block moves along only when the page is centred, while the upper lines take the
    // small corner shift as well.
    int ax = m_bCenterOnPage ? dx : 0, ay = m_bCenterOnPage ? dy : 0;
    for (int k = 0; k < 4; ++k) {
      int x = m_rcCell.left + i + 2 * cw / 5 + ax, y = m_rcCell.top + i + 2 * ch / 5 + k * pitch + ay;
      Line(m_hdcMem, x, y, x + 2 * cw / 5, y);
    }
  }
  if (m_nLayoutLevel == 3 && (!m_bWatermarkFirstPageOnly || n == 1)) VDrawWatermark();
  if (several && m_nBooklet == 0) VDrawPageNumber(n);
  SelectClipRgn(m_hdcMem, nullptr);
}

// Three panels of a fan-folded banner in perspective.
void CCVPageSketch::VDrawBanner() {
  const int L = m_rcPage.left, T = m_rcPage.top;
  const int Wc = Width(m_rcPage), Hc = Height(m_rcPage);
  // The panels are thirds of the page, so a smaller area would give panels without any size.
  if (Wc <= 3 || Hc <= 3) return;
  const bool portrait = m_nOrientation == 1;
  static constexpr int kPortraitAngles[3] = {-35, 35, -20};
  static constexpr int kLandscapeAngles[3] = {-5, 5, -5};
  GdiObject black(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
  GdiObject gray(CreatePen(PS_SOLID, 1, CrMapColor(128, 128, 128)));
  GdiObject white(CreatePen(PS_SOLID, 1, CrMapColor(255, 255, 255)));
  GdiObject dotted(CreatePen(PS_DOT, 1, CrMapColor(0, 0, 0)));
  GdiObject paper(CreateSolidBrush(CrMapColor(255, 255, 255)));
  GdiObject back(CreateSolidBrush(CrMapColor(128, 128, 128)));
  int page = 1;
  for (int k = 1; k <= 3; ++k) {
    POINT p[4];
    if (portrait) {
      // Panels 1 and 3 lean one way and panel 2 the other, so neighbours meet along a common edge.
      // In a 90 x 90 page panel 1 runs from 30..89 at the top to 0..60 at the bottom, and panel 2
      // starts at 0..60 on that same row.
      const int y0 = T + Hc / 3 * (k - 1), y1 = T + Hc / 3 * k;
      if (k != 2) {
        p[0] = {L + Wc / 3, y0};
        p[1] = {L + Wc - 1, y0};
        p[2] = {L + 2 * Wc / 3, y1 - 1};
        p[3] = {L, y1 - 1};
      } else {
        p[0] = {L, y0 - 1};
        p[1] = {L + 2 * Wc / 3, y0 - 1};
        p[2] = {L + Wc - 1, y1};
        p[3] = {L + Wc / 3, y1};
      }
    } else {
      const int x0 = L + Wc / 3 * (k - 1), x1 = L + Wc / 3 * k;
      if (k != 2) {
        p[0] = {x0, T + Hc / 3};
        p[1] = {x0, T + Hc - 1};
        p[2] = {x1 - 1, T + 2 * Hc / 3};
        p[3] = {x1 - 1, T};
      } else {
        p[0] = {x0 - 1, T};
        p[1] = {x0 - 1, T + 2 * Hc / 3};
        p[2] = {x1, T + Hc - 1};
        p[3] = {x1, T + Hc / 3};
      }
    }
    {
      Selection sb(m_hdcMem, paper.get());
      Selection sp(m_hdcMem, black.get());
      Polygon(m_hdcMem, p, 4);
    }
    // the visible back side: the triangle between the slanted edge and the panel's box
    {
      POINT tri[3];
      if (portrait)
        tri[0] = p[3], tri[1] = k != 2 ? POINT{p[3].x, p[0].y} : POINT{p[2].x, p[1].y}, tri[2] = k != 2 ? p[0] : p[1];
      else
        tri[0] = p[3], tri[1] = k != 2 ? POINT{p[0].x, p[3].y} : POINT{p[1].x, p[2].y}, tri[2] = k != 2 ? p[0] : p[1];
      Selection sb(m_hdcMem, back.get());
      Selection sp(m_hdcMem, GetStockObject(NULL_PEN));
      Polygon(m_hdcMem, tri, 3);
    }
    // text lines and page numbers inside the panel
    GdiObject region(CreatePolygonRgn(p, 4, ALTERNATE));
    // The strokes below are drawn across the panel's full box; this clip cuts them at the slanted
    // edges.
    SelectClipRgn(m_hdcMem, (HRGN)region.get());
    {
      Selection sp(m_hdcMem, gray.get());
      if (portrait) {
        const int y0 = T + Hc / 3 * (k - 1), y1 = T + Hc / 3 * k;
        for (int y = y0 + 3; y < y1 - 1; y += 3) Line(m_hdcMem, L + 2, y, L + Wc - 2, y);
      } else {
        const int x0 = L + Wc / 3 * (k - 1), x1 = L + Wc / 3 * k;
        for (int y = T + 4; y < T + Hc - 1; y += 4) Line(m_hdcMem, x0 + 2, y, x1 - 2, y);
      }
    }
    // The first two panels carry two numbers each and the last one carries one, so the banner
    // counts from 1 to 5. A single number is centred on the whole panel instead of on half of it.
    const int numbers = k == 3 ? 1 : 2;
    for (int j = 0; j < numbers; ++j, ++page) {
      RECT cell = portrait ? RECT{L, T + Hc / 3 * (k - 1) + j * Hc / 6, L + Wc, T + Hc / 3 * (k - 1) + (j + 1) * Hc / 6}
                           : RECT{L + Wc / 3 * (k - 1), T + j * Hc / 2, L + Wc / 3 * k, T + (j + 1) * Hc / 2};
      if (numbers == 1)
        cell = portrait ? RECT{L, T + Hc / 3 * (k - 1), L + Wc, T + Hc / 3 * k} : RECT{L + Wc / 3 * (k - 1), T, L + Wc / 3 * k, T + Hc};
      const int minPanel = std::min(Width(cell), Height(cell));
      const int minArea = std::min(Wc, Hc);
      int height = -(400 * GetDeviceCaps(m_hdcMem, LOGPIXELSY) / 72 * minPanel / std::max(1, minArea)) / 11;
      if (height == 0) height = -1;
      const int angle = portrait ? kPortraitAngles[k - 1] : kLandscapeAngles[k - 1];
      GdiObject font(HCreateCenteredFont(u"Arial", height, 600, FALSE, angle * 10));
      if (!font) continue;
      WCHAR text[8];
      int len = wsprintfW(text, u"%d", page);
      // VCenterText centres on m_rcCell, so the member is replaced for the call and put back at
      // once; code that runs later still finds the real cell.
      RECT saved = m_rcCell;
      m_rcCell = cell;
      int x, y;
      VCenterText((HFONT)font.get(), text, len, angle, &x, &y);
      m_rcCell = saved;
      VDrawOutlinedNumber(font.get(), text, len, x, y);
    }
    SelectClipRgn(m_hdcMem, nullptr);
    // the fold edge to the previous panel
    if (k > 1) {
      // In both orientations p[0] and p[1] are the ends of the edge shared with the previous
      // panel. A white line first erases the black outline there, so the dots on top read as a
      // fold and not as a cut.
      POINT a = p[0], b = k == 2 ? p[1] : p[1];
      {
        Selection sp(m_hdcMem, white.get());
        Line(m_hdcMem, a.x, a.y, b.x, b.y);
      }
      Selection sp(m_hdcMem, dotted.get());
      int oldMode = SetBkMode(m_hdcMem, TRANSPARENT);
      Line(m_hdcMem, a.x, a.y, b.x, b.y);
      SetBkMode(m_hdcMem, oldMode);
    }
  }
}

// ------------------------------------------------------------ two-sided and booklet marks

void CCVPageSketch::VDrawBindingEdge() {
  GdiObject black(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
  GdiObject gray(CreatePen(PS_SOLID, 1, CrMapColor(128, 128, 128)));
  GdiObject white(CreatePen(PS_SOLID, 1, CrMapColor(255, 255, 255)));
  // The stitches switch pens with plain SelectObject calls. This object is declared after the pens
  // and so is destroyed before them, which lets it restore the DC's pen while they still exist.
  Selection keep(m_hdcMem, GetStockObject(BLACK_PEN));
  const int half = m_nCellGap / 2;
  // One stitch at `along` on the edge: `out(d)` is the point d pixels outside
  // the edge (negative: inside).
  auto stitch = [&](auto point, int along) {
    // Draws one piece of a stitch between two distances from the edge. The point function supplied
    // by the caller maps these to x and y, so the same stitch serves the top, left and right
    // edges.
    auto seg = [&](HGDIOBJ pen, int alongAt, int from, int to) {
      SelectObject(m_hdcMem, pen);
      POINT a = point(alongAt, from), b = point(alongAt, to);
      Line(m_hdcMem, a.x, a.y, b.x, b.y);
    };
    seg(gray.get(), along, 7, 5);
    seg(white.get(), along, 5, 3);
    seg(gray.get(), along, 3, 1);
    seg(gray.get(), along + 1, 5, 3);
    seg(black.get(), along + 1, 3, -3);
  };
  const RECT& s = m_rcSheet;
  // Flipping up binds at the top. Otherwise the reading direction decides: right-to-left page
  // orders bind on the right edge, the others on the left. One stitch follows every 5 pixels.
  if (m_bFlipUp) {
    auto point = [&](int x, int d) { return POINT{x, s.top - d}; };
    for (int x = s.left + half; x < s.right - half; x += 5) stitch(point, x);
  } else if (m_nPageOrder == 2 || m_nPageOrder == 3) {
    auto point = [&](int y, int d) { return POINT{s.right - 1 + d, y}; };
    for (int y = s.top + half; y < s.bottom - half; y += 5) stitch(point, y);
  } else {
    auto point = [&](int y, int d) { return POINT{s.left - d, y}; };
    for (int y = s.top + half; y < s.bottom - half; y += 5) stitch(point, y);
  }
}

// The fold runs down the middle of the sheet in portrait orientation and across it otherwise. The
// transparent background leaves the gaps between the dots as they are.
void CCVPageSketch::VDrawBookletFold() {
  GdiObject dotted(CreatePen(PS_DOT, 1, CrMapColor(128, 128, 128)));
  Selection sp(m_hdcMem, dotted.get());
  int oldMode = SetBkMode(m_hdcMem, TRANSPARENT);
  const RECT& s = m_rcSheet;
  if (m_nOrientation == 1) {
    int x = s.left + Width(s) / 2 - 1;
    Line(m_hdcMem, x, s.top, x, s.bottom);
  } else {
    int y = s.top + Height(s) / 2;
    Line(m_hdcMem, s.left, y, s.right, y);
  }
  SetBkMode(m_hdcMem, oldMode);
}

// Chooses a bitmap and a corner of the sheet. Without a fold the mark appears for two-sided
// printing, with a fold only for one-sided; the other combinations draw nothing.
void CCVPageSketch::VDrawDuplexMark() {
  const bool oneSided = m_nDuplex == 1;
  const bool fold = m_nFold > 0;
  const bool rightToLeft = m_nPageOrder == 2 || m_nPageOrder == 3;
  int id = 0;
  if (!fold) {
    if (oneSided) return;
    if (m_bFlipUp)
      id = rightToLeft ? IDB_SKETCH_FLIP_UP_RTL : IDB_SKETCH_FLIP_UP;
    else
      id = rightToLeft ? IDB_SKETCH_LONG_EDGE_RTL : IDB_SKETCH_LONG_EDGE;
  } else {
    if (!oneSided) return;
    if (m_nFold == 12)
      id = BShownPortrait() ? IDB_SKETCH_ZFOLD_PORT : IDB_SKETCH_ZFOLD_LAND;
    else
      id = BShownPortrait() ? IDB_SKETCH_FLIP_UP : IDB_SKETCH_DUPLEX_LAND;
  }
  RECT bm;
  VGetSketchBitmapRect(id, &bm);
  // An empty rectangle means there is no bitmap to place. Below, bm.right and bm.bottom serve as
  // width and height, which counts on the rectangle starting at 0, 0.
  if (IsRectEmpty(&bm)) return;
  const RECT& s = m_rcSheet;
  int x, y;
  if (fold && !BShownPortrait()) {
    x = s.left;
    y = s.top;
  } else if (fold) {
    x = s.right - bm.right;
    y = s.bottom - bm.bottom;
  } else {
    x = rightToLeft ? s.left : s.right - bm.right;
    y = s.bottom - bm.bottom;
  }
  VDrawTransparentBitmap(id, x, y);
}

// Puts the fold's bitmap in the top right corner of the sheet. Fold 12 has its own picture, used
// when printing is one-sided; the other cases share a general one for each orientation.
void CCVPageSketch::VDrawFoldMark() {
  if (m_nFold <= 0) return;
  int id;
  if (m_nFold == 12 && m_nDuplex == 1)
    id = BShownPortrait() ? IDB_SKETCH_ZFOLD_PORT : IDB_SKETCH_ZFOLD_LAND;
  else
    id = BShownPortrait() ? IDB_SKETCH_FOLD_PORT : IDB_SKETCH_FOLD_LAND;
  RECT bm;
  VGetSketchBitmapRect(id, &bm);
  if (IsRectEmpty(&bm)) return;
  VDrawTransparentBitmap(id, m_rcSheet.right - bm.right, m_rcSheet.top);
}

// Mirrors the page area (banner) or the sheet with its outline onto itself:
// the destination's right edge is the source's, so the mirrored sheet keeps
// its place instead of moving by a pixel.
void CCVPageSketch::VMirror() {
  // This works on the pixels already in the memory DC, so anything that is to appear mirrored must
  // be drawn before the call, and anything drawn later stays unmirrored.
  const RECT& r = m_bBanner ? m_rcPage : m_rcSheet;
  const int w = Width(r), h = Height(r);
  if (w <= 0 || h <= 0) return;
  // A negative destination width with a positive source width makes StretchBlt flip the picture
  // left to right.
  StretchBlt(m_hdcMem, r.right, r.top, -w, h, m_hdcMem, r.left, r.top, w, h, SRCCOPY);
}
