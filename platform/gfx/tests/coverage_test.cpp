// Coverage masks are read back only where a primitive can reach; the memory
// they are drawn in is kept clean between primitives. A primitive drawn
// beyond what was read back would leave pixels behind, and the next
// primitive would show them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/gfx/raster.h"

namespace {

using cvx::gfx::FillMask;
using cvx::gfx::Mask;
using cvx::gfx::Path;
using cvx::gfx::PtD;
using cvx::gfx::Stroke;
using cvx::gfx::StrokeMask;

constexpr RECT kArea{0, 0, 240, 200};

size_t Covered(const Mask& m) {
  size_t n = 0;
  for (LONG y = m.y; y < m.y + m.h; ++y)
    for (LONG x = m.x; x < m.x + m.w; ++x) n += m.At(x, y) != 0;
  return n;
}

// A figure whose edges run down both sides of the area and back: it reaches
// every pixel of the area and covers none.
Mask Probe() {
  Path p;
  const double l = kArea.left, t = kArea.top, r = kArea.right - 1, b = kArea.bottom - 1;
  p.MoveTo({l, t});
  for (PtD q : {PtD{r, t}, PtD{r, b}, PtD{r, t}, PtD{l, t}, PtD{l, b}, PtD{l, t}}) p.LineTo(q);
  p.Close();
  return FillMask(p, false, kArea);
}

Path Poly(std::vector<PtD> pts, bool closed) {
  Path p;
  p.MoveTo(pts[0]);
  for (size_t i = 1; i < pts.size(); ++i) p.LineTo(pts[i]);
  if (closed) p.Close();
  return p;
}

Stroke Pen(double width, Stroke::Cap cap, Stroke::Join join, double miter = 10, std::vector<double> dashes = {}) {
  Stroke s;
  s.width = width;
  s.cap = cap;
  s.join = join;
  s.miter = miter;
  s.dashes = std::move(dashes);
  return s;
}

struct Case {
  const char* name;
  Path path;
  bool stroke;
  Stroke pen;
};

std::vector<Case> Cases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Case> cs;
  // sharp turns: the miter tips reach far from the points
  cs.push_back({"miter spikes", Poly({{20, 20}, {200, 30}, {25, 40}, {210, 60}, {30, 75}}, false), true,
                Pen(9, Stroke::Cap::Flat, Stroke::Join::Miter, 10)});
  cs.push_back({"square caps on a diagonal", Poly({{30, 150}, {150, 40}}, false), true,
                Pen(14, Stroke::Cap::Square, Stroke::Join::Round)});
  cs.push_back({"round dashes, bevels", Poly({{10, 190}, {120, 100}, {230, 190}, {10, 120}}, true), true,
                Pen(6, Stroke::Cap::Round, Stroke::Join::Bevel, 10, {7, 5})});
  cs.push_back({"thin and narrower than a pixel", Poly({{5, 5}, {235, 195}, {5, 195}}, false), true,
                Pen(0.3, Stroke::Cap::Round, Stroke::Join::Round)});
  cs.push_back({"cosmetic dashed", Poly({{3, 100}, {236, 110}, {120, 4}, {119, 196}}, true), true, [] {
                  Stroke s;
                  s.cosmetic = true;
                  s.dashes = {3, 2};
                  return s;
                }()});
  {
    Path p;  // a curve bulging far beyond its end points
    p.MoveTo({40, 100});
    p.BezierTo({-80, -120}, {320, 320}, {200, 100});
    cs.push_back({"wide curve", p, true, Pen(11, Stroke::Cap::Round, Stroke::Join::Round)});
    cs.push_back({"filled curve", p, false, {}});
  }
  {
    Path p;  // open figures of a fill close themselves, also mid-figure
    p.MoveTo({10, 10});
    p.LineTo({230, 20});
    p.LineTo({120, 60});
    p.MoveTo({200, 190});
    p.LineTo({20, 100});
    p.LineTo({20, 190});
    cs.push_back({"fill of open figures", p, false, {}});
  }
  {
    Path p = Poly({{nan, 0}, {30, 180}, {220, 160}, {200, 10}}, true);  // starts at its first finite point
    cs.push_back({"fill after a point that is not a number", p, false, {}});
    cs.push_back({"stroke after a point that is not a number", p, true, Pen(5, Stroke::Cap::Flat, Stroke::Join::Miter)});
  }
  cs.push_back({"far beyond the area", Poly({{-3e8, 50}, {4e8, 120}, {100, 2e8}}, true), false, {}});
  cs.push_back({"far stroke", Poly({{-3e6, 50}, {4e6, 130}}, false), true, Pen(7, Stroke::Cap::Flat, Stroke::Join::Round)});
  cs.push_back({"self-crossing star", Poly({{120, 5}, {190, 195}, {10, 70}, {230, 70}, {50, 195}}, true), false, {}});
  return cs;
}

