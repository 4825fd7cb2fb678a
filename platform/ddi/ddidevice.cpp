/*
 * Carries drawing given in page pixels to one surface, which may be just a band of the page,
 * through a driver's functions or the engine's. A drawing is first tested against the surface and
 * clip, then its brush, path and clip objects are built shifted by origin_, so driver and engine
 * see surface coordinates. The driver is asked when its hook bit and function pointer are both
 * there, and the engine does the work when the driver is not asked or returns false. Clip links
 * the two coordinate systems: it takes page pixels, yields surface pixels, and adds to reach_ and
 * touched_ on the way, so rectangles must be shifted after it and not before. Objects kept between
 * calls are guarded by in-use flags, and a call that arrives while they are busy builds its own.
 */
#include "platform/ddi/ddidevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/inuse.h"

namespace cvx::ddi {

namespace {

constexpr double kEdge = 1.0 / 256;  // the kernel's edge rule: pixel centres moved by one 24.8 step

FIX Fix(double v) { return (FIX)gfx::ToFix(v); }

// Pixels a filled axis-aligned rectangle path covers, or false when the path
// is no such rectangle.
bool RectangleOf(const gfx::Path& p, RECTL* out) {
  if (p.figs.size() != 1) return false;
  const auto& f = p.figs[0];
  size_t n = f.pts.size();
  // A fifth point that repeats the first is the same rectangle with its closing edge spelled out,
  // so it counts as four corners.
  if (n == 5 && f.pts[4].x == f.pts[0].x && f.pts[4].y == f.pts[0].y) n = 4;
  if (n != 4 || !f.closed) return false;
  // Runs over the fifth point too when there is one, so a curve back to the start is refused as
  // well.
  for (size_t i = 1; i < f.pts.size(); ++i)
    if (f.kinds[i] != 1) return false;
  const gfx::PtD* q = f.pts.data();
  // The first edge may run horizontally or vertically. The comparisons are exact, so a corner off
  // by the least fraction sends the shape down the path route instead.
  bool across = q[0].y == q[1].y && q[1].x == q[2].x && q[2].y == q[3].y && q[3].x == q[0].x;
  bool down = q[0].x == q[1].x && q[1].y == q[2].y && q[2].x == q[3].x && q[3].y == q[0].y;
  if (!across && !down) return false;
  // Points 0 and 2 are opposite corners whichever corner comes first and whichever way the figure
  // turns.
  double x0 = std::min(q[0].x, q[2].x), x1 = std::max(q[0].x, q[2].x);
  double y0 = std::min(q[0].y, q[2].y), y1 = std::max(q[0].y, q[2].y);
  // An edge at 2.5 gives ceil(2.496) = 3 and one at 5.5 gives 6, so pixels 3, 4 and 5 are covered.
  // An edge within 1/256 above a whole number stays on that number: 10.002 gives 10. Edges at 2.1
  // and 2.9 both give 3, an empty rectangle, which callers must expect.
  auto px = [](double v) { return gfx::CeilLong(v - kEdge); };
  *out = {px(x0), px(y0), px(x1), px(y1)};
  return true;
}

// A device path as the driver sees it on a surface whose top-left pixel is
// the page's `origin`: figures of 28.4 points, Bezier runs kept.
// The device pixels a stroke of the path whose 28.4 bounds are `fx` can
// touch: half the pen's width and two pixels of rounding around it, more at
// mitred corners.
RECTL StrokeBounds(const RECTFX& fx, const gfx::Stroke& stroke, POINTL origin) {
  // A pen 10 wide with a miter limit of 10 gives (5 + 2) * 10 = 70 pixels on each side. StrokePath
  // repeats this sum for its early test, so the two must change together.
  double margin = stroke.width / 2 + 2;
  if (stroke.join == gfx::Stroke::Join::Miter) margin *= std::max(1.0, stroke.miter);
  // The bounds are 28.4 values on the surface, so dividing by 16 gives pixels and adding the
  // origin gives page pixels, which is what Clip expects.
  return RECTL{gfx::FloorLong(fx.xLeft / 16.0 - margin + origin.x), gfx::FloorLong(fx.yTop / 16.0 - margin + origin.y),
               gfx::CeilLong(fx.xRight / 16.0 + margin + origin.x), gfx::CeilLong(fx.yBottom / 16.0 + margin + origin.y)};
}

// Whether nothing of a path, reaching `margin` pixels beyond its points, can
// land in `clip` on a surface of `size` placed at `origin` on the page: then
// a band it misses costs no brush, path or clip objects. A point that is not
// a number is drawn at the surface's origin, so a path with one is kept.
PathBox BoxOf(const gfx::Path& path) {
  // Bezier control points are counted like any others. A curve stays within the hull of its
  // control points, so the box may be too large but not too small.
  PathBox b;
  for (const auto& f : path.figs)
    for (const gfx::PtD& p : f.pts) {
      // The scan stops here with the box half built, so `finite` has to be tested before the
      // coordinates are used.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        b.finite = false;
        return b;
      }
      // While `any` is still false the point replaces the zeros the box starts with, so that page
      // position 0,0 is not drawn into it. `any` may therefore be set only after both lines.
      b.x0 = b.any ? std::min(b.x0, p.x) : p.x, b.x1 = b.any ? std::max(b.x1, p.x) : p.x;
      b.y0 = b.any ? std::min(b.y0, p.y) : p.y, b.y1 = b.any ? std::max(b.y1, p.y) : p.y;
      b.any = true;
    }
  return b;
}

bool OutOfReach(const PathBox& b, double margin, const gfx::Region& clip, POINTL origin, SIZEL size) {
  if (!b.finite) return false;
  // A path without points is reported as within reach and left for the later empty checks, while
  // an empty clip puts a path with points out of reach.
  if (!b.any || clip.Empty()) return b.any;
  RECT c = clip.Bounds();
  double left = std::max<double>(c.left, origin.x), top = std::max<double>(c.top, origin.y);
  // The sum is made in double, so an origin near the end of the LONG range cannot overflow.
  double right = std::min<double>(c.right, (double)origin.x + size.cx);
  double bottom = std::min<double>(c.bottom, (double)origin.y + size.cy);
  // For a band at y 1000, a path ending at y 200 with margin 4 reaches 204, which is less than
  // 1000, and is skipped. The comparisons are strict, so a path that just touches the edge is
  // kept.
  return b.x1 + margin < left || b.x0 - margin > right || b.y1 + margin < top || b.y0 - margin > bottom;
}

// The path on the surface (28.4 fixed point, the surface's origin), into
// *g with the room its figures have.
void OnSurface(const gfx::Path& path, POINTL origin, PathGeometry* g) {
  // Figures already in *g are overwritten in place so that their point storage is used again; `n`
  // counts those filled this time.
  g->ellipse = false;
  size_t n = 0;
  for (const auto& f : path.figs) {
    // A single point has no extent, so such a figure is dropped, and a path made only of them ends
    // up with no figures.
    if (f.pts.size() < 2) continue;
    if (g->figs.size() <= n) g->figs.emplace_back();
    PathFigure& o = g->figs[n++];
    o.closed = f.closed;
    o.pts.resize(f.pts.size());
    o.kinds.resize(f.pts.size());
    for (size_t i = 0; i < f.pts.size(); ++i) {
      // The origin is taken off before the conversion, so the fixed-point range is spent on the
      // surface and not on the page. With origin 20, x 100.5 becomes 80.5, or 1288 in 28.4.
      o.pts[i] = {Fix(f.pts[i].x - origin.x), Fix(f.pts[i].y - origin.y)};
      // The first point is forced to be a start whatever the source says, and a later kind other
      // than 2 (Bezier) becomes a line.
      o.kinds[i] = i == 0 ? 0 : f.kinds[i] == 2 ? 2 : 1;
    }
  }
  // Drops figures left from an earlier, longer path, which would otherwise be drawn along with
  // this one.
  g->figs.resize(n);
}

// A kept clip object made as a fresh one is.
void Renew(ClipImpl* c) {
  // The next call gets this same object, so state that one call leaves behind has to be reset
  // here. That holds for fields added to ClipImpl later too.
  c->co = CLIPOBJ{};
  c->rgn.rects.clear();
  c->order.clear();
  c->pos = 0;
  c->started = false;
}

// The line attributes of a stroke in device pixels; `style` keeps the dashes.
void LineAttrs(const gfx::Stroke& stroke, LINEATTRS* out, std::vector<FLOAT_LONG>* styleOut) {
  LINEATTRS& la = *out;
  std::vector<FLOAT_LONG>& style = *styleOut;
  // A width of exactly 1 still counts as a cosmetic line. The choice also decides which half of
  // the FLOAT_LONG unions is filled: `e` for geometric lines, `l` for cosmetic ones.
  bool geometric = stroke.width > 1;
  if (geometric) {
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = (FLOATL)stroke.width;
    la.iJoin = stroke.join == gfx::Stroke::Join::Bevel   ? JOIN_BEVEL
               : stroke.join == gfx::Stroke::Join::Miter ? JOIN_MITER
                                                          : JOIN_ROUND;
    la.iEndCap = stroke.cap == gfx::Stroke::Cap::Square ? ENDCAP_SQUARE
                 : stroke.cap == gfx::Stroke::Cap::Flat ? ENDCAP_BUTT
                                                        : ENDCAP_ROUND;
    la.eMiterLimit = (FLOATL)stroke.miter;
    for (double d : stroke.dashes) {
      FLOAT_LONG v{};
      v.e = (FLOATL)d;
      style.push_back(v);
    }
  } else {
    la.elWidth.l = 1;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    for (double d : stroke.dashes) {
      FLOAT_LONG v{};
      // Cosmetic dashes are whole pixels, so a dash of 2.4 becomes 2.
      v.l = gfx::RoundLong(d);
      style.push_back(v);
    }
  }
  if (!style.empty()) {
    la.fl |= LA_STYLED;
    la.cstyle = (ULONG)style.size();
    // Points into the caller's vector, which must neither grow nor go away until the driver or
    // engine call has returned. It is taken only after the last dash has been added for the same
    // reason.
    la.pstyle = style.data();
  }
}

}  // namespace

