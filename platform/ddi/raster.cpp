// The engine's own drawing: coverage of paths and strokes (cairo, no
// antialiasing, pixel centres on whole coordinates), painting with brushes
// and raster operations, blits, and the Eng* drawing functions. On a
// device-managed surface the engine draws into a bitmap of its own and hands
// the touched pixels to the driver.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/inuse.h"
#include "platform/ddi/engine.h"

namespace cvx::ddi {

BrushImpl::BrushImpl() { TrackObject(&bo, kBrushMagic, this); }
BrushImpl::~BrushImpl() {
  UntrackObject(&bo);
  if (pattern) EngUnlockSurface(pattern);
  if (mask) EngUnlockSurface(mask);
  if (patternHandle) EngDeleteSurface(patternHandle);
  if (maskHandle) EngDeleteSurface(maskHandle);
}

BrushImpl* BrushOf(BRUSHOBJ* pbo) { return static_cast<BrushImpl*>(TrackedObject(pbo, kBrushMagic)); }

bool BrushPaint::At(LONG x, LONG y, POINTL org, uint32_t* out) const {
  switch (kind) {
    case kSolid: *out = color; return true;
    case kPattern: {
      if (pw <= 0 || ph <= 0) return false;
      LONG px = ((x - org.x) % pw + pw) % pw, py = ((y - org.y) % ph + ph) % ph;
      size_t i = (size_t)py * pw + px;
      if (!transparent.empty() && transparent[i]) return false;
      *out = pixels[i];
      return true;
    }
    default: return false;
  }
}

BrushPaint PaintOf(BRUSHOBJ* pbo, const PaletteDesc& dst) {
  if (BrushImpl* b = BrushOf(pbo)) return b->paint;
  BrushPaint p;
  if (pbo && pbo->iSolidColor != BRUSH_NOT_SOLID) {
    p.kind = BrushPaint::kSolid;
    p.color = dst.ToColor(pbo->iSolidColor);
  }
  return p;
}

// ------------------------------------------------------------ coverage
namespace {

bool AreaOk(const RECTL& a) {
  return !RectEmpty(a) && (int64_t)(a.right - a.left) * (a.bottom - a.top) <= (int64_t)1 << 28;
}

// The path in device pixels into *p, with the room its figures have.
void DevicePathInto(const PathGeometry& g, gfx::Path* p) {
  p->ellipse.reset();
  size_t n = 0;
  for (auto& f : g.figs) {
    if (f.pts.empty()) continue;
    if (p->figs.size() <= n) p->figs.emplace_back();
    gfx::Path::Figure& o = p->figs[n++];
    o.closed = f.closed;
    o.pts.resize(f.pts.size());
    o.kinds.resize(f.pts.size());
    for (size_t i = 0; i < f.pts.size(); ++i) {
      o.pts[i] = {f.pts[i].x / 16.0, f.pts[i].y / 16.0};
      o.kinds[i] = i == 0 ? 0 : f.kinds[i] == 2 ? 2 : 1;
    }
  }
  p->figs.resize(n);
}

gfx::Path DevicePath(const PathGeometry& g) {
  gfx::Path p;
  DevicePathInto(g, &p);
  return p;
}

// A solid colour copied into the pixels a path fills (the usual shape),
// laid run by run as the scan converter finds them, within each clip
// rectangle, as PaintCoverage lays it from the runs of their mask. False,
// with nothing drawn, for any other fill and for a path only the mask
// draws.
bool FillSolid(PixelTarget& t, const Region& clip, const PathGeometry& g, FLONG mode, const BrushPaint& paint,
               ROP4 rop4) {
  if (paint.kind != BrushPaint::kSolid || (BYTE)rop4 != 0xF0) return false;
  // the device path of one fill at a time on a thread, its room kept
  struct Kept {
    gfx::Path path;
    bool inUse = false;
  };
  thread_local Kept kept;
  gfx::Path own;
  gfx::Path& path = kept.inUse ? own : kept.path;
  const base::InUseMark inUse(kept.inUse);
  DevicePathInto(g, &path);
  struct Lay {
    PixelTarget& t;
    const Region& clip;
    RECTL box;  // the target's pixels
    ULONG index;
    RECTL only;  // the one clip rectangle within the box, when the clip is one
    static void Run(void* context, LONG y, LONG x0, LONG x1) {
      Lay& l = *static_cast<Lay*>(context);
      if (l.clip.rects.size() == 1) return Within(l, l.only, y, x0, x1);
      for (const RECTL& c : l.clip.rects) Within(l, IntersectRects(c, l.box), y, x0, x1);
    }
    static void Within(Lay& l, const RECTL& r, LONG y, LONG x0, LONG x1) {
      if (y < r.top || y >= r.bottom) return;
      const LONG a = std::max(x0, r.left), b = std::min(x1, r.right);
      if (a < b) l.t.FillIndex(y, a, b, l.index);
    }
  } lay{t, clip, t.Bounds(), t.pal.FromColor(paint.color), {}};
  if (clip.rects.size() == 1) lay.only = IntersectRects(clip.rects[0], lay.box);
  return gfx::FillRuns(path, (mode & FP_WINDINGMODE) != 0, clip.Bounds(), &Lay::Run, &lay);
}

}  // namespace

Mask FillCoverage(const PathGeometry& g, FLONG mode, const RECTL& area) {
  return gfx::FillMask(DevicePath(g), (mode & FP_WINDINGMODE) != 0, area);
}

Mask StrokeCoverage(const PathGeometry& g, const StrokeSpec& st, const RECTL& area) {
  return gfx::StrokeMask(DevicePath(g), st, area);
}

StrokeSpec StrokeOf(LINEATTRS* pla, XFORMOBJ* pxo) {
  StrokeSpec s;
  if (!pla) return s;
  double scale = 1;
  if (XformImpl* x = XformOf(pxo)) {
    double det = (double)x->m.eM11 * x->m.eM22 - (double)x->m.eM12 * x->m.eM21;
    scale = std::sqrt(std::fabs(det));
  }
  if (pla->fl & LA_GEOMETRIC) {
    s.width = std::max(1.0, pla->elWidth.e * scale);
    s.cap = pla->iEndCap == ENDCAP_SQUARE ? StrokeSpec::Cap::Square
            : pla->iEndCap == ENDCAP_BUTT ? StrokeSpec::Cap::Flat
                                          : StrokeSpec::Cap::Round;
    s.join = pla->iJoin == JOIN_BEVEL ? StrokeSpec::Join::Bevel
             : pla->iJoin == JOIN_MITER ? StrokeSpec::Join::Miter
                                        : StrokeSpec::Join::Round;
    s.miter = pla->eMiterLimit > 0 ? pla->eMiterLimit : 10;
    if ((pla->fl & LA_STYLED) && pla->cstyle && pla->pstyle)
      for (ULONG i = 0; i < pla->cstyle && i < 64; ++i) s.dashes.push_back(std::max(0.0, pla->pstyle[i].e * scale));
  } else {
    s.width = 1;
    s.cap = StrokeSpec::Cap::Flat;
    s.join = StrokeSpec::Join::Round;
    s.cosmetic = true;
    if (pla->fl & LA_ALTERNATE) {
      s.dashes = {1, 1};
    } else if ((pla->fl & LA_STYLED) && pla->cstyle && pla->pstyle) {
      for (ULONG i = 0; i < pla->cstyle && i < 64; ++i) s.dashes.push_back(std::max<double>(0, pla->pstyle[i].l));
    }
  }
  if (!s.dashes.empty() && (pla->fl & LA_STARTGAP)) {
    // begin with a gap: start the pattern at its first gap
    s.dashOffset = s.dashes[0];
  }
  return s;
}

// ------------------------------------------------------------ painting
namespace {

// Whether a format's values hold the colour's three bytes in some order
// (24 and 32 bits, 8 bits a channel): a raster operation, bit by bit, then
// works on the values as it does on the colours.
bool Bytewise(const gfx::PixelFormat& f) {
  if (f.bpp != 24 && f.bpp != 32) return false;
  uint32_t all = 0;
  for (uint32_t m : f.masks) {
    if (m != 0xFF && m != 0xFF00 && m != 0xFF0000) return false;
    all |= m;
  }
  return all == 0xFFFFFF;
}

}  // namespace

void PaintSpan(PixelTarget& t, LONG y, LONG x0, LONG x1, BYTE rop, const BrushPaint& paint, POINTL org,
               bool holesAlways, SpanScratch& s) {
  if (x1 <= x0 || rop == 0xAA) return;
  const size_t n = (size_t)(x1 - x0);
  const bool usesPattern = gfx::RopNeedsPattern(rop);
  // where the brush has no pixel the page stays: always, or where the
  // operation reads the pattern
  const bool gated = holesAlways || usesPattern;
  const bool bytewise = Bytewise(t.format);
  // values of a bytewise format, engine colours of any other
  auto space = [&](uint32_t color) { return bytewise ? t.format.FromRgb(SwapRB(color)) : color; };
  const uint32_t* pat = nullptr;
  const uint8_t* holes = nullptr;
  uint32_t solid = 0;
  if (paint.kind == BrushPaint::kSolid) {
    solid = space(paint.color);
  } else if (paint.kind == BrushPaint::kPattern && paint.pw > 0 && paint.ph > 0 &&
             paint.pixels.size() >= (size_t)paint.pw * (size_t)paint.ph &&
             (paint.transparent.empty() || paint.transparent.size() >= paint.pixels.size())) {
    const LONG py = ((y - org.y) % paint.ph + paint.ph) % paint.ph;
    LONG px = ((x0 - org.x) % paint.pw + paint.pw) % paint.pw;
    const size_t row = (size_t)py * (size_t)paint.pw;
    const bool anyHoles = gated && !paint.transparent.empty();
    if (usesPattern && (s.patternOf != &paint || s.patternBytewise != bytewise)) {
      // the pattern's colours in the working form, once for the brush
      s.pattern.resize(paint.pixels.size());
      for (size_t i = 0; i < paint.pixels.size(); ++i) s.pattern[i] = space(paint.pixels[i]);
      s.patternOf = &paint;
      s.patternBytewise = bytewise;
    }
    if (usesPattern) s.pat.resize(n);
    if (anyHoles) s.holes.resize(n);
    for (size_t i = 0; i < n; ++i) {
      if (usesPattern) s.pat[i] = s.pattern[row + (size_t)px];
      if (anyHoles) s.holes[i] = paint.transparent[row + (size_t)px];
      if (++px == paint.pw) px = 0;
    }
    if (usesPattern) pat = s.pat.data();
    if (anyHoles) holes = s.holes.data();
  } else if (gated) {
    return;  // no brush pixel anywhere
  }
  uint8_t* row = t.scan0 + (ptrdiff_t)(y - t.originY) * t.delta;
  const LONG a = x0 - t.originX;
  const int bpp = t.Bpp();
  s.dst.resize(n);
  uint32_t* d = s.dst.data();
  if (gfx::RopNeedsDestination(rop)) {
    if (bytewise) {
      for (size_t i = 0; i < n; ++i) d[i] = gfx::ReadPixelValue(row, a + (LONG)i, bpp);
    } else {
      bool kept = false;
      uint32_t value = 0, color = 0;
      for (size_t i = 0; i < n; ++i) {
        const uint32_t v = gfx::ReadPixelValue(row, a + (LONG)i, bpp);
        if (!kept || v != value) kept = true, value = v, color = SwapRB(t.format.ToRgb(v));
        d[i] = color;
      }
    }
  }
  gfx::Rop3Row(rop, pat, solid, nullptr, d, n);
  bool kept = false;
  uint32_t color = 0, value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (holes && holes[i]) continue;
    if (!bytewise && (!kept || d[i] != color)) kept = true, color = d[i], value = t.format.FromRgb(SwapRB(color));
    gfx::WritePixelValue(row, a + (LONG)i, bpp, bytewise ? d[i] : value);
  }
  if (!t.touched) return;
  if (!holes) {
    t.touched->MarkRun(y, t.originX + a, t.originX + a + (LONG)n);
    return;
  }
  for (size_t i = 0; i < n; ++i)
    if (!holes[i]) t.touched->Mark(t.originX + a + (LONG)i, y);
}

