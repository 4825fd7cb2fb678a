// Blits on memory DCs by rows against the pixel-by-pixel drawing: the ROPs,
// pixel formats, stretches (grown, shrunk, mirrored, scaled by the mapping),
// clipping and odd widths the row loops take must leave the same bits, and a
// blit recorded into a metafile the same record.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/gfx/pixels.h"

namespace gdi_blit_rows_test {

// A memory DC holding a DIB section of noise (indexed depths with a colour
// table of noise), or a monochrome bitmap.
struct NoiseDc {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  // Stays null for a monochrome bitmap, which is how Bits() knows it has to ask GDI for the
  // pixels.
  BYTE* bits = nullptr;
  size_t bytes = 0;
  // The noise depends only on the seed and the format, so two objects built with the same
  // arguments start with the same bits and any later difference comes from the drawing.
  NoiseDc(int w, int h, int bpp, unsigned seed, bool monoDdb = false) {
    std::mt19937 rng(seed);
    dc = CreateCompatibleDC(nullptr);
    // DIB rows are padded to 32 bits: 37 pixels at 24 bpp are 888 bits, or 111 bytes, and take
    // 112.
    size_t stride = ((size_t)w * bpp + 31) / 32 * 4;
    bytes = stride * (size_t)h;
    std::vector<BYTE> noise(bytes);
    for (BYTE& b : noise) b = (BYTE)rng();
    if (monoDdb) {
      bmp = CreateBitmap(w, h, 1, 1, nullptr);
      std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
      auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
      bi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
      // Entry 0 stays black from the zeroed buffer, so a clear bit is black and a set bit white.
      bi->bmiColors[1] = {255, 255, 255, 0};
      // Done before the bitmap is selected, as SetDIBits wants one that is in no DC.
      SetDIBits(dc, bmp, 0, (UINT)h, noise.data(), bi, DIB_RGB_COLORS);
      old = SelectObject(dc, bmp);
      return;
    }
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, (WORD)bpp, BI_RGB, 0, 0, 0, 0, 0};
    // Deeper formats have no colour table. The table's noise follows the pixels' from the same
    // generator.
    if (bpp <= 8)
      for (int i = 0; i < (1 << bpp); ++i) bi->bmiColors[i] = {(BYTE)rng(), (BYTE)rng(), (BYTE)rng(), 0};
    void* p = nullptr;
    bmp = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<BYTE*>(p);
    memcpy(bits, noise.data(), bytes);
    old = SelectObject(dc, bmp);
  }
  ~NoiseDc() {
    // The bitmap has to leave the DC first, since GDI doesn't delete one that is still selected.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  NoiseDc(const NoiseDc&) = delete;
  NoiseDc& operator=(const NoiseDc&) = delete;
  std::vector<BYTE> Bits() const {
    // The padding at the row ends is returned as well, so the comparison also covers bytes beyond
    // the last pixel of a row.
    if (bits) return {bits, bits + bytes};
    // a monochrome bitmap: its bits as a 1-bit DIB
    BITMAP bm{};
    GetObjectW(bmp, sizeof bm, &bm);
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> out(bytes);
    // GetDIBits needs the bitmap out of any DC; it is selected again afterwards so that the
    // destructor finds the DC as it expects.
    SelectObject(dc, old);
    GetDIBits(dc, bmp, 0, (UINT)bm.bmHeight, out.data(), bi, DIB_RGB_COLORS);
    SelectObject(dc, bmp);
    return out;
  }
};

struct Depth {
  int bpp;
  bool mono;  // a monochrome bitmap, not a DIB section
  const char* name;
};
constexpr Depth kSources[] = {{1, true, "mono bitmap"}, {1, false, "1"}, {8, false, "8"}, {16, false, "16"},
                              {24, false, "24"}, {32, false, "32"}};
constexpr Depth kTargets[] = {{1, true, "mono bitmap"}, {4, false, "4"}, {8, false, "8"}, {24, false, "24"}, {32, false, "32"}};

// The first four numbers are the destination rectangle, the last four the source's, both as passed
// to StretchBlt. A negative extent mirrors: x 34 with width -30 runs leftwards. "Past the source"
// asks for 17 columns from 12 on, though the source has only 23.
struct Shape {
  const char* name;
  int x, y, w, h, xs, ys, ws, hs;
  bool scaled;  // the destination's mapping stretches by 3/2 and mirrors x
};
// a 37 x 27 destination; a 23 x 19 source
constexpr Shape kShapes[] = {
    {"one to one, odd width", 3, 2, 13, 9, 1, 1, 13, 9, false},
    {"grown", 1, 1, 33, 23, 2, 3, 9, 7, false},
    {"shrunk", 2, 2, 11, 9, 0, 0, 23, 19, false},
    {"mirrored both ways", 34, 24, -30, -20, 1, 2, 15, 11, false},
    {"source mirrored", 2, 2, 30, 20, 20, 1, -17, 15, false},
    {"past the source", 20, 10, 17, 17, 12, 8, 17, 17, false},
    {"scaled by the mapping", 2, 2, 11, 9, 3, 3, 15, 12, true},
};

struct Op {
  DWORD rop;
  const char* name;
};
// MERGECOPY is the one here that combines the source with the brush, so it is what brings the
// hatch brush of Stretched into the result.
constexpr Op kOps[] = {{SRCCOPY, "SRCCOPY"},   {NOTSRCCOPY, "NOTSRCCOPY"}, {SRCAND, "SRCAND"},
                       {SRCPAINT, "SRCPAINT"}, {SRCINVERT, "SRCINVERT"},   {MERGECOPY, "MERGECOPY"}};

constexpr int kModes[] = {COLORONCOLOR, HALFTONE, BLACKONWHITE};

// The destination's bits after one StretchBlt onto noise.
std::vector<BYTE> Stretched(bool general, const Depth& target, const Depth& source, const Shape& s, const Op& op,
                            int mode, bool clipped) {
  cvx::gfx::UseGeneralBlits(general);
  // Fixed seeds, different for the two bitmaps, give the row run and the general run the same
  // starting picture.
  NoiseDc dst(37, 27, target.bpp, 1, target.mono), src(23, 19, source.bpp, 2, source.mono);
  SetStretchBltMode(dst.dc, mode);
  // These colours matter when a monochrome source meets a colour destination: its clear bits take
  // the text colour and its set bits the background colour.
  SetTextColor(dst.dc, RGB(200, 30, 40));
  SetBkColor(dst.dc, RGB(10, 220, 90));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 90, 250));
  HGDIOBJ oldBrush = SelectObject(dst.dc, hatch);
  HRGN clip = nullptr;
  if (clipped) {
    clip = CreateRectRgn(0, 0, 30, 27);
    HRGN hole = CreateRectRgn(8, 6, 19, 15);
    // Leaves columns 0 to 29 with a hole at columns 8 to 18 of rows 6 to 14, so those rows fall
    // into two separate runs, 0 to 7 and 19 to 29.
    CombineRgn(clip, clip, hole, RGN_DIFF);
    DeleteObject(hole);
    SelectClipRgn(dst.dc, clip);
  }
  if (s.scaled) {
    // The extents below take effect only in a mode that lets them be set. Device x is then 36 -
    // 1.5x and device y 1.5y, so logical (2, 2) lands on (33, 3).
    SetMapMode(dst.dc, MM_ANISOTROPIC);
    SetWindowExtEx(dst.dc, 2, 2, nullptr);
    SetViewportExtEx(dst.dc, -3, 3, nullptr);
    SetViewportOrgEx(dst.dc, 36, 0, nullptr);
  }
  BOOL ok = StretchBlt(dst.dc, s.x, s.y, s.w, s.h, src.dc, s.xs, s.ys, s.ws, s.hs, op.rop);
  SelectObject(dst.dc, oldBrush);
  DeleteObject(hatch);
  if (clip) DeleteObject(clip);
  // Reset before the pixels are read, so that a monochrome destination is read back under the same
  // setting in both runs.
  cvx::gfx::UseGeneralBlits(false);
  EXPECT_TRUE(ok);
  return dst.Bits();
}

