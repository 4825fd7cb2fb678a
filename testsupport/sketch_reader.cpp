/*
 * Recognises a drawn page in a grid of pixels purely by exact colours. ReadSketchPage first
 * collects the red, yellow and green pixels, then has GlyphBox find the blue letter, and only then
 * can it count the remaining blue as part of the chart. Two directions, red to green and chart to
 * glyph, are reduced to axes and together give the turn. The frame search comes last because it
 * works outwards from the box around chart and glyph. WindowPixels supplies the grid from a live
 * window.
 */
#include "testsupport/sketch_reader.h"

#include <algorithm>
#include <cstdlib>

namespace cvxtest {

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kYellow = RGB(255, 255, 0), kGreen = RGB(0, 255, 0),
                   kBlue = RGB(0, 0, 255), kBlack = RGB(0, 0, 0), kSpindleCap = RGB(90, 90, 90),
                   kPaperEdge = RGB(128, 128, 128);

// Running sum of pixel positions. X and Y divide by n, so they mean something only after at least
// one Add; ReadSketchPage checks the red and green counts before it asks.
struct Centroid {
  double x = 0, y = 0;
  long n = 0;
  void Add(int px, int py) {
    x += px;
    y += py;
    ++n;
  }
  double X() const { return x / (double)n; }
  double Y() const { return y / (double)n; }
};

// Widens a box to take in one pixel, with right and bottom excluded. A box without width counts as
// empty and is replaced: (3,5) and then (7,4) give left 3, top 4, right 8, bottom 6.
void Grow(RECT* r, int x, int y) {
  if (r->right <= r->left) {
    *r = RECT{x, y, x + 1, y + 1};
    return;
  }
  r->left = std::min<LONG>(r->left, x);
  r->top = std::min<LONG>(r->top, y);
  r->right = std::max<LONG>(r->right, x + 1);
  r->bottom = std::max<LONG>(r->bottom, y + 1);
}

// The axis a vector mostly points along: 1 +x, 2 +y, 3 -x, 4 -y.
int Axis(double dx, double dy) {
  // On an exact diagonal the horizontal axis wins, and a zero vector gives 1.
  if (std::abs(dx) >= std::abs(dy)) return dx >= 0 ? 1 : 3;
  return dy >= 0 ? 2 : 4;
}

// The blue pixels that are not joined to the green bar: the letter glyph.
RECT GlyphBox(const SketchPixels& p) {
  // One label per pixel, 0 meaning not visited. A pixel is labelled when it is put on the list,
  // not when it is taken off, so none is queued twice.
  std::vector<int> label(p.px.size(), 0);
  RECT best{};
  long bestCount = 0;
  int next = 0;
  for (int y0 = 0; y0 < p.height; ++y0)
    for (int x0 = 0; x0 < p.width; ++x0) {
      if (p.at(x0, y0) != kBlue || label[(size_t)y0 * p.width + x0]) continue;
      ++next;
      std::vector<std::pair<int, int>> todo{{x0, y0}};
      label[(size_t)y0 * p.width + x0] = next;
      RECT box{};
      long count = 0;
      bool touchesGreen = false;
      while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        Grow(&box, x, y);
        ++count;
        // All eight neighbours count as joined, so strokes that meet only at a corner stay one
        // shape. The same look around tells whether the shape borders on green, as the blue bar
        // does.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
            const COLORREF c = p.at(nx, ny);
            if (c == kGreen) touchesGreen = true;
            int& l = label[(size_t)ny * p.width + nx];
            if (c == kBlue && !l) {
              l = next;
              todo.push_back({nx, ny});
            }
          }
      }
      // The largest shape wins, so stray blue specks do not pass for the letter; of two equal ones
      // the first in scan order stays.
      if (!touchesGreen && count > bestCount) {
        bestCount = count;
        best = box;
      }
    }
  return best;
}

// A side of the sheet's frame: black, or the gray edge of the roll's paper,
// which is drawn over the page's edge where the page is as wide as the roll.
bool FrameColour(COLORREF c) { return c == kBlack || c == kPaperEdge; }
// Both line tests exclude the far end and accept an empty range.
bool FrameColumn(const SketchPixels& p, int x, LONG top, LONG bottom) {
  for (LONG y = top; y < bottom; ++y)
    if (!FrameColour(p.at(x, (int)y))) return false;
  return true;
}
bool FrameRow(const SketchPixels& p, int y, LONG left, LONG right) {
  for (LONG x = left; x < right; ++x)
    if (!FrameColour(p.at((int)x, y))) return false;
  return true;
}

