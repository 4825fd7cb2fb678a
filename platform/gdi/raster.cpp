// The raster core: device paths, regions, coverage masks (rasterised with
// cairo, without anti-aliasing, on GDI's pixel grid) and the compositing of
// pens and brushes with the binary and ternary raster operations.
//
// Pixel grid: device coordinate (x, y) is the centre of pixel (x, y). A fill
// covers the pixels whose centres lie inside the shape, with the top-left
// rule on its edges; a pen is centred on its path. Both fall out of drawing
// into cairo with an offset of half a pixel less a small epsilon.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/internal.h"

namespace cvx::gdi {

namespace {
constexpr double kEps = 1.0 / 512;
}

// ------------------------------------------------------------ Mat
bool Mat::Invert(Mat* out) const {
  double det = Det();
  if (det == 0 || !std::isfinite(det)) return false;
  Mat m;
  m.a = d / det;
  m.b = -b / det;
  m.c = -c / det;
  m.d = a / det;
  m.e = -(e * m.a + f * m.c);
  m.f = -(e * m.b + f * m.d);
  *out = m;
  return true;
}

// ------------------------------------------------------------ Path
void Path::MoveTo(PtD p) {
  figs.emplace_back();
  figs.back().pts.push_back(p);
  figs.back().kinds.push_back(0);
}
void Path::LineTo(PtD p) {
  if (figs.empty() || figs.back().closed) MoveTo(figs.empty() ? p : figs.back().pts.front());
  figs.back().pts.push_back(p);
  figs.back().kinds.push_back(1);
}
void Path::BezierTo(PtD c1, PtD c2, PtD p) {
  if (figs.empty() || figs.back().closed) MoveTo(figs.empty() ? c1 : figs.back().pts.front());
  auto& f = figs.back();
  f.pts.insert(f.pts.end(), {c1, c2, p});
  f.kinds.insert(f.kinds.end(), {2, 2, 2});
}
void Path::Close() {
  if (!figs.empty()) figs.back().closed = true;
}
bool Path::Empty() const {
  for (auto& f : figs)
    if (f.pts.size() > 1) return false;
  return true;
}
bool Path::Bounds(double* x0, double* y0, double* x1, double* y1) const {
  bool any = false;
  for (auto& f : figs)
    for (auto& p : f.pts) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      if (!any) {
        *x0 = *x1 = p.x;
        *y0 = *y1 = p.y;
        any = true;
      } else {
        *x0 = std::min(*x0, p.x);
        *x1 = std::max(*x1, p.x);
        *y0 = std::min(*y0, p.y);
        *y1 = std::max(*y1, p.y);
      }
    }
  return any;
}

// ------------------------------------------------------------ Rgn
Rgn Rgn::FromRect(const RECT& r0) {
  Rgn g;
  RECT r = r0;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left < r.right && r.top < r.bottom) g.rects.push_back(r);
  return g;
}

