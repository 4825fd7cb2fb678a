// Path objects: geometry, enumeration in runs of one kind, clip lines; and
// transform objects.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/error.h"
#include "platform/ddi/engine.h"

namespace cvx::ddi {

// Keeps the paths and transforms behind the DDI's PATHOBJ and XFORMOBJ pointers. A path is a list
// of figures with points in sixteenths of a pixel, each point marked 0 for a start, 1 for a line
// or 2 for a curve. The calls that add points extend the last figure and refresh the public flags
// and count through Update. Two enumerations with separate cursors read a path back: PATHOBJ_bEnum
// gives its points in runs, while PATHOBJ_bEnumClipLines gives the visible stretches of the
// flattened path, once PATHOBJ_vEnumStartClipLines has prepared them.
PathImpl::PathImpl() { TrackObject(&po, kPathMagic, this); }
PathImpl::~PathImpl() { UntrackObject(&po); }
XformImpl::XformImpl() { TrackObject(&xo, kXformMagic, this); }
XformImpl::~XformImpl() { UntrackObject(&xo); }

// Leads from the public structure back to the object that registered it in its constructor. The
// result can be null, so the entry points test it before use.
PathImpl* PathOf(PATHOBJ* ppo) { return static_cast<PathImpl*>(TrackedObject(ppo, kPathMagic)); }
XformImpl* XformOf(XFORMOBJ* pxo) { return static_cast<XformImpl*>(TrackedObject(pxo, kXformMagic)); }

std::unique_ptr<PathImpl> MakePath(PathGeometry g) {
  auto p = std::make_unique<PathImpl>();
  p->g = std::move(g);
  // The flags and count in po are derived from g, so they are computed again once the geometry is
  // in place.
  p->Update();
  return p;
}

bool PathGeometry::HasCurves() const {
  for (auto& f : figs)
    for (uint8_t k : f.kinds)
      if (k == 2) return true;
  return false;
}

bool PathGeometry::Empty() const {
  for (auto& f : figs)
    if (!f.pts.empty()) return false;
  return true;
}

// Takes in curve control points as well, so the box can be larger than the drawn curve. A path
// without points gives all zeros.
RECTFX PathGeometry::Bounds() const {
  RECTFX b{0, 0, 0, 0};
  bool first = true;
  for (auto& f : figs)
    for (auto& p : f.pts) {
      if (first) {
        b = {p.x, p.y, p.x, p.y};
        first = false;
      }
      b.xLeft = std::min(b.xLeft, p.x);
      b.yTop = std::min(b.yTop, p.y);
      b.xRight = std::max(b.xRight, p.x);
      b.yBottom = std::max(b.yBottom, p.y);
    }
  return b;
}

void PathGeometry::Offset(LONG dx, LONG dy) {
  for (auto& f : figs)
    for (auto& p : f.pts) {
      // The offset is in whole pixels and the points in sixteenths: a dx of 3 adds 48. The sum is
      // made in 64 bits and held to the LONG range instead of wrapping.
      p.x = gfx::SatLong(p.x + (int64_t)dx * 16);
      p.y = gfx::SatLong(p.y + (int64_t)dy * 16);
    }
}

namespace {

// Points of one cubic after p0, as lines within a quarter pixel.
void FlattenCubic(POINTFIX p0, POINTFIX p1, POINTFIX p2, POINTFIX p3, std::vector<POINTFIX>* out) {
  // The second differences of the control points measure how far the curve bends from a straight
  // line; they are zero for evenly spaced points on a line.
  double ddx = std::max(std::fabs((double)p0.x - 2.0 * p1.x + p2.x), std::fabs((double)p1.x - 2.0 * p2.x + p3.x));
  double ddy = std::max(std::fabs((double)p0.y - 2.0 * p1.y + p2.y), std::fabs((double)p1.y - 2.0 * p2.y + p3.y));
  double dd = std::hypot(ddx, ddy);
  // The error of n equal steps is at most 0.75 * dd / n², and 4 units are a quarter pixel. With dd
  // = 1200 that gives the root of 225, so 15 lines. The clamp keeps at least one line and at most
  // 1024.
  int n = (int)std::ceil(std::sqrt(0.75 * dd / 4.0));
  n = std::clamp(n, 1, 1024);
  for (int i = 1; i <= n; ++i) {
    double t = (double)i / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    POINTFIX q{(FIX)std::lround(a * p0.x + b * p1.x + c * p2.x + d * p3.x),
               (FIX)std::lround(a * p0.y + b * p1.y + c * p2.y + d * p3.y)};
    // Ends on the exact end point, so rounding cannot leave a gap before the next segment.
    if (i == n) q = p3;
    out->push_back(q);
  }
}

}  // namespace

PathGeometry PathGeometry::Flattened() const {
  PathGeometry g;
  for (auto& f : figs) {
    if (f.pts.empty()) continue;
    PathFigure o;
    o.closed = f.closed;
    o.pts.push_back(f.pts[0]);
    o.kinds.push_back(0);
    for (size_t i = 1; i < f.pts.size();) {
      // A curve takes three points and starts from the point before them, which is why i - 1 is
      // read; i starts at 1, so that point exists.
      if (f.kinds[i] == 2 && i + 2 < f.pts.size()) {
        std::vector<POINTFIX> q;
        FlattenCubic(f.pts[i - 1], f.pts[i], f.pts[i + 1], f.pts[i + 2], &q);
        for (auto& p : q) {
          o.pts.push_back(p);
          o.kinds.push_back(1);
        }
        i += 3;
      } else {
        o.pts.push_back(f.pts[i]);
        o.kinds.push_back(1);
        ++i;
      }
    }
    g.figs.push_back(std::move(o));
  }
  return g;
}

void PathImpl::Restart() {
  fig = pt = 0;
  chunk.clear();
  // The clip line state is replaced only if an enumeration has left something in it.
  if (cl.active || !cl.lines.empty() || !cl.runs.empty()) cl = ClipLineState{};
  Update();
}

// Must run after each change to the points. Lines count one per point and curves one per three
// points: a start, two lines and six curve points give cCurves = 2 + 2 = 4.
void PathImpl::Update() {
  po.fl = 0;
  po.cCurves = 0;
  bool ints = true;
  for (auto& f : g.figs)
    for (size_t i = 0; i < f.pts.size(); ++i) {
      // The low four bits are the fraction of a pixel; one point with a fraction is enough to
      // clear PO_ALL_INTEGERS for the path.
      if ((f.pts[i].x & 15) || (f.pts[i].y & 15)) ints = false;
      if (i == 0) continue;
      if (f.kinds[i] == 2) {
        po.fl |= PO_BEZIERS;
      } else {
        ++po.cCurves;
      }
    }
  for (auto& f : g.figs) {
    size_t curves = 0;
    for (uint8_t k : f.kinds) curves += k == 2;
    po.cCurves += (ULONG)(curves / 3);
  }
  if (ints) po.fl |= PO_ALL_INTEGERS;
  if (g.ellipse) po.fl |= PO_ELLIPSE;
}

}  // namespace cvx::ddi