struct DdiDevice::TextObjects {
  StrImpl str;
  ClipImpl clip;
};

struct DdiDevice::ShapeObjects {
  PathImpl path;
  ClipImpl clip;
};

// The path (of `path` on the surface) and clip objects of one shape call:
// the device's kept ones, filled anew as fresh ones would be, or new ones
// for a call that comes while they are in use.
class DdiDevice::ShapeCall {
 public:
  // The flag is marked before the objects are chosen, and WasInUse tells whether an outer call
  // already held it.
  ShapeCall(DdiDevice& d, const gfx::Path& path) : inUse_(d.shapesInUse_) {
    if (inUse_.WasInUse()) {
      own_ = std::make_unique<ShapeObjects>();
      objects_ = own_.get();
    } else {
      if (!d.shapes_) d.shapes_ = std::make_unique<ShapeObjects>();
      objects_ = d.shapes_.get();
      // Only the clip needs clearing here, as the path's geometry is overwritten below.
      Renew(&objects_->clip);
    }
    PathImpl& p = objects_->path;
    OnSurface(path, d.origin_, &p.g);
    // The path object may have been walked during an earlier call, so it is set back once the new
    // figures are in place.
    p.Restart();
  }
  // A copy would share the in-use mark and point at objects that the other one owns.
  ShapeCall(const ShapeCall&) = delete;
  ShapeCall& operator=(const ShapeCall&) = delete;
  PathImpl& Path() { return objects_->path; }
  ClipImpl& Clip() { return objects_->clip; }

 private:
  // Declared first, so it is set up before the constructor body chooses the objects and is
  // released last, after `own_` has gone.
  base::InUseMark inUse_;
  std::unique_ptr<ShapeObjects> own_;
  ShapeObjects* objects_ = nullptr;
};