RECT Rgn::Box() const {
  if (rects.empty()) return {0, 0, 0, 0};
  RECT b = rects[0];
  for (auto& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

namespace {
using Spans = std::vector<std::pair<LONG, LONG>>;

Spans SpansIn(const std::vector<RECT>& rects, LONG y0, LONG y1) {
  Spans s;
  for (auto& r : rects)
    if (r.top <= y0 && r.bottom >= y1) s.push_back({r.left, r.right});
  return s;
}

Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
  std::vector<std::pair<LONG, int>> ev;  // x, delta (a: +-1, b: +-2 in separate counters)
  struct E {
    LONG x;
    int da, db;
  };
  std::vector<E> es;
  for (auto& s : a) {
    es.push_back({s.first, 1, 0});
    es.push_back({s.second, -1, 0});
  }
  for (auto& s : b) {
    es.push_back({s.first, 0, 1});
    es.push_back({s.second, 0, -1});
  }
  std::sort(es.begin(), es.end(), [](const E& l, const E& r) { return l.x < r.x; });
  Spans out;
  int ca = 0, cb = 0;
  bool inside = false;
  LONG start = 0;
  for (size_t i = 0; i < es.size();) {
    LONG x = es[i].x;
    while (i < es.size() && es[i].x == x) {
      ca += es[i].da;
      cb += es[i].db;
      ++i;
    }
    bool ia = ca > 0, ib = cb > 0, in = false;
    switch (mode) {
      case RGN_AND: in = ia && ib; break;
      case RGN_OR: in = ia || ib; break;
      case RGN_XOR: in = ia != ib; break;
      case RGN_DIFF: in = ia && !ib; break;
      default: in = ia; break;
    }
    if (in && !inside) {
      start = x;
      inside = true;
    } else if (!in && inside) {
      if (x > start) out.push_back({start, x});
      inside = false;
    }
  }
  return out;
}
}  // namespace

Rgn Rgn::Combine(const Rgn& a, const Rgn& b, int mode) {
  std::vector<LONG> ys;
  for (auto& r : a.rects) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  if (mode != RGN_COPY)
    for (auto& r : b.rects) {
      ys.push_back(r.top);
      ys.push_back(r.bottom);
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Rgn out;
  Spans prev;
  size_t prevStart = 0;
  LONG prevBottom = 0;
  bool havePrev = false;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    Spans sa = SpansIn(a.rects, y0, y1);
    Spans sb = mode == RGN_COPY ? Spans{} : SpansIn(b.rects, y0, y1);
    Spans s = CombineSpans(sa, sb, mode == RGN_COPY ? RGN_OR : mode);
    if (s.empty()) {
      havePrev = false;
      continue;
    }
    if (havePrev && prevBottom == y0 && s == prev) {
      for (size_t k = prevStart; k < out.rects.size(); ++k) out.rects[k].bottom = y1;
    } else {
      prevStart = out.rects.size();
      for (auto& sp : s) out.rects.push_back({sp.first, y0, sp.second, y1});
    }
    prev = s;
    prevBottom = y1;
    havePrev = true;
  }
  return out;
}

void Rgn::Offset(int dx, int dy) {
  for (auto& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

bool Rgn::Contains(int x, int y) const {
  for (auto& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

bool Rgn::Intersects(const RECT& q) const {
  for (auto& r : rects)
    if (std::max(r.left, q.left) < std::min(r.right, q.right) && std::max(r.top, q.top) < std::min(r.bottom, q.bottom))
      return true;
  return false;
}

bool Rgn::operator==(const Rgn& o) const {
  if (rects.size() != o.rects.size()) return false;
  for (size_t i = 0; i < rects.size(); ++i)
    if (memcmp(&rects[i], &o.rects[i], sizeof(RECT)) != 0) return false;
  return true;
}

Rgn Rgn::FromPath(const Path& path, int fillMode) {
  double x0, y0, x1, y1;
  Rgn out;
  if (!path.Bounds(&x0, &y0, &x1, &y1)) return out;
  RECT box{(LONG)std::floor(x0) - 1, (LONG)std::floor(y0) - 1, (LONG)std::ceil(x1) + 2, (LONG)std::ceil(y1) + 2};
  Mask m = FillMask(path, fillMode, box);
  Rgn acc;
  for (int y = 0; y < m.h; ++y) {
    int x = 0;
    while (x < m.w) {
      while (x < m.w && m.a[(size_t)y * m.w + x] < 128) ++x;
      int s = x;
      while (x < m.w && m.a[(size_t)y * m.w + x] >= 128) ++x;
      if (x > s) acc.rects.push_back({m.x + s, m.y + y, m.x + x, m.y + y + 1});
    }
  }
  return Combine(acc, Rgn{}, RGN_OR);
}

// ------------------------------------------------------------ masks
namespace {

void AddPath(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  for (auto& f : path.figs) {
    if (f.pts.empty()) continue;
    for (size_t i = 0; i < f.pts.size();) {
      const PtD& p = f.pts[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        ++i;
        continue;
      }
      switch (f.kinds[i]) {
        case 0: cairo_move_to(cr, p.x, p.y); ++i; break;
        case 1: cairo_line_to(cr, p.x, p.y); ++i; break;
        default:
          if (i + 2 < f.pts.size()) {
            cairo_curve_to(cr, f.pts[i].x, f.pts[i].y, f.pts[i + 1].x, f.pts[i + 1].y, f.pts[i + 2].x,
                           f.pts[i + 2].y);
            i += 3;
          } else {
            cairo_line_to(cr, p.x, p.y);
            ++i;
          }
      }
    }
    if (f.closed) cairo_close_path(cr);
  }
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return {0, 0, 0, 0};
  return r;
}

template <class Draw>
Mask Rasterise(const RECT& area, Draw draw) {
  Mask m;
  if (area.right <= area.left || area.bottom <= area.top) return m;
  m.x = area.left;
  m.y = area.top;
  m.w = area.right - area.left;
  m.h = area.bottom - area.top;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, m.w, m.h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Mask{};
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, -m.x + 0.5 - kEps, -m.y + 0.5 - kEps);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  m.a.resize((size_t)m.w * m.h);
  for (int y = 0; y < m.h; ++y) memcpy(&m.a[(size_t)y * m.w], data + (size_t)y * stride, (size_t)m.w);
  cairo_surface_destroy(s);
  return m;
}

RECT PathArea(const Path& path, double margin, const RECT& clipBox) {
  double x0, y0, x1, y1;
  if (!path.Bounds(&x0, &y0, &x1, &y1)) return {0, 0, 0, 0};
  // Keep far-away geometry from asking for huge masks.
  auto clampd = [](double v) { return std::max(-1e7, std::min(1e7, v)); };
  RECT r{(LONG)std::floor(clampd(x0 - margin)) - 1, (LONG)std::floor(clampd(y0 - margin)) - 1,
         (LONG)std::ceil(clampd(x1 + margin)) + 2, (LONG)std::ceil(clampd(y1 + margin)) + 2};
  return Intersect(r, clipBox);
}

}  // namespace

Mask FillMask(const Path& path, int fillMode, const RECT& clipBox) {
  RECT area = PathArea(path, 0, clipBox);
  return Rasterise(area, [&](cairo_t* cr) {
    AddPath(cr, path);
    cairo_set_fill_rule(cr, fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  });
}

Mask StrokeMask(const Path& path, const StrokeStyle& st, const RECT& clipBox) {
  double margin = st.width / 2 + 1;
  if (st.join == PS_JOIN_MITER) margin *= std::max(1.0, st.miter);
  if (st.cap == PS_ENDCAP_SQUARE) margin *= 1.5;
  RECT area = PathArea(path, margin, clipBox);
  return Rasterise(area, [&](cairo_t* cr) {
    AddPath(cr, path);
    cairo_set_line_width(cr, std::max(st.width, 1.0));
    cairo_set_line_cap(cr, st.cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                           : st.cap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT
                                                      : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, st.join == PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                            : st.join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                       : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, st.miter);
    if (!st.dashes.empty()) cairo_set_dash(cr, st.dashes.data(), (int)st.dashes.size(), 0);
    cairo_stroke(cr);
  });
}

// ------------------------------------------------------------ ROPs
uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
  uint32_t r;
  switch (rop2) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(p | d); break;
    case R2_MASKNOTPEN: r = ~p & d; break;
    case R2_NOTCOPYPEN: r = ~p; break;
    case R2_MASKPENNOT: r = p & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = p ^ d; break;
    case R2_NOTMASKPEN: r = ~(p & d); break;
    case R2_MASKPEN: r = p & d; break;
    case R2_NOTXORPEN: r = ~(p ^ d); break;
    case R2_NOP: r = d; break;
    case R2_MERGENOTPEN: r = ~p | d; break;
    case R2_MERGEPENNOT: r = p | ~d; break;
    case R2_MERGEPEN: r = p | d; break;
    case R2_WHITE: r = 0xFFFFFF; break;
    default: r = p; break;
  }
  return r & 0xFFFFFF;
}

uint32_t ApplyRop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t code = (rop >> 16) & 0xFF;
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0xAA: return d;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x33: return ~s & 0xFFFFFF;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0xC0: return p & s;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= m;
  }
  return r & 0xFFFFFF;
}

// ------------------------------------------------------------ paints
namespace {
bool HatchBit(int style, int x, int y) {
  x &= 7;
  y &= 7;
  switch (style) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
  }
  return false;
}
}  // namespace

