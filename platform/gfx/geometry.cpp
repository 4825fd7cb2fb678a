/*
 * Provides the matrix, path and rectangle arithmetic for drawing shapes. A path is a list of
 * figures, each with parallel arrays of points and kinds: 0 starts a figure, 1 is a line end, and
 * 2 marks the three points of a Bezier segment. The shape builders work in a unit box with v
 * running downwards and map it through a BoxMap, so one formula serves rotated and skewed boxes;
 * the pixel ellipse works directly in device pixels instead. Flatten replaces curves with line
 * segments.
 */
#include "platform/gfx/geometry.h"

#include <algorithm>
#include <cmath>

namespace cvx::gfx {

bool Mat::Invert(Mat* out) const {
  double det = Det();
  if (det == 0 || !std::isfinite(det)) return false;
  Mat m;
  m.a = d / det;
  m.b = -b / det;
  m.c = -c / det;
  m.d = a / det;
  // The inverse translation is the old one sent through the inverted linear part and negated, so a
  // to d must be set first.
  m.e = -(e * m.a + f * m.c);
  m.f = -(e * m.b + f * m.d);
  *out = m;
  return true;
}

bool Mat::Finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
         std::isfinite(f);
}

// ------------------------------------------------------------ Path
void Path::MoveTo(PtD p, size_t room) {
  figs.emplace_back();
  figs.back().pts.reserve(room);
  figs.back().kinds.reserve(room);
  figs.back().pts.push_back(p);
  figs.back().kinds.push_back(0);
}

void Path::LineTo(PtD p) {
  // Drawing on after a closed figure starts a new one at the closed figure's first point. That
  // point is passed by value, which matters because MoveTo may reallocate the figure list.
  if (figs.empty() || figs.back().closed) MoveTo(figs.empty() ? p : figs.back().pts.front());
  figs.back().pts.push_back(p);
  figs.back().kinds.push_back(1);
}

void Path::BezierTo(PtD c1, PtD c2, PtD p) {
  // With no figure open, the curve starts at its own first control point.
  if (figs.empty() || figs.back().closed) MoveTo(figs.empty() ? c1 : figs.back().pts.front());
  auto& f = figs.back();
  f.pts.insert(f.pts.end(), {c1, c2, p});
  f.kinds.insert(f.kinds.end(), {2, 2, 2});
}

void Path::Close() {
  if (!figs.empty()) figs.back().closed = true;
}

bool Path::Empty() const {
  for (auto& f : figs)
    if (f.pts.size() > 1) return false;
  return true;
}

bool Path::HasCurves() const {
  for (auto& f : figs)
    for (uint8_t k : f.kinds)
      if (k == 2) return true;
  return false;
}

// Control points count too, so the box may be larger than the curve itself. Non-finite points are
// skipped, and when no point is left the outputs stay unwritten.
bool Path::Bounds(double* x0, double* y0, double* x1, double* y1) const {
  bool any = false;
  for (auto& f : figs)
    for (auto& p : f.pts) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      if (!any) {
        *x0 = *x1 = p.x;
        *y0 = *y1 = p.y;
        any = true;
      } else {
        *x0 = std::min(*x0, p.x);
        *x1 = std::max(*x1, p.x);
        *y0 = std::min(*y0, p.y);
        *y1 = std::max(*y1, p.y);
      }
    }
  return any;
}

void Path::Flatten() {
  for (auto& f : figs) {
    std::vector<PtD> pts;
    std::vector<uint8_t> kinds;
    for (size_t i = 0; i < f.pts.size();) {
      if (f.kinds[i] == 2 && i + 2 < f.pts.size() && !pts.empty()) {
        PtD p0 = pts.back(), p1 = f.pts[i], p2 = f.pts[i + 1], p3 = f.pts[i + 2];
        // Sixteen equal steps of t; the start is already in the list, and k = 16 gives t = 1,
        // which lands exactly on the end point.
        for (int k = 1; k <= 16; ++k) {
          double t = k / 16.0, u = 1 - t;
          pts.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                         u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
          kinds.push_back(1);
        }
        i += 3;
      } else {
        pts.push_back(f.pts[i]);
        kinds.push_back(f.kinds[i] == 0 ? 0 : 1);
        ++i;
      }
    }
    f.pts = std::move(pts);
    f.kinds = std::move(kinds);
  }
}

// ------------------------------------------------------------ shapes
BoxMap BoxMap::Of(const PtD* c) {
  // Origin and two edge vectors come from corners 0, 1 and 3; corner 2 is implied, as the box is a
  // parallelogram.
  return {c[0], {c[1].x - c[0].x, c[1].y - c[0].y}, {c[3].x - c[0].x, c[3].y - c[0].y}};
}

