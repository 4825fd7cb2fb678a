// The sheet in the window, the N-up cells and their order, booklets,
// two-sided marks, the watermark, economode, covers, posters and the roll.
// Expected positions are worked out by hand from the sketch's integer
// geometry for buttons of 155 x 140 pixels.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "oemui/ui/sketch/tests/sketch_fixture.h"
#include "testsupport/sketch_reader.h"

namespace {

using sketch_test::kBlack;
using sketch_test::kBlue;
using sketch_test::kGray;
using sketch_test::kWhite;
using sketch_test::SketchTest;

// Letter portrait fits as 74 x 79 (round(74.26), round(78.81)) centred at
// (40, 30); Letter shown landscape as 85 x 61 (round(85.25), round(60.58))
// at (35, 39).
constexpr RECT kLetterPortrait{40, 30, 114, 109};
constexpr RECT kLetterLandscape{35, 39, 120, 100};

TEST_F(SketchTest, SheetRectangleAndShownWindowFollowOrientationAndPagesPerSheet) {
  struct Case {
    const char* name;
    SHORT orientation;
    int nup;
    int paperW, paperH;
    RECT sheet;
    bool landscapeWindow;
  };
  const Case cases[] = {
      {"letter portrait", 1, 1, 2159, 2794, kLetterPortrait, false},
      {"letter landscape", 2, 1, 2159, 2794, kLetterLandscape, true},
      {"two per sheet turns portrait", 1, 2, 2159, 2794, kLetterLandscape, true},
      {"two per sheet turns landscape", 2, 2, 2159, 2794, kLetterPortrait, false},
      {"six per sheet turns portrait", 1, 4, 2159, 2794, kLetterLandscape, true},
      {"four per sheet keeps portrait", 1, 3, 2159, 2794, kLetterPortrait, false},
      // wider than 11 inches: round(0.62 x 155) = 96; 4200 long: round(118.47) = 119
      {"A3 portrait", 1, 1, 2970, 4200, RECT{29, 10, 125, 129}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = DefaultState();
    state.nOrientation = c.orientation;
    state.nNUpCode = c.nup;
    state.nPaperWidth = c.paperW;
    state.nPaperHeight = c.paperH;
    Paint();
    EXPECT_EQ(sketch.m_hwndShown, c.landscapeWindow ? landscape : portrait);
    EXPECT_EQ(IsWindowVisible(landscape) != 0, c.landscapeWindow);
    EXPECT_EQ(IsWindowVisible(portrait) != 0, !c.landscapeWindow);
    const RECT& s = c.sheet;
    EXPECT_EQ(sketch.m_rcSheet.left, s.left);
    EXPECT_EQ(sketch.m_rcSheet.top, s.top);
    EXPECT_EQ(sketch.m_rcSheet.right, s.right);
    EXPECT_EQ(sketch.m_rcSheet.bottom, s.bottom);
    // the outline in the window: black on the edges, background just outside
    const int midY = (s.top + s.bottom) / 2, midX = (s.left + s.right) / 2;
    const COLORREF bg = Background();
    EXPECT_TRUE(Same(Pixel(s.left, midY), kBlack));
    EXPECT_TRUE(Same(Pixel(s.right - 1, midY), kBlack));
    EXPECT_TRUE(Same(Pixel(midX, s.top), kBlack));
    EXPECT_TRUE(Same(Pixel(midX, s.bottom - 1), kBlack));
    EXPECT_TRUE(Same(Pixel(s.left - 1, midY), bg));
    EXPECT_TRUE(Same(Pixel(s.right, midY), bg));
    EXPECT_TRUE(Same(Pixel(midX, s.top - 1), bg));
    EXPECT_TRUE(Same(Pixel(midX, s.bottom), bg));
  }
}

// The page numbers of the cells, told apart by their blue pixels.
using Mask = std::vector<bool>;

Mask BlueMask(const SketchTest* t, const std::function<COLORREF(int, int)>& pixel, const RECT& cell) {
  (void)t;
  Mask m;
  for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
    for (int x = cell.left + 1; x < cell.right - 1; ++x) {
      COLORREF c = pixel(x, y);
      m.push_back(GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60);
    }
  return m;
}

struct Grid {
  const char* name;
  SHORT orientation;
  int nup;
  std::vector<int> lefts, tops;  // cell columns and rows, left/top edges
  int cellW, cellH;
};

// Cells visited in each order, from the order table: rows or columns first,
// left to right or right to left.
std::vector<std::pair<int, int>> Visit(int order, int rows, int cols) {
  std::vector<std::pair<int, int>> v;
  if (order == 0 || order == 2)
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < cols; ++k) v.push_back({r, order == 0 ? k : cols - 1 - k});
  else
    for (int k = 0; k < cols; ++k)
      for (int r = 0; r < rows; ++r) v.push_back({r, order == 1 ? k : cols - 1 - k});
  return v;
}

TEST_F(SketchTest, CellsFollowTheGridGeometryAndAreNumberedInEachOrder) {
  const Grid grids[] = {
      // page area 74 x 79: aspect 106, cells 33 x 35, row gap 3, column gap 2
      {"four per sheet", 1, 3, {42, 77}, {33, 71}, 33, 35},
      // page area 85 x 61 (turned): aspect 139, cells 39 x 55, gaps 3 and 2
      {"two per sheet", 1, 2, {37, 78}, {42}, 39, 55},
      // 85 x 61: 2 rows x 3 columns, cells 18 x 26, row gap 3, column gap 7
      {"six per sheet", 1, 4, {42, 67, 92}, {42, 71}, 18, 26},
  };
  for (const Grid& g : grids) {
    SCOPED_TRACE(g.name);
    const int rows = (int)g.tops.size(), cols = (int)g.lefts.size();
    auto cellRect = [&](int r, int c) {
      return RECT{g.lefts[c], g.tops[r], g.lefts[c] + g.cellW, g.tops[r] + g.cellH};
    };
    std::vector<Mask> byPage(rows * cols + 1);
    for (int order = 0; order < 4; ++order) {
      SCOPED_TRACE(order);
      state = DefaultState();
      state.nOrientation = g.orientation;
      state.nNUpCode = g.nup;
      state.nPageOrder = order;
      state.bPageBorders = TRUE;
      Paint();
      auto pixel = [&](int x, int y) { return Pixel(x, y); };
      auto visit = Visit(order, rows, cols);
      for (size_t i = 0; i < visit.size(); ++i) {
        const int page = (int)i + 1;
        RECT cell = cellRect(visit[i].first, visit[i].second);
        // page borders: the cell's outline is black
        EXPECT_TRUE(Same(Pixel(cell.left, (cell.top + cell.bottom) / 2), kBlack)) << page;
        EXPECT_TRUE(Same(Pixel(cell.right - 1, (cell.top + cell.bottom) / 2), kBlack)) << page;
        // the first page carries the letter glyph in its top-left corner
        // (inset 2, left stroke 2 pixels wide)
        EXPECT_EQ(Same(Pixel(cell.left + 3, cell.top + 4), kBlue), page == 1) << page;
        if (page == 1) continue;
        Mask m = BlueMask(this, pixel, cell);
        if (order == 0) {
          byPage[page] = m;
          EXPECT_NE(std::count(m.begin(), m.end(), true), 0) << "page " << page << " shows its number";
          for (int other = 2; other < page; ++other) EXPECT_NE(byPage[other], m) << page << " vs " << other;
        } else {
          EXPECT_EQ(m, byPage[page]) << "page " << page << " in cell " << visit[i].first << "," << visit[i].second;
        }
      }
    }
  }
}

TEST_F(SketchTest, BookletPutsTwoPagesOnTheTurnedSheetWithTheFoldAndTheGlyphOnPageTwo) {
  // booklet: two pages per sheet, the page area is the sheet (85 x 61 at
  // (35, 39)); cells (37, 42)-(76, 97) and (78, 42)-(117, 97); the fold is
  // dotted gray at x = 35 + 85 / 2 - 1 = 76
  struct Case {
    int booklet;
    int glyphCellLeft;
  };
  for (const Case c : {Case{1, 78}, Case{2, 37}}) {
    SCOPED_TRACE(c.booklet);
    state = DefaultState();
    state.nBooklet = c.booklet;
    state.nDuplex = 2;
    Paint();
    EXPECT_EQ(sketch.m_hwndShown, landscape);
    EXPECT_EQ(sketch.m_rcPage.left, 35);
    EXPECT_EQ(sketch.m_rcPage.right, 120);
    const int other = c.glyphCellLeft == 78 ? 37 : 78;
    EXPECT_TRUE(Same(Pixel(c.glyphCellLeft + 3, 46), kBlue));
    EXPECT_FALSE(Same(Pixel(other + 3, 46), kBlue));
    int grayOnFold = Count(76, 40, 77, 99, kGray);
    EXPECT_GT(grayOnFold, 10);
    EXPECT_LT(grayOnFold, 59);  // dotted, not solid
    // no page numbers on a booklet
    EXPECT_EQ(Count(40, 60, 75, 80, kBlue), 0);
  }
}

TEST_F(SketchTest, TwoSidedPrintingDrawsStitchesOnTheBindingEdgeAndTheBindingBadge) {
  // Letter portrait sheet (40, 30)-(114, 109); stitches every 5 pixels from
  // one pixel in: gray 7..5 outside, white 5..3, gray 3..1, and one pixel
  // further a black segment from 3 outside to 3 inside.
  const int L = 40, T = 30, R = 114, B = 109;
  struct Case {
    const char* name;
    SHORT duplex;
    BOOL flipUp;
    int order;
    POINT gray, white, black;  // one pixel of each part of the first stitch
    POINT badge;               // the badge's blue arrow
  };
  const Case cases[] = {
      // long edge, left binding: badge 120 (18 x 18) at the bottom right,
      // its arrow pixel (16, 14)
      {"long edge", 2, FALSE, 0, {L - 6, T + 1}, {L - 4, T + 1}, {L + 1, T + 2}, {R - 18 + 16, B - 18 + 14}},
      // right binding for orders 2 and 3: measured from R - 1, badge 122
      // (mirrored) at the bottom left, arrow pixel (1, 14)
      {"long edge right to left", 2, FALSE, 2, {R - 1 + 6, T + 1}, {R - 1 + 4, T + 1}, {R - 2, T + 2},
       {L + 1, B - 18 + 14}},
      // flip up: above the top edge, badge 118 with its arrow pixel (6, 16)
      {"short edge", 3, TRUE, 0, {L + 1, T - 6}, {L + 1, T - 4}, {L + 2, T + 1}, {R - 18 + 6, B - 18 + 16}},
  };
  const COLORREF badgeBlue = RGB(0x20, 0x50, 0xC0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = DefaultState();
    state.nDuplex = c.duplex;
    state.bFlipUp = c.flipUp;
    state.nPageOrder = c.order;
    Paint();
    EXPECT_TRUE(Same(Pixel(c.gray.x, c.gray.y), kGray));
    EXPECT_TRUE(Same(Pixel(c.white.x, c.white.y), kWhite));
    EXPECT_TRUE(Same(Pixel(c.black.x, c.black.y), kBlack));
    EXPECT_TRUE(Same(Pixel(c.badge.x, c.badge.y), badgeBlue));
  }
  // one-sided: neither stitches nor badge
  state = DefaultState();
  Paint();
  EXPECT_TRUE(Same(Pixel(L - 6, T + 1), Background()));
  EXPECT_EQ(Count(L, T, R, B, badgeBlue), 0);
}

TEST_F(SketchTest, WatermarkColourFollowsDarknessColourCodeAndGrayscale) {
  struct Case {
    const char* name;
    int shade, colour;
    BOOL grayscale;
    COLORREF expected;  // 0xFFFFFFFF: no watermark at all
  };
  const Case cases[] = {
      {"red, darkness 5", 5, 1, FALSE, RGB(255, 100, 100)},
      {"cyan, darkness 2", 2, 4, FALSE, RGB(165, 255, 255)},
      {"colour code 9 is gray", 3, 9, FALSE, RGB(135, 135, 135)},
      {"grayscale wins over colour", 5, 1, TRUE, RGB(100, 100, 100)},
      {"darkness 12 is not drawn", 12, 1, FALSE, 0xFFFFFFFF},
  };
  auto withText = [](CVSKETCHSTATE& s) {
    const std::u16string text = u"CONFIDENTIAL", font = u"Arial";
    std::copy(text.begin(), text.end(), s.Watermark.szText);
    std::copy(font.begin(), font.end(), s.Watermark.szFont);
    s.Watermark.nSize = 300;
    s.Watermark.nStyle = 1;
    s.bNoWatermark = FALSE;
  };
  Paint(DefaultState());
  const std::vector<COLORREF> plain = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = DefaultState();
    withText(state);
    state.Watermark.nShade = c.shade;
    state.Watermark.nColor = c.colour;
    state.bGrayscale = c.grayscale;
    Paint();
    if (c.expected != 0xFFFFFFFF)
      EXPECT_GT(Count(41, 31, 113, 108, c.expected), 10);
    else
      EXPECT_EQ(Snapshot(), plain);
  }
  // layout level 2 draws no watermark
  state = DefaultState();
  withText(state);
  state.Watermark.nColor = 1;
  state.nLayoutLevel = 2;
  Paint();
  EXPECT_EQ(Snapshot(), plain);
}

