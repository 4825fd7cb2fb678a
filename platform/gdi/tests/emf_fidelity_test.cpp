// Metafiles as chart, office and drawing programs write them, played with
// the system's drawing rules: turned text under a mapping with y up, points
// on whole device pixels, pens thinner than a pixel, the metafile format's
// solid hatch styles, the hatch patterns, hatched and pattern geometric
// pens, blits from a part of their bitmap, the edges of a rectangle, the
// isotropic mapping and small ellipse outlines. Every expected pixel is
// worked out from those rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/emfplay.h"
#include "platform/gdi/wingdi.h"
#include "testsupport/canvas.h"
#include "testsupport/emf_builder.h"

namespace emf_fidelity_test {

using cvxtest::Canvas;
using cvxtest::EmfBuilder;
using Bytes = std::vector<uint8_t>;

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kGreen = RGB(0, 255, 0),
                   kBlue = RGB(0, 0, 255), kRed = RGB(255, 0, 0);
constexpr uint32_t kStockNullPen = 0x80000000 | NULL_PEN;

void PutU32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  memcpy(&b[at], &v, 4);
}

// Plays the picture with its frame filling the canvas (pixel for pixel for
// a picture of the canvas's size).
void PlayInto(Canvas& c, const Bytes& bytes) {
  HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
  ASSERT_NE(emf, nullptr);
  RECT frame{0, 0, c.w, c.h};
  EXPECT_TRUE(PlayEnhMetaFile(c.dc, emf, &frame));
  DeleteEnhMetaFile(emf);
  EXPECT_EQ(cvx::gdi::LastPlayStats().skipped, 0u);
  EXPECT_EQ(cvx::gdi::LastPlayStats().damaged, 0u) << cvx::gdi::LastPlayStats().firstDamage;
}

// Window extent `win`, viewport extent `vp` on both axes.
void Scale(EmfBuilder& b, int win, int vp) {
  b.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
  b.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(win, win)));
  b.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(vp, vp)));
}

void Line16(EmfBuilder& b, const std::vector<std::pair<int, int>>& segments) {
  std::vector<U_POINT16> pts;
  std::vector<uint32_t> counts;
  for (size_t i = 0; i + 1 < segments.size(); i += 2) {
    pts.push_back(point16_set((int16_t)segments[i].first, (int16_t)segments[i].second));
    pts.push_back(point16_set((int16_t)segments[i + 1].first, (int16_t)segments[i + 1].second));
    counts.push_back(2);
  }
  b.Add(U_EMRPOLYPOLYLINE16_set(rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), (uint32_t)counts.size(),
                                counts.data(), (uint32_t)pts.size(), pts.data()));
}

int Column(const Canvas& c, int x, COLORREF col) { return c.Count(col, {x, 0, x + 1, c.h}); }
int Row(const Canvas& c, int y, COLORREF col) { return c.Count(col, {0, y, c.w, y + 1}); }
int Painted(const Canvas& c) { return c.w * c.h - c.Count(kWhite, {0, 0, c.w, c.h}); }

// ---------------------------------------------------------------- text
// A chart's vertical axis title: escapement 270 degrees, in the compatible
// mode, under a mapping whose y axis points up the page. The mapping mirrors
// y, so the base line's direction is mirrored too: the title runs up the
// page from its reference point, and its glyphs (upright to the base line,
// never mirrored) stand to the left of it.
TEST(EmfFidelity, TitleTurnedByItsEscapementRunsUpAnAxisPointingUp) {
  EmfBuilder b(100, 100);
  b.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
  b.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(100, -100)));
  b.Add(U_EMRSETWINDOWORGEX_set(pointl_set(0, 100)));
  b.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(100, 100)));
  b.Select(b.Font(-20, "DejaVu Sans", 2700));
  b.Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
  b.BkMode(U_TRANSPARENT);
  // logical (50, 20) is device (50, 80)
  b.Text(50, 20, u"HH", {14, 14});
  Canvas c(100, 100);
  PlayInto(c, b.Finish());
  RECT ink = c.Ink(100, 100);
  ASSERT_LE(ink.left, ink.right) << "the title was drawn";
  EXPECT_LE(ink.bottom, 80) << "nothing below the reference point";
  EXPECT_LT(ink.top, 65) << "two letters run up the page";
  EXPECT_LE(ink.right, 50) << "the glyphs stand left of the base line";
  EXPECT_GE(ink.left, 50 - 20) << "within an em of it";
}

