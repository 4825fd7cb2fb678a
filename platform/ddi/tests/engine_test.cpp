// The engine's objects and drawing: clip and path enumeration, regions,
// colour translation, brushes, fonts, and the Eng* functions on bitmaps
// and on a device-managed surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/ddi/engine.h"
#include "platform/gfx/region.h"
#include "platform/ddi/winddi.h"

namespace {

using cvx::ddi::ClipImpl;
using cvx::ddi::Region;

RECTL R(LONG l, LONG t, LONG r, LONG b) { return {l, t, r, b}; }

bool Same(const RECTL& a, const RECTL& b) { return memcmp(&a, &b, sizeof a) == 0; }

// A clip object over the union of rectangles, for an operation over `op`.
struct Clip {
  ClipImpl c;
  Clip(std::vector<RECTL> rects, RECTL op) {
    cvx::ddi::SetClipRegion(&c, Region::FromRects(rects.data(), rects.size()), op);
  }
  CLIPOBJ* operator&() { return &c.co; }
};

// Enumerates in batches of `room` rectangles: the batches and the answers.
std::vector<std::vector<RECTL>> Batches(CLIPOBJ* co, ULONG dir, size_t room, std::vector<BOOL>* more) {
  EXPECT_EQ(CLIPOBJ_cEnumStart(co, TRUE, CT_RECTANGLES, dir, 0), 4u);
  std::vector<BYTE> buf(sizeof(ULONG) + room * sizeof(RECTL));
  std::vector<std::vector<RECTL>> out;
  BOOL m;
  do {
    m = CLIPOBJ_bEnum(co, (ULONG)buf.size(), reinterpret_cast<ULONG*>(buf.data()));
    ULONG c;
    memcpy(&c, buf.data(), 4);
    std::vector<RECTL> batch(c);
    memcpy(batch.data(), buf.data() + 4, c * sizeof(RECTL));
    out.push_back(batch);
    more->push_back(m);
  } while (m && out.size() < 20);
  return out;
}

TEST(ClipEnumeration, ThreeOverlappingRectanglesComeDisjointInBatches) {
  // (0,0)-(10,10), (5,5)-(15,15), (20,0)-(30,5) make five banded rectangles:
  // y 0-5: [0,10) [20,30); y 5-10: [0,15); y 10-15: [5,15)
  Clip clip({R(0, 0, 10, 10), R(5, 5, 15, 15), R(20, 0, 30, 5)}, R(0, 0, 100, 100));
  EXPECT_EQ(clip.c.co.iDComplexity, DC_COMPLEX);
  EXPECT_EQ(clip.c.co.iFComplexity, FC_RECT4);
  EXPECT_TRUE(Same(clip.c.co.rclBounds, R(0, 0, 30, 15)));
  const RECTL expect[4] = {R(0, 0, 10, 5), R(20, 0, 30, 5), R(0, 5, 15, 10), R(5, 10, 15, 15)};
  struct Case {
    size_t room;
    std::vector<size_t> sizes;
  } cases[] = {{1, {1, 1, 1, 1}}, {2, {2, 2}}, {3, {3, 1}}, {4, {4}}, {32, {4}}};
  for (auto& k : cases) {
    std::vector<BOOL> more;
    auto batches = Batches(&clip, CD_RIGHTDOWN, k.room, &more);
    ASSERT_EQ(batches.size(), k.sizes.size()) << "room " << k.room;
    size_t i = 0;
    for (size_t b = 0; b < batches.size(); ++b) {
      EXPECT_EQ(batches[b].size(), k.sizes[b]);
      EXPECT_EQ(more[b], b + 1 < batches.size() ? TRUE : FALSE) << "room " << k.room << " batch " << b;
      for (auto& r : batches[b]) EXPECT_TRUE(Same(r, expect[i++])) << "rect " << i - 1;
    }
    EXPECT_EQ(i, 4u);
  }
  // the rectangles are disjoint and cover exactly the union
  Region back = Region::FromRects(expect, 4);
  Region want = Region::FromRects(std::vector<RECTL>{R(0, 0, 10, 10), R(5, 5, 15, 15), R(20, 0, 30, 5)}.data(), 3);
  EXPECT_TRUE(back == want);
}

TEST(ClipEnumeration, DirectionsReorderBandsAndRectangles) {
  Clip clip({R(0, 0, 10, 10), R(5, 5, 15, 15), R(20, 0, 30, 5)}, R(0, 0, 100, 100));
  struct Case {
    ULONG dir;
    std::vector<RECTL> want;
  } cases[] = {
      {CD_LEFTDOWN, {R(20, 0, 30, 5), R(0, 0, 10, 5), R(0, 5, 15, 10), R(5, 10, 15, 15)}},
      {CD_RIGHTUP, {R(5, 10, 15, 15), R(0, 5, 15, 10), R(0, 0, 10, 5), R(20, 0, 30, 5)}},
      {CD_LEFTUP, {R(5, 10, 15, 15), R(0, 5, 15, 10), R(20, 0, 30, 5), R(0, 0, 10, 5)}},
  };
  for (auto& k : cases) {
    ASSERT_EQ(CLIPOBJ_cEnumStart(&clip, TRUE, CT_RECTANGLES, k.dir, 0), 4u);
    ENUMRECTS* er = nullptr;
    std::vector<BYTE> buf(4 + 8 * sizeof(RECTL));
    EXPECT_FALSE(CLIPOBJ_bEnum(&clip, (ULONG)buf.size(), reinterpret_cast<ULONG*>(buf.data())));
    er = reinterpret_cast<ENUMRECTS*>(buf.data());
    ASSERT_EQ(er->c, 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(Same(er->arcl[i], k.want[i])) << "direction " << k.dir << " rect " << i;
  }
  // a limit below the count, and a buffer without room for one rectangle
  EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, TRUE, CT_RECTANGLES, CD_ANY, 3), DDI_ERROR);
  ULONG tiny[2];
  EXPECT_FALSE(CLIPOBJ_bEnum(&clip, sizeof tiny, tiny));
  EXPECT_EQ(tiny[0], 0u);
}