TEST_F(SketchTest, EconomodeLightensTheDrawnColoursAndLeavesTheBitmapsAlone) {
  // chart box of the Letter page: (42, 72)-(77, 107), unit 3; bar 1 at
  // x 45..50 from y 93, bar 4 at x 63..68 from y 78
  state = DefaultState();
  Paint();
  EXPECT_TRUE(Same(Pixel(47, 100), RGB(255, 0, 0)));
  EXPECT_TRUE(Same(Pixel(65, 100), RGB(0, 0, 255)));
  EXPECT_TRUE(Same(Pixel(40, 70), kBlack));

  state.nEconomode = 3;
  state.nStaple = 2;
  state.nPunch = 2;
  state.nPunchUnit = 1;
  state.nDuplex = 2;
  Paint();
  // every colour a drawing routine asks for: c -> 255 - (255 - c) / 2
  EXPECT_TRUE(Same(Pixel(47, 100), RGB(255, 128, 128)));
  EXPECT_TRUE(Same(Pixel(65, 100), RGB(128, 128, 255)));
  EXPECT_TRUE(Same(Pixel(40, 70), RGB(128, 128, 128)));
  EXPECT_TRUE(Same(Pixel(41, 60), RGB(128, 255, 128)));  // the staple band
  // the binding badge (bitmap 120, 18 x 18 at the sheet's bottom right
  // (96, 91)) keeps the resource's own colours: its blue arrow pixel
  const RECT badge{114 - 18, 109 - 18, 114, 109};
  EXPECT_TRUE(Same(Pixel(badge.left + 16, badge.top + 14), RGB(0x20, 0x50, 0xC0)));
  // outside the badge no channel of any drawn pixel stays below 128
  // (white stays white)
  HDC dc = GetDC(sketch.m_hwndShown);
  int dark = 0, white = 0;
  for (int y = 0; y < sketch_test::kButtonHeight; ++y)
    for (int x = 0; x < sketch_test::kButtonWidth; ++x) {
      if (x >= badge.left && x < badge.right && y >= badge.top && y < badge.bottom) continue;
      COLORREF c = GetPixel(dc, x, y);
      dark += GetRValue(c) < 128 || GetGValue(c) < 128 || GetBValue(c) < 128;
      white += Same(c, kWhite);
    }
  ReleaseDC(sketch.m_hwndShown, dc);
  EXPECT_EQ(dark, 0);
  EXPECT_GT(white, 100);
}