// ---------------------------------------------------------------- whole pixels
// In the compatible mode every transformed point lands on the nearest whole
// device pixel before anything is filled or drawn, in a played metafile and
// in a direct call alike. At 10 logical units a pixel a polygon's edge at
// 10.3 is 10 (its first row); at 1.001 a pixel a line at x = 503 lies at
// 503.503, which is pixel 504.
TEST(EmfFidelity, TransformedPointsLandOnWholeDevicePixels) {
  const std::vector<U_POINT16> square = {point16_set(200, 103), point16_set(600, 103), point16_set(600, 503),
                                         point16_set(200, 503)};
  for (bool played : {true, false}) {
    SCOPED_TRACE(played ? "played" : "direct");
    Canvas polygon(100, 60), line(520, 100);
    HBRUSH green = CreateSolidBrush(kGreen);
    if (played) {
      EmfBuilder p(100, 60);
      Scale(p, 1000, 100);
      p.Add(selectobject_set(kStockNullPen, nullptr));
      p.Select(p.Brush(0, 255, 0));
      p.Add(U_EMRPOLYGON16_set(rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), 4, square.data()));
      PlayInto(polygon, p.Finish());
      EmfBuilder l(520, 100);
      Scale(l, 1000, 1001);
      l.Select(l.Pen(U_PS_SOLID, 0, 0, 0, 0));
      l.Add(U_EMRMOVETOEX_set(pointl_set(503, 10)));
      l.Add(U_EMRLINETO_set(pointl_set(503, 90)));
      PlayInto(line, l.Finish());
    } else {
      SetMapMode(polygon.dc, MM_ANISOTROPIC);
      SetWindowExtEx(polygon.dc, 1000, 1000, nullptr);
      SetViewportExtEx(polygon.dc, 100, 100, nullptr);
      SelectObject(polygon.dc, GetStockObject(NULL_PEN));
      SelectObject(polygon.dc, green);
      const POINT pts[4] = {{200, 103}, {600, 103}, {600, 503}, {200, 503}};
      Polygon(polygon.dc, pts, 4);
      SetMapMode(line.dc, MM_ANISOTROPIC);
      SetWindowExtEx(line.dc, 1000, 1000, nullptr);
      SetViewportExtEx(line.dc, 1001, 1001, nullptr);
      MoveToEx(line.dc, 503, 10, nullptr);
      LineTo(line.dc, 503, 90);
      // the pixels are read back in device units
      SetMapMode(polygon.dc, MM_TEXT);
      SetMapMode(line.dc, MM_TEXT);
    }
    // device 20..60 x 10.3..50.3: columns 20..59, rows 10..49
    EXPECT_EQ(polygon.Count(kGreen, {0, 0, 100, 60}), 40 * 40);
    EXPECT_EQ(polygon.Count(kGreen, {20, 10, 60, 50}), 40 * 40);
    // device x 503.503, y 10.01 .. 90.09: column 504, rows 10..89 (the end
    // point is left out)
    EXPECT_EQ(Column(line, 504, kBlack), 80);
    EXPECT_EQ(line.Count(kBlack, {504, 10, 505, 90}), 80);
    EXPECT_EQ(Column(line, 503, kBlack), 0);
    DeleteObject(green);
  }
}

