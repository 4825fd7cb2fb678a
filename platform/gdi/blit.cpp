// Bitmaps and DIBs, and the raster transfers: BitBlt, StretchBlt,
// StretchDIBits, SetDIBitsToDevice, TransparentBlt, AlphaBlend, GradientFill.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <uemf.h>

#include "platform/gdi/emf_record.h"
#include "platform/gdi/internal.h"

namespace cvx::gdi {

// A read-only view of DIB pixels as a Surface (no copy). False when the
// header is not one we draw or the pixels run past `bitsSize`.
bool DibView(const BITMAPINFO* info, size_t infoLimit, const void* bits, size_t bitsSize, UINT usage,
             Surface* out) {
  gfx::DibLayout d;
  if (!bits || !gfx::ReadDibInfo(info, usage, infoLimit, &d)) return false;
  if (!d.imageSize || d.imageSize > bitsSize) return false;
  Surface s;
  s.width = d.width;
  s.height = d.height;
  s.bpp = d.bpp;
  s.stride = (int)d.stride;
  s.topDown = d.topDown;
  s.bits = (uint8_t*)const_cast<void*>(bits);
  if (s.bpp == 16 || s.bpp == 32) s.SetMasks(d.masks[0], d.masks[1], d.masks[2]);
  s.palette = std::move(d.palette);
  *out = std::move(s);
  return true;
}

std::shared_ptr<Surface> SurfaceFromPackedDib(const void* data, size_t size, UINT usage, size_t* used) {
  size_t infoSize = DibInfoSize((const BITMAPINFO*)data, usage, size);
  if (!infoSize) return nullptr;
  Surface view;
  if (!DibView((const BITMAPINFO*)data, size, (const uint8_t*)data + infoSize, size - infoSize, usage, &view))
    return nullptr;
  auto s = std::make_shared<Surface>();
  s->Alloc(view.width, view.height, 32, true, 4);
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) s->Put(x, y, view.Get(x, y));
  if (used) *used = infoSize + (size_t)view.stride * view.height;
  return s;
}

std::shared_ptr<Surface> SurfaceFromDib(const BITMAPINFO* info, const void* bits, size_t bitsSize, UINT usage) {
  Surface view;
  if (!DibView(info, 1 << 16, bits, bitsSize, usage, &view)) return nullptr;
  auto s = std::make_shared<Surface>();
  s->Alloc(view.width, view.height, 32, true, 4);
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) s->Put(x, y, view.Get(x, y));
  return s;
}

