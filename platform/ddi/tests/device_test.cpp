// A DC drawing on the DDI device: shapes reach a driver whole, at the
// positions the DC's transforms give, and without hooks the engine draws the
// pixels a memory DC draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddi/ddidevice.h"
#include "platform/ddi/tests/engine_bitmap.h"
#include "platform/gdi/devicedc.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "testsupport/canvas.h"
#include "testsupport/system_folder.h"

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
    FLONG fontType = 0;       // of the FONTOBJ
    BYTE pitchAndFamily = 0;  // of its face
    LONG firstInkWidth = 0;   // of the first glyph's bits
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

BOOL APIENTRY RecordTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                            POINTL*, MIX) {
  Recorded::Text t;
  t.glyphs.assign(pstro->pgp, pstro->pgp + pstro->cGlyphs);
  t.text.assign(pstro->pwszOrg, pstro->cGlyphs);
  if (pfo) {
    t.fontType = pfo->flFontType;
    if (IFIMETRICS* ifi = FONTOBJ_pifi(pfo)) t.pitchAndFamily = ifi->jWinPitchAndFamily;
    GLYPHDATA* gd = nullptr;
    HGLYPH hg = pstro->cGlyphs ? pstro->pgp[0].hg : 0;
    if (pstro->cGlyphs && FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, (PVOID*)&gd) == 1 && gd && gd->gdf.pgb)
      t.firstInkWidth = gd->gdf.pgb->sizlBitmap.cx;
  }
  g_rec->texts.push_back(t);
  return TRUE;
}

// A 600 dpi device DC over `page` whose driver hooks and records text output.
HDC TextRecordingDC(const ddi_test::EngineBitmap& page, LONG width, LONG height) {
  static const cvx::ddi::DdiFunctions drv = [] {
    cvx::ddi::DdiFunctions f;
    f.textOut = RecordTextOut;
    return f;
  }();
  auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv, HOOK_TEXTOUT);
  return cvx::gdi::CreateDeviceDC(device, width, height, 600, 600);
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

// A memory DC of 8 x 8 pixels: green with a magenta square in its middle.
struct Sprite {
  cvxtest::Canvas canvas{8, 8};
  HDC dc = canvas.dc;
  Sprite() {
    RECT all{0, 0, 8, 8}, middle{2, 2, 6, 6};
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0)), magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, green);
    FillRect(dc, &middle, magenta);
    DeleteObject(green);
    DeleteObject(magenta);
  }
};