bool Paint::At(int x, int y, uint32_t* out) const {
  switch (kind) {
    case None: return false;
    case Solid: *out = rgb; return true;
    case Pattern: break;
  }
  if (hatch) {
    if (HatchBit(hatchStyle, x - org.x, y - org.y)) {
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

StrokeStyle PenStroke(const DC& dc, const PenObj& pen) {
  StrokeStyle s;
  Mat m = dc.LogToDev();
  double scale = std::sqrt(std::fabs(m.Det()));
  if (pen.Geometric()) {
    s.cosmetic = false;
    s.width = std::max(1.0, std::round(pen.width * scale));
    s.cap = (int)(pen.style & PS_ENDCAP_MASK);
    s.join = (int)(pen.style & PS_JOIN_MASK);
  } else {
    s.cosmetic = true;
    s.width = 1;
    s.cap = PS_ENDCAP_FLAT;
    s.join = PS_JOIN_MITER;
  }
  s.miter = dc.st.miterLimit;
  double u = s.cosmetic ? 1.0 : s.width;
  switch (pen.Style()) {
    case PS_DASH: s.dashes = {18 * (s.cosmetic ? 1 : u / 3), 6 * (s.cosmetic ? 1 : u / 3)}; break;
    case PS_DOT: s.dashes = {3 * (s.cosmetic ? 1 : u / 3), 3 * (s.cosmetic ? 1 : u / 3)}; break;
    case PS_DASHDOT: s.dashes = {9, 6, 3, 6}; break;
    case PS_DASHDOTDOT: s.dashes = {9, 3, 3, 3, 3, 3}; break;
    case PS_ALTERNATE: s.dashes = {1, 1}; break;
    case PS_USERSTYLE:
      for (DWORD v : pen.userStyle) s.dashes.push_back(std::max(0.0, v * (s.cosmetic ? 1.0 : scale)));
      break;
    default: break;
  }
  if (!s.cosmetic && (pen.Style() == PS_DASHDOT || pen.Style() == PS_DASHDOTDOT))
    for (auto& d : s.dashes) d *= u / 3;
  if (!s.dashes.empty() && s.cap == PS_ENDCAP_ROUND && !s.cosmetic) s.cap = PS_ENDCAP_FLAT;
  return s;
}

// ------------------------------------------------------------ compositing
void Composite(DC& dc, const Mask& m, const Paint& paint, int rop2) {
  Surface* s = dc.surface();
  if (!s || m.Empty() || paint.kind == Paint::None) return;
  Rgn clip = dc.EffectiveClip();
  RECT mr{m.x, m.y, m.x + m.w, m.y + m.h};
  for (const RECT& cr : clip.rects) {
    RECT r = Intersect(cr, mr);
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* arow = &m.a[(size_t)(y - m.y) * m.w];
      for (int x = r.left; x < r.right; ++x) {
        uint8_t a = arow[x - m.x];
        if (!a) continue;
        uint32_t src;
        if (!paint.At(x, y, &src)) continue;
        uint32_t dst = s->Get(x, y);
        uint32_t res = rop2 == R2_COPYPEN ? src : ApplyRop2(rop2, src, dst);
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
    RECT r = Intersect(cr, r0);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        uint32_t src;
        if (!paint.At(x, y, &src)) continue;
        s->Put(x, y, rop2 == R2_COPYPEN ? src : ApplyRop2(rop2, src, s->Get(x, y)));
      }
  }
}

}  // namespace cvx::gdi