TEST(CoverageMask, DrawsOnlyWhereItReadsBack) {
  ASSERT_EQ(Covered(Probe()), 0u) << "the probe covers nothing on clean memory";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Mask m = c.stroke ? StrokeMask(c.path, c.pen, kArea) : FillMask(c.path, true, kArea);
    EXPECT_GT(Covered(m), 0u);
    EXPECT_EQ(Covered(Probe()), 0u) << "pixels left behind";
  }
}

// A page drawn in strips side by side: each pixel is covered as it is when
// the whole area is drawn at once, wherever the strips divide it.
TEST(CoverageMask, StripsSideBySideMakeUpTheWholeArea) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto draw = [&](const RECT& r) { return c.stroke ? StrokeMask(c.path, c.pen, r) : FillMask(c.path, true, r); };
    const Mask whole = draw(kArea);
    for (LONG width : {7, 16, 33, 61}) {
      SCOPED_TRACE("strips of " + std::to_string(width));
      size_t differ = 0;
      for (LONG left = kArea.left; left < kArea.right; left += width) {
        const Mask strip = draw({left, kArea.top, std::min(left + width, kArea.right), kArea.bottom});
        for (LONG y = kArea.top; y < kArea.bottom; ++y)
          for (LONG x = left; x < std::min(left + width, kArea.right); ++x) differ += strip.At(x, y) != whole.At(x, y);
      }
      EXPECT_EQ(differ, 0u);
    }
  }
}

TEST(CoverageMask, RunsAgreeWithPixelsAndRegions) {
  // two triangles sharing no row span: each row's runs are sorted and apart
  Path p = Poly({{10, 10}, {100, 10}, {10, 100}}, true);
  Path q = Poly({{230, 190}, {130, 190}, {230, 90}}, true);
  for (auto& f : q.figs) p.figs.push_back(f);
  Mask m = FillMask(p, true, kArea);
  ASSERT_TRUE(m.HasRuns());
  EXPECT_EQ(m.At(10, 10), 255);
  EXPECT_EQ(m.At(99, 10), 255);
  EXPECT_EQ(m.At(100, 10), 0);
  EXPECT_EQ(m.At(229, 189), 255);
  EXPECT_EQ(m.At(120, 120), 0);
  size_t n = 0;
  for (const RECT& r : cvx::gfx::RegionFromMask(m).rects) n += (size_t)(r.right - r.left) * (size_t)(r.bottom - r.top);
  EXPECT_EQ(n, Covered(m));
}

}  // namespace

// The pixels cairo covers in `area` drawing with draw(cr) on device
// coordinates, on a surface reaching well past the area on every side:
// cairo's pixels beside a surface's edge are not those of the shape running on.
template <class Draw>
std::vector<uint8_t> CairoPixels(const RECT& area, Draw draw) {
  constexpr int kPad = 16;
  const int w = area.right - area.left, h = area.bottom - area.top;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w + 2 * kPad);
  std::vector<uint8_t> wide((size_t)stride * (h + 2 * kPad), 0);
  cairo_surface_t* s = cairo_image_surface_create_for_data(wide.data(), CAIRO_FORMAT_A8, w + 2 * kPad, h + 2 * kPad, stride);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, -area.left + kPad + 0.5 - 1.0 / 256, -area.top + kPad + 0.5 - 1.0 / 256);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  std::vector<uint8_t> covered((size_t)w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) covered[(size_t)y * w + x] = wide[(size_t)(y + kPad) * stride + x + kPad] ? 1 : 0;
  return covered;
}

