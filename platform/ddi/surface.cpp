// Engine surfaces, palettes, colour translation, devices and the object
// registry.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/objecttable.h"
#include "platform/ddi/engine.h"
#include "platform/ddi/rendercore_internal.h"
#include "platform/spooler/winspool.h"

namespace cvx::ddi {

// ------------------------------------------------------------ object registry
namespace {

struct Entry {
  uint32_t kind = 0;
  void* impl = nullptr;
};

// The live objects by address. Every drawing call makes and drops a brush, a
// clip, a path or a string and looks them up again.
base::ObjectTable<Entry>& Registry() {
  static auto* r = new base::ObjectTable<Entry>;
  return *r;
}

}  // namespace

void TrackObject(const void* obj, uint32_t kind, void* impl) { Registry().Put((uintptr_t)obj, Entry{kind, impl}); }

void UntrackObject(const void* obj) { Registry().Take((uintptr_t)obj); }

void* TrackedObject(const void* obj, uint32_t kind) {
  if (!obj) return nullptr;
  const Entry e = Registry().Find((uintptr_t)obj);
  return e.kind == kind ? e.impl : nullptr;
}

SurfaceImpl::SurfaceImpl() { TrackObject(&so, kSurfaceMagic, this); }
SurfaceImpl::~SurfaceImpl() { UntrackObject(&so); }
XlateImpl::XlateImpl() { TrackObject(&xo, kXlateMagic, this); }
XlateImpl::~XlateImpl() { UntrackObject(&xo); }

SurfaceImpl* SurfaceOf(SURFOBJ* pso) { return static_cast<SurfaceImpl*>(TrackedObject(pso, kSurfaceMagic)); }
XlateImpl* XlateOf(XLATEOBJ* pxlo) { return static_cast<XlateImpl*>(TrackedObject(pxlo, kXlateMagic)); }

// ------------------------------------------------------------ palettes
namespace {

}  // namespace

uint32_t PaletteDesc::ToColor(ULONG v) const {
  switch (mode) {
    case PAL_RGB: return v & 0xFFFFFF;
    case PAL_BGR: return SwapRB(v & 0xFFFFFF);
    case PAL_BITFIELDS:
      return gfx::ChannelOf(v, masks[0]) | gfx::ChannelOf(v, masks[1]) << 8 | gfx::ChannelOf(v, masks[2]) << 16;
    case PAL_INDEXED: return v < colors.size() ? colors[v] & 0xFFFFFF : 0;
  }
  return v & 0xFFFFFF;
}

ULONG PaletteDesc::FromColor(uint32_t c) const {
  c &= 0xFFFFFF;
  switch (mode) {
    case PAL_RGB: return c;
    case PAL_BGR: return SwapRB(c);
    case PAL_BITFIELDS:
      return gfx::PackChannel(c & 0xFF, masks[0]) | gfx::PackChannel((c >> 8) & 0xFF, masks[1]) |
             gfx::PackChannel(c >> 16, masks[2]);
    case PAL_INDEXED: return gfx::NearestEntry(colors.data(), colors.size(), c & 0xFFFFFF);
  }
  return c;
}

bool PaletteDesc::operator==(const PaletteDesc& o) const {
  if (mode != o.mode) return false;
  if (mode == PAL_INDEXED) return colors == o.colors;
  if (mode == PAL_BITFIELDS) return memcmp(masks, o.masks, sizeof masks) == 0;
  return true;
}

int BitsPerPixel(ULONG f) {
  switch (f) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
  }
  return 0;
}

PaletteDesc DefaultPalette(ULONG f) {
  PaletteDesc p;
  switch (f) {
    case BMF_1BPP:
      p.mode = PAL_INDEXED;
      p.colors = {0x000000, 0xFFFFFF};
      break;
    case BMF_4BPP:
      p.mode = PAL_INDEXED;
      p.colors = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                  0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
      break;
    case BMF_8BPP:
      p.mode = PAL_INDEXED;
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = ((i >> 5) & 7) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
        p.colors.push_back(r | g << 8 | b << 16);
      }
      break;
    case BMF_16BPP:
      p.mode = PAL_BITFIELDS;
      p.masks[0] = 0x7C00;
      p.masks[1] = 0x03E0;
      p.masks[2] = 0x001F;
      break;
    default: p.mode = PAL_BGR;
  }
  return p;
}