void PaintCoverage(PixelTarget& t, const Region& clip, const Mask& m, const BrushPaint& paint, POINTL org,
                   ROP4 rop4) {
  if (m.Empty() || paint.kind == BrushPaint::kNone) return;
  BYTE fg = (BYTE)rop4;
  RECTL box = IntersectRects({m.x, m.y, gfx::AddLong(m.x, m.w), gfx::AddLong(m.y, m.h)}, t.Bounds());
  bool fast = paint.kind == BrushPaint::kSolid && fg == 0xF0;
  ULONG solidIndex = fast ? t.pal.FromColor(paint.color) : 0;
  // pixel by pixel only for the comparison with the spans
  const bool general = gfx::GeneralBlitsOnly();
  SpanScratch scratch;
  for (const RECTL& c : clip.rects) {
    RECTL r = IntersectRects(c, box);
    for (LONG y = r.top; y < r.bottom; ++y) {
      if (fast) {
        // a solid colour laid in runs of covered pixels
        m.ForEachRun(y, r.left, r.right, [&](LONG x0, LONG x1, const uint8_t*) { t.FillIndex(y, x0, x1, solidIndex); });
        continue;
      }
      m.ForEachRun(y, r.left, r.right, [&](LONG x0, LONG x1, const uint8_t*) {
        if (!general) return PaintSpan(t, y, x0, x1, fg, paint, org, true, scratch);
        for (LONG x = x0; x < x1; ++x) {
          uint32_t p = 0;
          // a transparent pattern pixel leaves the page as it is
          if (!paint.At(x, y, org, &p) || fg == 0xAA) continue;
          t.Put(x, y, Rop3(fg, p, 0, t.Get(x, y)));
        }
      });
    }
  }
}

void PaintRegion(PixelTarget& t, const Region& rgn, const BrushPaint& paint, POINTL org, ROP4 rop4) {
  PaintCoverage(t, rgn, Mask::Whole(rgn.Bounds()), paint, org, rop4);
}

