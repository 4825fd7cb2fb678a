// Cells of an A4 sheet of the sample printer at 600 dpi: 4961 x 7016
// pixels, printable 4811 x 6791 from (75, 75). The expected rectangles are
// worked out by hand from the cell rules: the printable area less one pixel
// (4810 x 6790) divided by the grid, the page centred with its own aspect
// ratio (4961 : 7016) and inset by its unprintable margins in proportion.
#include <gtest/gtest.h>

#include "cvprint/cells.h"
#include "cvprint/logicalpage.h"
#include "cvprint/tests/sheetdevice.h"

using namespace cvx::cvprint;
using namespace cvprinttest;

namespace {

class CellsTest : public SheetDeviceTest {};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

}  // namespace

TEST_F(CellsTest, CellsAndBordersOfAnA4SheetAt600Dpi) {
  SpoolJob({A4Devmode()});
  job_->bNoBorders = FALSE;
  const RECT none{-1, -1, -1, -1};
  struct Case {
    DWORD cells, index;
    int orientCase;
    RECT cell, border;
    BOOL turned;
  } cases[] = {
      // one cell: the printable area as it is, no border
      {1, 1, 1, {0, 0, 4811, 6791}, none, FALSE},
      // 2 up on a portrait sheet: pages turned into the halves, the bottom
      // half first (an upside-down page starts at the top)
      {2, 1, 1, {55, 3447, 4703, 6739}, {10, 3405, 4800, 6780}, TRUE},
      {2, 2, 1, {55, 52, 4703, 3344}, {10, 10, 4800, 3385}, TRUE},
      {2, 1, 3, {55, 52, 4703, 3344}, {10, 10, 4800, 3385}, TRUE},
      // 4 up: row by row from the top left, pages upright
      {4, 1, 1, {38, 36, 2367, 3322}, {10, 10, 2395, 3385}, FALSE},
      {4, 2, 1, {2443, 36, 4772, 3322}, {2415, 10, 4800, 3385}, FALSE},
      {4, 3, 1, {38, 3431, 2367, 6717}, {10, 3405, 2395, 6780}, FALSE},
      {4, 4, 1, {2443, 3431, 4772, 6717}, {2415, 3405, 4800, 6780}, FALSE},
      // upside down: the last cell first
      {4, 1, 3, {2443, 3431, 4772, 6717}, {2415, 3405, 4800, 6780}, FALSE},
      // 6 up: 3 rows of 2, pages turned, columns filled from the bottom
      {6, 1, 1, {25, 4833, 2354, 6484}, {10, 4536, 2395, 6780}, TRUE},
      {6, 2, 1, {25, 2570, 2354, 4220}, {10, 2273, 2395, 4516}, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cells) + " cells, cell " + std::to_string(c.index) + ", case " +
                 std::to_string(c.orientCase));
    CCVPageContext ctx(job_.get());
    ctx.rcBorder = none;
    ctx.iOrientCase = c.orientCase;
    ASSERT_TRUE(VComputeCellTransform(&ctx, &jobDevmode_, c.cells, 1, c.index));
    EXPECT_TRUE(Same(ctx.rcCell, c.cell)) << Show(ctx.rcCell);
    EXPECT_TRUE(Same(ctx.rcBorder, c.border)) << Show(ctx.rcBorder);
    EXPECT_EQ(ctx.bCellTurned, c.turned);
    // the record's header: printable and physical sizes, the turn
    EXPECT_EQ(job_->cellInfo.cxSheet, 4810);
    EXPECT_EQ(job_->cellInfo.cySheet, 6790);
    EXPECT_EQ(job_->cellInfo.cxPhys, 4961);
    EXPECT_EQ(job_->cellInfo.cyPhys, 7016);
    EXPECT_EQ(job_->cellInfo.bTurned, c.turned);
  }
  // without borders the frame stays unset; a count that is not a layout fails
  job_->bNoBorders = TRUE;
  CCVPageContext ctx(job_.get());
  ctx.rcBorder = none;
  ASSERT_TRUE(VComputeCellTransform(&ctx, &jobDevmode_, 4, 1, 1));
  EXPECT_TRUE(Same(ctx.rcBorder, none));
  EXPECT_FALSE(VComputeCellTransform(&ctx, &jobDevmode_, 3, 1, 1));
  EXPECT_FALSE(VComputeCellTransform(&ctx, &jobDevmode_, 8, 1, 1));
}

