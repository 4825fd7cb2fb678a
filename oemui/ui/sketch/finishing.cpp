// Finishing marks on the sheet: staples for every staple code and stapler
// kind, saddle stitches, punch holes and fold lines. All positions are
// integer offsets from the sheet's edges (products before quotients).
#include <algorithm>

#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/sketch/sketchgdi.h"

using cvx::sketch::GdiObject;
using cvx::sketch::Line;
using cvx::sketch::Selection;

namespace {

// Draws staples, punch holes and folds as small marks placed from the edges of m_rcSheet, all into
// m_hdcMem. Where a mark has a green band, the band is painted first with a null pen and the mark
// on top of it. The order of calls matters: punch bands are left out for staple codes that already
// painted one there, and some folds blank the whole sheet, so later marks survive and earlier ones
// do not.
constexpr COLORREF kBandGreen = RGB(0, 255, 0);

// The border depends on the pen selected at the call, so callers keep the null pen selected for a
// borderless band. Rotated bands pass the larger coordinate first, which Rectangle accepts.
void FinishingBand(HDC dc, int x1, int y1, int x2, int y2) { Rectangle(dc, x1, y1, x2, y2); }

}  // namespace

void CCVPageSketch::VDrawStaples() {
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  const int W = R - L, H = B - T;
  // Rotation by 180 degrees moves each mark to the opposite edge or corner, so offsets from L and
  // T become offsets from R and B.
  const bool rot = m_bRotate180 != FALSE;
  GdiObject band(CreateSolidBrush(CrMapColor(GetRValue(kBandGreen), GetGValue(kBandGreen), GetBValue(kBandGreen))));
  // Declared before the selections below so that the old objects are back in the DC before these
  // are deleted.
  GdiObject staplePen(CreatePen(PS_SOLID, 2, CrMapColor(0, 0, 0)));
  GdiObject dottedPen(CreatePen(PS_DOT, 1, CrMapColor(128, 128, 128)));
  Selection sb(m_hdcMem, band.get());
  Selection sp(m_hdcMem, GetStockObject(NULL_PEN));
  HDC dc = m_hdcMem;
  auto vertical = [&](int x, int y1, int y2) { Line(dc, x, y1, x, y2); };
  auto horizontal = [&](int y, int x1, int x2) { Line(dc, x1, y, x2, y); };
  const int leftX = rot ? R - 4 : L + 4;   // codes 2, 3, 6
  const int rightX = rot ? L + 3 : R - 3;  // code 11
  switch (m_nStaple) {
    case 1:
    case 8:
      if (!rot) FinishingBand(dc, L + 1, T + 1, L + 7, T + 9);
      else FinishingBand(dc, R - 1, B - 1, R - 7, B - 9);
      SelectObject(dc, staplePen.get());
      // Code 8 gets a slanted staple only with accessory marks on; otherwise it looks the same as
      // code 1.
      if (m_nStaple == 8 && m_bAccessoryMarks) {
        if (!rot) Line(dc, L + 3, T + 5, L + 6, T + 3);
        else Line(dc, R - 4, B - 6, R - 7, B - 4);
      } else if (!rot) {
        vertical(L + 4, T + 3, T + 7);
      } else {
        vertical(R - 4, B - 3, B - 7);
      }
      break;
    case 2:
      if (!rot) FinishingBand(dc, L + 1, T + 1, L + 7, B - 1);
      else FinishingBand(dc, R - 1, T + 1, R - 7, B - 1);
      SelectObject(dc, staplePen.get());
      // Both staples are four pixels long and start a quarter of the height from either end: on a
      // sheet 100 high they cover 25 to 29 and 75 to 71.
      vertical(leftX, T + H / 4, T + H / 4 + 4);
      vertical(leftX, B - H / 4, B - H / 4 - 4);
      break;
    case 3: {
      if (!rot) FinishingBand(dc, L + 1, T + 1, L + 7, B - 1);
      else FinishingBand(dc, R - 1, T + 1, R - 7, B - 1);
      SelectObject(dc, staplePen.get());
      // Centres the middle staple: for H = 100, (100 - 12) / 2 + 4 = 48, so it runs from 48 to 52.
      const int M = T + (H - 12) / 2 + 4;
      vertical(leftX, T + 3, T + 7);
      vertical(leftX, M, M + 4);
      vertical(leftX, B - 3, B - 7);
      break;
    }
    case 6: {
      if (!rot) FinishingBand(dc, L + 1, T + 1, L + 7, B - 1);
      else FinishingBand(dc, R - 1, T + 1, R - 7, B - 1);
      SelectObject(dc, staplePen.get());
      // Spreads six staples over the height but keeps gaps of at least 8. H = 100 gives a step of
      // 14 and starts at 2, 20, 38, 56, 74 and 92.
      const int step = std::max(8, (H - 28) / 5);
      for (int i = 0; i < 6; ++i) {
        const int y = T + 2 + i * (step + 4);
        // On short sheets the minimum gap would push staples past the edge. H = 50 gives starts at
        // 2, 14, 26 and 38, and the fifth, ending at 54, is dropped.
        if (y + 4 > B - 2) break;
        vertical(leftX, y, y + 4);
      }
      break;
    }
    case 7: {
      if (!rot) FinishingBand(dc, L + 1, T + 1, L + 7, B - 1);
      else FinishingBand(dc, R - 1, T + 1, R - 7, B - 1);
      SelectObject(dc, dottedPen.get());
      // Transparent mode lets the green band show between the dots; the default opaque mode would
      // fill the gaps with the background colour.
      int oldMode = SetBkMode(dc, TRANSPARENT);
      // Three adjacent dotted lines, each starting one pixel lower than the last, so their dots
      // are staggered.
      vertical(rot ? R - 2 : L + 2, T + 1, B - 3);
      vertical(rot ? R - 3 : L + 3, T + 2, B - 2);
      vertical(rot ? R - 4 : L + 4, T + 3, B - 1);
      SetBkMode(dc, oldMode);
      break;
    }
    // The mirror of code 1: top right, or bottom left when rotated.
    case 10:
      if (!rot) FinishingBand(dc, R - 1, T + 1, R - 7, T + 9);
      else FinishingBand(dc, L + 1, B - 1, L + 7, B - 9);
      SelectObject(dc, staplePen.get());
      if (!rot) vertical(R - 3, T + 3, T + 7);
      else vertical(L + 3, B - 3, B - 7);
      break;
    case 11:
      if (!rot) FinishingBand(dc, R - 1, T + 1, R - 7, B - 1);
      else FinishingBand(dc, L + 1, T + 1, L + 7, B - 1);
      SelectObject(dc, staplePen.get());
      vertical(rightX, T + H / 4, T + H / 4 + 4);
      vertical(rightX, B - H / 4, B - H / 4 - 4);
      break;
    case 12: {
      if (!rot) FinishingBand(dc, L + 1, T + 1, R - 1, T + 7);
      else FinishingBand(dc, L + 1, B - 1, R - 1, B - 8);
      SelectObject(dc, staplePen.get());
      const int y = rot ? B - 3 : T + 3;
      // The pair sits a quarter of the width from each side: for W = 80 the staples cover 23 to 27
      // and 57 to 53, measured from L.
      horizontal(y, L + W / 4 + 3, L + W / 4 + 7);
      horizontal(y, R - W / 4 - 3, R - W / 4 - 7);
      break;
    }
    case 13: {
      if (!rot) FinishingBand(dc, L + 1, T + 1, R - 1, T + 7);
      else FinishingBand(dc, L + 1, B - 1, R - 1, B - 8);
      SelectObject(dc, staplePen.get());
      const int y = rot ? B - 3 : T + 3;
      const int N = L + (W - 12) / 2 + 7;
      horizontal(y, L + 3, L + 7);
      horizontal(y, N, N + 4);
      horizontal(y, R - 3, R - 7);
      break;
    }
    default:
      break;
  }
}