// ------------------------------------------------------------ hand-over to the driver
namespace {
// A hand-over whose bitmap would hold more than this is drawn as the driver
// reads it, when its drawing allows (a picture stretched over a page is tens
// of megabytes at 600 dpi).
constexpr uint64_t kDrawnOnReadBytes = uint64_t(4) << 20;
// The rows drawn at a time to find the pixels such a hand-over touches.
constexpr uint64_t kTouchBandBytes = uint64_t(256) << 10;
}  // namespace

bool PuntToDevice(SURFOBJ* pso, CLIPOBJ* pco, RECTL bounds,
                  const std::function<bool(PixelTarget&, const Region&)>& draw, bool rowsApart) {
  EngineDevice* dev = pso ? DeviceOf(pso->hdev) : nullptr;
  if (!dev || !dev->bitBlt || dev->punting > 0) {
    SetError(ERROR_NOT_SUPPORTED);
    return false;
  }
  RECTL area = IntersectRects(NormalizeRect(bounds), {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy});
  Region clip = ClipRegion(pco, area);
  area = clip.Bounds();
  if (RectEmpty(area)) return true;
  if (!AreaOk(area)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  SIZEL size{area.right - area.left, area.bottom - area.top};
  const uint64_t rowBytes = ((uint64_t)size.cx * 24 + 31) / 32 * 4;
  const size_t maskRow = ((size_t)size.cx + 31) / 32 * 4;
  const bool drawnOnRead = rowsApart && rowBytes * (uint64_t)size.cy > kDrawnOnReadBytes;
  HSURF hs = drawnOnRead ? MakeDrawnSurface(size, BMF_24BPP)
                         : (HSURF)EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);  // made white below
  HSURF hm = drawnOnRead ? MakeDrawnSurface(size, BMF_1BPP) : (HSURF)EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  bool ok = false;
  SURFOBJ* src = nullptr;
  SURFOBJ* msk = nullptr;
  if (hs && hm && EngAssociateSurface(hs, pso->hdev, 0)) {
    src = EngLockSurface(hs);
    msk = EngLockSurface(hm);
  }
  // the mask: 0 where the drawing touched a pixel, 1 elsewhere, eight
  // pixels to a byte, the first in the high bit (the drawing clears the
  // bits of the pixels it writes; the bits past the row's last pixel stay 0)
  const size_t whole = (size_t)size.cx / 8;
  const uint8_t last = (uint8_t)(0xFF00u >> (size.cx & 7));
  auto untouched = [&](uint8_t* bits, ptrdiff_t stride, LONG rows) {
    for (LONG y = 0; y < rows; ++y) {
      uint8_t* row = bits + (ptrdiff_t)y * stride;
      memset(row, 0xFF, whole);
      if (size.cx & 7) row[whole] = last;
    }
  };
  // Rows of the bitmap (`rows` covers some, in the bitmap's own pixels)
  // drawn as the device's: white, then the drawing within them.
  auto drawRows = [&](PixelTarget& rows) {
    PixelTarget d = rows;
    d.originX = rows.originX + area.left;
    d.originY = rows.originY + area.top;
    const RECTL r = d.Bounds();
    const ULONG white = d.pal.FromColor(0xFFFFFF);
    d.touched = nullptr;
    for (LONG y = r.top; y < r.bottom; ++y) d.FillIndex(y, r.left, r.right, white);
    d.touched = rows.touched;
    const bool all = r.left == area.left && r.top == area.top && r.right == area.right && r.bottom == area.bottom;
    return draw(d, all ? clip : clip.IntersectRect(r));
  };
  // A mask drawn on reading: its distinct rows, and the one each row is.
  std::vector<uint8_t> maskRows;
  std::vector<uint32_t> maskRowOf;
  auto drawMaskRows = [&](PixelTarget& rows) {
    for (LONG y = rows.originY; y < rows.originY + rows.height; ++y) {
      const uint8_t* from = maskRows.data() + (size_t)maskRowOf[(size_t)y] * maskRow;
      uint8_t* to = rows.scan0 + (ptrdiff_t)(y - rows.originY) * rows.delta;
      if (rows.originX == 0 && rows.width == size.cx) {
        // whole bytes, then the last one's pixels of the row alone: the
        // reader's row may go on past the mask
        memcpy(to, from, whole);
        if (size.cx & 7) to[whole] = (uint8_t)((from[whole] & last) | (to[whole] & ~last));
        continue;
      }
      for (LONG x = rows.originX; x < rows.originX + rows.width; ++x)
        rows.PutIndex(x, y, (from[x >> 3] >> (7 - (x & 7))) & 1);
    }
    return true;
  };
  if (src && msk) {
    TouchMask touched;
    touched.originX = area.left;
    touched.originY = area.top;
    bool drawn = false;
    if (!drawnOnRead) {
      untouched(static_cast<uint8_t*>(msk->pvScan0), msk->lDelta, size.cy);
      touched.bits = static_cast<uint8_t*>(msk->pvScan0);
      touched.stride = msk->lDelta;
      PixelTarget t;
      TargetOf(src, &t);
      t.touched = &touched;
      drawn = drawRows(t);
    } else {
      // The pixels the drawing touches, found a band of rows at a time and
      // kept as the mask's distinct rows (the rows of a picture are mostly
      // alike); the pixels and the mask are drawn again as the driver reads
      // them.
      const LONG bandRows = (LONG)std::max<uint64_t>(1, std::min<uint64_t>(kTouchBandBytes / rowBytes, (uint64_t)size.cy));
      std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[(size_t)(rowBytes * (uint64_t)bandRows)]);
      std::unique_ptr<uint8_t[]> bandMask(new (std::nothrow) uint8_t[maskRow * (size_t)bandRows]());  // padding 0
      drawn = band && bandMask;
      if (!drawn) SetError(ERROR_NOT_ENOUGH_MEMORY);
      PixelTarget b;
      b.scan0 = band.get();
      b.delta = (LONG)rowBytes;
      b.pal = SurfacePalette(src);
      b.format = FormatOf(24, b.pal);
      b.width = size.cx;
      b.touched = &touched;
      touched.bits = bandMask.get();
      touched.stride = (ptrdiff_t)maskRow;
      maskRowOf.reserve((size_t)size.cy);
      for (LONG y = 0; drawn && y < size.cy; y += bandRows) {
        b.originY = y;
        b.height = std::min(bandRows, size.cy - y);
        untouched(bandMask.get(), (ptrdiff_t)maskRow, b.height);
        touched.originY = area.top + y;
        drawn = drawRows(b);
        for (LONG i = 0; drawn && i < b.height; ++i) {
          const uint8_t* row = bandMask.get() + (size_t)i * maskRow;
          if (maskRowOf.empty() || memcmp(row, maskRows.data() + (size_t)maskRowOf.back() * maskRow, maskRow) != 0) {
            maskRows.insert(maskRows.end(), row, row + maskRow);
            maskRowOf.push_back((uint32_t)(maskRows.size() / maskRow - 1));
          } else {
            maskRowOf.push_back(maskRowOf.back());
          }
        }
      }
      SurfaceOf(src)->drawOnRead = drawRows;
      SurfaceOf(msk)->drawOnRead = drawMaskRows;
    }
    if (drawn) {
      if (!touched.any) {
        ok = true;
      } else {
        POINTL zero{0, 0};
        ++dev->punting;
        ok = dev->bitBlt(pso, src, msk, pco, nullptr, &area, &zero, &zero, nullptr, nullptr, 0xCCAA) != FALSE;
        --dev->punting;
      }
    }
  } else {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  // the drawing is this call's: nothing draws the surfaces' pixels after it
  if (drawnOnRead) {
    if (src) SurfaceOf(src)->drawOnRead = nullptr;
    if (msk) SurfaceOf(msk)->drawOnRead = nullptr;
  }
  if (src) EngUnlockSurface(src);
  if (msk) EngUnlockSurface(msk);
  if (hs) EngDeleteSurface(hs);
  if (hm) EngDeleteSurface(hm);
  return ok;
}

}  // namespace cvx::ddi

