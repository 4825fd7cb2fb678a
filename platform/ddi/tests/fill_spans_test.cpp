// Filled paths take every binary raster operation of a mix by spans: each
// pixel a fill covers gets the operation's result on the brush's colour and
// the pixel's old colour (worked out here from the operations' definitions),
// a transparent pattern pixel and every pixel outside keep their bytes; and
// the spans leave the bytes of the pixel-by-pixel drawing on every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/ddi/tests/engine_bitmap.h"
#include "platform/ddi/winddi.h"

namespace fill_spans_test {

using cvx::ddi::BrushImpl;
using cvx::ddi::BrushPaint;
using cvx::ddi::ClipImpl;
using cvx::ddi::PathFigure;
using cvx::ddi::PathGeometry;
using cvx::ddi::Region;

constexpr LONG kW = 41, kH = 29;

// The sixteen binary raster operations (R2_BLACK .. R2_WHITE) on a pen and
// a destination colour, as the GDI defines them.
uint32_t Binary(int op, uint32_t p, uint32_t d) {
  uint32_t r = 0;
  switch (op) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(p | d); break;
    case R2_MASKNOTPEN: r = ~p & d; break;
    case R2_NOTCOPYPEN: r = ~p; break;
    case R2_MASKPENNOT: r = p & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = p ^ d; break;
    case R2_NOTMASKPEN: r = ~(p & d); break;
    case R2_MASKPEN: r = p & d; break;
    case R2_NOTXORPEN: r = ~(p ^ d); break;
    case R2_NOP: r = d; break;
    case R2_MERGENOTPEN: r = ~p | d; break;
    case R2_COPYPEN: r = p; break;
    case R2_MERGEPENNOT: r = p | ~d; break;
    case R2_MERGEPEN: r = p | d; break;
    case R2_WHITE: r = 0xFFFFFF; break;
  }
  return r & 0xFFFFFF;
}

// An engine bitmap of the test's size whose bytes start as noise.
struct Noise : ddi_test::NoiseBitmap {
  Noise(ULONG fmt, unsigned seed) : NoiseBitmap(kW, kH, fmt, seed) {}
};

// The colour (0x00BBGGRR) of pixel (x, y) of a top-down bitmap's bytes: 1 bpp
// black and white, 24 and 32 bpp blue, green, red.
uint32_t ColourAt(const std::vector<uint8_t>& bytes, LONG delta, int bpp, LONG x, LONG y) {
  const uint8_t* row = bytes.data() + (size_t)y * (size_t)delta;
  if (bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0;
  const uint8_t* p = row + (size_t)x * (size_t)(bpp / 8);
  return (uint32_t)p[2] | (uint32_t)p[1] << 8 | (uint32_t)p[0] << 16;
}

using ddi_test::ClipOf;

// Paths in pixels (28.4 is made of them): a triangle, a circle of four
// curves, a five-pointed star that crosses itself (filled by both rules).
struct Shape {
  const char* name;
  std::vector<std::vector<POINTFIX>> figs;  // a figure of lines, or of curves after its start
  bool curves;
  FLONG mode;
};
POINTFIX Px(double x, double y) { return {FIX(x * 16), FIX(y * 16)}; }
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"triangle", {{Px(3, 2), Px(37.5, 9.25), Px(12, 27)}}, false, FP_ALTERNATEMODE},
      {"circle",
       {{Px(30, 14), Px(30, 20.6), Px(24.6, 26), Px(18, 26), Px(11.4, 26), Px(6, 20.6), Px(6, 14), Px(6, 7.4),
         Px(11.4, 2), Px(18, 2), Px(24.6, 2), Px(30, 7.4), Px(30, 14)}},
       true,
       FP_WINDINGMODE},
      {"star, alternate", {{Px(20, 1), Px(31, 27), Px(2, 10), Px(38, 10), Px(9, 27)}}, false, FP_ALTERNATEMODE},
      {"star, winding", {{Px(20, 1), Px(31, 27), Px(2, 10), Px(38, 10), Px(9, 27)}}, false, FP_WINDINGMODE},
  };
  return shapes;
}

std::unique_ptr<cvx::ddi::PathImpl> PathFor(const Shape& s) {
  PathGeometry g;
  for (const auto& pts : s.figs) {
    PathFigure f;
    f.pts = pts;
    f.kinds.assign(pts.size(), s.curves ? 2 : 1);
    f.kinds[0] = 0;
    f.closed = true;
    g.figs.push_back(f);
  }
  return cvx::ddi::MakePath(std::move(g));
}

// A solid brush, or a 3 x 2 pattern with two transparent pixels.
struct Brush {
  BrushImpl b;
  Brush(bool pattern, bool blackAndWhite) {
    if (!pattern) {
      b.paint.kind = BrushPaint::kSolid;
      b.paint.color = blackAndWhite ? 0xFFFFFF : 0x3C96D2;
      return;
    }
    b.paint.kind = BrushPaint::kPattern;
    b.paint.pw = 3;
    b.paint.ph = 2;
    if (blackAndWhite) b.paint.pixels = {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF};
    else b.paint.pixels = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x123456, 0xF0E1D2};
    b.paint.transparent = {0, 1, 0, 0, 0, 1};
  }
  // the brush's colour at (x, y), laid from `org`; false where it has none
  bool At(LONG x, LONG y, POINTL org, uint32_t* c) const {
    const BrushPaint& p = b.paint;
    if (p.kind == BrushPaint::kSolid) {
      *c = p.color;
      return true;
    }
    const size_t i = (size_t)(((y - org.y) % p.ph + p.ph) % p.ph * p.pw + ((x - org.x) % p.pw + p.pw) % p.pw);
    *c = p.pixels[i];
    return !p.transparent[i];
  }
};