// Without a driver the hook flags are forced to 0. Hooked is then false for each flag, which is
// what keeps the `drv_->` tests behind it from reading a null pointer.
DdiDevice::DdiDevice(SURFOBJ* pso, const DdiFunctions* drv, FLONG hooks, POINTL origin)
    : pso_(pso), drv_(drv), hooks_(drv ? hooks : 0), origin_(origin) {}

// Defined here because the kept text and shape objects are complete types only in this file, and
// unique_ptr needs that to delete them.
DdiDevice::~DdiDevice() = default;

// Null means there is nothing to paint with: a brush of kind None, or a pattern without a positive
// size. Path fills and strokes then succeed without drawing, while FillRect first checks whether
// the raster operation needs a brush at all.
std::unique_ptr<BrushImpl> DdiDevice::MakeBrush(const gfx::Brush& b) const {
  auto out = std::make_unique<BrushImpl>();
  out->target = pso_;
  const PaletteDesc& pal = SurfacePalette(pso_);
  switch (b.kind) {
    case gfx::Brush::Kind::None: return nullptr;
    case gfx::Brush::Kind::Solid:
      out->paint.kind = BrushPaint::kSolid;
      out->paint.color = SwapRB(b.color);
      out->appColor = out->paint.color;
      // The solid colour is given as the surface's own pixel value, so the brush is right only for
      // this surface and palette. TextBrush checks both before it uses a brush again.
      out->bo.iSolidColor = pal.FromColor(out->paint.color);
      return out;
    case gfx::Brush::Kind::Hatch:
    case gfx::Brush::Kind::Pattern: {
      // one period of the pattern as the engine paints it
      int w = b.kind == gfx::Brush::Kind::Hatch ? 8 : b.pw, h_ = b.kind == gfx::Brush::Kind::Hatch ? 8 : b.ph;
      if (w <= 0 || h_ <= 0) return nullptr;
      out->paint.kind = BrushPaint::kPattern;
      out->paint.pw = w;
      out->paint.ph = h_;
      gfx::Brush at = b;
      // The brush origin travels separately with each draw call, so the tile is taken unshifted;
      // otherwise the shift would be applied twice.
      at.origin = {0, 0};
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t c = 0;
          // Pixels the brush does not lay, such as the gaps of a hatch, are marked transparent.
          // Both arrays are filled row by row, so pixel x, y is at y * w + x.
          bool laid = at.At(x, y, &c);
          out->paint.pixels.push_back(SwapRB(c));
          out->paint.transparent.push_back(laid ? 0 : 1);
        }
      if (b.kind == gfx::Brush::Kind::Hatch) {
        out->hatch = (ULONG)b.hatch;
        out->appColor = SwapRB(b.color);
      }
      out->bo.iSolidColor = BRUSH_NOT_SOLID;
      // With no hooks no driver will ask for the pattern surface, and the pixels gathered above
      // are enough.
      if (hooks_) {
        // the pattern as a surface, for the driver's DrvRealizeBrush
        HSURF h = (HSURF)EngCreateBitmap({w, h_}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr);
        SURFOBJ* ps = h ? EngLockSurface(h) : nullptr;
        // If the bitmap cannot be made or locked, the brush is still returned, with its pixels but
        // without a pattern surface.
        if (ps) {
          for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w; ++x) {
              uint32_t c = SwapRB(out->paint.pixels[(size_t)y * w + x]);
              // Rows are found through lDelta, as the engine chooses the distance between them
              // when it allocates the bits.
              memcpy(static_cast<uint8_t*>(ps->pvScan0) + (ptrdiff_t)y * ps->lDelta + (size_t)x * 4, &c, 4);
            }
          out->patternHandle = h;
          out->pattern = ps;
          out->xlateOwn = MakeXlate(DefaultPalette(BMF_32BPP), pal);
          // Points into the object xlateOwn holds, so that must live as long as the brush is in
          // use.
          out->patternXlate = &out->xlateOwn->xo;
        } else if (h) {
          // The bitmap exists but could not be locked, and nothing else holds its handle.
          EngDeleteSurface(h);
        }
      }
      return out;
    }
  }
  return nullptr;
}

void DdiDevice::NoteReach(const PathBox& b, double margin) const {
  if (!b.finite) {
    // A point that is not a number gives no usable box, so the whole reach is declared unknown and
    // the rectangle is left alone.
    reach_.unbounded = true;
  } else if (b.any) {
    // The limit of 1e9 keeps the rounded value, and the 1 added to it below, within 32 bits. The
    // extra pixel allows for the exclusive right and bottom edges: x from 10.2 to 20.7 with margin
    // 4 gives 6 to 26.
    auto at = [](double v) { return gfx::RoundLong(std::clamp(v, -1e9, 1e9)); };
    NoteReach(RECTL{at(std::floor(b.x0 - margin)), at(std::floor(b.y0 - margin)), at(std::ceil(b.x1 + margin)) + 1,
                    at(std::ceil(b.y1 + margin)) + 1});
  }
}

void DdiDevice::NoteReach(const RECTL& r) const {
  // The first rectangle replaces the zeros instead of being joined to them, which would stretch
  // the reach to the page's corner.
  reach_.r = reach_.any ? gfx::UnionRects(reach_.r, r) : r;
  reach_.any = true;
}

// Returns false before anything is written to `out` or `surfaceBounds`, so callers must stop there
// and not use them. The reach is noted in either case, in page pixels, because another band may
// show what this one does not.
bool DdiDevice::Clip(const gfx::Region& clip, const RECTL& bounds, ClipImpl* out, RECTL* surfaceBounds) const {
  NoteReach(bounds);  // whatever this band shows of it
  RECTL b = gfx::OffsetRectBy(bounds, -(int64_t)origin_.x, -(int64_t)origin_.y);
  // For a band at y 1000 that is 500 high, bounds from 900 to 1100 become -100 to 100 and are cut
  // to 0 to 100.
  b = IntersectRects(b, {0, 0, pso_->sizlBitmap.cx, pso_->sizlBitmap.cy});
  if (clip.rects.size() == 1) {
    // one rectangle (the page, or a clip rectangle): no region arithmetic
    const RECTL r = IntersectRects(gfx::OffsetRectBy(clip.rects[0], -(int64_t)origin_.x, -(int64_t)origin_.y), b);
    if (RectEmpty(r)) return false;
    SetClipRect(out, r, b);
    *surfaceBounds = b;
    // Grows by the drawing's bounds and not by the smaller clip, so the touched area may be larger
    // than what changed.
    touched_ = RectEmpty(touched_) ? b : gfx::UnionRects(touched_, b);
    return true;
  }
  // Offset works in place, so the caller's region is copied before it is moved to the surface.
  gfx::Region visible = clip;
  visible.Offset(-origin_.x, -origin_.y);
  visible = visible.IntersectRect(b);
  if (visible.Empty()) return false;
  SetClipRegion(out, visible, b);
  *surfaceBounds = b;
  touched_ = RectEmpty(touched_) ? b : gfx::UnionRects(touched_, b);
  return true;
}

