// One page played through the whole playback onto a sheet of the sample
// printer (A4, 600 dpi, printable 4811 x 6791 from 75, 75), read back from
// the sheet's metafile: EMR_HEADER bounds at 8..24, EMR_SETWORLDTRANSFORM
// (35) and EMR_MODIFYWORLDTRANSFORM (36) with their XFORM at 8.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cvprint/logicalpage.h"
#include "cvprint/tests/sheetdevice.h"

using namespace cvx::cvprint;
using namespace cvprinttest;

namespace {

struct Bounds {
  int32_t left, top, right, bottom;
};
Bounds BoundsOf(const std::vector<uint8_t>& emf) { return {I32(emf, 8), I32(emf, 12), I32(emf, 16), I32(emf, 20)}; }

// The transforms a sheet's metafile sets, in order.
std::vector<XFORM> Transforms(const std::vector<uint8_t>& m) {
  std::vector<XFORM> out;
  for (size_t off = 0; off + 8 <= m.size();) {
    const uint32_t type = (uint32_t)I32(m, off), size = (uint32_t)I32(m, off + 4);
    if (size < 8 || off + size > m.size()) break;
    if ((type == 35 || type == 36) && size >= 32) {
      XFORM x;
      memcpy(&x, &m[off + 8], sizeof x);
      out.push_back(x);
    }
    off += size;
  }
  return out;
}

class PlaybackTest : public SheetDeviceTest {
 protected:
  // Plays `page` as cell `cell` of `cells` on a sheet of its own.
  bool PlaySheet(CCVPageContext* ctx, DWORD page, DWORD cells, DWORD cell, int orientCase) {
    EXPECT_TRUE(GdiStartPageEMF(spool_));
    DWORD type = 0;
    HANDLE h = GdiGetPageHandle(spool_, page, &type);
    EXPECT_NE(h, nullptr);
    const BOOL played = BPlayLogicalPage(ctx, h, &jobDevmode_, cells, page, cell, orientCase, 0);
    EXPECT_TRUE(GdiEndPageEMF(spool_, 0));
    XFORM xf{};
    EXPECT_TRUE(GetWorldTransform(dc_, &xf));
    EXPECT_TRUE(xf.eM11 == 1 && xf.eM12 == 0 && xf.eM21 == 0 && xf.eM22 == 1 && xf.eDx == 0 && xf.eDy == 0)
        << "the DC is back at the identity";
    return played != FALSE;
  }
  const std::vector<uint8_t>& LastSheet() { return Log().Of(DeviceEvent::EndPage).back()->emf; }
};

}  // namespace

TEST_F(PlaybackTest, UpsideDownPageTurnsAboutTheCentreOfThePrintableArea) {
  SpoolJob({A4Devmode()});
  CCVPageContext ctx(job_.get());
  ASSERT_TRUE(PlaySheet(&ctx, 1, 1, 1, 3));
  // the page's top-left rectangle ends up at the bottom right
  const Bounds b = BoundsOf(LastSheet());
  EXPECT_GT(b.left, 4811 / 2);
  EXPECT_GT(b.top, 6791 / 2);
  EXPECT_LE(b.right, 4811);
  EXPECT_LE(b.bottom, 6791);
  // by 179.9 degrees, then moved by the printable area's size: turned about
  // its centre
  bool turned = false, moved = false;
  for (const XFORM& x : Transforms(LastSheet())) {
    turned = turned || (x.eM11 == -0.99999845f && x.eM12 == 0.0017453284f && x.eM21 == -0.0017453284f);
    moved = moved || (turned && x.eM11 == 1.0f && x.eDx == 4811.0f && x.eDy == 6791.0f);
  }
  EXPECT_TRUE(turned);
  EXPECT_TRUE(moved);
}

TEST_F(PlaybackTest, ScaledPageIsClippedShortOfTheRightAndBottom) {
  SpoolJob({A4Devmode()});
  job_->settings.iScalePercent = 150;
  CCVPageContext ctx(job_.get());
  ASSERT_TRUE(PlaySheet(&ctx, 1, 1, 1, 1));
  EXPECT_EQ(ctx.rcScaledClip.left, 0);
  EXPECT_EQ(ctx.rcScaledClip.top, 0);
  EXPECT_EQ(ctx.rcScaledClip.right, 4811 - 10);
  EXPECT_EQ(ctx.rcScaledClip.bottom, 6791 - 10);
  bool scaled = false;
  for (const XFORM& x : Transforms(LastSheet())) scaled = scaled || (x.eM11 == 1.5f && x.eM22 == 1.5f);
  EXPECT_TRUE(scaled);
  // the rectangle at 100..600 x 100..400 of the page, half as large again
  const Bounds b = BoundsOf(LastSheet());
  EXPECT_GT(b.right - b.left, 600);
  EXPECT_LE(b.right, 4811 - 10);
}