// Fills of straight edges are scanned by the engine itself where they lie
// within the area, and by cairo where they touch its edges; either way a
// fill covers the pixels cairo's non-antialiased fill covers on the
// rasteriser's grid (pixel centres on whole coordinates, less 1/256). Random
// polygons on the 1/16-pixel grid of device paths, some on whole pixels,
// some rectilinear, self-crossing ones with both fill rules, inside the area
// and across its edges.
std::vector<uint8_t> CairoFill(const Path& p, bool winding, const RECT& area) {
  return CairoPixels(area, [&](cairo_t* cr) {
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    for (const auto& f : p.figs) {
      for (size_t i = 0; i < f.pts.size(); ++i) {
        if (i == 0 || f.kinds[i] == 0) cairo_move_to(cr, f.pts[i].x, f.pts[i].y);
        else cairo_line_to(cr, f.pts[i].x, f.pts[i].y);
      }
      if (f.closed) cairo_close_path(cr);
    }
    cairo_fill(cr);
  });
}

// The pixels of `m` in `area` that differ from cairo's `want`.
int Differ(const Mask& m, const std::vector<uint8_t>& want, const RECT& area) {
  int differ = 0;
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x)
      differ += (m.At(x, y) != 0) != (want[(size_t)(y - area.top) * (area.right - area.left) + (x - area.left)] != 0);
  return differ;
}

// FillRuns hands over the covered pixels of FillMask's mask, row by row from
// the top and left to right, for every path the scan converter takes (on the
// grid, within the area or past its edges, one figure or several), and
// nothing, saying so, for one it leaves to the mask (off the grid).
TEST(CoverageMask, FillRunsAreTheMasksRuns) {
  constexpr RECT kSmall{100, 50, 148, 90};
  std::mt19937 rng(5);
  auto coord = [&](LONG lo, LONG span, double step) { return lo + (double)(rng() % (unsigned)(span / step)) * step; };
  struct Seen {
    std::vector<std::array<LONG, 3>> runs;
    static void Add(void* self, LONG y, LONG x0, LONG x1) { static_cast<Seen*>(self)->runs.push_back({y, x0, x1}); }
  };
  int scanned = 0, left = 0;
  for (int t = 0; t < 600; ++t) {
    // sixteenths (28.4), whole pixels, and a third of a pixel (off the grid)
    const double step = t % 4 == 3 ? 1.0 / 3 : t % 2 ? 1.0 : 1.0 / 16;
    const LONG out = t % 3 == 2 ? 6 : 0;  // past the area's edges
    const LONG x0 = kSmall.left - out, y0 = kSmall.top - out;
    const LONG w = kSmall.right - kSmall.left + 2 * out, h = kSmall.bottom - kSmall.top + 2 * out;
    Path p;
    for (int fig = 0; fig < 1 + t % 3; ++fig) {
      const int n = 3 + (int)(rng() % 5);
      p.MoveTo({coord(x0, w, step), coord(y0, h, step)});
      for (int k = 1; k < n; ++k) p.LineTo({coord(x0, w, step), coord(y0, h, step)});
      p.Close();
    }
    const bool winding = t % 2 == 0;
    const Mask m = FillMask(p, winding, kSmall);
    Seen seen;
    const bool handed = cvx::gfx::FillRuns(p, winding, kSmall, &Seen::Add, &seen);
    SCOPED_TRACE("path " + std::to_string(t));
    if (!handed) {
      EXPECT_TRUE(seen.runs.empty());
      ++left;
      continue;
    }
    ASSERT_TRUE(m.HasRuns() || m.Empty());
    ++scanned;
    std::vector<std::array<LONG, 3>> want;
    for (LONG y = m.y; y < m.y + m.h; ++y)
      m.ForEachRun(y, m.x, m.x + m.w, [&](LONG a, LONG b, const uint8_t*) { want.push_back({y, a, b}); });
    EXPECT_EQ(seen.runs, want);
  }
  // both roads were taken
  EXPECT_GT(scanned, 100);
  EXPECT_GT(left, 100);
}

