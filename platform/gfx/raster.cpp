#include "platform/gfx/raster.h"

#include "platform/gfx/cairolib.h"
#include "platform/gfx/device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cvx::gfx {

namespace {

constexpr double kEdge = 1.0 / 256;

bool AreaOk(const RECT& a) {
  return !RectEmpty(a) && RectWidth(a) * RectHeight(a) <= (int64_t)1 << 28;
}

void AddPath(cairo_t* cr, const Path& path) {
  Cairo().new_path(cr);
  for (auto& f : path.figs) {
    for (size_t i = 0; i < f.pts.size();) {
      const PtD& p = f.pts[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        ++i;
        continue;
      }
      if (i == 0 || f.kinds[i] == 0) {
        Cairo().move_to(cr, p.x, p.y);
        ++i;
      } else if (f.kinds[i] == 2 && i + 2 < f.pts.size()) {
        Cairo().curve_to(cr, f.pts[i].x, f.pts[i].y, f.pts[i + 1].x, f.pts[i + 1].y, f.pts[i + 2].x, f.pts[i + 2].y);
        i += 3;
      } else {
        Cairo().line_to(cr, p.x, p.y);
        ++i;
      }
    }
    if (f.closed && !f.pts.empty()) Cairo().close_path(cr);
  }
}

// ------------------------------------------------------------ where a primitive reaches
// Before a primitive is drawn, the columns it may touch are gathered band by
// band (kBandRows rows each) from its segments, widened by how far the pen
// reaches from them. Only those columns are read back and cleared again
// afterwards, so that a thin diagonal line costs its outline, not its box.
constexpr LONG kBandRows = 8;

struct Reach {
  RECT at{};              // the area drawn in
  bool whole = false;     // every column of every row (geometry too far away to bound)
  bool fill = false;      // one interval per band: a fill covers between its edges
  double margin = 0;      // how far the pen reaches beyond a segment
  struct Span {
    LONG band, lo, hi;    // columns [lo, hi) of a band, relative to the area
  };
  std::vector<Span> spans;