namespace {
std::mutex& PalMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<uintptr_t, PaletteDesc>& Palettes() {
  static auto* p = new std::map<uintptr_t, PaletteDesc>;
  return *p;
}
}  // namespace

bool LookupPalette(HPALETTE hpal, PaletteDesc* out) {
  std::lock_guard<std::mutex> lock(PalMu());
  auto it = Palettes().find((uintptr_t)hpal);
  if (it == Palettes().end()) return false;
  *out = it->second;
  return true;
}

const PaletteDesc& SurfacePalette(SURFOBJ* pso) {
  static const PaletteDesc* defaults = [] {
    auto* d = new PaletteDesc[7];
    for (ULONG f = 1; f <= 6; ++f) d[f] = DefaultPalette(f);
    return d;
  }();
  SurfaceImpl* s = SurfaceOf(pso);
  if (s && s->hasPalette) return s->palette;
  ULONG f = pso && pso->iBitmapFormat >= 1 && pso->iBitmapFormat <= 6 ? pso->iBitmapFormat : BMF_24BPP;
  return defaults[f];
}

// ------------------------------------------------------------ devices
namespace {
std::mutex& DevMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<uintptr_t, std::unique_ptr<EngineDevice>>& Devices() {
  static auto* d = new std::map<uintptr_t, std::unique_ptr<EngineDevice>>;
  return *d;
}
}  // namespace

HDEV RegisterDevice(const EngineDevice& dev) {
  std::lock_guard<std::mutex> lock(DevMu());
  static uintptr_t next = 0x7D000;
  uintptr_t id = (next += 16);
  Devices()[id] = std::make_unique<EngineDevice>(dev);
  return (HDEV)id;
}

void UnregisterDevice(HDEV hdev) {
  std::lock_guard<std::mutex> lock(DevMu());
  Devices().erase((uintptr_t)hdev);
}

EngineDevice* DeviceOf(HDEV hdev) {
  std::lock_guard<std::mutex> lock(DevMu());
  auto it = Devices().find((uintptr_t)hdev);
  return it == Devices().end() ? nullptr : it->second.get();
}

// ------------------------------------------------------------ surfaces
namespace {
std::mutex& SurfMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<uintptr_t, std::unique_ptr<SurfaceImpl>>& Surfaces() {
  static auto* s = new std::map<uintptr_t, std::unique_ptr<SurfaceImpl>>;
  return *s;
}
std::atomic<ULONG> g_uniq{1};

HSURF AddSurface(std::unique_ptr<SurfaceImpl> s) {
  std::lock_guard<std::mutex> lock(SurfMu());
  static uintptr_t next = 0x5F000;
  uintptr_t id = (next += 8);
  s->so.hsurf = (HSURF)id;
  s->so.iUniq = g_uniq++;
  Surfaces()[id] = std::move(s);
  return (HSURF)id;
}

SurfaceImpl* FindSurface(HSURF h) {
  auto it = Surfaces().find((uintptr_t)h);
  return it == Surfaces().end() ? nullptr : it->second.get();
}
}  // namespace