using namespace cvx::ddi;

namespace {

constexpr size_t kMaxChunk = 1024;

PathFigure* OpenFigure(PathImpl* p) {
  // Without a figure there is no current point to draw from, so the callers fail until
  // PATHOBJ_bMoveTo has been called.
  if (p->g.figs.empty()) return nullptr;
  PathFigure& f = p->g.figs.back();
  if (f.closed) {
    // drawing on after a closed figure starts a new one at its start
    PathFigure n;
    n.pts.push_back(f.pts.front());
    n.kinds.push_back(0);
    p->g.figs.push_back(std::move(n));
    return &p->g.figs.back();
  }
  return &f;
}

}  // namespace

extern "C" {

// Ownership passes to the caller, who holds only the address of the embedded po and gives the path
// back through EngDeletePath.
PATHOBJ* EngCreatePath() { return &MakePath(PathGeometry{}).release()->po; }

VOID EngDeletePath(PATHOBJ* ppo) { delete PathOf(ppo); }

BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
  PathImpl* p = PathOf(ppo);
  if (!p) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A figure with just its start point draws nothing, so a second move in a row replaces it
  // instead of leaving it behind.
  if (!p->g.figs.empty() && p->g.figs.back().pts.size() == 1 && !p->g.figs.back().closed) p->g.figs.pop_back();
  PathFigure f;
  f.pts.push_back(ptfx);
  f.kinds.push_back(0);
  p->g.figs.push_back(std::move(f));
  p->Update();
  return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  PathImpl* p = PathOf(ppo);
  PathFigure* f = p ? OpenFigure(p) : nullptr;
  if (!f || (cptfx && !pptfx)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (ULONG i = 0; i < cptfx; ++i) {
    f->pts.push_back(pptfx[i]);
    f->kinds.push_back(1);
  }
  p->Update();
  return TRUE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  PathImpl* p = PathOf(ppo);
  PathFigure* f = p ? OpenFigure(p) : nullptr;
  if (!f || cptfx % 3 || (cptfx && !pptfx)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (ULONG i = 0; i < cptfx; ++i) {
    f->pts.push_back(pptfx[i]);
    f->kinds.push_back(2);
  }
  p->Update();
  return TRUE;
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
  PathImpl* p = PathOf(ppo);
  if (!p || p->g.figs.empty()) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // No Update is needed, as neither the flags nor the count depend on whether a figure is closed.
  p->g.figs.back().closed = true;
  return TRUE;
}

VOID PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  PathImpl* p = PathOf(ppo);
  if (!p) return;
  p->fig = 0;
  p->pt = 0;
}

// Gives one run of lines or curves per call, from one figure at most. TRUE means that more
// follows; the last run comes with FALSE, so the caller must use ppd before testing the result.
// For a closed figure of a start, two lines and one curve, the first call gives three points with
// PD_BEGINSUBPATH, the second three with PD_BEZIERS, PD_ENDSUBPATH and PD_CLOSEFIGURE. The points
// lie in the path's own chunk and last only until the next call.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  PathImpl* p = PathOf(ppo);
  if (!p || !ppd) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ppd->flags = 0;
  ppd->count = 0;
  ppd->pptfx = nullptr;
  while (p->fig < p->g.figs.size() && p->g.figs[p->fig].pts.empty()) ++p->fig;
  if (p->fig >= p->g.figs.size()) return FALSE;
  const PathFigure& f = p->g.figs[p->fig];
  p->chunk.clear();
  p->chunk.reserve(std::min(f.pts.size() - p->pt + 1, kMaxChunk + 1));
  FLONG flags = 0;
  if (p->pt == 0) {
    flags |= PD_BEGINSUBPATH;
    p->chunk.push_back(f.pts[0]);
    p->pt = 1;
  }
  if (p->pt < f.pts.size()) {
    uint8_t kind = f.kinds[p->pt] == 2 ? 2 : 1;
    if (kind == 2) flags |= PD_BEZIERS;
    // Curves are cut at a multiple of three, 1023 points or 341 curves, so that no curve is split
    // between two runs. The figure's start point comes on top of the limit.
    size_t limit = kind == 2 ? kMaxChunk / 3 * 3 : kMaxChunk;
    size_t taken = 0;
    while (p->pt < f.pts.size() && (f.kinds[p->pt] == 2 ? 2 : 1) == kind && taken < limit) {
      if (kind == 2) {
        if (p->pt + 2 >= f.pts.size()) {  // an incomplete curve is dropped
          p->pt = f.pts.size();
          break;
        }
        for (int i = 0; i < 3; ++i) p->chunk.push_back(f.pts[p->pt + i]);
        p->pt += 3;
        taken += 3;
      } else {
        p->chunk.push_back(f.pts[p->pt++]);
        ++taken;
      }
    }
  }
  if (p->pt >= f.pts.size()) {
    flags |= PD_ENDSUBPATH;
    if (f.closed) flags |= PD_CLOSEFIGURE;
    ++p->fig;
    p->pt = 0;
  }
  ppd->flags = flags;
  ppd->count = (ULONG)p->chunk.size();
  ppd->pptfx = p->chunk.data();
  // Looks past figures without points, so that TRUE is not returned when only such figures remain.
  size_t next = p->fig;
  while (next < p->g.figs.size() && p->g.figs[next].pts.empty()) ++next;
  return next < p->g.figs.size() ? TRUE : FALSE;
}

