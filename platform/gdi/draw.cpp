// Lines, curves, shapes, paths, pixels, flood fill and the rectangle helpers
// (FillRect, FrameRect, InvertRect, DrawFocusRect), region painting.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include <uemf.h>

#include "platform/base/inuse.h"
#include "platform/gdi/emf_record.h"
#include "platform/gdi/internal.h"

namespace cvx::gdi {

// Shapes, lines and finished paths end here: the path, in device space, widens the drawing bounds
// and then goes to the output device in one call or none. True also means that there was nothing
// to draw or no device to draw on; false is a failure of the device.
bool FillAndStroke(DC& dc, const Path& path, bool fill, bool stroke) {
  auto pen = stroke ? std::static_pointer_cast<PenObj>(dc.st.pen) : nullptr;
  double x0, y0, x1, y1;
  if (!path.Bounds(&x0, &y0, &x1, &y1)) return true;
  double margin = 0;
  // Half the pen's width lies outside the path, and one pixel more is allowed for: a pen 5 wide
  // adds 3.5 on each side. A PS_NULL pen adds nothing.
  if (pen && pen->Style() != PS_NULL) margin = PenStroke(dc, *pen).width / 2 + 1;
  AccumulateBounds(dc, x0 - margin, y0 - margin, x1 + margin, y1 + margin);
  DeviceOf out(dc);
  if (!out) return true;
  Rgn clip = dc.EffectiveClip();
  // The device gets the fill and the stroke together when both paint. When either has no paint,
  // the branches below serve the other one alone, so at most one of them draws.
  if (fill && pen) {
    Paint b = BrushPaint(dc, dc.st.brush), p = PenPaint(dc, *pen);
    if (b.kind != Paint::Kind::None && p.kind != Paint::Kind::None)
      return out->StrokeAndFillPath(path, dc.st.polyFill == WINDING, b, PenStroke(dc, *pen), p, dc.st.rop2, clip);
  }
  bool ok = true;
  if (fill) {
    Paint p = BrushPaint(dc, dc.st.brush);
    if (p.kind != Paint::Kind::None) ok &= out->FillPath(path, dc.st.polyFill == WINDING, p, dc.st.rop2, clip);
  }
  if (pen) {
    Paint p = PenPaint(dc, *pen);
    if (p.kind != Paint::Kind::None) ok &= out->StrokePath(path, PenStroke(dc, *pen), p, dc.st.rop2, clip);
  }
  return ok;
}

}  // namespace cvx::gdi

using namespace cvx::gdi;

