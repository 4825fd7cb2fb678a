#include "platform/gfx/raster.h"

#include "platform/gfx/device.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cvx::gfx {

namespace {

constexpr double kEdge = 1.0 / 256;

bool AreaOk(const RECT& a) {
  return !RectEmpty(a) && RectWidth(a) * RectHeight(a) <= (int64_t)1 << 28;
}

void AddPath(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  for (auto& f : path.figs) {
    for (size_t i = 0; i < f.pts.size();) {
      const PtD& p = f.pts[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        ++i;
        continue;
      }
      if (i == 0 || f.kinds[i] == 0) {
        cairo_move_to(cr, p.x, p.y);
        ++i;
      } else if (f.kinds[i] == 2 && i + 2 < f.pts.size()) {
        cairo_curve_to(cr, f.pts[i].x, f.pts[i].y, f.pts[i + 1].x, f.pts[i + 1].y, f.pts[i + 2].x, f.pts[i + 2].y);
        i += 3;
      } else {
        cairo_line_to(cr, p.x, p.y);
        ++i;
      }
    }
    if (f.closed && !f.pts.empty()) cairo_close_path(cr);
  }
}

template <class Draw>
Mask Rasterise(const RECT& area, Draw draw) {
  Mask m;
  if (!AreaOk(area)) return m;
  m.x = area.left;
  m.y = area.top;
  m.w = area.right - area.left;
  m.h = area.bottom - area.top;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, m.w, m.h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Mask{};
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, -m.x + 0.5 - kEdge, -m.y + 0.5 - kEdge);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  m.a.resize((size_t)m.w * m.h);
  for (LONG y = 0; y < m.h; ++y)
    for (LONG x = 0; x < m.w; ++x) m.a[(size_t)y * m.w + x] = data[(size_t)y * stride + x] ? 255 : 0;
  cairo_surface_destroy(s);
  return m;
}

RECT PathArea(const Path& path, double margin, const RECT& area) {
  double x0, y0, x1, y1;
  if (!path.Bounds(&x0, &y0, &x1, &y1)) return {0, 0, 0, 0};
  // far-away geometry does not ask for huge masks
  auto clampd = [](double v) { return std::max(-1e7, std::min(1e7, v)); };
  RECT r{(LONG)std::floor(clampd(x0 - margin)) - 1, (LONG)std::floor(clampd(y0 - margin)) - 1,
         (LONG)std::ceil(clampd(x1 + margin)) + 2, (LONG)std::ceil(clampd(y1 + margin)) + 2};
  return IntersectRects(r, area);
}

// The rasteriser works in fixed point of about 23 bits: a fill reaching
// further is clipped first to a box a little larger than the area drawn, figure
// by figure (lines only), which leaves the covered pixels of the area alone.
constexpr double kFar = 1 << 22;

bool Reaches(const Path& path, double limit) {
  double x0, y0, x1, y1;
  return path.Bounds(&x0, &y0, &x1, &y1) && (x0 < -limit || y0 < -limit || x1 > limit || y1 > limit);
}

Path ClipFill(Path path, const RECT& area) {
  path.Flatten();
  double box[4] = {area.left - 16.0, area.top - 16.0, area.right + 16.0, area.bottom + 16.0};
  Path out;
  for (auto& f : path.figs) {
    std::vector<PtD> poly;
    for (auto& p : f.pts)
      if (std::isfinite(p.x) && std::isfinite(p.y)) poly.push_back(p);
    // one side of the box at a time
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
      auto in = [&](const PtD& p) {
        switch (side) {
          case 0: return p.x >= box[0];
          case 1: return p.y >= box[1];
          case 2: return p.x <= box[2];
          default: return p.y <= box[3];
        }
      };
      auto cross = [&](const PtD& a, const PtD& b) {
        double t = side == 0 ? (box[0] - a.x) / (b.x - a.x)
                   : side == 1 ? (box[1] - a.y) / (b.y - a.y)
                   : side == 2 ? (box[2] - a.x) / (b.x - a.x)
                               : (box[3] - a.y) / (b.y - a.y);
        return PtD{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
      };
      std::vector<PtD> next;
      for (size_t i = 0; i < poly.size(); ++i) {
        const PtD &a = poly[i], &b = poly[(i + 1) % poly.size()];
        bool ia = in(a), ib = in(b);
        if (ia) next.push_back(a);
        if (ia != ib) next.push_back(cross(a, b));
      }
      poly = std::move(next);
    }
    if (poly.size() < 3) continue;
    out.MoveTo(poly[0]);
    for (size_t i = 1; i < poly.size(); ++i) out.LineTo(poly[i]);
    out.Close();
  }
  return out;
}

}  // namespace

