// Paints and compositing: what a pen or brush lays down on a surface, with
// the binary raster operations, through the DC's clip. Geometry, regions and
// coverage masks come from the platform's graphics kernel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/internal.h"

namespace cvx::gdi {

// ------------------------------------------------------------ regions
Rgn CombineRgns(const Rgn& a, const Rgn& b, int mode) {
  switch (mode) {
    case RGN_AND: return Rgn::Combine(a, b, Rgn::Op::And);
    case RGN_OR: return Rgn::Combine(a, b, Rgn::Op::Or);
    case RGN_XOR: return Rgn::Combine(a, b, Rgn::Op::Xor);
    case RGN_DIFF: return Rgn::Combine(a, b, Rgn::Op::Diff);
    default: return Rgn::Combine(a, Rgn{}, Rgn::Op::Or);  // RGN_COPY
  }
}

int RgnKind(const Rgn& r) { return r.rects.empty() ? NULLREGION : r.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }

Rgn RgnFromPath(const Path& path, int fillMode, const RECT& limit) {
  return gfx::RegionFromPath(path, fillMode == WINDING, limit);
}

// ------------------------------------------------------------ paints
namespace {

// A brush's pattern starts at the DC's brush origin and, laid out right to
// left, reads mirrored as the DC's pixels do.
void SetOrigin(const DC& dc, Paint* p) {
  p->origin = dc.st.brushOrg;
  if (dc.st.layout & LAYOUT_RTL) {
    p->mirrored = true;
    p->mirrorSum = dc.DeviceBounds().right - 1;
  }
}

// Hatch styles past HS_DIAGCROSS, as metafiles carry them (solid and
// dithered colours), lay down no pattern but one colour: the brush's own
// (6, 7), the text colour (8, 9) or the background colour (10, 11). A
// true-colour surface shows a dithered colour solid.
constexpr ULONG_PTR kHatchSolidText = 8, kHatchSolidBack = 10;

Paint HatchPaint(const DC& dc, ULONG_PTR hatch, COLORREF color) {
  Paint p;
  SetOrigin(dc, &p);
  if (hatch <= HS_DIAGCROSS) {
    p.kind = Paint::Kind::Hatch;
    p.hatch = (int)hatch;
    p.color = RgbFromColorref(color);
    p.back = RgbFromColorref(dc.st.bkColor);
    p.transparentBack = dc.st.bkMode == TRANSPARENT;
    return p;
  }
  p.kind = Paint::Kind::Solid;
  p.color = RgbFromColorref(hatch >= kHatchSolidBack   ? dc.st.bkColor
                            : hatch >= kHatchSolidText ? dc.st.textColor
                                                       : color);
  return p;
}

}  // namespace

Paint BrushPaint(const DC& dc, const ObjPtr& o) {
  Paint p;
  if (!o || o->kind != Kind::Brush) return p;
  auto b = std::static_pointer_cast<BrushObj>(o);
  SetOrigin(dc, &p);
  switch (b->style) {
    case BS_SOLID:
      p.kind = Paint::Kind::Solid;
      p.color = RgbFromColorref(b->stock && b->stockIndex == DC_BRUSH ? dc.st.dcBrushColor : b->color);
      break;
    case BS_HATCHED: return HatchPaint(dc, b->hatch, b->color);
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
      const Surface* pat = b->pattern.get();
      if (!pat || pat->width <= 0 || pat->height <= 0) break;
      uint32_t fore = RgbFromColorref(dc.st.textColor), back = RgbFromColorref(dc.st.bkColor);
      p.kind = Paint::Kind::Pattern;
      p.pw = pat->width;
      p.ph = pat->height;
      p.pixels.reserve((size_t)p.pw * p.ph);
      // a monochrome pattern draws in the text and background colours
      for (int y = 0; y < p.ph; ++y)
        for (int x = 0; x < p.pw; ++x) {
          uint32_t c = pat->Get(x, y);
          p.pixels.push_back(b->monoPattern ? ((c & 0xFFFFFF) == 0 ? fore : back) : c);
        }
      break;
    }    default: break;
  }
  return p;
}

Paint PenPaint(const DC& dc, const PenObj& pen) {
  Paint p;
  if (pen.Style() == PS_NULL) return p;
  // a geometric pen of a hatched or pattern brush strokes with the brush
  if (pen.ext && pen.Geometric() && pen.brushStyle == BS_HATCHED) return HatchPaint(dc, pen.hatch, pen.color);
  if (pen.ext && pen.Geometric() && pen.brush) return BrushPaint(dc, pen.brush);
  p.kind = Paint::Kind::Solid;
  p.color = RgbFromColorref(pen.stock && pen.stockIndex == DC_PEN ? dc.st.dcPenColor : pen.color);
  return p;
}