  void Start(const RECT& area, double pen, bool isFill) {
    at = area;
    whole = false;
    fill = isFill;
    margin = pen + 1;
    spans.clear();
  }
  LONG Bands() const { return (at.bottom - at.top + kBandRows - 1) / kBandRows; }
  void Columns(LONG band, double x0, double x1) {
    double lo = std::floor(x0 - margin) - 1 - at.left, hi = std::ceil(x1 + margin) + 2 - at.left;
    LONG w = at.right - at.left;
    LONG l = lo <= 0 ? 0 : lo >= w ? w : (LONG)lo, r = hi <= 0 ? 0 : hi >= w ? w : (LONG)hi;
    // a fill covers between its edges: an edge beside the area still counts
    if (l < r || fill) spans.push_back({band, l, r});
  }
  // The bands rows y0 .. y1 (device, widened by the pen) fall in, within the area.
  bool BandRange(double y0, double y1, LONG* b0, LONG* b1) const {
    double lo = std::floor(y0 - margin) - 1 - at.top, hi = std::ceil(y1 + margin) + 1 - at.top;
    LONG h = at.bottom - at.top;
    if (hi < 0 || lo >= h) return false;
    *b0 = lo <= 0 ? 0 : (LONG)lo / kBandRows;
    *b1 = (hi >= h ? h - 1 : (LONG)hi) / kBandRows;
    return true;
  }
  void Box(double x0, double y0, double x1, double y1) {
    LONG b0, b1;
    if (!BandRange(y0, y1, &b0, &b1)) return;
    for (LONG b = b0; b <= b1; ++b) Columns(b, x0, x1);
  }
  void Segment(PtD a, PtD b) {
    if (a.y > b.y) std::swap(a, b);
    LONG b0, b1;
    if (!BandRange(a.y, b.y, &b0, &b1)) return;
    double dy = b.y - a.y, slope = dy > 0 ? (b.x - a.x) / dy : 0;
    for (LONG band = b0; band <= b1; ++band) {
      // the part of the segment within the band's rows, widened by the pen
      double r0 = at.top + (double)band * kBandRows - margin - 1, r1 = r0 + kBandRows + 2 * margin + 2;
      double ya = std::max(a.y, r0), yb = std::min(b.y, r1);
      double xa = a.x, xb = b.x;
      if (dy > 0) {
        if (ya > yb) continue;
        xa = a.x + (ya - a.y) * slope;
        xb = a.x + (yb - a.y) * slope;
      }
      Columns(band, std::min(xa, xb), std::max(xa, xb));
    }
  }
  // The segments cairo draws for `path`, as AddPath hands it over.
  void Path(const gfx::Path& path) {
    double x0, y0, x1, y1;
    if (path.Bounds(&x0, &y0, &x1, &y1)) {
      double lim = (double)(1 << 22);
      if (x0 - at.left < -lim || y0 - at.top < -lim || x1 - at.left > lim || y1 - at.top > lim) {
        whole = true;
        return;
      }
    }
    for (auto& f : path.figs) {
      PtD cur{0, 0}, first{0, 0};
      bool open = false;
      auto closeUp = [&] {
        if (open && fill) Segment(cur, first);
      };
      for (size_t i = 0; i < f.pts.size();) {
        const PtD& p = f.pts[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
          ++i;
          continue;
        }
        if (i == 0 || f.kinds[i] == 0) {
          closeUp();
          cur = first = p;
          open = true;
          Segment(p, p);
          ++i;
        } else if (f.kinds[i] == 2 && i + 2 < f.pts.size()) {
          if (!open) {  // cairo starts a figure at the first control point
            cur = first = p;
            open = true;
          }
          double bx0 = cur.x, by0 = cur.y, bx1 = cur.x, by1 = cur.y;
          for (int k = 0; k < 3; ++k) {
            const PtD& c = f.pts[i + k];
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
              whole = true;
              return;
            }
            bx0 = std::min(bx0, c.x), by0 = std::min(by0, c.y), bx1 = std::max(bx1, c.x), by1 = std::max(by1, c.y);
          }
          Box(bx0, by0, bx1, by1);
          cur = f.pts[i + 2];
          i += 3;
        } else {
          if (!open) {  // a line without a current point starts a figure
            cur = first = p;
            open = true;
          }
          Segment(cur, p);
          cur = p;
          ++i;
        }
      }
      if (f.closed && open) Segment(cur, first);
      else closeUp();
    }
  }
  // Sorted by band and column, overlapping spans merged (all of a band's
  // into one for a fill).
  void Finish() {
    std::sort(spans.begin(), spans.end(),
              [](const Span& p, const Span& q) { return p.band != q.band ? p.band < q.band : p.lo < q.lo; });
    size_t n = 0;
    for (const Span& q : spans) {
      if (n && spans[n - 1].band == q.band && (fill || q.lo <= spans[n - 1].hi)) {
        spans[n - 1].hi = std::max(spans[n - 1].hi, q.hi);
        continue;
      }
      spans[n++] = q;
    }
    spans.resize(n);
    if (fill) spans.erase(std::remove_if(spans.begin(), spans.end(), [](const Span& q) { return q.lo >= q.hi; }), spans.end());
  }
};

// Memory the rasteriser draws in, kept from one primitive to the next: all
// zero between uses (each use clears again what it read back). Areas above
// kScratchMax bytes get memory of their own.
constexpr size_t kScratchMax = 32u << 20;

struct Scratch {
  // zeroed memory from calloc: large blocks come as untouched zero pages
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
  size_t size = 0;
  Reach reach;
  uint8_t* Get(size_t n) {
    if (n > size) {
      // what is kept is all zero: a larger block replaces it without a copy
      size_t grown = std::min(kScratchMax, std::max(n, size * 2));
      bytes.reset(static_cast<uint8_t*>(std::calloc(grown, 1)));
      size = bytes ? grown : 0;
    }
    return bytes.get();
  }
};

Scratch& ThreadScratch() {
  thread_local Scratch s;
  return s;
}

