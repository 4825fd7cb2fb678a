// The engine's blits by rows: a stretch or copy works out its source
// columns and rows once (StretchAxis) and draws each destination row with a
// loop chosen once for the blit, instead of sampling, translating and
// combining every pixel on its own; a blit without a source paints runs of
// a row that take the same raster operation (PaintSpan). The pixels they
// draw are those of the pixel-by-pixel drawing in raster.cpp, which stays
// for sourced blits with a patterned brush (and for tests, which compare
// the two).
#include <cstring>

#include "platform/ddi/engine.h"

namespace cvx::ddi {

namespace {

constexpr BYTE kSrcCopy = 0xCC, kPatCopy = 0xF0, kLeave = 0xAA;

// Whether a ROP3 leaves the destination's old pixel out of its result.
bool IgnoresDestination(BYTE rop) { return rop == 0xCC || rop == 0xF0 || rop == 0x33 || rop == 0x0F; }

// The mask bit at (x, y): set outside the mask.
bool MaskBit(const PixelTarget* mask, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= mask->width || y >= mask->height) return true;
  return (mask->GetIndex((LONG)x, (LONG)y) & 1) != 0;
}

uint8_t* RowOf(const PixelTarget& t, LONG y) { return t.scan0 + (ptrdiff_t)(y - t.originY) * t.delta; }

void MarkTouched(PixelTarget& t, LONG y, LONG x0, LONG x1) {
  if (t.touched) t.touched->MarkRun(y, x0, x1);
}

// Writes values[i] at pixel x0 + i of row y for i in [0, n), where draw[i]
// (all of them without `draw`); the destination's depth picked once.
template <int Bpp>
void PutValues(PixelTarget& t, LONG y, LONG x0, LONG n, const uint32_t* values, const uint8_t* draw) {
  uint8_t* row = RowOf(t, y);
  const LONG a = x0 - t.originX;
  for (LONG i = 0; i < n; ++i) {
    if (draw && !draw[i]) continue;
    const uint32_t v = values[i];
    if constexpr (Bpp == 24) {
      uint8_t* p = row + (size_t)(a + i) * 3;
      p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16);
    } else if constexpr (Bpp == 32) {
      memcpy(row + (size_t)(a + i) * 4, &v, 4);
    } else {
      gfx::WritePixelValue(row, a + i, t.Bpp(), v);
    }
  }
  if (!t.touched) return;
  if (!draw) {
    MarkTouched(t, y, x0, x0 + n);
    return;
  }
  for (LONG i = 0; i < n; ++i)
    if (draw[i]) t.touched->Mark(x0 + i, y);
}

void PutRow(PixelTarget& t, LONG y, LONG x0, LONG n, const uint32_t* values, const uint8_t* draw) {
  switch (t.Bpp()) {
    case 24: PutValues<24>(t, y, x0, n, values, draw); break;
    case 32: PutValues<32>(t, y, x0, n, values, draw); break;
    default: PutValues<0>(t, y, x0, n, values, draw); break;
  }
}

// The destination value of an engine colour, the last one kept (as
// PixelTarget::Put).
struct ValueOf {
  const gfx::PixelFormat& format;
  bool kept = false;
  uint32_t color = 0, value = 0;
  uint32_t operator()(uint32_t c) {
    if (!kept || c != color) {
      kept = true;
      color = c;
      value = format.FromRgb(SwapRB(c));
    }
    return value;
  }
};

