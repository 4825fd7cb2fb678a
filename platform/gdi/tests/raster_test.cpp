// Pixels that the drawing calls define, checked with GetPixel and on the
// bits of a 24-bit, bottom-up DIB section.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/error.h"
#include "platform/gdi/wingdi.h"
#include "testsupport/canvas.h"

namespace {

// Each test draws on small canvases and compares single pixels with colours worked out by hand,
// mostly at the first pixel inside and the first outside an edge. Where both are checked, a
// GetPixel read goes through the DC's mapping and clipping, while a read of the bits bypasses
// them, so the two together tie drawing, read-back and memory layout to one answer. Tests share no
// state beyond these constants. Within a test, order matters: objects are selected before drawing,
// transforms and mappings are reset before device pixels are read, and objects are deselected
// before they are deleted.
constexpr COLORREF kDarkGreen = RGB(0, 160, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

using cvxtest::Canvas;
using cvxtest::kRed;
using cvxtest::kWhite;

TEST(Raster, DibSectionLayoutIsBottomUpBgrWithPaddedRows) {
  Canvas c(5, 3);  // 15 bytes of pixels per row, padded to 16
  ASSERT_NE(c.bits, nullptr);
  // With bottom-up rows, row y starts at byte (2 - y) * 16, so y = 0 starts at 32 and y = 2 at 0.
  SetPixel(c.dc, 0, 0, RGB(1, 2, 3));  // top-left: the last row in memory
  SetPixel(c.dc, 4, 2, RGB(4, 5, 6));  // bottom-right: the first row in memory
  // Memory order is blue, green, red, the reverse of the RGB arguments, so RGB(1, 2, 3) reads back
  // as 3, 2, 1.
  EXPECT_EQ(c.bits[2 * 16 + 0], 3);
  EXPECT_EQ(c.bits[2 * 16 + 1], 2);
  EXPECT_EQ(c.bits[2 * 16 + 2], 1);
  EXPECT_EQ(c.bits[4 * 3 + 0], 6);
  EXPECT_EQ(c.bits[4 * 3 + 2], 4);
  // writes into the bits are seen by GetPixel
  c.bits[16 + 3] = 0x10;
  // Byte 16 + 3 starts pixel x = 1 of the middle row, which is y = 1 whichever way the rows run;
  // the three bytes are blue 0x10, green 0x20 and red 0x30.
  c.bits[16 + 4] = 0x20;
  c.bits[16 + 5] = 0x30;
  EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(0x30, 0x20, 0x10));
  Canvas t(5, 3, 24, true);
  SetPixel(t.dc, 0, 0, RGB(7, 8, 9));
  EXPECT_EQ(t.bits[0], 9);  // top-down: the first row in memory
}

TEST(Raster, FillRectExcludesRightAndBottomEdges) {
  Canvas c(20, 16);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{2, 3, 12, 8};
  ASSERT_TRUE(FillRect(c.dc, &r, red));
  // FillRect took the brush as an argument and it was never selected into the DC, so it can be
  // deleted at once.
  DeleteObject(red);
  struct {
    int x, y;
    COLORREF want;
  } cases[] = {{2, 3, kRed}, {11, 7, kRed}, {12, 3, kWhite}, {2, 8, kWhite}, {1, 3, kWhite}, {2, 2, kWhite}};
  // The cases pair the extreme filled corners, (2, 3) and (11, 7), with their neighbours just
  // outside: x = 12 and y = 8 are the excluded edges, x = 1 and y = 2 lie before the start.
  for (auto& k : cases) {
    EXPECT_EQ(GetPixel(c.dc, k.x, k.y), k.want) << k.x << "," << k.y;
    EXPECT_EQ(c.Bits(k.x, k.y), k.want) << k.x << "," << k.y;
  }
}

TEST(Raster, RectangleWithTwoPixelPenIsCentredOnItsExclusiveOutline) {
  Canvas c(40, 40);
  HPEN pen = CreatePen(PS_SOLID, 2, kBlue);
  HBRUSH brush = CreateSolidBrush(kDarkGreen);
  // The previous pen and brush are kept so that they can be put back before the new ones are
  // deleted; a pen or brush must not be deleted while a DC still has it selected.
  HGDIOBJ op = SelectObject(c.dc, pen), ob = SelectObject(c.dc, brush);
  ASSERT_TRUE(Rectangle(c.dc, 10, 10, 30, 30));
  // The outline runs through pixels 10 and 29 (right and bottom edges left
  // out); a 2-pixel pen centred on it covers 9-10 and 28-29.
  struct {
    int x, y;
    COLORREF want;
  } cases[] = {{8, 20, kWhite},  {9, 20, kBlue},   {10, 20, kBlue},  {11, 20, kDarkGreen}, {27, 20, kDarkGreen},
               {28, 20, kBlue},  {29, 20, kBlue},  {30, 20, kWhite}, {20, 8, kWhite},  {20, 9, kBlue},
               {20, 10, kBlue},  {20, 11, kDarkGreen}, {20, 28, kBlue},  {20, 29, kBlue},  {20, 30, kWhite},
               {10, 10, kBlue},  {29, 29, kBlue},  {30, 30, kWhite}};
  for (auto& k : cases) {
    EXPECT_EQ(GetPixel(c.dc, k.x, k.y), k.want) << k.x << "," << k.y;
    EXPECT_EQ(c.Bits(k.x, k.y), k.want) << k.x << "," << k.y;
  }
  SelectObject(c.dc, op);
  SelectObject(c.dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

// With no outline to draw, the fill gives up one more pixel at the right and bottom than FillRect
// would: for 2..10 FillRect covers 2 to 9, and this rectangle ends at 8.
TEST(Raster, RectangleWithNullPenIsOnePixelSmaller) {
  Canvas c(20, 20);
  HBRUSH brush = CreateSolidBrush(kDarkGreen);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, brush);
  Rectangle(c.dc, 2, 2, 10, 10);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), kDarkGreen);
  EXPECT_EQ(GetPixel(c.dc, 8, 8), kDarkGreen);
  EXPECT_EQ(GetPixel(c.dc, 9, 8), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 8, 9), kWhite);
  // A stock brush takes the place of the created one so that it is no longer selected when
  // deleted; stock objects themselves need no deletion.
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

