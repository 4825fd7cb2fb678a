// Clip objects: a region of the device handed to the driver.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/base/error.h"
#include "platform/ddi/engine.h"

namespace cvx::ddi {

// Keeps the region behind a driver's clip object and answers the driver's questions about it.
// Setting a region or rectangle cuts it to the operation's bounds, then refreshes the public
// bounds and complexity codes and drops any enumeration under way. Those codes steer the rest:
// simple clips are answered from the bounds alone, complex ones from the stored rectangles.
// Enumeration takes a snapshot of the rectangles in the asked order, which later calls hand out in
// batches from a shared position.
void SetError(DWORD code) { SetLastError(code); }

// ------------------------------------------------------------ clip objects
ClipImpl::ClipImpl() { TrackObject(&co, kClipMagic, this); }
ClipImpl::~ClipImpl() { UntrackObject(&co); }

ClipImpl* ClipOf(CLIPOBJ* pco) { return static_cast<ClipImpl*>(TrackedObject(pco, kClipMagic)); }

namespace {

// The clip object's fields for the region it now holds.
void ClipHolds(ClipImpl* c, const RECTL& opBounds) {
  // A new iUniq value marks the clip as changed for anyone who cached it by that number.
  c->co.iUniq++;
  c->co.iMode = TC_RECTANGLES;
  c->started = false;
  c->order.clear();
  c->pos = 0;
  size_t n = c->rgn.rects.size();
  c->co.rclBounds = c->rgn.Bounds();
  // Three rectangles, for example, give FC_RECT4 here and DC_COMPLEX below; DC_TRIVIAL needs a
  // single rectangle equal to the operation's bounds.
  c->co.iFComplexity = n <= 1 ? FC_RECT : n <= 4 ? FC_RECT4 : FC_COMPLEX;
  if (n == 1 && memcmp(&c->rgn.rects[0], &opBounds, sizeof(RECTL)) == 0)
    c->co.iDComplexity = DC_TRIVIAL;
  else
    c->co.iDComplexity = n <= 1 ? DC_RECT : DC_COMPLEX;
}

}  // namespace

void SetClipRegion(ClipImpl* c, const Region& rgn, const RECTL& opBounds) {
  c->rgn = rgn.IntersectRect(opBounds);
  ClipHolds(c, opBounds);
}

void SetClipRect(ClipImpl* c, const RECTL& r, const RECTL& opBounds) {
  const RECTL in = IntersectRects(r, opBounds);
  c->rgn.rects.clear();
  // A rectangle wholly outside the bounds leaves the region with no rectangles, so nothing is
  // enumerated.
  if (!RectEmpty(in)) c->rgn.rects.push_back(in);
  ClipHolds(c, opBounds);
}

// The part of area the clip lets through. A null or trivial clip passes all of it, and the stored
// region is looked up only for clips that are neither trivial nor DC_RECT.
Region ClipRegion(CLIPOBJ* pco, const RECTL& area) {
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return Region::FromRect(area);
  if (pco->iDComplexity == DC_RECT) return Region::FromRect(IntersectRects(pco->rclBounds, area));
  ClipImpl* c = ClipOf(pco);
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
  return &c->co;
}

VOID EngDeleteClip(CLIPOBJ* pco) {
  ClipImpl* c = ClipOf(pco);
  if (!c) return;
  delete c;
}

// Returns the rectangle count, or DDI_ERROR when it exceeds a nonzero cLimit; the enumeration is
// ready even then.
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
    // Copies whole bands, last first, keeping the order inside each: A1 A2 B1 becomes B1 A1 A2.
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
    // Rectangles of a band are still adjacent after the upward pass, so reversing each run of
    // equal tops works for both vertical directions.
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
  return cLimit == 0 || n <= cLimit ? n : DDI_ERROR;
}

// Returns TRUE while rectangles remain, so the last batch comes with FALSE and the caller must
// still use its count. Five rectangles with room for two arrive as 2, 2 and 1.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  ClipImpl* c = ClipOf(pco);
  if (!c || !pul || cj < sizeof(ULONG)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!c->started) CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  ENUMRECTS* er = reinterpret_cast<ENUMRECTS*>(pul);
  size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  size_t left = c->order.size() - c->pos;
  // The position stays put, so a retry with a larger buffer loses nothing.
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
  return c->pos < c->order.size();
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  ClipImpl* c = ClipOf(pco);
  if (!c) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Region r = pco->iDComplexity == DC_COMPLEX ? c->rgn.IntersectRect(pco->rclBounds) : Region::FromRect(pco->rclBounds);
  PathGeometry g;
  for (const RECTL& q : r.rects) {
    PathFigure f;
    // corners of the pixels' area (the path's edges run through pixel centres)
    POINTFIX p[4] = {{q.left * 16, q.top * 16}, {q.right * 16, q.top * 16}, {q.right * 16, q.bottom * 16},
                     {q.left * 16, q.bottom * 16}};
    // Coordinates are in sixteenths of a pixel, so a right edge of 10 becomes 160. The first point
    // starts the figure, and closing it supplies the fourth side.
    for (int i = 0; i < 4; ++i) {
      f.pts.push_back(p[i]);
      f.kinds.push_back(i == 0 ? 0 : 1);
    }
    f.closed = true;
    g.figs.push_back(std::move(f));
  }
  return &MakePath(std::move(g)).release()->po;
}

}  // extern "C"