// ---------------------------------------------------------------- thin pens
// A pen 5 logical units wide at 15 units a pixel is a third of a pixel,
// one 15 units wide a whole pixel: each draws a thin line, one pixel per
// step with its end point left out and no caps. Segments 30 units long (two
// pixels) drawn 60 units apart make dashes of two pixels on, two off; a
// segment 5 units long rounds to nothing and draws nothing.
TEST(EmfFidelity, PensNoWiderThanAPixelDrawThinLines) {
  struct {
    const char* name;
    std::function<uint32_t(EmfBuilder&)> pen;
  } pens[] = {
      {"pen", [](EmfBuilder& b) { return b.Pen(U_PS_SOLID, 5, 0, 0, 0); }},
      {"geometric pen with round ends",
       [](EmfBuilder& b) {
         return b.ExtPen(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_ROUND, 5, U_BS_SOLID, 0, 0, 0, 0);
       }},
      // one pixel wide: a thin line too, as a printer driver is handed it
      {"geometric pen one pixel wide",
       [](EmfBuilder& b) {
         return b.ExtPen(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_ROUND, 15, U_BS_SOLID, 0, 0, 0, 0);
       }},
  };
  for (auto& k : pens) {
    SCOPED_TRACE(k.name);
    EmfBuilder b(100, 100);
    Scale(b, 1500, 100);
    b.Select(k.pen(b));
    // a whole line: device (10, 20) to (90, 20)
    Line16(b, {{150, 300}, {1350, 300}});
    // dashes: device 10 + 4k to 12 + 4k on row 40
    std::vector<std::pair<int, int>> dashes, dots;
    for (int i = 0; i < 20; ++i) {
      dashes.push_back({150 + 60 * i, 600});
      dashes.push_back({180 + 60 * i, 600});
      dots.push_back({150 + 60 * i, 900});
      dots.push_back({155 + 60 * i, 900});
    }
    Line16(b, dashes);
    Line16(b, dots);
    Canvas c(100, 100);
    PlayInto(c, b.Finish());
    EXPECT_EQ(Row(c, 20, kBlack), 80);
    EXPECT_EQ(c.Count(kBlack, {10, 20, 90, 21}), 80);
    EXPECT_EQ(Row(c, 19, kBlack) + Row(c, 21, kBlack), 0);
    for (int x = 8; x < 92; ++x) {
      bool on = x >= 10 && x < 90 && (x - 10) % 4 < 2;
      EXPECT_EQ(c.Bits(x, 40), on ? kBlack : kWhite) << "dash row, x " << x;
    }
    EXPECT_EQ(c.Count(kBlack, {0, 39, 100, 42}), 40);
    EXPECT_EQ(c.Count(kBlack, {0, 55, 100, 65}), 0) << "segments shorter than a pixel";
  }
}

// ---------------------------------------------------------------- hatch styles
// Hatch styles 6 to 11 of the metafile format are no pattern but one
// colour: 6 and 7 the brush's own, 8 and 9 the text colour, 10 and 11 the
// background colour. The brush is made and selected; a rectangle without a
// pen fills one pixel less than its box on the right and at the bottom.
TEST(EmfFidelity, HatchStylesPastTheDiagonalCrossFillSolid) {
  const COLORREF want[6] = {kGreen, kGreen, kRed, kRed, kBlue, kBlue};
  for (int hatch = 6; hatch <= 11; ++hatch) {
    SCOPED_TRACE(hatch);
    EmfBuilder b(50, 50);
    b.TextColor(255, 0, 0);
    b.Add(U_EMRSETBKCOLOR_set(colorref_set(0, 0, 255)));
    b.Add(selectobject_set(kStockNullPen, nullptr));
    b.Add(selectobject_set(0x80000000 | BLACK_BRUSH, nullptr));
    b.Select(b.HatchBrush(hatch, 0, 255, 0));
    b.Rectangle(10, 10, 40, 40);
    Canvas c(50, 50);
    PlayInto(c, b.Finish());
    EXPECT_EQ(c.Count(want[hatch - 6], {10, 10, 39, 39}), 29 * 29);
    EXPECT_EQ(Painted(c), 29 * 29) << "nothing else drawn";
  }
  // a direct call makes the same brush
  Canvas c(20, 20);
  SetTextColor(c.dc, kRed);
  HBRUSH textColoured = CreateHatchBrush(8, kGreen);
  ASSERT_NE(textColoured, nullptr);
  RECT r{0, 0, 20, 20};
  FillRect(c.dc, &r, textColoured);
  EXPECT_EQ(c.Count(kRed, r), 400);
  DeleteObject(textColoured);
  EXPECT_EQ(CreateHatchBrush(12, kGreen), nullptr);
}

