/*
 * Region operations run as a sweep down y and then across x. Rectangles are regrouped into bands,
 * the sorted band edges cut the plane into slabs, and the spans found in a slab are combined on
 * their own. AppendSlab stacks the results and FromBands flattens them back to rectangles.
 * Operands are read in list order without being sorted again, so code that edits rects directly
 * must keep the band order or later calls give wrong sets.
 */
#include "platform/gfx/region.h"

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/gfx/geometry.h"

namespace cvx::gfx {

namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;  // [left, right), sorted, disjoint

struct Band {
  LONG top, bottom;
  Spans spans;
};

// Looks only at the last band, so the rectangles of one band must be adjacent in the list.
std::vector<Band> BandsOf(const Region& r) {
  std::vector<Band> out;
  for (const RECT& q : r.rects) {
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
    // Touching spans join too: [0,5) and [5,9) become [0,9).
    if (!out.empty() && p.first <= out.back().second)
      out.back().second = std::max(out.back().second, p.second);
    else
      out.push_back(p);
  }
  return out;
}

// Cuts the line at every span edge and decides piece by piece. With a = [0,10) and b = [5,15) the
// cuts are 0, 5, 10, 15; Xor keeps [0,5) and [10,15), while Or keeps three pieces that join into
// [0,15).
Spans CombineSpans(const Spans& a, const Spans& b, Region::Op op) {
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
    // Testing x0 alone settles the whole piece, since no span starts or ends between two
    // neighbouring cuts.
    bool inA = ia < a.size() && a[ia].first <= x0;
    bool inB = ib < b.size() && b[ib].first <= x0;
    bool in = false;
    switch (op) {
      case Region::Op::And: in = inA && inB; break;
      case Region::Op::Or: in = inA || inB; break;
      case Region::Op::Diff: in = inA && !inB; break;
      case Region::Op::Xor: in = inA != inB; break;
    }
    if (!in) continue;
    // Without this join, equal sets could have different span lists and AppendSlab would not see
    // that two slabs match.
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.push_back({x0, x1});
  }
  return out;
}

// Appends a slab, merging it with the band above when they match.
void AppendSlab(std::vector<Band>& bands, LONG y0, LONG y1, Spans spans) {
  // A skipped slab leaves a gap in y, which keeps equal bands above and below it from merging.
  if (spans.empty() || y1 <= y0) return;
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

}  // namespace

Region Region::FromRect(const RECT& r) {
  Region g;
  RECT n = NormalizeRect(r);
  if (!RectEmpty(n)) g.rects.push_back(n);
  return g;
}

// For {0,0,10,10} and {5,5,15,15} the slabs are y 0-5 with [0,10), 5-10 with [0,15) and 10-15 with
// [5,15), giving three rectangles.
Region Region::FromRects(const RECT* r, size_t n) {
  std::vector<RECT> in;
  std::vector<LONG> ys;
  for (size_t i = 0; i < n; ++i) {
    RECT q = NormalizeRect(r[i]);
    if (RectEmpty(q)) continue;
    in.push_back(q);
    ys.insert(ys.end(), {q.top, q.bottom});
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::sort(in.begin(), in.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  std::vector<Band> bands;
  // Points into `in`, which must not grow or be reordered from here on.
  std::vector<const RECT*> active;
  size_t next = 0;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    while (next < in.size() && in[next].top <= y0) active.push_back(&in[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](const RECT* q) { return q->bottom <= y0; }),
                 active.end());
    Spans s;
    for (const RECT* q : active) s.push_back({q->left, q->right});
    AppendSlab(bands, y0, y1, Merge(std::move(s)));
  }
  return FromBands(bands);
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
  if (op == Op::And && (a.rects.size() == 1 || b.rects.size() == 1)) {
    // clipping by one rectangle, the common case, needs no banding
    const Region& one = a.rects.size() == 1 ? a : b;
    const Region& other = &one == &a ? b : a;
    const RECT& r = one.rects[0];
    if (other.rects.size() == 1) {
      Region out;
      RECT q = IntersectRects(r, other.rects[0]);
      if (!RectEmpty(q)) out.rects.push_back(q);
      return out;
    }
    // A rectangle covering the other region's bounds leaves that region unchanged. One that covers
    // it partly goes on to the sweep below.
    RECT ob = other.Bounds();
    if (other.rects.empty() || (r.left <= ob.left && r.top <= ob.top && r.right >= ob.right && r.bottom >= ob.bottom))
      return other;
  }
  std::vector<Band> ba = BandsOf(a), bb = BandsOf(b);
  std::vector<LONG> ys;
  for (auto& x : ba) ys.insert(ys.end(), {x.top, x.bottom});
  for (auto& x : bb) ys.insert(ys.end(), {x.top, x.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Band> out;
  size_t ia = 0, ib = 0;
  // Stands in for an operand that has no band in the slab; static, so the references below stay
  // valid.
  static const Spans kNone;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    while (ia < ba.size() && ba[ia].bottom <= y0) ++ia;
    while (ib < bb.size() && bb[ib].bottom <= y0) ++ib;
    const Spans& sa = ia < ba.size() && ba[ia].top <= y0 ? ba[ia].spans : kNone;
    const Spans& sb = ib < bb.size() && bb[ib].top <= y0 ? bb[ib].spans : kNone;
    AppendSlab(out, y0, y1, CombineSpans(sa, sb, op));
  }
  return FromBands(out);
}

// An empty region gives the all-zero rectangle.
RECT Region::Bounds() const {
  RECT b{0, 0, 0, 0};
  for (const RECT& r : rects) b = UnionRects(b, r);
  return b;
}

void Region::Offset(LONG dx, LONG dy) {
  // Rectangles pushed past the LONG range stop at its edge; one that is
  // squeezed to nothing there is dropped.
  std::vector<RECT> moved;
  moved.reserve(rects.size());
  for (const RECT& r : rects) {
    RECT m = OffsetRectBy(r, dx, dy);
    if (!RectEmpty(m)) moved.push_back(m);
  }
  rects = std::move(moved);
}

bool Region::Contains(LONG x, LONG y) const {
  for (const RECT& r : rects) {
    // Tops never decrease along the list, so no later rectangle can reach up to y.
    if (r.top > y) break;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

// Holds when nothing of r is left after taking this region away, so r may span several rectangles.
bool Region::ContainsRect(const RECT& r) const {
  if (RectEmpty(r)) return true;
  return FromRect(r).Subtract(*this).Empty();
}

bool Region::Intersects(const RECT& q) const {
  for (const RECT& r : rects)
    if (!RectEmpty(IntersectRects(r, q))) return true;
  return false;
}

// Comparing in order is enough because equal sets have equal lists.
bool Region::operator==(const Region& o) const {
  if (rects.size() != o.rects.size()) return false;
  for (size_t i = 0; i < rects.size(); ++i)
    if (memcmp(&rects[i], &o.rects[i], sizeof(RECT)) != 0) return false;
  return true;
}

bool RegionDataFits(const uint8_t* p, uint64_t size) {
  constexpr uint32_t kHeader = 32, kRectangles = 1;
  if (!p || size < kHeader) return false;
  uint32_t headerSize = base::LoadLe32(p), type = base::LoadLe32(p + 4), count = base::LoadLe32(p + 8);
  // The sum is done in 64 bits: a count of 0x10000000 times 16 would wrap to 0 in 32. Two
  // rectangles after a 32-byte header need 64 bytes, and extra bytes are accepted.
  return headerSize >= kHeader && type == kRectangles && (uint64_t)headerSize + (uint64_t)count * 16 <= size;
}

}  // namespace cvx::gfx