TEST(Raster, TransparentBltSkipsTheKeyColourAndStretches) {
  Canvas dst(16, 16);
  Canvas src(4, 4);
  HBRUSH key = CreateSolidBrush(kMagenta);
  RECT all{0, 0, 4, 4};
  FillRect(src.dc, &all, key);
  DeleteObject(key);
  SetPixel(src.dc, 1, 1, RGB(0, 0, 0));
  SetPixel(src.dc, 2, 1, RGB(0, 0, 0));
  SetPixel(src.dc, 1, 2, RGB(10, 20, 30));
  SetPixel(src.dc, 2, 2, RGB(0, 0, 0));
  // 1:1 at (0, 0) and doubled at (8, 8)
  ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, kMagenta));
  // At double size, source pixel (x, y) covers columns 8 + 2x and 9 + 2x and rows 8 + 2y and 9 +
  // 2y. Source (1, 2) therefore fills columns 10-11 and rows 12-13, which is why (11, 13) holds
  // RGB(10, 20, 30). Destination (9, 9) and (14, 14) come from key-coloured source pixels (0, 0)
  // and (3, 3) and stay white.
  ASSERT_TRUE(TransparentBlt(dst.dc, 8, 8, 8, 8, src.dc, 0, 0, 4, 4, kMagenta));
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(dst.Bits(1, 2), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dst.dc, 3, 3), kWhite);
  EXPECT_EQ(GetPixel(dst.dc, 9, 9), kWhite);
  EXPECT_EQ(GetPixel(dst.dc, 10, 10), RGB(0, 0, 0));
  EXPECT_EQ(dst.Bits(11, 13), RGB(10, 20, 30));
  EXPECT_EQ(dst.Bits(13, 13), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dst.dc, 14, 14), kWhite);
}