RECT DdiDevice::Area() const {
  if (!pso_) return {0, 0, 0, 0};
  // A surface of 800 by 500 placed at 0, 1000 covers the page from 0, 1000 to 800, 1500.
  return {origin_.x, origin_.y, gfx::AddLong(origin_.x, pso_->sizlBitmap.cx), gfx::AddLong(origin_.y, pso_->sizlBitmap.cy)};
}

bool DdiDevice::Shows(const RECT& dst, const gfx::Region& clip) const {
  if (!pso_) return true;  // (the call fails as it would without the question)
  // A caller may skip its blit after a false answer, so the reach has to be noted by the question
  // itself.
  NoteReach(NormalizeRect(dst));
  // Only the clip's bounding rectangle is tested, so the answer can be true for a destination that
  // falls in a hole of the clip. PrepareBlit makes the exact test.
  RECTL page = IntersectRects(NormalizeRect(dst), clip.Bounds());
  RECTL surface = gfx::OffsetRectBy(page, -(int64_t)origin_.x, -(int64_t)origin_.y);
  return !RectEmpty(IntersectRects(surface, {0, 0, pso_->sizlBitmap.cx, pso_->sizlBitmap.cy}));
}

bool DdiDevice::FillRect(const RECT& rect, const gfx::Brush& brush, uint8_t rop3, const gfx::Region& clip) {
  if (!pso_) return false;
  std::unique_ptr<BrushImpl> b = MakeBrush(brush);
  // Raster operations that ignore the pattern go on with a null brush; the others have nothing to
  // paint.
  if (!b && gfx::RopNeedsPattern(rop3)) return true;
  ClipImpl c;
  RECTL r = NormalizeRect(rect), onSurface;
  if (RectEmpty(r) || !Clip(clip, r, &c, &onSurface)) return true;
  // Clip needed the page rectangle, so the shift to the surface comes after it.
  r = gfx::OffsetRectBy(r, -(int64_t)origin_.x, -(int64_t)origin_.y);
  // Moving the brush origin with the surface keeps a pattern unbroken across bands. On a band at y
  // 1004 the origin is -1004, so surface row 0 takes row 1004 mod 8 = 4 of a hatch, the same as on
  // the whole page.
  POINTL org{gfx::SubLong(brush.origin.x, origin_.x), gfx::SubLong(brush.origin.y, origin_.y)};
  // The same operation serves as foreground and background, so 0xF0 becomes 0xF0F0.
  ROP4 rop4 = (ROP4)rop3 | (ROP4)rop3 << 8;
  BRUSHOBJ* pbo = b ? &b->bo : nullptr;
  if (Hooked(HOOK_BITBLT) && drv_->bitBlt &&
      drv_->bitBlt(pso_, nullptr, nullptr, &c.co, nullptr, &r, nullptr, nullptr, pbo, &org, rop4))
    return Count(true);
  return Count(EngBitBlt(pso_, nullptr, nullptr, &c.co, nullptr, &r, nullptr, nullptr, pbo, &org, rop4) != FALSE);
}

bool DdiDevice::FillPath(const gfx::Path& path, bool winding, const gfx::Brush& brush, int rop2,
                         const gfx::Region& clip) {
  if (!pso_) return false;
  const PathBox box = BoxOf(path);
  // Noted before the early return, so that a band which draws nothing still reports where the path
  // lies. The margin of 4 is wider than the 1 and 2 pixels added to the bounds below.
  NoteReach(box, 4);
  if (OutOfReach(box, 4, clip, origin_, pso_->sizlBitmap)) return true;
  RECTL rect;
  // Rectangles leave here as a blit, before a path object is made. An empty one succeeds in
  // FillRect without a driver call.
  if (RectangleOf(path, &rect)) return FillRect(rect, brush, gfx::Rop3OfRop2(rop2), clip);
  std::unique_ptr<BrushImpl> b = MakeBrush(brush);
  if (!b) return true;
  ShapeCall call(*this, path);
  PathImpl* po = &call.Path();
  if (po->g.Empty()) return true;
  RECTFX fx = po->g.Bounds();
  RECTL bounds{gfx::FloorLong(fx.xLeft / 16.0 - 1 + origin_.x), gfx::FloorLong(fx.yTop / 16.0 - 1 + origin_.y),
               gfx::CeilLong(fx.xRight / 16.0 + 2 + origin_.x), gfx::CeilLong(fx.yBottom / 16.0 + 2 + origin_.y)};
  ClipImpl& c = call.Clip();
  RECTL onSurface;
  if (!Clip(clip, bounds, &c, &onSurface)) return true;
  POINTL org{gfx::SubLong(brush.origin.x, origin_.x), gfx::SubLong(brush.origin.y, origin_.y)};
  // The low byte is the foreground mix and the high byte the background: R2_COPYPEN, 13, becomes
  // 0x0D0D.
  MIX mix = (MIX)(rop2 | rop2 << 8);
  FLONG mode = winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  // A driver that hooks path fills may still lack this fill mode, in which case it is not asked
  // and the blit below is tried.
  bool supported = (gcaps_ & (winding ? GCAPS_WINDINGFILL : GCAPS_ALTERNATEFILL)) != 0;
  if (Hooked(HOOK_FILLPATH) && drv_->fillPath && supported &&
      drv_->fillPath(pso_, &po->po, &c.co, &b->bo, &org, mix, mode))
    return Count(true);
  if (Hooked(HOOK_FILLPATH) || Hooked(HOOK_BITBLT)) {
    // the driver does not fill this path: its pixels as a blit with the
    // brush through a clip of exactly those pixels
    Region area = RegionFromMask(FillCoverage(po->g, mode, c.co.rclBounds)).Intersect(c.rgn);
    if (area.Empty()) return true;
    ClipImpl c2;
    // In surface pixels, unlike the outer `box`, which holds the path's page bounds.
    RECTL box = area.Bounds();
    SetClipRegion(&c2, area, box);
    ROP4 rop4 = MixToRop4(mix);
    if (Hooked(HOOK_BITBLT) && drv_->bitBlt &&
        drv_->bitBlt(pso_, nullptr, nullptr, &c2.co, nullptr, &box, nullptr, nullptr, &b->bo, &org, rop4))
      return Count(true);
    return Count(EngBitBlt(pso_, nullptr, nullptr, &c2.co, nullptr, &box, nullptr, nullptr, &b->bo, &org, rop4) !=
                 FALSE);
  }
  // Reached only when the driver hooks neither path fills nor blits.
  return Count(EngFillPath(pso_, &po->po, &c.co, &b->bo, &org, mix, mode) != FALSE);
}