// Half-transparent, colour-keyed and shaded drawing.
void DrawBlendsAndGradients(HDC dc) {
  Sprite sprite;
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  EXPECT_TRUE(AlphaBlend(dc, 10, 10, 16, 16, sprite.dc, 0, 0, 8, 8, half));
  EXPECT_TRUE(TransparentBlt(dc, 140, 10, 8, 8, sprite.dc, 0, 0, 8, 8, RGB(255, 0, 255)));
  TRIVERTEX v[3] = {{150, 150, 0xFF00, 0, 0, 0}, {190, 190, 0, 0, 0xFF00, 0}, {150, 190, 0, 0xFF00, 0, 0}};
  GRADIENT_RECT r{0, 1};
  EXPECT_TRUE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  GRADIENT_TRIANGLE t{0, 1, 2};
  EXPECT_TRUE(GradientFill(dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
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

// Shapes drawn one after another each reach the driver with their own
// figures from their first point, also after a driver that left the path
// before its end: nothing of the shape before stays in the path or clip
// objects the driver is handed.
bool g_firstRunOnly = false;
BOOL APIENTRY RecordFirstRunOfFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix,
                                       FLONG mode) {
  if (!g_firstRunOnly) return RecordFillPath(pso, ppo, pco, pbo, org, mix, mode);
  Recorded::Fill f;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  PATHOBJ_bEnum(ppo, &pd);
  f.flags.push_back(pd.flags);
  f.points.assign(pd.pptfx, pd.pptfx + pd.count);
  g_rec->fills.push_back(f);
  return TRUE;
}

TEST(DdiDevice, ShapesInARowReachTheDriverEachWithItsOwnFigures) {
  for (bool firstRunOnly : {false, true}) {
    Recorded rec;
    g_rec = &rec;
    g_firstRunOnly = firstRunOnly;
    EngineBitmap page(200, 200);
    cvx::ddi::DdiFunctions drv;
    drv.fillPath = RecordFirstRunOfFillPath;
    auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv, HOOK_FILLPATH);
    HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 600, 600);
    ASSERT_NE(dc, nullptr);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    const POINT two[7] = {{10, 10}, {30, 10}, {10, 30}, {50, 50}, {90, 50}, {90, 70}, {50, 70}};
    const INT counts[2] = {3, 4};
    EXPECT_TRUE(PolyPolygon(dc, two, counts, 2));
    const POINT one[3] = {{100, 100}, {120, 100}, {100, 120}};
    EXPECT_TRUE(Polygon(dc, one, 3));
    EXPECT_TRUE(PolyPolygon(dc, two, counts, 2));
    DeleteDC(dc);
    g_rec = nullptr;
    g_firstRunOnly = false;

    // each figure one run of lines, begun, ended and closed, in 28.4 device units
    const FLONG whole = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;
    auto fixed = [](std::initializer_list<POINT> pts) {
      std::vector<std::pair<FIX, FIX>> v;
      for (POINT p : pts) v.push_back({p.x * 16, p.y * 16});
      return v;
    };
    auto seen = [](const Recorded::Fill& f) {
      std::vector<std::pair<FIX, FIX>> v;
      for (POINTFIX p : f.points) v.push_back({p.x, p.y});
      return v;
    };
    const auto first = fixed({{10, 10}, {30, 10}, {10, 30}}), second = fixed({{50, 50}, {90, 50}, {90, 70}, {50, 70}});
    const auto triangle = fixed({{100, 100}, {120, 100}, {100, 120}});
    ASSERT_EQ(rec.fills.size(), 3u) << firstRunOnly;
    for (size_t k : {size_t(0), size_t(2)}) {
      if (firstRunOnly) {
        EXPECT_EQ(rec.fills[k].flags, std::vector<FLONG>{whole}) << k;
        EXPECT_EQ(seen(rec.fills[k]), first) << k;
        continue;
      }
      EXPECT_EQ(rec.fills[k].flags, (std::vector<FLONG>{whole, whole})) << k;
      auto both = first;
      both.insert(both.end(), second.begin(), second.end());
      EXPECT_EQ(seen(rec.fills[k]), both) << k;
    }
    EXPECT_EQ(rec.fills[1].flags, std::vector<FLONG>{whole}) << firstRunOnly;
    EXPECT_EQ(seen(rec.fills[1]), triangle) << firstRunOnly;
  }
}

TEST(DdiDevice, WithoutHooksTheEngineDrawsTheMemoryDcsPixels) {
  cvxtest::Canvas canvas(200, 200);
  TwoUpSecondPage(canvas.dc);
  DrawPage(canvas.dc);
  DrawBlendsAndGradients(canvas.dc);
  ModifyWorldTransform(canvas.dc, nullptr, MWT_IDENTITY);  // read the pixels where they are

  EngineBitmap page(200, 200);
  cvx::ddi::DdiFunctions none;
  auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &none, 0);
  HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 96, 96);
  ASSERT_NE(dc, nullptr);
  TwoUpSecondPage(dc);
  DrawPage(dc);
  DrawBlendsAndGradients(dc);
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