Mask FillMask(const Path& whole, bool winding, const RECT& area) {
  RECT at = PathArea(whole, 0, area);
  bool far = Reaches(whole, kFar) && !RectEmpty(at);
  Path clipped;
  if (far) clipped = ClipFill(whole, at);
  const Path& path = far ? clipped : whole;
  return Rasterise(at, [&](cairo_t* cr) {
    AddPath(cr, path);
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  });
}

namespace {

// The pixel a device coordinate lies in, on the rasteriser's grid.
double PixelOf(double v) { return std::floor(v + 0.5 - kEdge); }

// Cosmetic lines: each segment steps one pixel at a time along its major
// axis and sets the one pixel nearest the line in the other, leaving out its
// end point (the next segment, or nobody, draws it). Only the steps inside
// the area are walked, so a segment reaching far beyond it costs nothing.
Mask CosmeticMask(Path path, const Stroke& st, const RECT& area) {
  Mask m;
  RECT at = PathArea(path, 1, area);
  if (!AreaOk(at)) return m;
  m.x = at.left, m.y = at.top, m.w = at.right - at.left, m.h = at.bottom - at.top;
  m.a.assign((size_t)m.w * m.h, 0);
  path.Flatten();
  double period = 0;
  for (double d : st.dashes) period += d;
  auto on = [&](double step) {
    if (!(period > 0)) return true;
    double phase = std::fmod(step + st.dashOffset, period);
    for (size_t i = 0; i < st.dashes.size(); ++i) {
      if (phase < st.dashes[i]) return i % 2 == 0;
      phase -= st.dashes[i];
    }
    return true;
  };
  auto set = [&](double px, double py) {
    if (px < at.left || py < at.top || px >= at.right || py >= at.bottom) return;
    m.a[(size_t)((LONG)py - m.y) * m.w + (size_t)((LONG)px - m.x)] = 255;
  };
  for (auto& f : path.figs) {
    std::vector<PtD> pts;
    for (auto& p : f.pts)
      if (std::isfinite(p.x) && std::isfinite(p.y)) pts.push_back(p);
    if (f.closed && pts.size() > 1) pts.push_back(pts.front());
    double walked = 0;  // steps taken along the figure, for the dashes
    for (size_t i = 1; i < pts.size(); ++i) {
      PtD a = pts[i - 1], b = pts[i];
      bool xMajor = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
      double a0 = xMajor ? a.x : a.y, b0 = xMajor ? b.x : b.y;  // major axis
      double a1 = xMajor ? a.y : a.x, b1 = xMajor ? b.y : b.x;  // minor axis
      double first = PixelOf(a0), last = PixelOf(b0);
      if (first == last) continue;
      double dir = last > first ? 1 : -1, slope = (b1 - a1) / (b0 - a0);
      // the steps inside the area on the major axis
      double lo = xMajor ? at.left : at.top, hi = (xMajor ? at.right : at.bottom) - 1;
      double from = first, to = last - dir;
      double s0 = dir > 0 ? std::max(from, lo) : std::min(from, hi);
      double s1 = dir > 0 ? std::min(to, hi) : std::max(to, lo);
      for (double q = s0; dir > 0 ? q <= s1 : q >= s1; q += dir) {
        if (!on(walked + std::fabs(q - first))) continue;
        double r = PixelOf(a1 + (q - a0) * slope);
        xMajor ? set(q, r) : set(r, q);
      }
      walked += std::fabs(last - first);
    }
  }
  return m;
}

}  // namespace