bool DdiDevice::StrokePath(const gfx::Path& path, const gfx::Stroke& stroke, const gfx::Brush& pen, int rop2,
                           const gfx::Region& clip) {
  if (!pso_) return false;
  {
    // as far as StrokeBounds lets the pen reach, and a little more
    double reach = stroke.width / 2 + 2;
    if (stroke.join == gfx::Stroke::Join::Miter) reach *= std::max(1.0, stroke.miter);
    const PathBox box = BoxOf(path);
    // The 4 extra pixels make this early test looser than the bounds used below, so rounding to
    // 28.4 cannot cause a visible stroke to be skipped.
    NoteReach(box, reach + 4);
    if (OutOfReach(box, reach + 4, clip, origin_, pso_->sizlBitmap)) return true;
  }
  std::unique_ptr<BrushImpl> b = MakeBrush(pen);
  if (!b) return true;
  ShapeCall call(*this, path);
  PathImpl* po = &call.Path();
  if (po->g.Empty()) return true;
  RECTL bounds = StrokeBounds(po->g.Bounds(), stroke, origin_);
  ClipImpl& c = call.Clip();
  RECTL onSurface;
  if (!Clip(clip, bounds, &c, &onSurface)) return true;
  LINEATTRS la{};
  // Owns the dashes that `la` points to, so it has to stay alive through both the driver and the
  // engine call.
  std::vector<FLOAT_LONG> style;
  LineAttrs(stroke, &la, &style);
  XformImpl xform;  // the path is in device space already
  POINTL org{gfx::SubLong(pen.origin.x, origin_.x), gfx::SubLong(pen.origin.y, origin_.y)};
  MIX mix = (MIX)(rop2 | rop2 << 8);
  if (Hooked(HOOK_STROKEPATH) && drv_->strokePath &&
      drv_->strokePath(pso_, &po->po, &c.co, &xform.xo, &b->bo, &org, &la, mix))
    return Count(true);
  return Count(EngStrokePath(pso_, &po->po, &c.co, &xform.xo, &b->bo, &org, &la, mix) != FALSE);
}

bool DdiDevice::DrawGlyphs(const gfx::GlyphRun& given, const gfx::Region& clip) {
  if (!pso_) return false;
  // all text black: the glyphs and their bars, not the background
  gfx::GlyphRun blackRun;
  // The run is copied only when its colour really changes; text that is already black is used as
  // given. The background keeps its own colour.
  if (textAsBlack_ && given.color != 0) {
    blackRun = given;
    blackRun.color = 0;
  }
  const gfx::GlyphRun& run = textAsBlack_ && given.color != 0 ? blackRun : given;
  // The background as the call's opaque rectangle and the bars as its extra
  // rectangles where the driver takes them (GCAPS_OPAQUERECT,
  // GCAPS_HORIZSTRIKE) and they are rectangles on the device; otherwise
  // they are filled before and after the glyphs.
  RECTL opaque{};
  bool opaqueInCall = !run.background.figs.empty() && (gcaps_ & GCAPS_OPAQUERECT) &&
                      RectangleOf(run.background, &opaque) && !RectEmpty(opaque);
  bool ok = true;
  // Must come before the glyphs, which it would otherwise cover.
  if (!run.background.figs.empty() && !opaqueInCall)
    ok = FillPath(run.background, false, gfx::Brush::Solid(run.backgroundColor), R2_COPYPEN, clip);
  std::vector<RECTL> extras;
  std::vector<const gfx::Path*> barsAfter;
  for (const gfx::Path& bar : run.bars) {
    RECTL r;
    // Decided for each bar separately, so one run may have some bars in the text call and others
    // filled afterwards.
    if ((gcaps_ & GCAPS_HORIZSTRIKE) && RectangleOf(bar, &r) && !RectEmpty(r)) extras.push_back(r);
    else barsAfter.push_back(&bar);
  }
  if (!run.chars.empty() && !DrawGlyphsOnly(run, clip, opaqueInCall ? &opaque : nullptr, run.backgroundColor, extras))
    ok = false;
  // The fill stands before `&& ok`, so the remaining bars are drawn even after a failure, and the
  // failure is still returned.
  for (const gfx::Path* bar : barsAfter)
    ok = FillPath(*bar, false, gfx::Brush::Solid(run.color), R2_COPYPEN, clip) && ok;
  return ok;
}

BrushImpl* DdiDevice::TextBrush(int slot, uint32_t color) {
  std::unique_ptr<BrushImpl>& kept = textBrushes_[slot];
  const ULONG swapped = SwapRB(color);
  // The pixel value is compared as well as the colour, since the same colour maps to another value
  // when the surface's palette changes. A pointer returned earlier for this slot is dead once the
  // brush is replaced; two slots let the glyph and background brushes live side by side.
  if (!kept || kept->target != pso_ || kept->paint.kind != BrushPaint::kSolid || kept->appColor != swapped ||
      kept->bo.iSolidColor != SurfacePalette(pso_).FromColor(swapped))
    kept = MakeBrush(gfx::Brush::Solid(color));
  return kept.get();
}

