// The vector renderer driven slot by slot, its stream read back with the
// reader of streamdecoder.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/render/tests/job_settings.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "commonrenderextn/render/vectorrenderer.h"
#include "platform/windows.h"

namespace {

using streamtest::Decode;
using streamtest::Join;
using streamtest::Mode;

// An output buffer whose flushes land in a string.
class CStringOutput : public COutputBuffer {
 public:
  CStringOutput() : COutputBuffer(0x10000, nullptr, nullptr) {}
  BOOL BFlush() override {
    if (m_pb != nullptr) data.append(reinterpret_cast<const char*>(m_pb), m_cbFill);
    m_cbFill = 0;
    return TRUE;
  }
  std::string Take() {
    BFlush();
    std::string s;
    s.swap(data);
    return s;
  }
  std::string data;
};

using Settings = JobSettings;

BRUSHINFO Brush(DWORD color, DWORD rop4) {
  BRUSHINFO b{};
  b.dwColor = color;
  b.dwRop4 = rop4;
  b.dwFillMode = 1;
  return b;
}

PENINFO Pen(DWORD color, DWORD width, DWORD rop4) {
  PENINFO p{};
  p.brush = Brush(color, rop4);
  p.dwJoin = 4;
  p.dwEnd = 4;
  p.dwWidth = width;
  p.dwMiterLimit = 5000;
  return p;
}

POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

bool Has(const std::vector<std::string>& tokens, const std::string& t) {
  return std::find(tokens.begin(), tokens.end(), t) != tokens.end();
}

size_t Count(const std::vector<std::string>& tokens, const std::string& t) {
  return (size_t)std::count(tokens.begin(), tokens.end(), t);
}

class VectorRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.VSetOutput(&out);
    ASSERT_TRUE(out.BOpen());
    RECTL page{0, 0, 4760, 6814};
    r.VSetPageRect(&page);
  }
  // Starts the job and the first page and drops what they wrote.
  void StartPage() {
    r.VBeginJob();
    ASSERT_TRUE(r.BBeginPage(1));
    out.Take();
  }
  // The stream since the last take, read from the language now in force.
  std::vector<std::string> Tokens(Mode mode) { return Decode(out.Take(), mode); }
  Mode Current() { return r.Device().ILanguageState() == LANGSTATE_PCL ? Mode::PCL : Mode::GL; }

  Settings s;
  CVectorRenderer r{&s.settings};
  CStringOutput out;
};

TEST_F(VectorRendererTest, JobPaddingPagePreambleAndPageEnd) {
  EXPECT_EQ(r.DWCaps(), 0x1FFu);
  r.VBeginJob();
  std::string job = out.Take();
  ASSERT_EQ(job.size(), 131072u);
  EXPECT_EQ(job, std::string(131072, '\0'));

  ASSERT_TRUE(r.BBeginPage(1));
  std::string page = out.Take();
  const std::string e100 = "\x47\xC2";  // 100 in the polyline encoding
  const std::string expected =
      "BP5,1INWU0NP256QL51PS11540,8062RO90SC;IP0,0,1016,-1016IR0,100SC0,600,0,600"
      "EC1"                      // the automatic cutter is not left on
      "MC1,0"                    // binary ROP 1
      "PE<=" + e100 + e100 +     // the pen to the page's corner
      ";AC100,100"               // the pattern anchor there ...
      "\x1B%1A\x1B*p100x100Y\x1B*pR"  // ... and the PCL pattern reference
      "\x1B*v6W" + std::string("\x00\x03\x08\x08\x08\x08", 6) +  // 24-bit colour as the base
      "\x1B&u600D"               // cursor units: device pixels at 600 dpi (a reader assumes 300)
      "\x1B*t600R"               // raster pictures at 600 dpi (a reader assumes 75)
      "\x1B*v1N"                 // opaque source
      "\x1B*l240O"               // binary ROP 13 (copy pen)
      "\x1B&a0N"
      "\x1B%1BIW100,100,5199,6699LA1,4LA2,4"  // the paper as window, round ends and joins
      "\x1B%1A\x1B*v5a3b4cP";    // the key colour
  EXPECT_EQ(page, expected) << Join(Decode(page));

  EXPECT_TRUE(r.BEndPage(1, TRUE));
  EXPECT_EQ(Join(Tokens(Mode::PCL)), "ESC%1B PG;");
  ASSERT_TRUE(r.BBeginPage(2));
  out.Take();
  EXPECT_TRUE(r.BEndPage(3, TRUE));
  EXPECT_EQ(Join(Tokens(Mode::PCL)), "ESC%1B PG; RP2;");
  // after the job the device has no output any more
  r.VEndJob();
  r.BBeginPage(3);
  EXPECT_EQ(out.Take(), "");
}