TEST(ClipEnumeration, ComplexityFollowsTheOperation) {
  Clip inside({R(0, 0, 100, 100)}, R(10, 10, 20, 20));
  EXPECT_EQ(inside.c.co.iDComplexity, DC_TRIVIAL);
  Clip cut({R(0, 0, 15, 100)}, R(10, 10, 20, 20));
  EXPECT_EQ(cut.c.co.iDComplexity, DC_RECT);
  EXPECT_TRUE(Same(cut.c.co.rclBounds, R(10, 10, 15, 20)));
  Clip four({R(0, 0, 5, 5), R(10, 0, 15, 5), R(0, 10, 5, 15)}, R(0, 0, 20, 20));
  EXPECT_EQ(four.c.co.iFComplexity, FC_RECT4);
  // an engine-made clip object without a region clips nothing
  CLIPOBJ* co = EngCreateClip();
  EXPECT_EQ(co->iDComplexity, DC_TRIVIAL);
  EngDeleteClip(co);
}

TEST(Regions, CombineInBands) {
  Region a = Region::FromRect(R(0, 0, 10, 10)), b = Region::FromRect(R(5, 5, 15, 15));
  EXPECT_EQ(a.Intersect(b).rects.size(), 1u);
  EXPECT_TRUE(Same(a.Intersect(b).rects[0], R(5, 5, 10, 10)));
  Region d = a.Subtract(b);  // an L: [0,10)x[0,5) and [0,5)x[5,10)
  ASSERT_EQ(d.rects.size(), 2u);
  EXPECT_TRUE(Same(d.rects[0], R(0, 0, 10, 5)));
  EXPECT_TRUE(Same(d.rects[1], R(0, 5, 5, 10)));
  Region x = a.Xor(b);
  EXPECT_TRUE(x.Contains(0, 0) && x.Contains(14, 14) && !x.Contains(7, 7));
  // vertically touching equal bands merge
  Region m = Region::FromRect(R(0, 0, 10, 5)).Union(Region::FromRect(R(0, 5, 10, 9)));
  ASSERT_EQ(m.rects.size(), 1u);
  EXPECT_TRUE(Same(m.rects[0], R(0, 0, 10, 9)));
}

// ------------------------------------------------------------ paths
PATHOBJ* RectanglePath(FIX l, FIX t, FIX r, FIX b) {
  PATHOBJ* p = EngCreatePath();
  POINTFIX pts[3] = {{r, t}, {r, b}, {l, b}};
  EXPECT_TRUE(PATHOBJ_bMoveTo(p, {l, t}));
  EXPECT_TRUE(PATHOBJ_bPolyLineTo(p, pts, 3));
  EXPECT_TRUE(PATHOBJ_bCloseFigure(p));
  return p;
}