constexpr POINTL kOrg{1, 2};

// The shape filled with `mix` onto noise of `fmt`, by spans or pixel by pixel.
std::vector<uint8_t> Fill(ULONG fmt, const Shape& s, Brush& brush, MIX mix, bool clipped, bool general) {
  Noise dst(fmt, 7);
  ClipOf clip({{0, 0, 17, kH}, {22, 4, kW, 20}, {0, 24, kW, 27}}, {0, 0, kW, kH});
  auto path = PathFor(s);
  POINTL org = kOrg;
  cvx::gfx::UseGeneralBlits(general);
  const BOOL ok = EngFillPath(dst.so, &path->po, clipped ? &clip.c.co : nullptr, &brush.b.bo, &org, mix, s.mode);
  cvx::gfx::UseGeneralBlits(false);
  EXPECT_TRUE(ok);
  return dst.Bytes();
}

// The pixels the shape covers: a white fill with R2_COPYPEN on black.
std::vector<bool> Covered(const Shape& s, bool clipped) {
  Noise canvas(BMF_24BPP, 1);
  memset(canvas.so->pvBits, 0, canvas.so->cjBits);
  ClipOf clip({{0, 0, 17, kH}, {22, 4, kW, 20}, {0, 24, kW, 27}}, {0, 0, kW, kH});
  auto path = PathFor(s);
  Brush white(false, true);
  EXPECT_TRUE(EngFillPath(canvas.so, &path->po, clipped ? &clip.c.co : nullptr, &white.b.bo, nullptr,
                          R2_COPYPEN | R2_COPYPEN << 8, s.mode));
  const std::vector<uint8_t> bytes = canvas.Bytes();
  std::vector<bool> in((size_t)kW * kH);
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x) in[(size_t)y * kW + x] = ColourAt(bytes, canvas.so->lDelta, 24, x, y) != 0;
  return in;
}

TEST(FillSpans, EveryMixGivesItsOperationOnTheCoveredPixels) {
  const struct {
    ULONG bmf;
    int bpp;
  } formats[] = {{BMF_1BPP, 1}, {BMF_24BPP, 24}, {BMF_32BPP, 32}};
  for (const Shape& s : Shapes())
    for (bool clipped : {false, true}) {
      const std::vector<bool> in = Covered(s, clipped);
      ASSERT_GT(std::count(in.begin(), in.end(), true), 100);
      for (const auto& f : formats)
        for (bool pattern : {false, true}) {
          Brush brush(pattern, f.bpp == 1);
          Noise before(f.bmf, 7);
          const std::vector<uint8_t> old = before.Bytes();
          const LONG delta = before.so->lDelta;
          for (int op = R2_BLACK; op <= R2_WHITE; ++op) {
            SCOPED_TRACE(std::string(s.name) + (clipped ? ", clipped" : "") + ", " + std::to_string(f.bpp) + " bpp, " +
                         (pattern ? "pattern" : "solid") + ", R2 " + std::to_string(op));
            const std::vector<uint8_t> got = Fill(f.bmf, s, brush, (MIX)(op | op << 8), clipped, false);
            for (LONG y = 0; y < kH; ++y)
              for (LONG x = 0; x < kW; ++x) {
                uint32_t pen = 0;
                const bool drawn = in[(size_t)y * kW + x] && brush.At(x, y, kOrg, &pen);
                const uint32_t was = ColourAt(old, delta, f.bpp, x, y);
                ASSERT_EQ(ColourAt(got, delta, f.bpp, x, y), drawn ? Binary(op, pen, was) : was) << x << "," << y;
                // a pixel left alone keeps every byte (a 32-bit pixel's fourth too)
                if (!drawn && f.bpp == 32) {
                  ASSERT_EQ(got[(size_t)y * delta + 4 * x + 3], old[(size_t)y * delta + 4 * x + 3]);
                }
              }
          }
        }
    }
}

TEST(FillSpans, LeaveThePixelByPixelBytesOnEveryFormat) {
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  for (ULONG fmt : formats)
    for (const Shape& s : Shapes())
      for (bool pattern : {false, true})
        for (int op = R2_BLACK; op <= R2_WHITE; ++op) {
          SCOPED_TRACE(std::string(s.name) + ", format " + std::to_string(fmt) + (pattern ? ", pattern" : ", solid") +
                       ", R2 " + std::to_string(op));
          Brush brush(pattern, false);
          const bool clipped = op % 2 == 0;
          ASSERT_EQ(Fill(fmt, s, brush, (MIX)(op | op << 8), clipped, false),
                    Fill(fmt, s, brush, (MIX)(op | op << 8), clipped, true));
        }
}

}  // namespace fill_spans_test