// Handles codes 1 and 8 only. The shown orientation picks the corner, and only code 8 also follows
// the rotation.
void CCVPageSketch::VDrawStaplerUnitStaple() {
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  GdiObject band(CreateSolidBrush(CrMapColor(0, 255, 0)));
  GdiObject staplePen(CreatePen(PS_SOLID, 2, CrMapColor(0, 0, 0)));
  Selection sb(m_hdcMem, band.get());
  Selection sp(m_hdcMem, GetStockObject(NULL_PEN));
  HDC dc = m_hdcMem;
  const bool portrait = BShownPortrait();
  if (m_nStaple == 1) {
    if (portrait) {
      FinishingBand(dc, L + 1, T + 1, L + 9, T + 11);
      SelectObject(dc, staplePen.get());
      Line(dc, L + 4, T + 3, L + 4, T + 9);
    } else {
      FinishingBand(dc, R - 9, T + 1, R, T + 9);
      SelectObject(dc, staplePen.get());
      Line(dc, R - 3, T + 4, R - 9, T + 4);
    }
  } else if (m_nStaple == 8) {
    SelectObject(dc, staplePen.get());
    // The four branches go round the corners: top left, bottom right, top right and bottom left.
    // No band is painted for this code.
    if (portrait && !m_bRotate180) Line(dc, L + 3, T + 7, L + 8, T + 3);
    else if (portrait) Line(dc, R - 4, B - 8, R - 9, B - 4);
    else if (!m_bRotate180) Line(dc, R - 1, T + 10, R - 9, T + 2);
    else Line(dc, L + 3, B - 9, L + 8, B - 4);
  }
}