gfx::Stroke PenStroke(const DC& dc, const PenObj& pen) {
  gfx::Stroke s;
  Mat m = dc.LogToDev();
  double scale = std::sqrt(std::fabs(m.Det()));
  // A geometric pen no wider than one device pixel draws a thin line, as a
  // cosmetic pen does (and as a driver is handed it): a segment shorter
  // than a pixel then draws nothing.
  bool geometric = pen.Geometric(), cosmetic = !geometric || std::round(pen.width * scale) <= 1;
  if (!cosmetic) {
    s.width = std::round(pen.width * scale);
    DWORD cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
    s.cap = cap == PS_ENDCAP_SQUARE ? gfx::Stroke::Cap::Square
            : cap == PS_ENDCAP_FLAT ? gfx::Stroke::Cap::Flat
                                    : gfx::Stroke::Cap::Round;
    s.join = join == PS_JOIN_BEVEL ? gfx::Stroke::Join::Bevel
             : join == PS_JOIN_MITER ? gfx::Stroke::Join::Miter
                                     : gfx::Stroke::Join::Round;
  } else {
    s.width = 1;
    s.cap = gfx::Stroke::Cap::Flat;
    s.join = gfx::Stroke::Join::Miter;
    s.cosmetic = true;
  }
  s.miter = dc.st.miterLimit;
  double u = cosmetic ? 1.0 : s.width;
  switch (pen.Style()) {
    case PS_DASH: s.dashes = {18 * (cosmetic ? 1 : u / 3), 6 * (cosmetic ? 1 : u / 3)}; break;
    case PS_DOT: s.dashes = {3 * (cosmetic ? 1 : u / 3), 3 * (cosmetic ? 1 : u / 3)}; break;
    case PS_DASHDOT: s.dashes = {9, 6, 3, 6}; break;
    case PS_DASHDOTDOT: s.dashes = {9, 3, 3, 3, 3, 3}; break;
    case PS_ALTERNATE: s.dashes = {1, 1}; break;
    case PS_USERSTYLE:
      for (DWORD v : pen.userStyle) s.dashes.push_back(std::max(0.0, v * (geometric ? scale : 1.0)));
      break;
    default: break;
  }
  if (!cosmetic && (pen.Style() == PS_DASHDOT || pen.Style() == PS_DASHDOTDOT))
    for (auto& d : s.dashes) d *= u / 3;
  if (!s.dashes.empty() && s.cap == gfx::Stroke::Cap::Round && !cosmetic) s.cap = gfx::Stroke::Cap::Flat;
  return s;
}

// ------------------------------------------------------------ compositing
void Composite(DC& dc, const Mask& m, const Paint& paint, int rop2) {
  Surface* s = dc.surface();
  if (!s || m.Empty() || paint.kind == Paint::Kind::None) return;
  Rgn clip = dc.EffectiveClip();
  RECT mr{m.x, m.y, m.x + m.w, m.y + m.h};
  for (const RECT& cr : clip.rects) {
    RECT r = gfx::IntersectRects(cr, mr);
    for (int y = r.top; y < r.bottom; ++y)
      m.ForEachRun(y, r.left, r.right, [&](LONG x0, LONG x1, const uint8_t* alpha) {
        for (LONG x = x0; x < x1; ++x) {
          uint8_t a = alpha ? alpha[x - x0] : 255;
          uint32_t src;
          if (!paint.At(x, y, &src)) continue;
          uint32_t dst = s->Get(x, y);
          uint32_t res = rop2 == R2_COPYPEN ? src : gfx::Rop2(rop2, src, dst);
          if (a < 255) {
            uint32_t out = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
              uint32_t dv = (dst >> sh) & 0xFF, rv = (res >> sh) & 0xFF;
              out |= ((dv * (255 - a) + rv * a + 127) / 255) << sh;
            }
            res = out;
          }
          s->Put(x, y, res);
        }
      });
  }
}

void FillDeviceRect(DC& dc, const RECT& r0, const Paint& paint, int rop2) {
  Surface* s = dc.surface();
  if (!s || paint.kind == Paint::Kind::None) return;
  Rgn clip = dc.EffectiveClip();
  for (const RECT& cr : clip.rects) {
    RECT r = gfx::IntersectRects(cr, r0);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        uint32_t src;
        if (!paint.At(x, y, &src)) continue;
        s->Put(x, y, rop2 == R2_COPYPEN ? src : gfx::Rop2(rop2, src, s->Get(x, y)));
      }
  }
}

// ------------------------------------------------------------ raster device
bool RasterDevice::FillPath(const Path& path, bool winding, const Paint& brush, int rop2, const Rgn& clip) {
  Composite(dc_, gfx::FillMask(path, winding, clip.Bounds()), brush, rop2);
  return true;
}

bool RasterDevice::StrokePath(const Path& path, const gfx::Stroke& stroke, const Paint& pen, int rop2,
                              const Rgn& clip) {
  Composite(dc_, gfx::StrokeMask(path, stroke, clip.Bounds()), pen, rop2);
  return true;
}

bool RasterDevice::FillRect(const RECT& rect, const Paint& brush, uint8_t code, const Rgn& clip) {
  Surface* s = dc_.surface();
  if (!s) return true;
  bool usesPattern = gfx::RopNeedsPattern(code);
  for (const RECT& cr : clip.rects) {
    RECT r = gfx::IntersectRects(cr, rect);
    for (LONG py = r.top; py < r.bottom; ++py)
      for (LONG px = r.left; px < r.right; ++px) {
        uint32_t pat = 0;
        if (usesPattern && !brush.At(px, py, &pat)) continue;
        s->Put(px, py, gfx::Rop3(code, pat, 0, s->Get(px, py)));
      }
  }
  return true;
}

}  // namespace cvx::gdi