using namespace cvx::ddi;

namespace {

// Runs `draw` on the pixels of an engine bitmap, or hands it over to the
// device of a device-managed surface (`rowsApart` as PuntToDevice takes it).
BOOL OnSurface(SURFOBJ* pso, CLIPOBJ* pco, RECTL bounds, const std::function<bool(PixelTarget&, const Region&)>& draw,
               bool rowsApart = false) {
  if (!pso) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PixelTarget t;
  if (TargetOf(pso, &t)) {
    Region clip = ClipRegion(pco, IntersectRects(NormalizeRect(bounds), t.Bounds()));
    bool ok = draw(t, clip);
    if (!(pso->fjBitmap & BMF_DONTCACHE) && pso->iUniq) ++pso->iUniq;
    return ok ? TRUE : FALSE;
  }
  if (pso->iType == STYPE_BITMAP) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PuntToDevice(pso, pco, bounds, draw, rowsApart) ? TRUE : FALSE;
}

RECTL SurfaceRect(SURFOBJ* pso) { return {0, 0, pso ? pso->sizlBitmap.cx : 0, pso ? pso->sizlBitmap.cy : 0}; }


// A copy of a surface drawn as it is read into a bitmap of its own format and
// colours, unclipped and untranslated, with both rectangles whole and the
// destination's rows starting on a byte: the rows are drawn straight into
// the bitmap. False for any other copy.
bool CopyDrawnRows(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  SurfaceImpl* si = psoSrc ? SurfaceOf(psoSrc) : nullptr;
  PixelTarget t;
  if (!si || !si->drawOnRead || !prclDest || !pptlSrc || !TargetOf(psoDest, &t)) return false;
  if (psoDest->iBitmapFormat != psoSrc->iBitmapFormat || !(t.pal == SurfacePalette(psoSrc))) return false;
  if ((pxlo && !(pxlo->flXlate & XO_TRIVIAL)) || (pco && pco->iDComplexity != DC_TRIVIAL)) return false;
  const RECTL d = *prclDest;
  const RECTL s{pptlSrc->x, pptlSrc->y, gfx::AddLong(pptlSrc->x, gfx::RectWidth(d)),
                gfx::AddLong(pptlSrc->y, gfx::RectHeight(d))};
  const RECTL onDest = IntersectRects(d, t.Bounds());
  const RECTL onSrc = IntersectRects(s, {0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy});
  if (RectEmpty(d) || memcmp(&onDest, &d, sizeof d) != 0 || memcmp(&onSrc, &s, sizeof s) != 0) return false;
  // the first pixel of the destination's rows starts a byte
  const int64_t firstBit = ((int64_t)d.left - t.originX) * t.Bpp();
  if (firstBit % 8 != 0) return false;
  PixelTarget rows = t;
  rows.scan0 = t.scan0 + (ptrdiff_t)(d.top - t.originY) * t.delta + (ptrdiff_t)(firstBit / 8);
  rows.originX = s.left;
  rows.originY = s.top;
  rows.width = gfx::RectWidth(s);
  rows.height = gfx::RectHeight(s);
  if (!si->drawOnRead(rows)) return false;
  if (!(psoDest->fjBitmap & BMF_DONTCACHE) && psoDest->iUniq) ++psoDest->iUniq;
  return true;
}

// A source read in pixel values: a bitmap's own, or those of a surface
// drawn as it is read (the part `need` names, else the whole).
struct SourceBits {
  PixelTarget t;
  bool ok = false;
  LONG cx = 0, cy = 0;  // the source's size
  std::unique_ptr<uint8_t[]> drawn;
  explicit SourceBits(SURFOBJ* s, const RECTL* need = nullptr) {
    ok = TargetOf(s, &t) || Draw(s, need);
    if (ok) cx = s->sizlBitmap.cx, cy = s->sizlBitmap.cy;
  }
  bool In(LONG x, LONG y) const { return ok && x >= 0 && y >= 0 && x < cx && y < cy; }