// ---------------------------------------------------------------- hatched pens
// A geometric pen whose brush is hatched lays the hatch down along its
// stroke: a flat-ended horizontal pen 16 pixels wide along y = 40 covers
// rows 32..47 and columns 10..89; HS_HORIZONTAL gives one line in every
// eight rows, in the pen's colour, and the background colour between them
// (opaque background mode).
TEST(EmfFidelity, GeometricPenWithAHatchedBrushStrokesTheHatch) {
  EmfBuilder b(100, 80);
  b.Add(U_EMRSETBKCOLOR_set(colorref_set(0, 0, 255)));
  b.Select(b.ExtPen(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_FLAT, 16, U_BS_HATCHED, U_HS_HORIZONTAL, 0, 0, 0));
  b.Add(U_EMRMOVETOEX_set(pointl_set(10, 40)));
  b.Add(U_EMRLINETO_set(pointl_set(90, 40)));
  Canvas c(100, 80);
  PlayInto(c, b.Finish());
  std::vector<int> lines;
  for (int y = 32; y < 48; ++y) {
    int black = c.Count(kBlack, {10, y, 90, y + 1}), blue = c.Count(kBlue, {10, y, 90, y + 1});
    EXPECT_EQ(black + blue, 80) << "row " << y;
    EXPECT_TRUE(black == 0 || black == 80) << "row " << y;
    if (black) lines.push_back(y);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1] - lines[0], 8);
  EXPECT_EQ(Painted(c), 16 * 80) << "nothing outside the stroke";
}

// ---------------------------------------------------------------- blits
// EMR_BITBLT / EMR_STRETCHBLT of an 8 x 1 bitmap whose column i has colour
// Col(i). The source point and extent are in the source DC's logical units
// and the record's source transform takes them to the bitmap's pixels.
COLORREF Col(int i) { return RGB(30 * i, 255 - 30 * i, 10 + 20 * i); }

Bytes BlitBody(bool stretch, int x, int w, int xSrc, int wSrc, const float xform[6]) {
  const size_t fixed = stretch ? 100 : 92, header = fixed + 8, bits = header + 40;
  Bytes b(bits - 8 + 24, 0);
  PutU32(b, 16, (uint32_t)x), PutU32(b, 20, 10), PutU32(b, 24, (uint32_t)w), PutU32(b, 28, 1);
  PutU32(b, 32, SRCCOPY);
  PutU32(b, 36, (uint32_t)xSrc), PutU32(b, 40, 0);
  memcpy(&b[44], xform, 24);
  PutU32(b, 72, DIB_RGB_COLORS);
  PutU32(b, 76, (uint32_t)header), PutU32(b, 80, 40), PutU32(b, 84, (uint32_t)bits), PutU32(b, 88, 24);
  if (stretch) PutU32(b, 92, (uint32_t)wSrc), PutU32(b, 96, 1);
  size_t h = header - 8;
  PutU32(b, h, 40), PutU32(b, h + 4, 8), PutU32(b, h + 8, 1), PutU32(b, h + 12, 1u | 24u << 16);
  PutU32(b, h + 20, 24);
  for (int i = 0; i < 8; ++i) {
    COLORREF c = Col(i);
    b[bits - 8 + 3 * i] = GetBValue(c), b[bits - 8 + 3 * i + 1] = GetGValue(c), b[bits - 8 + 3 * i + 2] = GetRValue(c);
  }
  return b;
}