// The engine knows its live objects by address: among thousands made and
// deleted in a jumbled order, each live one answers and each deleted one is
// refused (its address is only looked up, never read).
TEST(EngineObjects, LiveOnesAnswerAndDeletedOnesAreRefused) {
  std::vector<PATHOBJ*> paths;
  for (int i = 0; i < 3000; ++i) paths.push_back(EngCreatePath());
  std::vector<bool> live(paths.size(), true);
  for (size_t k = 0; k < paths.size(); ++k) {
    const size_t i = (k * 7919) % paths.size();  // every index once, out of order
    if (i % 3 != 0) continue;
    EngDeletePath(paths[i]);
    live[i] = false;
  }
  for (size_t i = 0; i < paths.size(); ++i)
    ASSERT_EQ(PATHOBJ_bMoveTo(paths[i], {16, 16}) != FALSE, live[i]) << "path " << i;
  for (size_t i = 0; i < paths.size(); ++i)
    if (live[i]) EngDeletePath(paths[i]);
  for (PATHOBJ* p : paths) EXPECT_FALSE(PATHOBJ_bMoveTo(p, {16, 16}));
}

TEST(PathEnumeration, ClosedRectangleIsOneSubpath) {
  // pixels (1,2) to (5,6): 28.4 points 16, 32, 80, 96
  PATHOBJ* p = RectanglePath(16, 32, 80, 96);
  EXPECT_EQ(p->cCurves, 3u);
  EXPECT_TRUE(p->fl & PO_ALL_INTEGERS);
  EXPECT_FALSE(p->fl & PO_BEZIERS);
  PATHOBJ_vEnumStart(p);
  PATHDATA pd;
  EXPECT_FALSE(PATHOBJ_bEnum(p, &pd));
  EXPECT_EQ(pd.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  ASSERT_EQ(pd.count, 4u);
  const POINTFIX want[4] = {{16, 32}, {80, 32}, {80, 96}, {16, 96}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pd.pptfx[i].x, want[i].x);
    EXPECT_EQ(pd.pptfx[i].y, want[i].y);
  }
  RECTFX b;
  PATHOBJ_vGetBounds(p, &b);
  EXPECT_EQ(b.xLeft, 16);
  EXPECT_EQ(b.yBottom, 96);
  EngDeletePath(p);
}

TEST(PathEnumeration, BeziersComeAsStartPointAndThreePointsEach) {
  PATHOBJ* p = EngCreatePath();
  POINTFIX curve[6] = {{32, 0}, {48, 16}, {64, 64}, {80, 96}, {96, 112}, {128, 128}};
  PATHOBJ_bMoveTo(p, {0, 8});
  ASSERT_TRUE(PATHOBJ_bPolyBezierTo(p, curve, 6));
  POINTFIX line[1] = {{0, 128}};
  PATHOBJ_bPolyLineTo(p, line, 1);
  EXPECT_FALSE(PATHOBJ_bPolyBezierTo(p, curve, 5));  // not a multiple of three
  EXPECT_TRUE(p->fl & PO_BEZIERS);
  EXPECT_EQ(p->cCurves, 3u);  // two curves and a line
  PATHOBJ_vEnumStart(p);
  PATHDATA pd;
  EXPECT_TRUE(PATHOBJ_bEnum(p, &pd));
  EXPECT_EQ(pd.flags, PD_BEGINSUBPATH | PD_BEZIERS);
  ASSERT_EQ(pd.count, 7u);  // start point + 3 * 2
  EXPECT_EQ(pd.pptfx[0].y, 8);
  EXPECT_EQ(pd.pptfx[6].x, 128);
  EXPECT_FALSE(PATHOBJ_bEnum(p, &pd));
  EXPECT_EQ(pd.flags, PD_ENDSUBPATH);
  ASSERT_EQ(pd.count, 1u);
  EXPECT_EQ(pd.pptfx[0].y, 128);
  EngDeletePath(p);
}

TEST(PathEnumeration, ClipLinesGiveTheVisibleRuns) {
  // a horizontal line over pixels 0..19 at y 2, clipped to [5,10) and [15,30)
  PATHOBJ* p = EngCreatePath();
  POINTFIX to{20 * 16, 32};
  PATHOBJ_bMoveTo(p, {0, 32});
  PATHOBJ_bPolyLineTo(p, &to, 1);
  Clip clip({R(5, 0, 10, 10), R(15, 0, 30, 10)}, R(0, 0, 40, 40));
  PATHOBJ_vEnumStartClipLines(p, &clip, nullptr, nullptr);
  std::vector<BYTE> buf(offsetof(CLIPLINE, arun) + 4 * sizeof(RUN));
  auto* cl = reinterpret_cast<CLIPLINE*>(buf.data());
  EXPECT_FALSE(PATHOBJ_bEnumClipLines(p, (ULONG)buf.size(), cl));
  ASSERT_EQ(cl->c, 2u);
  EXPECT_EQ(cl->arun[0].iStart, 5);
  EXPECT_EQ(cl->arun[0].iStop, 9);
  EXPECT_EQ(cl->arun[1].iStart, 15);
  EXPECT_EQ(cl->arun[1].iStop, 19);
  EngDeletePath(p);
}