// Pictures and filled regions in a cell that a layout turns or mirrors (the
// quarter turns of 2-up and 6-up, booklet's upside-down tilt, a mirror):
// the engine draws on the device what a memory DC draws, the region at the
// place the DC's transform gives it.
TEST(DdiDevice, TurnedPicturesAndRegionsGiveTheMemoryDcsPixels) {
  struct Case {
    const char* name;
    XFORM xf;
  } cases[] = {
      {"quarter turn", {0, -1, 1, 0, 10, 190}},
      {"quarter turn back", {0, 0.5f, -0.5f, 0, 190, 10}},
      {"upside down, a tenth of a degree off", {-0.99999848f, 0.00174533f, -0.00174533f, -0.99999848f, 195, 195}},
      {"mirrored", {-0.5f, 0, 0, 0.5f, 150, 20}},
  };
  auto draw = [](HDC dc, const XFORM& xf) {
    SetGraphicsMode(dc, GM_ADVANCED);
    SetWorldTransform(dc, &xf);
    DrawPage(dc);
    HRGN region = CreateRectRgn(130, 10, 170, 60);
    HRGN notch = CreateRectRgn(140, 30, 150, 70);
    CombineRgn(region, region, notch, RGN_OR);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    EXPECT_TRUE(FillRgn(dc, region, green));
    DeleteObject(green);
    DeleteObject(region);
    DeleteObject(notch);
    Sprite sprite;
    EXPECT_TRUE(TransparentBlt(dc, 20, 150, 32, 32, sprite.dc, 0, 0, 8, 8, RGB(255, 0, 255)));
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    EXPECT_TRUE(AlphaBlend(dc, 60, 150, 16, 16, sprite.dc, 0, 0, 8, 8, half));
    EXPECT_TRUE(BitBlt(dc, 100, 150, 8, 8, sprite.dc, 0, 0, SRCINVERT));
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvxtest::Canvas canvas(200, 200);
    draw(canvas.dc, c.xf);
    EngineBitmap page(200, 200);
    cvx::ddi::DdiFunctions none;
    auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &none, 0);
    HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 96, 96);
    ASSERT_NE(dc, nullptr);
    draw(dc, c.xf);
    DeleteDC(dc);
    // every pixel as the memory DC has it, or as it has it a pixel away
    // (an edge of a turned shape falls on a pixel centre)
    int unexplained = 0, inked = 0, green = 0;
    for (LONG y = 0; y < 200; ++y)
      for (LONG x = 0; x < 200; ++x) {
        uint32_t eng = page.At(x, y);
        inked += eng != RGB(255, 255, 255);
        green += eng == RGB(0, 160, 0);
        if (GetPixel(canvas.dc, x, y) == eng) continue;
        bool near = false;
        for (LONG dy = -1; dy <= 1 && !near; ++dy)
          for (LONG dx = -1; dx <= 1 && !near; ++dx) {
            LONG nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= 200 || ny >= 200) continue;
            near = GetPixel(canvas.dc, nx, ny) == eng || page.At(nx, ny) == GetPixel(canvas.dc, x, y);
          }
        unexplained += !near;
      }
    EXPECT_EQ(unexplained, 0);
    EXPECT_GT(inked, 3000);
    // the region and the picture where the transform puts them: the middle
    // of the region's upper rectangle is green, the middle of the picture's
    // orange pixel (top row, second column; the picture covers 20..100 x
    // 20..60) orange
    auto at = [&](double x, double y) {
      return page.At((LONG)std::floor(c.xf.eM11 * x + c.xf.eM21 * y + c.xf.eDx),
                     (LONG)std::floor(c.xf.eM12 * x + c.xf.eM22 * y + c.xf.eDy));
    };
    EXPECT_EQ(at(150, 35), (uint32_t)RGB(0, 160, 0));
    EXPECT_EQ(at(50, 30), (uint32_t)RGB(255, 128, 0));
    EXPECT_GT(green, 1000 * std::fabs(c.xf.eM11 * c.xf.eM22 - c.xf.eM12 * c.xf.eM21));
  }
}

// A metafile's text records turned into comments of the same size.
std::vector<uint8_t> WithoutText(std::vector<uint8_t> emf) {
  const uint32_t kExtTextOutW = 84, kComment = 70;
  for (size_t at = 0; at + 8 <= emf.size();) {
    uint32_t type, size;
    memcpy(&type, &emf[at], 4);
    memcpy(&size, &emf[at + 4], 4);
    if (size < 8 || size > emf.size() - at) break;
    if (type == kExtTextOutW && size >= 12) {
      uint32_t data = size - 12;
      memcpy(&emf[at], &kComment, 4);
      memcpy(&emf[at + 8], &data, 4);
    }
    at += size;
  }
  return emf;
}

// Pages of a sample document as a memory DC and as the DDI device of an
// engine bitmap without hooks draw them.
struct PlayedPages {
  static constexpr int w = 425, h = 550;  // a letter page at 50 dpi
  cvxtest::Canvas memory{w, h};
  EngineBitmap engine{w, h};
  explicit PlayedPages(const std::vector<uint8_t>& bytes) {
    RECT frame{0, 0, w, h};
    HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
    EXPECT_TRUE(PlayEnhMetaFile(memory.dc, emf, &frame));
    cvx::ddi::DdiFunctions none;
    auto device = std::make_shared<cvx::ddi::DdiDevice>(engine.so, &none, 0);
    HDC dc = cvx::gdi::CreateDeviceDC(device, w, h, 96, 96);
    EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &frame));
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
  }
};

