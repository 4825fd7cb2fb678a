// The engine's blits by rows against its pixel-by-pixel drawing: every
// raster operation and pixel format the row loops take, stretched, shrunk,
// mirrored and copied one to one at odd widths, clipped, with and without a
// mask, on a bitmap and handed over to a device, must leave the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/ddi/tests/engine_bitmap.h"
#include "platform/ddi/winddi.h"

namespace blit_rows_test {

using cvx::ddi::ClipImpl;
using cvx::ddi::Region;

using Noise = ddi_test::NoiseBitmap;
using ddi_test::ClipOf;

struct Format {
  ULONG bmf;
  const char* name;
};
constexpr Format kTargets[] = {{BMF_1BPP, "1"},   {BMF_4BPP, "4"},   {BMF_8BPP, "8"},
                               {BMF_16BPP, "16"}, {BMF_24BPP, "24"}, {BMF_32BPP, "32"}};
constexpr Format kSources[] = {{BMF_1BPP, "1"}, {BMF_8BPP, "8"}, {BMF_24BPP, "24"}, {BMF_32BPP, "32"}};

struct Geometry {
  const char* name;
  RECTL dest, src;  // a stretch; dest and src of the same size blit one to one from src's corner
};
// a 41 x 29 destination; sources of 13 x 9 (grown), 97 x 61 (shrunk)
constexpr Geometry kGeometries[] = {
    {"grown", {3, 2, 38, 27}, {1, 1, 12, 8}},
    {"grown-mirrored", {38, 27, 3, 2}, {0, 0, 13, 9}},
    {"shrunk", {1, 0, 40, 29}, {2, 3, 95, 60}},
    {"shrunk-mirrored-x", {40, 0, 1, 29}, {0, 0, 97, 61}},
    {"one-to-one-odd", {5, 3, 16, 12}, {1, 0, 12, 9}},
    {"one-to-one-past-the-source", {20, 10, 41, 29}, {80, 50, 101, 69}},
};

struct Rop {
  ROP4 rop4;
  bool masked;
  const char* name;
};
constexpr Rop kRops[] = {
    {0xCCCC, false, "SRCCOPY"},   {0xAACC, true, "masked SRCCOPY"}, {0xCCAA, true, "SRCCOPY where clear"},
    {0x3333, false, "NOTSRCCOPY"}, {0x8888, false, "SRCAND"},        {0xEEEE, false, "SRCPAINT"},
    {0x6666, false, "SRCINVERT"},  {0xC0C0, false, "MERGECOPY"},     {0xF0F0, false, "PATCOPY"},
    {0xAAF0, true, "masked PATCOPY"}, {0x5A5A, false, "PATINVERT"},
};

constexpr ULONG kModes[] = {COLORONCOLOR, HALFTONE, BLACKONWHITE};

// One blit drawn onto a fresh noisy bitmap, with the row loops or without.
std::vector<uint8_t> Draw(bool general, const Format& target, const Format& source, const Geometry& g, const Rop& r,
                          ULONG mode, bool clipped, bool translated) {
  cvx::gfx::UseGeneralBlits(general);
  Noise dst(41, 29, target.bmf, 1), src(97, 61, source.bmf, 2), mask(97, 61, BMF_1BPP, 3);
  ClipOf clip({{0, 0, 17, 29}, {22, 4, 41, 20}, {0, 24, 41, 27}}, {0, 0, 41, 29});
  BRUSHOBJ brush{};
  brush.iSolidColor = 0x5;  // a value every depth holds
  RECTL dest = g.dest, from = g.src;
  POINTL at{from.left, from.top}, maskAt{2, 1};
  SURFOBJ* m = r.masked ? mask.so : nullptr;
  CLIPOBJ* co = clipped ? &clip.c.co : nullptr;
  // the source's colours into the destination's, as a device's blits take them
  auto xlate = cvx::ddi::MakeXlate(cvx::ddi::DefaultPalette(source.bmf), cvx::ddi::DefaultPalette(target.bmf));
  XLATEOBJ* xo = translated ? &xlate->xo : nullptr;
  const bool oneToOne = cvx::gfx::RectWidth(dest) == cvx::gfx::RectWidth(from) &&
                        cvx::gfx::RectHeight(dest) == cvx::gfx::RectHeight(from);
  BOOL ok;
  if (!cvx::gfx::RopNeedsSource((BYTE)r.rop4) && !cvx::gfx::RopNeedsSource((BYTE)(r.rop4 >> 8)))
    ok = EngBitBlt(dst.so, nullptr, m, co, nullptr, &dest, nullptr, &maskAt, &brush, nullptr, r.rop4);
  else if (oneToOne)
    ok = EngBitBlt(dst.so, src.so, m, co, xo, &dest, &at, &maskAt, &brush, nullptr, r.rop4);
  else
    ok = EngStretchBltROP(dst.so, src.so, m, co, xo, nullptr, nullptr, &dest, &from, &maskAt, mode, &brush,
                          r.rop4);
  cvx::gfx::UseGeneralBlits(false);
  EXPECT_TRUE(ok);
  return dst.Bytes();
}

TEST(BlitRows, EqualThePixelByPixelDrawing) {
  for (const Format& target : kTargets)
    for (const Format& source : kSources)
      for (const Geometry& g : kGeometries)
        for (const Rop& r : kRops)
          for (ULONG mode : kModes)
            for (int variant = 0; variant < 3; ++variant) {
              const bool clipped = variant > 0, translated = variant == 2;
              // a blit without a source draws alike from any source and mode
              const bool sourced = cvx::gfx::RopNeedsSource((BYTE)r.rop4) || cvx::gfx::RopNeedsSource((BYTE)(r.rop4 >> 8));
              if (!sourced && (&source != kSources || mode != kModes[0] || translated)) continue;
              SCOPED_TRACE(std::string(source.name) + " bpp onto " + target.name + " bpp, " + g.name + ", " + r.name +
                           ", mode " + std::to_string(mode) + (clipped ? ", clipped" : "") +
                           (translated ? ", translated" : ""));
              std::vector<uint8_t> rows = Draw(false, target, source, g, r, mode, clipped, translated);
              std::vector<uint8_t> pixels = Draw(true, target, source, g, r, mode, clipped, translated);
              ASSERT_EQ(rows, pixels);
            }
}

// ------------------------------------------------------------ handed over to a device
// The pixels of a surface a device is handed, read as a driver must: a
// bitmap's from its memory, any other surface's copied out with EngCopyBits
// a strip of rows at a time (as the render plug-in reads them), into a
// bitmap of the same layout.
std::vector<uint8_t> ReadHanded(SURFOBJ* s) {
  if (s->iType == STYPE_BITMAP) {
    auto* p = static_cast<const uint8_t*>(s->pvBits);
    return {p, p + s->cjBits};
  }
  HSURF h = (HSURF)EngCreateBitmap(s->sizlBitmap, 0, s->iBitmapFormat, BMF_TOPDOWN, nullptr);
  EngAssociateSurface(h, s->hdev, 0);
  SURFOBJ* whole = EngLockSurface(h);
  bool ok = true;
  for (LONG top = 0; ok && top < s->sizlBitmap.cy; top += 100) {
    RECTL d{0, top, s->sizlBitmap.cx, std::min<LONG>(top + 100, s->sizlBitmap.cy)};
    POINTL from{0, top};
    ok = EngCopyBits(whole, s, nullptr, nullptr, &d, &from) != FALSE;
  }
  auto* p = static_cast<const uint8_t*>(whole->pvBits);
  std::vector<uint8_t> bytes = ok ? std::vector<uint8_t>(p, p + whole->cjBits) : std::vector<uint8_t>();
  EngUnlockSurface(whole);
  EngDeleteSurface(h);
  return bytes;
}

// Rows `top` on of a part of a surface starting at column `left`, read with
// EngCopyBits clipped to a rectangle (`clipped`) or not: the bytes of each
// row's pixels.
std::vector<uint8_t> ReadPart(SURFOBJ* s, RECTL part, bool clipped) {
  const SIZEL size{part.right - part.left, part.bottom - part.top};
  HSURF h = (HSURF)EngCreateBitmap(size, 0, s->iBitmapFormat, BMF_TOPDOWN, nullptr);
  EngAssociateSurface(h, s->hdev, 0);
  SURFOBJ* to = EngLockSurface(h);
  RECTL d{0, 0, size.cx, size.cy};
  POINTL from{part.left, part.top};
  ClipOf all({d}, d);
  std::vector<uint8_t> bytes;
  if (EngCopyBits(to, s, clipped ? &all.c.co : nullptr, nullptr, &d, &from)) {
    const int bpp = s->iBitmapFormat == BMF_1BPP ? 1 : 24;
    for (LONG y = 0; y < size.cy; ++y)
      for (LONG x = 0; x < size.cx; ++x) {
        const uint8_t* row = static_cast<const uint8_t*>(to->pvScan0) + (ptrdiff_t)y * to->lDelta;
        if (bpp == 1)
          bytes.push_back((uint8_t)((row[x >> 3] >> (7 - (x & 7))) & 1));
        else
          bytes.insert(bytes.end(), row + 3 * x, row + 3 * x + 3);
      }
  }
  EngUnlockSurface(to);
  EngDeleteSurface(h);
  return bytes;
}

// The bitmap and mask a device receives for engine drawing on its surface.
struct Handed {
  static inline std::vector<uint8_t> bits, mask;
  static inline RECTL at{};
  static inline LONG stride = 0, maskStride = 0;
  static inline bool addressable = false;
  // parts read unclipped and clipped, each the same as the other
  static inline bool partsAgree = false;
  static inline std::vector<uint8_t> partBits, partMask;
  // the mask copied whole into a wider bitmap of set bits: the bits past its
  // width are left as they were
  static inline bool maskCopyStaysInside = false;
  static bool MaskCopyStaysInside(SURFOBJ* msk) {
    const SIZEL wide{msk->sizlBitmap.cx + 16, 2};
    HSURF h = (HSURF)EngCreateBitmap(wide, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    EngAssociateSurface(h, msk->hdev, 0);
    SURFOBJ* to = EngLockSurface(h);
    memset(to->pvBits, 0xFF, to->cjBits);
    RECTL d{0, 0, msk->sizlBitmap.cx, 2};
    POINTL from{0, 0};
    bool inside = EngCopyBits(to, msk, nullptr, nullptr, &d, &from) != FALSE;
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = msk->sizlBitmap.cx; x < wide.cx; ++x)
        inside = inside && ((static_cast<const uint8_t*>(to->pvScan0)[(ptrdiff_t)y * to->lDelta + (x >> 3)] >>
                             (7 - (x & 7))) & 1);
    EngUnlockSurface(to);
    EngDeleteSurface(h);
    return inside;
  }
  static BOOL APIENTRY BitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ* msk, CLIPOBJ*, XLATEOBJ*, RECTL* trg, POINTL*, POINTL*,
                              BRUSHOBJ*, POINTL*, ROP4) {
    addressable = src->iType == STYPE_BITMAP && src->pvBits != nullptr;
    bits = ReadHanded(src);
    mask = ReadHanded(msk);
    stride = ((src->sizlBitmap.cx * 24 + 31) / 32) * 4;
    maskStride = ((msk->sizlBitmap.cx + 31) / 32) * 4;
    at = *trg;
    const RECTL part{3, 5, std::min<LONG>(203, src->sizlBitmap.cx), std::min<LONG>(45, src->sizlBitmap.cy)};
    partBits = ReadPart(src, part, false);
    partMask = ReadPart(msk, part, false);
    partsAgree = !partBits.empty() && partBits == ReadPart(src, part, true) && partMask == ReadPart(msk, part, true);
    maskCopyStaysInside = MaskCopyStaysInside(msk);
    return TRUE;
  }
};