// ------------------------------------------------------------ drawing on bitmaps
struct Bitmap {
  HSURF h = nullptr;
  SURFOBJ* so = nullptr;
  Bitmap(LONG w, LONG hgt, ULONG fmt, FLONG fl = BMF_TOPDOWN) {
    h = (HSURF)EngCreateBitmap({w, hgt}, 0, fmt, fl, nullptr);
    so = EngLockSurface(h);
  }
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
  uint32_t At(LONG x, LONG y) {
    cvx::ddi::PixelTarget t;
    cvx::ddi::TargetOf(so, &t);
    return t.Get(x, y);
  }
  void Fill(uint32_t c) {
    cvx::ddi::PixelTarget t;
    cvx::ddi::TargetOf(so, &t);
    for (LONG y = 0; y < t.height; ++y)
      for (LONG x = 0; x < t.width; ++x) t.Put(x, y, c);
  }
};

BRUSHOBJ Solid(ULONG index) {
  BRUSHOBJ b{};
  b.iSolidColor = index;
  return b;
}

TEST(EngineDrawing, BitmapLayoutFollowsTheFlags) {
  Bitmap up(10, 4, BMF_24BPP, 0), down(10, 4, BMF_24BPP);
  EXPECT_EQ(up.so->lDelta, -32);  // rows of whole DWORDs: 30 bytes -> 32
  EXPECT_EQ(static_cast<BYTE*>(up.so->pvScan0), static_cast<BYTE*>(up.so->pvBits) + 96);
  EXPECT_EQ(down.so->lDelta, 32);
  EXPECT_EQ(down.so->cjBits, 128u);
  EXPECT_EQ(EngCreateBitmap({0, 4}, 0, BMF_24BPP, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(EngineDrawing, FillsTakeThePixelsInsideThePath) {
  Bitmap bm(20, 20, BMF_24BPP);
  bm.Fill(0xFFFFFF);
  // an unassociated 24-bit bitmap keeps blue first: index 0xFF0000 is red
  BRUSHOBJ red = Solid(0xFF0000);
  PATHOBJ* p = RectanglePath(2 * 16, 3 * 16, 8 * 16, 9 * 16);
  ASSERT_TRUE(EngFillPath(bm.so, p, nullptr, &red, nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_ALTERNATEMODE));
  // pixel centres inside [2,8) x [3,9)
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 0; x < 20; ++x) {
      bool in = x >= 2 && x < 8 && y >= 3 && y < 9;
      ASSERT_EQ(bm.At(x, y), in ? 0x0000FFu : 0xFFFFFFu) << x << "," << y;
    }
  // clipped by a clip object
  bm.Fill(0xFFFFFF);
  Clip clip({R(0, 0, 5, 20)}, R(0, 0, 20, 20));
  ASSERT_TRUE(EngFillPath(bm.so, p, &clip, &red, nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_ALTERNATEMODE));
  EXPECT_EQ(bm.At(4, 4), 0x0000FFu);
  EXPECT_EQ(bm.At(5, 4), 0xFFFFFFu);
  EngDeletePath(p);
}

TEST(EngineDrawing, BlitsApplyRasterOperations) {
  Bitmap dst(8, 8, BMF_24BPP), src(4, 4, BMF_24BPP), mask(4, 4, BMF_1BPP);
  dst.Fill(0x00FF00);
  src.Fill(0x0000FF);
  RECTL trg = R(2, 2, 6, 6);
  POINTL zero{0, 0};
  struct Case {
    ROP4 rop4;
    uint32_t inside;
  } cases[] = {{0xCCCC, 0x0000FF}, {0x6666, 0x00FFFF}, {0x8888, 0x000000}, {0x5555, 0xFF00FF}, {0xAAAA, 0x00FF00}};
  for (auto& k : cases) {
    dst.Fill(0x00FF00);
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &trg, &zero, nullptr, nullptr, nullptr, k.rop4));
    EXPECT_EQ(dst.At(3, 3), k.inside) << std::hex << k.rop4;
    EXPECT_EQ(dst.At(1, 1), 0x00FF00u);
  }
  // with a mask: source where the mask bit is 0, destination where it is 1
  dst.Fill(0x00FF00);
  cvx::ddi::PixelTarget mt;
  cvx::ddi::TargetOf(mask.so, &mt);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 4; ++x) mt.PutIndex(x, y, x < 2 ? 0 : 1);
  ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, nullptr, &trg, &zero, &zero, nullptr, nullptr, 0xCCAA));
  EXPECT_EQ(dst.At(2, 3), 0x0000FFu);
  EXPECT_EQ(dst.At(5, 3), 0x00FF00u);
  // a stretch to twice the size, mirrored
  Bitmap big(8, 2, BMF_24BPP), line(4, 1, BMF_24BPP);
  cvx::ddi::PixelTarget lt;
  cvx::ddi::TargetOf(line.so, &lt);
  for (LONG x = 0; x < 4; ++x) lt.Put(x, 0, (uint32_t)(x * 50));
  RECTL mirrored = R(8, 0, 0, 2), whole = R(0, 0, 4, 1);
  ASSERT_TRUE(EngStretchBlt(big.so, line.so, nullptr, nullptr, nullptr, nullptr, nullptr, &mirrored, &whole, nullptr,
                            COLORONCOLOR));
  EXPECT_EQ(big.At(0, 0), 150u);
  EXPECT_EQ(big.At(1, 1), 150u);
  EXPECT_EQ(big.At(7, 0), 0u);
}