namespace {

std::shared_ptr<BitmapObj> NewDdb(int w, int h, bool mono) {
  auto b = std::make_shared<BitmapObj>();
  b->surf = std::make_shared<Surface>();
  if (!b->surf->Alloc(w, h, mono ? 1 : 32, true, mono ? 2 : 4)) return nullptr;
  if (mono) b->surf->palette = {0x000000, 0xFFFFFF};
  return b;
}

// ------------------------------------------------------------ blit core
struct Src {
  const Surface* surf = nullptr;
  double x = 0, y = 0, w = 0, h = 0;  // source rectangle (top-down pixels)
  bool monoToColor = false;           // 1-bit DDB: 0 -> fg, 1 -> bg
  uint32_t fg = 0, bg = 0xFFFFFF;
  bool colorToMono = false;           // into a 1-bit destination
  uint32_t srcBk = 0xFFFFFF;
  int stretchMode = COLORONCOLOR;  // the DC's, for a stretch; a plain copy picks
};

uint32_t FetchSource(const Src& s, int sx, int sy, uint8_t* alpha) {
  uint32_t c = s.surf->Get(sx, sy);
  *alpha = s.surf->Alpha(sx, sy);
  if (s.monoToColor) c = (c & 0xFFFFFF) == 0 ? s.fg : s.bg;
  if (s.colorToMono) c = c == s.srcBk ? 0xFFFFFF : 0;
  return c;
}

// Source pixels at columns cols[0 .. n) of source row sy as FetchSource
// reads them (alpha: their alpha, where asked): the row's depth read once,
// each run of equal values converted once.
void FetchRow(const Src& s, int sy, const int* cols, int n, uint32_t* out, uint8_t* alpha) {
  const Surface& f = *s.surf;
  const uint8_t* row = f.Row(sy);
  bool kept = false;
  uint32_t lastValue = 0, lastColor = 0;
  for (int i = 0; i < n; ++i) {
    const int sx = cols[i];
    const uint32_t v = gfx::ReadPixelValue(row, sx, f.bpp);
    if (!kept || v != lastValue) {
      kept = true;
      lastValue = v;
      uint32_t c = f.ToRgb(v);
      if (s.monoToColor) c = (c & 0xFFFFFF) == 0 ? s.fg : s.bg;
      if (s.colorToMono) c = c == s.srcBk ? 0xFFFFFF : 0;
      lastColor = c;
    }
    out[i] = lastColor;
    if (alpha) alpha[i] = f.bpp == 32 ? row[(size_t)sx * 4 + 3] : 255;
  }
}

// One axis of a blit under a transform that keeps the axes: for each
// device column (row) of [from, to), whether its centre falls inside the
// destination rectangle, and the source pixels [lo, hi) it takes.
struct BlitAxis {
  std::vector<uint8_t> inside;
  std::vector<LONG> lo, hi;
  bool single = true;  // none takes more than one source pixel
  void Build(int from, int to, double scale, double offset, int origin, int extent, const Src* src, bool vertical,
             double foot, gfx::StretchCombine how) {
    const size_t n = (size_t)std::max(0, to - from);
    inside.assign(n, 0), lo.assign(n, 0), hi.assign(n, 0);
    single = true;
    for (size_t i = 0; i < n; ++i) {
      // pixel edges map exactly: pixel p covers [p, p+1) in device space
      const double l = scale * (from + (int)i + 0.5) + offset;
      const double u = (l - origin) / extent;  // 0..1 inside
      inside[i] = u >= 0 && u < 1;
      if (!inside[i] || !src || !src->surf) continue;
      const double at = vertical ? src->y + u * src->h : src->x + u * src->w;
      gfx::StretchSpan(at, foot, how, vertical ? src->surf->height : src->surf->width, &lo[i], &hi[i]);
      single = single && hi[i] - lo[i] <= 1;
    }
  }
};

// Maps every destination pixel of the logical rectangle (x, y, w, h) back to
// the source and calls `op`. Negative widths or heights mirror. Where the
// transform keeps the axes the source columns and rows are worked out once,
// and a stretch taking one source pixel per device pixel reads each source
// row once per device row; an `op` that does not look at the destination
// (readsDest false) gets 0 for it there.
template <class Op>
void BlitCore(DC& dst, int x, int y, int w, int h, const Src* src, Op&& op, bool readsDest = true) {
  Mat m = dst.LogToDev();
  PtD c[4] = {dst.ToDev(x, y), dst.ToDev((double)x + w, y), dst.ToDev((double)x + w, (double)y + h), dst.ToDev(x, (double)y + h)};
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  AccumulateBounds(dst, x0, y0, x1 - 1, y1 - 1);
  Surface* d = dst.surface();
  if (!d || w == 0 || h == 0) return;
  Mat inv;
  if (!m.Invert(&inv)) return;
  Rgn clip = dst.EffectiveClip();
  RECT area{gfx::ToLong(std::floor(x0)), gfx::ToLong(std::floor(y0)), gfx::ToLong(std::ceil(x1)), gfx::ToLong(std::ceil(y1))};
  bool axis = m.IsAxisAligned();
  // the footprint of a device pixel on the source, for the stretch modes
  // that gather the source pixels under it when the picture shrinks
  double du = src && x1 > x0 ? std::fabs(src->w) / (x1 - x0) : 1, dv = src && y1 > y0 ? std::fabs(src->h) / (y1 - y0) : 1;
  gfx::StretchCombine how = src ? gfx::StretchCombineOf(src->stretchMode) : gfx::StretchCombine::Pick;
  const bool sourced = src && src->surf;
  // a source on the destination's own pixels, or one without pixels, is
  // read pixel by pixel
  const bool rows = !sourced || (src->surf->bits != d->bits && src->surf->width > 0 && src->surf->height > 0);
  if (axis && rows && !gfx::GeneralBlitsOnly()) {
    const RECT drawn = gfx::IntersectRects(clip.Bounds(), area);
    if (drawn.right <= drawn.left || drawn.bottom <= drawn.top) return;
    BlitAxis cols, lines;
    cols.Build(drawn.left, drawn.right, inv.a, inv.e, x, w, src, false, du, how);
    lines.Build(drawn.top, drawn.bottom, inv.d, inv.f, y, h, src, true, dv, how);
    const bool single = cols.single && lines.single;
    // one source row's pixels under the device columns drawn, for the
    // stretches that take one pixel each
    const int n = drawn.right - drawn.left;
    std::vector<int> at(sourced && single ? (size_t)n : 0);
    std::vector<uint32_t> rowColors(at.size());
    std::vector<uint8_t> rowAlpha(at.size());
    for (int i = 0; i < (int)at.size(); ++i) at[(size_t)i] = cols.hi[(size_t)i] > cols.lo[(size_t)i] ? (int)cols.lo[(size_t)i] : 0;
    LONG fetched = -1;
    // the destination value of the last colour put, kept
    bool kept = false;
    uint32_t keptColor = 0, keptValue = 0;
    for (const RECT& cr : clip.rects) {
      RECT r = gfx::IntersectRects(cr, drawn);
      for (int py = r.top; py < r.bottom; ++py) {
        const size_t iy = (size_t)(py - drawn.top);
        if (!lines.inside[iy]) continue;
        const LONG sy0 = lines.lo[iy], sy1 = lines.hi[iy];
        if (sourced && sy0 >= sy1) continue;
        if (sourced && single && sy0 != fetched) {
          FetchRow(*src, (int)sy0, at.data(), n, rowColors.data(), rowAlpha.data());
          fetched = sy0;
        }
        for (int px = r.left; px < r.right; ++px) {
          const size_t ix = (size_t)(px - drawn.left);
          if (!cols.inside[ix]) continue;
          uint32_t sp = 0;
          uint8_t sa = 255;
          if (sourced) {
            const LONG sx0 = cols.lo[ix], sx1 = cols.hi[ix];
            if (sx0 >= sx1) continue;
            if (single) {
              sp = rowColors[ix];
              sa = rowAlpha[ix];
            } else if (sx1 - sx0 == 1 && sy1 - sy0 == 1) {
              sp = FetchSource(*src, (int)sx0, (int)sy0, &sa);
            } else {
              // as gfx::StretchSample over the spans worked out
              gfx::ColorAverage mean;
              uint32_t all = 0xFFFFFF, any = 0;
              for (LONG sy = sy0; sy < sy1; ++sy)
                for (LONG sx = sx0; sx < sx1; ++sx) {
                  const uint32_t v = FetchSource(*src, (int)sx, (int)sy, &sa);
                  if (how == gfx::StretchCombine::Average) {
                    mean.Add(v);
                  } else {
                    all &= v;
                    any |= v;
                  }
                }
              sp = how == gfx::StretchCombine::Average ? mean.Mean() : how == gfx::StretchCombine::And ? all : any;
              sa = 255;
            }
          }
          uint32_t out;
          if (!op(px, py, sp, sa, readsDest ? d->Get(px, py) : 0, &out)) continue;
          if (!kept || out != keptColor) {
            kept = true;
            keptColor = out;
            keptValue = d->FromRgb(out);
          }
          gfx::WritePixelValue(d->Row(py), px, d->bpp, keptValue);
        }
      }
    }
    return;
  }
  for (const RECT& cr : clip.rects) {
    RECT r{std::max(cr.left, area.left), std::max(cr.top, area.top), std::min(cr.right, area.right),
           std::min(cr.bottom, area.bottom)};
    for (int py = r.top; py < r.bottom; ++py) {
      for (int px = r.left; px < r.right; ++px) {
        double lx, ly;
        if (axis) {
          // pixel edges map exactly: pixel px covers [px, px+1) in device space
          lx = inv.a * (px + 0.5) + inv.e;
          ly = inv.d * (py + 0.5) + inv.f;
        } else {
          inv.Apply(px + 0.5, py + 0.5, &lx, &ly);
        }
        double u = (lx - x) / w, v = (ly - y) / h;  // 0..1 inside
        if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) continue;
        uint32_t sp = 0;
        uint8_t sa = 255;
        if (src && src->surf) {
          double su = src->x + u * src->w, sv = src->y + v * src->h;
          int n = gfx::StretchSample(how, su, sv, du, dv, src->surf->width, src->surf->height,
                                     [&](LONG sx, LONG sy) { return FetchSource(*src, sx, sy, &sa); }, &sp);
          if (!n) continue;
          if (n > 1) sa = 255;
        }
        uint32_t out;
        if (op(px, py, sp, sa, d->Get(px, py), &out)) d->Put(px, py, out);
      }
    }
  }
}

bool RopUsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x330000) != 0; }
bool RopUsesDest(DWORD rop) { return (((rop >> 1) ^ rop) & 0x550000) != 0; }
bool RopUsesPattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x0F0000) != 0; }

Src SourceFor(const DC& dst, const DC& src, int xs, int ys, int ws, int hs) {
  Src s;
  s.surf = src.surface();
  // source logical -> device (axis-aligned mapping of the source DC)
  PtD a = src.ToDev(xs, ys), b = src.ToDev(xs + ws, ys + hs);
  s.x = a.x;
  s.y = a.y;
  s.w = b.x - a.x;
  s.h = b.y - a.y;
  bool srcMono = s.surf && s.surf->bpp == 1 && !(src.bitmap && src.bitmap->dib);
  Surface* ds = dst.surface();
  bool dstMono = ds && ds->bpp == 1 && !(dst.bitmap && dst.bitmap->dib);
  if (srcMono && !dstMono) {
    s.monoToColor = true;
    s.fg = RgbFromColorref(dst.st.textColor);
    s.bg = RgbFromColorref(dst.st.bkColor);
  }
  if (dstMono && !srcMono) {
    s.colorToMono = true;
    s.srcBk = RgbFromColorref(src.st.bkColor);
  }
  s.stretchMode = dst.st.stretchMode;
  return s;
}

// The size of the source rectangle in a metafile record: the pixels it
// covers, at least one each way.
void CaptureSize(const Src& s, int* w, int* h) {
  *w = std::max(gfx::RoundLong(std::fabs(s.w)), 1);
  *h = std::max(gfx::RoundLong(std::fabs(s.h)), 1);
}