FontImpl* DdiDevice::FontFor(const gfx::GlyphRun& run) {
  for (RealizedFont& f : fonts_)
    if (f.em == run.em && f.xScale == run.xScale && f.angle == run.angle &&
        memcmp(&f.font, &run.font, sizeof(LOGFONTW)) == 0)
      return f.impl.get();
  // The number is taken only when the font was realised. With 3 fonts counted this one asks for 4,
  // and after a failure the next font asks for 4 again.
  std::unique_ptr<FontImpl> impl = RealizeFont(run.font, run.em, run.xScale, run.angle, dpi_, *fontsRealised_ + 1);
  if (!impl) return nullptr;
  ++*fontsRealised_;
  fonts_.push_back(RealizedFont{run.font, run.em, run.xScale, run.angle, std::move(impl)});
  // The list owns the font through a pointer, so the address given out stays valid when the vector
  // grows and moves its entries.
  return fonts_.back().impl.get();
}

bool DdiDevice::DrawGlyphsOnly(const gfx::GlyphRun& run, const gfx::Region& clip, const RECTL* opaque,
                               uint32_t opaqueColor, const std::vector<RECTL>& extras) {
  FontImpl* font = FontFor(run);
  if (!font) return false;
  // the kept objects, as fresh ones; new ones for a call that comes while
  // they are in use
  std::unique_ptr<TextObjects> own;
  TextObjects* objects = nullptr;
  // Tested before the mark is set further down; the other way round, the kept objects would look
  // busy to the very call that wants them.
  if (textInUse_) {
    own = std::make_unique<TextObjects>();
    objects = own.get();
  } else {
    if (!text_) text_ = std::make_unique<TextObjects>();
    objects = text_.get();
    StrImpl& kept = objects->str;
    kept.so = STROBJ{};
    kept.gp.clear();
    kept.defs.clear();
    kept.pos = 0;
    Renew(&objects->clip);
  }
  const base::InUseMark inUse(textInUse_);
  StrImpl& s = objects->str;
  s.font = font;
  // The driver chooses the glyph form only when it may also draw the text; otherwise the engine
  // gets plain glyph bitmaps.
  s.mode = Hooked(HOOK_TEXTOUT) && drv_->getGlyphMode ? drv_->getGlyphMode(dhpdev_, &font->fo) : FO_GLYPHBITS;
  s.text = run.text;
  s.gp.reserve(std::min(run.chars.size(), run.origins.size()));
  // Stops at the shorter of the two lists, so a character without a position is left out.
  for (size_t i = 0; i < run.chars.size() && i < run.origins.size(); ++i) {
    // The run holds either glyph indices already or characters that still have to be looked up in
    // the font.
    HGLYPH hg = run.glyphIndices ? (HGLYPH)run.chars[i] : GlyphIndex(font, run.chars[i]);
    // Positions are limited before rounding, so a far-off origin cannot overflow the LONG.
    POINTL at{gfx::RoundLong(std::clamp(run.origins[i].x - origin_.x, -gfx::kFixLimit, gfx::kFixLimit)),
              gfx::RoundLong(std::clamp(run.origins[i].y - origin_.y, -gfx::kFixLimit, gfx::kFixLimit))};
    s.gp.push_back({hg, nullptr, at});
  }
  if (!s.FillDefs()) return false;
  // The clip is cut to this box, so it must take in the bars and the opaque rectangle, or the
  // parts outside the text's own box would be lost.
  RECTL box = run.box;
  for (const RECTL& e : extras) box = UnionRects(box, e);
  if (opaque) box = UnionRects(box, *opaque);
  s.so.flAccel = run.angle == 0 ? SO_HORIZONTAL : 0;
  s.so.rclBkGround = gfx::OffsetRectBy(run.box, -(int64_t)origin_.x, -(int64_t)origin_.y);
  // Points at the copy of the text kept in the string object, not at the caller's run.
  s.so.pwszOrg = s.text.data();
  // Glyphs may overhang the run's box, so it grows on each side by the widest glyph and 2 pixels:
  // 42 for a cxMax of 40. The 64-bit type keeps the sum from overflowing.
  const int64_t pad = (int64_t)font->fo.cxMax + 2;
  ClipImpl& c = objects->clip;
  RECTL onSurface;
  if (!Clip(clip, gfx::InflateRectBy(box, pad), &c, &onSurface)) return true;
  auto onThisSurface = [&](RECTL r) { return gfx::OffsetRectBy(r, -(int64_t)origin_.x, -(int64_t)origin_.y); };
  // the extra rectangles end with an empty one
  std::vector<RECTL> extra;
  for (const RECTL& e : extras) extra.push_back(onThisSurface(e));
  RECTL* prclExtra = nullptr;
  if (!extra.empty()) {
    extra.push_back({0, 0, 0, 0});
    // Taken after the last push_back, which may move the array.
    prclExtra = extra.data();
  }
  RECTL opaqueOnSurface = opaque ? onThisSurface(*opaque) : RECTL{};
  RECTL* prclOpaque = opaque ? &opaqueOnSurface : nullptr;
  BrushImpl* fore = TextBrush(0, run.color);
  // A background brush is passed even without an opaque rectangle, white in that case, so the call
  // gets two valid brushes.
  BrushImpl* back = TextBrush(1, opaque ? opaqueColor : 0xFFFFFF);
  POINTL org{0, 0};
  MIX mix = R2_COPYPEN | R2_COPYPEN << 8;
  if (Hooked(HOOK_TEXTOUT) && drv_->textOut &&
      drv_->textOut(pso_, &s.so, &font->fo, &c.co, prclExtra, prclOpaque, &fore->bo, &back->bo, &org, mix))
    return Count(true);
  return Count(EngTextOut(pso_, &s.so, &font->fo, &c.co, prclExtra, prclOpaque, &fore->bo, &back->bo, &org, mix) !=
               FALSE);
}