TEST_F(VectorRendererTest, BeginPageNeedsSettings) {
  CVectorRenderer bare(nullptr);
  bare.VSetOutput(&out);
  EXPECT_FALSE(bare.BBeginPage(1));
  EXPECT_EQ(out.Take(), "");
}

// Runs one rectangle operation through the pass protocol; returns the passes.
int FillRects(CVectorRenderer& r, BRUSHINFO brush, std::vector<RECTL> rects) {
  int passes = 0;
  brush.dwPass = 0;
  do {
    ++brush.dwPass;
    ++passes;
    if (r.IBeginFillRects(&brush, (DWORD)rects.size(), rects.data()) != 2) return -1;
  } while (r.BEndFillRects() && passes < 5);
  return passes;
}

TEST_F(VectorRendererTest, RectanglePassesAndRops) {
  StartPage();
  // one pass for equal ROP bytes, drawn in CV-GL/2 with the copy ROP
  EXPECT_EQ(FillRects(r, Brush(0x0000FF, 0xCCCC), {{10, 20, 30, 40}}), 1);
  auto t = Tokens(Current());
  EXPECT_TRUE(Has(t, "ESC*l204O")) << Join(t);  // PCL was current after the page set-up
  EXPECT_TRUE(Has(t, "PC2,255,0,0")) << Join(t);
  EXPECT_TRUE(Has(t, "IW100,100,4859,6913")) << Join(t);  // the page rectangle as window
  EXPECT_TRUE(Has(t, "TR0")) << Join(t);  // opaque: the ROP bytes are equal
  EXPECT_EQ(t.back(), "PE[9 =110,120,19,19]") << Join(t);

  // background ROP first, then the foreground ROP; transparent both times
  EXPECT_EQ(FillRects(r, Brush(0x0000FF, 0xAACC), {{10, 20, 30, 40}}), 2);
  t = Tokens(Current());
  auto first = std::find(t.begin(), t.end(), "MC1,170");
  auto second = std::find(t.begin(), t.end(), "MC1,204");
  ASSERT_NE(first, t.end()) << Join(t);
  ASSERT_NE(second, t.end()) << Join(t);
  EXPECT_LT(first - t.begin(), second - t.begin());
  EXPECT_EQ(Count(t, "TR1"), 1u) << Join(t);  // set once, kept for the second pass
  EXPECT_EQ(Count(t, "TR0"), 0u) << Join(t);

  // an inverting ROP draws with grid-centred pixel placement: no shortening
  EXPECT_EQ(FillRects(r, Brush(0x0000FF, 0x5555), {{10, 20, 30, 40}}), 1);
  t = Tokens(Current());
  EXPECT_TRUE(Has(t, "PP1")) << Join(t);
  EXPECT_EQ(t.back(), "PE[9 =110,120,20,20]") << Join(t);
}

TEST_F(VectorRendererTest, ThinRectangleBecomesALineAndLaterRectanglesAreRelative) {
  StartPage();
  BRUSHINFO brush = Brush(0x000000, 0xCCCC);
  brush.dwPass = 1;
  RECTL first[] = {{10, 20, 30, 21}};
  RECTL more[] = {{40, 50, 60, 70}};
  ASSERT_EQ(r.IBeginFillRects(&brush, 1, first), 2);
  r.VFillRects(1, more);
  EXPECT_FALSE(r.BEndFillRects());
  auto t = Tokens(Current());
  // (10,20)-(30,20) pulled back to 29; the next rectangle relative to (29,20)
  EXPECT_EQ(t.back(), "PE[<=110,120 =129,120 9 11,30,19,19]") << Join(t);
}