// Each sample document played by a memory DC and by the DDI device. A pixel
// may differ only where an edge lies one pixel further on one page than on
// the other (the other page has its colour beside it); stretched pictures
// come out of one stretch kernel, so their pixels agree. Glyph edges are smoothed
// on the memory DC and whole pixels on the engine, so the pages are compared
// without their text, and the text by where its ink lies.
TEST(DdiDevice, SampleDocumentsGiveTheMemoryDcsPixels) {
  constexpr int w = PlayedPages::w, h = PlayedPages::h;
  auto same = [](uint32_t a, uint32_t b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); };
  for (const char* name : {"shapes.emf", "photo.emf", "text.emf"}) {
    std::vector<uint8_t> bytes = cvxtest::SampleDocument(name);
    PlayedPages plain(WithoutText(bytes)), full(bytes);
    int unexplained = 0, inked = 0;
    // the box of the text's ink on each page: where the text changed it
    RECT memText{w, h, -1, -1}, engText{w, h, -1, -1};
    auto grow = [](RECT* r, LONG x, LONG y) {
      *r = {std::min(r->left, x), std::min(r->top, y), std::max(r->right, x), std::max(r->bottom, y)};
    };
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        uint32_t mem = plain.memory.Bits(x, y), eng = plain.engine.At(x, y);
        inked += mem != RGB(255, 255, 255);
        if (full.memory.Bits(x, y) != mem) grow(&memText, x, y);
        if (full.engine.At(x, y) != eng) grow(&engText, x, y);
        if (same(mem, eng)) continue;
        bool shifted = false;
        for (LONG dy = -1; dy <= 1 && !shifted; ++dy)
          for (LONG dx = -1; dx <= 1 && !shifted; ++dx) {
            LONG nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            shifted = same(plain.engine.At(nx, ny), mem) || same(plain.memory.Bits(nx, ny), eng);
          }
        unexplained += !shifted;
      }
    EXPECT_GT(inked, 250) << name;
    EXPECT_EQ(unexplained, 0) << name;
    EXPECT_GE(memText.right, memText.left) << name << " has text";
    EXPECT_NEAR(memText.left, engText.left, 1) << name;
    EXPECT_NEAR(memText.top, engText.top, 1) << name;
    EXPECT_NEAR(memText.right, engText.right, 1) << name;
    EXPECT_NEAR(memText.bottom, engText.bottom, 1) << name;
  }
}

// Ink of a primitive whose points all lie in one band reaches into the
// next: a miter spike, square caps, a wide round pen, a thin line on the
// edge. Each band draws its part as the whole page does.
TEST(DdiDevice, PensReachAcrossBandEdges) {
  struct Pen {
    const char* name;
    DWORD style;
    DWORD width;
    std::vector<POINT> pts;
  };
  const DWORD geometric = PS_GEOMETRIC | PS_SOLID;
  const std::vector<Pen> pens = {
      {"miter spike", geometric | PS_JOIN_MITER | PS_ENDCAP_FLAT, 10, {{20, 40}, {40, 62}, {60, 40}}},
      {"square caps", geometric | PS_ENDCAP_SQUARE, 12, {{90, 64}, {150, 64}}},
      {"round pen", geometric | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 18, {{170, 130}, {190, 133}}},
      {"thin line on the edge", PS_COSMETIC | PS_SOLID, 1, {{10, 139}, {190, 141}}},
  };
  for (const Pen& pen : pens) {
    SCOPED_TRACE(pen.name);
    cvx::ddi::DdiFunctions none;
    auto draw = [&](EngineBitmap& target, POINTL origin) {
      auto device = std::make_shared<cvx::ddi::DdiDevice>(target.so, &none, 0, origin);
      HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 96, 96);
      ASSERT_NE(dc, nullptr);
      SetMiterLimit(dc, 10, nullptr);
      LOGBRUSH lb{BS_SOLID, RGB(0, 0, 255), 0};
      HPEN h = ExtCreatePen(pen.style, pen.width, &lb, 0, nullptr);
      HGDIOBJ old = SelectObject(dc, h);
      Polyline(dc, pen.pts.data(), (int)pen.pts.size());
      SelectObject(dc, old);
      DeleteObject(h);
      DeleteDC(dc);
    };
    EngineBitmap whole(200, 200);
    draw(whole, {0, 0});
    int inked = 0;
    for (LONG top : {0, 70, 140}) {
      EngineBitmap band(200, 70);
      draw(band, {0, top});
      int differ = 0;
      for (LONG y = 0; y < 70 && top + y < 200; ++y)
        for (LONG x = 0; x < 200; ++x) {
          differ += band.At(x, y) != whole.At(x, top + y);
          inked += (y == 0 || y == 69) && band.At(x, y) != whole.At(0, 199);
        }
      EXPECT_EQ(differ, 0) << "band at " << top;
    }
    EXPECT_GT(inked, 0) << "ink on a band's first or last line";
  }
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