 private:
  bool Draw(SURFOBJ* s, const RECTL* need) {
    SurfaceImpl* si = s ? SurfaceOf(s) : nullptr;
    const int bpp = s ? BitsPerPixel(s->iBitmapFormat) : 0;
    if (!si || !si->drawOnRead || !bpp || s->sizlBitmap.cx <= 0 || s->sizlBitmap.cy <= 0) return false;
    RECTL r{0, 0, s->sizlBitmap.cx, s->sizlBitmap.cy};
    if (need) r = IntersectRects(NormalizeRect(*need), r);
    if (RectEmpty(r)) r = {0, 0, 0, 0};
    const uint64_t stride = ((uint64_t)gfx::RectWidth(r) * bpp + 31) / 32 * 4;
    const uint64_t bytes = stride * (uint64_t)gfx::RectHeight(r);
    drawn.reset(new (std::nothrow) uint8_t[bytes ? (size_t)bytes : 1]);
    if (!drawn) {
      SetError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    t.scan0 = drawn.get();
    t.delta = (LONG)stride;
    t.pal = SurfacePalette(s);
    t.format = FormatOf(bpp, t.pal);
    t.originX = r.left;
    t.originY = r.top;
    t.width = gfx::RectWidth(r);
    t.height = gfx::RectHeight(r);
    t.touched = nullptr;
    return bytes == 0 || si->drawOnRead(t);
  }
};

// Maps destination pixels of a (possibly mirrored) stretch onto the source:
// the centre of each on the source, and the footprint every one has there.
struct StretchMap {
  RECTL d, s;  // normalised destination, normalised source
  bool mx = false, my = false;
  bool Setup(const RECTL& dest, const RECTL& src) {
    mx = (dest.right < dest.left) != (src.right < src.left);
    my = (dest.bottom < dest.top) != (src.bottom < src.top);
    d = NormalizeRect(dest);
    s = NormalizeRect(src);
    return !RectEmpty(d) && !RectEmpty(s);
  }
  // centre of destination pixel x (y) on the source, and the footprint
  double CX(LONG x) const {
    const int64_t dw = gfx::RectWidth(d), sw = gfx::RectWidth(s);
    const int64_t i = mx ? (int64_t)d.right - 1 - x : (int64_t)x - d.left;
    return s.left + (double)(2 * i + 1) * (double)sw / (2 * (double)dw);
  }
  double CY(LONG y) const {
    const int64_t dh = gfx::RectHeight(d), sh = gfx::RectHeight(s);
    const int64_t i = my ? (int64_t)d.bottom - 1 - y : (int64_t)y - d.top;
    return s.top + (double)(2 * i + 1) * (double)sh / (2 * (double)dh);
  }
  // the source pixel under the centre
  LONG SX(LONG x) const { return gfx::FloorLong(CX(x)); }
  LONG SY(LONG y) const { return gfx::FloorLong(CY(y)); }
  double FootX() const { return (double)gfx::RectWidth(s) / (double)gfx::RectWidth(d); }
  double FootY() const { return (double)gfx::RectHeight(s) / (double)gfx::RectHeight(d); }
};

// One stretched blit with brush, mask and ROP4 (also the 1:1 case).
BOOL StretchCommon(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, POINTL* pptlBrush,
                   ROP4 rop4) {
  if (!psoDest || !prclDest || !prclSrc || !psoSrc) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  StretchMap map;
  if (!map.Setup(*prclDest, *prclSrc)) return TRUE;
  // of a surface drawn as it is read, a copy one to one reads only its
  // source rectangle
  const bool oneToOne = gfx::RectWidth(map.d) == gfx::RectWidth(map.s) && gfx::RectHeight(map.d) == gfx::RectHeight(map.s);
  SourceBits src(psoSrc, oneToOne ? &map.s : nullptr), msk(psoMask);
  if (!src.ok) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (psoMask && !msk.ok) psoMask = nullptr;
  const PaletteDesc& srcPal = SurfacePalette(psoSrc);
  POINTL org = pptlBrush ? *pptlBrush : POINTL{0, 0};
  POINTL mo = pptlMask ? *pptlMask : POINTL{0, 0};
  gfx::StretchCombine how = gfx::StretchCombineOf((int)iMode);
  double footX = map.FootX(), footY = map.FootY();
  // the source columns of the destination's columns drawn, kept for the next
  // band of rows a hand-over draws, which mostly takes the same columns
  StretchAxis xs;
  bool haveColumns = false;
  return OnSurface(psoDest, pco, map.d, [&](PixelTarget& t, const Region& clip) {
    SourceColors colors(pxlo, srcPal, t.pal);
    BrushPaint paint = PaintOf(pbo, t.pal);
    // the source columns and rows of the destination drawn, worked out once
    const RECTL drawn = IntersectRects(clip.Bounds(), map.d);
    if (!haveColumns || xs.first != drawn.left || (LONG)xs.pick.size() != std::max<LONG>(0, drawn.right - drawn.left))
      xs.Build(drawn.left, drawn.right, [&](LONG x) { return map.CX(x); }, footX, how, src.cx);
    haveColumns = true;
    StretchAxis ys;
    ys.Build(drawn.top, drawn.bottom, [&](LONG y) { return map.CY(y); }, footY, how, src.cy);
    StretchJob job;
    job.src = &src.t;
    job.colors = &colors;
    if (psoMask) {
      job.mask = &msk.t;
      job.maskDx = (int64_t)mo.x - map.s.left;
      job.maskDy = (int64_t)mo.y - map.s.top;
    }
    job.rop4 = rop4;
    job.paint = &paint;
    job.org = org;
    job.how = how;
    job.xs = &xs;
    job.ys = &ys;
    if (StretchRows(t, clip, map.d, job)) return true;
    std::vector<LONG> columns((size_t)std::max<LONG>(0, drawn.right - drawn.left));
    for (LONG x = drawn.left; x < drawn.right; ++x) columns[(size_t)(x - drawn.left)] = map.SX(x);
    for (const RECTL& c : clip.rects) {
      RECTL r = IntersectRects(c, map.d);
      for (LONG y = r.top; y < r.bottom; ++y) {
        LONG sy = map.SY(y);
        for (LONG x = r.left; x < r.right; ++x) {
          LONG sx = columns[(size_t)(x - drawn.left)];
          BYTE rop = (BYTE)rop4;
          if (psoMask) {
            LONG mx = gfx::AddLong(mo.x, (int64_t)sx - map.s.left), my = gfx::AddLong(mo.y, (int64_t)sy - map.s.top);
            bool bit = msk.In(mx, my) ? (msk.t.GetIndex(mx, my) & 1) : true;
            rop = bit ? (BYTE)rop4 : (BYTE)(rop4 >> 8);
          }
          if (rop == 0xAA) continue;
          uint32_t s = 0, p = 0, d = 0;
          if (gfx::RopNeedsSource(rop)) {
            auto fetch = [&](LONG xx, LONG yy) { return colors(src.t.GetIndex(xx, yy)); };
            if (!gfx::StretchSample(how, map.CX(x), map.CY(y), footX, footY, src.cx, src.cy, fetch, &s))
              continue;
          }
          if (gfx::RopNeedsPattern(rop) && !paint.At(x, y, org, &p)) continue;
          if (rop != 0xCC && rop != 0xF0 && rop != 0x33 && rop != 0x0F) d = t.Get(x, y);
          t.Put(x, y, Rop3(rop, p, s, d));
        }
      }
    }
    return true;
  }, true);
}

// Glyph bitmaps of a string painted with a brush.
// f(x0, x1) for each run of set bits x0 .. x1 - 1 of a glyph's row (the
// first bit of a byte its high bit) within bits b0 .. b1 - 1.
template <class F>
void ForEachSetRun(const BYTE* row, LONG b0, LONG b1, F&& f) {
  // the first bit at or after `bx` that is set (or clear, with `flip`), a
  // byte at a time; past b1 when there is none before it
  auto next = [row, b1](LONG bx, uint8_t flip) {
    while (bx < b1) {
      const uint8_t bits = (uint8_t)((uint8_t)(row[bx >> 3] ^ flip) << (bx & 7));
      if (bits) return bx + (LONG)(__builtin_clz((unsigned)bits) - 24);
      bx = (bx | 7) + 1;
    }
    return b1;
  };
  for (LONG bx = next(b0, 0); bx < b1;) {
    const LONG e = std::min(next(bx, 0xFF), b1);
    f(bx, e);
    bx = next(e, 0);
  }
}

// Glyph rows laid on a surface of three-byte pixels in one value: each
// byte of a row's bits (eight pixels) at a time, each pixel of the eight
// taking the value or keeping its bytes as its bit says. Usable() is false
// where it cannot: another depth, or a hand-over's touch mask to keep.
class GlyphRowLayer {
 public:
  GlyphRowLayer(PixelTarget& t, ULONG v) : t_(t), c_{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16)} {
#if defined(__SSE2__)
    usable_ = t.format.bpp == 24 && !t.touched;
    // the eight pixels' 24 bytes: the first 16, then 8; byte i of them is
    // pixel i / 3's, which bit 7 - i / 3 of the byte of bits chooses
    alignas(16) uint8_t choice[24];
    for (int i = 0; i < 24; ++i) colour_[i] = c_[i % 3], choice[i] = (uint8_t)(0x80u >> (i / 3));
    colourA_ = _mm_load_si128((const __m128i*)colour_);
    choiceA_ = _mm_load_si128((const __m128i*)choice);
    colourB_ = _mm_loadl_epi64((const __m128i*)(colour_ + 16));
    choiceB_ = _mm_loadl_epi64((const __m128i*)(choice + 16));
#endif
  }
  bool Usable() const { return usable_; }

