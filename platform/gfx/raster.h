// The coverage-mask rasteriser (cairo without anti-aliasing on the pixel
// grid both the DC and the engine draw on), raster operations, hatch
// patterns and colour layouts. Internal to the platform.
//
// Pixel grid: device coordinate (x, y) is the centre of pixel (x, y). A fill
// covers the pixels whose centres lie inside the shape, with the top-left
// rule on its edges; a pen is centred on its path. Both fall out of drawing
// into cairo moved by half a pixel less one step of cairo's 24.8 fixed-point
// grid (1/256): a smaller step would be rounded away by cairo.
// Layer: internal to the platform
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/region.h"

namespace cvx::gfx {

// Coverage of a device rectangle, in one of three forms: every pixel of the
// box (neither `a` nor `rowAt`), a coverage byte per pixel of the box (`a`,
// w x h, 0 uncovered), or runs of covered pixels row by row (`rowAt`: the
// runs of row y + r are runs[rowAt[r] .. rowAt[r + 1]), sorted, disjoint).
// The rasteriser gives runs, so that a primitive costs the pixels it covers,
// not its box.
struct Mask {
  struct Run {
    LONG x0, x1;
  };
  LONG x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> a;
  std::vector<Run> runs;
  std::vector<uint32_t> rowAt;
  // All of a rectangle, without a coverage array.
  static Mask Whole(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top, {}, {}, {}}; }
  bool Empty() const { return w <= 0 || h <= 0; }
  bool HasRuns() const { return !rowAt.empty(); }
  uint8_t At(LONG px, LONG py) const;
  // Calls f(x0, x1, alpha) for the covered pixels of row py within
  // [lo, hi), left to right; alpha points at the coverage of x0 .. x1 - 1,
  // or is null where they are all fully covered.
  template <class F>
  void ForEachRun(LONG py, LONG lo, LONG hi, F&& f) const {
    if (py < y || py >= y + h) return;
    lo = std::max(lo, x);
    hi = std::min<LONG>(hi, x + w);
    if (lo >= hi) return;
    if (HasRuns()) {
      const Run* r = runs.data() + rowAt[(size_t)(py - y)];
      const Run* end = runs.data() + rowAt[(size_t)(py - y) + 1];
      for (; r != end && r->x0 < hi; ++r) {
        LONG a0 = std::max(r->x0, lo), a1 = std::min(r->x1, hi);
        if (a0 < a1) f(a0, a1, (const uint8_t*)nullptr);
      }
      return;
    }
    if (a.empty()) {
      f(lo, hi, (const uint8_t*)nullptr);
      return;
    }
    const uint8_t* row = a.data() + (size_t)(py - y) * (size_t)w;
    for (LONG px = lo; px < hi;) {
      while (px < hi && !row[px - x]) ++px;
      LONG end = px;
      while (end < hi && row[end - x]) ++end;
      if (px < end) f(px, end, row + (px - x));
      px = end;
    }
  }
};
Region RegionFromMask(const Mask& m);

// Shrinking with averaging (the HALFTONE stretch mode): the source pixels
// [*lo, *hi) under a destination pixel whose footprint on the source starts
// at `from` and is `size` pixels long: those whose centres lie in it, so
// that neighbouring footprints share the source out between them; at least
// one pixel; all within [0, limit).
void AverageSpan(double from, double size, LONG limit, LONG* lo, LONG* hi);

// The rounded mean of colours 0x00RRGGBB (any byte order works alike).
struct ColorAverage {
  uint64_t c0 = 0, c1 = 0, c2 = 0, n = 0;
  void Add(uint32_t c) { c0 += c & 0xFF, c1 += (c >> 8) & 0xFF, c2 += (c >> 16) & 0xFF, ++n; }
  uint32_t Mean() const {
    if (!n) return 0;
    return (uint32_t)((c0 + n / 2) / n | ((c1 + n / 2) / n) << 8 | ((c2 + n / 2) / n) << 16);
  }
};

// Stretching: how the source pixels under one destination pixel make its
// colour, as the stretch modes say. Only a shrinking axis gathers more than
// one pixel; where the picture keeps its size or grows, every mode takes the
// one pixel under the destination pixel's centre.
enum class StretchCombine {
  Pick,     // COLORONCOLOR: the pixel under the centre, the others dropped
  Average,  // HALFTONE: the rounded mean
  And,      // BLACKONWHITE: the colours ANDed (dark lines survive)
  Or,       // WHITEONBLACK: the colours ORed (light lines survive)
};
// The combination for a stretch mode of SetStretchBltMode / EngStretchBlt;
// an unknown mode picks.
StretchCombine StretchCombineOf(int mode);