namespace {
struct RopSeen {
  DWORD rop4;
  bool adjusted;
};
std::vector<RopSeen>* g_rops = nullptr;
BOOL APIENTRY RecordStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT* pca, POINTL*,
                                  RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD rop4) {
  g_rops->push_back({rop4, pca != nullptr});
  return TRUE;
}
}  // namespace

// A transparent bitmap (picture XOR, mask AND, picture XOR) reaches the
// driver as three blits with their own raster operations: a DC that does
// not halftone hands its blits over without a colour adjustment, which
// would send them to the engine.
TEST(DdiDevice, BlitsWithARasterOperationReachTheDriversStretchBltRop) {
  std::vector<RopSeen> rops;
  g_rops = &rops;
  EngineBitmap page(100, 100);
  cvx::ddi::DdiFunctions drv;
  drv.stretchBltROP = RecordStretchBltROP;
  auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv, HOOK_STRETCHBLTROP);
  HDC dc = cvx::gdi::CreateDeviceDC(device, 100, 100, 600, 600);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t bits[2][12] = {};
  for (DWORD rop : {SRCINVERT, SRCAND, SRCINVERT})
    EXPECT_NE(StretchDIBits(dc, 10, 20, 40, 20, 0, 0, 4, 2, bits, &bi, DIB_RGB_COLORS, rop), 0);
  DeleteDC(dc);
  g_rops = nullptr;
  ASSERT_EQ(rops.size(), 3u);
  const DWORD want[] = {0x6666, 0x8888, 0x6666};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rops[i].rop4, want[i]) << i;
    EXPECT_FALSE(rops[i].adjusted) << i;
  }
}

// A bold font whose family has no bold face reaches the driver as the
// family's regular face with FO_SIM_BOLD, and the engine's glyphs of it are
// widened; a family with its bold face needs no simulation.
TEST(DdiDevice, BoldWithoutABoldFaceArrivesSimulated) {
  struct Case {
    const char* name;
    LONG weight;
    bool boldFaceMissing;
    bool simulated;
  } cases[] = {{"bold face", FW_BOLD, false, false},
               {"no bold face", FW_BOLD, true, true},
               {"regular", FW_NORMAL, true, false}};
  std::vector<Recorded::Text> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvx::testing::SetFontFaceFile("DejaVuSansMono-Bold.ttf", c.boldFaceMissing ? "/nonexistent/mono-bold.ttf" : "");
    Recorded rec;
    g_rec = &rec;
    EngineBitmap page(400, 100);
    HDC dc = TextRecordingDC(page, 400, 100);
    ASSERT_NE(dc, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -60;
    lf.lfWeight = c.weight;
    std::memcpy(lf.lfFaceName, u"Courier New", sizeof(u"Courier New"));
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(TextOutW(dc, 10, 10, u"l", 1));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    g_rec = nullptr;
    cvx::testing::SetFontFaceFile("DejaVuSansMono-Bold.ttf", "");
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_EQ((rec.texts[0].fontType & FO_SIM_BOLD) != 0, c.simulated);
    EXPECT_EQ(rec.texts[0].pitchAndFamily & 0x03, FIXED_PITCH) << "the family is kept";
    seen.push_back(rec.texts[0]);
  }
  // the simulated glyph is wider than the same face's regular one
  EXPECT_GT(seen[1].firstInkWidth, seen[2].firstInkWidth);
}