// A copy, masked or not, where every destination pixel takes one source
// pixel: each source row is read and translated once per run of
// destination rows taking it, and without a mask such a run repeats the
// first row it drew.
bool CopyRows(PixelTarget& t, const Region& clip, const RECTL& d, const StretchJob& job) {
  const BYTE fg = (BYTE)job.rop4, bg = (BYTE)(job.rop4 >> 8);
  const StretchAxis& xs = *job.xs;
  const StretchAxis& ys = *job.ys;
  const PixelTarget& src = *job.src;
  ValueOf valueOf{t.format};
  const int bpp = t.Bpp();
  std::vector<uint32_t> values;
  std::vector<uint8_t> draw;
  for (const RECTL& c : clip.rects) {
    const RECTL r = IntersectRects(c, d);
    if (RectEmpty(r)) continue;
    const LONG n = r.right - r.left;
    const size_t ix0 = (size_t)(r.left - xs.first);
    values.assign((size_t)n, 0);
    draw.assign((size_t)n, 0);
    bool whole = true;  // every column of the rectangle takes a source pixel
    for (LONG i = 0; i < n; ++i) whole = whole && xs.lo[ix0 + i] < xs.hi[ix0 + i];
    LONG lastSy = -1;
    LONG lastY = 0;
    bool lastWhole = false;  // row lastY was drawn whole from source row lastSy
    for (LONG y = r.top; y < r.bottom; ++y) {
      const size_t iy = (size_t)(y - ys.first);
      if (ys.lo[iy] >= ys.hi[iy]) {
        lastSy = -1;
        continue;
      }
      const LONG sy = ys.lo[iy];
      if (!job.mask && sy == lastSy && lastWhole && bpp % 8 == 0) {
        const size_t bytes = (size_t)bpp / 8;
        memcpy(RowOf(t, y) + (size_t)(r.left - t.originX) * bytes, RowOf(t, lastY) + (size_t)(r.left - t.originX) * bytes,
               (size_t)n * bytes);
        MarkTouched(t, y, r.left, r.right);
        continue;
      }
      if (sy != lastSy) {
        const uint8_t* srow = RowOf(src, sy);
        const int sbpp = src.Bpp();
        LONG prevSx = -1;
        uint32_t prev = 0;
        for (LONG i = 0; i < n; ++i) {
          const size_t ix = ix0 + (size_t)i;
          draw[(size_t)i] = xs.lo[ix] < xs.hi[ix];
          if (!draw[(size_t)i]) continue;
          const LONG sx = xs.lo[ix];
          if (sx != prevSx) {
            prevSx = sx;
            prev = valueOf((*job.colors)(gfx::ReadPixelValue(srow, sx - src.originX, sbpp)));
          }
          values[(size_t)i] = prev;
        }
        lastSy = sy;
      }
      if (!job.mask) {
        PutRow(t, y, r.left, n, values.data(), whole ? nullptr : draw.data());
        lastY = y;
        lastWhole = whole;
        continue;
      }
      // the mask picks the pixels copied; the others stay
      std::vector<uint8_t> pick(draw);
      const int64_t my = (int64_t)ys.pick[iy] + job.maskDy;
      for (LONG i = 0; i < n; ++i) {
        if (!pick[(size_t)i]) continue;
        const BYTE rop = MaskBit(job.mask, (int64_t)xs.pick[ix0 + i] + job.maskDx, my) ? fg : bg;
        pick[(size_t)i] = rop == kSrcCopy;
      }
      PutRow(t, y, r.left, n, values.data(), pick.data());
      lastSy = sy;
      lastWhole = false;
    }
  }
  return true;
}

// Any other raster operation with a solid brush or none, pixel by pixel
// over the columns and rows worked out once.
bool RopRows(PixelTarget& t, const Region& clip, const RECTL& d, const StretchJob& job) {
  const BYTE fg = (BYTE)job.rop4, bg = (BYTE)(job.rop4 >> 8);
  const StretchAxis& xs = *job.xs;
  const StretchAxis& ys = *job.ys;
  const PixelTarget& src = *job.src;
  const bool solid = job.paint && job.paint->kind == BrushPaint::kSolid;
  const uint32_t pen = solid ? job.paint->color : 0;
  SourceColors& colors = *job.colors;
  for (const RECTL& c : clip.rects) {
    const RECTL r = IntersectRects(c, d);
    for (LONG y = r.top; y < r.bottom; ++y) {
      const size_t iy = (size_t)(y - ys.first);
      const LONG y0 = ys.lo[iy], y1 = ys.hi[iy];
      for (LONG x = r.left; x < r.right; ++x) {
        const size_t ix = (size_t)(x - xs.first);
        BYTE rop = fg;
        if (job.mask)
          rop = MaskBit(job.mask, (int64_t)xs.pick[ix] + job.maskDx, (int64_t)ys.pick[iy] + job.maskDy) ? fg : bg;
        if (rop == kLeave) continue;
        uint32_t s = 0, p = 0, dst = 0;
        if (gfx::RopNeedsSource(rop)) {
          const LONG x0 = xs.lo[ix], x1 = xs.hi[ix];
          if (x0 >= x1 || y0 >= y1) continue;
          if (x1 - x0 == 1 && y1 - y0 == 1) {
            s = colors(src.GetIndex(x0, y0));
          } else {
            gfx::ColorAverage mean;
            uint32_t all = 0xFFFFFF, any = 0;
            for (LONG sy = y0; sy < y1; ++sy)
              for (LONG sx = x0; sx < x1; ++sx) {
                const uint32_t v = colors(src.GetIndex(sx, sy));
                if (job.how == gfx::StretchCombine::Average) {
                  mean.Add(v);
                } else {
                  all &= v;
                  any |= v;
                }
              }
            s = job.how == gfx::StretchCombine::Average ? mean.Mean()
                : job.how == gfx::StretchCombine::And   ? all
                                                        : any;
          }
        }
        if (gfx::RopNeedsPattern(rop)) {
          if (!solid) continue;
          p = pen;
        }
        if (!IgnoresDestination(rop)) dst = t.Get(x, y);
        t.Put(x, y, Rop3(rop, p, s, dst));
      }
    }
  }
  return true;
}

}  // namespace

