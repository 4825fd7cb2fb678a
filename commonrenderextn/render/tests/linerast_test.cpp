// The line rasteriser: strokes fed through its stroke calls come back, when
// it is enumerated, as the device-pixel rectangles of a Bresenham walk.
// Expected rectangles are worked out by hand from the walk's rules: pixels
// from the first point up to but not including the last, one rectangle per
// straight run, dashes in style units of two pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commonrenderextn/render/linerast.h"

namespace {

POINTFIX Px(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

PENINFO Pen(DWORD width, DWORD style = 0, std::vector<LONG> dashes = {}) {
  PENINFO p{};
  p.dwWidth = width;
  p.dwStyle = style;
  p.cDashes = (DWORD)dashes.size();
  for (size_t i = 0; i < dashes.size(); ++i) p.alDashes[i] = dashes[i];
  p.plDashes = p.alDashes;
  return p;
}

std::string Str(const RECTL& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

// Every rectangle of one enumeration pass; the batch sizes in *pBatches.
std::vector<std::string> Collect(CLineRasterizer& r, std::vector<ULONG>* pBatches = nullptr) {
  std::vector<std::string> out;
  r.BReset();
  while (CLIPBATCH* b = r.PNextRect()) {
    if (pBatches) pBatches->push_back(b->c);
    for (ULONG i = 0; i < b->c; ++i) out.push_back(Str(b->arcl[i]));
  }
  return out;
}

const RECTL kBounds{-100, -100, 10000, 10000};

struct LineCase {
  const char* name;
  PENINFO pen;
  std::vector<POINTFIX> points;
  std::vector<std::string> rects;
};

}  // namespace

TEST(LineRasterizer, PolylinesBecomeTheRectanglesOfTheirRuns) {
  const std::vector<LineCase> cases = {
      {"horizontal, end pixel excluded", Pen(1), {{0, 0}, {160, 0}}, {"{0,0,10,1}"}},
      {"shallow slant: one run per row", Pen(1), {{0, 0}, {48, 16}}, {"{0,0,2,1}", "{2,1,3,2}"}},
      {"45 degrees: one pixel per run", Pen(1), {Px(0, 0), Px(3, 3)}, {"{0,0,1,1}", "{1,1,2,2}", "{2,2,3,3}"}},
      {"leftwards and up", Pen(1), {Px(5, 2), Px(1, 2)}, {"{2,2,6,3}"}},
      {"vertical", Pen(1), {Px(3, 1), Px(3, 5)}, {"{3,1,4,5}"}},
      {"points snap to the nearest pixel", Pen(1), {{7, 9}, {169, 23}}, {"{0,1,11,2}"}},
      {"width 2 going right thickens upwards", Pen(2), {{0, 0}, {160, 0}}, {"{0,-1,10,1}"}},
      {"width 2 going left thickens upwards too", Pen(2), {Px(10, 0), Px(0, 0)}, {"{1,-1,11,1}"}},
      {"width 2 going up and left thickens downwards", Pen(2), {Px(10, 5), Px(0, 4)}, {"{5,5,11,7}", "{1,4,5,6}"}},
      {"width 2 going down thickens to the left", Pen(2), {Px(4, 0), Px(4, 3)}, {"{3,0,5,3}"}},
      {"joined segments share no pixel", Pen(1), {Px(0, 0), Px(4, 0), Px(4, 3)}, {"{0,0,4,1}", "{4,0,5,3}"}},
      {"dashes {3,1}: 6 pixels drawn, 2 skipped", Pen(1, 4, {3, 1}), {Px(0, 0), Px(20, 0)},
       {"{0,0,6,1}", "{8,0,14,1}", "{16,0,20,1}"}},
      {"gap first", Pen(1, 5, {1, 2}), {Px(0, 0), Px(12, 0)}, {"{2,0,6,1}", "{8,0,12,1}"}},
      {"a dash runs on past a joint", Pen(1, 4, {3, 1}), {Px(0, 0), Px(4, 0), Px(4, 4)}, {"{0,0,4,1}", "{4,0,5,2}"}},
      {"a style of zero lengths draws solid", Pen(1, 4, {0, 0}), {Px(0, 0), Px(5, 0)}, {"{0,0,5,1}"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CLineRasterizer r;
    PENINFO pen = c.pen;
    pen.plDashes = pen.alDashes;  // the copy's own dashes, not the original's
    RECTL bounds = kBounds;
    ASSERT_EQ(r.IBegin(&pen, &bounds, (DWORD)c.points.size(), c.points.data()), kRenderTaken);
    EXPECT_EQ(r.IEnd(), 0);
    EXPECT_EQ(Collect(r), c.rects);
  }
}

TEST(LineRasterizer, DeclinesCurvesAndWidePens) {
  CLineRasterizer r;
  POINTFIX pts[2] = {Px(0, 0), Px(5, 0)};
  PENINFO wide = Pen(3);
  EXPECT_EQ(r.IBegin(&wide, &kBounds, 2, pts), 0);
  PENINFO curved = Pen(1);
  curved.fBeziers = TRUE;
  EXPECT_EQ(r.IBegin(&curved, &kBounds, 2, pts), 0);
  EXPECT_TRUE(Collect(r).empty());
}

TEST(LineRasterizer, MovesAndLinesBuildSeparatePolylinesInsideTheBounds) {
  CLineRasterizer r;
  PENINFO pen = Pen(1);
  POINTFIX first[2] = {Px(0, 0), Px(3, 0)};
  RECTL bounds{0, 0, 20, 20};
  ASSERT_EQ(r.IBegin(&pen, &bounds, 2, first), kRenderTaken);
  POINTFIX more = Px(3, 2);
  r.VLineTo(1, &more);  // extends the open polyline
  r.VEndSubpath();
  POINTFIX start = Px(10, 5), to[2] = {Px(12, 5), Px(30, 5)};
  r.VMoveTo(&start);
  r.VLineTo(2, to);  // a new polyline from the current point, cut by the bounds
  EXPECT_EQ(Collect(r),
            (std::vector<std::string>{"{0,0,3,1}", "{3,0,4,2}", "{10,5,12,6}", "{12,5,20,6}"}));
}

TEST(LineRasterizer, BatchesHoldAtMost31RectanglesAndASecondPassSeesThemAgain) {
  CLineRasterizer r;
  PENINFO pen = Pen(1);
  // 100 short slanted segments of one run each
  std::vector<POINTFIX> pts;
  for (int i = 0; i <= 100; ++i) pts.push_back(Px(2 * i, (i & 1) ? 1 : 0));
  ASSERT_EQ(r.IBegin(&pen, &kBounds, (DWORD)pts.size(), pts.data()), kRenderTaken);
  std::vector<ULONG> batches;
  std::vector<std::string> all = Collect(r, &batches);
  EXPECT_EQ(all.size(), 100u);
  EXPECT_EQ(batches, (std::vector<ULONG>{31, 31, 31, 7}));
  for (ULONG c : batches) EXPECT_LE(c, 31u);
  // enumerating again gives the same rectangles (a second fill pass)
  EXPECT_EQ(Collect(r), all);
}

TEST(LineRasterizer, LongDashedLinesKeepTheirPeriod) {
  // 6000 pixels with {3,1}: a dash every 8 pixels to the end; a saturated
  // length would stretch the dashes of the far part.
  CLineRasterizer r;
  PENINFO pen = Pen(1, 4, {3, 1});
  POINTFIX pts[2] = {Px(0, 0), Px(6000, 0)};
  ASSERT_EQ(r.IBegin(&pen, &kBounds, 2, pts), kRenderTaken);
  std::vector<std::string> rects = Collect(r);
  ASSERT_EQ(rects.size(), 750u);
  EXPECT_EQ(rects[1], "{8,0,14,1}");
  EXPECT_EQ(rects.back(), "{5992,0,5998,1}");
  // the same along a slant: the Euclidean length far beyond 16 bits
  CLineRasterizer d;
  POINTFIX diag[2] = {Px(0, 0), Px(6000, 3000)};
  ASSERT_EQ(d.IBegin(&pen, &kBounds, 2, diag), kRenderTaken);
  std::vector<std::string> runs = Collect(d);
  ASSERT_FALSE(runs.empty());
  // pixel 5999, the last before the end point, lies 6707 pixels along the
  // line, 3 pixels into a period of 8: inside a dash
  EXPECT_NE(runs.back().find(",6000,"), std::string::npos) << runs.back();
}

TEST(LineRasterizer, HugeLinesAreWalkedOnlyWhereTheyCanBeSeen) {
  CLineRasterizer r;
  PENINFO pen = Pen(1);
  RECTL bounds{0, 0, 100, 100};
  POINTFIX pts[2] = {Px(-50000000, -50000000), Px(50000000, 50000000)};
  ASSERT_EQ(r.IBegin(&pen, &bounds, 2, pts), kRenderTaken);
  std::vector<std::string> rects = Collect(r);
  ASSERT_EQ(rects.size(), 100u);
  EXPECT_EQ(rects.front(), "{0,0,1,1}");
  EXPECT_EQ(rects.back(), "{99,99,100,100}");
}

TEST(LineRasterizer, IntegerLength) {
  EXPECT_EQ(CLineRasterizer::IIntegerLength(0, -7), 7);
  EXPECT_EQ(CLineRasterizer::IIntegerLength(3, 4), 5);
  EXPECT_EQ(CLineRasterizer::IIntegerLength(1, 1), 1);
  EXPECT_EQ(CLineRasterizer::IIntegerLength(96000, 48000), 107331);
}