TEST_F(VectorRendererTest, StrokeAndPathFill) {
  StartPage();
  PENINFO pen = Pen(0x00FF00, 3, 0xCCCC);
  pen.brush.dwPass = 1;
  RECTL clip{0, 0, 1000, 1000};
  POINTFIX pts[] = {Fix(10, 20), Fix(50, 20), POINTFIX{50 * 16 + 15, 60 * 16 - 1}};
  ASSERT_EQ(r.IBeginStroke(&pen, &clip, 3, pts), 2);
  EXPECT_FALSE(r.BEndStroke());
  auto t = Tokens(Current());
  EXPECT_TRUE(Has(t, "PC2,0,255,0")) << Join(t);
  EXPECT_TRUE(Has(t, "PW0.17,2")) << Join(t);  // 3 pixels at 600 dpi
  EXPECT_TRUE(Has(t, "IW100,100,1099,1099")) << Join(t);
  // move absolute, then the points relative and without end-point pull-back
  EXPECT_EQ(t.back(), "PE[<=110,120 40,0 0,39]") << Join(t);
  EXPECT_EQ(pts[2].x, 50 * 16 + 15);  // the caller's points are left alone

  // a wide dashed curve is declined before anything is written
  PENINFO dashed = Pen(0, 3, 0xCCCC);
  dashed.dwStyle = 4;
  dashed.cDashes = 2;
  dashed.alDashes[0] = dashed.alDashes[1] = 5;
  dashed.fBeziers = TRUE;
  dashed.brush.dwPass = 1;
  EXPECT_EQ(r.IBeginStroke(&dashed, &clip, 3, pts), 0);
  EXPECT_EQ(r.IBeginStrokeAndFill(&dashed, &pen.brush, &clip, 3, pts), 0);
  EXPECT_EQ(out.Take(), "");

  // path fill: polygon mode around the figure, closed sub-polygon, fill
  BRUSHINFO brush = Brush(0x0000FF, 0xCCCC);
  brush.dwPass = 1;
  brush.dwFillMode = 0;
  POINTFIX tri[] = {Fix(0, 0), Fix(100, 0), Fix(100, 100)};
  ASSERT_EQ(r.IBeginFill(&brush, &clip, 3, tri), 2);
  r.VCloseFigure();
  EXPECT_FALSE(r.BEndFill());
  t = Tokens(Current());
  std::string all = Join(t);
  EXPECT_NE(all.find("LA2,1 LA1,1 PE[<=100,100]; PM0 PE[100,0 0,100]; PM1 PM2 PC3,255,0,0 PW0.08,3 PE[:3]; PP1 "
                     "IW100,100,1100,1100 FP0"), std::string::npos)
      << all;
}

TEST_F(VectorRendererTest, CurvesAreSentRelativeFromTheFigureStart) {
  StartPage();
  PENINFO pen = Pen(0x000000, 1, 0xCCCC);
  pen.brush.dwPass = 1;
  pen.fBeziers = TRUE;
  RECTL clip{0, 0, 1000, 1000};
  POINTFIX start = Fix(10, 20);
  ASSERT_EQ(r.IBeginStroke(&pen, &clip, 1, &start), 2);
  POINTFIX curve[] = {Fix(50, 20), Fix(50, 60), Fix(10, 60)};
  r.VBezierTo(3, curve);
  r.VCloseFigure();  // outside a path fill: nothing
  EXPECT_FALSE(r.BEndStroke());
  auto t = Tokens(Current());
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
            (std::vector<std::string>{"PE[<=110,120];", "PD", "BR40,0,40,40,0,40"}))
      << Join(t);
  EXPECT_EQ(curve[0].x, 50 * 16);
}