// One axis: the source pixels [*lo, *hi) a destination pixel takes whose
// footprint on the source is `size` pixels long and centred on `centre`.
// Shrinking (`size` above 1) with a combining mode: AverageSpan's pixels;
// otherwise the one pixel under the centre, none (lo == hi) when that lies
// outside [0, limit).
void StretchSpan(double centre, double size, StretchCombine how, LONG limit, LONG* lo, LONG* hi);

// The colour of one destination pixel of a stretch from a `width` x
// `height` source, its footprint centred on (cx, cy) and sizeX x sizeY
// source pixels large; fetch(x, y) gives the colour of a source pixel inside
// the source. Returns how many source pixels made *out (0: none, nothing to
// draw).
template <class Fetch>
int StretchSample(StretchCombine how, double cx, double cy, double sizeX, double sizeY, LONG width, LONG height,
                  Fetch&& fetch, uint32_t* out) {
  LONG x0, x1, y0, y1;
  StretchSpan(cx, sizeX, how, width, &x0, &x1);
  StretchSpan(cy, sizeY, how, height, &y0, &y1);
  if (x0 >= x1 || y0 >= y1) return 0;
  if (x1 - x0 == 1 && y1 - y0 == 1) {
    *out = fetch(x0, y0);
    return 1;
  }
  ColorAverage mean;
  uint32_t all = 0xFFFFFF, any = 0;
  for (LONG y = y0; y < y1; ++y)
    for (LONG x = x0; x < x1; ++x) {
      uint32_t c = fetch(x, y);
      if (how == StretchCombine::Average) {
        mean.Add(c);
      } else {
        all &= c;
        any |= c;
      }
    }
  *out = how == StretchCombine::Average ? mean.Mean() : how == StretchCombine::And ? all : any;
  return (int)((x1 - x0) * (y1 - y0));
}

// Shades the rectangles (GRADIENT_FILL_RECT_H/V) or triangles of a gradient
// mesh, vertices in device pixels, within `clip`: put(x, y, 0x00RRGGBB) for
// each pixel. A rectangle covers its pixels from the smaller to the larger
// corner, its colour running from one corner's at the first pixel; a
// triangle covers the pixels a fill of it covers, its colour interpolated at
// each pixel's centre. False (nothing drawn) for a mesh naming a vertex the
// list lacks or an unknown mode.
bool ShadeGradient(const TRIVERTEX* v, ULONG nv, const void* mesh, ULONG count, ULONG mode, const Region& clip,
                   const std::function<void(LONG x, LONG y, uint32_t rgb)>& put);

struct Stroke {
  enum class Cap { Round, Square, Flat };
  enum class Join { Round, Bevel, Miter };
  double width = 1;  // device pixels
  Cap cap = Cap::Round;
  Join join = Join::Round;
  double miter = 10;
  std::vector<double> dashes;  // device pixels
  double dashOffset = 0;
  // A cosmetic pen: one pixel per step along the line's major axis, end
  // point left out, dashes counted in those steps; width, caps and joins
  // play no part.
  bool cosmetic = false;
};

// Coverage of a device path within `area`; an empty mask when nothing of it
// lies there or the area is too large to hold.
Mask FillMask(const Path& path, bool winding, const RECT& area);
// The covered pixels of such a fill without a mask: run(context, y, x0, x1)
// for each run of them, row by row from the top, left to right, the runs
// FillMask's mask holds. True when handed over so (also when none is
// covered); false, with nothing handed over, for a path only FillMask draws.
bool FillRuns(const Path& path, bool winding, const RECT& area, void (*run)(void*, LONG, LONG, LONG), void* context);
Mask StrokeMask(const Path& path, const Stroke& stroke, const RECT& area);
// No bound on a region's extent beyond what a LONG holds with room to move.
constexpr RECT kAnyPixel{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};
// The pixels within `limit` that a filled path covers. Paths made only of
// axis-aligned rectangles are converted exactly, without a coverage mask;
// others are rasterised only where they meet `limit` (empty when that part
// is still too large to hold).
Region RegionFromPath(const Path& path, bool winding, const RECT& limit = kAnyPixel);
// A region moved through `m` and then by `shift` (pixel edges to pixel
// centres), within `limit`. Rectangles stay rectangles when `m` keeps the
// axes and are combined without rasterising; a turned region is rasterised
// once, within `limit`.
Region TransformRegion(const Region& r, const Mat& m, double shift, const RECT& limit);