// A blit's source as an engine bitmap of blue-first 32-bit pixels, its
// fourth byte the source's alpha (255 where it has none).
struct SourceSurface {
  HSURF handle = nullptr;
  SURFOBJ* pso = nullptr;
  // The image's pixels are the bitmap's (read, never written, by the
  // engine and the driver).
  explicit SourceSurface(const gfx::SourceImage& src) {
    // Leaves `pso` null, which is how PrepareBlit learns of a failure. The product is made in
    // size_t so that a large image cannot overflow an int.
    if (src.width <= 0 || src.height <= 0 || src.pixels.size() < (size_t)src.width * src.height) return;
    // The bitmap lies directly over the image's pixels with a row distance of width * 4, so the
    // image must outlive this object.
    handle = (HSURF)EngCreateBitmap({src.width, src.height}, src.width * 4, BMF_32BPP, BMF_TOPDOWN,
                                    const_cast<uint32_t*>(src.pixels.data()));
    pso = handle ? EngLockSurface(handle) : nullptr;
  }
  ~SourceSurface() {
    // Unlocked before it is deleted. The handle is tested on its own because it may exist without
    // a lock.
    if (pso) EngUnlockSurface(pso);
    if (handle) EngDeleteSurface(handle);
  }
  // A copy would unlock and delete the same bitmap a second time.
  SourceSurface(const SourceSurface&) = delete;
  SourceSurface& operator=(const SourceSurface&) = delete;
};

// Defined here because SourceSurface is incomplete in the header, and the unique_ptr to it needs
// the full type.
ImageBlit::ImageBlit() = default;
ImageBlit::~ImageBlit() = default;

bool DdiDevice::PrepareBlit(const RECT& dst, const gfx::SourceImage& src, const gfx::Region& clip,
                            ImageBlit* b) const {
  if (!pso_ || src.width <= 0 || src.height <= 0 || src.pixels.size() < (size_t)src.width * src.height) return false;
  RECTL d = NormalizeRect(dst), onSurface;
  b->visible = !RectEmpty(d) && Clip(clip, d, &b->clip, &onSurface);
  // True with `visible` false means success with nothing to draw. Source and xlate are still null
  // then, so callers test `visible` before using them.
  if (!b->visible) return true;
  b->d = gfx::OffsetRectBy(d, -(int64_t)origin_.x, -(int64_t)origin_.y);
  b->s = {0, 0, src.width, src.height};
  b->source = std::make_unique<SourceSurface>(src);
  if (!b->source->pso) return false;
  b->xlate = MakeXlate(DefaultPalette(BMF_32BPP), SurfacePalette(pso_));
  return true;
}

bool DdiDevice::StretchBits(const RECT& dst, const gfx::SourceImage& src, uint8_t rop3, const gfx::Brush& brush,
                            int stretchMode, const gfx::Region& clip) {
  ImageBlit b;
  if (!PrepareBlit(dst, src, clip, &b)) return false;
  if (!b.visible) return true;
  ClipImpl& c = b.clip;
  RECTL& d = b.d;
  RECTL& s = b.s;
  SourceSurface& so = *b.source;
  std::unique_ptr<XlateImpl>& xlate = b.xlate;
  ULONG mode = (ULONG)stretchMode;
  // the DC's colour adjustment applies to halftoned stretches only; other
  // blits reach the driver without one, with their raster operation
  COLORADJUSTMENT adjustment = src.adjustment;
  // Points at the local copy, so the driver is not handed the image's own structure; a caSize of 0
  // means no adjustment was set.
  COLORADJUSTMENT* pca = adjustment.caSize && stretchMode == HALFTONE ? &adjustment : nullptr;
  bool ok;
  // Both sizes are in pixels, so equality means that no scaling is needed and the simpler copy
  // calls can be tried first.
  bool sameSize = gfx::RectWidth(d) == src.width && gfx::RectHeight(d) == src.height;
  if (rop3 == 0xCC && sameSize) {
    // a plain copy: DrvCopyBits, else DrvBitBlt with SRCCOPY, else the engine
    POINTL from{0, 0};
    ok = Hooked(HOOK_COPYBITS) && drv_->copyBits && drv_->copyBits(pso_, so.pso, &c.co, &xlate->xo, &d, &from);
    if (!ok)
      ok = Hooked(HOOK_BITBLT) && drv_->bitBlt &&
           drv_->bitBlt(pso_, so.pso, nullptr, &c.co, &xlate->xo, &d, &from, nullptr, nullptr, nullptr, 0xCCCC);
    if (!ok) ok = EngCopyBits(pso_, so.pso, &c.co, &xlate->xo, &d, &from) != FALSE;
  } else if (rop3 == 0xCC) {
    ok = Hooked(HOOK_STRETCHBLT) && drv_->stretchBlt &&
         drv_->stretchBlt(pso_, so.pso, nullptr, &c.co, &xlate->xo, pca, nullptr, &d, &s, nullptr, mode);
    if (!ok) ok = EngStretchBlt(pso_, so.pso, nullptr, &c.co, &xlate->xo, pca, nullptr, &d, &s, nullptr, mode) != FALSE;
  } else {
    // The brush may be null for operations that use only the source; a null pointer is then passed
    // on. This `b` hides the blit, whose parts are still reached through c, d, s, so and xlate.
    std::unique_ptr<BrushImpl> b = MakeBrush(brush);
    DWORD rop4 = (DWORD)rop3 | (DWORD)rop3 << 8;
    BRUSHOBJ* pbo = b ? &b->bo : nullptr;
    ok = Hooked(HOOK_STRETCHBLTROP) && drv_->stretchBltROP &&
         drv_->stretchBltROP(pso_, so.pso, nullptr, &c.co, &xlate->xo, pca, nullptr, &d, &s, nullptr, mode, pbo, rop4);
    if (!ok)
      ok = EngStretchBltROP(pso_, so.pso, nullptr, &c.co, &xlate->xo, pca, nullptr, &d, &s, nullptr, mode, pbo, rop4) !=
           FALSE;
  }
  // One drawing counts once, however many driver functions were tried before one took it.
  return Count(ok);
}