TEST(EngineDrawing, GradientsBlendingTransparencyAndParallelograms) {
  Bitmap dst(10, 4, BMF_24BPP);
  // a horizontal gradient from red to blue over ten pixels
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {10, 4, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT gr{0, 1};
  ASSERT_TRUE(EngGradientFill(dst.so, nullptr, nullptr, v, 2, &gr, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(dst.At(0, 0), 0x0000FFu);
  EXPECT_EQ(dst.At(5, 2), 0x7F007Fu);  // half of 255 each, truncated as GDI's rectangles are
  // half of a white source over black
  Bitmap src(10, 4, BMF_24BPP);
  src.Fill(0xFFFFFF);
  dst.Fill(0);
  RECTL all = R(0, 0, 10, 4);
  BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
  ASSERT_TRUE(EngAlphaBlend(dst.so, src.so, nullptr, nullptr, &all, &all, &half));
  EXPECT_EQ(dst.At(3, 3), 0x808080u);
  // the transparent colour leaves the destination
  dst.Fill(0);
  cvx::ddi::PixelTarget st;
  cvx::ddi::TargetOf(src.so, &st);
  st.Put(1, 1, 0x00FF00);
  ULONG green = st.GetIndex(1, 1);
  ASSERT_TRUE(EngTransparentBlt(dst.so, src.so, nullptr, nullptr, &all, &all, green, 0));
  EXPECT_EQ(dst.At(1, 1), 0u);
  EXPECT_EQ(dst.At(2, 1), 0xFFFFFFu);
  // a parallelogram that is the source rectangle moved by (2, 0)
  Bitmap wide(14, 4, BMF_24BPP);
  POINTFIX plg[3] = {{32, 0}, {12 * 16, 0}, {32, 4 * 16}};
  ASSERT_TRUE(EngPlgBlt(wide.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, plg, &all, nullptr, COLORONCOLOR));
  EXPECT_EQ(wide.At(1, 1), 0u);
  EXPECT_EQ(wide.At(2, 1), 0xFFFFFFu);
  EXPECT_EQ(wide.At(3, 1), 0x00FF00u);
}

TEST(Transforms, KindAndApplication) {
  cvx::ddi::XformImpl x;
  struct Case {
    XFORML m;
    ULONG kind;
  } cases[] = {{{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
               {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
               {{2, 0, 0, 3, 0, 0}, GX_SCALE},
               {{0, 1, -1, 0, 0, 0}, GX_GENERAL}};
  for (auto& k : cases) {
    x.m = k.m;
    EXPECT_EQ(XFORMOBJ_iGetXform(&x.xo, nullptr), k.kind);
  }
  x.m = {2, 0, 0, 3, 1, 1};
  POINTL in{10, 10}, out{};
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x.xo, XF_LTOFX, 1, &in, &out));
  EXPECT_EQ(out.x, 21 * 16);
  EXPECT_EQ(out.y, 31 * 16);
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x.xo, XF_INV_FXTOL, 1, &out, &in));
  EXPECT_EQ(in.x, 10);
  XFORMOBJ foreign{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, nullptr), DDI_ERROR);
}

TEST(EngineDrawing, ColourTranslationFromIndexedAndSwappedSources) {
  cvx::ddi::PaletteDesc pal;
  pal.mode = PAL_INDEXED;
  pal.colors = {0x000000, 0x0000FF};
  cvx::ddi::PaletteDesc rgb;
  rgb.mode = PAL_RGB;
  auto x = cvx::ddi::MakeXlate(pal, rgb);
  EXPECT_EQ(x->xo.flXlate, XO_TABLE);
  EXPECT_EQ(XLATEOBJ_iXlate(&x->xo, 1), 0x0000FFu);
  ASSERT_NE(XLATEOBJ_piVector(&x->xo), nullptr);
  cvx::ddi::PaletteDesc bgr;
  bgr.mode = PAL_BGR;
  auto s = cvx::ddi::MakeXlate(bgr, rgb);
  // a 24-bit blue-first pixel 0xFF (blue) is 0xFF0000 for a red-first device
  EXPECT_EQ(XLATEOBJ_iXlate(&s->xo, 0xFF), 0xFF0000u);
  auto same = cvx::ddi::MakeXlate(rgb, rgb);
  EXPECT_EQ(same->xo.flXlate, XO_TRIVIAL);
  HPALETTE hp = EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0);
  EXPECT_EQ(hp, nullptr);
}

