// A DC drawing on the DDI device: shapes reach a driver whole, at the
// positions the DC's transforms give, and without hooks the engine draws the
// pixels a memory DC draws.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ddi/ddidevice.h"
#include "platform/ddi/tests/engine_bitmap.h"
#include "platform/gdi/devicedc.h"
#include "platform/gdi/wingdi.h"
#include "testsupport/canvas.h"

namespace {

struct Recorded {
  struct Blit {
    RECTL rect;
    ULONG color;
    ROP4 rop4;
  };
  struct Fill {
    std::vector<FLONG> flags;        // of each run
    std::vector<POINTFIX> points;    // all runs' points
  };
  struct Text {
    std::vector<GLYPHPOS> glyphs;
    std::u16string text;
  };
  std::vector<Blit> blits;
  std::vector<Fill> fills;
  std::vector<Text> texts;
  std::vector<std::pair<RECTL, RECTL>> stretches;  // destination, source
};
Recorded* g_rec = nullptr;

BOOL APIENTRY RecordBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL* prclTrg, POINTL*, POINTL*,
                           BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
  g_rec->blits.push_back({*prclTrg, pbo ? BRUSHOBJ_ulGetBrushColor(pbo) : 0xFFFFFFFFu, rop4});
  return TRUE;
}

BOOL APIENTRY RecordFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  Recorded::Fill f;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    f.flags.push_back(pd.flags);
    f.points.insert(f.points.end(), pd.pptfx, pd.pptfx + pd.count);
  } while (more);
  g_rec->fills.push_back(f);
  return TRUE;
}

BOOL APIENTRY RecordTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                            MIX) {
  Recorded::Text t;
  t.glyphs.assign(pstro->pgp, pstro->pgp + pstro->cGlyphs);
  t.text.assign(pstro->pwszOrg, pstro->cGlyphs);
  g_rec->texts.push_back(t);
  return TRUE;
}

BOOL APIENTRY RecordStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                               RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG) {
  g_rec->stretches.push_back({*prclDest, *prclSrc});
  return TRUE;
}

using ddi_test::EngineBitmap;

// The second page of a 2-up sheet: half size, moved right by 100 pixels.
void TwoUpSecondPage(HDC dc) {
  SetGraphicsMode(dc, GM_ADVANCED);
  XFORM x{0.5f, 0, 0, 0.5f, 100, 0};
  SetWorldTransform(dc, &x);
}

// A red rectangle without outline and a blue Bezier shape.
void DrawPage(HDC dc) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Rectangle(dc, 20, 40, 120, 140);
  SelectObject(dc, blue);
  BeginPath(dc);
  MoveToEx(dc, 0, 160, nullptr);
  POINT curve[3] = {{40, 160}, {80, 200}, {80, 240}};
  PolyBezierTo(dc, curve, 3);
  LineTo(dc, 0, 240);
  CloseFigure(dc);
  EndPath(dc);
  FillPath(dc);
  // a 4 x 2 picture stretched over 80 x 40
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t bits[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}, {255, 255, 255, 0, 128, 255, 40, 40, 40, 90, 0, 90}};
  StretchDIBits(dc, 20, 20, 80, 40, 0, 0, 4, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  DeleteObject(blue);
}