TEST(EmfFidelity, BlitRecordsCopyFromTheirSourceOffsetThroughTheSourceTransform) {
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  const float shifted[6] = {1, 0, 0, 1, -4, 0};  // logical 6 is pixel 2
  const float doubled[6] = {2, 0, 0, 2, 0, 0};   // logical 1 is pixel 2, one unit two pixels
  const float singular[6] = {0, 0, 0, 0, 0, 0};  // no transform at all: taken as none
  struct {
    const char* name;
    bool stretch;
    int w, xSrc, wSrc;
    const float* xform;
    int first;  // the bitmap column at the destination's first pixel
  } cases[] = {
      {"bit blit from column 2", false, 3, 2, 0, identity, 2},
      {"bit blit through a moved source origin", false, 3, 6, 0, shifted, 2},
      {"stretch blit through a scaled source", true, 4, 1, 2, doubled, 2},
      {"stretch blit from column 3", true, 4, 3, 4, identity, 3},
      {"a singular source transform", false, 3, 5, 0, singular, 5},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    EmfBuilder b(30, 20);
    b.Raw(k.stretch ? U_EMR_STRETCHBLT : U_EMR_BITBLT, BlitBody(k.stretch, 10, k.w, k.xSrc, k.wSrc, k.xform));
    Canvas c(30, 20);
    PlayInto(c, b.Finish());
    for (int i = 0; i < k.w; ++i) EXPECT_EQ(c.Bits(10 + i, 10), Col(k.first + i)) << "pixel " << 10 + i;
    EXPECT_EQ(c.Bits(9, 10), kWhite);
    EXPECT_EQ(c.Bits(10 + k.w, 10), kWhite);
  }
}

// ---------------------------------------------------------------- rectangle edges
// A rectangle of the compatible mode leaves out its right and bottom edges:
// Rectangle(10, 10, 40, 30) with a one-pixel pen outlines columns 10..39 and
// rows 10..29 and fills inside them; without a pen it fills 10..38 x
// 10..28. The advanced mode includes them: the outline reaches column 40
// and row 30. A played record draws as the compatible mode does.
TEST(EmfFidelity, RectangleEdgesFollowTheGraphicsMode) {
  struct {
    const char* name;
    bool played, pen;
    int mode;
    RECT ink;  // right and bottom included
    RECT fill;
  } cases[] = {
      {"played, pen", true, true, GM_COMPATIBLE, {10, 10, 39, 29}, {11, 11, 39, 29}},
      {"played, no pen", true, false, GM_COMPATIBLE, {10, 10, 38, 28}, {10, 10, 39, 29}},
      {"compatible, pen", false, true, GM_COMPATIBLE, {10, 10, 39, 29}, {11, 11, 39, 29}},
      {"compatible, no pen", false, false, GM_COMPATIBLE, {10, 10, 38, 28}, {10, 10, 39, 29}},
      {"advanced, pen", false, true, GM_ADVANCED, {10, 10, 40, 30}, {11, 11, 40, 30}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(50, 40);
    if (k.played) {
      EmfBuilder b(50, 40);
      if (k.pen) b.Select(b.Pen(U_PS_SOLID, 1, 0, 0, 0));
      else b.Add(selectobject_set(kStockNullPen, nullptr));
      b.Select(b.Brush(0, 255, 0));
      b.Rectangle(10, 10, 40, 30);
      PlayInto(c, b.Finish());
    } else {
      HBRUSH green = CreateSolidBrush(kGreen);
      SetGraphicsMode(c.dc, k.mode);
      SelectObject(c.dc, GetStockObject(k.pen ? BLACK_PEN : NULL_PEN));
      SelectObject(c.dc, green);
      Rectangle(c.dc, 10, 10, 40, 30);
      DeleteObject(green);
    }
    RECT ink = c.Ink(50, 40);
    EXPECT_EQ(ink.left, k.ink.left);
    EXPECT_EQ(ink.top, k.ink.top);
    EXPECT_EQ(ink.right, k.ink.right);
    EXPECT_EQ(ink.bottom, k.ink.bottom);
    const LONG fw = k.fill.right - k.fill.left, fh = k.fill.bottom - k.fill.top;
    EXPECT_EQ(c.Count(kGreen, {0, 0, 50, 40}), fw * fh);
    EXPECT_EQ(c.Count(kGreen, k.fill), fw * fh);
  }
}

// ---------------------------------------------------------------- hatch patterns
// In the 8 x 8 cell of a hatch, counted from the brush origin, the
// horizontal line is row 3 and the vertical line column 4; the cross has
// both. Lines in the brush's colour, the gaps in the background colour.
TEST(EmfFidelity, HatchLinesLieInTheirRowAndColumnOfTheCell) {
  struct {
    int hatch;
    std::vector<int> rows, columns;
  } cases[] = {
      {U_HS_HORIZONTAL, {3, 11}, {}},
      {U_HS_VERTICAL, {}, {4, 12}},
      {U_HS_CROSS, {3, 11}, {4, 12}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.hatch);
    EmfBuilder b(20, 20);
    b.Add(selectobject_set(kStockNullPen, nullptr));
    b.Select(b.HatchBrush(k.hatch, 0, 0, 0));
    b.Rectangle(0, 0, 17, 17);  // fills 0..15
    Canvas c(20, 20);
    PlayInto(c, b.Finish());
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        bool line = std::count(k.rows.begin(), k.rows.end(), y) || std::count(k.columns.begin(), k.columns.end(), x);
        ASSERT_EQ(c.Bits(x, y), line ? kBlack : kWhite) << "pixel " << x << ", " << y;
      }
  }
}

