#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commonrenderextn/render/glwriter.h"
#include "commonrenderextn/render/tests/streamdecoder.h"

namespace {

using streamtest::Decode;
using streamtest::Join;

// The writer over a plain byte sink: what a page device would send.
class CSinkWriter : public CVectorWriter {
 public:
  BOOL BWriteCommand(const void* pv, DWORD cb, int iLanguage) override {
    out.append(static_cast<const char*>(pv), cb);
    languages.push_back(iLanguage);
    return TRUE;
  }
  void VSetCurrentPosition(const POINTL* ppt) override { cur = *ppt; }
  const POINTL* PGetCurrentPosition() override { return &cur; }
  int IGetTransparency() override { return transparency; }

  std::string Take() {
    std::string s;
    s.swap(out);
    return s;
  }

  std::string out;
  std::vector<int> languages;
  POINTL cur{0, 0};
  int transparency = 1;
};

class VectorWriter : public ::testing::Test {
 protected:
  void Page(LONG res, LONG cx, LONG cy, BOOL rotated) {
    VECTORPAGE page{res, cx, cy, rotated};
    w.VResetPage(&page);
  }
  CSinkWriter w;
};

std::string Enc(LONG n) {
  std::string s;
  CVectorWriter::VAppendEncoded(s, n);
  return s;
}

TEST(VectorWriterNumbers, PolylineEncodingByteExact) {
  struct {
    LONG n;
    std::string bytes;
  } cases[] = {
      {0, "\xBF"},          {-1, "\xC2"},          {100, "\x47\xC2"},  {3, "\xC5"},
      {31, "\xFD"},         {32, "\x3F\xC0"},      {-32, "\x40\xC0"},  {2047, "\x7D\xFE"},
      {2048, "\x3F\x3F\xC0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Enc(c.n), c.bytes) << c.n;
  // Large values and the extremes survive a decode from the format's rules.
  for (LONG n : {123456789L, -987654321L, 2147483647L, -2147483647L - 1}) {
    std::string s = Enc(n);
    size_t i = 0;
    EXPECT_EQ(streamtest::DecodePENumber(s, i), n);
    EXPECT_EQ(i, s.size());
  }
}

TEST(VectorWriterNumbers, MillimetreTextAndPenWidths) {
  EXPECT_EQ(CVectorWriter::SMillimetres(12345), "12.34");
  EXPECT_EQ(CVectorWriter::SMillimetres(1500), "1.50");
  EXPECT_EQ(CVectorWriter::SMillimetres(5), "0.00");
  EXPECT_EQ(CVectorWriter::SMillimetres(5000), "5.00");
  EXPECT_EQ(CVectorWriter::SMillimetres(-1500), "-1.50");
  struct {
    LONG res, width;
    const char* text;
  } cases[] = {
      {600, 0, "0.08"},  {600, 1, "0.08"},  {600, 2, "0.13"},  {600, 45, "1.95"}, {300, 0, "0.13"},
      {300, 3, "0.30"},  {300, 45, "3.85"}, {300, 46, "3.97"}, {1200, 1, "0.06"}, {1200, 3, "0.11"},
      {1200, 45, "1.00"}, {400, 1, "0.08"}, {600, 100, "4.29"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CVectorWriter::SMillimetres(CVectorWriter::LPenWidthThousandths(c.width, c.res)), c.text)
        << c.res << " dpi, width " << c.width;
  }
}

TEST_F(VectorWriter, RepeatedSettingsCostNothing) {
  w.VSetFillType(1, 0);
  EXPECT_EQ(w.Take(), "");
  w.VSetFillType(2, 5);
  w.VSetFillType(2, 5);
  EXPECT_EQ(w.Take(), "FT2,5;");
  w.VSetFillType(1, 0);
  EXPECT_EQ(w.Take(), "FT");

  w.VSetScreenedVectors(0, 0);
  EXPECT_EQ(w.Take(), "");
  w.VSetScreenedVectors(2, 1);
  w.VSetScreenedVectors(2, 1);
  EXPECT_EQ(w.Take(), "SV2,1;");
  w.VSetScreenedVectors(0, 0);
  EXPECT_EQ(w.Take(), "SV");

  w.VSetTransparency(1);  // the value after a reset
  EXPECT_EQ(w.Take(), "");
  w.VSetTransparency(0);
  EXPECT_EQ(w.Take(), "TR0");

  // out-of-range values are dropped, the remembered ones cost nothing
  w.VSetLineJoin(7);
  w.VSetLineEnds(0);
  w.VSetMiterLimit(-1);
  w.VSetMiterLimit(5000);
  EXPECT_EQ(w.Take(), "");
  w.VSetLineJoin(4);
  w.VSetLineJoin(4);
  w.VSetLineEnds(2);
  w.VSetMiterLimit(1500);
  EXPECT_EQ(w.Take(), "LA2,4LA1,2LA3,1.50");

  w.VSetScale(0, 0, 0, 10);
  EXPECT_EQ(w.Take(), "SC");
  w.VSetScale(0, 300, 0, 300);
  w.VSetScale(0, 300, 0, 300);
  EXPECT_EQ(w.Take(), "SC0,300,0,300");

  w.VSetPenColor(1000, 0);
  w.VSetPenWidth(5, -1);
  w.VSetRotation(45);
  EXPECT_EQ(w.Take(), "");
  for (int language : w.languages) EXPECT_EQ(language, OUTLANG_CVGL2);
}

TEST_F(VectorWriter, SelectPenInsideAndOutsidePolygonMode) {
  w.VSelectPen(3);
  EXPECT_EQ(w.out, "PE:\xC5");
  EXPECT_EQ(Join(Decode(w.Take())), "PE[:3]");
  w.VSelectPen(3);
  EXPECT_EQ(w.Take(), "");
  w.cur = POINTL{5, 6};
  w.VSetPolygonMode(0);
  w.VSelectPen(4);
  EXPECT_EQ(w.Take(), ";PM0SP4");
  w.cur = POINTL{50, 60};
  w.VSetPolygonMode(2);
  EXPECT_EQ(w.Take(), "PM2");
  EXPECT_EQ(w.cur.x, 5);  // the pen is back at the polygon's start
  EXPECT_EQ(w.cur.y, 6);
  w.VFillPolygon(1);
  w.VFillPolygon(0);
  w.VEdgePolygon();
  EXPECT_EQ(w.Take(), "FP1FP0EP");
}

TEST_F(VectorWriter, PlotBeginAndSetUp) {
  w.VBeginPlot(nullptr);
  EXPECT_EQ(w.Take(), "BP5,1INWU0NP256");
  // quotes and control characters cannot end the label early
  w.VBeginPlot(u"Q3 \"report\"\r\n\x1B%1A");
  EXPECT_EQ(w.Take(), "BP5,1,1,\"Q3 report%1A\"INWU0NP256");
  w.VBeginPlot(std::u16string(100, u'a').c_str());
  EXPECT_EQ(w.Take(), "BP5,1,1,\"" + std::string(64, 'a') + "\"INWU0NP256");
  w.VBeginPlot(u"\"\"");
  EXPECT_EQ(w.Take(), "BP5,1INWU0NP256");

  // without settings: 300 dpi and a letter-sized plot
  w.VSetupPlot();
  EXPECT_EQ(w.Take(), "PS11176,8636RO90SC;IP0,0,1016,-1016IR0,100SC0,300,0,300");

  Page(600, 4760, 6814, FALSE);
  w.VBeginPlot(nullptr);
  w.VSetQuality(51);
  w.VSetupPlot();
  EXPECT_EQ(w.Take(), "BP5,1INWU0NP256QL51PS11540,8062RO90SC;IP0,0,1016,-1016IR0,100SC0,600,0,600");
  // a later page of the same plot: the remembered IP and SC stay out
  w.VAdvancePlot();
  EXPECT_EQ(w.Take(), "WU0NP256FR11540RO90IR0,100");

  // turned page: width and length exchange, the shorter length turns the plot
  Page(600, 4760, 6814, TRUE);
  w.VSetupPlot();
  EXPECT_EQ(w.Take(), "PS8062,11540RO180SC;IP0,0,1016,-1016IR0,100SC0,600,0,600");
  w.VSetCutter(FALSE);
  w.VSetCutter(TRUE);
  EXPECT_EQ(Join(Decode(w.Take())), "EC1 EC");
}

TEST_F(VectorWriter, EndOfPage) {
  struct {
    LONG copies;
    BOOL eject;
    bool peOpen;
    const char* bytes;
  } cases[] = {
      {0, TRUE, false, ";BP4,0PG;"}, {-1, FALSE, true, ";BP4,0PG;"}, {3, TRUE, false, "PG;RP2;"},
      {1, TRUE, false, "PG;"},       {3, FALSE, false, ""},            {2, TRUE, true, ";PG;RP1;"},
      {3, FALSE, true, ";"},
  };
  for (const auto& c : cases) {
    w.VResetPage(nullptr);
    if (c.peOpen) {
      w.VSelectPen(2);
      w.Take();
    }
    w.VEndPage(c.copies, c.eject);
    EXPECT_EQ(w.Take(), c.bytes) << c.copies << " " << c.eject;
  }
}

TEST_F(VectorWriter, LineTypesUseTwoUserPatternsInTurn) {
  Page(300, 2000, 3000, FALSE);
  const LONG dashA[] = {10, 5}, dashB[] = {20, 10}, dashC[] = {6, 6};
  LINETYPE a{4, 2, 3, 5000, 5, 2, dashA};  // gap first, square ends, 3 pixels wide
  LINETYPE b{1, 1, 1, 5000, 4, 2, dashB};
  LINETYPE c{1, 1, 1, 5000, 4, 2, dashC};
  LINETYPE solid{1, 1, 1, 5000, 0, 0, nullptr};
  w.VSetLineType(&solid);
  EXPECT_EQ(w.Take(), "");
  w.VSetLineType(&a);
  EXPECT_EQ(w.Take(), "UL5,0,14,2LT5,1.52,1");
  w.VSetLineType(&a);
  EXPECT_EQ(w.Take(), "");
  w.VSetLineType(&b);
  EXPECT_EQ(w.Take(), "UL6,20,10LT6,2.62,1");
  w.VSetLineType(&c);
  EXPECT_EQ(w.Take(), "UL5,6,6LT5,1.10,1");
  w.VSetLineType(&b);  // still defined as pattern 6
  EXPECT_EQ(w.Take(), "LT6,2.62,1");
  w.VSetLineType(&solid);
  EXPECT_EQ(w.Take(), "LT");
  // more than 20 elements: the first 20 are used
  LONG many[25];
  for (LONG& v : many) v = 2;
  LINETYPE d{1, 1, 1, 5000, 4, 25, many};
  w.VSetLineType(&d);
  auto tokens = Decode(w.Take());
  ASSERT_EQ(tokens.size(), 2u);
  std::string ul = "UL5";
  for (int i = 0; i < 20; ++i) ul += ",2";
  EXPECT_EQ(tokens[0], ul);
  EXPECT_EQ(tokens[1], "LT5,3.47,1");  // (40 + 1) * 2540 / 300 = 347 hundredths
}

TEST_F(VectorWriter, PenPaletteFindsDefinesAndReusesPens) {
  Page(600, 4760, 6814, FALSE);
  w.PenTable().ISelectPen(0x0000FF, 0, CPenTable::PEN_COLOR);
  w.PenTable().ISelectPen(0x00FF00, 0, CPenTable::PEN_COLOR);
  EXPECT_EQ(Join(Decode(w.Take())), "PC2,255,0,0 PE[:2]; PC3,0,255,0 PE[:3]");
  EXPECT_EQ(w.PenTable().ISelectPen(0x0000FF, 7, CPenTable::PEN_COLOR), 2);
  EXPECT_EQ(w.Take(), ":\xC3");  // found: selected, nothing defined
  // colour and width: a negative width counts as 0
  EXPECT_EQ(w.PenTable().ISelectPen(0x0000FF, -5, CPenTable::PEN_COLOR | CPenTable::PEN_WIDTH), 4);
  EXPECT_EQ(Join(Decode(w.Take())), "; PC4,255,0,0 PW0.08,4 PE[:4]");

  // fill the palette: pens 5..255 take new colours
  for (int i = 5; i <= 255; ++i) EXPECT_EQ(w.PenTable().ISelectPen(0x010000 + i, 0, CPenTable::PEN_COLOR), i);
  w.Take();
  // The palette holds 256 colours counting the two fixed pens 0 and 1: the
  // 257th colour of the page (the 255th chosen here) reuses pen 2, the one
  // after it pen 3 ...
  EXPECT_EQ(w.PenTable().ISelectPen(0x000100, 0, CPenTable::PEN_COLOR), 2);
  EXPECT_EQ(Join(Decode(w.Take())), "; PC2,0,1,0 PE[:2]");
  EXPECT_EQ(w.PenTable().ISelectPen(0x000200, 0, CPenTable::PEN_COLOR), 3);
  for (int i = 4; i <= 255; ++i) EXPECT_EQ(w.PenTable().ISelectPen(0x020000 + i, 0, CPenTable::PEN_COLOR), i);
  // ... and after pen 255 the reuse wraps to 2
  EXPECT_EQ(w.PenTable().ISelectPen(0x000300, 0, CPenTable::PEN_COLOR), 2);
  // pen 2's old colour is gone; its new colour is found
  EXPECT_EQ(w.PenTable().ISelectPen(0x000300, 0, CPenTable::PEN_COLOR), 2);

  // a page reset forgets every pen
  Page(600, 4760, 6814, FALSE);
  EXPECT_EQ(w.PenTable().ISelectPen(0x000300, 0, CPenTable::PEN_COLOR), 2);
  EXPECT_EQ(w.PenTable().IUsed(), 3);
}

TEST_F(VectorWriter, DefinePensWritesEveryColourOfTheList) {
  const DWORD colours[] = {0x000000, 0x0000FF, 0x00FF00};
  w.VDefinePens(colours, 3, 2);
  EXPECT_EQ(w.Take(), "PC2,0,0,0PC3,255,0,0PC4,0,255,0");
  w.VDefinePens(colours, 3, 2);  // unchanged entries
  EXPECT_EQ(w.Take(), "");
  w.VDefinePens(nullptr, 3, 2);
  w.VDefinePens(colours, -1, 2);
  w.VDefinePens(colours, 3, -1);
  w.VDefinePens(colours, 3, 255);  // only pen 255 is inside the palette
  EXPECT_EQ(w.Take(), "PC255,0,0,0");
}

TEST_F(VectorWriter, LineEndPointsArePulledBackOnePixel) {
  struct {
    POINTL from, to;
    BOOL adjust;
    int placement;
    const char* decoded;
  } cases[] = {
      {{10, 5}, {20, 5}, TRUE, 0, "PE[=19,5]"},  {{10, 5}, {0, 5}, TRUE, 0, "PE[=1,5]"},
      {{10, 5}, {10, 15}, TRUE, 0, "PE[=10,14]"}, {{10, 5}, {10, -5}, TRUE, 0, "PE[=10,-4]"},
      {{0, 0}, {10, 10}, TRUE, 0, "PE[=9,9]"},   {{0, 0}, {10, 4}, TRUE, 0, "PE[=9,4]"},
      {{3, 3}, {3, 3}, TRUE, 0, "PE[=3,3]"},     {{10, 5}, {20, 5}, TRUE, 1, "PE[=20,5]"},
      {{10, 5}, {20, 5}, FALSE, 0, "PE[=20,5]"},
  };
  for (const auto& c : cases) {
    w.VResetPage(nullptr);
    w.VSetPixelPlacement(c.placement, FALSE);
    w.VSetEndPointAdjust(c.adjust);
    w.Take();
    w.cur = c.from;
    w.VLineTo(&c.to);
    std::string decoded = Join(Decode(w.Take()));
    EXPECT_EQ(decoded, c.decoded) << c.to.x << "," << c.to.y;
    // the current position is the point written
    EXPECT_EQ(decoded, "PE[=" + std::to_string(w.cur.x) + "," + std::to_string(w.cur.y) + "]");
  }
  // relative, from (10, 5): the difference to the adjusted end point
  w.VResetPage(nullptr);
  w.cur = POINTL{10, 5};
  w.VSetRelative(TRUE);
  POINTL to{20, 5};
  w.VLineTo(&to);
  EXPECT_EQ(w.Take(), "PE" + Enc(9) + Enc(0));
}

TEST_F(VectorWriter, RectanglesShareOneGroupAndThinOnesBecomeLines) {
  Page(600, 4760, 6814, FALSE);
  POINTL origin{100, 100};
  w.VSetOrigin(&origin);
  const RECTL rects[] = {{10, 20, 30, 40}, {50, 20, 60, 21}, {0, 0, 5, 5}};
  w.VFillRectangles(rects, 3, TRUE);
  EXPECT_EQ(Join(Decode(w.Take())), "PE[9 =110,120,19,19 <40,0 9,0 9 -59,-20,4,4]");
  EXPECT_FALSE(w.BIsRelative());  // the mode before the call comes back
  EXPECT_EQ(w.cur.x, 0);
  EXPECT_EQ(w.cur.y, 0);

  // without lines a thin rectangle stays a rectangle (of height 0 after the
  // pixel-placement shortening)
  w.VClosePE();
  w.Take();
  w.cur = POINTL{0, 0};
  w.VFillRectangles(&rects[1], 1, FALSE);
  EXPECT_EQ(Join(Decode(w.Take())), "PE[9 =150,120,9,0]");

  // grid-centred placement: no shortening
  w.VSetPixelPlacement(1, FALSE);
  w.VFillRectangles(rects, 1, TRUE);
  EXPECT_EQ(Join(Decode(w.Take())), "; PP1 PE[9 =110,120,20,20]");

  // turned page: x and y exchange, the corner counts from the printable width
  Page(600, 4760, 6814, TRUE);
  POINTL origin2{100, 50};
  w.VSetOrigin(&origin2);
  w.VFillRectangles(rects, 1, TRUE);
  EXPECT_EQ(Join(Decode(w.Take())), "PE[9 =70,4649,19,-19]");
}

TEST_F(VectorWriter, InputWindowFollowsOriginAndPixelPlacement) {
  Page(600, 4760, 6814, FALSE);
  POINTL origin{100, 100};
  w.VSetOrigin(&origin);
  const RECTL r{0, 0, 100, 50};
  w.VSetInputWindow(&r);
  w.VSetInputWindow(&r);
  EXPECT_EQ(w.Take(), "IW100,100,199,149");
  w.VSetPixelPlacement(1, TRUE);
  EXPECT_EQ(w.Take(), "PP1IW100,100,200,150");
  w.VSetPixelPlacement(1, TRUE);
  EXPECT_EQ(w.Take(), "");
  w.VSetOrigin(&origin);  // the next window is written even when equal
  w.VSelectPen(2);
  w.Take();
  w.VSetInputWindow(&r);
  EXPECT_EQ(w.Take(), ";IW100,100,200,150");
  // after a reset a rewrite has no window to repeat
  Page(600, 4760, 6814, FALSE);
  w.VSetPixelPlacement(1, TRUE);
  EXPECT_EQ(w.Take(), "PP1");
  POINTL anchor{0, 0};
  w.VSetAnchor(&anchor);
  EXPECT_EQ(w.Take(), "AC0,0");
}

TEST_F(VectorWriter, BezierGroupsOfSixtyPoints) {
  std::vector<POINTL> pts(63);
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = POINTL{(LONG)i, (LONG)(2 * i)};
  w.VBezierTo(4, pts.data());
  EXPECT_EQ(w.Take(), "PD");
  w.VBezierTo(63, pts.data());
  auto tokens = Decode(w.Take());
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], "PD");
  std::string first = "BZ0,0", second = "BZ60,120";
  for (int i = 1; i < 60; ++i) first += "," + std::to_string(i) + "," + std::to_string(2 * i);
  for (int i = 61; i < 63; ++i) second += "," + std::to_string(i) + "," + std::to_string(2 * i);
  EXPECT_EQ(tokens[1], first);
  EXPECT_EQ(tokens[2], second);
  EXPECT_EQ(w.cur.x, 62);

  // relative: each curve's points count from the curve's start
  w.VSetRelative(TRUE);
  w.cur = POINTL{10, 10};
  const POINTL rel[] = {{20, 10}, {30, 20}, {40, 40}, {50, 40}, {60, 50}, {70, 70}};
  w.VBezierTo(6, rel);
  EXPECT_EQ(w.Take(), "PDBR10,0,20,10,30,30,10,0,20,10,30,30");
  EXPECT_EQ(w.cur.x, 70);
}

TEST_F(VectorWriter, RasterFillDefinitions) {
  const BYTE row[] = {2, 3, 2, 3};
  w.VDefineRasterFill(9, 4, 2);
  w.VWriteRasterFillRow(row);
  w.VDefineRasterFill(1, 129, 2);
  w.VWriteRasterFillRow(row);
  EXPECT_EQ(w.Take(), "");
  w.VDefineRasterFill(1, 4, 2);
  w.VWriteRasterFillRow(row);
  w.VWriteRasterFillRow(row);
  EXPECT_EQ(Join(Decode(w.Take())), "RF1,4,2,2,3,2,3,2,3,2,3");
}

TEST_F(VectorWriter, EnteringFromPclRestoresTransparency) {
  w.VEnterFromPcl();
  EXPECT_EQ(w.Take(), "\x1B%1B");  // transparency already 1
  w.transparency = 0;
  w.VEnterFromPcl();
  EXPECT_EQ(Join(Decode(w.Take(), streamtest::Mode::PCL)), "ESC%1B TR0");
}

}  // namespace