TEST(GdiBlitRows, StretchBltEqualsThePixelByPixelDrawing) {
  for (const Depth& target : kTargets)
    for (const Depth& source : kSources)
      for (const Shape& s : kShapes)
        for (const Op& op : kOps)
          for (int mode : kModes)
            for (bool clipped : {false, true}) {
              SCOPED_TRACE(std::string(source.name) + " onto " + target.name + " bpp, " + s.name + ", " + op.name +
                           ", mode " + std::to_string(mode) + (clipped ? ", clipped" : ""));
              // Stops at the first mismatch; the trace names the combination out of 5 x 6 x 7 x 6
              // x 3 x 2 = 7560.
              ASSERT_EQ(Stretched(false, target, source, s, op, mode, clipped),
                        Stretched(true, target, source, s, op, mode, clipped));
            }
}

// StretchDIBits, TransparentBlt and AlphaBlend take the same row loops.
TEST(GdiBlitRows, DibsTransparencyAndBlendingEqualThePixelByPixelDrawing) {
  std::mt19937 rng(7);
  // Header, 256 colours of four bytes, then 17 rows of 21 one-byte pixels padded to 24.
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + 256 * 4 + 24 * 17);
  auto* bi = reinterpret_cast<BITMAPINFO*>(dib.data());
  bi->bmiHeader = {sizeof(BITMAPINFOHEADER), 21, 17, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  // Runs over the colour table as well as the pixels: indexes stay within 0 to 5, and so do the
  // colour channels.
  for (size_t i = sizeof(BITMAPINFOHEADER); i < dib.size(); ++i) dib[i] = (BYTE)(rng() % 6);  // few colours
  const BYTE* pixels = dib.data() + sizeof(BITMAPINFOHEADER) + 256 * 4;
  struct Case {
    const char* name;
    int kind;  // 0 StretchDIBits, 1 TransparentBlt, 2 AlphaBlend constant, 3 AlphaBlend per pixel
    int x, y, w, h;
  } cases[] = {{"dib grown", 0, 1, 2, 33, 21}, {"dib mirrored", 0, 35, 1, -31, 25}, {"transparent grown", 1, 2, 1, 30, 24},
               {"transparent one to one", 1, 5, 5, 21, 17}, {"blended", 2, 3, 3, 27, 19}, {"premultiplied", 3, 0, 0, 21, 17}};
  for (const Case& c : cases)
    for (int target : {8, 24, 32}) {
      SCOPED_TRACE(std::string(c.name) + " onto " + std::to_string(target) + " bpp");
      std::vector<BYTE> got[2];
      // Index 0 holds the row loops' result and index 1 the general drawing's, each onto freshly
      // built bitmaps with the same seeds.
      for (int general = 0; general < 2; ++general) {
        cvx::gfx::UseGeneralBlits(general != 0);
        NoiseDc dst(37, 27, target, 11), src(21, 17, 32, 12);
        BOOL ok = FALSE;
        switch (c.kind) {
          case 0:
            // The source rectangle leaves out a border of one pixel on every side of the 21 x 17
            // DIB. The call returns a count of scan lines, hence the test against 0.
            ok = StretchDIBits(dst.dc, c.x, c.y, c.w, c.h, 1, 1, 19, 15, pixels, bi, DIB_RGB_COLORS, SRCCOPY) != 0;
            break;
          case 1: {
            // Taken from the source itself, so at least one of its pixels matches the key and is
            // left out.
            COLORREF key = GetPixel(src.dc, 3, 3);
            ok = TransparentBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, 0, 0, 21, 17, key);
            break;
          }
          default: {
            // The constant alpha of 140 applies to both kinds; kind 3 has the source's own alpha
            // bytes multiply in as well.
            BLENDFUNCTION bf{AC_SRC_OVER, 0, 140, (BYTE)(c.kind == 3 ? AC_SRC_ALPHA : 0)};
            ok = AlphaBlend(dst.dc, c.x, c.y, c.w, c.h, src.dc, 0, 0, 21, 17, bf);
          }
        }
        EXPECT_TRUE(ok);
        got[general] = dst.Bits();
      }
      cvx::gfx::UseGeneralBlits(false);
      EXPECT_EQ(got[0], got[1]);
    }
}