TEST_F(CellsTest, RotationsAreTheExactMatrices) {
  SpoolJob({A4Devmode()});
  CCVPageContext ctx(job_.get());
  struct Case {
    int kind;
    XFORM m;
  } cases[] = {
      {1, {0.0f, -1.0f, 1.0f, 0.0f, 0, 0}},
      {2, {0.0f, 1.0f, -1.0f, 0.0f, 0, 0}},
      {4, {0.0f, 1.0f, -1.0f, 0.0f, 0, 0}},
      {5, {0.0f, 1.0f, -1.0f, 0.0f, 0, 0}},
      // 179.9 degrees as 32-bit floats
      {3, {-0.99999845f, 0.0017453284f, -0.0017453284f, -0.99999845f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(BSetRotationTransform(&ctx, c.kind, 120.0f, 6739.0f));
    XFORM xf{};
    ASSERT_TRUE(GetWorldTransform(dc_, &xf));
    EXPECT_EQ(xf.eM11, c.m.eM11);
    EXPECT_EQ(xf.eM12, c.m.eM12);
    EXPECT_EQ(xf.eM21, c.m.eM21);
    EXPECT_EQ(xf.eM22, c.m.eM22);
    // turned first, moved second
    EXPECT_EQ(xf.eDx, 120.0f);
    EXPECT_EQ(xf.eDy, 6739.0f);
  }
  EXPECT_FALSE(BSetRotationTransform(&ctx, 6, 0, 0));
}

// A 2-up sheet through the whole playback: the cell record of cell 1 as the
// render plug-in reads it, and page 1 drawn turned into the bottom half.
TEST_F(CellsTest, TwoUpPlaybackSendsTheCellRecord) {
  SpoolJob({A4Devmode(), A4Devmode()});
  job_->dwPagesPerSide = job_->dwNup = 2;
  job_->bNoBorders = TRUE;
  CCVPageContext ctx(job_.get());
  ASSERT_TRUE(GdiStartPageEMF(spool_));
  DWORD type = 0;
  HANDLE page1 = GdiGetPageHandle(spool_, 1, &type);
  ASSERT_NE(page1, nullptr);
  ASSERT_TRUE(BPlayLogicalPage(&ctx, page1, &jobDevmode_, 2, 1, 1, 1, 0));
  XFORM xf{};
  ASSERT_TRUE(GetWorldTransform(dc_, &xf));
  EXPECT_EQ(xf.eM11, 1.0f);
  EXPECT_EQ(xf.eM12, 0.0f);
  EXPECT_EQ(xf.eDx, 0.0f);
  ASSERT_TRUE(GdiEndPageEMF(spool_, 0));

  auto records = Log().Escapes(CV_ESC_CELL_INFO);
  ASSERT_FALSE(records.empty());
  const std::vector<uint8_t>& r = records.back();
  ASSERT_EQ(r.size(), 436u);
  EXPECT_EQ(I32(r, 0), 4810);   // printable width
  EXPECT_EQ(I32(r, 4), 6790);   // printable height
  EXPECT_EQ(I32(r, 8), 4961);   // physical width
  EXPECT_EQ(I32(r, 12), 7016);  // physical height
  EXPECT_EQ(I32(r, 16), 0);
  EXPECT_EQ(I32(r, 20), 2);     // pages
  float scale = 0;
  memcpy(&scale, &r[32], 4);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(I32(r, 36), 1);     // turned
  EXPECT_EQ(I32(r, 44), 0);     // not the last sheet (no signalling asked)
  // cell 1: page, left, top, right, bottom, orientation
  EXPECT_EQ(I32(r, 52), 1);
  EXPECT_EQ(I32(r, 56), 55);
  EXPECT_EQ(I32(r, 60), 3447);
  EXPECT_EQ(I32(r, 64), 4703);
  EXPECT_EQ(I32(r, 68), 6739);
  EXPECT_EQ(I32(r, 72) & 0xFFFF, DMORIENT_PORTRAIT);
  EXPECT_EQ(I32(r, 76), 0);     // cell 2 still empty

  // the page's top left (a filled rectangle) lands at the left of the
  // bottom half: the page is turned with its top to the left of the sheet
  auto pages = Log().Of(DeviceEvent::EndPage);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<uint8_t>& emf = pages[0]->emf;
  ASSERT_GE(emf.size(), 24u);
  const int32_t left = I32(emf, 8), top = I32(emf, 12), right = I32(emf, 16), bottom = I32(emf, 20);
  EXPECT_GE(left, 55);
  EXPECT_LT(right, 55 + 4648 / 2);
  EXPECT_GT(top, 3447 + 3292 / 2);
  EXPECT_LE(bottom, 6739);
}

// 600 x 300 dpi: the cells are worked out in one unit for both axes (pixels
// times the other axis' resolution, beyond 32 bits for large sheets) and
// divided back; they match the 600 x 600 cells with the vertical halved.
TEST_F(CellsTest, DifferentResolutionsShareOneUnit) {
  DEVMODEW dm = A4Devmode();
  dm.dmYResolution = 300;
  SpoolJob({dm});
  ASSERT_EQ(GetDeviceCaps(dc_, LOGPIXELSY), 300);
  job_->bNoBorders = FALSE;
  CCVPageContext ctx(job_.get());
  ASSERT_TRUE(VComputeCellTransform(&ctx, &dm, 4, 1, 1));
  EXPECT_TRUE(Same(ctx.rcCell, RECT{38, 18, 2365, 1660})) << Show(ctx.rcCell);
  EXPECT_TRUE(Same(ctx.rcBorder, RECT{10, 10, 2395, 1687})) << Show(ctx.rcBorder);
  // the record keeps the shared unit
  EXPECT_EQ(job_->cellInfo.cxSheet, 4810 * 300);
  EXPECT_EQ(job_->cellInfo.cyPhys, 3508 * 600);
}

// The border frame of a turned cell lies where the cell's border is on the
// sheet, whatever turn the page is played with.
TEST_F(CellsTest, BorderOfATurnedCellIsTheCellsFrameOnTheSheet) {
  SpoolJob({A4Devmode(), A4Devmode()});
  job_->dwPagesPerSide = job_->dwNup = 2;
  job_->bNoBorders = FALSE;
  CCVPageContext ctx(job_.get());
  ASSERT_TRUE(GdiStartPageEMF(spool_));
  DWORD type = 0;
  ASSERT_TRUE(BPlayLogicalPage(&ctx, GdiGetPageHandle(spool_, 1, &type), &jobDevmode_, 2, 1, 1, 1, 0));
  ASSERT_TRUE(GdiEndPageEMF(spool_, 0));
  // the sheet's drawing reaches exactly the frame (10, 3405, 4800, 6780),
  // give or take the width of its line
  const std::vector<uint8_t>& emf = Log().Of(DeviceEvent::EndPage).back()->emf;
  EXPECT_NEAR(I32(emf, 8), 10, 2);
  EXPECT_NEAR(I32(emf, 12), 3405, 2);
  EXPECT_NEAR(I32(emf, 16), 4800, 2);
  EXPECT_NEAR(I32(emf, 20), 6780, 2);
}