TEST_F(VectorRendererTest, ImageRequestsAreAdjusted) {
  StartPage();
  s.settings.gdiInfo.ulLogPixelsX = 300;  // GDI draws at 300 dpi
  struct {
    DWORD srcW, srcH;
    RECTL dst;
    BYTE type;
    DWORD rop4;
    BOOL grey;
    DWORD wantW, wantH;
    BYTE wantType;
    BOOL merge;
  } cases[] = {
      {2000, 1000, {0, 0, 500, 250}, PIXTYPE_24BPP, 0xCCCC, FALSE, 250, 125, PIXTYPE_24BPP, TRUE},
      {2000, 1000, {0, 0, 500, 250}, PIXTYPE_1BPP, 0xCCCC, FALSE, 2000, 1000, PIXTYPE_1BPP, FALSE},
      {2000, 1000, {0, 0, 500, 250}, PIXTYPE_32BPP, 0xCCCC, TRUE, 250, 125, PIXTYPE_GREY8, TRUE},
      {100, 100, {0, 0, 500, 250}, PIXTYPE_8BPP, 0xAACC, FALSE, 100, 100, PIXTYPE_8BPP, TRUE},
      {2000, 1000, {10, 10, 10, 10}, PIXTYPE_24BPP, 0xCCCC, FALSE, 2000, 1000, PIXTYPE_24BPP, TRUE},  // empty
      {2000, 1, {0, 0, 500, 1}, PIXTYPE_16BPP, 0xCCCC, FALSE, 2000, 1, PIXTYPE_24BPP, TRUE},  // 0 rows: kept
  };
  for (const auto& c : cases) {
    s.settings.pDevmode->dwColorMode = c.grey ? 1 : 2;
    IMAGEINFO info{};
    info.brush = Brush(0, c.rop4);
    info.rclDest = c.dst;
    info.dwSourceWidth = c.srcW;
    info.dwSourceHeight = c.srcH;
    info.bPixelType = c.type;
    info.dwTransparent = 0xFF000000;
    EXPECT_EQ(r.IPrepareImage(&info), 1);
    EXPECT_EQ(info.dwSourceWidth, c.wantW) << c.srcW << " type " << (int)c.type;
    EXPECT_EQ(info.dwSourceHeight, c.wantH);
    EXPECT_EQ(info.bPixelType, c.wantType);
    EXPECT_EQ(info.fMergeStrips, c.merge);
    EXPECT_EQ(info.dwRotation, 0u);
  }
}

TEST_F(VectorRendererTest, OneBitImageGoesOutAsPclRaster) {
  StartPage();
  // 64 x 2 pixels, 1 bit: a black row and a white row
  BYTE bits[16];
  memset(bits, 0xFF, 8);
  memset(bits + 8, 0x00, 8);
  CBitmapImageSource src;
  src.VSetBitmap(64, 2, 1, 1, 8, bits);
  ASSERT_TRUE(src.BBegin(nullptr));
  DWORD palette[] = {0x000000, 0xFFFFFF};
  IMAGEDESC desc{};
  desc.pSource = &src;
  desc.pPalette = palette;
  desc.cPalette = 2;
  desc.bPixelType = PIXTYPE_1BPP;
  IMAGEINFO info{};
  info.brush = Brush(0x123456, 0xCCCC);
  info.brush.dwPass = 1;
  info.rclDest = RECTL{200, 300, 264, 302};
  info.dwSourceWidth = 64;
  info.dwSourceHeight = 2;
  info.bPixelType = PIXTYPE_1BPP;
  info.dwTransparent = 0xFF000000;
  ASSERT_EQ(r.IPrepareImage(&info), 1);
  ASSERT_EQ(r.IBeginImage(&desc, nullptr, &info), 2);
  IMAGEBAND band{64, 2, info.rclDest, RECTL{0, 0, 4760, 6814}, &src, nullptr};
  r.VDrawImageBand(&band);
  EXPECT_FALSE(r.BEndImage());
  auto t = Tokens(Mode::PCL);
  std::string all = Join(t);
  // indexed colour of 1 bit per index with its two-entry palette
  EXPECT_NE(all.find("ESC*v6W[00 01 01 08 08 08]"), std::string::npos) << all;
  EXPECT_NE(all.find("ESC*v0a0b0c0i255a255b255c1I"), std::string::npos) << all;
  // the foreground colour (R, G, B of 0x123456) and the image's corner
  EXPECT_NE(all.find("ESC*v86a52b18c0I"), std::string::npos) << all;
  EXPECT_NE(all.find("ESC*p300x400Y ESC*r64s2T ESC*r1A"), std::string::npos) << all;
  EXPECT_NE(all.find("ESC*rC"), std::string::npos) << all;
  // rows in PackBits (method 2): control byte c >= 0 copies c + 1 bytes,
  // c < 0 (not -128) repeats the next byte 1 - c times; a short row is
  // zero-filled
  std::vector<std::string> rows;
  for (const auto& tok : t) {
    if (tok.rfind("ESC*b", 0) != 0) continue;
    std::vector<int> data;
    if (tok.find('[') != std::string::npos)
      for (size_t i = tok.find('[') + 1; i + 1 < tok.size(); i += 3) data.push_back(std::stoi(tok.substr(i, 2), nullptr, 16));
    std::string row;
    for (size_t i = 0; i < data.size();) {
      int c = (signed char)data[i++];
      if (c >= 0) {
        for (int k = 0; k <= c; ++k) row += (char)data[i++];
      } else if (c != -128) {
        row += std::string((size_t)(1 - c), (char)data[i++]);
      }
    }
    row.resize(8, '\0');  // a short row is zero-filled
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 2u) << all;
  EXPECT_EQ(rows[0], std::string(8, '\xFF'));
  EXPECT_EQ(rows[1], std::string(8, '\0'));
  EXPECT_NE(all.find("ESC*b2m"), std::string::npos) << all;
}