TEST_F(PlaybackTest, PosterTileIsTheCentreOfThePageThreeTimesAsLarge) {
  SpoolJob({A4Devmode()});
  CVJOBSETTINGS& s = job_->settings;
  s.bPoster = 1;
  s.iPosterGrid = 1;  // 3 x 3
  for (LONG& t : s.aiPosterTiles) t = 0;
  s.aiPosterTiles[4] = 1;  // the centre only
  CCVPageContext ctx(job_.get());
  ASSERT_TRUE(PlaySheet(&ctx, 1, 1, 1, 1));
  EXPECT_EQ(Log().Sides(), 1u);  // one tile, one sheet, ended by the caller
  // tiles overlap by half an inch: the tile cell is (225, 225, 4586, 6641),
  // the first tile starts 2 x (300 - 75) into the enlarged page, the centre
  // one a tile's width and height further
  EXPECT_EQ(ctx.rcCell.left, 225);
  EXPECT_EQ(ctx.rcCell.top, 225);
  EXPECT_EQ(ctx.rcCell.right, 4586);
  EXPECT_EQ(ctx.rcCell.bottom, 6641);
  bool tile = false;
  for (const XFORM& x : Transforms(LastSheet()))
    if (x.eM11 == 3.0f && x.eM22 == 3.0f && x.eDx == -(450.0f + 4361.0f) && x.eDy == -(450.0f + 6416.0f)) tile = true;
  EXPECT_TRUE(tile);
}

TEST_F(PlaybackTest, LastSheetIsSignalledOnceEveryCopyIsDone) {
  struct Case {
    BOOL collate;
    std::vector<LONG> flags;  // the record's last-sheet flag for each play of the one page
  } cases[] = {{TRUE, {0, 1}}, {FALSE, {1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.collate ? "collated" : "uncollated");
    SpoolJob({A4Devmode()});
    job_->settings.bLastSheetA = job_->settings.bLastSheetB = 1;
    job_->bCollate = c.collate;
    job_->dwCopies = 2;
    CCVPageContext ctx(job_.get());
    std::vector<LONG> flags;
    for (size_t copy = 0; copy < c.flags.size(); ++copy) {
      ASSERT_TRUE(PlaySheet(&ctx, 1, 1, 1, 1));
      flags.push_back(I32(Log().Escapes(CV_ESC_CELL_INFO).back(), 44));
    }
    EXPECT_EQ(flags, c.flags);
    EndJob();
  }
}

// Placement onto a target paper reads the page's metrics; a page without a
// printable size divides by nothing.
TEST_F(PlaybackTest, ScalingOntoAPaperWithEmptyPageMetrics) {
  SpoolJob({A4Devmode()});
  job_->settings.bScaleToPaper = 1;
  job_->settings.bFitToPaper = 1;
  DWORD metrics[kPageMetricsValues] = {};
  const float phys = 4961.0f;
  memcpy(&metrics[4], &phys, 4);
  memcpy(&metrics[5], &phys, 4);
  metrics[1] = 6790;  // no width, some height
  job_->pPageMetrics = static_cast<DWORD*>(GlobalAlloc(GPTR, sizeof metrics));
  memcpy(job_->pPageMetrics, metrics, sizeof metrics);
  job_->dwMetricsPages = 1;
  struct Case {
    DWORD width, height;
  } cases[] = {{0, 6790}, {0, 0}};
  for (const Case& c : cases) {
    job_->pPageMetrics[0] = c.width;
    job_->pPageMetrics[1] = c.height;
    CCVPageContext ctx(job_.get());
    ASSERT_TRUE(VComputeCellTransform(&ctx, &jobDevmode_, 1, 1, 1));
    EXPECT_EQ(job_->cellInfo.fScale, 1.0f);
    EXPECT_GE(ctx.rcCell.left, 0);
    EXPECT_LE(ctx.rcCell.right, 4812);
    EXPECT_LE(ctx.rcCell.bottom, 6792);
  }
}