// The covered runs of bytes [lo, hi) of a row, appended to the row's runs
// (those from `rowStart` on); the bytes zeroed.
void TakeRuns(uint8_t* row, LONG lo, LONG hi, LONG x0, size_t rowStart, std::vector<Mask::Run>* out) {
  LONG x = lo;
  while (x < hi) {
    // skip uncovered bytes eight at a time
    while (x + 8 <= hi) {
      uint64_t v;
      std::memcpy(&v, row + x, 8);
      if (v) break;
      x += 8;
    }
    while (x < hi && !row[x]) ++x;
    if (x >= hi) break;
    LONG e = x;
    while (e < hi && row[e]) ++e;
    if (out->size() > rowStart && out->back().x1 == x0 + x)
      out->back().x1 = x0 + e;
    else
      out->push_back({x0 + x, x0 + e});
    x = e;
  }
  std::memset(row + lo, 0, (size_t)(hi - lo));
}

// Cairo keeps what it draws to its surface, and the pixels of a stroke
// beside the surface's left or right edge can come out otherwise than where
// the same stroke runs on past the edge: a page drawn in strips side by side
// would show its seams. Its surface reaches kCairoPad columns past the area
// on both sides, and only the area's columns are kept.
constexpr LONG kCairoPad = 4;

// Bytes per row of an 8-bit surface `width` pixels wide, as cairo lays its
// A8 images out (rows start on 4-byte boundaries).
int StrideA8(LONG width) { return width <= 0 || width > (1 << 28) ? 0 : (int)((width + 3) & ~3); }

// Draws a primitive into zeroed memory the size of `reach.at` and `pad`
// columns more on both sides with draw(bytes, stride) (bytes at the row's
// first column, `pad` left of the area) and reads back the runs of covered
// pixels where the primitive reaches; the memory is zero again afterwards.
template <class Draw>
Mask Rasterise(Reach& reach, LONG pad, Draw draw) {
  Mask m;
  const RECT& area = reach.at;
  if (!AreaOk(area)) return m;
  m.x = area.left;
  m.y = area.top;
  m.w = area.right - area.left;
  m.h = area.bottom - area.top;
  const int stride = StrideA8(m.w + 2 * pad);
  if (stride <= 0) return Mask{};
  const size_t size = (size_t)stride * (size_t)m.h;
  Scratch& scratch = ThreadScratch();
  std::unique_ptr<uint8_t, decltype(&std::free)> own{nullptr, &std::free};
  uint8_t* bytes;
  if (size > kScratchMax) {
    own.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
    bytes = own.get();
  } else {
    bytes = scratch.Get(size);
  }
  if (!bytes) return Mask{};
  draw(bytes, stride);
  reach.Finish();
  m.rowAt.assign((size_t)m.h + 1, 0);
  const auto& spans = reach.spans;
  size_t s = 0;
  for (LONG r = 0; r < m.h; ++r) {
    const size_t rowStart = m.runs.size();
    m.rowAt[(size_t)r] = (uint32_t)rowStart;
    uint8_t* row = bytes + (size_t)r * stride + pad;
    if (pad) {
      // what was drawn beside the area is not read: only cleared
      std::memset(row - pad, 0, (size_t)pad);
      std::memset(row + m.w, 0, (size_t)pad);
    }
    if (reach.whole) {
      TakeRuns(row, 0, m.w, m.x, rowStart, &m.runs);
      continue;
    }
    const LONG band = r / kBandRows;
    while (s < spans.size() && spans[s].band < band) ++s;
    for (size_t i = s; i < spans.size() && spans[i].band == band; ++i) TakeRuns(row, spans[i].lo, spans[i].hi, m.x, rowStart, &m.runs);
  }
  m.rowAt[(size_t)m.h] = (uint32_t)m.runs.size();
  return m;
}