TEST(Raster, AlphaBlendOfBlackOnWhiteAtHalf) {
  Canvas dst(8, 8);
  Canvas src(8, 8);
  RECT all{0, 0, 8, 8};
  FillRect(src.dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  // The constant alpha of 128 alone sets the mix; a last field of 0 means no per-pixel alpha is
  // used, which a 24-bit source does not have.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dst.dc, 2, 2, 4, 4, src.dc, 0, 0, 4, 4, bf));
  // 255 * (255 - 128) / 255 = 127
  EXPECT_EQ(GetPixel(dst.dc, 2, 2), RGB(127, 127, 127));
  EXPECT_EQ(dst.Bits(5, 5), RGB(127, 127, 127));
  EXPECT_EQ(GetPixel(dst.dc, 6, 6), kWhite);
  EXPECT_EQ(GetPixel(dst.dc, 1, 2), kWhite);
  // a source rectangle outside the source bitmap is refused
  SetLastError(0);
  // Source columns and rows 6 to 9 are asked for, but the bitmap ends at 7. The error is cleared
  // first so that the code read afterwards must come from this call.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 6, 6, 4, 4, bf));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(Raster, AlphaBlendWithPremultipliedSourceAlpha) {
  Canvas dst(4, 4);
  Canvas src(4, 4, 32, true);
  // premultiplied: half-transparent red is (128, 0, 0, 128)
  for (int i = 0; i < 16; ++i) {
    // Bytes run blue, green, red, alpha. All 16 pixels get the same value, so row order has no
    // bearing on the result.
    src.bits[i * 4 + 0] = 0;
    src.bits[i * 4 + 1] = 0;
    src.bits[i * 4 + 2] = 128;
    src.bits[i * 4 + 3] = 128;
  }
  // A constant alpha of 255 leaves the source unscaled, so only the per-pixel alpha counts.
  // Because the colour is already multiplied by that alpha, the blend adds it as it is and scales
  // just the destination by 255 - 128 = 127.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, bf));
  // red: 128 + 255 * 127 / 255 = 255; green and blue: 127
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(255, 127, 127));
}

TEST(Raster, RopCodes) {
  // Destination 0x0F0F0F... checked bit-wise per code with a source of
  // 0x33 and a brush of 0x55 in every channel.
  struct {
    // The bits of 0x0F, 0x33 and 0x55 run through all eight combinations of destination, source
    // and brush bit, so one byte checks a code's whole truth table. SRCERASE, for example, is
    // source AND NOT destination: 0x33 & 0xF0 = 0x30. PATPAINT is brush OR NOT source OR
    // destination: 0x55 | 0xCC | 0x0F = 0xDF.
    DWORD rop;
    BYTE want;
  } cases[] = {
      {SRCCOPY, 0x33},           {SRCPAINT, 0x33 | 0x0F},  {SRCAND, 0x33 & 0x0F},  {SRCINVERT, 0x33 ^ 0x0F},
      {NOTSRCCOPY, 0xCC},        {PATCOPY, 0x55},          {PATINVERT, 0x55 ^ 0x0F}, {DSTINVERT, 0xF0},
      {BLACKNESS, 0x00},         {WHITENESS, 0xFF},        {MERGECOPY, 0x55 & 0x33}, {SRCERASE, 0x33 & 0xF0},
      {NOTSRCERASE, (BYTE)~(0x33 | 0x0F)}, {MERGEPAINT, (BYTE)(0xCC | 0x0F)}, {PATPAINT, (BYTE)(0x55 | 0xCC | 0x0F)},
  };
  for (auto& k : cases) {
    // New canvases for each code keep one operation's result from becoming the next one's
    // destination.
    Canvas dst(2, 2), src(2, 2);
    HBRUSH d = CreateSolidBrush(RGB(0x0F, 0x0F, 0x0F)), s = CreateSolidBrush(RGB(0x33, 0x33, 0x33));
    RECT all{0, 0, 2, 2};
    FillRect(dst.dc, &all, d);
    FillRect(src.dc, &all, s);
    HBRUSH p = CreateSolidBrush(RGB(0x55, 0x55, 0x55));
    // The brush operand of a raster operation is the one selected in the destination DC, so it has
    // to be selected there before the BitBlt.
    HGDIOBJ old = SelectObject(dst.dc, p);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, k.rop)) << std::hex << k.rop;
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(k.want, k.want, k.want)) << std::hex << k.rop;
    SelectObject(dst.dc, old);
    DeleteObject(d);
    DeleteObject(s);
    DeleteObject(p);
  }
}