bool DdiDevice::AlphaBits(const RECT& dst, const gfx::SourceImage& src, BLENDFUNCTION blend,
                          const gfx::Region& clip) {
  ImageBlit b;
  if (!PrepareBlit(dst, src, clip, &b)) return false;
  if (!b.visible) return true;
  BLENDOBJ bo{blend};
  bool ok = Hooked(HOOK_ALPHABLEND) && drv_->alphaBlend &&
            drv_->alphaBlend(pso_, b.source->pso, &b.clip.co, &b.xlate->xo, &b.d, &b.s, &bo);
  // The engine gets the same clip, rectangles and blend as the driver, so a refusal changes only
  // who does the work.
  if (!ok) ok = EngAlphaBlend(pso_, b.source->pso, &b.clip.co, &b.xlate->xo, &b.d, &b.s, &bo) != FALSE;
  return Count(ok);
}

bool DdiDevice::TransparentBits(const RECT& dst, const gfx::SourceImage& src, uint32_t key,
                                const gfx::Region& clip) {
  ImageBlit b;
  if (!PrepareBlit(dst, src, clip, &b)) return false;
  if (!b.visible) return true;
  // the key as a pixel of the source bitmap (blue-first 32-bit)
  ULONG transparent = key & 0xFFFFFF;
  bool ok = Hooked(HOOK_TRANSPARENTBLT) && drv_->transparentBlt &&
            drv_->transparentBlt(pso_, b.source->pso, &b.clip.co, &b.xlate->xo, &b.d, &b.s, transparent, 0);
  if (!ok)
    ok = EngTransparentBlt(pso_, b.source->pso, &b.clip.co, &b.xlate->xo, &b.d, &b.s, transparent, 0) != FALSE;
  return Count(ok);
}

bool DdiDevice::Gradient(const std::vector<TRIVERTEX>& vertices, const void* mesh, ULONG count, ULONG mode,
                         const gfx::Region& clip) {
  if (!pso_) return false;
  if (vertices.empty() || !mesh || count == 0) return true;
  // The vertices are moved to the surface below, so a copy is changed and the caller can draw the
  // same list on the next band.
  std::vector<TRIVERTEX> v = vertices;
  // Starts from the first vertex and not from zero, which would pull the extents to the page's
  // corner.
  RECTL extents{v[0].x, v[0].y, v[0].x, v[0].y};
  for (TRIVERTEX& t : v) {
    extents.left = std::min(extents.left, t.x);
    extents.top = std::min(extents.top, t.y);
    extents.right = std::max(extents.right, t.x);
    extents.bottom = std::max(extents.bottom, t.y);
  }
  ClipImpl c;
  RECTL onSurface;
  if (RectEmpty(extents) || !Clip(clip, extents, &c, &onSurface)) return true;
  // Done after Clip, which needed page positions. The order of the vertices stays the same, so the
  // mesh's indices still fit and the mesh itself needs no change.
  for (TRIVERTEX& t : v) t.x = gfx::SubLong(t.x, origin_.x), t.y = gfx::SubLong(t.y, origin_.y);
  extents = gfx::OffsetRectBy(extents, -(int64_t)origin_.x, -(int64_t)origin_.y);
  std::unique_ptr<XlateImpl> xlate = MakeXlate(DefaultPalette(BMF_32BPP), SurfacePalette(pso_));
  POINTL dither{0, 0};
  PVOID m = const_cast<void*>(mesh);
  bool ok = Hooked(HOOK_GRADIENTFILL) && drv_->gradientFill &&
            drv_->gradientFill(pso_, &c.co, &xlate->xo, v.data(), (ULONG)v.size(), m, count, &extents, &dither, mode);
  if (!ok)
    ok = EngGradientFill(pso_, &c.co, &xlate->xo, v.data(), (ULONG)v.size(), m, count, &extents, &dither, mode) != FALSE;
  return Count(ok);
}

bool DdiDevice::StrokeAndFillPath(const gfx::Path& path, bool winding, const gfx::Brush& brush,
                                  const gfx::Stroke& stroke, const gfx::Brush& pen, int rop2, const gfx::Region& clip) {
  RECTL rect;
  // Rectangles are left to the base class, as are paths when the driver lacks the combined call.
  bool whole = Hooked(HOOK_STROKEANDFILLPATH) && drv_->strokeAndFillPath && pso_ && !RectangleOf(path, &rect);
  std::unique_ptr<BrushImpl> fill = whole ? MakeBrush(brush) : nullptr, line = whole ? MakeBrush(pen) : nullptr;
  // Also taken when either brush is of kind None, because the combined call needs both a fill and
  // a line brush.
  if (!fill || !line) return Device::StrokeAndFillPath(path, winding, brush, stroke, pen, rop2, clip);
  ShapeCall call(*this, path);
  PathImpl* po = &call.Path();
  if (po->g.Empty()) return true;
  RECTL bounds = StrokeBounds(po->g.Bounds(), stroke, origin_);
  ClipImpl& c = call.Clip();
  RECTL onSurface;
  if (!Clip(clip, bounds, &c, &onSurface)) return true;
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  LineAttrs(stroke, &la, &style);
  XformImpl xform;
  // The call takes a single brush origin, and the fill brush's is the one used.
  POINTL org{gfx::SubLong(brush.origin.x, origin_.x), gfx::SubLong(brush.origin.y, origin_.y)};
  MIX mix = (MIX)(rop2 | rop2 << 8);
  if (drv_->strokeAndFillPath(pso_, &po->po, &c.co, &xform.xo, &line->bo, &la, &fill->bo, &org, mix,
                              winding ? FP_WINDINGMODE : FP_ALTERNATEMODE))
    return Count(true);
  // The driver declined. `call` still holds the kept shape objects here, so a path fill or stroke
  // made from the base method gets objects of its own.
  return Device::StrokeAndFillPath(path, winding, brush, stroke, pen, rop2, clip);
}

}  // namespace cvx::ddi
