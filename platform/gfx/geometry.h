// Geometry shared by the DC and the engine: the affine transform, device
// paths of lines and cubic Beziers, and the shapes (ellipses, arcs, rounded
// rectangles) as Bezier figures. Internal to the platform.
// Layer: internal to the platform
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::gfx {

struct Mat {  // x' = a x + c y + e, y' = b x + d y + f
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // this then next
  Mat Then(const Mat& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c, c * n.b + d * n.d, e * n.a + f * n.c + n.e,
            e * n.b + f * n.d + n.f};
  }
  void Apply(double x, double y, double* ox, double* oy) const {
    *ox = a * x + c * y + e;
    *oy = b * x + d * y + f;
  }
  double Det() const { return a * d - b * c; }
  bool Invert(Mat* out) const;
  bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  bool IsAxisAligned() const { return b == 0 && c == 0; }
  bool Finite() const;
};

struct PtD {
  double x, y;
};
// The whole pixel nearest a device point: the point is first held in 28.4
// fixed point, as device coordinates are, and a half then rounds up
// (towards the right and the bottom). Two ways to the same point that differ
// in the last bits of a double so land on the same pixel.
inline double WholePixel(double v) { return std::floor((std::floor(v * 16 + 0.5) + 8) / 16); }
inline PtD WholePixel(PtD p) { return {WholePixel(p.x), WholePixel(p.y)}; }

// A path in device space: figures of points; kinds 0 move, 1 line, 2 Bezier
// control/end points (three per segment).
struct Path {
  struct Figure {
    std::vector<PtD> pts;
    std::vector<uint8_t> kinds;
    bool closed = false;
  };
  std::vector<Figure> figs;
  // Set when the path is one ellipse inscribed in a box whose corners are
  // pixel centres (a shape drawn on whole pixels): a one-pixel outline then
  // traces it pixel by pixel, closed and symmetric, however small it is.
  struct PixelBox {
    LONG x0, y0, x1, y1;
  };
  std::optional<PixelBox> ellipse;
  void MoveTo(PtD p, size_t room = 1);  // room: the points the figure will hold
  void LineTo(PtD p);
  void BezierTo(PtD c1, PtD c2, PtD p);
  void Close();
  bool Empty() const;
  bool HasCurves() const;
  bool Bounds(double* x0, double* y0, double* x1, double* y1) const;
  // Curves replaced by sixteen lines each.
  void Flatten();
};

// ------------------------------------------------------------ shapes
// 4/3 (sqrt 2 - 1): the control distance of a quarter circle of radius 1.
constexpr double kKappa = 0.5522847498307936;

// A shape's own parameter space mapped through the corners of its box:
// p(u, v) = c0 + u (c1 - c0) + v (c3 - c0), u, v in [0, 1].
struct BoxMap {
  PtD o, ux, vy;
  static BoxMap Of(const PtD* corners);
  PtD At(double u, double v) const { return {o.x + u * ux.x + v * vy.x, o.y + u * ux.y + v * vy.y}; }
};

// Corners (clockwise from the top left) of the box l, t, r, b (logical, in
// either order) through `m`; `axis` tells whether they stay axis-aligned.
// With `compatibleEdges` the corners land on whole pixels, and an
// axis-aligned box then leaves out its right and bottom edges, as shapes of
// the compatible graphics mode do.
void BoxCorners(const Mat& m, LONG l, LONG t, LONG r, LONG b, bool compatibleEdges, PtD* corners, bool* axis);
// Corners (clockwise from the top left) of an axis-aligned box moved in by
// `d` on every side, never past its middle.
void InsetBox(PtD* corners, double d);
// An elliptical arc from angle a0 to a1 (radians, counter-clockwise on the
// page, y down), at most a quarter turn per Bezier; starts a figure or draws
// a line to the arc's start.
void AddArc(Path& p, const BoxMap& bm, double a0, double a1, bool moveFirst);
// The ellipse inscribed in the box, as a closed figure of four Beziers.
void AddEllipse(Path& p, const BoxMap& bm);
// The one-pixel outline of the ellipse inscribed in a box of pixel centres,
// as a closed figure through the centres of its pixels, clockwise from its
// rightmost point: each step along the curve's steeper axis sets the pixel
// nearest the curve, one quarter is worked out and mirrored into the other
// three. Nothing for a box less than three pixels across either way.
void AddPixelEllipse(Path& p, const Path::PixelBox& box);
// A rounded rectangle; ru, rv are the corner radii as parts of the box (at
// most one half).
void AddRoundRect(Path& p, const BoxMap& bm, double ru, double rv);