// The source rectangle as it is drawn (after colour conversions), as a
// bottom-up 32-bit DIB (the header, then the pixels with their alpha
// bytes, which AlphaBlend reads) written at `out`, the record's own bytes:
// 40 + w * h * 4 of them. Pixels outside the source are 0.
void CaptureSource(const Src& s, int w, int h, uint8_t* out) {
  const int sx = gfx::RoundLong(std::min(s.x, s.x + s.w)), sy = gfx::RoundLong(std::min(s.y, s.y + s.h));
  BITMAPINFOHEADER bih{};
  bih.biSize = 40;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 32;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = (DWORD)w * (DWORD)h * 4;
  memcpy(out, &bih, 40);
  const size_t rowBytes = (size_t)w * 4;
  auto row = [&](int y) { return out + 40 + (size_t)(h - 1 - y) * rowBytes; };  // bottom-up
  if (gfx::GeneralBlitsOnly()) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int64_t ax = (int64_t)sx + x, ay = (int64_t)sy + y;
        uint32_t v = 0;
        if (s.surf && ax >= 0 && ay >= 0 && ax < s.surf->width && ay < s.surf->height) {
          uint8_t a;
          v = (FetchSource(s, (int)ax, (int)ay, &a) & 0xFFFFFF) | ((uint32_t)a << 24);
        }
        memcpy(row(y) + (size_t)x * 4, &v, 4);
      }
    return;
  }
  // the columns inside the source, read a row at a time
  const int64_t from = s.surf ? std::clamp<int64_t>(-(int64_t)sx, 0, w) : 0,
                to = s.surf ? std::clamp<int64_t>((int64_t)s.surf->width - sx, from, w) : 0;
  std::vector<int> cols((size_t)(to - from));
  for (size_t i = 0; i < cols.size(); ++i) cols[i] = (int)(sx + from + (int64_t)i);
  std::vector<uint32_t> colors(cols.size());
  std::vector<uint8_t> alpha(cols.size());
  for (int y = 0; y < h; ++y) {
    uint8_t* r = row(y);
    int64_t ay = (int64_t)sy + y;
    if (cols.empty() || ay < 0 || ay >= s.surf->height) {
      memset(r, 0, rowBytes);
      continue;
    }
    memset(r, 0, (size_t)from * 4);
    memset(r + (size_t)to * 4, 0, (size_t)(w - to) * 4);
    FetchRow(s, (int)ay, cols.data(), (int)cols.size(), colors.data(), alpha.data());
    uint8_t* p = r + (size_t)from * 4;
    for (size_t i = 0; i < cols.size(); ++i, p += 4) {
      uint32_t v = (colors[i] & 0xFFFFFF) | ((uint32_t)alpha[i] << 24);
      memcpy(p, &v, 4);
    }
  }
}

// A bitmap record: its fixed part `rec` (from its type on; the record's
// size is worked out here) and the captured source, written straight into
// the page.
template <class T>
void PutBitmapRecord(DC& dc, uint32_t type, const T& rec, const Src* src, int sw, int sh) {
  const size_t fixed = sizeof(T) - 8, dib = src ? 40 + (size_t)sw * sh * 4 : 0;
  uint8_t* body = dc.rec->Append(type, fixed + dib);
  memcpy(body, (const uint8_t*)&rec + 8, fixed);
  if (src) CaptureSource(*src, sw, sh, body + fixed);
}

void RecordBlt(DC& dst, uint32_t type, int x, int y, int w, int h, const Src* src, DWORD ropOrExtra, COLORREF srcBk) {
  if (!dst.rec) return;
  PtD c0 = dst.ToDev(x, y), c2 = dst.ToDev((double)x + w, (double)y + h);
  U_RECTL bounds{gfx::ToLong(std::floor(std::min(c0.x, c2.x))), gfx::ToLong(std::floor(std::min(c0.y, c2.y))),
                 gfx::ToLong(std::ceil(std::max(c0.x, c2.x)) - 1), gfx::ToLong(std::ceil(std::max(c0.y, c2.y)) - 1)};
  int sw = 0, sh = 0;
  const Src* captured = src && src->surf ? src : nullptr;
  if (captured) CaptureSize(*captured, &sw, &sh);
  const uint32_t infoSize = captured ? 40 : 0;
  const uint32_t bitsSize = captured ? (uint32_t)sw * (uint32_t)sh * 4 : 0;
  bool mirrorX = src && ((src->w < 0) != (w < 0)), mirrorY = src && ((src->h < 0) != (h < 0));
  if (type == U_EMR_BITBLT) {
    U_EMRBITBLT r{};
    r.rclBounds = bounds;
    r.Dest = {x, y};
    r.cDest = {w, h};
    r.dwRop = ropOrExtra;
    r.Src = {0, 0};
    r.xformSrc = {1, 0, 0, 1, 0, 0};
    r.crBkColorSrc = {(uint8_t)(srcBk), (uint8_t)(srcBk >> 8), (uint8_t)(srcBk >> 16), 0};
    r.iUsageSrc = DIB_RGB_COLORS;
    if (captured) {
      r.offBmiSrc = sizeof(r);
      r.cbBmiSrc = infoSize;
      r.offBitsSrc = sizeof(r) + infoSize;
      r.cbBitsSrc = bitsSize;
    }
    PutBitmapRecord(dst, type, r, captured, sw, sh);
  } else {
    U_EMRSTRETCHBLT r{};  // same layout for STRETCHBLT, ALPHABLEND and TRANSPARENTBLT
    r.rclBounds = bounds;
    r.Dest = {x, y};
    r.cDest = {w, h};
    r.dwRop = ropOrExtra;
    r.Src = {mirrorX ? sw : 0, mirrorY ? sh : 0};
    r.xformSrc = {1, 0, 0, 1, 0, 0};
    r.crBkColorSrc = {(uint8_t)(srcBk), (uint8_t)(srcBk >> 8), (uint8_t)(srcBk >> 16), 0};
    r.iUsageSrc = DIB_RGB_COLORS;
    if (captured) {
      r.offBmiSrc = sizeof(r);
      r.cbBmiSrc = infoSize;
      r.offBitsSrc = sizeof(r) + infoSize;
      r.cbBitsSrc = bitsSize;
    }
    r.cSrc = {mirrorX ? -sw : sw, mirrorY ? -sh : sh};
    PutBitmapRecord(dst, type, r, captured, sw, sh);
  }
}