void CCVPageSketch::VDrawMailboxStaple() {
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  GdiObject staplePen(CreatePen(PS_SOLID, 2, CrMapColor(0, 0, 0)));
  Selection sp(m_hdcMem, staplePen.get());
  // Only code 1 leaves a mark here; the pen selected above is put back on return.
  if (m_nStaple != 1) return;
  HDC dc = m_hdcMem;
  const bool portrait = BShownPortrait();
  if (portrait && !m_bRotate180) Line(dc, L + 3, T + 4, L + 9, T + 4);
  else if (portrait) Line(dc, R - 3, B - 4, R - 9, B - 4);
  else if (!m_bRotate180) Line(dc, R - 4, T + 3, R - 4, T + 9);
  else Line(dc, L + 4, B - 3, L + 4, B - 9);
}

// Draws two short marks across the thirds of the sheet's centre line; VDrawFoldLines also calls it
// for fold code 8.
void CCVPageSketch::VDrawStitchMarks() {
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  const int W = R - L, H = B - T;
  GdiObject staplePen(CreatePen(PS_SOLID, 2, CrMapColor(0, 0, 0)));
  Selection sp(m_hdcMem, staplePen.get());
  HDC dc = m_hdcMem;
  // A booklet swaps the direction: orientation 2 without one and orientation 1 with one both get a
  // vertical centre line. For H = 90 the marks then cover 27 to 33 and 57 to 63.
  if ((m_nOrientation == 2 && m_nBooklet == 0) || (m_nOrientation == 1 && m_nBooklet != 0)) {
    const int x = L + W / 2;
    Line(dc, x, T + H / 3 - 3, x, T + H / 3 + 3);
    Line(dc, x, B - H / 3 - 3, x, B - H / 3 + 3);
  } else {
    const int y = T + H / 2;
    Line(dc, L + W / 3 - 3, y, L + W / 3 + 3, y);
    Line(dc, R - W / 3 - 3, y, R - W / 3 + 3, y);
  }
}