bool StretchRows(PixelTarget& t, const Region& clip, const RECTL& d, const StretchJob& job) {
  if (gfx::GeneralBlitsOnly() || !job.src || !job.colors || !job.xs || !job.ys) return false;
  if (job.paint && job.paint->kind == BrushPaint::kPattern) return false;
  const RECTL drawn{job.xs->first, job.ys->first, job.xs->first + (LONG)job.xs->lo.size(),
                    job.ys->first + (LONG)job.ys->lo.size()};
  const RECTL area = IntersectRects(d, drawn);
  const BYTE fg = (BYTE)job.rop4, bg = (BYTE)(job.rop4 >> 8);
  const bool copies = (fg == kSrcCopy || fg == kLeave) && (bg == kSrcCopy || bg == kLeave) &&
                      (fg == kSrcCopy || (job.mask && bg == kSrcCopy));
  // a source on the destination's own pixels is read pixel by pixel, as
  // it is drawn over
  const bool apart = job.src->scan0 != t.scan0;
  if (copies && apart && job.xs->single && job.ys->single) return CopyRows(t, clip, area, job);
  return RopRows(t, clip, area, job);
}

bool PatternRows(PixelTarget& t, const Region& clip, const RECTL& d, const PixelTarget* mask, int64_t maskDx, int64_t maskDy,
                 ROP4 rop4, const BrushPaint& paint, POINTL org) {
  if (gfx::GeneralBlitsOnly()) return false;
  const BYTE fg = (BYTE)rop4, bg = (BYTE)(rop4 >> 8);
  if (!mask && fg == kPatCopy && paint.kind != BrushPaint::kPattern) {
    // a solid colour laid row by row
    if (paint.kind != BrushPaint::kSolid) return true;
    ValueOf valueOf{t.format};
    const uint32_t v = valueOf(paint.color);
    for (const RECTL& c : clip.rects) {
      const RECTL r = IntersectRects(c, d);
      for (LONG y = r.top; y < r.bottom; ++y) t.FillIndex(y, r.left, r.right, v);
    }
    return true;
  }
  // runs of pixels taking the same raster operation, one call each
  SpanScratch scratch;
  for (const RECTL& c : clip.rects) {
    const RECTL r = IntersectRects(c, d);
    for (LONG y = r.top; y < r.bottom; ++y) {
      if (!mask) {
        PaintSpan(t, y, r.left, r.right, fg, paint, org, false, scratch);
        continue;
      }
      for (LONG x = r.left; x < r.right;) {
        const bool bit = MaskBit(mask, (int64_t)x + maskDx, (int64_t)y + maskDy);
        LONG end = x + 1;
        while (end < r.right && MaskBit(mask, (int64_t)end + maskDx, (int64_t)y + maskDy) == bit) ++end;
        PaintSpan(t, y, x, end, bit ? fg : bg, paint, org, false, scratch);
        x = end;
      }
    }
  }
  return true;
}

}  // namespace cvx::ddi