// ------------------------------------------------------------ raster operations
// Colours are combined bit by bit, so any channel order works; results keep
// the low 24 bits.
// Binary raster operation R2_BLACK (1) .. R2_WHITE (16); others copy the pen.
uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst);
// Ternary raster operation by its code (the third byte of a ROP3 DWORD):
// calls f(op) with op(pat, src, dst) the operation's bitwise formula, one
// type per common code (the sixteen binary operations among them) and the
// sum of the code's minterms for the others,
// so that a loop written inside f is made once for each operation. The
// result's high byte is whatever the formula leaves there.
template <class F>
auto WithRop3(uint8_t code, F&& f) {
  switch (code) {
    case 0x00: return f([](uint32_t, uint32_t, uint32_t) { return 0u; });
    case 0xFF: return f([](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; });
    case 0xCC: return f([](uint32_t, uint32_t s, uint32_t) { return s; });
    case 0xF0: return f([](uint32_t p, uint32_t, uint32_t) { return p; });
    case 0xAA: return f([](uint32_t, uint32_t, uint32_t d) { return d; });
    case 0x33: return f([](uint32_t, uint32_t s, uint32_t) { return ~s; });
    case 0x55: return f([](uint32_t, uint32_t, uint32_t d) { return ~d; });
    case 0x0F: return f([](uint32_t p, uint32_t, uint32_t) { return ~p; });
    case 0x66: return f([](uint32_t, uint32_t s, uint32_t d) { return s ^ d; });
    case 0x88: return f([](uint32_t, uint32_t s, uint32_t d) { return s & d; });
    case 0xEE: return f([](uint32_t, uint32_t s, uint32_t d) { return s | d; });
    case 0x5A: return f([](uint32_t p, uint32_t, uint32_t d) { return p ^ d; });
    case 0xA0: return f([](uint32_t p, uint32_t, uint32_t d) { return p & d; });
    case 0xFA: return f([](uint32_t p, uint32_t, uint32_t d) { return p | d; });
    // the rest of the sixteen binary operations (a pen on the page)
    case 0x05: return f([](uint32_t p, uint32_t, uint32_t d) { return ~(p | d); });
    case 0x0A: return f([](uint32_t p, uint32_t, uint32_t d) { return ~p & d; });
    case 0x50: return f([](uint32_t p, uint32_t, uint32_t d) { return p & ~d; });
    case 0x5F: return f([](uint32_t p, uint32_t, uint32_t d) { return ~(p & d); });
    case 0xA5: return f([](uint32_t p, uint32_t, uint32_t d) { return ~(p ^ d); });
    case 0xAF: return f([](uint32_t p, uint32_t, uint32_t d) { return ~p | d; });
    case 0xF5: return f([](uint32_t p, uint32_t, uint32_t d) { return p | ~d; });
    case 0xC0: return f([](uint32_t p, uint32_t s, uint32_t) { return p & s; });
    case 0xE2: return f([](uint32_t p, uint32_t s, uint32_t d) { return (s & p) | (~s & d); });
    case 0xB8: return f([](uint32_t p, uint32_t s, uint32_t d) { return (s & d) | (~s & p); });
  }
  return f([code](uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
      if (!((code >> i) & 1)) continue;
      r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
  });
}
uint32_t Rop3(uint8_t code, uint32_t pat, uint32_t src, uint32_t dst);
// Rop3 over a row of n pixels: dst[i] = Rop3(code, pat[i], src[i], dst[i]),
// with `solid` for every pattern pixel when `pat` is null and 0 for every
// source pixel when `src` is null; the operation is chosen once for the row.
void Rop3Row(uint8_t code, const uint32_t* pat, uint32_t solid, const uint32_t* src, uint32_t* dst, size_t n);
// A ROP4: the low byte where the mask is set, the high byte elsewhere.
inline uint32_t Rop4(uint16_t rop4, bool maskSet, uint32_t pat, uint32_t src, uint32_t dst) {
  return Rop3((uint8_t)(maskSet ? rop4 : rop4 >> 8), pat, src, dst);
}
// The ROP3 code equal to a binary raster operation (pen as pattern).
uint8_t Rop3OfRop2(int rop2);
// The binary raster operation a ROP3 without a source amounts to (pen as
// pattern); R2_COPYPEN for one that needs a source.
int Rop2OfRop3(uint8_t code);
inline bool RopNeedsSource(uint8_t code) { return ((code ^ (code >> 2)) & 0x33) != 0; }
inline bool RopNeedsPattern(uint8_t code) { return ((code ^ (code >> 4)) & 0x0F) != 0; }
inline bool RopNeedsDestination(uint8_t code) { return ((code ^ (code >> 1)) & 0x55) != 0; }

// ------------------------------------------------------------ patterns, colours
// Whether pixel (x, y) of an 8 x 8 hatch pattern (HS_HORIZONTAL .. HS_DIAGCROSS)
// lies on a line.
bool HatchBit(int style, int x, int y);
// 0x00RRGGBB <-> 0x00BBGGRR.
inline uint32_t SwapRB(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// Index of the entry nearest to `c` (same channel order as the entries).
uint32_t NearestEntry(const uint32_t* entries, size_t n, uint32_t c);

}  // namespace cvx::gfx