Mask StrokeMask(const Path& path, const Stroke& st, const RECT& area) {
  if (st.cosmetic) return CosmeticMask(path, st, area);
  double margin = st.width / 2 + 1;
  if (st.join == Stroke::Join::Miter) margin *= std::max(1.0, st.miter);
  if (st.cap == Stroke::Cap::Square) margin *= 1.5;
  return Rasterise(PathArea(path, margin, area), [&](cairo_t* cr) {
    AddPath(cr, path);
    cairo_set_line_width(cr, std::max(st.width, 1.0));
    cairo_set_line_cap(cr, st.cap == Stroke::Cap::Square ? CAIRO_LINE_CAP_SQUARE
                           : st.cap == Stroke::Cap::Flat ? CAIRO_LINE_CAP_BUTT
                                                         : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, st.join == Stroke::Join::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                            : st.join == Stroke::Join::Miter ? CAIRO_LINE_JOIN_MITER
                                                             : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, std::max(1.0, st.miter));
    if (!st.dashes.empty()) {
      // a pattern of nothing but zeros would put cairo in an error state
      bool positive = false;
      for (double d : st.dashes) positive |= d > 0;
      if (positive) cairo_set_dash(cr, st.dashes.data(), (int)st.dashes.size(), st.dashOffset);
    }
    cairo_stroke(cr);
  });
}

void AverageSpan(double from, double size, LONG limit, LONG* lo, LONG* hi) {
  // the pixels whose centres lie in [from, from + size)
  double a = std::ceil(std::clamp(from - 0.5, -1e9, 1e9)), b = std::ceil(std::clamp(from + size - 0.5, -1e9, 1e9));
  if (b <= a) b = a + 1;
  *lo = (LONG)std::clamp<double>(a, 0, limit);
  *hi = (LONG)std::clamp<double>(b, 0, limit);
}

StretchCombine StretchCombineOf(int mode) {
  switch (mode) {
    case HALFTONE: return StretchCombine::Average;
    case BLACKONWHITE: return StretchCombine::And;
    case WHITEONBLACK: return StretchCombine::Or;
  }
  return StretchCombine::Pick;
}

void StretchSpan(double centre, double size, StretchCombine how, LONG limit, LONG* lo, LONG* hi) {
  if (how != StretchCombine::Pick && size > 1 + 1e-9) {
    AverageSpan(centre - size / 2, size, limit, lo, hi);
    return;
  }
  double f = std::floor(centre);
  if (!(f >= 0 && f < limit)) {
    *lo = *hi = 0;
    return;
  }
  *lo = (LONG)f;
  *hi = *lo + 1;
}