// The request for 40-pixel DejaVu Sans the text tests realise.
LOGFONTW DejaVuSans40() {
  LOGFONTW lf{};
  lf.lfHeight = -40;
  const char16_t* face = u"DejaVu Sans";
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

// Glyph indexes are kept per face once looked up: every font of the face,
// whatever its size, gets the same index for a character each time, a
// character the face lacks gets 0 each time, and characters past the first
// 256 are looked up as well.
TEST(EngineDrawing, GlyphIndexesStayTheSameForEveryFontOfAFace) {
  const LOGFONTW lf = DejaVuSans40();
  auto small = cvx::ddi::RealizeFont(lf, 40, 1, 0, {600, 600}, 1);
  auto large = cvx::ddi::RealizeFont(lf, 200, 1, 0, {600, 600}, 2);
  ASSERT_TRUE(small && large);
  const char32_t chars[] = {U'H', U'i', U'\u00e9', U'\u20ac', U'\u0001', U'\u0378'};
  std::vector<HGLYPH> first;
  for (char32_t c : chars) first.push_back(cvx::ddi::GlyphIndex(small.get(), c));
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(chars); ++i) {
      EXPECT_EQ(cvx::ddi::GlyphIndex(small.get(), chars[i]), first[i]) << i;
      EXPECT_EQ(cvx::ddi::GlyphIndex(large.get(), chars[i]), first[i]) << i;
    }
  EXPECT_NE(first[0], 0u);
  EXPECT_NE(first[1], 0u);
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[2], 0u);  // e acute
  EXPECT_NE(first[3], 0u);  // the euro sign
  EXPECT_EQ(first[4], 0u);  // a control character
  EXPECT_EQ(first[5], 0u);  // an unassigned code point
}

TEST(EngineDrawing, TextDrawsTheGlyphBitmaps) {
  const LOGFONTW lf = DejaVuSans40();
  auto font = cvx::ddi::RealizeFont(lf, 40, 1, 0, {600, 600}, 1);
  ASSERT_NE(font, nullptr);
  IFIMETRICS* ifi = FONTOBJ_pifi(&font->fo);
  ASSERT_NE(ifi, nullptr);
  EXPECT_TRUE(ifi->flInfo & FM_INFO_RETURNS_BITMAPS);
  HGLYPH hg = cvx::ddi::GlyphIndex(font.get(), U'H');
  ASSERT_NE(hg, 0u);
  PVOID pv = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(&font->fo, FO_GLYPHBITS, 1, &hg, &pv), 1u);
  GLYPHBITS* gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
  EXPECT_GT(gb->sizlBitmap.cx, 10);
  EXPECT_LT(gb->ptlOrigin.y, -20);  // the top of an H lies well above the base line
  ASSERT_EQ(FONTOBJ_cGetGlyphs(&font->fo, FO_PATHOBJ, 1, &hg, &pv), 1u);
  PATHOBJ* outline = static_cast<GLYPHDATA*>(pv)->gdf.ppo;
  PATHOBJ_vEnumStart(outline);
  PATHDATA pd;
  PATHOBJ_bEnum(outline, &pd);
  EXPECT_TRUE(pd.flags & PD_BEGINSUBPATH);

  cvx::ddi::StrImpl s;
  s.font = font.get();
  s.gp.push_back({hg, nullptr, {10, 50}});
  ASSERT_TRUE(s.FillDefs());
  s.so.rclBkGround = R(10, 10, 50, 60);
  Bitmap bm(80, 80, BMF_24BPP);
  bm.Fill(0xFFFFFF);
  BRUSHOBJ black = Solid(0), white = Solid(0xFFFFFF);
  ASSERT_TRUE(EngTextOut(bm.so, &s.so, &font->fo, nullptr, nullptr, nullptr, &black, &white, nullptr,
                         R2_COPYPEN | R2_COPYPEN << 8));
  int dark = 0;
  for (LONG y = 0; y < 80; ++y)
    for (LONG x = 0; x < 80; ++x) dark += bm.At(x, y) == 0;
  EXPECT_GT(dark, 50);
  // nothing below the base line for an H, nothing left of its position
  for (LONG x = 0; x < 80; ++x) EXPECT_NE(bm.At(x, 52), 0u);
  for (LONG y = 0; y < 80; ++y) EXPECT_NE(bm.At(8, y), 0u);
}

