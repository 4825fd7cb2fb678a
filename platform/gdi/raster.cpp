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

Rgn RgnFromPath(const Path& path, int fillMode) { return gfx::RegionFromPath(path, fillMode == WINDING); }

// ------------------------------------------------------------ paints
bool Paint::At(int x, int y, uint32_t* out) const {
  switch (kind) {
    case None: return false;
    case Solid: *out = rgb; return true;
    case Pattern: break;
  }
  if (hatch) {
    if (gfx::HatchBit(hatchStyle, x - org.x, y - org.y)) {
      *out = fore;
      return true;
    }
    if (transparentBack) return false;
    *out = back;
    return true;
  }
  if (!pattern || pattern->width <= 0 || pattern->height <= 0) return false;
  int px = (x - org.x) % pattern->width;
  int py = (y - org.y) % pattern->height;
  if (px < 0) px += pattern->width;
  if (py < 0) py += pattern->height;
  uint32_t c = pattern->Get(px, py);
  if (mono) c = (c & 0xFFFFFF) == 0 ? fore : back;
  *out = c;
  return true;
}

Paint BrushPaint(const DC& dc, const ObjPtr& o) {
  Paint p;
  if (!o || o->kind != Kind::Brush) return p;
  auto b = std::static_pointer_cast<BrushObj>(o);
  p.org = dc.st.brushOrg;
  switch (b->style) {
    case BS_SOLID:
      p.kind = Paint::Solid;
      p.rgb = RgbFromColorref(b->stock && b->stockIndex == DC_BRUSH ? dc.st.dcBrushColor : b->color);
      break;
    case BS_HATCHED:
      p.kind = Paint::Pattern;
      p.hatch = true;
      p.hatchStyle = (int)b->hatch;
      p.fore = RgbFromColorref(b->color);
      p.back = RgbFromColorref(dc.st.bkColor);
      p.transparentBack = dc.st.bkMode == TRANSPARENT;
      break;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
      p.kind = Paint::Pattern;
      p.pattern = b->pattern;
      p.mono = b->monoPattern;
      p.fore = RgbFromColorref(dc.st.textColor);
      p.back = RgbFromColorref(dc.st.bkColor);
      break;
    default: break;
  }
  return p;
}

Paint PenPaint(const DC& dc, const PenObj& pen) {
  Paint p;
  if (pen.Style() == PS_NULL) return p;
  p.kind = Paint::Solid;
  p.rgb = RgbFromColorref(pen.stock && pen.stockIndex == DC_PEN ? dc.st.dcPenColor : pen.color);
  return p;
}

gfx::Stroke PenStroke(const DC& dc, const PenObj& pen) {
  gfx::Stroke s;
  bool cosmetic = true;
  Mat m = dc.LogToDev();
  double scale = std::sqrt(std::fabs(m.Det()));
  if (pen.Geometric()) {
    cosmetic = false;
    s.width = std::max(1.0, std::round(pen.width * scale));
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
      for (DWORD v : pen.userStyle) s.dashes.push_back(std::max(0.0, v * (cosmetic ? 1.0 : scale)));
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
  if (!s || m.Empty() || paint.kind == Paint::None) return;
  Rgn clip = dc.EffectiveClip();
  RECT mr{m.x, m.y, m.x + m.w, m.y + m.h};
  for (const RECT& cr : clip.rects) {
    RECT r = gfx::IntersectRects(cr, mr);
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* arow = &m.a[(size_t)(y - m.y) * m.w];
      for (int x = r.left; x < r.right; ++x) {
        uint8_t a = arow[x - m.x];
        if (!a) continue;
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
    }
  }
}

void FillDeviceRect(DC& dc, const RECT& r0, const Paint& paint, int rop2) {
  Surface* s = dc.surface();
  if (!s || paint.kind == Paint::None) return;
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

}  // namespace cvx::gdi