// ---------------------------------------------------------------- pattern pens
// A geometric pen whose brush is a DIB pattern strokes with the pattern,
// tiled from the brush origin: a flat-ended pen 16 pixels wide along y = 40
// covers rows 32..47 and columns 10..89, and each of its pixels takes the
// colour of the pattern's pixel (x mod 2, y mod 2).
TEST(EmfFidelity, GeometricPenWithAPatternBrushStrokesThePattern) {
  // 2 x 2, bottom-up, 24 bits, rows padded to four bytes: bottom row
  // (y = 1) blue, red; top row (y = 0) red, green
  std::vector<uint8_t> px = {255, 0, 0, 0, 0, 255, 0, 0,  //
                             0, 0, 255, 0, 255, 0, 0, 0};
  const COLORREF want[2][2] = {{kRed, kGreen}, {kBlue, kRed}};
  EmfBuilder b(100, 80);
  b.Select(b.PatternPen(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_FLAT, 16, 2, 2, px));
  b.Add(U_EMRMOVETOEX_set(pointl_set(10, 40)));
  b.Add(U_EMRLINETO_set(pointl_set(90, 40)));
  Canvas c(100, 80);
  PlayInto(c, b.Finish());
  for (int y = 32; y < 48; ++y)
    for (int x = 10; x < 90; ++x) ASSERT_EQ(c.Bits(x, y), want[y % 2][x % 2]) << "pixel " << x << ", " << y;
  EXPECT_EQ(Painted(c), 16 * 80) << "nothing outside the stroke";

  // drawn directly with ExtCreatePen: the same pixels
  std::vector<uint8_t> packed(40 + px.size(), 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40, h.biWidth = 2, h.biHeight = 2, h.biPlanes = 1, h.biBitCount = 24;
  memcpy(packed.data(), &h, 40);
  memcpy(packed.data() + 40, px.data(), px.size());
  LOGBRUSH lb{BS_DIBPATTERNPT, DIB_RGB_COLORS, (ULONG_PTR)packed.data()};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 16, &lb, 0, nullptr);
  ASSERT_NE(pen, nullptr);
  Canvas direct(100, 80);
  SelectObject(direct.dc, pen);
  MoveToEx(direct.dc, 10, 40, nullptr);
  LineTo(direct.dc, 90, 40);
  SelectObject(direct.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  EXPECT_EQ(direct.Differences(c), 0);
}

// ---------------------------------------------------------------- isotropic mapping
// MM_ISOTROPIC keeps a logical unit equally long both ways with the device's
// size as it reports it, in whole millimetres: the 1280 x 1024 pixel screen
// (96 dpi) is 339 x 271 mm, so one unit is 339/1280 mm across but 271/1024 mm
// down. Equal extents of 1000 give a viewport of 1000 * (271/1024) /
// (339/1280) = 999.26, rounded 999, across, and 1000 down; a line at
// x = 1000 lands on column 999.
TEST(EmfFidelity, IsotropicMappingUsesTheDevicesWholeMillimetres) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(GetDeviceCaps(dc, HORZSIZE), 339);
  ASSERT_EQ(GetDeviceCaps(dc, VERTSIZE), 271);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 1000, 1000, nullptr);
  SIZE vp{};
  GetViewportExtEx(dc, &vp);
  EXPECT_EQ(vp.cx, 999);
  EXPECT_EQ(vp.cy, 1000);
  DeleteDC(dc);

  EmfBuilder b(1100, 60);
  b.Add(U_EMRSETMAPMODE_set(U_MM_ISOTROPIC));
  b.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(1000, 1000)));
  b.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(1000, 1000)));
  b.Add(U_EMRMOVETOEX_set(pointl_set(1000, 10)));
  b.Add(U_EMRLINETO_set(pointl_set(1000, 40)));
  Canvas c(1100, 60);
  PlayInto(c, b.Finish());
  EXPECT_EQ(Column(c, 999, kBlack), 30);
  EXPECT_EQ(Column(c, 1000, kBlack), 0);
}