void CCVPageSketch::VDrawPunchHoles() {
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  const int W = R - L, H = B - T;
  const bool rot = m_bRotate180 != FALSE;
  GdiObject band(CreateSolidBrush(CrMapColor(0, 255, 0)));
  GdiObject red(CreatePen(PS_SOLID, 4, CrMapColor(255, 0, 0)));
  Selection sb(m_hdcMem, band.get());
  Selection sp(m_hdcMem, GetStockObject(NULL_PEN));
  HDC dc = m_hdcMem;
  switch (m_nPunch) {
    case 1:
      // These staple codes have already painted the same band, and painting it again would cover
      // their staples. Staples must therefore be drawn before holes.
      if (m_nStaple != 2 && m_nStaple != 3 && m_nStaple != 6) {
        if (!rot) FinishingBand(dc, L + 1, T + 1, L + 7, B - 1);
        else FinishingBand(dc, R - 1, T + 1, R - 7, B - 1);
      }
      break;
    case 2:
      if (m_nStaple != 11) {
        if (!rot) FinishingBand(dc, R - 1, T + 1, R - 7, B - 1);
        else FinishingBand(dc, L + 1, T + 1, L + 7, B - 1);
      }
      break;
    case 3:
      if (m_nStaple != 12) {
        if (!rot) FinishingBand(dc, L + 1, T + 1, R - 1, T + 7);
        else FinishingBand(dc, L + 1, B - 1, R - 1, B - 7);
      }
      break;
    default:
      return;
  }
  // An unknown punch unit leaves the band without holes, and the default branch below can only be
  // unit 3.
  if (m_nPunchUnit < 1 || m_nPunchUnit > 3) return;
  SelectObject(dc, red.get());
  // The holes along the edge: pairs of first and second coordinates.
  int along[4][2];
  int count = 0;
  // Punch code 3 runs along the top edge, so width and left replace height and top; the hole
  // positions are then computed the same way for each edge.
  const int D = m_nPunch == 3 ? W : H;
  const int O = m_nPunch == 3 ? L : T;
  const int inward = m_nPunch == 3 ? 10 : 8;
  switch (m_nPunchUnit) {
    case 1:
      // Two holes, moved from the quarter points towards the middle: for H = 120 they start at 30
      // + 8 = 38 and 90 - 8 = 82.
      along[0][0] = O + D / 4 + inward;
      along[0][1] = O + D / 4 + inward + 1;
      along[1][0] = O + 3 * D / 4 - inward;
      along[1][1] = O + 3 * D / 4 - inward + 1;
      count = 2;
      break;
    case 2:
      // Three holes, the outer ones moved outwards: for H = 120 they lie at 22, 60 and 98.
      along[0][0] = O + D / 4 - 8;
      along[0][1] = O + D / 4 - 9;
      along[1][0] = O + D / 2;
      along[1][1] = O + D / 2 - 1;
      along[2][0] = O + 3 * D / 4 + 8;
      along[2][1] = O + 3 * D / 4 + 7;
      count = 3;
      break;
    default:
      for (int k = 1; k <= 4; ++k) {
        // Four holes at the fifths. Multiplying first keeps the spacing even: 3 * 103 / 5 is 61,
        // where 3 * (103 / 5) would give 60.
        along[k - 1][0] = O + k * D / 5;
        along[k - 1][1] = O + k * D / 5 + 1;
      }
      count = 4;
      break;
  }
  int across0, across1;
  if (m_nPunch == 1) {
    across0 = rot ? R - 3 : L + 2;
    across1 = rot ? R - 2 : L + 3;
  } else if (m_nPunch == 2) {
    if (m_nPunchUnit == 1) {
      across0 = rot ? L + 1 : R;
      across1 = rot ? L + 5 : R - 4;
    } else {
      across0 = rot ? L + 1 : R;
      across1 = rot ? L + 4 : R - 5;
    }
  } else {
    across0 = rot ? B - 3 : T + 2;
    across1 = rot ? B - 2 : T + 3;
  }
  // The rectangles are tiny, so the four-pixel red pen is what gives a hole its visible size. For
  // the top edge the two axes change places.
  for (int k = 0; k < count; ++k) {
    if (m_nPunch == 3)
      Rectangle(dc, along[k][0], across0, along[k][1], across1);
    else
      Rectangle(dc, across0, along[k][0], across1, along[k][1]);
  }
}