VOID PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
  PathImpl* p = PathOf(ppo);
  if (!prectfx) return;
  *prectfx = p ? p->g.Bounds() : RECTFX{0, 0, 0, 0};
}

VOID PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ* pso, LINEATTRS* pla) {
  PathImpl* p = PathOf(ppo);
  if (!p) return;
  auto& cl = p->cl;
  // Drops what an earlier enumeration left, including its position and half-delivered runs.
  cl = PathImpl::ClipLineState{};
  cl.active = true;
  PathGeometry flat = p->g.Flattened();
  for (auto& f : flat.figs) {
    for (size_t i = 1; i < f.pts.size(); ++i) cl.lines.push_back({f.pts[i - 1], f.pts[i]});
    // A closed figure gets its closing line here, unless its last point already lies on the first
    // and the line would have no length.
    if (f.closed && f.pts.size() > 1 &&
        (f.pts.back().x != f.pts.front().x || f.pts.back().y != f.pts.front().y))
      cl.lines.push_back({f.pts.back(), f.pts.front()});
  }
  // Without a surface the limits are 2^26 pixels each way, which is 2^30 in sixteenths and still
  // fits a 32-bit coordinate.
  RECTL area = pso ? RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy} : RECTL{-(1 << 26), -(1 << 26), 1 << 26, 1 << 26};
  cl.clip = ClipRegion(pco, area);
  // The starting style state is taken only from cosmetic lines; for geometric ones, or with no
  // attributes, it is 0.
  cl.style = pla && !(pla->fl & LA_GEOMETRIC) ? pla->elStyleState.l : 0;
}