TEST(Raster, MonochromeMaskConversions) {
  // colour -> mono: the source background colour becomes white (1)
  Canvas src(4, 1);
  SetPixel(src.dc, 0, 0, RGB(0, 128, 128));
  SetPixel(src.dc, 1, 0, RGB(10, 10, 10));
  HDC monoDc = CreateCompatibleDC(src.dc);
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
  SelectObject(monoDc, mono);
  // The comparison uses the background colour of the source DC, not of the monochrome one. Pixel 0
  // matches it exactly and becomes 1; pixel 1 differs and becomes 0.
  SetBkColor(src.dc, RGB(0, 128, 128));
  BitBlt(monoDc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(monoDc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(0, 0, 0));
  // mono -> colour: 0 takes the text colour, 1 the background colour
  Canvas dst(4, 1);
  // In this direction the two colours are taken from the destination DC, so they are set on it
  // before the copy.
  SetTextColor(dst.dc, kRed);
  SetBkColor(dst.dc, kBlue);
  BitBlt(dst.dc, 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(dst.dc, 1, 0), kRed);
  // The DC goes first because it still has the bitmap selected, and a selected bitmap cannot be
  // deleted.
  DeleteDC(monoDc);
  DeleteObject(mono);
}

TEST(Raster, WorldTransformTurnsARectangleAndIdentityRestores) {
  Canvas c(120, 60);
  // World transforms need the advanced mode. The call returns the previous mode, which also shows
  // that a new DC starts in the compatible one.
  ASSERT_EQ(SetGraphicsMode(c.dc, GM_ADVANCED), GM_COMPATIBLE);
  // 90 degrees: x' = 100 - y, y' = x
  XFORM turn{0, 1, -1, 0, 100, 0};
  ASSERT_TRUE(SetWorldTransform(c.dc, &turn));
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, red);
  ASSERT_TRUE(Rectangle(c.dc, 10, 20, 40, 30));
  // logical x 10..40, y 20..30 lands on device x 70..80, y 10..40
  struct {
    int x, y;
    COLORREF want;
  } cases[] = {{70, 10, kRed},   {79, 39, kRed},   {75, 25, kRed},  {69, 20, kWhite},
               {80, 20, kWhite}, {75, 9, kWhite},  {75, 40, kWhite}, {15, 25, kWhite}};
  XFORM check{};
  // GetPixel takes logical coordinates, so the transform is reset before the device positions in
  // the table are read. Point (15, 25) lies inside the rectangle as given but must be white, which
  // shows that nothing was drawn unturned.
  ASSERT_TRUE(ModifyWorldTransform(c.dc, nullptr, MWT_IDENTITY));
  for (auto& k : cases) EXPECT_EQ(GetPixel(c.dc, k.x, k.y), k.want) << k.x << "," << k.y;
  ASSERT_TRUE(GetWorldTransform(c.dc, &check));
  EXPECT_EQ(check.eM11, 1.0f);
  EXPECT_EQ(check.eM12, 0.0f);
  EXPECT_EQ(check.eM21, 0.0f);
  EXPECT_EQ(check.eM22, 1.0f);
  EXPECT_EQ(check.eDx, 0.0f);
  EXPECT_EQ(check.eDy, 0.0f);
  // drawing after the reset lands untransformed
  RECT r{0, 0, 5, 5};
  FillRect(c.dc, &r, red);
  EXPECT_EQ(GetPixel(c.dc, 4, 4), kRed);
  EXPECT_EQ(GetPixel(c.dc, 5, 4), kWhite);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
  // the compatible mode refuses world transforms
  Canvas d(4, 4);
  EXPECT_FALSE(SetWorldTransform(d.dc, &turn));
}

TEST(Raster, MappingModesAndViewportOrigin) {
  Canvas c(50, 50);
  // The mode is set before the extents because MM_TEXT ignores attempts to change them. A window
  // of 100 on a viewport of 50 halves lengths, and the origin is then added in device units:
  // logical 20 lands at 20 * 50 / 100 + 10 = 20.
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExtEx(c.dc, 100, 100, nullptr);
  SetViewportExtEx(c.dc, 50, 50, nullptr);
  SetViewportOrgEx(c.dc, 10, 0, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{0, 0, 20, 20};  // device 10..20, 0..10
  FillRect(c.dc, &r, red);
  DeleteObject(red);
  EXPECT_EQ(GetPixel(c.dc, 0, 0), kRed);  // logical (0,0) is device (10,0)
  // Back in MM_TEXT one logical unit is one pixel, but the viewport origin survives the mode
  // change and has to be cleared separately before the reads below use device positions.
  SetMapMode(c.dc, MM_TEXT);
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(c.dc, 10, 0), kRed);
  EXPECT_EQ(GetPixel(c.dc, 19, 9), kRed);
  EXPECT_EQ(GetPixel(c.dc, 20, 9), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 9, 0), kWhite);
}