TEST(DdiDevice, AnsiTextArrivesAsItsCharactersInTheFontsCodePage) {
  Recorded rec;
  g_rec = &rec;
  EngineBitmap page(200, 100);
  HDC dc = TextRecordingDC(page, 200, 100);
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

namespace {

struct Blends {
  std::vector<std::pair<RECTL, RECTL>> alpha, transparent, stretches;  // destination, source
  std::vector<BYTE> constantAlpha;
  std::vector<ULONG> keys;
  std::vector<COLORREF> firstSourcePixels;  // top-left of each transparent blit's source
  std::vector<std::vector<TRIVERTEX>> gradients;
  std::vector<ULONG> gradientModes;
};
Blends* g_blends = nullptr;

BOOL APIENTRY RecordAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL* prclDest, RECTL* prclSrc,
                               BLENDOBJ* pBlendObj) {
  g_blends->alpha.push_back({*prclDest, *prclSrc});
  g_blends->constantAlpha.push_back(pBlendObj->BlendFunction.SourceConstantAlpha);
  return TRUE;
}

BOOL APIENTRY RecordTransparentBlt(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDst, RECTL* prclSrc,
                                   ULONG iTransColor, ULONG) {
  g_blends->transparent.push_back({*prclDst, *prclSrc});
  g_blends->keys.push_back(iTransColor);
  uint32_t px;
  memcpy(&px, psoSrc->pvScan0, 4);
  g_blends->firstSourcePixels.push_back(RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF));
  return TRUE;
}

BOOL APIENTRY RecordMirroredStretch(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                    POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG) {
  g_blends->stretches.push_back({*prclDest, *prclSrc});
  uint32_t px;
  memcpy(&px, psoSrc->pvScan0, 4);
  g_blends->firstSourcePixels.push_back(RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF));
  return TRUE;
}

BOOL APIENTRY RecordGradientFill(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX* pVertex, ULONG nVertex, PVOID, ULONG,
                                 RECTL*, POINTL*, ULONG ulMode) {
  g_blends->gradients.emplace_back(pVertex, pVertex + nVertex);
  g_blends->gradientModes.push_back(ulMode);
  return TRUE;
}

TEST(DdiDevice, BlendsKeyedBlitsAndGradientsReachTheDriverInDevicePixels) {
  Blends rec;
  g_blends = &rec;
  EngineBitmap page(200, 200);
  cvx::ddi::DdiFunctions drv;
  drv.alphaBlend = RecordAlphaBlend;
  drv.transparentBlt = RecordTransparentBlt;
  drv.gradientFill = RecordGradientFill;
  drv.stretchBlt = RecordMirroredStretch;
  auto device = std::make_shared<cvx::ddi::DdiDevice>(
      page.so, &drv, HOOK_ALPHABLEND | HOOK_TRANSPARENTBLT | HOOK_GRADIENTFILL | HOOK_STRETCHBLT);
  HDC dc = cvx::gdi::CreateDeviceDC(device, 200, 200, 600, 600);
  ASSERT_NE(dc, nullptr);
  TwoUpSecondPage(dc);
  DrawBlendsAndGradients(dc);
  // mirrored across: the driver gets the source turned and a normal rectangle
  Sprite sprite;
  SetPixel(sprite.dc, 7, 0, RGB(0, 0, 255));
  EXPECT_TRUE(StretchBlt(dc, 60, 100, -8, 8, sprite.dc, 0, 0, 8, 8, SRCCOPY));
  DeleteDC(dc);
  g_blends = nullptr;

  // (10,10)-(26,26) halved and moved right by 100
  ASSERT_EQ(rec.alpha.size(), 1u);
  EXPECT_EQ(rec.alpha[0].first.left, 105);
  EXPECT_EQ(rec.alpha[0].first.top, 5);
  EXPECT_EQ(rec.alpha[0].first.right, 113);
  EXPECT_EQ(rec.alpha[0].first.bottom, 13);
  EXPECT_EQ(rec.alpha[0].second.right - rec.alpha[0].second.left, 8);
  EXPECT_EQ(rec.constantAlpha[0], 128);

  ASSERT_EQ(rec.transparent.size(), 1u);
  EXPECT_EQ(rec.transparent[0].first.left, 170);
  EXPECT_EQ(rec.transparent[0].first.top, 5);
  EXPECT_EQ(rec.transparent[0].first.right, 174);
  EXPECT_EQ(rec.transparent[0].first.bottom, 9);
  EXPECT_EQ(rec.keys[0], 0xFF00FFu);  // magenta as a blue-first pixel
  EXPECT_EQ(rec.firstSourcePixels[0], RGB(0, 160, 0));
  // (60,100) to (52,108): 126..130 across, 50..54 down; the blue corner comes first
  ASSERT_EQ(rec.stretches.size(), 1u);
  EXPECT_EQ(rec.stretches[0].first.left, 126);
  EXPECT_EQ(rec.stretches[0].first.right, 130);
  EXPECT_EQ(rec.stretches[0].first.top, 50);
  EXPECT_EQ(rec.firstSourcePixels[1], RGB(0, 0, 255));

  ASSERT_EQ(rec.gradients.size(), 2u);
  EXPECT_EQ(rec.gradientModes[0], (ULONG)GRADIENT_FILL_RECT_H);
  EXPECT_EQ(rec.gradientModes[1], (ULONG)GRADIENT_FILL_TRIANGLE);
  ASSERT_EQ(rec.gradients[1].size(), 3u);
  EXPECT_EQ(rec.gradients[1][1].x, 195);
  EXPECT_EQ(rec.gradients[1][1].y, 95);
  EXPECT_EQ(rec.gradients[1][1].Blue, 0xFF00);
}

}  // namespace