// A device whose blits Handed::BitBlt takes, under its own id.
HDEV RegisterHandedDevice(uintptr_t id) {
  cvx::ddi::EngineDevice d;
  d.dhpdev = reinterpret_cast<DHPDEV>(id);
  d.palette.mode = PAL_BGR;
  d.bitBlt = Handed::BitBlt;
  return cvx::ddi::RegisterDevice(d);
}

TEST(BlitRows, HandOverTheSamePixelsAndMaskToADevice) {
  HDEV hdev = RegisterHandedDevice(0x5678);
  HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(1), {64, 48}, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(hs, hdev, HOOK_BITBLT));
  SURFOBJ* so = EngLockSurface(hs);
  Noise src(13, 9, BMF_32BPP, 4), mask(13, 9, BMF_1BPP, 5);
  ClipOf clip({{0, 0, 30, 48}, {34, 5, 64, 40}}, {0, 0, 64, 48});
  struct Case {
    const char* name;
    RECTL dest;
    bool masked;
  } cases[] = {{"grown", {3, 2, 61, 45}, false}, {"grown and masked", {3, 2, 61, 45}, true},
               {"mirrored", {61, 45, 3, 2}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> got[2][2];
    for (int general = 0; general < 2; ++general) {
      cvx::gfx::UseGeneralBlits(general != 0);
      RECTL dest = c.dest, from{0, 0, 13, 9};
      POINTL maskAt{0, 0};
      Handed::bits.clear();
      ASSERT_TRUE(EngStretchBlt(so, src.so, c.masked ? mask.so : nullptr, &clip.c.co, nullptr, nullptr, nullptr, &dest,
                                &from, &maskAt, COLORONCOLOR));
      got[general][0] = Handed::bits;
      got[general][1] = Handed::mask;
    }
    cvx::gfx::UseGeneralBlits(false);
    ASSERT_FALSE(got[0][0].empty());
    EXPECT_EQ(got[0][0], got[1][0]);
    EXPECT_EQ(got[0][1], got[1][1]);
  }
  EngUnlockSurface(so);
  EngDeleteSurface(hs);
  cvx::ddi::UnregisterDevice(hdev);
}