TEST_F(VectorRendererTest, GlyphModesByCellSize) {
  StartPage();
  struct {
    BOOL hardDisk;
    LONG cell;
    DWORD mode;
  } cases[] = {
      {FALSE, 600, GLYPHMODE_DOWNLOAD},  // (632 / 8) x 600 = 47400 bytes
      {FALSE, 1000, GLYPHMODE_OUTLINES}, // (1032 / 8) x 1000 = 129000 bytes
      {TRUE, 600, GLYPHMODE_IMAGES},     // below twice the line width unit (716)
      {TRUE, 1000, GLYPHMODE_OUTLINES},
  };
  for (const auto& c : cases) {
    s.settings.pState->bLargeJobMode = c.hardDisk;
    ASSERT_TRUE(r.BBeginPage(1));
    TEXTQUERY q{7, c.cell, c.cell, 0, GLYPHMODE_IMAGES, 1};
    r.VQueryTextMode(&q);
    EXPECT_EQ(q.dwMode, c.mode) << c.cell << (c.hardDisk ? " with disk" : "");
    EXPECT_EQ(q.dwRotation, 0u);
  }
}

TEST_F(VectorRendererTest, GlyphsAreDownloadedOncePerPage) {
  StartPage();
  // an 8 x 2 glyph: rows 0x81 and 0x7E
  BYTE bits[] = {0x81, 0, 0, 0, 0x7E, 0, 0, 0};
  CBitmapImageSource rows;
  BRUSHINFO brush = Brush(0x000000, 0xCCCC);
  RECTL clip{0, 0, 4760, 6814};
  TEXTQUERY q{7, 8, 2, 0, GLYPHMODE_IMAGES, 1};
  r.VQueryTextMode(&q);
  ASSERT_EQ(q.dwMode, (DWORD)GLYPHMODE_DOWNLOAD);
  ASSERT_EQ(r.IBeginText(&brush, &q, &clip), 2);
  ASSERT_EQ(r.IDrawGlyph(0x141, 10, 20), 1);  // new: the bitmap is wanted
  rows.VSetBitmap(8, 2, 1, 1, 4, bits);
  ASSERT_TRUE(rows.BBegin(nullptr));
  GLYPHIMAGE glyph{0x141, 0, -2, &rows, 1, 0, 0};
  r.VDownloadGlyph(&glyph);
  EXPECT_EQ(r.IDrawGlyph(0x141, 30, 20), 0);  // known: printed at once
  EXPECT_EQ(r.VEndText(), 0);
  std::string all = Join(Tokens(Current()));
  EXPECT_NE(all.find("ESC)s70W["), std::string::npos) << all;  // the soft font's header
  // the character 0x41: its descriptor (class 1, 8 x 2 at offset 0, 2) and rows
  EXPECT_NE(all.find("ESC*c65E ESC(s18W[04 00 0E 01 00 00 00 00 00 02 00 08 00 02 00 00 81 7E] TXT[41]"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("ESC*p130x120Y TXT[41]"), std::string::npos) << all;  // the second use
  EXPECT_TRUE(r.BEndPage(1, TRUE));
  ASSERT_TRUE(r.BBeginPage(2));
  ASSERT_EQ(r.IBeginText(&brush, &q, &clip), 2);
  EXPECT_EQ(r.IDrawGlyph(0x141, 10, 20), 1);  // a new page downloads again
}

// A glyph asked for but never written (its bitmap unreadable, or the
// caller moving on without it) does not count as on the printer: its next
// use asks for it again instead of printing a character the soft font
// does not have.
TEST_F(VectorRendererTest, GlyphNotWrittenIsAskedForAgain) {
  enum How { Unreadable, NextGlyph, EndOfString };
  for (How how : {Unreadable, NextGlyph, EndOfString}) {
    SCOPED_TRACE(how);
    StartPage();
    BRUSHINFO brush = Brush(0x000000, 0xCCCC);
    RECTL clip{0, 0, 4760, 6814};
    TEXTQUERY q{7, 8, 2, 0, GLYPHMODE_IMAGES, 1};
    r.VQueryTextMode(&q);
    ASSERT_EQ(r.IBeginText(&brush, &q, &clip), 2);
    ASSERT_EQ(r.IDrawGlyph(0x141, 10, 20), 1);
    CBitmapImageSource unread;  // no bitmap: delivers nothing
    GLYPHIMAGE glyph{0x141, 0, -2, &unread, 1, 0, 0};
    if (how == Unreadable) r.VDownloadGlyph(&glyph);
    if (how == NextGlyph) {
      EXPECT_EQ(r.IDrawGlyph(0x142, 30, 20), 1);
    }
    if (how == EndOfString) {
      r.VEndText();
      ASSERT_EQ(r.IBeginText(&brush, &q, &clip), 2);
    }
    EXPECT_EQ(r.IDrawGlyph(0x141, 50, 20), 1);
    const std::vector<std::string> v = Tokens(Current());
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& t) { return t.rfind("TXT[", 0) == 0; }), 0)
        << Join(v);
    EXPECT_TRUE(r.BEndPage(1, TRUE));
  }
}