namespace {


// Draws, or adds to the open path.
BOOL Draw(DC& dc, Path& p, bool fill, bool stroke) {
  if (dc.pathOpen) {
    // Only the figures go into the open path, moved out of p, and nothing is painted yet: whether
    // to fill or stroke is decided by the call that later uses the path.
    for (auto& f : p.figs) dc.path.figs.push_back(std::move(f));
    return TRUE;
  }
  return FillAndStroke(dc, p, fill, stroke) ? TRUE : FALSE;
}

// The n points (n > 0) as figure *f in device space, its room kept: a
// move, lines, closed or not.
void PolyFigure(const DC& dc, const POINT* pts, int n, bool closed, Path::Figure* f) {
  // DrawPt's mapping, worked out once for the points
  const gfx::Mat m = dc.LogToDev(DC::Addressing::Pixels);
  const bool whole = dc.WholePixels();
  // resize and assign replace whatever an earlier polygon left in the figure. Kind 0 starts it and
  // 1 is a line, so three points give 0, 1, 1; with no points kinds[0] would not exist.
  f->pts.resize((size_t)n);
  f->kinds.assign((size_t)n, 1);
  f->kinds[0] = 0;
  for (int i = 0; i < n; ++i) {
    PtD d;
    m.Apply(pts[i].x, pts[i].y, &d.x, &d.y);
    f->pts[(size_t)i] = whole ? gfx::WholePixel(d) : d;
  }
  f->closed = closed;
}

void AddPoly(const DC& dc, Path& p, const POINT* pts, int n, bool closed) {
  if (n <= 0) return;
  p.figs.emplace_back();
  PolyFigure(dc, pts, n, closed, &p.figs.back());
}

// The corners of a shape's bounding box in device space: in the compatible
// mode they land on whole pixels and the right and bottom edges are left out.
void ShapeBox(const DC& dc, int l, int t, int r, int b, PtD* c, bool* axis) {
  // Metafiles play with the compatible mode's edges: their records do not
  // say in which mode they were drawn, and applications mostly draw in it.
  gfx::BoxCorners(dc.LogToDev(), l, t, r, b, dc.WholePixels(), c, axis);
}

// How far a shape's box shrinks on each side so that a PS_INSIDEFRAME pen stays within it: a
// geometric pen 5 wide gives 2, one 4 wide gives 1.5. In the other cases the box is left as it is.
double InsideFrameInset(const DC& dc) {
  auto pen = std::static_pointer_cast<PenObj>(dc.st.pen);
  if (!pen || pen->Style() != PS_INSIDEFRAME || !pen->Geometric()) return 0;
  return (PenStroke(dc, *pen).width - 1) / 2.0;
}


using gfx::BoxMap;

enum ArcKind { kArc, kArcTo, kChord, kPie };

// Works out the angles in logical units, in which the box and the two points are given, then lays
// the arc through BoxMap into the box's device corners, so that it follows the DC's mapping.
BOOL ArcCommon(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) {
    LONG v[8] = {l, t, r, b, xs, ys, xe, ye};
    uint32_t type = kind == kArc ? U_EMR_ARC : kind == kArcTo ? U_EMR_ARCTO : kind == kChord ? U_EMR_CHORD : U_EMR_PIE;
    dc->rec->Add(type, v, sizeof(v));
  }
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // in doubles: centres and radii of boxes near the 32-bit limits do not overflow
  double cx = ((double)l + r) / 2, cy = ((double)t + b) / 2, rx = ((double)r - l) / 2, ry = ((double)b - t) / 2;
  // A box without width or height would divide by zero in angle(). It draws nothing, succeeds and
  // leaves the current position alone, even for ArcTo.
  if (rx <= 0 || ry <= 0) return TRUE;
  // The points give directions only. Dividing by the radii turns the ellipse into a circle, and y
  // is negated because it grows downward: for the box 0, 0, 200, 100 the point (100, -500) gives
  // pi / 2.
  auto angle = [&](int x, int y) { return std::atan2(-(y - cy) / ry, (x - cx) / rx); };
  double a0 = angle(xs, ys), a1 = angle(xe, ye);
  bool ccw = dc->st.arcDir == AD_COUNTERCLOCKWISE;
  // The end angle is moved past the start in the drawing direction. Counterclockwise from pi / 2
  // to 0 becomes pi / 2 to 2 pi, three quarters of a turn; equal angles give the whole ellipse.
  if (ccw) {
    while (a1 <= a0) a1 += 2 * M_PI;
  } else {
    while (a1 >= a0) a1 -= 2 * M_PI;
  }
  PtD c[4];
  bool axis;
  ShapeBox(*dc, l, t, r, b, c, &axis);
  BoxMap bm = BoxMap::Of(c);
  Path p;
  if (kind == kArcTo) {
    PtD cur = dc->DrawPt(dc->st.cur.x, dc->st.cur.y);
    p.MoveTo(cur);
    gfx::AddArc(p, bm, a0, a1, false);
  } else {
    gfx::AddArc(p, bm, a0, a1, true);
  }
  if (kind == kChord) p.Close();
  // The line to the centre, (0.5, 0.5) of the box, and the closing edge are the pie's two radii; a
  // chord has just the closing edge.
  if (kind == kPie) {
    p.LineTo(bm.At(0.5, 0.5));
    p.Close();
  }
  if (kind == kArcTo) {
    // The position moves to the arc's end on the ellipse, not to the point passed in: with the box
    // and point above as the end it becomes (100, 0). y is subtracted to undo the negation in
    // angle().
    double ex = cx + rx * std::cos(a1), ey = cy - ry * std::sin(a1);
    dc->st.cur = {gfx::RoundLong(ex), gfx::RoundLong(ey)};
  }
  bool filled = kind == kChord || kind == kPie;
  // Draw would add the arc as a figure of its own. Here its points are appended to the unfinished
  // one, so that a later CloseFigure closes the whole outline.
  if (dc->pathOpen && kind == kArcTo && !dc->path.figs.empty() && !dc->path.figs.back().closed) {
    // continue the current figure
    auto& f = p.figs.front();
    // Starts at 1, since point 0 is the current position the open figure goes on from.
    for (size_t i = 1; i < f.pts.size(); ++i) {
      dc->path.figs.back().pts.push_back(f.pts[i]);
      dc->path.figs.back().kinds.push_back(f.kinds[i]);
    }
    return TRUE;
  }
  return Draw(*dc, p, filled, true);
}

// The path of one polygon at a time on a thread, kept with its room from
// polygon to polygon (a page of many polygons allocates none for each); a
// polygon drawn while it is in use gets a path of its own.
struct PolygonPath {
  Path path;
  bool inUse = false;
};

BOOL PolyCommon(HDC h, const POINT* pts, int n, bool closed, bool fill) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!pts || n < 2 || (closed && n < 2)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec)
    dc->rec->AddPoly(closed ? U_EMR_POLYGON : U_EMR_POLYLINE, closed ? U_EMR_POLYGON16 : U_EMR_POLYLINE16, pts,
                     (DWORD)n);
  thread_local PolygonPath kept;
  if (kept.inUse) {
    Path p;
    AddPoly(*dc, p, pts, n, closed);
    return Draw(*dc, p, fill, true);
  }
  // Set before the kept path is touched: a polygon drawn on this thread from inside Draw then
  // finds the mark and takes the branch above, instead of overwriting the figure being drawn.
  const cvx::base::InUseMark inUse(kept.inUse);
  Path& p = kept.path;
  // Brings the path back to one plain figure. Draw may have moved the points of the last one into
  // an open path; PolyFigure sizes them anew.
  p.ellipse.reset();
  p.figs.resize(1);
  PolyFigure(*dc, pts, n, closed, &p.figs[0]);
  return Draw(*dc, p, fill, true);
}