// A hand-over too large to keep whole (its bitmap above 4 MB) is drawn as
// the device reads it: the same pixels and mask as the stretch draws on a
// bitmap, where untouched pixels are those it leaves as they were.
TEST(BlitRows, ALargeHandOverIsDrawnAsTheDeviceReadsIt) {
  HDEV hdev = RegisterHandedDevice(0x5679);
  const SIZEL page{1500, 1100};
  HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(1), page, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(hs, hdev, HOOK_BITBLT));
  SURFOBJ* so = EngLockSurface(hs);
  Noise src(13, 9, BMF_32BPP, 4), mask(13, 9, BMF_1BPP, 5);
  ClipOf clip({{0, 0, 700, 1100}, {760, 50, 1500, 1000}}, {0, 0, 1500, 1100});
  // the same stretch on a bitmap of the page, first all white, then all black
  auto onBitmap = [&](uint8_t fill, RECTL dest, bool masked) {
    HSURF h = (HSURF)EngCreateBitmap(page, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    EngAssociateSurface(h, hdev, 0);
    SURFOBJ* b = EngLockSurface(h);
    memset(b->pvBits, fill, b->cjBits);
    RECTL from{0, 0, 13, 9};
    POINTL maskAt{0, 0};
    EXPECT_TRUE(EngStretchBlt(b, src.so, masked ? mask.so : nullptr, &clip.c.co, nullptr, nullptr, nullptr, &dest,
                              &from, &maskAt, COLORONCOLOR));
    auto* p = static_cast<const uint8_t*>(b->pvBits);
    std::vector<uint8_t> bytes(p, p + b->cjBits);
    EngUnlockSurface(b);
    EngDeleteSurface(h);
    return bytes;
  };
  struct Case {
    const char* name;
    RECTL dest;
    bool masked;
  } cases[] = {{"grown", {20, 10, 1420, 1090}, false},
               {"grown and masked", {20, 10, 1420, 1090}, true},
               {"a width of whole bytes and three pixels", {20, 10, 1423, 1090}, false},
               {"mirrored", {1420, 1090, 20, 10}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECTL dest = c.dest, from{0, 0, 13, 9};
    POINTL maskAt{0, 0};
    Handed::bits.clear();
    ASSERT_TRUE(EngStretchBlt(so, src.so, c.masked ? mask.so : nullptr, &clip.c.co, nullptr, nullptr, nullptr, &dest,
                              &from, &maskAt, COLORONCOLOR));
    ASSERT_FALSE(Handed::bits.empty());
    EXPECT_FALSE(Handed::addressable);
    EXPECT_TRUE(Handed::partsAgree);
    EXPECT_TRUE(Handed::maskCopyStaysInside);
    const std::vector<uint8_t> white = onBitmap(0xFF, c.dest, c.masked), black = onBitmap(0x00, c.dest, c.masked);
    const LONG pageStride = ((page.cx * 24 + 31) / 32) * 4;
    const RECTL& at = Handed::at;
    size_t touched = 0, wrong = 0;
    for (LONG y = at.top; y < at.bottom; ++y)
      for (LONG x = at.left; x < at.right; ++x) {
        const size_t p = (size_t)y * pageStride + 3 * (size_t)x;
        const bool drawn = memcmp(&white[p], &black[p], 3) == 0;
        const LONG hx = x - at.left, hy = y - at.top;
        const bool bit = (Handed::mask[(size_t)hy * Handed::maskStride + (size_t)(hx >> 3)] >> (7 - (hx & 7))) & 1;
        const uint8_t* got = &Handed::bits[(size_t)hy * Handed::stride + 3 * (size_t)hx];
        const uint8_t blank[3] = {0xFF, 0xFF, 0xFF};
        touched += drawn;
        if (bit == drawn || memcmp(got, drawn ? &white[p] : blank, 3) != 0) ++wrong;
      }
    EXPECT_GT(touched, 500000u);
    EXPECT_EQ(wrong, 0u);
    // the part read on its own: the whole read's pixels and mask bits there
    size_t i = 0, partWrong = 0;
    for (LONG y = 5; y < 45; ++y)
      for (LONG x = 3; x < 203; ++x, ++i) {
        const bool bit = (Handed::mask[(size_t)y * Handed::maskStride + (size_t)(x >> 3)] >> (7 - (x & 7))) & 1;
        partWrong += Handed::partMask[i] != (uint8_t)bit ||
                     memcmp(&Handed::partBits[3 * i], &Handed::bits[(size_t)y * Handed::stride + 3 * (size_t)x], 3) != 0;
      }
    EXPECT_EQ(partWrong, 0u);
  }
  EngUnlockSurface(so);
  EngDeleteSurface(hs);
  cvx::ddi::UnregisterDevice(hdev);
}

}  // namespace blit_rows_test