// The source of a blit on a device DC under a turned or sheared transform,
// which a device takes only as an upright rectangle: the engine resamples
// the source over the device box of the turned destination and narrows the
// clip to the pixels whose centres lie inside it, so that what the device
// draws is exactly the turned picture.
bool TurnedBlitOf(const DC& dc, int x, int y, int w, int h, const Src& s, bool withAlpha, RECT* dr,
                  gfx::SourceImage* image, Rgn* clip) {
  Mat m = dc.LogToDev(), inv;
  if (!m.Invert(&inv) || !m.Finite()) {
    SetError(ERROR_NOT_SUPPORTED);
    return false;
  }
  PtD c[4] = {dc.ToDev(x, y), dc.ToDev((double)x + w, y), dc.ToDev((double)x + w, (double)y + h),
              dc.ToDev(x, (double)y + h)};
  Path outline;
  outline.MoveTo(c[0]);
  for (int i = 1; i < 4; ++i) outline.LineTo(c[i]);
  outline.Close();
  double x0, y0, x1, y1;
  outline.Bounds(&x0, &y0, &x1, &y1);
  RECT box{gfx::ToLong(std::floor(x0)), gfx::ToLong(std::floor(y0)), gfx::ToLong(std::ceil(x1)),
           gfx::ToLong(std::ceil(y1))};
  box = gfx::IntersectRects(box, clip->Bounds());
  if (box.right <= box.left || box.bottom <= box.top) {
    *clip = Rgn{};
  } else {
    *clip = clip->Intersect(RgnFromPath(outline, ALTERNATE, box));
  }
  if (clip->Empty()) {
    *image = gfx::SourceImage{};
    return true;
  }
  RECT b = clip->Bounds();
  *dr = b;
  image->width = b.right - b.left;
  image->height = b.bottom - b.top;
  if ((int64_t)image->width * image->height > ((int64_t)1 << 26)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  size_t n = (size_t)image->width * image->height;
  // white where nothing of the source falls (transparent in a blend)
  image->pixels.assign(n, withAlpha ? 0x00FFFFFFu : 0xFFFFFFFFu);
  // the footprint of a device pixel on the source, along the source's axes
  double lenU = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y), lenV = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y);
  double du = lenU > 0 ? std::fabs(s.w) / lenU : 1, dv = lenV > 0 ? std::fabs(s.h) / lenV : 1;
  gfx::StretchCombine how = gfx::StretchCombineOf(s.stretchMode);
  for (int yy = 0; yy < image->height; ++yy)
    for (int xx = 0; xx < image->width; ++xx) {
      double lx, ly;
      inv.Apply(b.left + xx + 0.5, b.top + yy + 0.5, &lx, &ly);
      // pixels whose centres lie on the outline's far edges still take the
      // picture's last row or column
      double u = std::clamp((lx - x) / w, 0.0, std::nextafter(1.0, 0.0)),
             v = std::clamp((ly - y) / h, 0.0, std::nextafter(1.0, 0.0));
      uint32_t sp = 0xFFFFFF;
      uint8_t sa = 255;
      int got = gfx::StretchSample(how, s.x + u * s.w, s.y + v * s.h, du, dv, s.surf->width, s.surf->height,
                                   [&](LONG sx, LONG sy) { return FetchSource(s, sx, sy, &sa); }, &sp);
      if (got > 1) sa = 255;
      if (got) image->pixels[(size_t)yy * image->width + xx] = (sp & 0xFFFFFF) | (uint32_t)(withAlpha ? sa : 255) << 24;
    }
  return true;
}