TEST(Raster, ClippingLimitsDrawing) {
  Canvas c(30, 30);
  HRGN rgn = CreateRectRgn(5, 5, 15, 15);
  EXPECT_EQ(SelectClipRgn(c.dc, rgn), SIMPLEREGION);
  // Cutting a hole out of the middle leaves an area that one rectangle cannot describe, hence the
  // complex result. The bounding box checked later is still 5 to 15, as the hole does not touch
  // its edges.
  EXPECT_EQ(ExcludeClipRect(c.dc, 8, 8, 10, 10), COMPLEXREGION);
  RECT all{0, 0, 30, 30};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(c.dc, &all, red);
  // These reads use the bits because GetPixel returns CLR_INVALID outside the clip region and
  // could not show that those pixels stayed white.
  EXPECT_EQ(c.Bits(5, 5), kRed);
  EXPECT_EQ(c.Bits(14, 14), kRed);
  EXPECT_EQ(c.Bits(15, 14), kWhite);
  EXPECT_EQ(c.Bits(4, 5), kWhite);
  EXPECT_EQ(c.Bits(8, 8), kWhite);
  EXPECT_EQ(c.Bits(10, 10), kRed);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 15);
  // Dropping the old clip first is essential: 5..15 and 20..22 do not overlap, so intersecting
  // them would leave nothing to draw on.
  SelectClipRgn(c.dc, nullptr);
  IntersectClipRect(c.dc, 20, 20, 22, 22);
  FillRect(c.dc, &all, red);
  EXPECT_EQ(c.Bits(21, 21), kRed);
  EXPECT_EQ(c.Bits(22, 21), kWhite);
  DeleteObject(red);
  DeleteObject(rgn);
}

TEST(Raster, SaveAndRestoreDC) {
  Canvas c(10, 10);
  int level = SaveDC(c.dc);
  ASSERT_EQ(level, 1);
  SetTextColor(c.dc, kRed);
  SetBkMode(c.dc, TRANSPARENT);
  IntersectClipRect(c.dc, 0, 0, 2, 2);
  // A level of -1 means the most recent save. Restoring undoes the text colour, background mode
  // and clip together and removes the saved state, so level 1 no longer exists for the last call.
  ASSERT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 10);
  EXPECT_FALSE(RestoreDC(c.dc, 1));  // nothing saved any more
}