TEST(DdiDevice, ShapesReachTheDriverWholeAtTheirTransformedPlaces) {
  Recorded rec;
  g_rec = &rec;
  EngineBitmap page(200, 200);
  cvx::ddi::DdiFunctions drv;
  drv.bitBlt = RecordBitBlt;
  drv.fillPath = RecordFillPath;
  drv.textOut = RecordTextOut;
  drv.stretchBlt = RecordStretchBlt;
  auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv,
                                                      HOOK_BITBLT | HOOK_FILLPATH | HOOK_TEXTOUT | HOOK_STRETCHBLT);
  HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 600, 600);
  ASSERT_NE(dc, nullptr);
  TwoUpSecondPage(dc);
  DrawPage(dc);
  // a line of text with its own advances, from the base line
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  INT dx[4] = {20, 20, 20, 20};
  EXPECT_TRUE(ExtTextOutW(dc, 10, 190, 0, nullptr, u"Page", 4, dx));
  DeleteDC(dc);
  g_rec = nullptr;

  // the rectangle: one blit with the red brush over (20,40)-(120,140) halved
  // and moved: the pixels 110..159 across and 20..69 down
  ASSERT_EQ(rec.blits.size(), 1u);
  EXPECT_EQ(rec.blits[0].rect.left, 110);
  EXPECT_EQ(rec.blits[0].rect.top, 20);
  EXPECT_EQ(rec.blits[0].rect.right, 160);
  EXPECT_EQ(rec.blits[0].rect.bottom, 70);
  EXPECT_EQ(rec.blits[0].color, (ULONG)RGB(255, 0, 0));
  EXPECT_EQ(rec.blits[0].rop4, 0xF0F0u);

  // the shape: one fill whose curve stays a Bezier, in 28.4 device units
  ASSERT_EQ(rec.fills.size(), 1u);
  bool bezier = false;
  for (FLONG f : rec.fills[0].flags) bezier |= (f & PD_BEZIERS) != 0;
  EXPECT_TRUE(bezier);
  auto fx = [](double v) { return (FIX)(v * 16); };
  std::vector<POINTFIX> want = {{fx(100), fx(80)},  {fx(120), fx(80)}, {fx(140), fx(100)},
                                {fx(140), fx(120)}, {fx(100), fx(120)}};
  ASSERT_GE(rec.fills[0].points.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rec.fills[0].points[i].x, want[i].x) << i;
    EXPECT_EQ(rec.fills[0].points[i].y, want[i].y) << i;
  }

  // the text: one call, one glyph position per character, 10 pixels apart
  // on the base line at (105, 95)
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0].text, u"Page");
  ASSERT_EQ(rec.texts[0].glyphs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rec.texts[0].glyphs[i].ptl.x, 105 + 10 * (LONG)i) << i;
    EXPECT_EQ(rec.texts[0].glyphs[i].ptl.y, 95) << i;
  }
  EXPECT_NE(rec.texts[0].glyphs[0].hg, rec.texts[0].glyphs[1].hg);

  // the picture: one stretch of all of it onto (20,20)-(100,60) halved and moved
  ASSERT_EQ(rec.stretches.size(), 1u);
  RECTL d = rec.stretches[0].first, s = rec.stretches[0].second;
  EXPECT_EQ(d.left, 110);
  EXPECT_EQ(d.top, 10);
  EXPECT_EQ(d.right, 150);
  EXPECT_EQ(d.bottom, 30);
  EXPECT_EQ(s.right - s.left, 4);
  EXPECT_EQ(s.bottom - s.top, 2);
}

TEST(DdiDevice, WithoutHooksTheEngineDrawsTheMemoryDcsPixels) {
  cvxtest::Canvas canvas(200, 200);
  TwoUpSecondPage(canvas.dc);
  DrawPage(canvas.dc);
  ModifyWorldTransform(canvas.dc, nullptr, MWT_IDENTITY);  // read the pixels where they are

  EngineBitmap page(200, 200);
  cvx::ddi::DdiFunctions none;
  auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &none, 0);
  HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 96, 96);
  ASSERT_NE(dc, nullptr);
  TwoUpSecondPage(dc);
  DrawPage(dc);
  // gradients do not reach the device yet: refused, not dropped
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {10, 10, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT r{0, 1};
  EXPECT_FALSE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  DeleteDC(dc);

  int differ = 0, inked = 0;
  for (LONG y = 0; y < 200; ++y)
    for (LONG x = 0; x < 200; ++x) {
      differ += GetPixel(canvas.dc, x, y) != page.At(x, y);
      inked += page.At(x, y) != RGB(255, 255, 255);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(inked, 2500);  // the rectangle alone is 50 x 50
}

TEST(DdiDevice, BandsEqualTheWholePage) {
  cvx::ddi::DdiFunctions none;
  auto draw = [&](EngineBitmap& target, POINTL origin) {
    auto device = std::make_shared<cvx::ddi::DdiDevice>(target.so, &none, 0, origin);
    HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 96, 96);
    ASSERT_NE(dc, nullptr);
    TwoUpSecondPage(dc);
    DrawPage(dc);
    DeleteDC(dc);
  };
  EngineBitmap whole(200, 200);
  draw(whole, {0, 0});
  for (LONG top : {0, 70, 140}) {
    EngineBitmap band(200, 70);
    draw(band, {0, top});
    int differ = 0;
    for (LONG y = 0; y < 70 && top + y < 200; ++y)
      for (LONG x = 0; x < 200; ++x) differ += band.At(x, y) != whole.At(x, top + y);
    EXPECT_EQ(differ, 0) << "band at " << top;
  }
}

}  // namespace