// The source of a blit on a device DC as the device takes it: the source
// rectangle's pixels as drawn (after colour conversions; with their alpha
// when asked), turned so that they read left to right and top to bottom on
// the device (a mirrored destination or source flips them), the device
// rectangle, and the clip the device draws it in (the DC's, narrowed to a
// turned picture's pixels). An empty image: nothing of it is visible.
bool DeviceBlitOf(const DC& dc, int x, int y, int w, int h, const Src& s, bool withAlpha, RECT* dr,
                  gfx::SourceImage* image, Rgn* clip) {
  *clip = dc.EffectiveClip();
  if (s.w == 0 || s.h == 0 || !s.surf) {
    SetError(ERROR_NOT_SUPPORTED);
    return false;
  }
  if (!dc.LogToDev().IsAxisAligned()) {
    if (w == 0 || h == 0) {
      *image = gfx::SourceImage{};
      return true;
    }
    return TurnedBlitOf(dc, x, y, w, h, s, withAlpha, dr, image, clip);
  }
  PtD c0 = dc.ToDev(x, y), c2 = dc.ToDev((double)x + w, (double)y + h);
  LogRectToDevRect(dc, x, y, (double)x + w, (double)y + h, dr);
  if (dc.device && !dc.device->Shows(*dr, *clip)) {
    *image = gfx::SourceImage{};  // nothing of it shows: no picture to make
    return true;
  }
  bool flipX = (c2.x < c0.x) != (s.w < 0), flipY = (c2.y < c0.y) != (s.h < 0);
  const int64_t sx0 = gfx::FloorLong(std::min(s.x, s.x + s.w)), sy0 = gfx::FloorLong(std::min(s.y, s.y + s.h));
  image->width = std::max(1, gfx::RoundLong(std::fabs(s.w)));
  image->height = std::max(1, gfx::RoundLong(std::fabs(s.h)));
  if ((int64_t)image->width * image->height > ((int64_t)1 << 26)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  size_t n = (size_t)image->width * image->height;
  image->pixels.resize(n);  // every pixel read is written below
  if (gfx::GeneralBlitsOnly()) {
    for (int yy = 0; yy < image->height; ++yy)
      for (int xx = 0; xx < image->width; ++xx) {
        int px = (int)std::clamp<int64_t>(sx0 + (flipX ? image->width - 1 - xx : xx), 0, s.surf->width - 1);
        int py = (int)std::clamp<int64_t>(sy0 + (flipY ? image->height - 1 - yy : yy), 0, s.surf->height - 1);
        uint8_t a;
        uint32_t c = FetchSource(s, px, py, &a) & 0xFFFFFF;
        image->pixels[(size_t)yy * image->width + xx] = c | (uint32_t)(withAlpha ? a : 255) << 24;
      }
    return true;
  }
  // the source column of each image column, worked out once; each image
  // row read from its source row at once
  std::vector<int> cols((size_t)image->width);
  for (int xx = 0; xx < image->width; ++xx)
    cols[(size_t)xx] = (int)std::clamp<int64_t>(sx0 + (flipX ? image->width - 1 - xx : xx), 0, s.surf->width - 1);
  std::vector<uint8_t> rowAlpha(withAlpha ? (size_t)image->width : 0);
  // Only the rows a stretch onto the device's area (a band of the page)
  // reads: those under its rows, with as many again as a destination row's
  // footprint takes and a few more. The others are never read.
  int rowFrom = 0, rowTo = image->height;
  if (dc.device) {
    const RECT area = dc.device->Area(), d = gfx::NormalizeRect(*dr);
    const int64_t dh = std::max<int64_t>(1, (int64_t)d.bottom - d.top);
    const double scale = (double)image->height / (double)dh;
    const int64_t margin = (int64_t)std::ceil(scale) + 4;
    const int64_t top = std::max<int64_t>(area.top, d.top) - d.top, bottom = std::min<int64_t>(area.bottom, d.bottom) - d.top;
    rowFrom = (int)std::clamp<int64_t>((int64_t)std::floor((double)top * scale) - margin, 0, image->height);
    rowTo = (int)std::clamp<int64_t>((int64_t)std::ceil((double)bottom * scale) + margin, rowFrom, image->height);
  }
  for (int yy = rowFrom; yy < rowTo; ++yy) {
    int py = (int)std::clamp<int64_t>(sy0 + (flipY ? image->height - 1 - yy : yy), 0, s.surf->height - 1);
    uint32_t* out = image->pixels.data() + (size_t)yy * image->width;
    FetchRow(s, py, cols.data(), image->width, out, withAlpha ? rowAlpha.data() : nullptr);
    if (withAlpha)
      for (int xx = 0; xx < image->width; ++xx) out[xx] = (out[xx] & 0xFFFFFF) | (uint32_t)rowAlpha[(size_t)xx] << 24;
    else
      for (int xx = 0; xx < image->width; ++xx) out[xx] |= 0xFF000000u;
  }
  return true;
}

// Each pixel the raster operation of the source, the pattern and the
// destination.
void RopBlit(DC& dst, int x, int y, int w, int h, const Src& s, DWORD rop, const Paint& pat) {
  const bool usePat = RopUsesPattern(rop);
  BlitCore(
      dst, x, y, w, h, &s,
      [&](int px, int py, uint32_t sp, uint8_t, uint32_t dp, uint32_t* out) {
        uint32_t pp = 0;
        if (usePat && !pat.At(px, py, &pp)) pp = dp;
        *out = gfx::Rop3((uint8_t)(rop >> 16), pp, sp, dp);
        return true;
      },
      usePat || RopUsesDest(rop));
}

// A blit on a device DC: the source's pixels and the destination rectangle
// in device pixels go to the device.
bool BlitToDevice(DC& dc, int x, int y, int w, int h, const Src& s, DWORD rop) {
  RECT dr;
  gfx::SourceImage image;
  Rgn clip;
  if (!DeviceBlitOf(dc, x, y, w, h, s, false, &dr, &image, &clip)) return false;
  if (image.width == 0) return true;
  image.adjustment = dc.st.colorAdjustment;
  Paint pat = BrushPaint(dc, dc.st.brush);
  if (RopUsesPattern(rop) && pat.kind == Paint::Kind::None) pat = Paint::Solid(0);
  // a turned picture is resampled already: the device copies it as it is
  int mode = dc.LogToDev().IsAxisAligned() ? s.stretchMode : COLORONCOLOR;
  bool ok = dc.device->StretchBits(dr, image, (uint8_t)(rop >> 16), pat, mode, clip);
  if (!ok) SetError(ERROR_NOT_SUPPORTED);
  return ok;
}

BOOL StretchCommon(HDC hd, int x, int y, int w, int h, HDC hs, int xs, int ys, int ws, int hsrc, DWORD rop,
                   bool stretch) {
  auto dst = LookupDC(hd);
  if (!dst) return FALSE;
  bool useSrc = RopUsesSource(rop);
  std::shared_ptr<DC> src;
  if (useSrc) {
    src = LookupDC(hs);
    if (!src) return FALSE;
    if (!src->surface()) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (!useSrc) {
    // a pattern-only ROP is a PatBlt
    return PatBltWith(*dst, x, y, w, h, rop, dst->st.brush, true);
  }
  Src s = SourceFor(*dst, *src, xs, ys, stretch ? ws : w, stretch ? hsrc : h);
  if (!stretch) s.stretchMode = COLORONCOLOR;
  if (dst->rec) {
    if (RopUsesPattern(rop)) dst->rec->Select(dst->st.brush);
    RecordBlt(*dst, stretch ? U_EMR_STRETCHBLT : U_EMR_BITBLT, x, y, w, h, &s, rop, src->st.bkColor);
  }
  if (dst->device) return BlitToDevice(*dst, x, y, w, h, s, rop) ? TRUE : FALSE;
  Paint pat = BrushPaint(*dst, dst->st.brush);
  bool usePat = RopUsesPattern(rop);
  if (usePat && pat.kind == Paint::Kind::None) pat = Paint::Solid(0);
  // Copy the source first when source and destination share pixels.
  Surface copy;
  if (src->surface() == dst->surface()) {
    copy = *src->surface();
    if (!copy.storage.empty()) copy.bits = copy.storage.data();
    else {
      copy.storage.assign(src->surface()->bits, src->surface()->bits + (size_t)copy.stride * copy.height);
      copy.bits = copy.storage.data();
    }
    s.surf = &copy;
  }
  RopBlit(*dst, x, y, w, h, s, rop, pat);
  return TRUE;
}

}  // namespace

HBITMAP CreateBitmapFromPackedDib(const void* data, size_t size) {
  if (!data) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The old core header (12 bytes, 3-byte colours) becomes the info header.
  std::vector<uint8_t> converted;
  if (gfx::ExpandCoreDib(data, size, &converted)) {
    if (converted.empty()) {
      SetError(ERROR_INVALID_DATA);
      return nullptr;
    }
    data = converted.data();
    size = converted.size();
  }
  Surface view;
  size_t infoSize = DibInfoSize((const BITMAPINFO*)data, DIB_RGB_COLORS, size);
  if (!infoSize || !DibView((const BITMAPINFO*)data, size, (const uint8_t*)data + infoSize, size - infoSize,
                            DIB_RGB_COLORS, &view)) {
    SetError(ERROR_INVALID_DATA);
    return nullptr;
  }
  bool mono = view.bpp == 1 && view.palette.size() == 2 && view.palette[0] == 0 && view.palette[1] == 0xFFFFFF;
  auto b = NewDdb(view.width, view.height, mono);
  if (!b) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) b->surf->Put(x, y, view.Get(x, y));
  return (HBITMAP)RegisterObject(b);
}

}  // namespace cvx::gdi

using namespace cvx::gdi;