TEST_F(SketchTest, PosterGridGraysTheTilesThatAreNotSelected) {
  // page area (40, 30)-(114, 109): x1 = 40 + 74 / 2 = 77, y1 = 30 + 79 / 2 = 69
  state = DefaultState();
  state.bPoster = TRUE;
  state.nPosterTiles = 0;
  state.nPosterGrid = 2;
  state.abTiles[0] = TRUE;
  state.abTiles[1] = FALSE;
  state.abTiles[2] = FALSE;
  state.abTiles[3] = TRUE;
  Paint();
  const COLORREF light = RGB(192, 192, 192);
  EXPECT_TRUE(Same(Pixel(95, 50), light));   // tile (0, 1)
  EXPECT_TRUE(Same(Pixel(60, 90), light));   // tile (1, 0)
  EXPECT_FALSE(Same(Pixel(60, 50), light));  // tile (0, 0) shows the page
  EXPECT_FALSE(Same(Pixel(95, 90), light));
  EXPECT_TRUE(Same(Pixel(76, 50), kGray));   // vertical bar x 76..77
  EXPECT_TRUE(Same(Pixel(77, 50), kGray));
  EXPECT_TRUE(Same(Pixel(60, 68), kGray));   // horizontal bar y 68..69
  EXPECT_TRUE(Same(Pixel(43, 50), kWhite));  // inner frame of tile (0, 0) at left + 3

  // two pages per sheet or two-sided: no overlay whatever the poster flags
  for (auto set : {+[](CVSKETCHSTATE& s) { s.nNUpCode = 2; }, +[](CVSKETCHSTATE& s) { s.nDuplex = 2; }}) {
    CVSKETCHSTATE plain = DefaultState();
    set(plain);
    Paint(plain);
    const std::vector<COLORREF> without = Snapshot();
    CVSKETCHSTATE poster = state;
    set(poster);
    Paint(poster);
    EXPECT_EQ(Snapshot(), without);
  }
}

