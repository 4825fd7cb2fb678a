// The engine's blits by rows against its pixel-by-pixel drawing: every
// raster operation and pixel format the row loops take, stretched, shrunk,
// mirrored and copied one to one at odd widths, clipped, with and without a
// mask, on a bitmap and handed over to a device, must leave the same bytes.
#include <gtest/gtest.h>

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
// The bitmap and mask a device receives for engine drawing on its surface.
struct Handed {
  static inline std::vector<uint8_t> bits, mask;
  static inline RECTL at{};
  static BOOL APIENTRY BitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ* msk, CLIPOBJ*, XLATEOBJ*, RECTL* trg, POINTL*, POINTL*,
                              BRUSHOBJ*, POINTL*, ROP4) {
    auto* s = static_cast<const uint8_t*>(src->pvBits);
    auto* k = static_cast<const uint8_t*>(msk->pvBits);
    bits.assign(s, s + src->cjBits);
    mask.assign(k, k + msk->cjBits);
    at = *trg;
    return TRUE;
  }
};

TEST(BlitRows, HandOverTheSamePixelsAndMaskToADevice) {
  cvx::ddi::EngineDevice d;
  d.dhpdev = reinterpret_cast<DHPDEV>(0x5678);
  d.palette.mode = PAL_BGR;
  d.bitBlt = Handed::BitBlt;
  HDEV hdev = cvx::ddi::RegisterDevice(d);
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

}  // namespace blit_rows_test