extern "C" {

// ------------------------------------------------------------ bitmaps
HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (w < 0 || h < 0 || planes != 1 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (w == 0 || h == 0) {
    w = h = 1;
    bpp = 1;
  }
  auto b = NewDdb(w, h, bpp == 1);
  if (!b) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bits) {
    // rows of the given depth, padded to 2 bytes
    size_t stride = (((size_t)w * bpp + 15) / 16) * 2;
    const uint8_t* p = (const uint8_t*)bits;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = p + stride * y;
      for (int x = 0; x < w; ++x) {
        uint32_t c = 0;
        switch (bpp) {
          case 1: c = (row[x / 8] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0; break;
          case 24: c = ((uint32_t)row[x * 3 + 2] << 16) | ((uint32_t)row[x * 3 + 1] << 8) | row[x * 3]; break;
          case 32: c = ((uint32_t)row[x * 4 + 2] << 16) | ((uint32_t)row[x * 4 + 1] << 8) | row[x * 4]; break;
          case 16: {
            uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
            c = (((v >> 10) & 31) * 255 / 31) << 16 | (((v >> 5) & 31) * 255 / 31) << 8 | ((v & 31) * 255 / 31);
            break;
          }
          default: {
            uint32_t i = bpp == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
            c = i * 0x010101u * (bpp == 8 ? 1 : 17);
          }
        }
        b->surf->Put(x, y, c);
      }
    }
  }
  return (HBITMAP)RegisterObject(b);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC h, int w, int hh) {
  auto dc = LookupDC(h);
  if (!dc) return nullptr;
  if (w < 0 || hh < 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (w == 0 || hh == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  Surface* s = dc->surface();
  bool mono = dc->dcKind == DCKind::Memory && s && s->bpp == 1 && !(dc->bitmap && dc->bitmap->dib);
  auto b = NewDdb(w, hh, mono);
  if (!b) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return (HBITMAP)RegisterObject(b);
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  size_t infoSize = DibInfoSize(info, usage, 1 << 16);
  if (!infoSize) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (section) {
    SetError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  BITMAPINFOHEADER h;
  memcpy(&h, info, sizeof(h));
  auto b = std::make_shared<BitmapObj>();
  b->dib = true;
  b->dibHeader = h;
  b->dibHeader.biSize = 40;
  b->surf = std::make_shared<Surface>();
  Surface& s = *b->surf;
  if (!s.Alloc(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount, h.biHeight < 0, 4)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Surface view;
  std::vector<uint8_t> dummy((size_t)s.stride * s.height);
  if (DibView(info, infoSize, dummy.data(), dummy.size(), usage, &view)) {
    s.palette = view.palette;
    if (s.bpp == 16 || s.bpp == 32) s.SetMasks(view.masks[0], view.masks[1], view.masks[2]);
  }
  if (bits) *bits = s.bits;
  return (HBITMAP)RegisterObject(b);
}

}  // extern "C"

namespace cvx::gdi {

HBITMAP DibSectionOver(const BITMAPINFO* info, size_t infoLimit, const void* bits, size_t bitsSize, UINT usage) {
  auto b = std::make_shared<BitmapObj>();
  b->surf = std::make_shared<Surface>();
  if (!DibView(info, infoLimit, bits, bitsSize, usage, b->surf.get())) return nullptr;
  b->dib = true;
  memcpy(&b->dibHeader, info, sizeof(BITMAPINFOHEADER));
  b->dibHeader.biSize = 40;
  return (HBITMAP)RegisterObject(b);
}

}  // namespace cvx::gdi

extern "C" {

int WINAPI SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  auto b = LookupAs<BitmapObj>((HGDIOBJ)hbm, Kind::Bitmap);
  if (!b || !bits || !info) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER h;
  memcpy(&h, info, sizeof(h));
  LONG rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (start >= (UINT)rows) return 0;
  lines = std::min<UINT>(lines, (UINT)rows - start);
  // The caller's buffer holds `lines` scan lines beginning at `start`.
  BITMAPINFOHEADER part = h;
  part.biHeight = h.biHeight < 0 ? -(LONG)lines : (LONG)lines;
  std::vector<uint8_t> info2(DibInfoSize(info, usage, 1 << 16));
  if (info2.empty()) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  memcpy(info2.data(), info, info2.size());
  memcpy(info2.data(), &part, sizeof(part));
  Surface view;
  if (!DibView((const BITMAPINFO*)info2.data(), info2.size(), bits, (size_t)DibStride(h.biWidth, h.biBitCount) * lines,
               usage, &view)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Surface& s = *b->surf;
  for (UINT i = 0; i < lines; ++i) {
    // scan line numbers count from the bottom for bottom-up DIBs
    int dibRow = h.biHeight < 0 ? (int)(start + i) : rows - 1 - (int)(start + i);
    int viewRow = h.biHeight < 0 ? (int)i : (int)lines - 1 - (int)i;
    if (dibRow < 0 || dibRow >= s.height) continue;
    for (int x = 0; x < std::min(view.width, s.width); ++x) s.Put(x, dibRow, view.Get(x, viewRow));
  }
  return (int)lines;
}

int WINAPI GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
  auto b = LookupAs<BitmapObj>((HGDIOBJ)hbm, Kind::Bitmap);
  if (!b || !info || info->bmiHeader.biSize < 40) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Surface& s = *b->surf;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits && h.biBitCount == 0) {
    h.biWidth = s.width;
    h.biHeight = b->dib && s.topDown ? -s.height : s.height;
    h.biPlanes = 1;
    h.biBitCount = (WORD)s.bpp;
    h.biCompression = BI_RGB;
    h.biSizeImage = DibStride(s.width, (WORD)s.bpp) * (DWORD)s.height;
    h.biClrUsed = 0;
    return s.height;
  }
  if (h.biWidth != s.width || (h.biHeight != s.height && h.biHeight != -s.height) || h.biPlanes != 1 ||
      (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
       h.biBitCount != 32) ||
      (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  h.biSizeImage = DibStride(h.biWidth, h.biBitCount) * (DWORD)s.height;
  // colour table
  std::vector<uint32_t> pal;
  if (h.biBitCount <= 8) {
    if (s.bpp == h.biBitCount && !s.palette.empty()) pal = s.palette;
    else if (h.biBitCount == 1) pal = {0x000000, 0xFFFFFF};
    else if (h.biBitCount == 4) {
      static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                       0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
      pal.assign(vga, vga + 16);
    } else {
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int bb = 0; bb < 6; ++bb) pal.push_back((uint32_t)(r * 51) << 16 | (uint32_t)(g * 51) << 8 | (uint32_t)(bb * 51));
      while (pal.size() < 256) {
        uint32_t v = (uint32_t)(pal.size() - 216) * 255 / 39;
        pal.push_back(v * 0x010101u);
      }
    }
    pal.resize((size_t)1 << h.biBitCount, 0);
    if (usage == DIB_RGB_COLORS)
      for (size_t i = 0; i < pal.size(); ++i)
        info->bmiColors[i] = {(BYTE)pal[i], (BYTE)(pal[i] >> 8), (BYTE)(pal[i] >> 16), 0};
    h.biClrUsed = 0;
  } else if (h.biCompression == BI_BITFIELDS) {
    DWORD* m = (DWORD*)info->bmiColors;
    if (h.biBitCount == 16) {
      m[0] = 0xF800;
      m[1] = 0x07E0;
      m[2] = 0x001F;
    } else {
      m[0] = 0xFF0000;
      m[1] = 0xFF00;
      m[2] = 0xFF;
    }
  }
  if (!bits) return s.height;
  if (start >= (UINT)s.height) return 0;
  lines = std::min<UINT>(lines, (UINT)s.height - start);
  Surface out;
  out.width = s.width;
  out.height = (int)lines;
  out.bpp = h.biBitCount;
  out.stride = (int)DibStride(s.width, h.biBitCount);
  out.topDown = h.biHeight < 0;
  out.bits = (uint8_t*)bits;
  out.palette = pal;
  if (h.biBitCount == 16) {
    if (h.biCompression == BI_BITFIELDS) out.SetMasks(0xF800, 0x07E0, 0x001F);
    else out.SetMasks(0x7C00, 0x03E0, 0x001F);
  }
  if (h.biBitCount == 32) out.SetMasks(0xFF0000, 0xFF00, 0xFF);
  for (UINT i = 0; i < lines; ++i) {
    int srcRow = h.biHeight < 0 ? (int)(start + i) : s.height - 1 - (int)(start + i);
    int outRow = h.biHeight < 0 ? (int)i : (int)lines - 1 - (int)i;
    for (int x = 0; x < s.width; ++x) out.Put(x, outRow, s.Get(x, srcRow));
    if (h.biBitCount == 32)
      for (int x = 0; x < s.width; ++x) out.Row(outRow)[x * 4 + 3] = s.Alpha(x, srcRow) == 255 && s.bpp != 32 ? 0 : s.Alpha(x, srcRow);
  }
  return (int)lines;
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
  if (!header) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP bmp = CreateBitmap(w, h, 1, header->biBitCount == 1 ? 1 : 32, nullptr);
  if (!bmp) return nullptr;
  if ((init & CBM_INIT) && bits && info) {
    if (!SetDIBits(hdc, bmp, 0, (UINT)h, bits, info, usage)) {
      DeleteObject(bmp);
      return nullptr;
    }
  }
  return bmp;
}

UINT WINAPI GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD* colors) {
  auto dc = LookupDC(h);
  if (!dc || !dc->bitmap || !dc->bitmap->dib || !colors) return 0;
  auto& pal = dc->bitmap->surf->palette;
  UINT n = 0;
  for (UINT i = start; i < pal.size() && n < count; ++i, ++n)
    colors[n] = {(BYTE)pal[i], (BYTE)(pal[i] >> 8), (BYTE)(pal[i] >> 16), 0};
  return n;
}

UINT WINAPI SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD* colors) {
  auto dc = LookupDC(h);
  if (!dc || !dc->bitmap || !dc->bitmap->dib || !colors) return 0;
  auto& pal = dc->bitmap->surf->palette;
  UINT n = 0;
  for (UINT i = start; i < pal.size() && n < count; ++i, ++n)
    pal[i] = ((uint32_t)colors[n].rgbRed << 16) | ((uint32_t)colors[n].rgbGreen << 8) | colors[n].rgbBlue;
  return n;
}

// ------------------------------------------------------------ transfers
BOOL WINAPI BitBlt(HDC d, int x, int y, int w, int h, HDC s, int xs, int ys, DWORD rop) {
  return StretchCommon(d, x, y, w, h, s, xs, ys, w, h, rop, false);
}

BOOL WINAPI StretchBlt(HDC d, int x, int y, int w, int h, HDC s, int xs, int ys, int ws, int hs, DWORD rop) {
  return StretchCommon(d, x, y, w, h, s, xs, ys, ws, hs, rop, true);
}

int WINAPI StretchDIBits(HDC hd, int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto dc = LookupDC(hd);
  if (!dc) return 0;
  if (!info) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool useSrc = RopUsesSource(rop);
  Surface view;
  size_t infoSize = DibInfoSize(info, usage, 1 << 16);
  BITMAPINFOHEADER bh{};
  if (infoSize) memcpy(&bh, info, sizeof(bh));
  if (useSrc && (!infoSize || !DibView(info, infoSize, bits, DibImageSize(bh), usage, &view))) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->rec) {
    U_EMRSTRETCHDIBITS r{};
    PtD c0 = dc->ToDev(x, y), c2 = dc->ToDev((double)x + w, (double)y + h);
    r.rclBounds = {gfx::ToLong(std::floor(std::min(c0.x, c2.x))), gfx::ToLong(std::floor(std::min(c0.y, c2.y))),
                   gfx::ToLong(std::ceil(std::max(c0.x, c2.x)) - 1), gfx::ToLong(std::ceil(std::max(c0.y, c2.y)) - 1)};
    r.Dest = {x, y};
    r.Src = {xs, ys};
    r.cSrc = {ws, hs};
    r.iUsageSrc = usage;
    r.dwRop = rop;
    r.cDest = {w, h};
    const size_t fixed = sizeof(r) - 8, image = useSrc ? DibImageSize(bh) : 0;
    if (useSrc) {
      r.offBmiSrc = sizeof(r);
      r.cbBmiSrc = (uint32_t)infoSize;
      r.offBitsSrc = (uint32_t)(sizeof(r) + infoSize);
      r.cbBitsSrc = (uint32_t)image;
    }
    // the header and the caller's bits copied once, into the page
    uint8_t* body = dc->rec->Append(U_EMR_STRETCHDIBITS, fixed + (useSrc ? infoSize + image : 0));
    memcpy(body, (const uint8_t*)&r + 8, fixed);
    if (useSrc) {
      memcpy(body + fixed, info, infoSize);
      memcpy(body + fixed + infoSize, bits, image);
    }
  }
  if (!useSrc) {
    PatBltWith(*dc, x, y, w, h, rop, dc->st.brush, false);
    return h < 0 ? -h : h;
  }
  Src s;
  s.surf = &view;
  // The source rectangle counts rows from the bottom in bottom-up DIBs.
  int top = view.topDown ? ys : view.height - ys - hs;
  s.x = xs;
  s.y = top;
  s.w = ws;
  s.h = hs;
  if (hs < 0 && !view.topDown) {
    s.y = view.height - ys;
  }
  s.stretchMode = dc->st.stretchMode;
  if (dc->device) return BlitToDevice(*dc, x, y, w, h, s, rop) ? (h < 0 ? -h : h) : 0;
  Paint pat = BrushPaint(*dc, dc->st.brush);
  RopBlit(*dc, x, y, w, h, s, rop, pat);
  return h < 0 ? -h : h;
}