namespace {

struct TextCall {
  bool opaque = false;
  RECTL opaqueRect{};
  ULONG opaqueColor = 0;
  std::vector<RECTL> extras;
};
std::vector<TextCall>* g_textCalls = nullptr;

BOOL APIENTRY RecordTextWithRects(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL* prclExtra, RECTL* prclOpaque,
                                  BRUSHOBJ*, BRUSHOBJ* pboOpaque, POINTL*, MIX) {
  TextCall c;
  if (prclOpaque) c.opaque = true, c.opaqueRect = *prclOpaque, c.opaqueColor = BRUSHOBJ_ulGetBrushColor(pboOpaque);
  for (RECTL* r = prclExtra; r && (r->left || r->top || r->right || r->bottom); ++r) c.extras.push_back(*r);
  g_textCalls->push_back(c);
  return TRUE;
}

TEST(DdiDevice, TextBackgroundAndBarsGoWithTheGlyphsWhereTheDriverTakesThem) {
  LOGFONTW lf{};
  lf.lfHeight = -40;
  lf.lfUnderline = TRUE;
  lf.lfStrikeOut = TRUE;
  const char16_t face[] = u"DejaVu Sans";
  std::copy(face, face + 12, lf.lfFaceName);
  struct Case {
    FLONG gcaps;
    bool opaqueInCall;
    size_t extrasInCall, blits, fills;
  } cases[] = {
      {GCAPS_OPAQUERECT | GCAPS_HORIZSTRIKE, true, 2, 0, 0},
      {0, false, 0, 1, 2},  // background as a blit before, bars as fills after
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gcaps);
    Recorded rec;
    std::vector<TextCall> calls;
    g_rec = &rec;
    g_textCalls = &calls;
    EngineBitmap page(300, 100);
    cvx::ddi::DdiFunctions drv;
    drv.textOut = RecordTextWithRects;
    drv.bitBlt = RecordBitBlt;
    drv.fillPath = RecordFillPath;
    auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv, HOOK_TEXTOUT | HOOK_BITBLT | HOOK_FILLPATH);
    device->SetGraphicsCaps(k.gcaps | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL);
    HDC dc = cvx::gdi::CreateDeviceDC(device, 300, 100, 96, 96);
    ASSERT_NE(dc, nullptr);
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    SetBkColor(dc, RGB(255, 255, 0));
    RECT box{10, 10, 200, 70};
    EXPECT_TRUE(ExtTextOutW(dc, 20, 15, ETO_OPAQUE, &box, u"Abc", 3, nullptr));
    DeleteDC(dc);
    DeleteObject(font);
    g_rec = nullptr;
    g_textCalls = nullptr;

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opaque, k.opaqueInCall);
    if (k.opaqueInCall) {
      EXPECT_EQ(calls[0].opaqueRect.left, 10);
      EXPECT_EQ(calls[0].opaqueRect.top, 10);
      EXPECT_EQ(calls[0].opaqueRect.right, 200);
      EXPECT_EQ(calls[0].opaqueRect.bottom, 70);
      EXPECT_EQ(calls[0].opaqueColor, (ULONG)RGB(255, 255, 0));
    }
    ASSERT_EQ(calls[0].extras.size(), k.extrasInCall);
    for (const RECTL& r : calls[0].extras) {
      // bars run the text's width, below the strike-out the underline
      EXPECT_EQ(r.left, 20);
      EXPECT_GT(r.right, 60);
      EXPECT_GE(r.bottom - r.top, 1);
    }
    if (k.extrasInCall == 2) {
      EXPECT_GT(calls[0].extras[0].top, calls[0].extras[1].top);
    }
    EXPECT_EQ(rec.blits.size() + rec.fills.size(), k.blits + k.fills);
  }
}

}  // namespace