namespace {
std::vector<RECTL>* g_copies = nullptr;
BOOL APIENTRY RecordCopyBits(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDest, POINTL*) {
  if (psoSrc) g_copies->push_back(*prclDest);
  return TRUE;
}
}  // namespace

TEST(DdiDevice, UnstretchedCopiesGoToCopyBitsElseToBitBltWithTheSource) {
  struct Case {
    FLONG hooks;
    size_t copies, blits;
  } cases[] = {{HOOK_COPYBITS | HOOK_BITBLT | HOOK_STRETCHBLT, 1, 0}, {HOOK_BITBLT | HOOK_STRETCHBLT, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hooks);
    Recorded rec;
    std::vector<RECTL> copies;
    g_rec = &rec;
    g_copies = &copies;
    EngineBitmap page(100, 100);
    cvx::ddi::DdiFunctions drv;
    drv.bitBlt = RecordBitBlt;
    drv.copyBits = RecordCopyBits;
    drv.stretchBlt = RecordStretchBlt;
    auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv, c.hooks);
    HDC dc = cvx::gdi::CreateDeviceDC(device, 100, 100, 600, 600);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t bits[2][12] = {};
    StretchDIBits(dc, 10, 20, 4, 2, 0, 0, 4, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
    DeleteDC(dc);
    g_rec = nullptr;
    EXPECT_EQ(copies.size(), c.copies);
    EXPECT_EQ(rec.blits.size(), c.blits);
    EXPECT_TRUE(rec.stretches.empty());
    RECTL at = c.copies ? copies[0] : rec.blits[0].rect;
    EXPECT_EQ(at.left, 10);
    EXPECT_EQ(at.top, 20);
    EXPECT_EQ(at.right, 14);
    EXPECT_EQ(at.bottom, 22);
    if (c.blits) {
      EXPECT_EQ(rec.blits[0].rop4, 0xCCCCu);
    }
  }
}

TEST(DdiDevice, AnsiTextArrivesAsItsCharactersInTheFontsCodePage) {
  Recorded rec;
  g_rec = &rec;
  EngineBitmap page(200, 100);
  cvx::ddi::DdiFunctions drv;
  drv.textOut = RecordTextOut;
  auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv, HOOK_TEXTOUT);
  HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 100, 600, 600);
  ASSERT_NE(dc, nullptr);
  SetBkMode(dc, TRANSPARENT);
  // 0xE9 and 0x80 of the ANSI code page (1252): e acute and the euro sign
  EXPECT_TRUE(TextOutA(dc, 10, 10, "Caf\xE9 \x80", 6));
  DeleteDC(dc);
  g_rec = nullptr;
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0].text, u"Caf\u00E9 \u20AC");

  // character set, code page and font-signature bit of each other
  struct Case {
    DWORD source, flags;
    UINT charset, codePage;
    DWORD csb;
  } cases[] = {{ANSI_CHARSET, TCI_SRCCHARSET, ANSI_CHARSET, 1252, 1u << 0},
               {932, TCI_SRCCODEPAGE, SHIFTJIS_CHARSET, 932, 1u << 17},
               {1u << 2, TCI_SRCFONTSIG, RUSSIAN_CHARSET, 1251, 1u << 2}};
  for (const Case& c : cases) {
    CHARSETINFO ci{};
    DWORD sig[2] = {c.source, 0};
    DWORD* src = c.flags == TCI_SRCFONTSIG ? sig : reinterpret_cast<DWORD*>((ULONG_PTR)c.source);
    ASSERT_TRUE(TranslateCharsetInfo(src, &ci, c.flags)) << c.source;
    EXPECT_EQ(ci.ciCharset, c.charset);
    EXPECT_EQ(ci.ciACP, c.codePage);
    EXPECT_EQ(ci.fs.fsCsb[0], c.csb);
  }
  CHARSETINFO ci{};
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>((ULONG_PTR)12345), &ci, TCI_SRCCODEPAGE));
}