TEST(CoverageMask, FillsOfStraightEdgesCoverCairosPixels) {
  constexpr RECT kSmall{100, 50, 148, 90};  // an area not at the origin
  std::mt19937 rng(71);
  auto coord = [&](LONG lo, LONG span, int grid) {
    // in sixteenths of a pixel on a grid of `grid` sixteenths
    return lo + (double)((LONG)(rng() % (unsigned)(span * 16 / grid)) * grid) / 16.0;
  };
  int shown = 0;
  for (int t = 0; t < 6000 && shown < 3; ++t) {
    const int grid = t % 3 == 0 ? 16 : t % 3 == 1 ? 1 : 4;
    // a third of them reach past the area's edges
    const LONG out = t % 3 == 2 ? 6 : 0;
    const LONG x0 = kSmall.left - out, y0 = kSmall.top - out;
    const LONG w = kSmall.right - kSmall.left + 2 * out, h = kSmall.bottom - kSmall.top + 2 * out;
    std::vector<PtD> pts;
    const int n = 3 + (int)(rng() % 6);
    for (int k = 0; k < n; ++k) pts.push_back({coord(x0, w, grid), coord(y0, h, grid)});
    if (t % 5 == 0) {  // rectilinear: a box, or an L
      const PtD a = pts[0], b = pts[1];
      pts = {a, {b.x, a.y}, b, {a.x, b.y}};
      const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
      if (t % 10 == 0) pts = {a, {b.x, a.y}, {b.x, my}, {mx, my}, {mx, b.y}, {a.x, b.y}};
    }
    Path p = Poly(pts, t % 7 != 0);  // open figures of a fill close themselves
    const bool winding = rng() % 2;
    const Mask m = FillMask(p, winding, kSmall);
    const int differ = Differ(m, CairoFill(p, winding, kSmall), kSmall);
    if (differ) {
      ++shown;
      ADD_FAILURE() << "polygon " << t << " (" << n << " points, " << (winding ? "winding" : "alternate") << "): " << differ
                    << " pixels differ from cairo's";
    }
  }
}

// A wide pen's stroke of one straight segment is outlined and scanned by the
// engine itself; it covers the pixels cairo's non-antialiased stroke covers
// on the rasteriser's grid, with each cap, at widths from under a pixel to
// many, across whole and fractional positions, level, upright and slanted.
std::vector<uint8_t> CairoStroke(PtD a, PtD b, const Stroke& pen, const RECT& area) {
  return CairoPixels(area, [&](cairo_t* cr) {
    cairo_set_line_width(cr, std::max(pen.width, 1.0));
    cairo_set_line_cap(cr, pen.cap == Stroke::Cap::Square ? CAIRO_LINE_CAP_SQUARE
                           : pen.cap == Stroke::Cap::Flat ? CAIRO_LINE_CAP_BUTT
                                                          : CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
  });
}

TEST(CoverageMask, StrokesOfOneSegmentCoverCairosPixels) {
  constexpr RECT kSmall{100, 50, 180, 120};
  std::mt19937 rng(29);
  auto coord = [&](LONG lo, LONG span, int grid) {
    return lo + (double)((LONG)(rng() % (unsigned)(span * 16 / grid)) * grid) / 16.0;
  };
  const Stroke::Cap caps[] = {Stroke::Cap::Round, Stroke::Cap::Flat, Stroke::Cap::Square};
  int shown = 0;
  for (int t = 0; t < 9000 && shown < 3; ++t) {
    const int grid = t % 3 == 0 ? 16 : t % 3 == 1 ? 1 : 4;
    const LONG out = t % 4 == 3 ? 10 : 0;  // some reach past the area's edges
    const LONG x0 = kSmall.left + 12 - out, y0 = kSmall.top + 12 - out;
    const LONG w = kSmall.right - kSmall.left - 24 + 2 * out, h = kSmall.bottom - kSmall.top - 24 + 2 * out;
    PtD a{coord(x0, w, grid), coord(y0, h, grid)}, b{coord(x0, w, grid), coord(y0, h, grid)};
    if (t % 5 == 0) b.y = a.y;  // level
    if (t % 5 == 1) b.x = a.x;  // upright
    if (a.x == b.x && a.y == b.y) continue;
    // widths in sixteenths up to 24 pixels, a few under one pixel
    const double width = t % 11 == 0 ? 0.5 : (double)(1 + rng() % 384) / 16;
    const Stroke pen = Pen(width, caps[t % 3], Stroke::Join::Round);
    const Mask m = StrokeMask(Poly({a, b}, false), pen, kSmall);
    const int differ = Differ(m, CairoStroke(a, b, pen, kSmall), kSmall);
    if (differ) {
      ++shown;
      ADD_FAILURE() << "segment " << t << " (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ") width " << width
                    << " cap " << t % 3 << ": " << differ << " pixels differ from cairo's";
    }
  }
}