void CCVPageSketch::VDrawFoldLines() {
  const int L = m_rcSheet.left, T = m_rcSheet.top, R = m_rcSheet.right, B = m_rcSheet.bottom;
  const int W = R - L, H = B - T;
  HDC dc = m_hdcMem;
  GdiObject band(CreateSolidBrush(CrMapColor(0, 255, 0)));
  GdiObject white(CreateSolidBrush(CrMapColor(255, 255, 255)));
  GdiObject dotted(CreatePen(PS_DOT, 1, CrMapColor(0, 0, 0)));
  GdiObject solid(CreatePen(PS_SOLID, 1, CrMapColor(0, 0, 0)));
  // restores the pen and brush found on entry, whatever the steps select
  Selection keepPen(dc, GetStockObject(BLACK_PEN));
  Selection keepBrush(dc, GetStockObject(WHITE_BRUSH));
  // Despite its name this is the stock black pen; the pen found on entry is held by keepPen.
  HGDIOBJ entryPen = GetStockObject(BLACK_PEN);
  const bool horizontal = BShownPortrait();
  const int D = horizontal ? H : W;
  // Fold positions across the sheet: D = 100 gives 33 and 66 for the thirds and 50 for the half.
  const int p1 = D / 3, p2 = 2 * D / 3, ph = D / 2;
  // Changes both pen and brush, so each line after it has to select its own pen. The band reaches
  // from p - 2 to p + 3, around the line at p.
  auto foldBand = [&](int p) {
    SelectObject(dc, band.get());
    SelectObject(dc, GetStockObject(NULL_PEN));
    if (horizontal) Rectangle(dc, L + 1, T + p - 2, R - 1, T + p + 3);
    else Rectangle(dc, L + p - 2, T + 1, L + p + 3, B - 1);
  };
  auto foldLine = [&](int p, HGDIOBJ pen) {
    SelectObject(dc, pen);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    if (horizontal) Line(dc, L, T + p, R, T + p);
    else Line(dc, L + p, T, L + p, B);
    SetBkMode(dc, oldMode);
  };
  // Paints over the sheet's contents and any marks drawn there earlier, so it has to come before
  // the bands and lines of the same fold.
  auto blankSheet = [&]() {
    SelectObject(dc, white.get());
    SelectObject(dc, solid.get());
    Rectangle(dc, L, T, R, B);
  };
  auto thinRect = [&]() {
    SelectObject(dc, white.get());
    SelectObject(dc, entryPen);
    Rectangle(dc, L, T, L, B);
  };
  switch (m_nFold) {
    case 1:
    case 2:
    case 11:
    case 12:
      if (m_nFold == 2) thinRect();
      if (m_nFold >= 11 && !m_bFoldInward) blankSheet();
      // Both bands go down before either line, so no band can cover a line.
      foldBand(p1);
      foldBand(p2);
      foldLine(p1, dotted.get());
      // Code 12 differs from the others here only in its solid second line.
      foldLine(p2, m_nFold == 12 ? solid.get() : dotted.get());
      // The last foldLine left a local pen selected; the mark methods start from the black one
      // instead.
      SelectObject(dc, entryPen);
      VDrawDuplexMark();
      VDrawFoldMark();
      break;
    case 3:
      SelectObject(dc, entryPen);
      // The top edge, the bottom edge and a diagonal from top left to bottom right, without a
      // band.
      Line(dc, L, T, R, T);
      Line(dc, L, B, R, B);
      Line(dc, L, T, R, B);
      break;
    case 6:
    case 7:
    case 9:
      if (m_nFold == 7 && horizontal) thinRect();
      if (m_nFold == 9 && !m_bFoldInward) blankSheet();
      foldBand(ph);
      foldLine(ph, dotted.get());
      SelectObject(dc, entryPen);
      VDrawFoldMark();
      break;
    case 8:
      VDrawStitchMarks();
      break;
    case 10:
      if (!m_bFoldInward) blankSheet();
      SelectObject(dc, band.get());
      SelectObject(dc, GetStockObject(NULL_PEN));
      if (!horizontal) {
        Rectangle(dc, L + 1, T + W / 2 - 7, R - 1, T + W / 2 - 2);
        SelectObject(dc, dotted.get());
        int oldMode = SetBkMode(dc, TRANSPARENT);
        Line(dc, L, T + W / 2 - 5, R, T + W / 2 - 5);
        SetBkMode(dc, oldMode);
      } else {
        // Here the line runs vertically on a portrait sheet, where the other folds run
        // horizontally, and its place comes from half the height. H = 140 puts it at L + 69,
        // inside a band from L + 67 to L + 72.
        Rectangle(dc, L + H / 2 - 3, T + 1, L + H / 2 + 2, B - 1);
        SelectObject(dc, dotted.get());
        int oldMode = SetBkMode(dc, TRANSPARENT);
        Line(dc, L + H / 2 - 1, T, L + H / 2 - 1, B);
        SetBkMode(dc, oldMode);
      }
      SelectObject(dc, entryPen);
      VDrawFoldMark();
      break;
    default:
      break;
  }
}