// ------------------------------------------------------------ checked coordinates
// Every coordinate on the way from a metafile record (or a caller) to a
// pixel goes through these. A double becomes a LONG rounded the named way
// and saturated at the LONG range (NaN gives 0); LONG arithmetic is done in
// 64 bits and saturated. A hostile record may so draw far beyond the page,
// but nothing overflows and nothing wraps around onto the page.
inline LONG SatLong(int64_t v) {
  return v < INT32_MIN ? (LONG)INT32_MIN : v > INT32_MAX ? (LONG)INT32_MAX : (LONG)v;
}
// Truncated towards zero.
inline LONG ToLong(double v) {
  if (!(v == v)) return 0;
  return v <= -2147483648.0 ? (LONG)INT32_MIN : v >= 2147483647.0 ? (LONG)INT32_MAX : (LONG)v;
}
inline LONG FloorLong(double v) { return ToLong(std::floor(v)); }
inline LONG CeilLong(double v) { return ToLong(std::ceil(v)); }
// To the nearest, halves away from zero.
inline LONG RoundLong(double v) { return ToLong(std::round(v)); }
inline LONG AddLong(LONG a, int64_t b) { return SatLong((int64_t)a + b); }
inline LONG SubLong(LONG a, int64_t b) { return SatLong((int64_t)a - b); }
inline int64_t RectWidth(const RECT& r) { return (int64_t)r.right - r.left; }
inline int64_t RectHeight(const RECT& r) { return (int64_t)r.bottom - r.top; }
inline RECT OffsetRectBy(const RECT& r, int64_t dx, int64_t dy) {
  return {AddLong(r.left, dx), AddLong(r.top, dy), AddLong(r.right, dx), AddLong(r.bottom, dy)};
}
// Grown by d on every side (shrunk for a negative d).
inline RECT InflateRectBy(const RECT& r, int64_t d) {
  return {SubLong(r.left, d), SubLong(r.top, d), AddLong(r.right, d), AddLong(r.bottom, d)};
}
// A rectangle given by its edges, held within +-(2^30 - 1) so that its width
// and height fit a LONG: the far edges of a huge rectangle stay far beyond
// any device, and the part of it on the device is kept.
constexpr LONG kEdgeLimit = (1 << 30) - 1;
inline RECT HeldRect(const RECT& r) {
  auto held = [](LONG v) { return std::clamp(v, -kEdgeLimit, kEdgeLimit); };
  return {held(r.left), held(r.top), held(r.right), held(r.bottom)};
}
// Device paths handed to drivers are in 28.4 fixed point. Coordinates are
// held within kFixLimit pixels of the surface's origin, so that a driver
// may add or subtract two of them in 32 bits.
constexpr double kFixLimit = 1 << 25;
inline LONG ToFix(double pixels) {
  if (!(pixels == pixels)) return 0;
  return (LONG)std::lround(std::clamp(pixels, -kFixLimit, kFixLimit) * 16);
}

// ------------------------------------------------------------ rectangles
inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT IntersectRects(const RECT& a, const RECT& b);  // empty: all zero
RECT UnionRects(const RECT& a, const RECT& b);
RECT NormalizeRect(const RECT& r);

}  // namespace cvx::gfx
