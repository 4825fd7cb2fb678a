/*
 * These tests drive the raster output path from options to PCL bytes and check the bytes, or the
 * rows decoded from them. The first group calls CRasterJob directly and compares its escape
 * sequences literally. The second builds small synthetic bands, feeds them through
 * CRasterRenderer, decodes the captured stream and compares it with the source pixels. Page tests
 * follow one order: set the output, apply the options, set the band count and page rectangle, draw
 * the bands from the top down, then end the page. Source bands are stored blue first while decoded
 * rows are red first, so the helpers convert between the two.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "commonrenderextn/imaging/imagesource.h"
#include "commonrenderextn/render/bitmaprenderer.h"
#include "commonrenderextn/render/rasterjob.h"
#include "commonrenderextn/render/scalingrenderer.h"
#include "commonrenderextn/render/tests/capture_buffer.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"

namespace {

using namespace pcltest;

RASTEROPTIONS Options(WORD res, LONG replication, LONG cxPaper, LONG cyPaper = 100) {
  RASTEROPTIONS o;
  o.wResolution = res;
  o.lReplication = replication;
  o.cxPaper = cxPaper;
  o.cyPaper = cyPaper;
  return o;
}

// The unit follows the resolution the job ends up with, but 150 dpi still uses a unit of 300. The
// raster width is the paper width divided by the reduction, so 4800 at 600 dpi with replication 2
// becomes 2400.
TEST(RasterJob, PageStartCarriesUnitWidthAndTheConfigureBlock) {
  struct Case {
    WORD res;
    LONG replication;
    std::string expected;
  } cases[] = {
      {600, 1, Esc("&u600D") + Esc("*r4800S") + Esc("*g12W") +
                   B({0x06, 0x1F, 0x00, 0x01, 0x02, 0x58, 0x02, 0x58, 0x0C, 0x01, 0x20, 0x01}) + Esc("*r1A")},
      {150, 1, Esc("&u300D") + Esc("*r4800S") + Esc("*g12W") +
                   B({0x06, 0x1F, 0x00, 0x01, 0x00, 0x96, 0x00, 0x96, 0x0C, 0x01, 0x20, 0x01}) + Esc("*r1A")},
      // 600 dpi drawn at half resolution: a 300 dpi raster of half the width.
      {600, 2, Esc("&u300D") + Esc("*r2400S") + Esc("*g12W") +
                   B({0x06, 0x1F, 0x00, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x0C, 0x01, 0x20, 0x01}) + Esc("*r1A")},
  };
  for (const Case& c : cases) {
    CCaptureBuffer out;
    CRasterJob job;
    job.VSetOutput(&out);
    job.VApplyOptions(Options(c.res, c.replication, 4800));
    job.VStartRaster();
    EXPECT_EQ(out.Take(), c.expected) << c.res << " " << c.replication;
  }
}

// Reduction divides the resolution and takes the factor out of replication, so in each case the
// resulting resolution times the reduction gives back the input resolution. 1200 dpi with 4
// becomes 300 dpi with reduction 4. 600 dpi with 3 would fall to 200, and stays replicated; 300
// dpi with 2 is likewise left alone.
TEST(RasterJob, ResolutionAboveThreeHundredTradesReplicationForReduction) {
  struct Case {
    WORD res;
    LONG replication;
    WORD wantRes;
    LONG wantReplication, wantReduction;
  } cases[] = {{600, 2, 300, 1, 2}, {1200, 4, 300, 1, 4}, {300, 2, 300, 2, 1}, {600, 3, 600, 3, 1}, {1200, 2, 600, 1, 2}};
  for (const Case& c : cases) {
    CRasterJob job;
    job.VApplyOptions(Options(c.res, c.replication, 1000));
    EXPECT_EQ(job.WResolution(), c.wantRes);
    EXPECT_EQ(job.LReplication(), c.wantReplication);
    EXPECT_EQ(job.LReduction(), c.wantReduction);
  }
}

TEST(RasterJob, VerticalMovesAreSplitIntoStepsOfTenThousand) {
  struct Case {
    WORD res;
    LONG rows;
    std::string moves;
  } cases[] = {
      {300, 25000, Esc("*p10000Y") + Esc("*p+10000Y") + Esc("*p+5000Y")},
      {300, 40, Esc("*p40Y")},
      {150, 6000, Esc("*p10000Y") + Esc("*p+2000Y")},  // rows count double at a unit of 300
  };
  for (const Case& c : cases) {
    CCaptureBuffer out;
    CRasterJob job;
    job.VSetOutput(&out);
    job.VApplyOptions(Options(c.res, 1, 2400));
    // No raster has been started here, so the job has to send the unit and width ahead of the
    // first move. The first step is unsigned, an absolute position, and the later ones carry a
    // plus sign and add to it: 25000 rows go out as 10000, +10000 and +5000.
    job.VMoveDown(c.rows);
    EXPECT_EQ(out.Take(), Esc("&u300D") + Esc("*r2400S") + c.moves) << c.rows;
  }
}

// ---- whole pages through the renderer

struct Band {
  LONG cx, cy;
  std::vector<BYTE> bgr;  // rows of cx pixels, blue, green, red
};

// Hands a band to the renderer as the bitmap renderer does.
void DrawBand(CRasterRenderer& r, const Band& b, LONG top) {
  CBitmapImageSource src;
  // The stride is exactly three bytes per pixel with no padding to four, so a 37-pixel row takes
  // 111 bytes. The source is given a pointer into the band, which therefore has to outlive the
  // drawing calls.
  src.VSetBitmap(b.cx, b.cy, 24, 1, 3 * b.cx, const_cast<BYTE*>(b.bgr.data()));
  IMAGEINFO info = {};
  info.brush.dwPass = 1;
  info.brush.dwRop4 = 0xCCCC;
  info.rclDest = RECTL{0, top, b.cx, top + b.cy};
  info.bPixelType = PIXTYPE_RGB24;
  // A failed ASSERT in this helper returns from DrawBand only; the calling test carries on and may
  // then report missing rows as well.
  ASSERT_EQ(r.IPrepareImage(&info), 5);
  ASSERT_EQ(info.bPixelType, PIXTYPE_24BPP);
  IMAGEDESC desc = {};
  desc.pSource = &src;
  ASSERT_EQ(r.IBeginImage(&desc, nullptr, &info), 2);
  ASSERT_TRUE(src.BBegin(nullptr));
  IMAGEBAND band = {DWORD(b.cx), DWORD(b.cy), info.rclDest, info.rclDest, &src, nullptr};
  r.VDrawImageBand(&band);
  EXPECT_FALSE(r.BEndImage());
}

// The pattern is deterministic and changes every three pixels, which gives the encoder short runs
// as well as colour changes. With seed 1, row 0 starts with three pixels of v = 1 (blue 40, green
// 225, red 17), then three of v = 3 (120, 165, 51).
Band MakeBand(LONG cx, LONG cy, unsigned seed) {
  Band b{cx, cy, std::vector<BYTE>(size_t(3 * cx * cy))};
  for (LONG y = 0; y < cy; ++y)
    for (LONG x = 0; x < cx; ++x) {
      BYTE* p = &b.bgr[size_t(3 * (y * cx + x))];
      const unsigned v = (unsigned(x / 3) * 7 + unsigned(y) * 13 + seed) % 5;
      p[0] = BYTE(v * 40), p[1] = BYTE(255 - v * 30), p[2] = BYTE(v == 2 ? 255 : 17 * v);
    }
  return b;
}

// A negative count means up to the end of the row. The result is red first, ready to compare with
// decoded rows.
Row RowOf(const Band& b, LONG y, LONG from = 0, LONG count = -1) {
  Row row;
  if (count < 0) count = b.cx - from;
  for (LONG x = from; x < from + count; ++x) {
    const BYTE* p = &b.bgr[size_t(3 * (y * b.cx + x))];
    row.push_back(Pixel{p[2], p[1], p[0]});
  }
  return row;
}

// The page's raster rows, decoded; also checks the block's framing.
std::vector<Row> DecodePage(const std::string& stream, size_t width, size_t* pBlocks) {
  std::vector<Row> rows;
  // One decoder serves the whole stream, because CVA2 rows are coded against a seed row and cannot
  // be decoded in isolation.
  Cva2Decoder dec(width);
  size_t blocks = 0;
  bool open = false;
  for (const PclItem& it : ParsePcl(stream)) {
    if (it.key == "*rA") {
      EXPECT_FALSE(open);
      open = true;
      ++blocks;
    } else if (it.key == "*bW") {
      EXPECT_TRUE(open);
      dec.Decode(it.data);
      rows.push_back(dec.row);
    } else if (it.key == "*rC") {
      open = false;
    }
  }
  EXPECT_FALSE(open) << "the raster block is closed";
  *pBlocks = blocks;
  return rows;
}

TEST(RasterRenderer, OnePageOfSeveralBandsIsOneRasterBlockAndAFormFeed) {
  CCaptureBuffer out;
  CRasterRenderer r(nullptr);
  r.VSetOutput(&out);
  r.Job().VApplyOptions(Options(300, 1, 37));
  r.VSetBandCount(3);
  const RECTL page = {0, 0, 37, 30};
  r.VSetPageRect(&page);
  r.VBeginJob();
  // This is compared before any band is drawn, so beginning the job must produce these zero bytes
  // and nothing else.
  EXPECT_EQ(out.Take(), std::string(32768, '\0'));
  std::vector<Band> bands = {MakeBand(37, 10, 1), MakeBand(37, 10, 2), MakeBand(37, 10, 3)};
  for (size_t i = 0; i < bands.size(); ++i) DrawBand(r, bands[i], LONG(10 * i));
  EXPECT_TRUE(r.BEndPage(1, TRUE));
  const std::string s = out.Take();
  // Seven bytes are two for the end of a vertical move, four for the escape sequence that closes
  // the block, and one for the form feed.
  EXPECT_EQ(s.substr(s.size() - 7), "0Y" + Esc("*rC") + "\x0C");
  size_t blocks = 0;
  const std::vector<Row> rows = DecodePage(s, 37, &blocks);
  EXPECT_EQ(blocks, 1u);
  ASSERT_EQ(rows.size(), 30u);
  // Page row 17, for example, is row 7 of the second band. The bands have different seeds, so a
  // swapped band would show.
  for (LONG y = 0; y < 30; ++y) EXPECT_EQ(rows[size_t(y)], RowOf(bands[size_t(y / 10)], y % 10)) << y;
}

TEST(RasterRenderer, RedAndBlueKeepTheirPlace) {
  CCaptureBuffer out;
  CRasterRenderer r(nullptr);
  r.VSetOutput(&out);
  r.Job().VApplyOptions(Options(300, 1, 4));
  r.VSetBandCount(1);
  const RECTL page = {0, 0, 4, 1};
  r.VSetPageRect(&page);
  Band b{4, 1, {0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0}};  // red, red, blue, blue
  DrawBand(r, b, 0);
  r.BEndPage(1, TRUE);
  size_t blocks = 0;
  const std::vector<Row> rows = DecodePage(out.Take(), 4, &blocks);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{{0xFF, 0, 0}, {0xFF, 0, 0}, {0, 0, 0xFF}, {0, 0, 0xFF}}));
}

TEST(RasterRenderer, ReplicatedRowsRepeatEachPixelAcrossAndDown) {
  CCaptureBuffer out;
  CRasterRenderer r(nullptr);
  r.VSetOutput(&out);
  // At 300 dpi the factor stays as replication, so the renderer itself must enlarge the 6 x 2 band
  // to 12 x 4.
  r.Job().VApplyOptions(Options(300, 2, 12));
  r.VSetBandCount(1);
  const RECTL page = {0, 0, 12, 4};  // device pixels; GDI drew 6 x 2
  r.VSetPageRect(&page);
  const Band b = MakeBand(6, 2, 5);
  DrawBand(r, b, 0);
  r.BEndPage(1, TRUE);
  size_t blocks = 0;
  const std::vector<Row> rows = DecodePage(out.Take(), 12, &blocks);
  // Each pixel twice across, each row twice down.
  ASSERT_EQ(rows.size(), 4u);
  for (LONG y = 0; y < 4; ++y) {
    Row want;
    for (const Pixel& p : RowOf(b, y / 2)) want.insert(want.end(), {p, p});
    EXPECT_EQ(rows[size_t(y)], want) << y;
  }
}

TEST(RasterRenderer, BandsOfAHalfResolutionPageReachTheRasterThroughTheScaler) {
  CCaptureBuffer out;
  CRasterRenderer raster(nullptr);
  raster.VSetOutput(&out);
  raster.Job().VApplyOptions(Options(300, 2, 16));
  raster.VSetBandCount(2);
  const RECTL page = {0, 0, 16, 8};  // device pixels
  raster.VSetPageRect(&page);
  CScalingForwardRenderer scaler(2, 150);
  scaler.VSetTarget(&raster);
  CBitmapBandRenderer bitmap(nullptr, PIXTYPE_RGB24);
  std::vector<Band> bands;
  for (LONG i = 0; i < 2; ++i) {
    const RECTL band = {0, 2 * i, 8, 2 * i + 2};  // GDI pixels
    bitmap.VSetPageRect(&band);
    bands.push_back(MakeBand(8, 2, unsigned(i)));
    // A copy is swapped so that the stored band stays blue first for RowOf. The surface points
    // into this copy, which must live until BRenderBand returns.
    std::vector<BYTE> rgb(bands.back().bgr);
    for (size_t k = 0; k < rgb.size(); k += 3) std::swap(rgb[k], rgb[k + 2]);  // the core's bands are red first
    SURFOBJ so = {};
    so.sizlBitmap = SIZEL{8, 2};
    so.cjBits = ULONG(rgb.size());
    so.pvBits = so.pvScan0 = rgb.data();
    so.lDelta = 24;
    so.iBitmapFormat = BMF_24BPP;
    bitmap.VTakeBandSurface(&so);
    ASSERT_TRUE(bitmap.BRenderBand(&scaler, nullptr));
  }
  EXPECT_TRUE(raster.BEndPage(1, TRUE));
  size_t blocks = 0;
  const std::vector<Row> rows = DecodePage(out.Take(), 16, &blocks);
  EXPECT_EQ(blocks, 1u);
  ASSERT_EQ(rows.size(), 8u);
  for (LONG y = 0; y < 8; ++y) {
    Row want;
    // Each band covers four device rows, two for each of its own. Device row 6 comes from band 1,
    // row 1.
    for (const Pixel& p : RowOf(bands[size_t(y / 4)], (y / 2) % 2)) want.insert(want.end(), {p, p});
    EXPECT_EQ(rows[size_t(y)], want) << y;
  }
}

TEST(RasterRenderer, ClipMarginsCutTheLeftOfEveryRowAndTheTopOfTheFirstBand) {
  CCaptureBuffer out;
  CRasterRenderer r(nullptr);
  r.VSetOutput(&out);
  RASTEROPTIONS o = Options(300, 1, 20, 12);
  o.fClipMargins = TRUE;
  // This leaves 20 - 3 - 2 = 15 columns and 12 - 2 - 1 = 9 rows.
  o.lClipLeft = 3, o.lClipRight = 2, o.lClipTop = 2, o.lClipBottom = 1;
  r.Job().VApplyOptions(o);
  r.VSetBandCount(2);
  const RECTL page = {0, 0, 20, 12};
  r.VSetPageRect(&page);
  const Band b1 = MakeBand(20, 6, 7), b2 = MakeBand(20, 6, 8);
  DrawBand(r, b1, 0);
  DrawBand(r, b2, 6);
  r.BEndPage(1, TRUE);
  const std::string s = out.Take();
  EXPECT_NE(s.find(Esc("*r15S")), std::string::npos) << "the raster width leaves out both side margins";
  size_t blocks = 0;
  const std::vector<Row> rows = DecodePage(s, 15, &blocks);
  // Rows 2..10 of the page: the top margin of the first band and the
  // bottom margin row are left out.
  ASSERT_EQ(rows.size(), 9u);
  for (LONG y = 2; y < 11; ++y) {
    const Band& b = y < 6 ? b1 : b2;
    // Page row 7 is row 1 of the second band and comes out as raster row 5, showing columns 3 to
    // 17.
    EXPECT_EQ(rows[size_t(y - 2)], RowOf(b, y % 6, 3, 15)) << y;
  }
}

TEST(RasterRenderer, PageWithFewerBandsThanCountedIsStillClosed) {
  CCaptureBuffer out;
  CRasterRenderer r(nullptr);
  r.VSetOutput(&out);
  r.Job().VApplyOptions(Options(300, 1, 8));
  // Five bands are announced but one is drawn, so closing the block cannot depend on the count
  // being reached; BEndPage has to do it.
  r.VSetBandCount(5);
  const RECTL page = {0, 0, 8, 4};
  r.VSetPageRect(&page);
  DrawBand(r, MakeBand(8, 4, 9), 0);
  EXPECT_TRUE(r.BEndPage(1, TRUE));
  DrawBand(r, MakeBand(8, 4, 9), 0);  // the next page starts its own block
  EXPECT_TRUE(r.BEndPage(1, TRUE));
  size_t blocks = 0;
  EXPECT_EQ(DecodePage(out.Take(), 8, &blocks).size(), 8u);
  EXPECT_EQ(blocks, 2u);
}

// The renderer has neither output nor options here. The declining result differs by call: 1 for
// fills and glyphs, 0 for strokes and the pattern query.
TEST(RasterRenderer, DeclinesEveryDrawingOperation) {
  CRasterRenderer r(nullptr);
  BRUSHINFO brush = {};
  PENINFO pen = {};
  RECTL rc = {0, 0, 1, 1};
  POINTFIX pt = {0, 0};
  PATTERNQUERY q = {8, 8, 0, 5};
  EXPECT_EQ(r.DWCaps(), 0xA0u);
  EXPECT_EQ(r.IBeginFillRects(&brush, 1, &rc), 1);
  EXPECT_EQ(r.IBeginFill(&brush, &rc, 1, &pt), 1);
  EXPECT_EQ(r.IBeginStroke(&pen, &rc, 1, &pt), 0);
  EXPECT_EQ(r.IBeginStrokeAndFill(&pen, &brush, &rc, 1, &pt), 0);
  EXPECT_EQ(r.IQueryPatternFormat(&q), 0u);
  EXPECT_EQ(q.dwPixelType, 0u);
  EXPECT_EQ(r.IDrawGlyph(1, 0, 0), 1);
  EXPECT_FALSE(r.BBeginPage(1)) << "no settings";
}

}  // namespace