// PatBlt with an explicit brush and ROP (FillRect and friends).
BOOL PatBltBrush(DC& dc, int x, int y, int w, int hgt, DWORD rop, const ObjPtr& brush) {
  RECT dr;
  // The far corner is summed in double, as x + w can pass the 32-bit limit: 2147483647 + 1 does
  // not fit an int.
  bool axis = LogRectToDevRect(dc, x, y, (double)x + w, (double)y + hgt, &dr);
  PtD c0 = dc.ToDev(x, y), c2 = dc.ToDev((double)x + w, (double)y + hgt);
  AccumulateBounds(dc, std::min(c0.x, c2.x), std::min(c0.y, c2.y), std::max(c0.x, c2.x), std::max(c0.y, c2.y));
  DeviceOf out(dc);
  if (!out) return TRUE;
  // The ternary operation is the third byte of the ROP: PATCOPY, 0x00F00021, gives 0xF0.
  uint8_t code = (uint8_t)(rop >> 16);
  Paint p = BrushPaint(dc, brush);
  // A ROP that reads the pattern needs a value even from a brush that paints nothing, so colour 0
  // is used.
  if (gfx::RopNeedsPattern(code) && p.kind == Paint::Kind::None) p = Paint::Solid(0);
  Rgn clip = dc.EffectiveClip();
  if (axis) return out->FillRect(dr, p, code, clip) ? TRUE : FALSE;
  // a turned rectangle: its area with the binary operation the ROP amounts
  // to (a pattern blit has no source)
  Path path;
  path.MoveTo(dc.ToDev(x, y));
  path.LineTo(dc.ToDev((double)x + w, y));
  path.LineTo(dc.ToDev((double)x + w, (double)y + hgt));
  path.LineTo(dc.ToDev(x, (double)y + hgt));
  path.Close();
  // Here a missing paint means that the ROP does not read the pattern, as with DSTINVERT. FillPath
  // is given a colour all the same, and which one makes no difference.
  if (p.kind == Paint::Kind::None) p = Paint::Solid(0);
  return out->FillPath(path, false, p, gfx::Rop2OfRop3(code), clip) ? TRUE : FALSE;
}

void RecordBitBltPattern(DC& dc, int x, int y, int w, int h, DWORD rop) {
  if (!dc.rec) return;
  // EMR_BITBLT without a source bitmap.
  U_EMRBITBLT r{};
  PtD c0 = dc.ToDev(x, y), c2 = dc.ToDev((double)x + w, (double)y + h);
  auto l = gfx::ToLong;
  // Record bounds include their last pixel, hence the - 1: device edges 10 and 20 give 10 to 19.
  // Rounding outward keeps partly covered pixels: an edge at 20.5 gives 20.
  r.rclBounds = {l(std::floor(std::min(c0.x, c2.x))), l(std::floor(std::min(c0.y, c2.y))),
                 l(std::ceil(std::max(c0.x, c2.x)) - 1), l(std::ceil(std::max(c0.y, c2.y)) - 1)};
  r.Dest = {x, y};
  r.cDest = {w, h};
  r.dwRop = rop;
  r.xformSrc = {1, 0, 0, 1, 0, 0};
  dc.rec->Add(U_EMR_BITBLT, (const uint8_t*)&r + 8, sizeof(r) - 8);
}

}  // namespace

namespace cvx::gdi {
// The record names no brush and plays back with the selected one, so a different brush is selected
// in the metafile around it and the old one put back. dc.st.brush itself stays as it was; with
// `record` false only the drawing is done.
BOOL PatBltWith(DC& dc, int x, int y, int w, int h, DWORD rop, const ObjPtr& brush, bool record) {
  if (record && dc.rec) {
    ObjPtr old = dc.st.brush;
    if (brush != old) dc.rec->Select(brush);
    RecordBitBltPattern(dc, x, y, w, h, rop);
    if (brush != old) dc.rec->Select(old);
  }
  return PatBltBrush(dc, x, y, w, h, rop, brush);
}
}  // namespace cvx::gdi

extern "C" {

BOOL WINAPI MoveToEx(HDC h, int x, int y, LPPOINT old) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur;
  if (dc->rec) dc->rec->AddPoint(U_EMR_MOVETOEX, x, y);
  dc->st.cur = {x, y};
  if (dc->pathOpen) dc->path.MoveTo(dc->DrawPt(x, y));
  return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC h, LPPOINT p) {
  auto dc = LookupDC(h);
  if (!dc || !p) return FALSE;
  *p = dc->st.cur;
  return TRUE;
}

BOOL WINAPI LineTo(HDC h, int x, int y) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->AddPoint(U_EMR_LINETO, x, y);
  if (dc->pathOpen) {
    // After BeginPath or CloseFigure there is no figure to extend, so one is started at the
    // current position.
    if (dc->path.figs.empty() || dc->path.figs.back().closed) dc->path.MoveTo(dc->DrawPt(dc->st.cur.x, dc->st.cur.y));
    dc->path.LineTo(dc->DrawPt(x, y));
    dc->st.cur = {x, y};
    return TRUE;
  }
  Path p;
  p.MoveTo(dc->DrawPt(dc->st.cur.x, dc->st.cur.y));
  p.LineTo(dc->DrawPt(x, y));
  // Set after the line's start has been read from it and before drawing, so the position moves
  // even if the device fails.
  dc->st.cur = {x, y};
  return FillAndStroke(*dc, p, false, true);
}

BOOL WINAPI Polyline(HDC h, const POINT* pts, int n) { return PolyCommon(h, pts, n, false, false); }

BOOL WINAPI Polygon(HDC h, const POINT* pts, int n) { return PolyCommon(h, pts, n, true, true); }