// The smallest rectangle of unbroken frame lines around `ink` (a line a
// side, each side running the whole way between its neighbours); empty when
// there is none. The chart's own box, which shares a corner with the page's
// contents, is passed over because it does not close around the glyph.
RECT FrameAround(const SketchPixels& p, const RECT& ink) {
  // Each list runs outwards from the ink, nearest line first. These candidates are only known to
  // span the ink itself.
  std::vector<int> lefts, rights, tops, bottoms;
  for (int x = (int)ink.left - 1; x >= 0; --x)
    if (FrameColumn(p, x, ink.top, ink.bottom)) lefts.push_back(x);
  for (int x = (int)ink.right; x < p.width; ++x)
    if (FrameColumn(p, x, ink.top, ink.bottom)) rights.push_back(x);
  for (int y = (int)ink.top - 1; y >= 0; --y)
    if (FrameRow(p, y, ink.left, ink.right)) tops.push_back(y);
  for (int y = (int)ink.bottom; y < p.height; ++y)
    if (FrameRow(p, y, ink.left, ink.right)) bottoms.push_back(y);
  // Now each side must also reach both corners. The + 1 is there because the candidates are line
  // positions while the ranges exclude their end. The first closing set is returned, with nearer
  // lines tried before farther ones.
  for (int l : lefts)
    for (int r : rights)
      for (int t : tops)
        for (int b : bottoms)
          if (FrameColumn(p, l, t, b + 1) && FrameColumn(p, r, t, b + 1) && FrameRow(p, t, l, r + 1) &&
              FrameRow(p, b, l, r + 1))
            return RECT{l, t, r + 1, b + 1};
  return RECT{};
}

}  // namespace

SketchPixels WindowPixels(HWND hwnd) {
  SketchPixels out;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  out.width = rc.right;
  out.height = rc.bottom;
  HDC dc = GetDC(hwnd);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.px.push_back(GetPixel(dc, x, y));
  ReleaseDC(hwnd, dc);
  return out;
}

SketchPage ReadSketchPage(const SketchPixels& p) {
  SketchPage page;
  Centroid red, green, chart;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const COLORREF c = p.at(x, y);
      if (c == kSpindleCap) page.roll = true;
      if (c == kRed) red.Add(x, y);
      if (c == kGreen) green.Add(x, y);
      if (c == kRed || c == kYellow || c == kGreen) {
        chart.Add(x, y);
        Grow(&page.chart, x, y);
      }
    }
  page.glyph = GlyphBox(p);
  // Without red, green or a glyph there is no direction to measure, so the turn stays kUnread.
  // Boxes found up to here are still returned for the failure message.
  if (!red.n || !green.n || page.glyph.right <= page.glyph.left) return page;
  // the blue bar belongs to the chart too
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) == kBlue && !(x >= page.glyph.left && x < page.glyph.right && y >= page.glyph.top &&
                                   y < page.glyph.bottom))
        Grow(&page.chart, x, y);
  const double gx = (page.glyph.left + page.glyph.right) / 2.0, gy = (page.glyph.top + page.glyph.bottom) / 2.0;
  // Image y grows downwards. With red at (10,90), green at (50,90), the chart's centre at (30,90)
  // and the glyph's at (12,20), right is 1 and up is 4, hence upright.
  const int right = Axis(green.X() - red.X(), green.Y() - red.Y());
  const int up = Axis(gx - chart.X(), gy - chart.Y());
  if (right == 1 && up == 4) page.turn = PageTurn::kUpright;
  else if (right == 2 && up == 1) page.turn = PageTurn::kQuarterClockwise;
  else if (right == 3 && up == 2) page.turn = PageTurn::kHalf;
  else if (right == 4 && up == 3) page.turn = PageTurn::kQuarterCounterClockwise;
  else page.turn = PageTurn::kMirrored;
  // The chart box includes the blue bar by now, so the frame has to enclose all four bars and the
  // letter.
  RECT ink;
  UnionRect(&ink, &page.chart, &page.glyph);
  page.frame = FrameAround(p, ink);
  return page;
}

std::string TurnName(PageTurn turn) {
  switch (turn) {
    case PageTurn::kUnread: return "no page found";
    case PageTurn::kUpright: return "upright";
    case PageTurn::kQuarterClockwise: return "turned a quarter clockwise";
    case PageTurn::kHalf: return "turned half a turn";
    case PageTurn::kQuarterCounterClockwise: return "turned a quarter counter-clockwise";
    case PageTurn::kMirrored: return "mirrored";
  }
  return "?";
}

std::string Describe(const SketchPage& page) {
  auto box = [](const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
  };
  return TurnName(page.turn) + ", chart " + box(page.chart) + ", glyph " + box(page.glyph) + ", frame " +
         box(page.frame) + (page.roll ? ", on a roll" : ", no roll");
}

}  // namespace cvxtest