// A blit recorded into a metafile keeps the source as drawn, read by rows.
TEST(GdiBlitRows, RecordedBlitsEqualThePixelByPixelCapture) {
  for (const Depth& source : kSources) {
    SCOPED_TRACE(source.name);
    std::vector<BYTE> got[2];
    for (int general = 0; general < 2; ++general) {
      cvx::gfx::UseGeneralBlits(general != 0);
      NoiseDc src(23, 19, source.bpp, 3, source.mono);
      // Without a file name the metafile is kept in memory, where its bytes can be fetched below.
      HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
      SetTextColor(rec, RGB(1, 2, 3));
      SetBkColor(rec, RGB(250, 251, 252));
      // the source rectangle passes the source's left and bottom edges
      EXPECT_TRUE(StretchBlt(rec, 0, 0, 40, 30, src.dc, -4, 6, 19, 17, SRCCOPY));
      // Also ends the recording DC, so it needs no DeleteDC.
      HENHMETAFILE emf = CloseEnhMetaFile(rec);
      // A null buffer asks for the size only; the second call fetches the bytes.
      UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
      got[general].resize(n);
      GetEnhMetaFileBits(emf, n, got[general].data());
      DeleteEnhMetaFile(emf);
    }
    cvx::gfx::UseGeneralBlits(false);
    // Two empty results would compare equal, so a capture that failed both times has to be caught
    // here.
    ASSERT_FALSE(got[0].empty());
    EXPECT_EQ(got[0], got[1]);
  }
}

}  // namespace gdi_blit_rows_test