BOOL WINAPI PolylineTo(HDC h, const POINT* pts, DWORD n) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!pts || !n) return FALSE;
  if (dc->rec) dc->rec->AddPoly(U_EMR_POLYLINETO, U_EMR_POLYLINETO16, pts, n);
  if (dc->pathOpen) {
    if (dc->path.figs.empty() || dc->path.figs.back().closed) dc->path.MoveTo(dc->DrawPt(dc->st.cur.x, dc->st.cur.y));
    for (DWORD i = 0; i < n; ++i) dc->path.LineTo(dc->DrawPt(pts[i].x, pts[i].y));
    dc->st.cur = pts[n - 1];
    return TRUE;
  }
  Path p;
  p.MoveTo(dc->DrawPt(dc->st.cur.x, dc->st.cur.y));
  for (DWORD i = 0; i < n; ++i) p.LineTo(dc->DrawPt(pts[i].x, pts[i].y));
  // The last point becomes the current position; n is not 0 here, or the index would wrap.
  dc->st.cur = pts[n - 1];
  return FillAndStroke(*dc, p, false, true);
}

BOOL WINAPI PolyPolyline(HDC h, const POINT* pts, const DWORD* counts, DWORD polys) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!pts || !counts) return FALSE;
  if (dc->rec) dc->rec->AddPolyPoly(U_EMR_POLYPOLYLINE, U_EMR_POLYPOLYLINE16, pts, counts, polys);
  Path p;
  // k is where the next run begins in pts: counts of 2 and 3 take points 0 to 1 and 2 to 4.
  size_t k = 0;
  for (DWORD i = 0; i < polys; ++i) {
    if (counts[i] < 2) return FALSE;
    AddPoly(*dc, p, pts + k, (int)counts[i], false);
    k += counts[i];
  }
  return Draw(*dc, p, false, true);
}

BOOL WINAPI PolyPolygon(HDC h, const POINT* pts, const INT* counts, int polys) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!pts || !counts || polys <= 0) return FALSE;
  std::vector<DWORD> c;
  // The counts are checked before anything is recorded, so a bad one leaves no record behind. They
  // are copied because AddPolyPoly is shared with PolyPolyline, whose counts are DWORD.
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 2) return FALSE;
    c.push_back((DWORD)counts[i]);
  }
  if (dc->rec) dc->rec->AddPolyPoly(U_EMR_POLYPOLYGON, U_EMR_POLYPOLYGON16, pts, c.data(), (DWORD)polys);
  // The polygons share one path and are filled together, so with ALTERNATE a polygon inside
  // another cuts a hole.
  Path p;
  size_t k = 0;
  for (int i = 0; i < polys; ++i) {
    AddPoly(*dc, p, pts + k, counts[i], true);
    k += (size_t)counts[i];
  }
  return Draw(*dc, p, true, true);
}

BOOL WINAPI PolyBezier(HDC h, const POINT* pts, DWORD n) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  // One starting point and three for each curve: 4, 7 and 10 points pass. n < 4 is tested first,
  // so the remainder is never taken for n = 0.
  if (!pts || n < 4 || (n - 1) % 3) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec) dc->rec->AddPoly(U_EMR_POLYBEZIER, U_EMR_POLYBEZIER16, pts, n);
  Path p;
  p.MoveTo(dc->DrawPt(pts[0].x, pts[0].y));
  for (DWORD i = 1; i + 2 < n; i += 3)
    p.BezierTo(dc->DrawPt(pts[i].x, pts[i].y), dc->DrawPt(pts[i + 1].x, pts[i + 1].y),
               dc->DrawPt(pts[i + 2].x, pts[i + 2].y));
  return Draw(*dc, p, false, true);
}

BOOL WINAPI PolyBezierTo(HDC h, const POINT* pts, DWORD n) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!pts || n < 3 || n % 3) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec) dc->rec->AddPoly(U_EMR_POLYBEZIERTO, U_EMR_POLYBEZIERTO16, pts, n);
  Path p;
  // An unfinished figure of the open path is extended in place. In the other cases the curves get
  // a figure of their own from the current position, which Draw paints or adds to the path.
  bool cont = dc->pathOpen && !dc->path.figs.empty() && !dc->path.figs.back().closed;
  Path& target = cont ? dc->path : p;
  if (!cont) target.MoveTo(dc->DrawPt(dc->st.cur.x, dc->st.cur.y));
  for (DWORD i = 0; i + 2 < n; i += 3)
    target.BezierTo(dc->DrawPt(pts[i].x, pts[i].y), dc->DrawPt(pts[i + 1].x, pts[i + 1].y),
                    dc->DrawPt(pts[i + 2].x, pts[i + 2].y));
  dc->st.cur = pts[n - 1];
  if (cont) return TRUE;
  return Draw(*dc, p, false, true);
}

BOOL WINAPI Rectangle(HDC h, int l, int t, int r, int b) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->AddRect(U_EMR_RECTANGLE, l, t, r, b);
  PtD c[4];
  bool axis;
  ShapeBox(*dc, l, t, r, b, c, &axis);
  gfx::InsetBox(c, InsideFrameInset(*dc));
  Path p;
  p.MoveTo(c[0]);
  p.LineTo(c[1]);
  p.LineTo(c[2]);
  p.LineTo(c[3]);
  p.Close();
  return Draw(*dc, p, true, true);
}