void BoxCorners(const Mat& m, LONG l, LONG t, LONG r, LONG b, bool compatibleEdges, PtD* c, bool* axis) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  m.Apply(l, t, &c[0].x, &c[0].y);
  m.Apply(r, t, &c[1].x, &c[1].y);
  m.Apply(r, b, &c[2].x, &c[2].y);
  m.Apply(l, b, &c[3].x, &c[3].y);
  *axis = m.IsAxisAligned();
  if (!compatibleEdges) return;
  for (int i = 0; i < 4; ++i) c[i] = WholePixel(c[i]);
  if (!*axis) return;
  // Opposite corners give the extent even when the transform mirrors the box or turns it by a
  // quarter.
  double minx = std::min(c[0].x, c[2].x), maxx = std::max(c[0].x, c[2].x);
  double miny = std::min(c[0].y, c[2].y), maxy = std::max(c[0].y, c[2].y);
  // Compatible edges leave out the right and bottom pixel: 10 to 20 becomes 10 to 19. A box
  // narrower than one pixel is left alone so that it cannot invert.
  if (maxx - minx >= 1) maxx -= 1;
  if (maxy - miny >= 1) maxy -= 1;
  c[0] = {minx, miny};
  c[1] = {maxx, miny};
  c[2] = {maxx, maxy};
  c[3] = {minx, maxy};
}

void InsetBox(PtD* c, double d) {
  if (d <= 0) return;
  double minx = std::min(c[0].x, c[2].x), maxx = std::max(c[0].x, c[2].x);
  double miny = std::min(c[0].y, c[2].y), maxy = std::max(c[0].y, c[2].y);
  minx += d;
  maxx -= d;
  miny += d;
  maxy -= d;
  // An inset beyond the middle collapses the side to its centre: 0 to 4 inset by 3 gives 3 and 1,
  // so both become 2.
  if (maxx < minx) maxx = minx = (minx + maxx) / 2;
  if (maxy < miny) maxy = miny = (miny + maxy) / 2;
  c[0] = {minx, miny};
  c[1] = {maxx, miny};
  c[2] = {maxx, maxy};
  c[3] = {minx, maxy};
}

void AddArc(Path& p, const BoxMap& bm, double a0, double a1, bool moveFirst) {
  auto pt = [&](double a) { return bm.At(0.5 + 0.5 * std::cos(a), 0.5 - 0.5 * std::sin(a)); };
  double sweep = a1 - a0;
  // One Bezier per quarter turn at most: 100 degrees takes two. The small subtraction keeps
  // rounding noise from adding a piece to an exact quarter, and a zero sweep still gets one.
  int n = std::max(1, (int)std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9));
  double step = sweep / n;
  if (moveFirst)
    p.MoveTo(pt(a0));
  else
    p.LineTo(pt(a0));
  for (int i = 0; i < n; ++i) {
    double s = a0 + i * step, e = s + step;
    // Handle length for a unit circle, about 0.5523 for a quarter turn. It turns negative with a
    // negative sweep, so the handles point the right way for clockwise arcs.
    double k = 4.0 / 3.0 * std::tan((e - s) / 4);
    // the derivative of (cos, -sin) is (-sin, -cos) in parameter space
    double u0 = 0.5 + 0.5 * std::cos(s), v0 = 0.5 - 0.5 * std::sin(s);
    double u3 = 0.5 + 0.5 * std::cos(e), v3 = 0.5 - 0.5 * std::sin(e);
    double u1 = u0 + k * 0.5 * -std::sin(s), v1 = v0 + k * 0.5 * -std::cos(s);
    double u2 = u3 - k * 0.5 * -std::sin(e), v2 = v3 - k * 0.5 * -std::cos(e);
    p.BezierTo(bm.At(u1, v1), bm.At(u2, v2), bm.At(u3, v3));
  }
}

void AddEllipse(Path& p, const BoxMap& bm) {
  const double k = 0.5 * kKappa;
  p.MoveTo(bm.At(1, 0.5));
  p.BezierTo(bm.At(1, 0.5 + k), bm.At(0.5 + k, 1), bm.At(0.5, 1));
  p.BezierTo(bm.At(0.5 - k, 1), bm.At(0, 0.5 + k), bm.At(0, 0.5));
  p.BezierTo(bm.At(0, 0.5 - k), bm.At(0.5 - k, 0), bm.At(0.5, 0));
  p.BezierTo(bm.At(0.5 + k, 0), bm.At(1, 0.5 - k), bm.At(1, 0.5));
  p.Close();
}