int WINAPI SetDIBitsToDevice(HDC hd, int x, int y, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT lines,
                             const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!info) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER bh;
  memcpy(&bh, info, sizeof(bh));
  // the lines given, as far as the bitmap has them
  uint64_t height = bh.biHeight < 0 ? -(int64_t)bh.biHeight : bh.biHeight;
  if (startScan >= height || !lines) return 0;
  lines = (UINT)std::min<uint64_t>(lines, height - startScan);
  if (startScan != 0 || lines < height) {
    // band by band: only the lines given, as a DIB of their own
    std::vector<uint8_t> info2(DibInfoSize(info, usage, 1 << 16));
    if (info2.empty()) {
      SetError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    memcpy(info2.data(), info, info2.size());
    BITMAPINFOHEADER part = bh;
    part.biHeight = bh.biHeight < 0 ? -(LONG)lines : (LONG)lines;
    memcpy(info2.data(), &part, sizeof(part));
    int ys2 = ys - (int)startScan;
    int r = StretchDIBits(hd, x, y, (int)w, (int)h, xs, ys2, (int)w, (int)h, bits, (const BITMAPINFO*)info2.data(),
                          usage, SRCCOPY);
    return r ? (int)lines : 0;
  }
  int r = StretchDIBits(hd, x, y, (int)w, (int)h, xs, ys, (int)w, (int)h, bits, info, usage, SRCCOPY);
  return r ? (int)lines : 0;
}