BOOL WINAPI RoundRect(HDC h, int l, int t, int r, int b, int w, int hh) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) {
    LONG v[6] = {l, t, r, b, w, hh};
    dc->rec->Add(U_EMR_ROUNDRECT, v, sizeof(v));
  }
  PtD c[4];
  bool axis;
  ShapeBox(*dc, l, t, r, b, c, &axis);
  gfx::InsetBox(c, InsideFrameInset(*dc));
  BoxMap bm = BoxMap::Of(c);
  double bw = std::fabs((double)(r - l)), bh = std::fabs((double)(b - t));
  // The corner radius as a share of the box's side, at most half: w = 40 on a box 200 wide gives
  // 0.1, and w = 500 gives 0.5. A side of 0 gives 0 instead of a division by zero.
  double ru = bw > 0 ? std::min(0.5, std::fabs(w) / 2.0 / bw) : 0;
  double rv = bh > 0 ? std::min(0.5, std::fabs(hh) / 2.0 / bh) : 0;
  Path p;
  gfx::AddRoundRect(p, bm, ru, rv);
  return Draw(*dc, p, true, true);
}

BOOL WINAPI Ellipse(HDC h, int l, int t, int r, int b) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->AddRect(U_EMR_ELLIPSE, l, t, r, b);
  PtD c[4];
  bool axis;
  ShapeBox(*dc, l, t, r, b, c, &axis);
  gfx::InsetBox(c, InsideFrameInset(*dc));
  Path p;
  gfx::AddEllipse(p, BoxMap::Of(c));
  auto whole = [](double v) { return std::fabs(v) < 1e9 && v == std::floor(v); };
  // An upright ellipse with whole corners also carries its pixel box beside the curves. A pen
  // inset of 1.5 makes whole corners fractional, and then only the curves are left. The 1e9 limit
  // in whole() keeps the casts to LONG in range.
  if (axis && whole(c[0].x) && whole(c[0].y) && whole(c[2].x) && whole(c[2].y))
    p.ellipse = Path::PixelBox{(LONG)std::min(c[0].x, c[2].x), (LONG)std::min(c[0].y, c[2].y),
                               (LONG)std::max(c[0].x, c[2].x), (LONG)std::max(c[0].y, c[2].y)};
  return Draw(*dc, p, true, true);
}

BOOL WINAPI Arc(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcCommon(h, l, t, r, b, xs, ys, xe, ye, kArc);
}
BOOL WINAPI ArcTo(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcCommon(h, l, t, r, b, xs, ys, xe, ye, kArcTo);
}
BOOL WINAPI Chord(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcCommon(h, l, t, r, b, xs, ys, xe, ye, kChord);
}
BOOL WINAPI Pie(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcCommon(h, l, t, r, b, xs, ys, xe, ye, kPie);
}

BOOL WINAPI PatBlt(HDC h, int x, int y, int w, int hh, DWORD rop) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  // Only ROPs without a source.
  if ((((rop >> 2) ^ rop) & 0x330000) != 0) {
    // In the ROP byte, results that differ only by the source stand two bits apart, and the test
    // compares those pairs. PATCOPY, 0xF0, passes; SRCCOPY, 0xCC, does not.
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PatBltWith(*dc, x, y, w, hh, rop, dc->st.brush, true);
}

int WINAPI FillRect(HDC h, const RECT* r, HBRUSH brush) {
  auto dc = LookupDC(h);
  if (!dc || !r) return FALSE;
  ObjPtr b;
  if ((ULONG_PTR)brush <= 31 && brush) {
    // System colour index + 1: the window background family of colours.
    static const COLORREF sys[31] = {0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xFFFFFF, 0x000000, 0x000000,
                                     0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A,
                                     0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF,
                                     0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6,
                                     0xC0C0C0, 0xC8D0D4, 0x000000};
    // This brush is not registered and gets no handle here; the shared pointer keeps it for the
    // call.
    auto sb = std::make_shared<BrushObj>();
    sb->color = sys[(ULONG_PTR)brush - 1];
    b = sb;
  } else {
    b = LookupAs<BrushObj>((HGDIOBJ)brush, Kind::Brush);
  }
  if (!b) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const RECT q = gfx::HeldRect(*r);
  return PatBltWith(*dc, q.left, q.top, q.right - q.left, q.bottom - q.top, PATCOPY, b, true);
}

int WINAPI FrameRect(HDC h, const RECT* r, HBRUSH brush) {
  auto dc = LookupDC(h);
  if (!dc || !r) return FALSE;
  auto b = LookupAs<BrushObj>((HGDIOBJ)brush, Kind::Brush);
  if (!b) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (r->right <= r->left || r->bottom <= r->top) return TRUE;
  const RECT q = gfx::HeldRect(*r);
  int w = q.right - q.left, hh = q.bottom - q.top;
  // Four strips one logical unit thick: for 0, 0, 10, 5 the bottom one lies at y = 4 and the right
  // one at x = 9. The corners are painted twice, which PATCOPY does not show.
  PatBltWith(*dc, q.left, q.top, w, 1, PATCOPY, b, true);
  PatBltWith(*dc, q.left, q.bottom - 1, w, 1, PATCOPY, b, true);
  PatBltWith(*dc, q.left, q.top, 1, hh, PATCOPY, b, true);
  PatBltWith(*dc, q.right - 1, q.top, 1, hh, PATCOPY, b, true);
  return TRUE;
}

BOOL WINAPI InvertRect(HDC h, const RECT* r) {
  auto dc = LookupDC(h);
  if (!dc || !r) return FALSE;
  const RECT q = gfx::HeldRect(*r);
  // DSTINVERT does not read the brush. Passing the selected one keeps PatBltWith from recording
  // selections.
  return PatBltWith(*dc, q.left, q.top, q.right - q.left, q.bottom - q.top, DSTINVERT, dc->st.brush, true);
}