bool ShadeGradient(const TRIVERTEX* v, ULONG nv, const void* mesh, ULONG count, ULONG mode, const Region& clip,
                   const std::function<void(LONG x, LONG y, uint32_t rgb)>& put) {
  if (!v || (!mesh && count) || mode > GRADIENT_FILL_TRIANGLE) return false;
  // every index first: a bad mesh draws nothing
  for (ULONG i = 0; i < count; ++i) {
    if (mode == GRADIENT_FILL_TRIANGLE) {
      const auto& t = static_cast<const GRADIENT_TRIANGLE*>(mesh)[i];
      if (t.Vertex1 >= nv || t.Vertex2 >= nv || t.Vertex3 >= nv) return false;
    } else {
      const auto& r = static_cast<const GRADIENT_RECT*>(mesh)[i];
      if (r.UpperLeft >= nv || r.LowerRight >= nv) return false;
    }
  }
  auto channel = [](const TRIVERTEX& t, int ch) -> double {
    return ch == 0 ? t.Red >> 8 : ch == 1 ? t.Green >> 8 : t.Blue >> 8;
  };
  RECT limit = clip.Bounds();
  for (ULONG i = 0; i < count; ++i) {
    if (mode == GRADIENT_FILL_TRIANGLE) {
      const auto& t = static_cast<const GRADIENT_TRIANGLE*>(mesh)[i];
      const TRIVERTEX* tv[3] = {&v[t.Vertex1], &v[t.Vertex2], &v[t.Vertex3]};
      PtD p[3];
      for (int k = 0; k < 3; ++k) p[k] = {(double)tv[k]->x, (double)tv[k]->y};
      double det = (p[1].y - p[2].y) * (p[0].x - p[2].x) + (p[2].x - p[1].x) * (p[0].y - p[2].y);
      if (det == 0) continue;
      Path path;
      path.MoveTo(p[0]);
      path.LineTo(p[1]);
      path.LineTo(p[2]);
      path.Close();
      Mask m = FillMask(path, false, limit);
      if (m.Empty()) continue;
      for (const RECT& cr : clip.rects)
        for (LONG py = std::max(cr.top, m.y); py < std::min(cr.bottom, m.y + m.h); ++py)
          for (LONG px = std::max(cr.left, m.x); px < std::min(cr.right, m.x + m.w); ++px) {
            if (!m.a[(size_t)(py - m.y) * m.w + (px - m.x)]) continue;
            double l0 = ((p[1].y - p[2].y) * (px - p[2].x) + (p[2].x - p[1].x) * (py - p[2].y)) / det;
            double l1 = ((p[2].y - p[0].y) * (px - p[2].x) + (p[0].x - p[2].x) * (py - p[2].y)) / det;
            double l2 = 1 - l0 - l1;
            uint32_t c = 0;
            for (int ch = 0; ch < 3; ++ch) {
              double val = l0 * channel(*tv[0], ch) + l1 * channel(*tv[1], ch) + l2 * channel(*tv[2], ch);
              c |= (uint32_t)std::clamp((int)std::lround(val), 0, 255) << (16 - 8 * ch);
            }
            put(px, py, c);
          }
    } else {
      const auto& r = static_cast<const GRADIENT_RECT*>(mesh)[i];
      const TRIVERTEX &a = v[r.UpperLeft], &b = v[r.LowerRight];
      bool horiz = mode == GRADIENT_FILL_RECT_H;
      RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      const int64_t span = horiz ? RectWidth(box) : RectHeight(box);
      if (box.right == box.left || box.bottom == box.top) continue;
      const TRIVERTEX& from = horiz ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
      const TRIVERTEX& to = &from == &a ? b : a;
      for (const RECT& cr : clip.rects) {
        RECT q = IntersectRects(cr, box);
        for (LONG py = q.top; py < q.bottom; ++py)
          for (LONG px = q.left; px < q.right; ++px) {
            double f = (double)(horiz ? (int64_t)px - box.left : (int64_t)py - box.top) / (double)span;
            uint32_t c = 0;
            for (int ch = 0; ch < 3; ++ch) {
              double val = channel(from, ch) + (channel(to, ch) - channel(from, ch)) * f;
              c |= (uint32_t)std::clamp((int)std::floor(val), 0, 255) << (16 - 8 * ch);
            }
            put(px, py, c);
          }
      }
    }
  }
  return true;
}

Region RegionFromMask(const Mask& m) {
  std::vector<RECT> rows;
  for (LONG y = 0; y < m.h; ++y) {
    const uint8_t* row = &m.a[(size_t)y * m.w];
    for (LONG x = 0; x < m.w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      LONG x0 = x;
      while (x < m.w && row[x]) ++x;
      rows.push_back({m.x + x0, m.y + y, m.x + x, m.y + y + 1});
    }
  }
  return Region::FromRects(rows.data(), rows.size());
}

namespace {

LONG ClampCoord(double v, LONG lo, LONG hi) {
  if (!(v > lo)) return lo;  // NaN too
  if (v > hi) return hi;
  return (LONG)v;
}

// The pixels whose centres lie in [x0, x1) x [y0, y1), within `limit`.
RECT PixelsOf(double x0, double y0, double x1, double y1, const RECT& limit) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // the rasteriser's sample point of pixel x lies kEdge right of x
  return {ClampCoord(std::ceil(x0 - kEdge), limit.left, limit.right),
          ClampCoord(std::ceil(y0 - kEdge), limit.top, limit.bottom),
          ClampCoord(std::ceil(x1 - kEdge), limit.left, limit.right),
          ClampCoord(std::ceil(y1 - kEdge), limit.top, limit.bottom)};
}

