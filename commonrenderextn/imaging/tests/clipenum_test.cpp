// Clip enumeration: bounds and clip objects, batches, span merging, the
// mask enumerator and the coordinate transform, against rectangles worked
// out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commonrenderextn/imaging/clipenum.h"
#include "commonrenderextn/imaging/imagesource.h"

// Rectangles compare and print by their four values (internal to this file).
static bool operator==(const RECTL& a, const RECTL& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Stands at global scope because argument-dependent lookup from gtest looks in the namespace of
// RECTL, not in the unnamed namespace below.
static std::ostream& operator<<(std::ostream& os, const RECTL& r) {
  return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

using Rects = std::vector<RECTL>;

// An enumerator whose region hands out the given rectangles, `room` per
// batch, in the order given (as the engine would, right then down).
class CListedClip : public CClipEnumerator {
 public:
  // The bounds are set in the body, not through the base constructor, because m_co is initialised
  // only after the base. DC_COMPLEX makes the base keep the clip object and ask this class for
  // rectangles. room must not exceed what m_batch.arcl holds.
  CListedClip(const RECTL& bounds, Rects rects, ULONG room = 32) : m_rects(std::move(rects)), m_room(room) {
    m_co.iDComplexity = DC_COMPLEX;
    m_co.rclBounds = bounds;
    VSetBounds(&bounds, &m_co);
  }
  void VEnumStart() override {
    m_pos = 0;
    ++cStarts;
  }
  // The return value tells whether more rectangles follow, so the last batch arrives together with
  // FALSE and must still be used. With 41 rectangles and room for 8, five full batches return TRUE
  // and the sixth, holding one, returns FALSE.
  BOOL BEnum() override {
    m_batch.c = 0;
    while (m_batch.c < m_room && m_pos < m_rects.size()) m_batch.arcl[m_batch.c++] = m_rects[m_pos++];
    return m_pos < m_rects.size();
  }
  int cStarts = 0;

 private:
  CLIPOBJ m_co = {};
  Rects m_rects;
  ULONG m_room;
  size_t m_pos = 0;
};

// One pass: every batch, in order.
std::vector<Rects> Pass(CClipEnumerator& e) {
  std::vector<Rects> out;
  // The reset must come first: before it PNextRect gives null. Each batch is copied out because
  // the enumerator refills the same m_batch on later calls.
  e.BReset();
  for (CLIPBATCH* p = e.PNextRect(); p != nullptr; p = e.PNextRect()) {
    EXPECT_LE(p->c, 32u);
    out.emplace_back(p->arcl, p->arcl + p->c);
  }
  return out;
}

// Drops the batch boundaries, so a comparison checks only the rectangles and their order.
Rects Flat(const std::vector<Rects>& batches) {
  Rects all;
  for (const Rects& b : batches) all.insert(all.end(), b.begin(), b.end());
  return all;
}

TEST(ClipEnumerator, BoundsAloneOrNarrowedByASingleRectangle) {
  const RECTL bounds = {0, 0, 100, 50};
  struct Case {
    const char* name;
    BYTE complexity;
    RECTL clip;
    Rects expected;
  } cases[] = {
      {"trivial clip: the bounds", DC_TRIVIAL, {10, 10, 20, 20}, {{0, 0, 100, 50}}},
      {"rectangle clip narrows the bounds", DC_RECT, {90, 40, 300, 300}, {{90, 40, 100, 50}}},
      {"rectangle clip outside: nothing", DC_RECT, {200, 0, 300, 50}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLIPOBJ co = {};
    co.iDComplexity = c.complexity;
    co.rclBounds = c.clip;
    CClipEnumerator e(&bounds, &co);
    // Neither a trivial nor a rectangular clip is kept as an object; a rectangle is folded into
    // the bounds instead, which is why no engine enumeration is needed here.
    EXPECT_EQ(e.PClipObj(), nullptr);
    EXPECT_EQ(e.PNextRect(), nullptr);  // nothing before the first reset
    EXPECT_EQ(Flat(Pass(e)), c.expected);
    EXPECT_EQ(Flat(Pass(e)), c.expected);  // every reset starts a new pass
  }
  // Without bounds there is nothing to enumerate, and the pass ends at once.
  CClipEnumerator none;
  EXPECT_TRUE(Pass(none).empty());
}

TEST(ClipEnumerator, TheEnginesEnumerationFillsTheBatchDirectly) {
  // An engine clip object kept as complex; the engine then enumerates its
  // bounds rectangle into the batch.
  CLIPOBJ* co = EngCreateClip();
  ASSERT_NE(co, nullptr);
  co->iDComplexity = DC_COMPLEX;
  co->rclBounds = {5, 6, 50, 60};
  const RECTL bounds = {0, 0, 40, 100};
  CClipEnumerator e(&bounds, co);
  EXPECT_EQ(e.PClipObj(), co);
  // Changed only after construction: had it been DC_RECT earlier, the clip would have been folded
  // into the bounds and PClipObj would be null.
  co->iDComplexity = DC_RECT;
  EXPECT_EQ(Flat(Pass(e)), (Rects{{5, 6, 40, 60}}));
  EngDeleteClip(co);
}

TEST(ClipEnumerator, RegionRectanglesAreCutToTheBoundsInBatches) {
  Rects region;
  for (LONG i = 0; i < 40; ++i) region.push_back({i * 10, 0, i * 10 + 5, 10});
  region.push_back({0, 20, 500, 30});  // wholly below the bounds
  // The batches of 8 hold the 40 upper rectangles in five calls; the sixth call brings only the
  // one at y 20, which the bottom bound of 8 cuts to nothing, so no batch is delivered for it. The
  // first, {0, 0, 5, 10}, is cut on its left, top and bottom to {3, 2, 5, 8}.
  CListedClip e({3, 2, 600, 8}, region, 8);
  std::vector<Rects> batches = Pass(e);
  Rects all = Flat(batches);
  ASSERT_EQ(all.size(), 40u);
  EXPECT_EQ(all[0], (RECTL{3, 2, 5, 8}));
  EXPECT_EQ(all[39], (RECTL{390, 2, 395, 8}));
  EXPECT_EQ(batches.size(), 5u);  // the engine's batches of 8, the empty cut dropped
}

// Every left or right edge in the region splits the bounds into vertical strips, and touching
// pieces within a strip join. In the L, the edges 0, 4 and 10 give two strips: 4 to 10 is covered
// down to 5, while 0 to 4 is covered by both rectangles down to 9. Strips come out from right to
// left.
TEST(ClipEnumerator, SpanModeMergesRectanglesIntoVerticalRuns) {
  struct Case {
    const char* name;
    RECTL bounds;
    Rects region;
    Rects expected;
  } cases[] = {
      {"two stacked rectangles become one run", {0, 0, 10, 9}, {{0, 0, 10, 5}, {0, 5, 10, 9}}, {{0, 0, 10, 9}}},
      {"an L splits into strips, right strip first",
       {0, 0, 10, 10},
       {{0, 0, 10, 5}, {0, 5, 4, 9}},
       {{4, 0, 10, 5}, {0, 0, 4, 9}}},
      {"a gap in a strip starts a new run",
       {0, 0, 8, 4},
       {{0, 0, 3, 2}, {5, 0, 8, 2}, {0, 2, 8, 4}},
       {{5, 0, 8, 4}, {3, 2, 5, 4}, {0, 0, 3, 4}}},
      {"rectangles are cut to the bounds first", {2, 1, 6, 8}, {{0, 0, 10, 5}, {0, 5, 10, 9}}, {{2, 1, 6, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CListedClip e(c.bounds, c.region);
    const BOOL on = TRUE;
    // The mode has to be set before the reset that starts the pass.
    e.VSetSpanMode(&on);
    EXPECT_EQ(Flat(Pass(e)), c.expected);
  }
}

TEST(ClipEnumerator, SpanModeFallsBackToPlainRectanglesWhenOutOfOrder) {
  // The second rectangle lies above the first, which breaks the downward order that merging relies
  // on, so both come out as given.
  CListedClip e({0, 0, 10, 10}, {{0, 5, 10, 9}, {0, 0, 10, 5}});
  const BOOL on = TRUE;
  e.VSetSpanMode(&on);
  EXPECT_EQ(Flat(Pass(e)), (Rects{{0, 5, 10, 9}, {0, 0, 10, 5}}));
  EXPECT_TRUE(e.BSpanMode());  // switched off for that pass only
}

TEST(ClipEnumerator, LongSpanListsComeInBatchesOf32) {
  Rects region;
  for (LONG i = 0; i < 40; ++i) region.push_back({2 * i, 0, 2 * i + 1, 3});
  for (LONG i = 0; i < 40; ++i) region.push_back({2 * i, 3, 2 * i + 1, 6});
  // The 80 rectangles arrive 16 at a time, so the upper and lower halves of a column are in
  // different batches and merging has to look across them. Forty runs remain, split for output as
  // 32 and 8.
  CListedClip e({0, 0, 80, 6}, region, 16);
  const BOOL on = TRUE;
  e.VSetSpanMode(&on);
  std::vector<Rects> batches = Pass(e);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].size(), 32u);
  EXPECT_EQ(batches[1].size(), 8u);
  EXPECT_EQ(batches[0][0], (RECTL{78, 0, 79, 6}));  // decreasing left edges, merged in height
  EXPECT_EQ(batches[1][7], (RECTL{0, 0, 1, 6}));
}

TEST(ClipEnumerator, BoundsAreNarrowedAndRestored) {
  const RECTL bounds = {0, 0, 100, 100};
  CClipEnumerator e(&bounds, nullptr);
  const RECTL dest = {50, 60, 200, 70}, away = {300, 0, 400, 10};
  // Returns whether anything is left after the cut: the right edge 200 is reduced to 100, while a
  // rectangle starting at x 300 leaves nothing and makes the next pass empty.
  EXPECT_TRUE(e.BClipToBounds(&dest));
  EXPECT_EQ(Flat(Pass(e)), (Rects{{50, 60, 100, 70}}));
  EXPECT_FALSE(e.BClipToBounds(&away));
  EXPECT_TRUE(Pass(e).empty());
  e.VRestoreBounds();
  EXPECT_EQ(e.RclBounds(), bounds);
  e.VSetBounds(nullptr, nullptr);  // changes nothing
  EXPECT_EQ(e.RclBounds(), bounds);
}

TEST(CoordTransform, MapsOutwardBackAndRoundsForward) {
  CCoordTransform t;
  const RECTL src = {0, 0, 3, 3}, dst = {0, 0, 2, 2};
  t.VSetup(&src, &dst);
  EXPECT_TRUE(t.fScaled);
  // Device pixel 1 covers source 1.5 to 3, so the inverse widens to whole pixels: the left edge
  // rounds down to 1 and the right edge is 2 * 3 / 2 = 3.
  RECTL r = {1, 1, 2, 2};
  EXPECT_EQ(*t.PInverseTransformRect(&r), (RECTL{1, 1, 3, 3}));
  // The right edge 3 maps to (6 + 1) / 3 = 2, the full width of the destination.
  r = {1, 0, 3, 3};
  EXPECT_EQ(*t.PTransformRect(&r), (RECTL{1, 0, 2, 2}));  // (2 + 1) / 3 = 1

  // Both rectangles are 20 by 20, so only the shift of (90, 180) remains and the way back is
  // exact.
  const RECTL from = {10, 20, 30, 40}, to = {100, 200, 120, 220};
  t.VSetup(&from, &to);
  EXPECT_FALSE(t.fScaled);
  r = {15, 25, 16, 26};
  EXPECT_EQ(*t.PTransformRect(&r), (RECTL{105, 205, 106, 206}));
  EXPECT_EQ(*t.PInverseTransformRect(&r), (RECTL{15, 25, 16, 26}));

  // An empty or negative source size is raised to 1, so mapping does not divide by zero.
  const RECTL flat = {0, 0, 0, -4};
  t.VSetup(&flat, &to);
  EXPECT_EQ(t.cxSrc, 1);
  EXPECT_EQ(t.cySrc, 1);
}

// A 16-pixel-wide 1-bit mask, two bytes a row, rows 4-byte aligned.
struct Mask {
  std::vector<BYTE> mem;
  CBitmapImageSource src;
  explicit Mask(const std::vector<std::vector<BYTE>>& rows) {
    // The rows are all appended before data() is taken, since a growing vector may move its
    // storage. Two padding bytes bring each row to the stride of 4.
    for (const auto& r : rows) mem.insert(mem.end(), {r[0], r[1], 0, 0});
    src.VSetBitmap(16, LONG(rows.size()), 1, 1, 4, mem.data());
  }
};

TEST(MaskClipEnumerator, RunsOfTheMaskBecomeRectangles) {
  // The highest bit is the leftmost pixel, so 0x0F, 0xF0 sets pixels 4 to 11. The blank last row
  // gives nothing for set bits but one full-width rectangle for clear bits.
  const std::vector<std::vector<BYTE>> rows = {{0x0F, 0xF0}, {0x0F, 0xF0}, {0x0F, 0xF0}, {0x00, 0x00}};
  struct Case {
    const char* name;
    BOOL inverted;
    Rects expected;
  } cases[] = {
      {"set bits; equal rows merge", FALSE, {{4, 0, 12, 3}}},
      {"clear bits", TRUE, {{0, 0, 4, 3}, {12, 0, 16, 3}, {0, 3, 16, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mask m(rows);
    const RECTL bounds = {0, 0, 16, 4};
    CClipEnumerator outer(&bounds, nullptr);
    CMaskClipEnumerator e(&outer, &m.src, nullptr, nullptr, nullptr);
    e.VBuildBitTable(c.inverted);
    EXPECT_EQ(Flat(Pass(e)), c.expected);
  }
}

TEST(MaskClipEnumerator, RunsAcrossBytesWithinClipPiecesMappedToTheDevice) {
  // One run crosses the byte boundary; the outer clip cuts the mask in two.
  Mask m({{0x01, 0x80}, {0x01, 0x80}, {0x00, 0x18}});
  const RECTL bounds = {100, 200, 132, 206};
  CListedClip outer(bounds, {{100, 200, 116, 206}, {116, 200, 132, 206}});
  CCoordTransform t;  // mask pixels to device pixels, twice the size
  const RECTL maskRect = {0, 0, 16, 3};
  t.VSetup(&maskRect, &bounds);
  CMaskClipEnumerator e(&outer, &m.src, nullptr, &t, nullptr);
  EXPECT_EQ(Flat(Pass(e)), (Rects{{114, 200, 116, 204}, {116, 200, 118, 204}, {122, 204, 126, 206}}));
}

TEST(MaskClipEnumerator, MirroredMaskAndOffset) {
  // Pixels 0 and 1 mirror within the 16-pixel width to 14 and 15, and the offset then moves them
  // to 24 and 25 in row 20.
  Mask m({{0xC0, 0x00}});
  const RECTL bounds = {0, 0, 100, 100};
  CClipEnumerator outer(&bounds, nullptr);
  ORIENTATION o = {TRUE, FALSE, 90, nullptr};  // the turn is not taken over
  const POINTL offset = {10, 20};
  CMaskClipEnumerator e(&outer, &m.src, &o, nullptr, &offset);
  EXPECT_EQ(Flat(Pass(e)), (Rects{{24, 20, 26, 21}}));
}

}  // namespace