// cairo drawing into the rasteriser's memory, device pixels on its grid.
template <class Draw>
Mask RasteriseCairo(Reach& reach, Draw draw) {
  return Rasterise(reach, kCairoPad, [&](uint8_t* bytes, int stride) {
    const RECT& a = reach.at;
    const LONG w = a.right - a.left, h = a.bottom - a.top;
    cairo_surface_t* s = Cairo().image_surface_create_for_data(bytes, CAIRO_FORMAT_A8, w + 2 * kCairoPad, h, stride);
    if (Cairo().surface_status(s) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = Cairo().create(s);
      Cairo().set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      Cairo().translate(cr, -a.left + kCairoPad + 0.5 - kEdge, -a.top + 0.5 - kEdge);
      draw(cr);
      Cairo().destroy(cr);
      Cairo().surface_flush(s);
    }
    Cairo().surface_destroy(s);
  });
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

namespace {

// ------------------------------------------------------------ straight edges scanned here
// A fill of straight edges that lies within the area drawn, its points on
// the 1/256-pixel grid, is scanned here as cairo's non-antialiased
// rasteriser scans it on the grid RasteriseCairo sets up (translated by half
// a pixel less kEdge): each row is sampled 127/256 below its top; an edge
// takes the rows whose sample lies within it, counted from 127/256 below
// each end; a crossing's pixel is that of its x, floored to 1/256 and moved
// on by 127/256; a span runs from the pixel of the crossing that enters the
// fill to that of the one that leaves it, and a span closer than two pixels
// to the next crossing runs on into the next span. The same pixels, without
// a surface, a context and a path of cairo's per primitive. Geometry
// touching the area's edges is left to cairo, which also clips the edges
// there (coverage_test holds the two to the same pixels).
struct ScanEdge {
  int64_t x0, y0, x1, y1;  // 1/256 pixel on the rasteriser's grid, y0 < y1
  int dir;
  LONG top, bottom;  // the rows it crosses, [top, bottom)
  // its x on the current row's sample: q + r / (y1 - y0), 0 <= r < y1 - y0,
  // and the step from row to row in the same form
  int64_t q, r, stepQ, stepR;
};

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The scan conversion: false (the sink untouched) for a path it does not
// take; else sink.Begin(), then for each row of `at` from the top
// sink.Row(row) (rows counted from 0) and sink.Run(x0, x1) for each run of covered
// pixels of that row, left to right, in the area's columns.
template <class Sink>
bool ScanRows(const Path& path, bool winding, const RECT& at, Sink& sink) {
  // at most an edge per point: on the stack for the usual few
  size_t points = 0;
  for (const auto& f : path.figs) points += f.pts.size();
  constexpr size_t kFew = 32;
  ScanEdge fewEdges[kFew];
  ScanEdge* fewActive[kFew];
  std::pair<int64_t, int> fewXs[kFew];
  std::unique_ptr<ScanEdge[]> manyEdges;
  std::unique_ptr<ScanEdge*[]> manyActive;
  std::unique_ptr<std::pair<int64_t, int>[]> manyXs;
  if (points > kFew) {
    manyEdges.reset(new ScanEdge[points]);
    manyActive.reset(new ScanEdge*[points]);
    manyXs.reset(new std::pair<int64_t, int>[points]);
  }
  ScanEdge* const edges = points > kFew ? manyEdges.get() : fewEdges;
  ScanEdge** const active = points > kFew ? manyActive.get() : fewActive;
  std::pair<int64_t, int>* const xs = points > kFew ? manyXs.get() : fewXs;
  size_t nEdges = 0, nActive = 0, nXs = 0;
  const LONG w = at.right - at.left, h = at.bottom - at.top;
  // a point on the grid, a pixel or more inside the area
  auto grid = [&](const PtD& p, int64_t* gx, int64_t* gy) {
    const double x = p.x - at.left, y = p.y - at.top;
    if (!(x >= 1 && x <= w - 2 && y >= 1 && y <= h - 2)) return false;
    const double sx = x * 256, sy = y * 256;
    if (sx != std::floor(sx) || sy != std::floor(sy)) return false;
    *gx = (int64_t)sx + 127;
    *gy = (int64_t)sy + 127;
    return true;
  };
  auto edge = [&](int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
    if (ya == yb) return;
    int dir = 1;
    if (ya > yb) std::swap(xa, xb), std::swap(ya, yb), dir = -1;
    const LONG top = (LONG)FloorDiv(ya + 127, 256), bottom = (LONG)FloorDiv(yb + 127, 256);
    if (bottom > top) edges[nEdges++] = {xa, ya, xb, yb, dir, top, bottom, 0, 0, 0, 0};
  };
  for (const auto& f : path.figs) {
    if (f.kinds.size() != f.pts.size()) return false;
    int64_t fx = 0, fy = 0, cx = 0, cy = 0;
    bool open = false;
    for (size_t i = 0; i < f.pts.size(); ++i) {
      int64_t x, y;
      if (f.kinds[i] == 2 || !grid(f.pts[i], &x, &y)) return false;
      if (i == 0 || f.kinds[i] == 0) {
        if (open) edge(cx, cy, fx, fy);
        fx = cx = x, fy = cy = y;
        open = true;
        continue;
      }
      edge(cx, cy, x, y);
      cx = x, cy = y;
    }
    if (open) edge(cx, cy, fx, fy);
  }
  sink.Begin();
  std::sort(edges, edges + nEdges, [](const ScanEdge& a, const ScanEdge& b) { return a.top < b.top; });
  size_t next = 0;
  for (LONG row = 0; row < h; ++row) {
    sink.Row(row);
    while (next < nEdges && edges[next].top <= row) {
      ScanEdge& e = edges[next++];
      // x at the edge's first sample, (sample - y0) (x1 - x0) / (y1 - y0) on from x0
      const int64_t dy = e.y1 - e.y0, dx = e.x1 - e.x0;
      const int64_t first = ((int64_t)row * 256 + 127 - e.y0) * dx;
      e.q = FloorDiv(first, dy);
      e.r = first - e.q * dy;
      e.stepQ = FloorDiv(256 * dx, dy);
      e.stepR = 256 * dx - e.stepQ * dy;
      active[nActive++] = &e;
    }
    size_t live = 0;
    for (size_t i = 0; i < nActive; ++i)
      if (active[i]->bottom > row) active[live++] = active[i];
    nActive = live;
    if (!nActive) continue;
    nXs = 0;
    for (size_t i = 0; i < nActive; ++i) {
      ScanEdge* e = active[i];
      const int64_t x = e->x0 + e->q;
      // in order of x (a row crosses a few edges)
      const std::pair<int64_t, int> c{FloorDiv(x + 127, 256), e->dir};
      size_t k = nXs++;
      for (; k > 0 && xs[k - 1].first > c.first; --k) xs[k] = xs[k - 1];
      xs[k] = c;
      // on to the next row's sample
      e->q += e->stepQ;
      e->r += e->stepR;
      if (e->r >= e->y1 - e->y0) ++e->q, e->r -= e->y1 - e->y0;
    }
    int wind = 0;
    bool started = false;
    int64_t from = 0;
    for (size_t k = 0; k < nXs; ++k) {
      const int64_t x = xs[k].first;
      wind += xs[k].second;
      if (winding ? wind != 0 : (wind & 1) != 0) {
        if (!started) started = true, from = x;
        continue;
      }
      if (k + 1 < nXs && xs[k + 1].first <= x + 1) continue;  // runs on into the next span
      const int64_t a = std::max<int64_t>(from, 0), b = std::min<int64_t>(x, w);
      if (a < b) sink.Run(at.left + (LONG)a, at.left + (LONG)b);
      started = false;
    }
  }
  return true;
}

bool ScanFill(const Path& path, bool winding, const RECT& at, Mask* out) {
  struct MaskRuns {
    const RECT& at;
    Mask m;
    void Begin() {
      m.x = at.left;
      m.y = at.top;
      m.w = at.right - at.left;
      m.h = at.bottom - at.top;
      m.rowAt.assign((size_t)m.h + 1, 0);
      m.runs.reserve((size_t)m.h);
    }
    void Row(LONG row) { m.rowAt[(size_t)row] = (uint32_t)m.runs.size(); }
    void Run(LONG x0, LONG x1) { m.runs.push_back({x0, x1}); }
  } sink{at, {}};
  if (!ScanRows(path, winding, at, sink)) return false;
  sink.m.rowAt[(size_t)sink.m.h] = (uint32_t)sink.m.runs.size();
  *out = std::move(sink.m);
  return true;
}

}  // namespace

bool FillRuns(const Path& path, bool winding, const RECT& area, void (*run)(void*, LONG, LONG, LONG), void* context) {
  const RECT at = PathArea(path, 0, area);
  if (!AreaOk(at)) return true;  // as FillMask: nothing covered
  struct Handed {
    LONG top;
    void (*run)(void*, LONG, LONG, LONG);
    void* context;
    LONG y = 0;
    void Begin() {}
    void Row(LONG row) { y = top + row; }
    void Run(LONG x0, LONG x1) { run(context, y, x0, x1); }
  } sink{at.top, run, context};
  return ScanRows(path, winding, at, sink);
}

Mask FillMask(const Path& whole, bool winding, const RECT& area) {
  RECT at = PathArea(whole, 0, area);
  if (!AreaOk(at)) return Mask{};
  Mask scanned;
  if (ScanFill(whole, winding, at, &scanned)) return scanned;
  bool far = Reaches(whole, kFar);
  Path clipped;
  if (far) clipped = ClipFill(whole, at);
  const Path& path = far ? clipped : whole;
  Reach& reach = ThreadScratch().reach;
  reach.Start(at, 0, true);
  reach.Path(path);
  return RasteriseCairo(reach, [&](cairo_t* cr) {
    AddPath(cr, path);
    Cairo().set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    Cairo().fill(cr);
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
  if (path.ellipse && path.figs.size() == 1) {
    Path ring;
    AddPixelEllipse(ring, *path.ellipse);
    if (!ring.figs.empty()) path = std::move(ring);
  }
  RECT at = PathArea(path, 1, area);
  if (!AreaOk(at)) return Mask{};
  path.Flatten();
  Reach& reach = ThreadScratch().reach;
  reach.Start(at, 1, false);
  reach.Path(path);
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
  return Rasterise(reach, 0, [&](uint8_t* bytes, int stride) {
    auto set = [&](double px, double py) {
      if (px < at.left || py < at.top || px >= at.right || py >= at.bottom) return;
      bytes[(size_t)((LONG)py - at.top) * (size_t)stride + (size_t)((LONG)px - at.left)] = 255;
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
  });
}

// ------------------------------------------------------------ one straight segment stroked here
// A wide pen's stroke of one straight segment (a rule, an underline, an
// axis) is the outline cairo's stroker gives it, filled by the scan above:
// the same pixels without opening cairo for a page that draws nothing else
// it needs. The outline, in 1/256 pixel as the stroker works: the sides lie
// half the width from the segment along its normal (rounded to the grid
// once, the same at both ends); a square cap runs on half the width along
// the segment; a round cap is a fan of the vertices of the pen's polygon
// ahead of the end, which lie on the circle at equal angles, as many as keep
// it within a tenth of a pixel of the circle (an even number, at least
// four), each rounded to the grid. Round caps are taken on level and upright
// segments only, where the vertices ahead are plainly those on the end's
// side; cairo draws a slanted one's.
// cairo's 24.8 fixed point of a value: to the nearest 1/256, ties to even.
int64_t FixedOf(double v) { return (int64_t)std::nearbyint(v * 256); }

// The unit vector along (dx, dy), as the stroker works it out.
void Unit(double* dx, double* dy) {
  if (*dx == 0) *dy = *dy > 0 ? 1 : -1;
  else if (*dy == 0) *dx = *dx > 0 ? 1 : -1;
  else {
    const double mag = std::hypot(*dx, *dy);
    *dx /= mag;
    *dy /= mag;
  }
}

int PenVertices(double radius) {
  constexpr double kTolerance = 0.1;
  if (kTolerance >= 4 * radius) return 1;
  if (kTolerance >= radius) return 4;
  int n = (int)std::ceil(2 * M_PI / std::acos(1 - kTolerance / radius));
  if (n % 2) ++n;
  return std::max(n, 4);
}

// The outline of `path` stroked with `st` when it is one solid straight
// segment on the 1/256 grid, as a closed figure; false for anything else.
bool SegmentOutline(const Path& path, const Stroke& st, Path* out) {
  if (st.cosmetic || !st.dashes.empty() || path.figs.size() != 1) return false;
  const auto& f = path.figs[0];
  if (f.closed || f.pts.size() != 2 || f.kinds.size() != 2 || f.kinds[1] != 1) return false;
  auto grid = [](double v, int64_t* g) {
    const double s = v * 256;
    if (!(std::fabs(s) < 1e12) || s != std::floor(s)) return false;
    *g = (int64_t)s;
    return true;
  };
  int64_t ax, ay, bx, by;
  if (!grid(f.pts[0].x, &ax) || !grid(f.pts[0].y, &ay) || !grid(f.pts[1].x, &bx) || !grid(f.pts[1].y, &by)) return false;
  const int64_t dx = bx - ax, dy = by - ay;
  if (!dx && !dy) return false;
  if (st.cap == Stroke::Cap::Round && dx && dy) return false;
  const double half = std::max(st.width, 1.0) / 2;
  const int n = PenVertices(half);
  if (n < 4) return false;
  // along the segment, normalised once in device space and again in user
  // space (a translation apart)
  double ux = (double)dx / 256, uy = (double)dy / 256;
  Unit(&ux, &uy);
  Unit(&ux, &uy);
  const int64_t ox = FixedOf(-uy * half), oy = FixedOf(ux * half);  // the normal, to the counter-clockwise side
  std::vector<std::pair<int64_t, int64_t>> pts;
  auto add = [&](int64_t x, int64_t y) { pts.push_back({x, y}); };
  // the end's cap, from the clockwise side round to the counter-clockwise one,
  // or the start's, from the counter-clockwise side back
  auto cap = [&](int64_t px, int64_t py, int sign) {
    if (st.cap == Stroke::Cap::Square) {
      const int64_t fx = sign * FixedOf(ux * half), fy = sign * FixedOf(uy * half);
      add(px - sign * ox + fx, py - sign * oy + fy);
      add(px + sign * ox + fx, py + sign * oy + fy);
    } else if (st.cap == Stroke::Cap::Round) {
      std::vector<std::pair<int64_t, int64_t>> pen((size_t)n);
      for (int i = 0; i < n; ++i) {
        const double theta = 2 * M_PI * i / (double)n;
        pen[(size_t)i] = {FixedOf(half * std::cos(theta)), FixedOf(half * std::sin(theta))};
      }
      std::vector<int> side((size_t)n);
      for (int i = 0; i < n; ++i) {
        const int64_t dot = pen[(size_t)i].first * dx + pen[(size_t)i].second * dy;
        side[(size_t)i] = (dot > 0) - (dot < 0);
      }
      // the vertices ahead of the end, in the order of their angles
      int first = -1;
      for (int i = 0; i < n && first < 0; ++i)
        if (side[(size_t)i] == sign && side[(size_t)((i + n - 1) % n)] != sign) first = i;
      if (first < 0) return false;
      for (int k = 0; k < n && side[(size_t)((first + k) % n)] == sign; ++k) {
        const auto& v = pen[(size_t)((first + k) % n)];
        add(px + v.first, py + v.second);
      }
    }
    return true;
  };
  add(ax - ox, ay - oy);
  add(bx - ox, by - oy);
  if (!cap(bx, by, 1)) return false;
  add(bx + ox, by + oy);
  add(ax + ox, ay + oy);
  if (!cap(ax, ay, -1)) return false;
  Path o;
  o.MoveTo({(double)pts[0].first / 256, (double)pts[0].second / 256});
  for (size_t i = 1; i < pts.size(); ++i) o.LineTo({(double)pts[i].first / 256, (double)pts[i].second / 256});
  o.Close();
  *out = std::move(o);
  return true;
}

}  // namespace

Mask StrokeMask(const Path& path, const Stroke& st, const RECT& area) {
  if (st.cosmetic) return CosmeticMask(path, st, area);
  double margin = st.width / 2 + 1;
  if (st.join == Stroke::Join::Miter) margin *= std::max(1.0, st.miter);
  if (st.cap == Stroke::Cap::Square) margin *= 1.5;
  RECT at = PathArea(path, margin, area);
  if (!AreaOk(at)) return Mask{};
  Path outline;
  Mask scanned;
  if (SegmentOutline(path, st, &outline) && ScanFill(outline, true, at, &scanned)) return scanned;
  Reach& reach = ThreadScratch().reach;
  reach.Start(at, margin, false);
  reach.Path(path);
  return RasteriseCairo(reach, [&](cairo_t* cr) {
    AddPath(cr, path);
    Cairo().set_line_width(cr, std::max(st.width, 1.0));
    Cairo().set_line_cap(cr, st.cap == Stroke::Cap::Square ? CAIRO_LINE_CAP_SQUARE
                           : st.cap == Stroke::Cap::Flat ? CAIRO_LINE_CAP_BUTT
                                                         : CAIRO_LINE_CAP_ROUND);
    Cairo().set_line_join(cr, st.join == Stroke::Join::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                            : st.join == Stroke::Join::Miter ? CAIRO_LINE_JOIN_MITER
                                                             : CAIRO_LINE_JOIN_ROUND);
    Cairo().set_miter_limit(cr, std::max(1.0, st.miter));
    if (!st.dashes.empty()) {
      // a pattern of nothing but zeros would put cairo in an error state
      bool positive = false;
      for (double d : st.dashes) positive |= d > 0;
      if (positive) Cairo().set_dash(cr, st.dashes.data(), (int)st.dashes.size(), st.dashOffset);
    }
    Cairo().stroke(cr);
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
          m.ForEachRun(py, cr.left, cr.right, [&](LONG x0, LONG x1, const uint8_t*) {
          for (LONG px = x0; px < x1; ++px) {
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
          });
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

uint8_t Mask::At(LONG px, LONG py) const {
  uint8_t v = 0;
  ForEachRun(py, px, px + 1, [&](LONG, LONG, const uint8_t* alpha) { v = alpha ? *alpha : 255; });
  return v;
}

Region RegionFromMask(const Mask& m) {
  std::vector<RECT> rows;
  for (LONG y = m.y; y < m.y + m.h; ++y)
    m.ForEachRun(y, m.x, m.x + m.w, [&](LONG x0, LONG x1, const uint8_t*) {
      if (!rows.empty() && rows.back().top == y && rows.back().right == x0)
        rows.back().right = x1;
      else
        rows.push_back({x0, y, x1, y + 1});
    });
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
  return WithRop3(code, [&](auto op) { return op(p, s, d); }) & 0xFFFFFF;
}

void Rop3Row(uint8_t code, const uint32_t* pat, uint32_t solid, const uint32_t* src, uint32_t* dst, size_t n) {
  // the operation is chosen once; each case's loop is its own
  WithRop3(code, [&](auto op) {
    if (pat && src)
      for (size_t i = 0; i < n; ++i) dst[i] = op(pat[i], src[i], dst[i]) & 0xFFFFFF;
    else if (pat)
      for (size_t i = 0; i < n; ++i) dst[i] = op(pat[i], 0u, dst[i]) & 0xFFFFFF;
    else if (src)
      for (size_t i = 0; i < n; ++i) dst[i] = op(solid, src[i], dst[i]) & 0xFFFFFF;
    else
      for (size_t i = 0; i < n; ++i) dst[i] = op(solid, 0u, dst[i]) & 0xFFFFFF;
    return 0u;
  });
}

// ------------------------------------------------------------ patterns, colours
bool HatchBit(int style, int x, int y) {
  x &= 7;
  y &= 7;
  switch (style) {
    case 0: return y == 3;                      // horizontal
    case 1: return x == 4;                      // vertical
    case 2: return x == y;                      // forward diagonal
    case 3: return x + y == 7;                  // backward diagonal
    case 4: return x == 4 || y == 3;            // cross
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
  if (mirrored) x = mirrorSum - x;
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