// Gives the visible runs of one line per call, as many as fit in the buffer; a line with more runs
// goes on in the next call from cl.run. As in PATHOBJ_bEnum, the last batch comes with FALSE, so
// the caller must look at pcl->c as well.
BOOL PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cb, CLIPLINE* pcl) {
  PathImpl* p = PathOf(ppo);
  if (!p || !pcl || cb < offsetof(CLIPLINE, arun)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& cl = p->cl;
  pcl->c = 0;
  size_t room = (cb - offsetof(CLIPLINE, arun)) / sizeof(RUN);
  if (!cl.active || room == 0) {
    if (room == 0) SetError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  while (cl.line < cl.lines.size()) {
    auto [a, b] = cl.lines[cl.line];
    const int64_t dx = (int64_t)b.x - a.x, dy = (int64_t)b.y - a.y;
    // The line's length in whole pixels along its longer axis, which is also the number of steps
    // tested against the clip.
    const LONG n = (LONG)(std::max(std::abs(dx), std::abs(dy)) / 16);
    if (!cl.runsReady) {
      cl.runs.clear();
      for (LONG i = 0; i < n; ++i) {
        // Adding 8 before the shift rounds to the nearest pixel. On a line from (0, 0) to (160,
        // 80), n is 10 and step 3 lies at (48, 24), which is pixel (3, 2). Runs hold such step
        // numbers, with iStop included.
        LONG px = (LONG)((a.x + dx * i / n + 8) >> 4), py = (LONG)((a.y + dy * i / n + 8) >> 4);
        bool in = cl.clip.Contains(px, py);
        if (!in) continue;
        if (!cl.runs.empty() && cl.runs.back().iStop == i - 1)
          cl.runs.back().iStop = i;
        else
          cl.runs.push_back({i, i});
      }
      cl.runsReady = true;
      cl.run = 0;
    }
    if (cl.runs.empty()) {
      // A wholly clipped line still moves the style on, so that dashes on later lines fall where
      // they would without clipping.
      cl.style += n;
      ++cl.line;
      cl.runsReady = false;
      continue;
    }
    pcl->ptfxA = a;
    pcl->ptfxB = b;
    // The style at the start of the line, not of the run; it stays the same for every batch of
    // this line.
    pcl->lStyleState = cl.style;
    size_t k = std::min(room, cl.runs.size() - cl.run);
    for (size_t i = 0; i < k; ++i)
      memcpy(reinterpret_cast<BYTE*>(pcl) + offsetof(CLIPLINE, arun) + i * sizeof(RUN), &cl.runs[cl.run + i],
             sizeof(RUN));
    pcl->c = (ULONG)k;
    cl.run += k;
    if (cl.run >= cl.runs.size()) {
      cl.style += n;
      ++cl.line;
      cl.runsReady = false;
    }
    // more follow while a later line has visible runs
    while (cl.line < cl.lines.size() && cl.runsReady == false) {
      auto [a2, b2] = cl.lines[cl.line];
      const LONG n2 = (LONG)(std::max(std::abs((int64_t)b2.x - a2.x), std::abs((int64_t)b2.y - a2.y)) / 16);
      bool any = false;
      for (LONG i = 0; i < n2 && !any; ++i) {
        LONG px = (LONG)((a2.x + (int64_t)(b2.x - a2.x) * i / n2 + 8) >> 4);
        LONG py = (LONG)((a2.y + (int64_t)(b2.y - a2.y) * i / n2 + 8) >> 4);
        any = cl.clip.Contains(px, py);
      }
      // Stops before the visible line with runsReady still false, so the next call works out its
      // runs.
      if (any) break;
      cl.style += n2;
      ++cl.line;
    }
    return cl.line < cl.lines.size() ? TRUE : FALSE;
  }
  return FALSE;
}

// ------------------------------------------------------------ transforms
ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  XformImpl* x = XformOf(pxo);
  if (!x) {
    SetError(ERROR_INVALID_PARAMETER);
    return DDI_ERROR;
  }
  if (pxform) *pxform = x->m;
  const XFORML& m = x->m;
  // Tested from the most general kind down, so GX_SCALE can come with an offset too, and GX_OFFSET
  // means that the scale is exactly 1.
  if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
  if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
  if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  XformImpl* x = XformOf(pxo);
  if (!x || (cPoints && (!pvIn || !pvOut)) || iMode > XF_INV_FXTOL) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const XFORML& m = x->m;
  double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, e = m.eDx, f = m.eDy;
  bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  if (inverse) {
    double det = a * d - b * c;
    // A matrix that flattens the plane has no inverse; the call fails before it writes any point.
    if (det == 0) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The inverse offset undoes the shift after scaling: with a scale of 2 and an offset of 10, ia
    // is 0.5 and ie is -5, so 30 goes back to 10. It needs the old e and f, so it is computed
    // before they are replaced.
    double ie = -(e * ia + f * ic), iff = -(e * ib + f * id);
    a = ia, b = ib, c = ic, d = id, e = ie, f = iff;
  }
  const POINTL* in = static_cast<const POINTL*>(pvIn);
  POINTL* out = static_cast<POINTL*>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    double px = in[i].x, py = in[i].y;
    // Fixed-point input is brought to pixels before the matrix, and fixed-point output is scaled
    // after it, so the offsets stay in pixels: a result of 10.5 is stored as 168.
    if (iMode == XF_INV_FXTOL) px /= 16.0, py /= 16.0;
    double qx = a * px + c * py + e, qy = b * px + d * py + f;
    if (iMode == XF_LTOFX) qx *= 16.0, qy *= 16.0;
    // Both input coordinates were read before this write, so pvIn and pvOut may be the same array.
    out[i] = {gfx::RoundLong(qx), gfx::RoundLong(qy)};
  }
  return TRUE;
}

}  // extern "C"