// Text in a solid colour lays exactly the set bits of its glyphs that lie
// within the clip and the surface, and nothing else: without a clip, within
// a rectangle through the glyphs, within two rectangles, and with a glyph
// hanging over the surface's left or right edge; in black (a pixel's bytes
// alike) and in a colour whose bytes differ.
TEST(EngineDrawing, SolidTextLaysTheGlyphBitsWithinTheClip) {
  const LOGFONTW lf = DejaVuSans40();
  auto font = cvx::ddi::RealizeFont(lf, 40, 1, 0, {600, 600}, 1);
  ASSERT_NE(font, nullptr);
  struct Placed {
    GLYPHBITS* gb;
    LONG x, y;  // the bitmap's top left on the surface
  };
  const struct Case {
    const char* name;
    LONG penX;
    std::vector<RECTL> clip;  // none: no clip object
  } cases[] = {
      {"no clip", 6, {}},
      {"a rectangle through the glyphs", 6, {R(14, 30, 47, 49)}},
      {"two rectangles", 6, {R(0, 20, 30, 38), R(30, 38, 100, 70)}},
      {"over the left edge", -9, {}},
      {"over the right edge", 52, {}},
  };
  const LONG kSize = 100;
  for (const Case& c : cases)
    for (const auto& [colour, seen] : {std::pair<ULONG, uint32_t>{0x000000, 0x000000}, {0x336699, 0x996633}}) {
      SCOPED_TRACE(std::string(c.name) + (colour ? ", in a colour" : ", in black"));
      // H (a crossbar of long runs) and W (many short runs a row); the
      // colour reads back with its red and blue swapped
      cvx::ddi::StrImpl s;
      s.font = font.get();
      std::vector<Placed> placed;
      LONG pen = c.penX;
      for (char32_t ch : {U'H', U'W'}) {
        HGLYPH hg = cvx::ddi::GlyphIndex(font.get(), ch);
        PVOID pv = nullptr;
        ASSERT_EQ(FONTOBJ_cGetGlyphs(&font->fo, FO_GLYPHBITS, 1, &hg, &pv), 1u);
        GLYPHBITS* gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
        s.gp.push_back({hg, nullptr, {pen, 60}});
        placed.push_back({gb, pen + gb->ptlOrigin.x, 60 + gb->ptlOrigin.y});
        pen += gb->sizlBitmap.cx + 2;
      }
      ASSERT_TRUE(s.FillDefs());
      s.so.rclBkGround = R(0, 0, kSize, kSize);
      Bitmap bm(kSize, kSize, BMF_24BPP);
      bm.Fill(0xFFFFFF);
      cvx::ddi::ClipImpl clip;
      if (!c.clip.empty())
        cvx::ddi::SetClipRegion(&clip, cvx::gfx::Region::FromRects(c.clip.data(), c.clip.size()),
                                R(0, 0, kSize, kSize));
      BRUSHOBJ fore = Solid(colour), white = Solid(0xFFFFFF);
      ASSERT_TRUE(EngTextOut(bm.so, &s.so, &font->fo, c.clip.empty() ? nullptr : &clip.co, nullptr, nullptr, &fore,
                             &white, nullptr, R2_COPYPEN | R2_COPYPEN << 8));
      auto inClip = [&](LONG x, LONG y) {
        if (c.clip.empty()) return true;
        for (const RECTL& r : c.clip)
          if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
      };
      auto inked = [&](LONG x, LONG y) {
        for (const Placed& g : placed) {
          const LONG bx = x - g.x, by = y - g.y;
          if (bx < 0 || by < 0 || bx >= g.gb->sizlBitmap.cx || by >= g.gb->sizlBitmap.cy) continue;
          const BYTE* row = g.gb->aj + size_t(by) * size_t((g.gb->sizlBitmap.cx + 7) / 8);
          if (row[bx >> 3] & (0x80 >> (bx & 7))) return true;
        }
        return false;
      };
      int ink = 0, wrong = 0;
      for (LONG y = 0; y < kSize; ++y)
        for (LONG x = 0; x < kSize; ++x) {
          const bool want = inked(x, y) && inClip(x, y);
          ink += want;
          if (bm.At(x, y) != (want ? seen : 0xFFFFFFu) && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << bm.At(x, y);
        }
      EXPECT_GT(ink, 40);
      EXPECT_EQ(wrong, 0);
    }
}

// A glyph's bitmap is made once for every font realised alike (each page of
// a job realises its fonts anew): a second realisation finds the same
// bitmap, and one of another size or slant its own.
TEST(EngineDrawing, FontsRealisedAlikeShareTheirGlyphBitmaps) {
  const LOGFONTW lf = DejaVuSans40();
  LOGFONTW italic = lf;
  italic.lfItalic = TRUE;
  auto bits = [](cvx::ddi::FontImpl* font) -> GLYPHBITS* {
    HGLYPH hg = cvx::ddi::GlyphIndex(font, U'W');
    PVOID pv = nullptr;
    if (FONTOBJ_cGetGlyphs(&font->fo, FO_GLYPHBITS, 1, &hg, &pv) != 1 || !pv) return nullptr;
    return static_cast<GLYPHDATA*>(pv)->gdf.pgb;
  };
  auto first = cvx::ddi::RealizeFont(lf, 40, 1, 0, {600, 600}, 2);
  ASSERT_NE(first, nullptr);
  GLYPHBITS* made = bits(first.get());
  ASSERT_NE(made, nullptr);
  const SIZEL size = made->sizlBitmap;
  first.reset();  // the page's font goes; its glyphs stay for the next page
  auto again = cvx::ddi::RealizeFont(lf, 40, 1, 0, {600, 600}, 3);
  EXPECT_EQ(bits(again.get()), made);
  EXPECT_EQ(made->sizlBitmap.cx, size.cx);
  auto larger = cvx::ddi::RealizeFont(lf, 80, 1, 0, {600, 600}, 4);
  auto slanted = cvx::ddi::RealizeFont(italic, 40, 1, 0, {600, 600}, 5);
  for (auto* other : {larger.get(), slanted.get()}) {
    GLYPHBITS* own = bits(other);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, made);
  }
  EXPECT_GT(bits(larger.get())->sizlBitmap.cx, size.cx);
}