void AddPixelEllipse(Path& p, const Path::PixelBox& box) {
  const int64_t w = (int64_t)box.x1 - box.x0, h = (int64_t)box.y1 - box.y0;
  // beyond a few thousand pixels the curve is smooth enough as it is
  if (w < 2 || h < 2 || w > 16384 || h > 16384) return;
  const double a = w / 2.0, b = h / 2.0;
  struct Px {
    int64_t i, j;
  };
  // the top left quarter, as offsets into the box
  std::vector<Px> q;
  // This loop takes one pixel per column where the outline is flatter than 45 degrees, the next
  // one takes one per row where it is steeper, so neither leaves gaps. In a 10 by 10 box, column 2
  // has u = 3, v = 4 and gives (2, 1); column 1 is too steep, and row 2 supplies (1, 2) instead.
  for (int64_t i = 0; i <= (int64_t)std::floor(a); ++i) {
    double u = a - (double)i, v = b * std::sqrt(std::max(0.0, 1 - (u / a) * (u / a)));
    if (b * b * u <= a * a * v + 1e-9) q.push_back({i, (int64_t)std::floor(b - v + 0.5)});
  }
  for (int64_t j = 0; j <= (int64_t)std::floor(b); ++j) {
    double v = b - (double)j, u = a * std::sqrt(std::max(0.0, 1 - (v / b) * (v / b)));
    if (a * a * v <= b * b * u + 1e-9) q.push_back({(int64_t)std::floor(a - u + 0.5), j});
  }
  // from the left end of the box's middle to the top of it
  auto angle = [&](const Px& x) { return std::atan2((b - (double)x.j) / b, (a - (double)x.i) / a); };
  // The angle is 0 at the left end and pi/2 at the top, so the descending sort puts the top first.
  // The four walks below rely on that order, alternating backwards and forwards to keep the ring
  // continuous.
  std::sort(q.begin(), q.end(), [&](const Px& l, const Px& r) { return angle(l) > angle(r); });
  std::vector<Px> ring;
  auto add = [&](int64_t i, int64_t j) {
    // Neighbouring quarters meet at the same pixel, which must enter the ring only once.
    if (ring.empty() || ring.back().i != i || ring.back().j != j) ring.push_back({i, j});
  };
  // right to bottom, bottom to left, left to top, top to right
  for (size_t k = q.size(); k-- > 0;) add(w - q[k].i, h - q[k].j);
  for (const Px& x : q) add(x.i, h - x.j);
  for (size_t k = q.size(); k-- > 0;) add(q[k].i, q[k].j);
  for (const Px& x : q) add(w - x.i, x.j);
  while (ring.size() > 1 && ring.back().i == ring.front().i && ring.back().j == ring.front().j) ring.pop_back();
  if (ring.size() < 2) return;
  p.MoveTo({(double)(box.x0 + ring[0].i), (double)(box.y0 + ring[0].j)});
  for (size_t k = 1; k < ring.size(); ++k) p.LineTo({(double)(box.x0 + ring[k].i), (double)(box.y0 + ring[k].j)});
  p.Close();
}

// The radii ru and rv are fractions of the box's sides; at 0.5 the straight edges shrink to
// nothing and an ellipse remains.
void AddRoundRect(Path& p, const BoxMap& bm, double ru, double rv) {
  const double k = kKappa;
  p.MoveTo(bm.At(ru, 0));
  p.LineTo(bm.At(1 - ru, 0));
  p.BezierTo(bm.At(1 - ru + ru * k, 0), bm.At(1, rv - rv * k), bm.At(1, rv));
  p.LineTo(bm.At(1, 1 - rv));
  p.BezierTo(bm.At(1, 1 - rv + rv * k), bm.At(1 - ru + ru * k, 1), bm.At(1 - ru, 1));
  p.LineTo(bm.At(ru, 1));
  p.BezierTo(bm.At(ru - ru * k, 1), bm.At(0, 1 - rv + rv * k), bm.At(0, 1 - rv));
  p.LineTo(bm.At(0, rv));
  p.BezierTo(bm.At(0, rv - rv * k), bm.At(ru - ru * k, 0), bm.At(ru, 0));
  p.Close();
}

// ------------------------------------------------------------ rectangles
RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint inputs give crossed edges, such as left 20 and right 10; they are turned into the
  // zero rectangle.
  if (RectEmpty(r)) return RECT{0, 0, 0, 0};
  return r;
}

RECT UnionRects(const RECT& a, const RECT& b) {
  // An empty rectangle is ignored, as its coordinates would otherwise stretch the union, for
  // instance to the origin.
  if (RectEmpty(a)) return b;
  if (RectEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECT NormalizeRect(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace cvx::gfx