BOOL WINAPI DrawFocusRect(HDC h, const RECT* r) {
  auto dc = LookupDC(h);
  if (!dc || !r) return FALSE;
  // A dotted frame (every other pixel) drawn with XOR, so that a second call
  // takes it away again.
  auto dots = std::make_shared<BrushObj>();
  dots->style = BS_PATTERN;
  dots->pattern = std::make_shared<Surface>();
  dots->pattern->Alloc(2, 2, 32, true, 4);
  // The two pixels on the diagonal make every other pixel white along a row as well as a column,
  // so one brush serves all four sides.
  dots->pattern->Put(0, 0, 0xFFFFFF);
  dots->pattern->Put(1, 1, 0xFFFFFF);
  const RECT q = gfx::HeldRect(*r);
  int w = q.right - q.left, hh = q.bottom - q.top;
  if (w <= 0 || hh <= 0) return TRUE;
  PatBltWith(*dc, q.left, q.top, w, 1, PATINVERT, dots, true);
  // XOR undoes itself, so no pixel may be drawn twice: the sides leave out the first and last row.
  // A 10 x 5 frame has sides 3 high; one of height 1 is the top row alone, and one of width 1 has
  // a single side.
  if (hh > 1) PatBltWith(*dc, q.left, q.bottom - 1, w, 1, PATINVERT, dots, true);
  if (hh > 2) {
    PatBltWith(*dc, q.left, q.top + 1, 1, hh - 2, PATINVERT, dots, true);
    if (w > 1) PatBltWith(*dc, q.right - 1, q.top + 1, 1, hh - 2, PATINVERT, dots, true);
  }
  return TRUE;
}

COLORREF WINAPI GetPixel(HDC h, int x, int y) {
  auto dc = LookupDC(h);
  if (!dc) return CLR_INVALID;
  Surface* s = dc->surface();
  if (!s) return CLR_INVALID;
  PtD p = dc->ToDev(x, y, DC::Addressing::Pixels);
  int px = gfx::RoundLong(p.x), py = gfx::RoundLong(p.y);
  if (px < 0 || py < 0 || px >= s->width || py >= s->height) return CLR_INVALID;
  if (!dc->EffectiveClip().Contains(px, py)) return CLR_INVALID;
  return ColorrefFromRgb(s->Get(px, py));
}

COLORREF WINAPI SetPixel(HDC h, int x, int y, COLORREF color) {
  auto dc = LookupDC(h);
  if (!dc) return CLR_INVALID;
  if (dc->rec) {
    struct {
      LONG x, y;
      COLORREF c;
    } body{x, y, color & 0xFFFFFF};
    dc->rec->Add(U_EMR_SETPIXELV, &body, sizeof(body));
  }
  PtD p = dc->ToDev(x, y, DC::Addressing::Pixels);
  int px = gfx::RoundLong(p.x), py = gfx::RoundLong(p.y);
  AccumulateBounds(*dc, px, py, px, py);
  Surface* s = dc->surface();
  // A recording DC without a surface has no pixel to read back and answers with the colour asked
  // for, which SetPixelV takes as success.
  if (!s) return dc->rec ? (color & 0xFFFFFF) : CLR_INVALID;
  if (px < 0 || py < 0 || px >= s->width || py >= s->height || !dc->EffectiveClip().Contains(px, py))
    return CLR_INVALID;
  s->Put(px, py, RgbFromColorref(color));
  // Read back, since a surface of few colours may have stored a different one from the colour
  // asked for.
  return ColorrefFromRgb(s->Get(px, py));
}

BOOL WINAPI SetPixelV(HDC h, int x, int y, COLORREF color) { return SetPixel(h, x, y, color) != CLR_INVALID; }

BOOL WINAPI ExtFloodFill(HDC h, int x, int y, COLORREF color, UINT type) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) {
    struct {
      LONG x, y;
      COLORREF c;
      DWORD mode;
    } body{x, y, color & 0xFFFFFF, type};
    dc->rec->Add(U_EMR_EXTFLOODFILL, &body, sizeof(body));
  }
  Surface* s = dc->surface();
  if (!s) return dc->rec ? TRUE : FALSE;
  PtD p = dc->ToDev(x, y, DC::Addressing::Pixels);
  int sx = gfx::RoundLong(p.x), sy = gfx::RoundLong(p.y);
  Rgn clip = dc->EffectiveClip();
  if (!clip.Contains(sx, sy)) return FALSE;
  uint32_t key = s->Get(sx, sy);
  // Compare as the surface stores colours.
  uint32_t want = RgbFromColorref(color);
  // A shallow surface cannot hold every colour, so the unrounded one might match no pixel. Storing
  // it in a one-pixel surface with the same depth, palette and masks and reading it back gives the
  // value to compare.
  if (s->bpp != 24 && s->bpp != 32) {
    Surface probe;
    probe.Alloc(1, 1, s->bpp, true, 4);
    probe.palette = s->palette;
    probe.SetMasks(s->masks[0], s->masks[1], s->masks[2]);
    probe.Put(0, 0, want);
    want = probe.Get(0, 0);
  }
  // FLOODFILLSURFACE spreads over pixels of that colour; other types spread over everything up to
  // it, as a border.
  auto inside = [&](uint32_t c) { return type == FLOODFILLSURFACE ? c == want : c != want; };
  if (!inside(key)) return FALSE;
  Mask m = Mask::Whole(clip.Bounds());
  // One cell for each pixel of the clip's bounds, 0 until reached. With the bounds at (10, 20) and
  // 50 wide, pixel (12, 21) is cell 1 * 50 + 2 = 52.
  m.a.assign((size_t)m.w * m.h, 0);
  std::deque<std::pair<int, int>> q;
  q.push_back({sx, sy});
  m.a[(size_t)(sy - m.y) * m.w + (sx - m.x)] = 255;
  while (!q.empty()) {
    auto [cx, cy] = q.front();
    q.pop_front();
    const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
    for (int i = 0; i < 4; ++i) {
      int ax = nx[i], ay = ny[i];
      if (ax < m.x || ay < m.y || ax >= m.x + m.w || ay >= m.y + m.h) continue;
      uint8_t& cell = m.a[(size_t)(ay - m.y) * m.w + (ax - m.x)];
      if (cell || !clip.Contains(ax, ay) || !inside(s->Get(ax, ay))) continue;
      // Marked when queued, not when taken out, so that no pixel enters the queue twice.
      cell = 255;
      q.push_back({ax, ay});
    }
  }
  // Painted once the search is over, as the new colour would otherwise change what inside() sees.
  // R2_COPYPEN is used whatever the DC's own mode.
  Composite(*dc, m, BrushPaint(*dc, dc->st.brush), R2_COPYPEN);
  return TRUE;
}