// A closed figure of four lines along the axes (a fifth point may repeat the
// first): its box.
bool RectFigure(const Path::Figure& f, double* x0, double* y0, double* x1, double* y1) {
  size_t n = f.pts.size();
  if (n == 5 && f.pts[4].x == f.pts[0].x && f.pts[4].y == f.pts[0].y) n = 4;
  if (n != 4) return false;
  for (size_t i = 1; i < f.kinds.size(); ++i)
    if (f.kinds[i] != 1) return false;
  for (size_t i = 0; i < 4; ++i) {
    const PtD &a = f.pts[i], &b = f.pts[(i + 1) % 4];
    if (a.x != b.x && a.y != b.y) return false;
  }
  *x0 = std::min(f.pts[0].x, f.pts[2].x);
  *x1 = std::max(f.pts[0].x, f.pts[2].x);
  *y0 = std::min(f.pts[0].y, f.pts[2].y);
  *y1 = std::max(f.pts[0].y, f.pts[2].y);
  // two opposite corners span the box only when the others are its other corners
  return (f.pts[1].x == *x0 || f.pts[1].x == *x1) && (f.pts[1].y == *y0 || f.pts[1].y == *y1) &&
         (f.pts[0].x != f.pts[2].x) && (f.pts[0].y != f.pts[2].y);
}

}  // namespace

Region RegionFromPath(const Path& path, bool winding, const RECT& limit) {
  double x0, y0, x1, y1;
  if (!path.Bounds(&x0, &y0, &x1, &y1)) return Region{};
  // Rectangles: exact, whatever their size. Overlapping ones fill the same
  // under both rules only when there is one.
  if (winding || path.figs.size() == 1) {
    std::vector<RECT> rs;
    bool all = true;
    for (auto& f : path.figs) {
      double a, b, c, d;
      if (!RectFigure(f, &a, &b, &c, &d)) {
        all = false;
        break;
      }
      rs.push_back(PixelsOf(a, b, c, d, limit));
    }
    if (all) return Region::FromRects(rs.data(), rs.size());
  }
  auto clampd = [](double v) { return std::max(-1e9, std::min(1e9, v)); };
  RECT box{(LONG)std::floor(clampd(x0)) - 1, (LONG)std::floor(clampd(y0)) - 1, (LONG)std::ceil(clampd(x1)) + 2,
           (LONG)std::ceil(clampd(y1)) + 2};
  return RegionFromMask(FillMask(path, winding, IntersectRects(box, limit)));
}

Region TransformRegion(const Region& r, const Mat& m, double shift, const RECT& limit) {
  if (m.IsAxisAligned()) {
    std::vector<RECT> out;
    out.reserve(r.rects.size());
    for (const RECT& q : r.rects) {
      double x0, y0, x1, y1;
      m.Apply(q.left, q.top, &x0, &y0);
      m.Apply(q.right, q.bottom, &x1, &y1);
      RECT d = PixelsOf(x0 + shift, y0 + shift, x1 + shift, y1 + shift, limit);
      if (!RectEmpty(d)) out.push_back(d);
    }
    return Region::FromRects(out.data(), out.size());
  }
  Path p;
  for (const RECT& q : r.rects) {
    LONG xs[4] = {q.left, q.right, q.right, q.left}, ys[4] = {q.top, q.top, q.bottom, q.bottom};
    for (int i = 0; i < 4; ++i) {
      PtD d;
      m.Apply(xs[i], ys[i], &d.x, &d.y);
      d.x += shift;
      d.y += shift;
      if (i == 0)
        p.MoveTo(d);
      else
        p.LineTo(d);
    }
    p.Close();
  }
  return RegionFromPath(p, true, limit);
}