BOOL WINAPI TransparentBlt(HDC hd, int x, int y, int w, int h, HDC hs, int xs, int ys, int ws, int hsrc,
                           UINT transparent) {
  auto dst = LookupDC(hd);
  auto src = LookupDC(hs);
  if (!dst || !src) return FALSE;
  if (w < 0 || h < 0 || ws < 0 || hsrc < 0 || !src->surface()) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Src s = SourceFor(*dst, *src, xs, ys, ws, hsrc);
  s.stretchMode = COLORONCOLOR;
  uint32_t key = RgbFromColorref(transparent);
  if (dst->rec) RecordBlt(*dst, U_EMR_TRANSPARENTBLT, x, y, w, h, &s, transparent & 0xFFFFFF, src->st.bkColor);
  if (dst->device) {
    RECT dr;
    gfx::SourceImage image;
    Rgn clip;
    if (!DeviceBlitOf(*dst, x, y, w, h, s, false, &dr, &image, &clip)) return FALSE;
    if (image.width == 0 || dst->device->TransparentBits(dr, image, key, clip)) return TRUE;
    SetError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  BlitCore(
      *dst, x, y, w, h, &s,
      [&](int, int, uint32_t sp, uint8_t, uint32_t, uint32_t* out) {
        if (sp == key) return false;
        *out = sp;
        return true;
      },
      false);
  return TRUE;
}

BOOL WINAPI AlphaBlend(HDC hd, int x, int y, int w, int h, HDC hs, int xs, int ys, int ws, int hsrc,
                       BLENDFUNCTION bf) {
  auto dst = LookupDC(hd);
  auto src = LookupDC(hs);
  if (!dst || !src) return FALSE;
  Surface* ss = src->surface();
  if (w < 0 || h < 0 || ws < 0 || hsrc < 0 || !ss || bf.BlendOp != AC_SRC_OVER) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PtD a = src->ToDev(xs, ys), b = src->ToDev(xs + ws, ys + hsrc);
  if (std::min(a.x, b.x) < 0 || std::min(a.y, b.y) < 0 || std::max(a.x, b.x) > ss->width ||
      std::max(a.y, b.y) > ss->height) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Src s = SourceFor(*dst, *src, xs, ys, ws, hsrc);
  s.stretchMode = COLORONCOLOR;
  if (dst->rec) {
    DWORD packed;
    memcpy(&packed, &bf, 4);
    RecordBlt(*dst, U_EMR_ALPHABLEND, x, y, w, h, &s, packed, src->st.bkColor);
  }
  bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) && ss->bpp == 32;
  if (dst->device) {
    RECT dr;
    gfx::SourceImage image;
    Rgn clip;
    if (!DeviceBlitOf(*dst, x, y, w, h, s, perPixel, &dr, &image, &clip)) return FALSE;
    if (image.width == 0) return TRUE;
    BLENDFUNCTION sent = bf;
    if (!perPixel) sent.AlphaFormat = 0;
    if (dst->device->AlphaBits(dr, image, sent, clip)) return TRUE;
    SetError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  uint32_t sca = bf.SourceConstantAlpha;
  BlitCore(*dst, x, y, w, h, &s, [&](int, int, uint32_t sp, uint8_t sa, uint32_t dp, uint32_t* out) {
    uint32_t r = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      uint32_t sc = (sp >> sh) & 0xFF, dc = (dp >> sh) & 0xFF, v;
      if (perPixel) {
        // premultiplied source: dst = src * sca + dst * (1 - srcAlpha * sca)
        uint32_t ea = (sa * sca + 127) / 255;
        v = (sc * sca + 127) / 255 + (dc * (255 - ea) + 127) / 255;
      } else {
        v = (sc * sca + dc * (255 - sca) + 127) / 255;
      }
      r |= std::min<uint32_t>(v, 255) << sh;
    }
    *out = r;
    return true;
  });
  return TRUE;
}

BOOL WINAPI GradientFill(HDC hd, const TRIVERTEX* v, ULONG nv, const void* mesh, ULONG nm, ULONG mode) {
  auto dc = LookupDC(hd);
  if (!dc) return FALSE;
  if (!v || !mesh || mode > GRADIENT_FILL_TRIANGLE) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->rec) {
    // EMR_GRADIENTFILL: bounds, nVer, nTri, ulMode, vertices, mesh
    std::vector<uint8_t> body(16 + 12);
    U_RECTL bounds{0, 0, -1, -1};
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (ULONG i = 0; i < nv; ++i) {
      PtD p = dc->ToDev(v[i].x, v[i].y);
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    if (nv) bounds = {gfx::ToLong(x0), gfx::ToLong(y0), gfx::SubLong(gfx::ToLong(x1), 1), gfx::SubLong(gfx::ToLong(y1), 1)};
    uint32_t nums[3] = {(uint32_t)nv, (uint32_t)nm, (uint32_t)mode};
    memcpy(body.data(), &bounds, 16);
    memcpy(body.data() + 16, nums, 12);
    body.insert(body.end(), (const uint8_t*)v, (const uint8_t*)v + nv * sizeof(TRIVERTEX));
    size_t meshBytes = nm * (mode == GRADIENT_FILL_TRIANGLE ? sizeof(GRADIENT_TRIANGLE) : sizeof(GRADIENT_RECT));
    body.insert(body.end(), (const uint8_t*)mesh, (const uint8_t*)mesh + meshBytes);
    dc->rec->Add(U_EMR_GRADIENTFILL, body.data(), body.size());
  }
  // every index first: a bad mesh draws nothing
  for (ULONG i = 0; i < nm; ++i) {
    bool ok = mode == GRADIENT_FILL_TRIANGLE
                  ? ((const GRADIENT_TRIANGLE*)mesh)[i].Vertex1 < nv && ((const GRADIENT_TRIANGLE*)mesh)[i].Vertex2 < nv &&
                        ((const GRADIENT_TRIANGLE*)mesh)[i].Vertex3 < nv
                  : ((const GRADIENT_RECT*)mesh)[i].UpperLeft < nv && ((const GRADIENT_RECT*)mesh)[i].LowerRight < nv;
    if (!ok) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  // The mesh in device pixels. A rectangle that the transform turns or
  // shears becomes two triangles whose corners carry the colours the
  // rectangle's linear shading gives them: the same shading, on any device.
  std::vector<TRIVERTEX> onDevice;
  std::vector<GRADIENT_TRIANGLE> triangles;
  const void* deviceMesh = mesh;
  ULONG deviceMode = mode, deviceCount = nm;
  auto place = [&](TRIVERTEX t) {
    PtD p = dc->ToDev(t.x, t.y);
    t.x = gfx::RoundLong(p.x);
    t.y = gfx::RoundLong(p.y);
    onDevice.push_back(t);
    return (ULONG)onDevice.size() - 1;
  };
  if (mode != GRADIENT_FILL_TRIANGLE && !dc->LogToDev().IsAxisAligned()) {
    for (ULONG i = 0; i < nm; ++i) {
      const auto& r = ((const GRADIENT_RECT*)mesh)[i];
      TRIVERTEX a = v[r.UpperLeft], b = v[r.LowerRight];
      bool horiz = mode == GRADIENT_FILL_RECT_H;
      // the other two corners: across takes the colour of its column, down of its row
      TRIVERTEX c1 = horiz ? b : a, c2 = horiz ? a : b;
      c1.x = b.x, c1.y = a.y;
      c2.x = a.x, c2.y = b.y;
      ULONG ia = place(a), ic1 = place(c1), ib = place(b), ic2 = place(c2);
      triangles.push_back({ia, ic1, ib});
      triangles.push_back({ia, ib, ic2});
    }
    deviceMesh = triangles.data();
    deviceMode = GRADIENT_FILL_TRIANGLE;
    deviceCount = (ULONG)triangles.size();
  } else {
    for (ULONG i = 0; i < nv; ++i) place(v[i]);
  }
  if (dc->device) {
    if (dc->device->Gradient(onDevice, deviceMesh, deviceCount, deviceMode, dc->EffectiveClip())) return TRUE;
    SetError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Surface* surface = dc->surface();
  LONG x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  gfx::ShadeGradient(onDevice.data(), (ULONG)onDevice.size(), deviceMesh, deviceCount, deviceMode,
                     dc->EffectiveClip(), [&](LONG px, LONG py, uint32_t rgb) {
                       if (surface) surface->Put(px, py, rgb);
                       x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
                     });
  if (x0 <= x1) AccumulateBounds(*dc, x0, y0, x1, y1);
  return TRUE;
}

}  // extern "C"