// ------------------------------------------------------------ a device-managed surface
struct FakeDriver {
  static inline int blits = 0;
  static inline RECTL last{};
  static inline ROP4 lastRop = 0;
  static inline bool masked = false;
  static BOOL APIENTRY BitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*, RECTL* trg, POINTL*, POINTL*,
                              BRUSHOBJ*, POINTL*, ROP4 rop4) {
    ++blits;
    last = *trg;
    lastRop = rop4;
    masked = src && mask;
    return TRUE;
  }
  static BOOL APIENTRY Realize(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ*, ULONG) {
    return pattern && BRUSHOBJ_pvAllocRbrush(pbo, 4) ? TRUE : FALSE;
  }
};

TEST(EngineDrawing, DeviceSurfacesGetEngineDrawingAsMaskedBlits) {
  cvx::ddi::EngineDevice d;
  d.dhpdev = reinterpret_cast<DHPDEV>(0x1234);
  d.palette.mode = PAL_RGB;
  d.bitBlt = FakeDriver::BitBlt;
  d.realizeBrush = FakeDriver::Realize;
  HDEV hdev = cvx::ddi::RegisterDevice(d);
  HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(1), {100, 100}, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(hs, hdev, HOOK_BITBLT));
  SURFOBJ* so = EngLockSurface(hs);
  EXPECT_EQ(so->dhpdev, d.dhpdev);
  BRUSHOBJ blue = Solid(0xFF0000);
  PATHOBJ* p = RectanglePath(10 * 16, 10 * 16, 20 * 16, 30 * 16);
  FakeDriver::blits = 0;
  ASSERT_TRUE(EngFillPath(so, p, nullptr, &blue, nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_WINDINGMODE));
  EXPECT_EQ(FakeDriver::blits, 1);
  EXPECT_TRUE(FakeDriver::masked);
  EXPECT_EQ(FakeDriver::lastRop, 0xCCAAu);
  EXPECT_LE(FakeDriver::last.left, 10);
  EXPECT_GE(FakeDriver::last.right, 20);
  // the brush of a pattern asks the device's DrvRealizeBrush once
  cvx::ddi::BrushImpl b;
  b.target = so;
  HSURF ph = (HSURF)EngCreateBitmap({8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  b.pattern = EngLockSurface(ph);
  b.patternHandle = ph;
  b.bo.iSolidColor = BRUSH_NOT_SOLID;
  EXPECT_NE(BRUSHOBJ_pvGetRbrush(&b.bo), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&b.bo), b.bo.pvRbrush);
  EngDeletePath(p);
  EngUnlockSurface(so);
  EngDeleteSurface(hs);
  cvx::ddi::UnregisterDevice(hdev);
}

}  // namespace