// ------------------------------------------------------------ raster operations
uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
  uint32_t r;
  switch (rop2) {
    case 1: r = 0; break;              // black
    case 2: r = ~(p | d); break;       // not merge pen
    case 3: r = ~p & d; break;         // mask not pen
    case 4: r = ~p; break;             // not copy pen
    case 5: r = p & ~d; break;         // mask pen not
    case 6: r = ~d; break;             // not
    case 7: r = p ^ d; break;          // xor pen
    case 8: r = ~(p & d); break;       // not mask pen
    case 9: r = p & d; break;          // mask pen
    case 10: r = ~(p ^ d); break;      // not xor pen
    case 11: r = d; break;             // nop
    case 12: r = ~p | d; break;        // merge not pen
    case 13: r = p; break;             // copy pen
    case 14: r = p | ~d; break;        // merge pen not
    case 15: r = p | d; break;         // merge pen
    case 16: r = 0xFFFFFF; break;      // white
    default: r = p; break;
  }
  return r & 0xFFFFFF;
}

uint8_t Rop3OfRop2(int rop2) {
  if (rop2 < 1 || rop2 > 16) rop2 = 13;
  unsigned m = (unsigned)rop2 - 1;
  return (uint8_t)(((m & 3) | ((m & 0xC) << 2)) * 5);
}

int Rop2OfRop3(uint8_t code) {
  for (int r2 = 1; r2 <= 16; ++r2)
    if (Rop3OfRop2(r2) == code) return r2;
  return 13;
}

uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r;
  switch (code) {
    case 0x00: r = 0; break;
    case 0xFF: r = 0xFFFFFF; break;
    case 0xCC: r = s; break;
    case 0xF0: r = p; break;
    case 0xAA: r = d; break;
    case 0x33: r = ~s; break;
    case 0x55: r = ~d; break;
    case 0x0F: r = ~p; break;
    case 0x66: r = s ^ d; break;
    case 0x88: r = s & d; break;
    case 0xEE: r = s | d; break;
    case 0x5A: r = p ^ d; break;
    case 0xA0: r = p & d; break;
    case 0xFA: r = p | d; break;
    case 0xC0: r = p & s; break;
    case 0xE2: r = (s & p) | (~s & d); break;
    case 0xB8: r = (s & d) | (~s & p); break;
    default: {
      r = 0;
      for (int i = 0; i < 8; ++i) {
        if (!((code >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
      }
    }
  }
  return r & 0xFFFFFF;
}

// ------------------------------------------------------------ patterns, colours
bool HatchBit(int style, int x, int y) {
  x &= 7;
  y &= 7;
  switch (style) {
    case 0: return y == 7;                      // horizontal
    case 1: return x == 7;                      // vertical
    case 2: return x == y;                      // forward diagonal
    case 3: return x + y == 7;                  // backward diagonal
    case 4: return x == 7 || y == 7;            // cross
    case 5: return x == y || x + y == 7;        // diagonal cross
  }
  return false;
}

uint32_t NearestEntry(const uint32_t* entries, size_t n, uint32_t c) {
  uint32_t best = 0;
  long bestD = -1;
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = entries[i];
    long d0 = (long)(p & 0xFF) - (long)(c & 0xFF);
    long d1 = (long)((p >> 8) & 0xFF) - (long)((c >> 8) & 0xFF);
    long d2 = (long)((p >> 16) & 0xFF) - (long)((c >> 16) & 0xFF);
    long d = d0 * d0 + d1 * d1 + d2 * d2;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = (uint32_t)i;
      if (d == 0) break;
    }
  }
  return best;
}

// ------------------------------------------------------------ brushes
bool Brush::At(LONG x, LONG y, uint32_t* out) const {
  switch (kind) {
    case Kind::None: return false;
    case Kind::Solid: *out = color; return true;
    case Kind::Hatch:
      if (HatchBit(hatch, x - origin.x, y - origin.y)) {
        *out = color;
        return true;
      }
      if (transparentBack) return false;
      *out = back;
      return true;
    case Kind::Pattern: {
      if (pw <= 0 || ph <= 0 || pixels.size() < (size_t)pw * ph) return false;
      LONG px = ((x - origin.x) % pw + pw) % pw, py = ((y - origin.y) % ph + ph) % ph;
      *out = pixels[(size_t)py * pw + px];
      return true;
    }
  }
  return false;
}

}  // namespace cvx::gfx
