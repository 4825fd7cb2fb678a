// Regions (sets of pixels as banded rectangles) and clip objects.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/ddi/engine.h"

namespace cvx::ddi {

// Builds pixel regions as lists of half-open rectangles, combines them as sets, and serves them to
// drivers as clip objects. A region's rectangles are kept in bands from top to bottom. Those in
// one band share top and bottom and run left to right without overlapping. The set operations
// unpack two regions into bands, cut both at every edge, decide each piece and pack the result
// again. SetClipRegion stores such a region in a clip object and classifies it, and that class
// then decides whether later calls read the region or just the bounds. Enumeration copies the
// rectangles in the wanted order and hands them out in batches.
void SetError(DWORD code) { SetLastError(code); }

RECTL IntersectRects(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that don't meet leave crossed edges here, so they become the all-zero rectangle and
  // callers see one form of empty.
  if (RectEmpty(r)) return RECTL{0, 0, 0, 0};
  return r;
}

RECTL UnionRects(const RECTL& a, const RECTL& b) {
  // An empty operand is ignored rather than merged, so its coordinates can't stretch the result.
  if (RectEmpty(a)) return b;
  if (RectEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECTL NormalizeRect(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;  // [left, right), sorted, disjoint

struct Band {
  LONG top, bottom;
  Spans spans;
};

// Relies on rectangles of one band standing next to each other with identical top and bottom; a
// change in either starts a new band.
std::vector<Band> BandsOf(const Region& r) {
  std::vector<Band> out;
  for (const RECTL& q : r.rects) {
    if (out.empty() || out.back().top != q.top || out.back().bottom != q.bottom) out.push_back({q.top, q.bottom, {}});
    out.back().spans.push_back({q.left, q.right});
  }
  return out;
}

// Sorted, possibly overlapping spans -> merged.
Spans Merge(Spans s) {
  std::sort(s.begin(), s.end());
  Spans out;
  for (auto& p : s) {
    if (p.second <= p.first) continue;
    // The comparison includes equality, so touching spans join too: [0,5) and [5,9) become [0,9).
    if (!out.empty() && p.first <= out.back().second)
      out.back().second = std::max(out.back().second, p.second);
    else
      out.push_back(p);
  }
  return out;
}

// op: 0 and, 1 or, 2 a minus b, 3 xor
Spans Combine(const Spans& a, const Spans& b, int op) {
  std::vector<LONG> xs;
  for (auto& p : a) xs.insert(xs.end(), {p.first, p.second});
  for (auto& p : b) xs.insert(xs.end(), {p.first, p.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    LONG x0 = xs[i], x1 = xs[i + 1];
    while (ia < a.size() && a[ia].second <= x0) ++ia;
    while (ib < b.size() && b[ib].second <= x0) ++ib;
    bool inA = ia < a.size() && a[ia].first <= x0;
    bool inB = ib < b.size() && b[ib].first <= x0;
    bool in = op == 0 ? (inA && inB) : op == 1 ? (inA || inB) : op == 2 ? (inA && !inB) : (inA != inB);
    if (!in) continue;
    // Rejoins neighbouring pieces that were cut only by an edge of the other list. AppendSlab
    // compares span lists for equality and would miss matching bands if these cuts stayed.
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.push_back({x0, x1});
  }
  return out;
}

// Appends a slab to a region, merging it with the band above when they match.
void AppendSlab(std::vector<Band>& bands, LONG y0, LONG y1, Spans spans) {
  if (spans.empty() || y1 <= y0) return;
  // Slabs must arrive from top to bottom. Rows 0-4 and 4-6 with equal spans become one band 0-6,
  // while a gap between them keeps them apart.
  if (!bands.empty() && bands.back().bottom == y0 && bands.back().spans == spans) {
    bands.back().bottom = y1;
    return;
  }
  bands.push_back({y0, y1, std::move(spans)});
}

Region FromBands(const std::vector<Band>& bands) {
  Region r;
  for (auto& b : bands)
    for (auto& s : b.spans) r.rects.push_back({s.first, b.top, s.second, b.bottom});
  return r;
}

// Does for rows what Combine does for columns: between two neighbouring cuts neither region
// changes, so one Combine call settles the whole slab.
Region CombineRegions(const Region& a, const Region& b, int op) {
  std::vector<Band> ba = BandsOf(a), bb = BandsOf(b);
  std::vector<LONG> ys;
  for (auto& x : ba) ys.insert(ys.end(), {x.top, x.bottom});
  for (auto& x : bb) ys.insert(ys.end(), {x.top, x.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Band> out;
  size_t ia = 0, ib = 0;
  static const Spans kNone;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    while (ia < ba.size() && ba[ia].bottom <= y0) ++ia;
    while (ib < bb.size() && bb[ib].bottom <= y0) ++ib;
    // Where a region has no band at this height it takes part with no spans, so a union still
    // keeps the other region's spans there.
    const Spans& sa = ia < ba.size() && ba[ia].top <= y0 ? ba[ia].spans : kNone;
    const Spans& sb = ib < bb.size() && bb[ib].top <= y0 ? bb[ib].spans : kNone;
    AppendSlab(out, y0, y1, Combine(sa, sb, op));
  }
  return FromBands(out);
}

}  // namespace

Region Region::FromRect(const RECTL& r) {
  Region g;
  RECTL n = NormalizeRect(r);
  if (!RectEmpty(n)) g.rects.push_back(n);
  return g;
}

// Accepts rectangles in any order, overlapping or with swapped corners, and sweeps down over their
// edges. For (0,0,10,10) and (5,5,15,15) the slabs are 0-5 with [0,10), 5-10 with [0,15) and 10-15
// with [5,15), giving three rectangles.
Region Region::FromRects(const RECTL* r, size_t n) {
  std::vector<RECTL> in;
  std::vector<LONG> ys;
  for (size_t i = 0; i < n; ++i) {
    RECTL q = NormalizeRect(r[i]);
    if (RectEmpty(q)) continue;
    in.push_back(q);
    ys.insert(ys.end(), {q.top, q.bottom});
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::sort(in.begin(), in.end(), [](const RECTL& a, const RECTL& b) { return a.top < b.top; });
  std::vector<Band> bands;
  // Holds pointers into the sorted input, which must not grow or be reordered from here on.
  std::vector<const RECTL*> active;
  size_t next = 0;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    while (next < in.size() && in[next].top <= y0) active.push_back(&in[next++]);
    // Sorting was by top alone, so rectangles end in no fixed order and the whole active list has
    // to be searched.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const RECTL* q) { return q->bottom <= y0; }),
                 active.end());
    Spans s;
    for (const RECTL* q : active) s.push_back({q->left, q->right});
    AppendSlab(bands, y0, y1, Merge(std::move(s)));
  }
  return FromBands(bands);
}

RECTL Region::Bounds() const {
  // The empty start value is skipped by UnionRects, so the origin isn't drawn into the bounds.
  RECTL b{0, 0, 0, 0};
  for (const RECTL& r : rects) b = UnionRects(b, r);
  return b;
}

Region Region::Intersect(const Region& o) const { return CombineRegions(*this, o, 0); }
Region Region::Union(const Region& o) const { return CombineRegions(*this, o, 1); }
Region Region::Subtract(const Region& o) const { return CombineRegions(*this, o, 2); }
Region Region::Xor(const Region& o) const { return CombineRegions(*this, o, 3); }

void Region::Offset(LONG dx, LONG dy) {
  for (RECTL& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

bool Region::Contains(LONG x, LONG y) const {
  for (const RECTL& r : rects) {
    // Bands run downwards, so once one starts below y no later rectangle can hold the point.
    if (r.top > y) break;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

bool Region::ContainsRect(const RECTL& r) const {
  if (RectEmpty(r)) return true;
  // The rectangle is covered when nothing is left after taking this region away, which also works
  // when several rectangles cover it jointly.
  return FromRect(r).Subtract(*this).Empty();
}

bool Region::Equal(const Region& o) const {
  for (size_t i = 0; i < rects.size(); ++i)
    if (memcmp(&rects[i], &o.rects[i], sizeof(RECTL)) != 0) return false;
  return true;
}

// Each run of nonzero bytes in a row becomes a span, shifted by the mask's position. With m.x = 10
// the row 0 1 1 0 1 gives [11,13) and [14,15). Equal consecutive rows collapse into one band.
Region RegionFromMask(const Mask& m) {
  std::vector<Band> bands;
  for (LONG y = 0; y < m.h; ++y) {
    Spans s;
    const uint8_t* row = &m.a[(size_t)y * m.w];
    for (LONG x = 0; x < m.w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      LONG x0 = x;
      while (x < m.w && row[x]) ++x;
      s.push_back({m.x + x0, m.x + x});
    }
    AppendSlab(bands, m.y + y, m.y + y + 1, std::move(s));
  }
  return FromBands(bands);
}

// ------------------------------------------------------------ clip objects
ClipImpl::ClipImpl() { TrackObject(&co, kClipMagic, this); }
ClipImpl::~ClipImpl() { UntrackObject(&co); }

ClipImpl* ClipOf(CLIPOBJ* pco) { return static_cast<ClipImpl*>(TrackedObject(pco, kClipMagic)); }

void SetClipRegion(ClipImpl* c, const Region& rgn, const RECTL& opBounds) {
  c->rgn = rgn.IntersectRect(opBounds);
  // The new iUniq value tells a driver that caches clip data that this region differs from the one
  // before.
  c->co.iUniq++;
  c->co.iMode = TC_RECTANGLES;
  // Drops any enumeration in progress, so the next CLIPOBJ_bEnum starts afresh on the new region.
  c->started = false;
  c->order.clear();
  c->pos = 0;
  size_t n = c->rgn.rects.size();
  c->co.rclBounds = c->rgn.Bounds();
  c->co.iFComplexity = n <= 1 ? FC_RECT : n <= 4 ? FC_RECT4 : FC_COMPLEX;
  // Trivial means the single rectangle fills the operation's bounds exactly, so no clipping is
  // needed. An empty region gets DC_RECT with empty bounds, which still clips everything away.
  if (n == 1 && memcmp(&c->rgn.rects[0], &opBounds, sizeof(RECTL)) == 0)
    c->co.iDComplexity = DC_TRIVIAL;
  else
    c->co.iDComplexity = n <= 1 ? DC_RECT : DC_COMPLEX;
}

// The stored region is read only for a complex clip; the bounds are enough for DC_RECT, and a
// missing or trivial clip leaves the area whole.
Region ClipRegion(CLIPOBJ* pco, const RECTL& area) {
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return Region::FromRect(area);
  if (pco->iDComplexity == DC_RECT) return Region::FromRect(IntersectRects(pco->rclBounds, area));
  ClipImpl* c = ClipOf(pco);
  // Without a tracked object behind the pointer, its public bounds are all there is to clip with.
  if (!c) return Region::FromRect(IntersectRects(pco->rclBounds, area));
  return c->rgn.IntersectRect(IntersectRects(pco->rclBounds, area));
}

}  // namespace cvx::ddi

using namespace cvx::ddi;

extern "C" {

CLIPOBJ* EngCreateClip() {
  auto* c = new ClipImpl;
  c->co.iDComplexity = DC_TRIVIAL;
  c->co.iFComplexity = FC_RECT;
  c->co.iMode = TC_RECTANGLES;
  // The caller gets a pointer to the member inside the ClipImpl, so it has to be released through
  // EngDeleteClip, which finds the owning object again.
  return &c->co;
}

VOID EngDeleteClip(CLIPOBJ* pco) {
  ClipImpl* c = ClipOf(pco);
  if (!c) return;
  delete c;
}

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG iType, ULONG iDirection, ULONG cLimit) {
  ClipImpl* c = ClipOf(pco);
  if (!c || iType != CT_RECTANGLES) {
    SetError(ERROR_INVALID_PARAMETER);
    return DDI_ERROR;
  }
  std::vector<RECTL> rects;
  if (pco->iDComplexity == DC_COMPLEX)
    rects = c->rgn.IntersectRect(pco->rclBounds).rects;
  else if (!RectEmpty(pco->rclBounds))
    rects.push_back(pco->rclBounds);
  if (iDirection == CD_ANY) iDirection = CD_RIGHTDOWN;
  // The region's bands run down and right; other directions reorder them.
  if (iDirection & CD_UPWARDS) {
    // Reverses the order of the bands but keeps each band's rectangles left to right; the leftward
    // step below handles that direction separately.
    std::vector<RECTL> up;
    for (size_t end = rects.size(); end > 0;) {
      size_t start = end - 1;
      while (start > 0 && rects[start - 1].top == rects[end - 1].top) --start;
      up.insert(up.end(), rects.begin() + (long)start, rects.begin() + (long)end);
      end = start;
    }
    rects.swap(up);
  }
  if (iDirection & CD_LEFTWARDS) {
    for (size_t i = 0; i < rects.size();) {
      size_t j = i;
      while (j < rects.size() && rects[j].top == rects[i].top) ++j;
      std::reverse(rects.begin() + (long)i, rects.begin() + (long)j);
      i = j;
    }
  }
  c->order = std::move(rects);
  c->pos = 0;
  c->started = true;
  ULONG n = (ULONG)c->order.size();
  // The limit affects just the returned count: 5 rectangles with a limit of 4 give DDI_ERROR, yet
  // all 5 are queued for CLIPOBJ_bEnum.
  return cLimit == 0 || n <= cLimit ? n : DDI_ERROR;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  ClipImpl* c = ClipOf(pco);
  if (!c || !pul || cj < sizeof(ULONG)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A driver may enumerate without calling CLIPOBJ_cEnumStart first; it then gets the default
  // order.
  if (!c->started) CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  ENUMRECTS* er = reinterpret_cast<ENUMRECTS*>(pul);
  // Counts the whole rectangles that fit after the header: 40 bytes leave 36, room for two of 16
  // bytes each.
  size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  size_t left = c->order.size() - c->pos;
  if (room == 0) {
    er->c = 0;
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  size_t n = std::min(room, left);
  for (size_t i = 0; i < n; ++i) memcpy(reinterpret_cast<BYTE*>(pul) + offsetof(ENUMRECTS, arcl) + i * sizeof(RECTL),
                                        &c->order[c->pos + i], sizeof(RECTL));
  er->c = (ULONG)n;
  c->pos += n;
  // TRUE means more rectangles remain. The last batch returns FALSE although it may hold
  // rectangles, so callers must use the count before they stop.
  return c->pos < c->order.size();
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  ClipImpl* c = ClipOf(pco);
  if (!c) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only a complex clip needs its region; otherwise the bounds alone form the path, and empty
  // bounds give a path without figures.
  Region r = pco->iDComplexity == DC_COMPLEX ? c->rgn.IntersectRect(pco->rclBounds) : Region::FromRect(pco->rclBounds);
  PathGeometry g;
  for (const RECTL& q : r.rects) {
    PathFigure f;
    // corners of the pixels' area (the path's edges run through pixel centres)
    POINTFIX p[4] = {{q.left * 16, q.top * 16}, {q.right * 16, q.top * 16}, {q.right * 16, q.bottom * 16},
                     {q.left * 16, q.bottom * 16}};
    for (int i = 0; i < 4; ++i) {
      f.pts.push_back(p[i]);
      f.kinds.push_back(i == 0 ? 0 : 1);
    }
    f.closed = true;
    g.figs.push_back(std::move(f));
  }
  // Ownership leaves with the returned pointer; nothing here frees the path afterwards.
  return &MakePath(std::move(g)).release()->po;
}

}  // extern "C"