TEST_F(VectorRendererTest, PatternBrushIsDownloadedOnceAndSelectedForFills) {
  StartPage();
  PATTERNQUERY q{8, 8, 0, 0};
  EXPECT_EQ(r.IQueryPatternFormat(&q), (DWORD)PIXTYPE_RGB24);
  EXPECT_EQ(q.dwPixelType, (DWORD)PIXTYPE_RGB24);
  PATTERNQUERY odd{12, 12, 0, 5};
  EXPECT_EQ(r.IQueryPatternFormat(&odd), 0u);
  EXPECT_EQ(odd.dwPixelType, 0u);

  // an 8 x 8 pattern of 24-bit pixels, no mask
  struct {
    REALIZEDPATTERN header;
    BYTE rows[8 * 24];
  } pattern{};
  pattern.header = REALIZEDPATTERN{8, 8, 77, 0, PIXTYPE_RGB24, 0, 0xFFFF, 24, 8 * 24, 0};
  for (int i = 0; i < 8 * 24; ++i) pattern.rows[i] = (BYTE)i;
  BRUSHINFO brush = Brush(0, 0xF0F0);
  brush.pPattern = &pattern.header;
  EXPECT_EQ(FillRects(r, brush, {{10, 20, 30, 40}}), 1);
  auto t = Tokens(Current());
  std::string all = Join(t);
  // the PCL user pattern: its id, then header (format 22, 24 bits, 8 x 8,
  // 300 x 300 dpi) and the eight rows of 24 bytes
  std::string rows;
  for (int i = 0; i < 8 * 24; ++i) {
    static const char* d = "0123456789ABCDEF";
    rows += std::string(" ") + d[i >> 4] + d[i & 15];
  }
  EXPECT_NE(all.find("ESC*c33G ESC*c204W[16 00 18 00 00 08 00 08 01 2C 01 2C" + rows + "]"), std::string::npos) << all;
  EXPECT_TRUE(Has(t, "SV22,33;")) << all;
  EXPECT_TRUE(Has(t, "FT22,33;")) << all;
  EXPECT_EQ(t.back(), "PE[9 =110,120,19,19]") << all;

  // the same pattern again: nothing downloaded; the fill starts solid and
  // selects the pattern again
  EXPECT_EQ(FillRects(r, brush, {{10, 50, 30, 60}}), 1);
  EXPECT_EQ(Join(Tokens(Current())), "; SV FT SV22,33; FT22,33; PE[9 =110,150,19,9]");

  // a solid brush afterwards returns to solid fills
  EXPECT_EQ(FillRects(r, Brush(0x00FF00, 0xCCCC), {{10, 20, 30, 40}}), 1);
  t = Tokens(Current());
  EXPECT_TRUE(Has(t, "SV")) << Join(t);
  EXPECT_TRUE(Has(t, "FT")) << Join(t);
}

TEST_F(VectorRendererTest, WritesNeedAnOutput) {
  CVectorRenderer bare(&s.settings);
  EXPECT_FALSE(bare.BWriteOutput("x", 1));
  EXPECT_TRUE(r.BWriteOutput("xy", 2));
  EXPECT_EQ(out.Take(), "xy");
}

}  // namespace