  // The set bits b0 .. b1 - 1 (b0 < b1) of a glyph's row, its bit 0 at
  // pixel gx, laid on row y.
  void Lay(LONG y, LONG gx, const BYTE* row, LONG b0, LONG b1) const {
#if defined(__SSE2__)
    uint8_t* const dst = t_.scan0 + (ptrdiff_t)(y - t_.originY) * t_.delta;
    const LONG left = t_.originX, right = t_.originX + t_.width;  // the surface's pixels
    for (LONG k = b0 >> 3; k <= (b1 - 1) >> 3; ++k) {
      unsigned bits = row[k];
      if (k == b0 >> 3) bits &= 0xFFu >> (b0 & 7);
      if (k == (b1 - 1) >> 3) bits &= 0xFF00u >> (((b1 - 1) & 7) + 1);
      if (!bits) continue;
      const LONG px = gx + 8 * k;  // the first of the eight pixels
      uint8_t* p = dst + (ptrdiff_t)(px - left) * 3;
      if (px < left || px + 8 > right) {
        // eight pixels past an edge of the surface: the set ones alone
        for (int i = 0; i < 8; ++i)
          if (bits & (0x80u >> i)) std::memcpy(p + 3 * i, c_, 3);
        continue;
      }
      if (bits == 0xFF) {
        std::memcpy(p, colour_, 24);
        continue;
      }
      const __m128i b = _mm_set1_epi8((char)bits);
      const __m128i a = _mm_cmpeq_epi8(_mm_and_si128(b, choiceA_), choiceA_);
      const __m128i z = _mm_cmpeq_epi8(_mm_and_si128(b, choiceB_), choiceB_);
      const __m128i oldA = _mm_loadu_si128((const __m128i*)p), oldB = _mm_loadl_epi64((const __m128i*)(p + 16));
      _mm_storeu_si128((__m128i*)p, _mm_or_si128(_mm_and_si128(a, colourA_), _mm_andnot_si128(a, oldA)));
      _mm_storel_epi64((__m128i*)(p + 16), _mm_or_si128(_mm_and_si128(z, colourB_), _mm_andnot_si128(z, oldB)));
    }
#else
    (void)y, (void)gx, (void)row, (void)b0, (void)b1;
#endif
  }

 private:
  PixelTarget& t_;
  const uint8_t c_[3];
  bool usable_ = false;
#if defined(__SSE2__)
  alignas(16) uint8_t colour_[24];
  __m128i colourA_, choiceA_, colourB_, choiceB_;
#endif
};

bool GlyphBits(STROBJ* pstro, FONTOBJ* pfo, std::vector<std::pair<POINTL, GLYPHBITS*>>* out) {
  std::vector<GLYPHPOS> all;
  if (pstro->pgp) {
    all.assign(pstro->pgp, pstro->pgp + pstro->cGlyphs);
  } else {
    STROBJ_vEnumStart(pstro);
    ULONG c = 0;
    GLYPHPOS* gp = nullptr;
    BOOL more;
    do {
      more = STROBJ_bEnumPositionsOnly(pstro, &c, &gp);
      if (gp) all.insert(all.end(), gp, gp + c);
    } while (more && c);
  }
  for (auto& g : all) {
    HGLYPH hg = g.hg;
    PVOID pv = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1 || !pv) return false;
    out->push_back({g.ptl, static_cast<GLYPHDATA*>(pv)->gdf.pgb});
  }
  return true;
}

}  // namespace

namespace cvx::ddi {

void DrawGlyphs(PixelTarget& t, const Region& clip, STROBJ* pstro, FONTOBJ* pfo, const BrushPaint& fore, POINTL org,
                ROP4 rop4) {
  std::vector<std::pair<POINTL, GLYPHBITS*>> glyphs;
  if (!pstro || !pfo || !GlyphBits(pstro, pfo, &glyphs)) return;
  RECTL cb = clip.Bounds();
  // A solid colour copied in (the usual text) is laid straight from the
  // glyph's rows, run by run within each clip rectangle, as PaintCoverage
  // lays it from the runs of a mask.
  const bool solid = fore.kind == BrushPaint::kSolid && (BYTE)rop4 == 0xF0;
  const ULONG solidIndex = solid ? t.pal.FromColor(fore.color) : 0;
  if (solid) cb = IntersectRects(cb, t.Bounds());
  const GlyphRowLayer layer(t, solidIndex);
  Mask m;  // the runs of a glyph's set bits, row by row (its memory kept from glyph to glyph)
  for (auto& [pos, gb] : glyphs) {
    if (!gb) continue;
    LONG gx = gfx::AddLong(pos.x, gb->ptlOrigin.x), gy = gfx::AddLong(pos.y, gb->ptlOrigin.y);
    LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy;
    RECTL box = IntersectRects({gx, gy, gfx::AddLong(gx, w), gfx::AddLong(gy, h)}, cb);
    if (RectEmpty(box)) continue;
    if (solid) {
      const LONG stride = (w + 7) / 8;
      for (const RECTL& c : clip.rects) {
        const RECTL r = IntersectRects(c, box);
        if (RectEmpty(r)) continue;
        const LONG b0 = r.left - gx, b1 = r.right - gx;
        for (LONG y = r.top; y < r.bottom; ++y) {
          const BYTE* row = gb->aj + (size_t)(y - gy) * (size_t)stride;
          if (layer.Usable())
            layer.Lay(y, gx, row, b0, b1);
          else
            ForEachSetRun(row, b0, b1, [&](LONG x0, LONG x1) { t.FillIndex(y, gx + x0, gx + x1, solidIndex); });
        }
      }
      continue;
    }
    m.x = box.left;
    m.y = box.top;
    m.w = box.right - box.left;
    m.h = box.bottom - box.top;
    m.runs.clear();
    m.rowAt.assign((size_t)m.h + 1, 0);
    const LONG stride = (w + 7) / 8, b0 = box.left - gx, b1 = box.right - gx;
    for (LONG y = box.top; y < box.bottom; ++y) {
      m.rowAt[(size_t)(y - box.top)] = (uint32_t)m.runs.size();
      const BYTE* row = gb->aj + (size_t)(y - gy) * (size_t)stride;
      ForEachSetRun(row, b0, b1, [&](LONG x0, LONG x1) { m.runs.push_back({gx + x0, gx + x1}); });
    }
    m.rowAt[(size_t)m.h] = (uint32_t)m.runs.size();
    PaintCoverage(t, clip, m, fore, org, rop4);
  }
}

}  // namespace cvx::ddi