namespace {

TEST(DdiDevice, StretchedBitmapsGiveTheMemoryDcsPixels) {
  // enlarged, shrunk in every stretch mode, shrunk one way and enlarged the
  // other, mirrored, 1:1
  struct {
    int sw, sh, dw, dh, mode;
  } cases[] = {{4, 2, 80, 40, COLORONCOLOR},  {7, 5, 23, 11, COLORONCOLOR},  {7, 5, 23, 11, HALFTONE},
               {30, 20, 11, 7, COLORONCOLOR}, {30, 20, 11, 7, HALFTONE},     {30, 20, 11, 7, BLACKONWHITE},
               {30, 20, 11, 7, WHITEONBLACK}, {31, 4, 9, 23, HALFTONE},      {5, 31, -22, 9, HALFTONE},
               {5, 5, -13, 9, COLORONCOLOR},  {16, 16, 16, 16, COLORONCOLOR}};
  for (auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " to " << k.dw << "x" << k.dh << " mode " << k.mode);
    std::vector<uint8_t> bits((size_t)((k.sw * 3 + 3) & ~3) * k.sh);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = (uint8_t)(i * 37 + (i / 7) * 11);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), k.sw, k.sh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    cvxtest::Canvas canvas(100, 100);
    EngineBitmap page(100, 100);
    cvx::ddi::DdiFunctions none;
    auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &none, 0);
    HDC dc = cvx::gdi::CreateDeviceDC(device, 100, 100, 96, 96);
    ASSERT_NE(dc, nullptr);
    for (HDC d : {canvas.dc, dc}) {
      SetStretchBltMode(d, k.mode);
      EXPECT_NE(StretchDIBits(d, 30, 30, k.dw, k.dh, 0, 0, k.sw, k.sh, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 0);
    }
    DeleteDC(dc);
    int differ = 0, inked = 0;
    for (LONG y = 0; y < 100; ++y)
      for (LONG x = 0; x < 100; ++x) {
        differ += GetPixel(canvas.dc, x, y) != page.At(x, y);
        inked += page.At(x, y) != RGB(255, 255, 255);
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, 0);
  }
}

}  // namespace

namespace {

COLORADJUSTMENT g_seenAdjustment{};
BOOL APIENTRY RecordAdjustedStretch(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT* pca, POINTL*,
                                    RECTL*, RECTL*, POINTL*, ULONG) {
  if (pca) g_seenAdjustment = *pca;
  return TRUE;
}

TEST(DdiDevice, TheDcsColourAdjustmentTravelsThroughAMetafileToTheDriversStretch) {
  COLORADJUSTMENT ca{sizeof ca, CA_NEGATIVE, 2, 20000, 15000, 12000, 100, 9000, 10, -20, 30, -40};
  // refused values leave the adjustment as it was
  COLORADJUSTMENT bad = ca;
  bad.caRedGamma = 100;
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(SetColorAdjustment(rec, &bad));
  EXPECT_TRUE(SetColorAdjustment(rec, &ca));
  SetStretchBltMode(rec, HALFTONE);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t bits[16] = {};
  StretchDIBits(rec, 0, 0, 20, 20, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);

  EngineBitmap page(100, 100);
  cvx::ddi::DdiFunctions drv;
  drv.stretchBlt = RecordAdjustedStretch;
  auto device = std::make_shared<cvx::ddi::DdiDevice>(page.so, &drv, HOOK_STRETCHBLT);
  HDC dc = cvx::gdi::CreateDeviceDC(device, 100, 100, 96, 96);
  ASSERT_NE(dc, nullptr);
  g_seenAdjustment = {};
  RECT frame{0, 0, 20, 20};
  EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &frame));
  COLORADJUSTMENT after{};
  EXPECT_TRUE(GetColorAdjustment(dc, &after));
  EXPECT_EQ(after.caRedGamma, 10000);  // playback leaves the DC's own state as it was
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  EXPECT_EQ(memcmp(&g_seenAdjustment, &ca, sizeof ca), 0);
}

}  // namespace