TEST_F(SketchTest, CoverSheetsStackBehindAndInFrontOfTheSheet) {
  // the Letter sheet leaves slack on both axes: offsets 8 and 6
  const int L = 40, T = 30, R = 114, B = 109;
  const COLORREF cover = RGB(199, 184, 199), feeder = RGB(165, 218, 218);
  struct Case {
    const char* name;
    BOOL backFeeder, back, front, frontFeeder;
    POINT at;
    COLORREF expected;
  };
  const Case cases[] = {
      {"back cover peeks top-left", FALSE, TRUE, FALSE, FALSE, {L - 4, T - 3}, cover},
      {"feeder back cover alone, one pixel lower", TRUE, FALSE, FALSE, FALSE, {L - 4, T - 4}, feeder},
      {"feeder behind the back cover", TRUE, TRUE, FALSE, FALSE, {L - 12, T - 9}, feeder},
      {"front cover strip below the sheet", FALSE, FALSE, TRUE, FALSE, {L + 30, B + 2}, cover},
      {"front cover tints the white sheet", FALSE, FALSE, TRUE, FALSE, {R - 10, T + 20}, cover},
      {"feeder front cover beyond the front cover", FALSE, FALSE, TRUE, TRUE, {L + 30, B + 9}, feeder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = DefaultState();
    state.bBackCoverFeeder = c.backFeeder;
    state.bBackCover = c.back;
    state.bFrontCover = c.front;
    state.bFrontCoverFeeder = c.frontFeeder;
    Paint();
    EXPECT_EQ(sketch.m_nShadowX1, 8);
    EXPECT_EQ(sketch.m_nShadowY1, 6);
    EXPECT_TRUE(Same(Pixel(c.at.x, c.at.y), c.expected));
  }
}

TEST_F(SketchTest, RollPictureDrawsTheCutterAtTheCutLine) {
  // 24 x 36 inch page on a 42-inch roll, range 8.5..42: slope 40 / 33.5;
  // sheet 68 x 82, roll drawn 90 wide from x 60 to 150, rows 12..140;
  // cut line at 140 - 82 = 58: cutter (12 x 9) at (48, 52), cut line (3
  // high) from x 55 at y 54.
  state = DefaultState();
  state.bLargeFormat = TRUE;
  state.bRollFed = TRUE;
  state.bAutoCutter = TRUE;
  state.nPdl = 5;
  state.nPaperWidth = 6096;
  state.nPaperHeight = 9144;
  Paint();
  EXPECT_EQ(sketch.m_rcSheet.right, 68);
  EXPECT_EQ(sketch.m_rcSheet.bottom, 82);
  EXPECT_EQ(sketch.IGetDrawnPageExtent(), 90);
  EXPECT_EQ(sketch.m_rcRoll.left, 60);
  EXPECT_EQ(sketch.m_rcRoll.right, 150);
  EXPECT_EQ(sketch.m_rcRoll.top, 12);
  const COLORREF cutterBody = RGB(0x40, 0x40, 0x40);
  EXPECT_TRUE(Same(Pixel(48 + 3, 52 + 4), cutterBody));
  EXPECT_TRUE(Same(Pixel(55, 55), kBlack));  // first dash of the cut line
  SavePicture("roll_cutter");

  state.bAutoCutter = FALSE;
  Paint();
  EXPECT_FALSE(Same(Pixel(48 + 3, 52 + 4), cutterBody));

  // a 24-inch roll: 50 + 40 / 33.5 x 15.5 = 68.5, drawn 68
  LPCWSTR minW = u"8.5", maxW = u"42", roll = u"24", minH = u"11", maxH = u"57.32";
  sketch.VSetRollLimits(&minW, &maxW, &roll, &minH, &maxH);
  state.bAutoCutter = TRUE;
  Paint();
  EXPECT_EQ(sketch.IGetDrawnPageExtent(), 68);
  EXPECT_FLOAT_EQ(sketch.FGetRollWidth(), 24.0f);
}

// The page on the roll reads the way it leaves the printer: upright, or
// turned a quarter clockwise where the printer turns it (autorotate on a
// roll wider than the page is long; a landscape page wider than the roll);
// a cut sheet is never turned and lies whole against the sheet's right edge.
// Width range 8.5..42 inches (40 / 33.5 pixels an inch above 50): a 24 x 36
// inch page is 68 x 82, Letter 50 x 52. On a roll the page's right edge is
// the roll's (155 - 5 = 150) and its bottom the window's less 1; the cut
// sheet (130 wide, centred: 12..142) takes it against 142, and its copy
// puts the bottom 9 pixels higher for a portrait page (the sheet's right
// 13 short of the window's) and centres a landscape one.
TEST_F(SketchTest, RollAndCutSheetShowThePageAsItLeavesThePrinter) {
  struct Case {
    const char* name;
    short orientation;
    int width, height;  // 0.1 mm
    bool rollFed, autorotate, rotate90;
    const char16_t* rollWidth;
    cvxtest::PageTurn turn;
    RECT frame;
  };
  using cvxtest::PageTurn;
  constexpr int kLw = sketch_test::kLetterWidth, kLh = sketch_test::kLetterHeight;
  const Case cases[] = {
      {"roll_portrait", 1, 6096, 9144, true, false, false, u"42", PageTurn::kUpright, {82, 57, 150, 139}},
      // autorotate: 11 inches fit across the 42-inch roll
      {"roll_autorotate", 1, kLw, kLh, true, true, false, u"42", PageTurn::kQuarterClockwise, {98, 89, 150, 139}},
      // an 18 x 30 inch page, 61 x 75: 30 inches do not fit across a
      // 24-inch roll (drawn 68)
      {"roll_landscape", 2, 4572, 7620, true, false, false, u"24", PageTurn::kQuarterClockwise, {89, 64, 150, 139}},
      {"roll_landscape_fits", 2, 6096, 9144, true, false, false, u"42", PageTurn::kUpright, {68, 71, 150, 139}},
      {"sheet_portrait", 1, 6096, 9144, false, false, false, u"42", PageTurn::kUpright, {74, 49, 142, 131}},
      {"sheet_landscape", 2, 6096, 9144, false, false, false, u"42", PageTurn::kUpright, {60, 63, 142, 131}},
      // turned by the user: a quarter, against the sheet's right edge too
      {"sheet_turned", 1, 6096, 9144, false, false, true, u"42", PageTurn::kQuarterClockwise, {60, 71, 142, 139}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LPCWSTR minW = u"8.5", maxW = u"42", minH = u"11", maxH = u"57.32";
    LPCWSTR roll = c.rollWidth;
    sketch.VSetRollLimits(&minW, &maxW, &roll, &minH, &maxH);
    state = DefaultState();
    state.bLargeFormat = TRUE;
    state.nPdl = 5;
    state.nOrientation = c.orientation;
    state.nPaperWidth = c.width;
    state.nPaperHeight = c.height;
    state.bRollFed = c.rollFed;
    state.bAutorotate = c.autorotate;
    state.bRotate90 = c.rotate90;
    Paint();
    const cvxtest::SketchPage page = cvxtest::ReadSketchPage(cvxtest::WindowPixels(sketch.m_hwndShown));
    EXPECT_EQ(page.turn, c.turn) << cvxtest::Describe(page);
    EXPECT_EQ(page.roll, c.rollFed) << cvxtest::Describe(page);
    EXPECT_TRUE(EqualRect(&page.frame, &c.frame)) << cvxtest::Describe(page);
    SavePicture(std::string("largeformat_") + c.name);
  }
}

}  // namespace

namespace {

TEST_F(SketchTest, MarginsPictureShowsTheApplicationViewOfEachMarginChoice) {
  // the application window (bitmap 383) fills (0, 0, 85, 79); the printed
  // image (366) is stretched over it to the rectangle of the choice
  const COLORREF caption = RGB(10, 36, 106), sky = RGB(156, 200, 240);
  struct Case {
    const char* name;
    int set, size, enlargement;
    POINT at;
    COLORREF expected;
  };
  const Case cases[] = {
      {"standard, normal: image from (8, 7)", 0, 0, 0, {7, 6}, caption},
      {"standard, normal: image inside", 0, 0, 0, {68, 20}, sky},
      {"standard, small: image from (6, 6)", 0, 2, 0, {5, 5}, caption},
      {"standard, small: image inside", 0, 2, 0, {40, 20}, sky},
      {"oversize: the image fills the view", 1, 0, 0, {5, 5}, sky},
      {"clip: the image fills the view", 2, 1, 0, {3, 3}, sky},
      {"no margins, manual", 3, 0, 1, {5, 5}, sky},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = DefaultState();
    state.hwndMargins = appView;
    state.bLargeFormat = TRUE;
    InvalidateRect(portrait, nullptr, TRUE);
    InvalidateRect(appView, nullptr, TRUE);
    sketch.VSetState(&state);
    sketch.VPaintMargins(c.set, c.size, c.enlargement);
    // the roll: 93 wide, right - 5 - 93 - 17 .. right - 21, 12 .. bottom - 18
    EXPECT_EQ(sketch.m_rcRoll.left, 40);
    EXPECT_EQ(sketch.m_rcRoll.right, 134);
    EXPECT_EQ(sketch.m_rcRoll.top, 12);
    EXPECT_EQ(sketch.m_rcRoll.bottom, 122);
    HDC dc = GetDC(appView);
    EXPECT_TRUE(Same(GetPixel(dc, c.at.x, c.at.y), c.expected));
    ReleaseDC(appView, dc);
  }
  std::string path = sketch_test::BuildDir() + "/sketch_margins_app_view.png";
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(appView, path));
  SavePicture("margins_roll");
}

}  // namespace

namespace {

TEST_F(SketchTest, MirrorTurnsTheSheetOverInItsPlace) {
  // the glyph's left stroke, columns 42..45 of the sheet (40, 30)-(114, 109),
  // lands on columns 108..111
  state = DefaultState();
  state.bMirror = TRUE;
  Paint();
  EXPECT_TRUE(Same(Pixel(110, 36), kBlue));
  EXPECT_FALSE(Same(Pixel(43, 36), kBlue));
  EXPECT_TRUE(Same(Pixel(40, 70), kBlack));
  EXPECT_TRUE(Same(Pixel(113, 70), kBlack));
  EXPECT_TRUE(Same(Pixel(114, 70), Background()));
}

}  // namespace