extern "C" {

// ------------------------------------------------------------ brushes
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  BrushImpl* b = BrushOf(pbo);
  if (!b || cj == 0 || cj > (64u << 20)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  b->rbrush.assign(cj, 0);
  pbo->pvRbrush = b->rbrush.data();
  return pbo->pvRbrush;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  if (!pbo) return nullptr;
  if (pbo->pvRbrush) return pbo->pvRbrush;
  BrushImpl* b = BrushOf(pbo);
  if (!b || b->realizeTried || !b->pattern || !b->target) return nullptr;
  b->realizeTried = true;
  EngineDevice* dev = DeviceOf(b->target->hdev);
  if (!dev || !dev->realizeBrush) return nullptr;
  if (!dev->realizeBrush(pbo, b->target, b->pattern, b->mask, b->patternXlate, b->hatch)) return nullptr;
  return pbo->pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  BrushImpl* b = BrushOf(pbo);
  if (b) return b->appColor;
  return pbo ? pbo->iSolidColor : 0xFFFFFFFF;
}

// ------------------------------------------------------------ blits
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  if (!psoTrg || !prclTrg) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!psoMask) rop4 = (rop4 & 0xFF) | (rop4 & 0xFF) << 8;
  BYTE fg = (BYTE)rop4, bg = (BYTE)(rop4 >> 8);
  bool needSrc = gfx::RopNeedsSource(fg) || gfx::RopNeedsSource(bg);
  RECTL d = NormalizeRect(*prclTrg);
  if (needSrc) {
    if (!psoSrc || !pptlSrc) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    RECTL s{pptlSrc->x, pptlSrc->y, gfx::AddLong(pptlSrc->x, gfx::RectWidth(d)),
            gfx::AddLong(pptlSrc->y, gfx::RectHeight(d))};
    return StretchCommon(psoTrg, psoSrc, psoMask, pco, pxlo, &d, &s, pptlMask, COLORONCOLOR, pbo, pptlBrush, rop4);
  }
  SourceBits msk(psoMask);
  POINTL org = pptlBrush ? *pptlBrush : POINTL{0, 0};
  POINTL mo = pptlMask ? *pptlMask : POINTL{0, 0};
  return OnSurface(psoTrg, pco, d, [&](PixelTarget& t, const Region& clip) {
    BrushPaint paint = PaintOf(pbo, t.pal);
    if (PatternRows(t, clip, d, msk.ok ? &msk.t : nullptr, (int64_t)mo.x - d.left, (int64_t)mo.y - d.top, rop4, paint,
                    org))
      return true;
    for (const RECTL& c : clip.rects) {
      RECTL r = IntersectRects(c, d);
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
          BYTE rop = fg;
          if (msk.ok) {
            LONG mx = gfx::AddLong(mo.x, (int64_t)x - d.left), my = gfx::AddLong(mo.y, (int64_t)y - d.top);
            rop = (msk.In(mx, my) ? (msk.t.GetIndex(mx, my) & 1) : 1) ? fg : bg;
          }
          if (rop == 0xAA) continue;
          uint32_t p = 0;
          if (gfx::RopNeedsPattern(rop) && !paint.At(x, y, org, &p)) continue;
          t.Put(x, y, Rop3(rop, p, 0, t.Get(x, y)));
        }
    }
    return true;
  });
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
  if (CopyDrawnRows(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc)) return TRUE;
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  return StretchCommon(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, iMode, nullptr, nullptr,
                       psoMask ? 0xAACC : 0xCCCC);
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT*, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  if (!psoMask) rop4 = (rop4 & 0xFF) | (rop4 & 0xFF) << 8;
  return StretchCommon(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, iMode, pbo, pptlHTOrg,
                       rop4);
}

BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
               POINTL*, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG) {
  if (!psoTrg || !psoSrc || !pptfx || !prcl) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SourceBits src(psoSrc), msk(psoMsk);
  if (!src.ok) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL s = NormalizeRect(*prcl);
  if (RectEmpty(s)) return TRUE;
  // destination parallelogram: A (upper left), B (upper right), C (lower left), in pixels
  double ax = pptfx[0].x / 16.0, ay = pptfx[0].y / 16.0;
  double ux = pptfx[1].x / 16.0 - ax, uy = pptfx[1].y / 16.0 - ay;
  double vx = pptfx[2].x / 16.0 - ax, vy = pptfx[2].y / 16.0 - ay;
  double det = ux * vy - uy * vx;
  if (std::fabs(det) < 1e-9) return TRUE;
  double xs[4] = {ax, ax + ux, ax + vx, ax + ux + vx}, ys[4] = {ay, ay + uy, ay + vy, ay + uy + vy};
  RECTL bounds{gfx::FloorLong(*std::min_element(xs, xs + 4)), gfx::FloorLong(*std::min_element(ys, ys + 4)),
               gfx::CeilLong(*std::max_element(xs, xs + 4) + 1), gfx::CeilLong(*std::max_element(ys, ys + 4) + 1)};
  const PaletteDesc& srcPal = SurfacePalette(psoSrc);
  POINTL mo = pptl ? *pptl : POINTL{0, 0};
  return OnSurface(psoTrg, pco, bounds, [&](PixelTarget& t, const Region& clip) {
    SourceColors colors(pxlo, srcPal, t.pal);
    for (const RECTL& c : clip.rects) {
      RECTL r = IntersectRects(c, bounds);
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
          double px = x - ax, py = y - ay;
          double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
          if (u < 0 || v < 0 || u >= 1 || v >= 1) continue;
          LONG sx = gfx::AddLong(s.left, gfx::ToLong(u * (double)gfx::RectWidth(s)));
          LONG sy = gfx::AddLong(s.top, gfx::ToLong(v * (double)gfx::RectHeight(s)));
          if (!src.In(sx, sy)) continue;
          if (msk.ok) {
            LONG mx = gfx::AddLong(mo.x, (int64_t)sx - s.left), my = gfx::AddLong(mo.y, (int64_t)sy - s.top);
            if (msk.In(mx, my) && !(msk.t.GetIndex(mx, my) & 1)) continue;
          }
          t.Put(x, y, colors(src.t.GetIndex(sx, sy)));
        }
    }
    return true;
  });
}

BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                       RECTL* prclSrc, ULONG iTransColor, ULONG) {
  if (!psoDst || !psoSrc || !prclDst || !prclSrc) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  StretchMap map;
  if (!map.Setup(*prclDst, *prclSrc)) return TRUE;
  SourceBits src(psoSrc);
  if (!src.ok) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const PaletteDesc& srcPal = SurfacePalette(psoSrc);
  return OnSurface(psoDst, pco, map.d, [&](PixelTarget& t, const Region& clip) {
    SourceColors colors(pxlo, srcPal, t.pal);
    for (const RECTL& c : clip.rects) {
      RECTL r = IntersectRects(c, map.d);
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
          LONG sx = map.SX(x), sy = map.SY(y);
          if (!src.In(sx, sy)) continue;
          ULONG v = src.t.GetIndex(sx, sy);
          if (src.t.Bpp() == 32) v &= 0xFFFFFF;
          if (v == iTransColor) continue;
          t.Put(x, y, colors(v));
        }
    }
    return true;
  });
}

BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                   RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  if (!psoDest || !psoSrc || !prclDest || !prclSrc || !pBlendObj ||
      pBlendObj->BlendFunction.BlendOp != AC_SRC_OVER) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  StretchMap map;
  if (!map.Setup(*prclDest, *prclSrc)) return TRUE;
  SourceBits src(psoSrc);
  if (!src.ok) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const PaletteDesc& srcPal = SurfacePalette(psoSrc);
  uint32_t sca = pBlendObj->BlendFunction.SourceConstantAlpha;
  bool perPixel = (pBlendObj->BlendFunction.AlphaFormat & AC_SRC_ALPHA) && src.t.Bpp() == 32;
  return OnSurface(psoDest, pco, map.d, [&](PixelTarget& t, const Region& clip) {
    SourceColors colors(pxlo, srcPal, t.pal);
    for (const RECTL& c : clip.rects) {
      RECTL r = IntersectRects(c, map.d);
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
          LONG sx = map.SX(x), sy = map.SY(y);
          if (!src.In(sx, sy)) continue;
          ULONG raw = src.t.GetIndex(sx, sy);
          uint32_t s = colors(perPixel ? raw & 0xFFFFFF : raw);
          uint32_t d = t.Get(x, y), out = 0;
          uint32_t a = perPixel ? (raw >> 24) * sca / 255 : sca;
          for (int ch = 0; ch < 3; ++ch) {
            uint32_t sc = (s >> (8 * ch)) & 0xFF, dc = (d >> (8 * ch)) & 0xFF;
            // premultiplied source with per-pixel alpha, plain source otherwise
            uint32_t v = perPixel ? (sc * sca + dc * (255 - a) + 127) / 255 : (sc * a + dc * (255 - a) + 127) / 255;
            out |= std::min<uint32_t>(v, 255) << (8 * ch);
          }
          t.Put(x, y, out);
        }
    }
    return true;
  });
}

BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ*, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL*, ULONG ulMode) {
  if (!psoDest || !pVertex || !pMesh || !nVertex || ulMode > GRADIENT_FILL_TRIANGLE) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL ext = prclExtents ? NormalizeRect(*prclExtents) : SurfaceRect(psoDest);
  return OnSurface(psoDest, pco, ext, [&](PixelTarget& t, const Region& clip) {
    return gfx::ShadeGradient(pVertex, nVertex, pMesh, nMesh, ulMode, clip, [&](LONG x, LONG y, uint32_t rgb) {
      t.Put(x, y, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    });
  });
}

// ------------------------------------------------------------ lines and paths
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix) {
  if (!pso || !pbo) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PathGeometry g;
  PathFigure f;
  f.pts = {{gfx::ToFix(x1), gfx::ToFix(y1)}, {gfx::ToFix(x2), gfx::ToFix(y2)}};
  f.kinds = {0, 1};
  g.figs.push_back(f);
  const RECTL line{std::min(x1, x2), std::min(y1, y2), gfx::AddLong(std::max(x1, x2), 1),
                   gfx::AddLong(std::max(y1, y2), 1)};
  RECTL b = prclBounds ? NormalizeRect(*prclBounds) : gfx::InflateRectBy(line, 1);
  b = UnionRects(b, line);
  StrokeSpec s;
  s.cap = StrokeSpec::Cap::Flat;
  ROP4 rop4 = MixToRop4(mix);
  return OnSurface(pso, pco, b, [&](PixelTarget& t, const Region& clip) {
    Mask m = StrokeCoverage(g, s, clip.Bounds());
    PaintCoverage(t, clip, m, PaintOf(pbo, t.pal), {0, 0}, rop4);
    return true;
  });
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
  PathImpl* p = PathOf(ppo);
  if (!pso || !p || !pbo) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  StrokeSpec s = StrokeOf(plineattrs, pxo);
  RECTFX b = p->g.Bounds();
  const int64_t m = (int64_t)gfx::CeilLong(s.width * std::max(1.0, s.miter)) + 2;
  RECTL bounds = gfx::InflateRectBy({b.xLeft >> 4, b.yTop >> 4, (b.xRight >> 4) + 1, (b.yBottom >> 4) + 1}, m);
  POINTL org = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
  ROP4 rop4 = MixToRop4(mix);
  return OnSurface(pso, pco, bounds, [&](PixelTarget& t, const Region& clip) {
    Mask cov = StrokeCoverage(p->g, s, clip.Bounds());
    PaintCoverage(t, clip, cov, PaintOf(pbo, t.pal), org, rop4);
    return true;
  });
}

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  PathImpl* p = PathOf(ppo);
  if (!pso || !p || !pbo) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTFX b = p->g.Bounds();
  RECTL bounds{(b.xLeft >> 4) - 1, (b.yTop >> 4) - 1, (b.xRight >> 4) + 2, (b.yBottom >> 4) + 2};
  POINTL org = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
  ROP4 rop4 = MixToRop4(mix);
  return OnSurface(pso, pco, bounds, [&](PixelTarget& t, const Region& clip) {
    const BrushPaint paint = PaintOf(pbo, t.pal);
    if (FillSolid(t, clip, p->g, flOptions, paint, rop4)) return true;
    Mask cov = FillCoverage(p->g, flOptions, clip.Bounds());
    PaintCoverage(t, clip, cov, paint, org, rop4);
    return true;
  });
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  if (!pso || !pbo) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  POINTL org = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
  ROP4 rop4 = MixToRop4(mix);
  RECTL bounds = pco && pco->iDComplexity != DC_TRIVIAL ? pco->rclBounds : SurfaceRect(pso);
  return OnSurface(pso, pco, bounds, [&](PixelTarget& t, const Region& clip) {
    PaintRegion(t, clip, PaintOf(pbo, t.pal), org, rop4);
    return true;
  });
}

// ------------------------------------------------------------ text
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (!pso || !pstro || !pfo || !pboFore) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL bounds = pstro->rclBkGround;
  if (prclOpaque) bounds = UnionRects(bounds, NormalizeRect(*prclOpaque));
  for (RECTL* r = prclExtra; r && (r->left || r->top || r->right || r->bottom); ++r)
    bounds = UnionRects(bounds, NormalizeRect(*r));
  // glyphs may reach past the background box
  bounds = gfx::InflateRectBy(bounds, (int64_t)pfo->cxMax + 2);
  POINTL org = pptlOrg ? *pptlOrg : POINTL{0, 0};
  ROP4 rop4 = MixToRop4(mix);
  return OnSurface(pso, pco, bounds, [&](PixelTarget& t, const Region& clip) {
    if (prclOpaque && pboOpaque)
      PaintRegion(t, clip.IntersectRect(NormalizeRect(*prclOpaque)), PaintOf(pboOpaque, t.pal), org, 0xF0F0);
    BrushPaint fore = PaintOf(pboFore, t.pal);
    DrawGlyphs(t, clip, pstro, pfo, fore, org, rop4);
    for (RECTL* r = prclExtra; r && (r->left || r->top || r->right || r->bottom); ++r)
      PaintRegion(t, clip.IntersectRect(NormalizeRect(*r)), fore, org, rop4);
    return true;
  });
}

}  // extern "C"