BOOL WINAPI FloodFill(HDC h, int x, int y, COLORREF color) { return ExtFloodFill(h, x, y, color, FLOODFILLBORDER); }

// ------------------------------------------------------------ paths
BOOL WINAPI BeginPath(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->Add0(U_EMR_BEGINPATH);
  // pathOpen is set while figures are collected and pathDone once they are ready for use; the path
  // calls never leave both set. A second BeginPath drops the earlier path.
  dc->pathOpen = true;
  dc->pathDone = false;
  dc->path = Path{};
  return TRUE;
}

BOOL WINAPI EndPath(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!dc->pathOpen) {
    SetError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (dc->rec) dc->rec->Add0(U_EMR_ENDPATH);
  dc->pathOpen = false;
  dc->pathDone = true;
  return TRUE;
}

BOOL WINAPI AbortPath(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->Add0(U_EMR_ABORTPATH);
  dc->pathOpen = dc->pathDone = false;
  dc->path = Path{};
  return TRUE;
}

BOOL WINAPI CloseFigure(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!dc->pathOpen) {
    SetError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (dc->rec) dc->rec->Add0(U_EMR_CLOSEFIGURE);
  // Only the figure ends; the current position stays, and the next LineTo starts a new figure from
  // it.
  dc->path.Close();
  return TRUE;
}

}  // extern "C"

namespace {
BOOL UsePath(HDC h, uint32_t recType, bool fill, bool stroke) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!dc->pathDone) {
    SetError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (dc->rec) {
    PtD a{0, 0}, b{0, 0};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    dc->path.Bounds(&x0, &y0, &x1, &y1);
    (void)a;
    (void)b;
    LONG bounds[4] = {(LONG)x0, (LONG)y0, (LONG)x1, (LONG)y1};
    dc->rec->Add(recType, bounds, sizeof(bounds));
  }
  // The path is used up: it is moved out, replaced by an empty one and pathDone cleared, so a
  // second call fails with ERROR_CAN_NOT_COMPLETE until a new path is finished.
  Path p = std::move(dc->path);
  dc->path = Path{};
  dc->pathDone = false;
  // An area needs closed figures. StrokeAndFillPath thereby also strokes the closing edges, which
  // StrokePath leaves out.
  if (fill)
    for (auto& f : p.figs) f.closed = true;
  return FillAndStroke(*dc, p, fill, stroke);
}
}  // namespace

extern "C" {

BOOL WINAPI FillPath(HDC h) { return UsePath(h, U_EMR_FILLPATH, true, false); }
BOOL WINAPI StrokePath(HDC h) { return UsePath(h, U_EMR_STROKEPATH, false, true); }
BOOL WINAPI StrokeAndFillPath(HDC h) { return UsePath(h, U_EMR_STROKEANDFILLPATH, true, true); }

BOOL WINAPI FlattenPath(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!dc->pathDone) {
    SetError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (dc->rec) dc->rec->Add0(U_EMR_FLATTENPATH);
  // pathDone stays set: the flattened path is still there for the call that uses it.
  dc->path.Flatten();
  return TRUE;
}

HRGN WINAPI PathToRegion(HDC h) {
  auto dc = LookupDC(h);
  if (!dc) return nullptr;
  if (!dc->pathDone) {
    SetError(ERROR_CAN_NOT_COMPLETE);
    return nullptr;
  }
  Path p = std::move(dc->path);
  for (auto& f : p.figs) f.closed = true;
  dc->path = Path{};
  dc->pathDone = false;
  auto g = std::make_shared<RegionObj>();
  // The path's points were mapped when they were added, so the region is in device units. The fill
  // mode is the one set now, not at BeginPath.
  g->rgn = RgnFromPath(p, dc->st.polyFill);
  return (HRGN)RegisterObject(g);
}

BOOL WINAPI SelectClipPath(HDC h, int mode) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  if (!dc->pathDone || mode < RGN_AND || mode > RGN_COPY) {
    SetError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (dc->rec) dc->rec->AddU32(U_EMR_SELECTCLIPPATH, (uint32_t)mode);
  Path p = std::move(dc->path);
  for (auto& f : p.figs) f.closed = true;
  dc->path = Path{};
  dc->pathDone = false;
  // only what can reach the device: a path far larger than it stays whole
  Rgn r = RgnFromPath(p, dc->st.polyFill, dc->DeviceBounds());
  // RGN_DIFF without a clip has nothing to subtract from, so the device's whole rectangle stands
  // in for it: on a device 100 wide, a full-height path over the left 40 columns leaves 40 to 99.
  if (mode == RGN_COPY || !dc->st.clip)
    dc->st.clip = mode == RGN_DIFF ? CombineRgns(Rgn::FromRect(dc->DeviceBounds()), r, RGN_DIFF) : r;
  else
    dc->st.clip = CombineRgns(*dc->st.clip, r, mode);
  return TRUE;
}

// ------------------------------------------------------------ region painting
}  // extern "C"

