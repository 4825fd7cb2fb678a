// A set of pixels as disjoint rectangles in bands: sorted top to bottom,
// rectangles of one band share top and bottom and run left to right, and
// bands with the same spans that touch are merged, so that equal sets have
// equal rectangle lists. Internal to the platform.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::gfx {

struct Region {
  enum class Op { And, Or, Diff, Xor };

  std::vector<RECT> rects;

  static Region FromRect(const RECT& r);
  static Region FromRects(const RECT* r, size_t n);  // their union
  static Region Combine(const Region& a, const Region& b, Op op);
  bool Empty() const { return rects.empty(); }
  RECT Bounds() const;
  Region Intersect(const Region& o) const { return Combine(*this, o, Op::And); }
  Region Union(const Region& o) const { return Combine(*this, o, Op::Or); }
  Region Subtract(const Region& o) const { return Combine(*this, o, Op::Diff); }
  Region Xor(const Region& o) const { return Combine(*this, o, Op::Xor); }
  Region IntersectRect(const RECT& r) const { return Intersect(FromRect(r)); }
  void Offset(LONG dx, LONG dy);
  bool Contains(LONG x, LONG y) const;
  bool ContainsRect(const RECT& r) const;
  bool Intersects(const RECT& r) const;
  bool operator==(const Region& o) const;
};

// Whether `size` bytes at `p` hold region data as regions are stored
// (RGNDATAHEADER of at least 32 bytes, rectangles, nCount of them after it).
bool RegionDataFits(const uint8_t* p, uint64_t size);

}  // namespace cvx::gfx