// ---------------------------------------------------------------- small ellipses
// The outline of a small ellipse in a one-pixel pen is closed and symmetric
// about its centre. Ellipse(2, 2, 2 + n, 2 + n) in the compatible mode covers
// pixels 2 .. n + 1; the rings below are the pixels nearest the curve along
// its steeper axis.
TEST(EmfFidelity, SmallEllipseOutlinesAreClosedAndSymmetric) {
  struct {
    int n;
    std::vector<const char*> ring;
  } cases[] = {
      {5, {".###.", "#...#", "#...#", "#...#", ".###."}},
      {6, {"..##..", ".#..#.", "#....#", "#....#", ".#..#.", "..##.."}},
      {9,
       {"...###...", "..#...#..", ".#.....#.", "#.......#", "#.......#", "#.......#", ".#.....#.", "..#...#..",
        "...###..."}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.n);
    for (bool played : {true, false}) {
      SCOPED_TRACE(played ? "played" : "drawn");
      Canvas c(20, 20);
      if (played) {
        EmfBuilder b(20, 20);
        b.Add(selectobject_set(0x80000000 | NULL_BRUSH, nullptr));
        b.Add(U_EMRELLIPSE_set(rectl_set(pointl_set(2, 2), pointl_set(2 + k.n, 2 + k.n))));
        PlayInto(c, b.Finish());
      } else {
        SelectObject(c.dc, GetStockObject(NULL_BRUSH));
        Ellipse(c.dc, 2, 2, 2 + k.n, 2 + k.n);
      }
      for (int y = 0; y < k.n; ++y)
        for (int x = 0; x < k.n; ++x)
          EXPECT_EQ(c.Bits(2 + x, 2 + y), k.ring[y][x] == '#' ? kBlack : kWhite) << "pixel " << x << ", " << y;
      EXPECT_EQ(Painted(c), c.Count(kBlack, {2, 2, 2 + k.n, 2 + k.n})) << "nothing outside the box";
    }
  }
}

}  // namespace emf_fidelity_test