namespace {
// A surface with no pixel memory of its own (`type` says who draws it); null
// and ERROR_INVALID_PARAMETER for an empty size or an unknown format.
std::unique_ptr<SurfaceImpl> SurfaceWithoutMemory(SIZEL size, ULONG format, ULONG type) {
  if (size.cx <= 0 || size.cy <= 0 || !BitsPerPixel(format)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_unique<SurfaceImpl>();
  s->so.sizlBitmap = size;
  s->so.iBitmapFormat = format;
  s->so.iType = type;
  return s;
}
}  // namespace

HSURF MakeDrawnSurface(SIZEL size, ULONG format) {
  auto s = SurfaceWithoutMemory(size, format, STYPE_DEVBITMAP);
  if (!s) return nullptr;
  s->so.fjBitmap = BMF_TOPDOWN;
  return AddSurface(std::move(s));
}

// ------------------------------------------------------------ pixels
void PixelTarget::FillIndex(LONG y, LONG x0, LONG x1, ULONG v) {
  if (x1 <= x0) return;
  uint8_t* row = scan0 + (ptrdiff_t)(y - originY) * delta;
  const LONG a = x0 - originX;
  const size_t n = (size_t)(x1 - x0);
  const int bytes = format.bpp / 8;
  if (format.bpp == 8 || format.bpp == 16 || format.bpp == 24 || format.bpp == 32) {
    uint8_t px[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    uint8_t* p = row + (size_t)a * bytes;
    const size_t total = n * (size_t)bytes;
    if (std::all_of(px + 1, px + bytes, [&](uint8_t b) { return b == px[0]; })) {
      std::memset(p, px[0], total);
    } else {
      // a few pixels one by one (a short run is most of a polygon's rows),
      // then the filled part copied onto the rest, doubling
      const size_t first = std::min<size_t>(n, bytes == 3 ? 64 : 16);
      size_t i = 0;
      if (bytes == 3 && first >= 8) {
        // eight pixels (24 bytes) as three words, the last eight ending at
        // the last pixel (over some of the eight before them)
        const uint64_t c = (uint64_t)px[0] | (uint64_t)px[1] << 8 | (uint64_t)px[2] << 16;
        auto word = [](uint64_t x) { return x | x << 24 | x << 48; };
        uint8_t eight[24];
        if constexpr (std::endian::native == std::endian::little) {
          // the words start at the pixel's first, third and second byte
          const uint64_t q[3] = {word(c), word(c >> 16 | (c & 0xFFFF) << 8), word(c >> 8 | (c & 0xFF) << 16)};
          std::memcpy(eight, q, 24);
        } else {
          for (int k = 0; k < 24; k += 3) std::memcpy(eight + k, px, 3);
        }
        for (; i + 8 <= first; i += 8) std::memcpy(p + i * 3, eight, 24);
        if (i < first) std::memcpy(p + (first - 8) * 3, eight, 24);
        i = first;
      } else if (bytes == 3) {
        // four bytes a pixel, each store's last byte overwritten by the next
        const uint32_t four = (uint32_t)px[0] | (uint32_t)px[1] << 8 | (uint32_t)px[2] << 16 | (uint32_t)px[0] << 24;
        for (; i + 1 < first; ++i) std::memcpy(p + i * 3, &four, 4);
      }
      for (; i < first; ++i)
        for (int b = 0; b < bytes; ++b) p[i * (size_t)bytes + (size_t)b] = px[b];
      for (size_t done = first * (size_t)bytes; done < total;) {
        size_t chunk = std::min(done, total - done);
        std::memcpy(p + done, p, chunk);
        done += chunk;
      }
    }
  } else {
    for (LONG x = x0; x < x1; ++x) gfx::WritePixelValue(row, x - originX, format.bpp, v);
  }
  if (touched) touched->MarkRun(y, x0, x1);
}

void TouchMask::MarkRun(LONG y, LONG x0, LONG x1) {
  if (x1 <= x0) return;
  any = true;
  uint8_t* row = bits + (ptrdiff_t)(y - originY) * stride;
  const LONG a = x0 - originX, b = x1 - originX;
  // the bits of the first byte from a's on, those of the last up to b - 1's,
  // and the whole bytes between them
  const LONG first = a >> 3, last = (b - 1) >> 3;
  const uint8_t head = (uint8_t)(0xFFu >> (a & 7)), tail = (uint8_t)(0xFF00u >> (((b - 1) & 7) + 1));
  if (first == last) {
    row[first] &= (uint8_t) ~(head & tail);
    return;
  }
  row[first] &= (uint8_t)~head;
  if (last > first + 1) std::memset(row + first + 1, 0, (size_t)(last - first - 1));
  row[last] &= (uint8_t)~tail;
}

gfx::PixelFormat FormatOf(int bpp, const PaletteDesc& pal) {
  gfx::PixelFormat f;
  f.bpp = bpp;
  switch (pal.mode) {
    case PAL_INDEXED:
      f.palette.reserve(pal.colors.size());
      for (uint32_t c : pal.colors) f.palette.push_back(SwapRB(c & 0xFFFFFF));
      break;
    case PAL_RGB: f.SetMasks(0x0000FF, 0x00FF00, 0xFF0000); break;
    case PAL_BITFIELDS: f.SetMasks(pal.masks[0], pal.masks[1], pal.masks[2]); break;
    default: f.SetMasks(0xFF0000, 0x00FF00, 0x0000FF); break;
  }
  return f;
}

bool TargetOf(SURFOBJ* pso, PixelTarget* t) {
  if (!pso || !pso->pvScan0 || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return false;
  int bpp = BitsPerPixel(pso->iBitmapFormat);
  if (!bpp) return false;
  t->scan0 = static_cast<uint8_t*>(pso->pvScan0);
  t->delta = pso->lDelta;
  t->pal = SurfacePalette(pso);
  t->format = FormatOf(bpp, t->pal);
  t->originX = t->originY = 0;
  t->width = pso->sizlBitmap.cx;
  t->height = pso->sizlBitmap.cy;
  t->touched = nullptr;
  return true;
}

ULONG ReadPixel(SURFOBJ* pso, LONG x, LONG y) {
  PixelTarget t;
  if (!TargetOf(pso, &t) || x < 0 || y < 0 || x >= t.width || y >= t.height) return 0;
  return t.GetIndex(x, y);
}

ROP4 MixToRop4(MIX mix) {
  ULONG fg = mix & 0xFF, bg = (mix >> 8) & 0xFF;
  if (!bg) bg = fg;
  return (ROP4)gfx::Rop3OfRop2((int)fg) | (ROP4)gfx::Rop3OfRop2((int)bg) << 8;
}

// ------------------------------------------------------------ colour translation
std::unique_ptr<XlateImpl> MakeXlate(const PaletteDesc& src, const PaletteDesc& dst) {
  auto x = std::make_unique<XlateImpl>();
  x->src = src;
  x->dst = dst;
  x->xo.iUniq = g_uniq++;
  x->xo.iSrcType = (USHORT)src.mode;
  x->xo.iDstType = (USHORT)dst.mode;
  if (src.mode == PAL_INDEXED) {
    for (uint32_t c : src.colors) x->table.push_back(dst.FromColor(c));
    x->xo.flXlate = XO_TABLE;
    x->xo.cEntries = (ULONG)x->table.size();
    x->xo.pulXlate = x->table.data();
  } else if (src == dst) {
    x->xo.flXlate = XO_TRIVIAL;
  } else {
    x->xo.flXlate = 0;
  }
  return x;
}

namespace {

// A colour index through a translation whose record (NULL: a caller's own
// XLATEOBJ) is already known.
ULONG XlateIndex(XLATEOBJ* pxlo, const XlateImpl* x, ULONG iColor) {
  if (!pxlo) return iColor;
  if (!x) {
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
    return iColor;
  }
  if (pxlo->flXlate & XO_TABLE) return iColor < x->table.size() ? x->table[iColor] : 0;
  if (pxlo->flXlate & XO_TRIVIAL) return iColor;
  return x->dst.FromColor(x->src.ToColor(iColor));
}

}  // namespace

SourceColors::SourceColors(XLATEOBJ* pxlo, const PaletteDesc& srcPal, const PaletteDesc& dstPal)
    : pxlo_(pxlo), xlate_(pxlo ? XlateOf(pxlo) : nullptr), src_(srcPal), dst_(dstPal) {}

uint32_t SourceColors::Look(ULONG v) const {
  if (pxlo_) return dst_.ToColor(XlateIndex(pxlo_, xlate_, v));
  return src_.ToColor(v);
}

}  // namespace cvx::ddi

using namespace cvx::ddi;

extern "C" {

// ------------------------------------------------------------ memory and errors
PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG) {
  if (cj == 0) return nullptr;
  return (fl & FL_ZERO_MEMORY) ? calloc(1, cj) : malloc(cj);
}
VOID EngFreeMem(PVOID pv) { free(pv); }
VOID EngSetLastError(ULONG e) { SetLastError(e); }
ULONG EngGetLastError() { return GetLastError(); }

// ------------------------------------------------------------ palettes
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue) {
  PaletteDesc p;
  p.mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (!cColors || cColors > 65536 || !pulColors) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      p.colors.assign(pulColors, pulColors + cColors);
      for (auto& c : p.colors) c &= 0xFFFFFF;
      break;
    case PAL_BITFIELDS:
      if (!flRed || !flGreen || !flBlue) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      p.masks[0] = flRed;
      p.masks[1] = flGreen;
      p.masks[2] = flBlue;
      break;
    case PAL_RGB:
    case PAL_BGR: break;
    default: SetError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  std::lock_guard<std::mutex> lock(PalMu());
  static uintptr_t next = 0x6A000;
  uintptr_t id = (next += 8);
  Palettes()[id] = std::move(p);
  return (HPALETTE)id;
}

BOOL EngDeletePalette(HPALETTE hpal) {
  std::lock_guard<std::mutex> lock(PalMu());
  if (!Palettes().erase((uintptr_t)hpal)) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// ------------------------------------------------------------ surfaces
namespace {

// Pixel memory of large bitmaps (a page-sized band is a hundred megabytes at
// 600 dpi). Such blocks are mappings of their own: they come zeroed from the
// system and are not written here, so they cost no page faults until drawn
// on, and they start on a 2 MB boundary with their whole 2 MB pieces asked to
// be backed by huge pages. A band is written whole when it is made white, so
// each such piece then costs one fault where it cost 512 (some 600 faults a
// raster job for a band of 6 MB). The last piece is made a whole huge page
// too when it is nearly full (a band's is), the block then holding at most
// 1/8 of 2 MB more. The last large block freed is kept for the next bitmap
// of about its size: the next job's band surface then reuses memory already
// mapped instead of faulting its pages in again.
constexpr size_t kHuge = size_t(2) << 20;
constexpr size_t kMappedMin = 2 * kHuge;
constexpr size_t kKeptMin = size_t(16) << 20, kKeptMax = size_t(512) << 20;

struct KeptBits {
  std::mutex mu;
  uint8_t* bits = nullptr;
  size_t size = 0;
};
KeptBits& Kept() {
  static auto* k = new KeptBits;
  return *k;
}

// `size` (kMappedMin or more) bytes, zeroed, in a mapping of their own;
// *length: the bytes mapped. Null when the system has no room.
uint8_t* MapBits(size_t size, size_t* length) {
  size_t len = size;
  const size_t tail = size % kHuge;
  if (tail && kHuge - tail <= kHuge / 8) len += kHuge - tail;
  void* raw = mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t at = ((uintptr_t)raw + kHuge - 1) & ~(kHuge - 1);
  const size_t head = at - (uintptr_t)raw;
  if (head) munmap(raw, head);
  munmap((void*)(at + len), kHuge - head);
  madvise((void*)at, len & ~(kHuge - 1), MADV_HUGEPAGE);
  *length = len;
  return (uint8_t*)at;
}

// `size` bytes, zeroed unless `zero` is false; *capacity: the bytes the
// block holds (from kMappedMin on, a mapping of that length).
uint8_t* AllocBits(size_t size, bool zero, size_t* capacity) {
  if (size >= kKeptMin && size <= kKeptMax) {
    KeptBits& k = Kept();
    uint8_t* bits = nullptr;
    {
      std::lock_guard<std::mutex> lock(k.mu);
      if (k.bits && k.size >= size && k.size / 2 <= size) {
        bits = k.bits;
        *capacity = k.size;
        k.bits = nullptr;
        k.size = 0;
      }
    }
    if (bits) {
      if (zero) std::memset(bits, 0, size);
      return bits;
    }
  }
  if (size >= kMappedMin) return MapBits(size, capacity);
  auto* bits = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  *capacity = size;
  return bits;
}

}  // namespace

void SurfaceImpl::FreeBits::operator()(uint8_t* p) const {
  size_t length = size;
  if (p && size >= kKeptMin && size <= kKeptMax) {
    KeptBits& k = Kept();
    std::lock_guard<std::mutex> lock(k.mu);
    std::swap(p, k.bits);  // the block kept before goes
    std::swap(length, k.size);
  }
  if (!p) return;
  if (length >= kMappedMin)
    munmap(p, length);
  else
    std::free(p);
}

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  int bpp = BitsPerPixel(iFormat);
  if (!bpp || sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > 65536 || sizl.cy > 65536) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t minRow = ((uint64_t)sizl.cx * bpp + 7) / 8;
  uint64_t row = lWidth > 0 ? (uint64_t)lWidth : ((uint64_t)sizl.cx * bpp + 31) / 32 * 4;
  if (row < minRow || row * (uint64_t)sizl.cy > (1ull << 31)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_unique<SurfaceImpl>();
  size_t size = (size_t)(row * (uint64_t)sizl.cy);
  uint8_t* bits = static_cast<uint8_t*>(pvBits);
  if (!bits) {
    size_t capacity = 0;
    bits = AllocBits(size, !(fl & BMF_NOZEROINIT), &capacity);
    if (!bits) {
      SetError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    s->own = std::unique_ptr<uint8_t[], SurfaceImpl::FreeBits>(bits, SurfaceImpl::FreeBits{capacity});
  }
  SURFOBJ& so = s->so;
  so.sizlBitmap = sizl;
  so.cjBits = (ULONG)size;
  so.pvBits = bits;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = (USHORT)(fl & (BMF_TOPDOWN | BMF_DONTCACHE | BMF_NOZEROINIT | BMF_USERMEM | BMF_KMSECTION));
  if (fl & BMF_TOPDOWN) {
    so.pvScan0 = bits;
    so.lDelta = (LONG)row;
  } else {
    so.pvScan0 = bits + (size_t)row * (size_t)(sizl.cy - 1);
    so.lDelta = -(LONG)row;
  }
  return (HBITMAP)AddSurface(std::move(s));
}

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  auto s = SurfaceWithoutMemory(sizl, iFormatCompat, STYPE_DEVICE);
  if (!s) return nullptr;
  s->so.dhsurf = dhsurf;
  return AddSurface(std::move(s));
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  EngineDevice* dev = DeviceOf(hdev);
  std::lock_guard<std::mutex> lock(SurfMu());
  SurfaceImpl* s = FindSurface(hsurf);
  if (!s || !dev) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->so.hdev = hdev;
  s->so.dhpdev = dev->dhpdev;
  s->hooks = flHooks & HOOK_FLAGS;
  s->palette = dev->palette;
  // an indexed or masked device palette describes only surfaces of its own depth
  int bpp = BitsPerPixel(s->so.iBitmapFormat);
  bool fits = s->palette.mode == PAL_RGB || s->palette.mode == PAL_BGR ? bpp >= 24
              : s->palette.mode == PAL_INDEXED ? bpp <= 8 && s->palette.colors.size() >= (1u << bpp)
                                                : bpp == 16 || bpp == 32;
  s->hasPalette = fits;
  if (!fits) s->palette = DefaultPalette(s->so.iBitmapFormat);
  return TRUE;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> lock(SurfMu());
  SurfaceImpl* s = FindSurface(hsurf);
  if (!s) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->banding = true;
  return TRUE;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> lock(SurfMu());
  SurfaceImpl* s = FindSurface(hsurf);
  if (!s || s->deletePending) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++s->locks;
  return &s->so;
}

VOID EngUnlockSurface(SURFOBJ* pso) {
  std::lock_guard<std::mutex> lock(SurfMu());
  SurfaceImpl* s = SurfaceOf(pso);
  if (!s || s->locks <= 0) return;
  if (--s->locks == 0 && s->deletePending) Surfaces().erase((uintptr_t)s->so.hsurf);
}

BOOL EngDeleteSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> lock(SurfMu());
  SurfaceImpl* s = FindSurface(hsurf);
  if (!s || s->deletePending) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // a locked surface goes when its last lock does
  if (s->locks > 0)
    s->deletePending = true;
  else
    Surfaces().erase((uintptr_t)hsurf);
  return TRUE;
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  PixelTarget t;
  if (!TargetOf(pso, &t)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL r = prcl ? IntersectRects(NormalizeRect(*prcl), t.Bounds()) : t.Bounds();
  for (LONG y = r.top; y < r.bottom; ++y)
    t.FillIndex(y, r.left, r.right, iColor);
  pso->iUniq = g_uniq++;
  return TRUE;
}

// ------------------------------------------------------------ colour translation
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (!pxlo) return iColor;
  return XlateIndex(pxlo, XlateOf(pxlo), iColor);
}

ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo) {
  if (!pxlo || !(pxlo->flXlate & XO_TABLE)) return nullptr;
  return pxlo->pulXlate;
}

ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  XlateImpl* x = XlateOf(pxlo);
  if (!x || (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE && iPal != XO_DESTDCPALETTE)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const PaletteDesc& p = iPal == XO_SRCPALETTE ? x->src : x->dst;
  if (p.mode != PAL_INDEXED) {
    SetError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (!pPal) return (ULONG)p.colors.size();
  ULONG n = std::min<ULONG>(cPal, (ULONG)p.colors.size());
  for (ULONG i = 0; i < n; ++i) pPal[i] = p.colors[i];
  return n;
}

// ------------------------------------------------------------ the printer
BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  // after what the core has kept back of the same job
  if (!cvx::ddi::FlushPrinterOutput(hPrinter)) {
    if (pcWritten) *pcWritten = 0;
    return FALSE;
  }
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

BOOL EngCheckAbort(SURFOBJ* pso) {
  if (!pso) return FALSE;
  EngineDevice* d = DeviceOf(pso->hdev);
  return d && d->aborted && d->aborted() ? TRUE : FALSE;
}

}  // extern "C"