namespace {

// Paints a region given in logical units, as the region calls take it, with
// `paint` and a ternary raster operation: rectangle by rectangle while the
// transform keeps them upright, else as one figure per turned rectangle.
BOOL PaintRegion(DC& dc, const Rgn& region, const Paint& paint, uint8_t rop3) {
  if (region.Empty() || paint.kind == Paint::Kind::None) return TRUE;
  RECT lb = region.Bounds();
  PtD c[4] = {dc.ToDev(lb.left, lb.top), dc.ToDev(lb.right, lb.top), dc.ToDev(lb.right, lb.bottom),
              dc.ToDev(lb.left, lb.bottom)};
  // All four corners are looked at, as under a turned mapping any of them can be the outermost.
  double x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
  for (const PtD& p : c) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  if (dc.rec) dc.rec->AddBounds(gfx::ToLong(std::floor(x0)), gfx::ToLong(std::floor(y0)),
                                gfx::ToLong(std::ceil(x1)) - 1, gfx::ToLong(std::ceil(y1)) - 1);
  AccumulateBounds(dc, x0, y0, x1, y1);
  DeviceOf out(dc);
  if (!out) return TRUE;
  Rgn clip = dc.EffectiveClip();
  bool ok = true;
  if (dc.LogToDev().IsAxisAligned()) {
    for (const RECT& r : region.rects) {
      RECT dr;
      LogRectToDevRect(dc, r.left, r.top, r.right, r.bottom, &dr);
      // A rectangle that maps to no pixels is passed over. FillRect comes before && ok, so a
      // failure is returned in the end but does not stop the others.
      if (dr.right > dr.left && dr.bottom > dr.top) ok = out->FillRect(dr, paint, rop3, clip) && ok;
    }
    return ok ? TRUE : FALSE;
  }
  Path path;
  for (const RECT& r : region.rects) {
    path.MoveTo(dc.ToDev(r.left, r.top));
    path.LineTo(dc.ToDev(r.right, r.top));
    path.LineTo(dc.ToDev(r.right, r.bottom));
    path.LineTo(dc.ToDev(r.left, r.bottom));
    path.Close();
  }
  // Path fills take a binary operation, so the ternary code is converted: 0xF0 amounts to copying
  // the paint, 0x55 to inverting what is there.
  return out->FillPath(path, true, paint, gfx::Rop2OfRop3(rop3), clip) ? TRUE : FALSE;
}

}  // namespace

extern "C" {

BOOL WINAPI FillRgn(HDC h, HRGN hr, HBRUSH brush) {
  auto dc = LookupDC(h);
  auto g = LookupAs<RegionObj>((HGDIOBJ)hr, Kind::Region);
  auto b = LookupAs<BrushObj>((HGDIOBJ)brush, Kind::Brush);
  if (!dc || !g || !b) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return PaintRegion(*dc, g->rgn, BrushPaint(*dc, b), 0xF0);
}

BOOL WINAPI PaintRgn(HDC h, HRGN hr) {
  auto dc = LookupDC(h);
  if (!dc) return FALSE;
  // Goes by the handle of the selected brush, since FillRgn looks its brush up again.
  return FillRgn(h, hr, (HBRUSH)dc->st.brush->handle);
}

BOOL WINAPI InvertRgn(HDC h, HRGN hr) {
  auto dc = LookupDC(h);
  auto g = LookupAs<RegionObj>((HGDIOBJ)hr, Kind::Region);
  if (!dc || !g) return FALSE;
  // 0x55 inverts without reading the paint, but one must be given: PaintRegion returns at once for
  // Kind::None.
  return PaintRegion(*dc, g->rgn, Paint::Solid(0xFFFFFF), 0x55);
}

BOOL WINAPI FrameRgn(HDC h, HRGN hr, HBRUSH brush, int w, int hh) {
  auto dc = LookupDC(h);
  auto g = LookupAs<RegionObj>((HGDIOBJ)hr, Kind::Region);
  auto b = LookupAs<BrushObj>((HGDIOBJ)brush, Kind::Brush);
  if (!dc || !g || !b || w <= 0 || hh <= 0) return FALSE;
  // The frame is the region less the region shrunk by (w, h).
  Rgn inner = g->rgn;
  // A point stays in `inner` if the region also covers it when shifted by w to either side and by
  // hh up and down. A 100 x 50 rectangle with w = 10 and hh = 5 keeps 80 x 40, and the rest is the
  // frame.
  const int dx[4] = {w, -w, 0, 0}, dy[4] = {0, 0, hh, -hh};
  for (int i = 0; i < 4; ++i) {
    Rgn s = g->rgn;
    s.Offset(dx[i], dy[i]);
    inner = CombineRgns(inner, s, RGN_AND);
  }
  return PaintRegion(*dc, CombineRgns(g->rgn, inner, RGN_DIFF), BrushPaint(*dc, b), 0xF0);
}

}  // extern "C"