TEST(Raster, StretchDIBitsCountsSourceRowsFromTheBottom) {
  Canvas c(4, 4);
  // a 2 x 2 bottom-up DIB: bottom row red, top row blue
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE px[16] = {0, 0, 255, 0, 0, 255, 0, 0,  // bottom row, padded to 8
                 255, 0, 0, 255, 0, 0, 0, 0};
  // source row 0 counted from the bottom: the red row
  ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, px, &bi, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(c.dc, 0, 0), kRed);
  // The width doubles from 2 to 4 while the two rows keep their height, landing on y = 1 and 2.
  // The image's top row, blue, goes to y = 1 and its bottom row, red, to y = 2. The return value
  // counts scan lines.
  ASSERT_EQ(StretchDIBits(c.dc, 0, 1, 4, 2, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(GetPixel(c.dc, 3, 1), kBlue);
  EXPECT_EQ(GetPixel(c.dc, 0, 2), kRed);
  // pixels past the end of the buffer are refused, not read
  bi.bmiHeader.biHeight = 100000;
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 2, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(Raster, GetDIBitsAndSetDIBitsRoundTrip) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap is made compatible with the screen DC because a new memory DC holds a 1 x 1
  // monochrome bitmap and would give a monochrome result. It stays unselected, as SetDIBits and
  // GetDIBits require.
  HBITMAP bmp = CreateCompatibleBitmap(GetDC(nullptr), 3, 2);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // rows of 9 bytes padded to 12
  BYTE in[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  ASSERT_EQ(SetDIBits(dc, bmp, 0, 2, in, &bi, DIB_RGB_COLORS), 2);
  BYTE out[24] = {};
  ASSERT_EQ(GetDIBits(dc, bmp, 0, 2, out, &bi, DIB_RGB_COLORS), 2);
  // Only the 9 pixel bytes of each row are compared; the 3 padding bytes carry no image data.
  EXPECT_EQ(0, memcmp(in, out, 9));
  EXPECT_EQ(0, memcmp(in + 12, out + 12, 9));
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST(Raster, GradientFillAndFloodFill) {
  Canvas c(11, 4);
  // Vertex colours are 16 bits per channel, with the visible value in the high byte. Halfway, at x
  // = 5 of 10, 0xFF00 * 5 / 10 = 0x7F80, whose high byte is 127.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {10, 4, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT gr{0, 1};
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 5, 2), RGB(127, 127, 127));
  EXPECT_EQ(GetPixel(c.dc, 10, 0), kWhite);  // outside: right edge left out
  Canvas f(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  SelectObject(f.dc, pen);
  // With the null brush the rectangle is only a blue outline at 2 and 7, leaving the inside white
  // for the flood fill.
  SelectObject(f.dc, GetStockObject(NULL_BRUSH));
  Rectangle(f.dc, 2, 2, 8, 8);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(f.dc, red);
  // In border mode the fill spreads from (4, 4) over every colour except blue, using the brush now
  // selected. It reaches 3 to 6 and stops at the outline, so (1, 1) stays white.
  ASSERT_TRUE(ExtFloodFill(f.dc, 4, 4, kBlue, FLOODFILLBORDER));
  EXPECT_EQ(GetPixel(f.dc, 3, 3), kRed);
  EXPECT_EQ(GetPixel(f.dc, 2, 2), kBlue);
  EXPECT_EQ(GetPixel(f.dc, 1, 1), kWhite);
  SelectObject(f.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(f.dc, GetStockObject(BLACK_PEN));
  DeleteObject(red);
  DeleteObject(pen);
}

TEST(Raster, ObjectsAndErrors) {
  HPEN pen = CreatePen(PS_DASH, 3, kRed);
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(pen, sizeof(lp), &lp), (int)sizeof(lp));
  EXPECT_EQ(lp.lopnStyle, (UINT)PS_DASH);
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, kRed);
  EXPECT_EQ(GetObjectType(pen), (DWORD)OBJ_PEN);
  ASSERT_TRUE(DeleteObject(pen));
  SetLastError(0);
  // A deleted handle must be recognised as stale: the type is 0 and the error is set, rather than
  // the old object being reported.
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  Canvas c(4, 4);
  // the bitmap in the DC cannot be deleted while it is selected
  EXPECT_FALSE(DeleteObject(c.bmp));
  BITMAP bm{};
  // The refused deletion must leave the bitmap intact, so its properties are read afterwards. A
  // row is 4 * 3 = 12 bytes, already a multiple of 4, so no padding is added.
  ASSERT_EQ(GetObjectW(c.bmp, sizeof(bm), &bm), (int)sizeof(bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(bm.bmBits, c.bits);
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, 4, 0), CLR_INVALID);
}

TEST(Raster, PackedDibBecomesABitmap) {
  // header, two colours, a 2 x 2 1-bit image (rows padded to 4 bytes)
  std::vector<BYTE> dib(40 + 8 + 8, 0);
  // The colour count is left at 0, which for a 1-bit image means the full two entries. The pixels
  // therefore start at 40 + 2 * 4 = 48.
  BITMAPINFOHEADER h{40, 2, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  memcpy(dib.data(), &h, 40);
  RGBQUAD pal[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};  // red, blue
  memcpy(dib.data() + 40, pal, 8);
  // The leftmost pixel is the highest bit, so 0x40 gives indices 0, 1 (red, blue) and 0x80 gives
  // 1, 0 (blue, red). Rows are stored bottom first, so (0, 0) comes from byte 52 and is blue.
  dib[48] = 0x40;  // bottom row: 0 1
  dib[52] = 0x80;  // top row: 1 0
  HBITMAP bmp = cvx::gdi::CreateBitmapFromPackedDib(dib.data(), dib.size());
  ASSERT_NE(bmp, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(dc, 1, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 1, 1), kBlue);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  // the old core header: 12 bytes, colours of 3 bytes
  std::vector<BYTE> core = {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 1, 0,  // 2 x 2, 1 bit
                            0, 0, 255, 255, 0, 0,                  // red, blue
                            0x40, 0, 0, 0, 0x80, 0, 0, 0};
  // With 3-byte colours the pixels start at 12 + 2 * 3 = 18, so a reader that assumed 4-byte
  // entries would take them from the wrong place.
  HBITMAP cb = cvx::gdi::CreateBitmapFromPackedDib(core.data(), core.size());
  ASSERT_NE(cb, nullptr);
  HDC cdc = CreateCompatibleDC(nullptr);
  HGDIOBJ cold = SelectObject(cdc, cb);
  EXPECT_EQ(GetPixel(cdc, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(cdc, 0, 1), kRed);
  SelectObject(cdc, cold);
  DeleteDC(cdc);
  DeleteObject(cb);
  // no module: no bitmap
  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(32754)), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  // a block cut short is refused
  SetLastError(0);
  // The block needs 56 bytes and gets 55. The missing one is only padding of the top row, yet rows
  // must be present in full.
  EXPECT_EQ(cvx::gdi::CreateBitmapFromPackedDib(dib.data(), dib.size() - 1), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

}  // namespace
