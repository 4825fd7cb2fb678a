/*
 * Feeds fixed sizes, rectangles and raster operation codes to the renderer's helper functions and
 * compares what they return; the checks need no printer or device.
 */
#include <gtest/gtest.h>

#include "commonrenderextn/frontend/renderer.h"

namespace {

TEST(RendererGeometry, EnlargementOfSmallImages) {
  struct {
    SIZEL src, dst;
    BYTE type;
    DWORD factor;
  } cases[] = {
      {{10, 10}, {100, 100}, PIXTYPE_24BPP, 5},  // 10 halved
      {{10, 20}, {80, 200}, PIXTYPE_RGB24, 4},   // the smaller axis, 8, halved
      {{10, 10}, {100, 40}, PIXTYPE_GREY8, 2},
      {{10, 10}, {30, 30}, PIXTYPE_24BPP, 1},    // 3 is below 4
      {{10, 10}, {100, 100}, PIXTYPE_8BPP, 1},   // only 24-bit and grey images
      {{100, 100}, {10, 10}, PIXTYPE_24BPP, 1},  // larger than the destination
      {{0, 10}, {100, 100}, PIXTYPE_24BPP, 1},   // empty source
      {{10, 10}, {-100, 100}, PIXTYPE_24BPP, 1},
  };
  for (const auto& c : cases) {
    // The factors start at 0, a value no case expects, so the function must write 1 even for an
    // image it does not enlarge.
    DWORD x = 0, y = 0;
    VGetEnlargement(&c.src, &c.dst, c.type, &x, &y);
    EXPECT_EQ(x, c.factor) << c.src.cx << "x" << c.src.cy << " -> " << c.dst.cx << "x" << c.dst.cy;
    EXPECT_EQ(y, c.factor);
  }
}

TEST(RendererGeometry, UnionAndPassRops) {
  // Each rectangle supplies two edges of the result: b the left and bottom, a the top and right.
  RECTL a{10, 20, 30, 40};
  const RECTL b{-5, 25, 20, 60};
  VUnion(&a, &b);
  EXPECT_EQ(a.left, -5);
  EXPECT_EQ(a.top, 20);
  EXPECT_EQ(a.right, 30);
  EXPECT_EQ(a.bottom, 60);

  EXPECT_FALSE(BRopsDiffer(0xCCCC));
  EXPECT_TRUE(BRopsDiffer(0xAACC));
  EXPECT_EQ(DWRop3ForPass(0xAACC, 1), 0xAAu);  // background first
  EXPECT_EQ(DWRop3ForPass(0xAACC, 2), 0xCCu);
}

}  // namespace
