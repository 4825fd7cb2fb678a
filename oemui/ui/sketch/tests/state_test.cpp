// The state record's normalisation, the control's small services, bad
// records, and the GDI objects and memory over many paints.
#include <malloc.h>

#include <string>

#include "oemui/ui/sketch/tests/sketch_fixture.h"

namespace {

using sketch_test::SketchTest;

// Uses an object of its own, because SetUp has already set the resource module of the fixture's
// sketch. VSetState is not called, so what is checked here is what the constructor alone leaves
// behind.
TEST_F(SketchTest, DefaultsAfterConstruction) {
  CCVPageSketch s;
  EXPECT_EQ(s.m_nOrientation, 1);
  EXPECT_EQ(s.m_nNUpCode, 1);
  EXPECT_EQ(s.m_nScale, 100);
  EXPECT_EQ(s.m_nEconomode, 2);
  EXPECT_EQ(s.m_nPunchUnit, -1);
  EXPECT_EQ(s.m_nLayoutLevel, 3);
  EXPECT_EQ(s.m_nMarginKind, 3);
  EXPECT_EQ(std::u16string(s.m_szWatermarkFont), u"Arial");
  EXPECT_EQ(std::u16string(s.m_szWatermarkText), u"Confidential");
  EXPECT_EQ(s.m_nWatermarkAngle, 52);
  EXPECT_EQ(s.m_nWatermarkSize, 100);
  EXPECT_EQ(s.m_nRollEndHeight, 25);
  EXPECT_EQ(s.m_nMinExtent, 50);
  EXPECT_DOUBLE_EQ(s.m_dMaxPageHeight, 57.32);
  for (BOOL t : s.m_abTiles) EXPECT_TRUE(t);
}

// Each row starts from DefaultState, overwrites the fields in the table and compares what
// VSetState stored. One sketch serves all rows, so a result left over from an earlier row shows
// up: the row after "same size" expects m_bSameSize to be FALSE again.
TEST_F(SketchTest, SetStateNormalisesScaleLayoutLevelAndFitToPaper) {
  struct Case {
    const char* name;
    int scale, level;
    BOOL largeFormat, fit, scaleToFit;
    int paperW, paperH, targetW, targetH;
    int nup;
    int wantScale, wantNup;
    BOOL wantSameSize;
  };
  // Scaling to fit takes the smaller of the height and width ratios and cuts it to a whole
  // percent, so 150.32 and 137.56 give 137. Equal paper and target give 100 and set the same-size
  // flag, even though the requested scale was 80. A zero-sized paper has no ratio and keeps 100.
  // The N-up codes 0 and 17 both fall back to 1.
  const Case cases[] = {
      {"scale 10 becomes 25", 10, 3, FALSE, FALSE, FALSE, 2159, 2794, 0, 0, 1, 25, 1, FALSE},
      {"office 500 becomes 400", 500, 3, FALSE, FALSE, FALSE, 2159, 2794, 0, 0, 1, 400, 1, FALSE},
      {"large format keeps 500", 500, 3, TRUE, FALSE, FALSE, 2159, 2794, 0, 0, 1, 500, 1, FALSE},
      {"level 1: 100 and one page", 60, 1, FALSE, FALSE, FALSE, 2159, 2794, 0, 0, 3, 100, 1, FALSE},
      // 4200 x 100 / 2794 = 150.32, 2970 x 100 / 2159 = 137.56
      {"Letter on A3 scaled to fit", 100, 3, FALSE, TRUE, TRUE, 2159, 2794, 2970, 4200, 1, 137, 1, FALSE},
      {"same size", 80, 3, FALSE, TRUE, TRUE, 2159, 2794, 2159, 2794, 1, 100, 1, TRUE},
      {"without scale to fit", 100, 3, FALSE, TRUE, FALSE, 2159, 2794, 2970, 4200, 1, 100, 1, FALSE},
      {"zero-sized paper", 100, 3, FALSE, TRUE, TRUE, 0, 0, 2970, 4200, 1, 100, 1, FALSE},
      {"N-up 0", 100, 3, FALSE, FALSE, FALSE, 2159, 2794, 0, 0, 0, 100, 1, FALSE},
      {"N-up 17", 100, 3, FALSE, FALSE, FALSE, 2159, 2794, 0, 0, 17, 100, 1, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each row keeps the fields outside the table at the fixture's defaults.
    CVSKETCHSTATE s = DefaultState();
    s.nScale = c.scale;
    s.nLayoutLevel = c.level;
    s.bLargeFormat = c.largeFormat;
    s.bFitToPaper = c.fit;
    s.bScaleToFit = c.scaleToFit;
    s.nPaperWidth = c.paperW;
    s.nPaperHeight = c.paperH;
    s.nTargetWidth = c.targetW;
    s.nTargetHeight = c.targetH;
    s.nNUpCode = c.nup;
    sketch.VSetState(&s);
    EXPECT_EQ(sketch.m_nScale, c.wantScale);
    EXPECT_EQ(sketch.m_nNUpCode, c.wantNup);
    EXPECT_EQ(sketch.m_bSameSize, c.wantSameSize);
  }
}

// Level 1 turns borders, booklet and page order off whatever the record asks for. Level 2 keeps
// the booklet, forces borders on even when the record says FALSE, and resets order 3 to 0. Level 3
// passes all three through unchanged.
TEST_F(SketchTest, SetStateAppliesTheLayoutLevelToBordersBookletAndOrder) {
  struct Case {
    int level;
    BOOL borders;
    int booklet, order;
    BOOL wantBorders;
    int wantBooklet, wantOrder;
  };
  const Case cases[] = {
      {1, TRUE, 1, 3, FALSE, 0, 0},
      {2, FALSE, 1, 3, TRUE, 1, 0},
      {3, FALSE, 2, 3, FALSE, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    CVSKETCHSTATE s = DefaultState();
    s.nLayoutLevel = c.level;
    s.bPageBorders = c.borders;
    s.nBooklet = c.booklet;
    s.nPageOrder = c.order;
    sketch.VSetState(&s);
    EXPECT_EQ(sketch.m_bPageBorders, c.wantBorders);
    EXPECT_EQ(sketch.m_nBooklet, c.wantBooklet);
    EXPECT_EQ(sketch.m_nPageOrder, c.wantOrder);
  }
}

TEST_F(SketchTest, SetStateCutsTextsAndCopiesOnlyTheTilesOfTheGrid) {
  CVSKETCHSTATE s = DefaultState();
  // 300 and 40 characters are more than the sketch keeps. The expected lengths, 255 and 31, are
  // measured with lstrlenW, which stops at the terminator, so the cut copies have to be terminated
  // as well.
  for (int i = 0; i < 300; ++i) s.Watermark.szText[i] = u'x';
  for (int i = 0; i < 40; ++i) s.Watermark.szFont[i] = u'f';
  // With every source flag FALSE, a TRUE left in the sketch marks a tile that was not copied.
  for (BOOL& t : s.abTiles) t = FALSE;
  // A grid of 2 has 2 x 2 = 4 tiles, so flags 0 to 3 become FALSE and the other 21 stay TRUE, as
  // the constructor set them.
  s.nPosterGrid = 2;
  sketch.VSetState(&s);
  EXPECT_EQ(lstrlenW(sketch.m_szWatermarkText), 255);
  EXPECT_EQ(lstrlenW(sketch.m_szWatermarkFont), 31);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(sketch.m_abTiles[i], i < 4 ? FALSE : TRUE) << i;
  // 6 x 6 would ask for 36 flags.
  s.nPosterGrid = 6;  // never more than the 25 flags
  sketch.VSetState(&s);
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(sketch.m_abTiles[i]) << i;
}

TEST_F(SketchTest, ColourRulesRoundingAndRollLimits) {
  CVSKETCHSTATE s = DefaultState();
  // The colours expected for mode 3 lie halfway to white, with halves rounded up: 0 gives 127.5
  // and so 128, 100 gives 177.5 and so 178, and 255 stays. Mode 2 leaves a colour as it is.
  s.nEconomode = 3;
  sketch.VSetState(&s);
  EXPECT_EQ(sketch.CrMapColor(0, 0, 0), RGB(128, 128, 128));
  EXPECT_EQ(sketch.CrMapColor(255, 255, 255), RGB(255, 255, 255));
  EXPECT_EQ(sketch.CrMapColor(255, 0, 100), RGB(255, 128, 178));
  s.nEconomode = 2;
  sketch.VSetState(&s);
  EXPECT_EQ(sketch.CrMapColor(255, 0, 100), RGB(255, 0, 100));
  // red: Y = (7650 + 50) / 100 = 77, entry 9
  EXPECT_EQ(CCVPageSketch::CrSepiaColor(255, 0, 0), RGB(127, 91, 52));
  EXPECT_EQ(CCVPageSketch::CrSepiaColor(255, 255, 255), RGB(255, 255, 255));
  // The rounding limit lies at .4 and not at .5: 12.4 already goes up to 13, while 12.39 goes down
  // to 12.
  EXPECT_EQ(CCVPageSketch::IRoundSketch(12.4), 13);
  EXPECT_EQ(CCVPageSketch::IRoundSketch(12.39), 12);
  EXPECT_EQ(CCVPageSketch::IRoundSketch(12.96), 13);

  // Limits arrive as pointers to strings, so either the pointer or the string behind it can be
  // null; maxH is the second kind. A leading blank, a trailing unit and an exponent are accepted,
  // and text without a number reads as 0. The one roll string fills both m_dRollRealWidth and
  // m_dRollWidth.
  LPCWSTR minW = u" 10.5in", maxW = u"bad", roll = u"36", minH = u"1e1", maxH = nullptr;
  sketch.VSetRollLimits(&minW, &maxW, &roll, &minH, &maxH);
  EXPECT_DOUBLE_EQ(sketch.m_dMinPageWidth, 10.5);
  EXPECT_DOUBLE_EQ(sketch.m_dMaxPageWidth, 0.0);
  EXPECT_DOUBLE_EQ(sketch.m_dRollRealWidth, 36.0);
  EXPECT_DOUBLE_EQ(sketch.m_dRollWidth, 36.0);
  EXPECT_DOUBLE_EQ(sketch.m_dMinPageHeight, 10.0);
  sketch.VSetRollLimits(nullptr, nullptr, nullptr, nullptr, nullptr);  // nothing changes
  EXPECT_DOUBLE_EQ(sketch.m_dRollWidth, 36.0);
}

TEST_F(SketchTest, InvalidateRectCoversBothButtonsWithTenPixelsAround) {
  RECT r{};
  // Without a rectangle to fill, the result is 0.
  EXPECT_EQ(sketch.VGetInvalidateRect(host, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, nullptr), 0);
  // both buttons at (10, 10) 155 x 140
  EXPECT_EQ(sketch.VGetInvalidateRect(host, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &r), 175);
  // The buttons span 10 to 165 across and 10 to 150 down. Ten pixels more on each side give 0 to
  // 175 and 0 to 160, and the returned 175 equals that width.
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 175);
  EXPECT_EQ(r.bottom, 160);
}

TEST_F(SketchTest, BadRecordsDrawNothingHarmfulAndLeakNothing) {
  // Taken after SetUp, so the fixture's own windows and brushes are part of the baseline.
  const int before = cvx::testing::LiveGdiObjects();
  struct Case {
    const char* name;
    // The lambdas capture nothing and therefore convert to this plain function pointer; each one
    // spoils a fresh default record.
    void (*set)(CVSKETCHSTATE&);
  };
  const Case cases[] = {
      {"zero-sized paper", [](CVSKETCHSTATE& s) { s.nPaperWidth = s.nPaperHeight = 0; s.nNUpCode = 3; }},
      {"negative paper", [](CVSKETCHSTATE& s) { s.nPaperWidth = -5; s.nPaperHeight = -7; }},
      {"zero paper on a large-format printer", [](CVSKETCHSTATE& s) {
         s.bLargeFormat = TRUE;
         s.bRollFed = TRUE;
         s.bSaveRollPaper = TRUE;
         s.bAutorotate = TRUE;
         s.nPaperWidth = s.nPaperHeight = 0;
       }},
      {"codes out of range", [](CVSKETCHSTATE& s) {
         s.nStaple = 14;
         s.nFold = 13;
         s.nPunch = 9;
         s.nPunchUnit = 7;
         s.nNUpCode = 17;
         s.nPageOrder = 9;
         s.nBooklet = 5;
         s.nPosterTiles = 4;
         s.bPoster = TRUE;
         s.nStaplerKind = 9;
         s.Watermark.nShade = -3;
         s.bNoWatermark = FALSE;
       }},
      {"huge scale and fit ratios", [](CVSKETCHSTATE& s) {
         // The largest int as scale and as target, over a paper of 1 x 1: the ratio times 100 no
         // longer fits in 32 bits, so the fit calculation has to cope with it.
         s.nScale = 2147483647;
         s.bFitToPaper = TRUE;
         s.bScaleToFit = TRUE;
         s.nPaperWidth = 1;
         s.nPaperHeight = 1;
         s.nTargetWidth = 2147483647;
         s.nTargetHeight = 2147483647;
       }},
      {"huge large-format paper", [](CVSKETCHSTATE& s) {
         s.bLargeFormat = TRUE;
         s.bRollFed = TRUE;
         s.nScale = 1000;
         s.nPaperWidth = s.nPaperHeight = 2147483647;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVSKETCHSTATE s = DefaultState();
    c.set(s);
    Paint(s);
    // Checked after every record and not once at the end, so the trace names the record that
    // leaked.
    EXPECT_EQ(cvx::testing::LiveGdiObjects(), before);
  }
  // a zero-sized paper leaves only the background
  CVSKETCHSTATE s = DefaultState();
  s.nPaperWidth = s.nPaperHeight = 0;
  Paint(s);
  // Background() reads the pixel at (0, 0), and all 155 x 140 = 21700 pixels must have that same
  // colour.
  EXPECT_EQ(Count(0, 0, sketch_test::kButtonWidth, sketch_test::kButtonHeight, Background()),
            sketch_test::kButtonWidth * sketch_test::kButtonHeight);
  // no windows: nothing happens
  s.hwndPortrait = s.hwndLandscape = nullptr;
  // These calls have no picture to compare. They pass when they return normally, for null windows
  // as well as for a null record, and the object count stays at the baseline.
  sketch.VSetState(&s);
  sketch.VPaint();
  sketch.VSetState(nullptr);
  EXPECT_EQ(cvx::testing::LiveGdiObjects(), before);
}

// Bytes the C library's allocator has handed out, for the whole process and not just for the
// sketch, which is why the test below allows some slack.
size_t HeapInUse() { return mallinfo2().uordblks; }

TEST_F(SketchTest, GdiObjectsAndMemoryDoNotGrowOverAThousandPaints) {
  // states that between them reach every drawing routine
  std::vector<CVSKETCHSTATE> states;
  // All ten start as the fixture's default. Entry 0 stays that way, and each of the others
  // switches on its own group of features.
  for (int i = 0; i < 10; ++i) states.push_back(DefaultState());
  states[1].nNUpCode = 6, states[1].bPageBorders = TRUE, states[1].nPageOrder = 3;
  states[2].nBooklet = 2, states[2].nDuplex = 2, states[2].nStaple = 9;
  states[3].nDuplex = 3, states[3].bFlipUp = TRUE, states[3].nStaple = 13, states[3].nPunch = 3,
  states[3].nPunchUnit = 3;
  states[4].bNoWatermark = FALSE, states[4].Watermark.szText[0] = u'W', states[4].Watermark.szFont[0] = u'A',
  states[4].nEconomode = 3, states[4].bSepia = TRUE;
  states[5].bPoster = TRUE, states[5].nPosterTiles = 3, states[5].nPosterGrid = 5, states[5].bFrontCover = TRUE,
  states[5].bBackCoverFeeder = TRUE, states[5].bFrontCoverFeeder = TRUE, states[5].bBackCover = TRUE;
  states[6].nFold = 12, states[6].bMirror = TRUE, states[6].bRotate90 = TRUE;
  states[7].bEnvelope = TRUE, states[7].nNUpCode = 2, states[7].nStaplerKind = 1, states[7].nStaple = 8;
  states[8].bBanner = TRUE;
  states[9].bLargeFormat = TRUE, states[9].bRollFed = TRUE, states[9].bAutoCutter = TRUE,
  states[9].bSaveRollPaper = TRUE, states[9].bPrintWithMargins = TRUE, states[9].nMarginKind = 2;
  for (const auto& s : states) Paint(s);  // fonts and caches warm up
  // Both baselines come after one full round, so whatever the first paint of a state creates and
  // keeps does not count as growth.
  const int objects = cvx::testing::LiveGdiObjects();
  const size_t heap = HeapInUse();
  // Ten states in turn, so each is painted 100 times.
  for (int i = 0; i < 1000; ++i) Paint(states[i % states.size()]);
  EXPECT_EQ(cvx::testing::LiveGdiObjects(), objects);
  // 256 KB over 1000 paints is about 262 bytes a paint; a steady leak above that fails. GDI
  // objects get no such slack and must match exactly.
  EXPECT_LT(HeapInUse(), heap + 256 * 1024);
}

}  // namespace
