// Arcs, paths, regions, brushes, window surfaces, and metafiles played into
// recording DCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/gdi/emfplay.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "testsupport/canvas.h"

namespace {

using cvxtest::Canvas;
using cvxtest::kRed;
using cvxtest::kWhite;

TEST(Shapes, ArcDirectionChoosesTheHalf) {
  // From (right, centre) to (left, centre): counterclockwise goes over the
  // top, clockwise under the bottom.
  for (int dir : {AD_COUNTERCLOCKWISE, AD_CLOCKWISE}) {
    Canvas c(60, 60);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(c.dc, pen);
    SetArcDirection(c.dc, dir);
    ASSERT_TRUE(Arc(c.dc, 10, 10, 50, 50, 50, 30, 10, 30));
    int top = c.Count(kRed, {0, 0, 60, 28}), bottom = c.Count(kRed, {0, 32, 60, 60});
    if (dir == AD_COUNTERCLOCKWISE) {
      EXPECT_GT(top, 30);
      EXPECT_EQ(bottom, 0);
    } else {
      EXPECT_EQ(top, 0);
      EXPECT_GT(bottom, 30);
    }
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

TEST(Shapes, PathsFillStrokeAndClip) {
  Canvas c(40, 40);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  ASSERT_TRUE(BeginPath(c.dc));
  MoveToEx(c.dc, 5, 5, nullptr);
  LineTo(c.dc, 25, 5);
  LineTo(c.dc, 25, 25);
  LineTo(c.dc, 5, 25);
  ASSERT_TRUE(CloseFigure(c.dc));
  ASSERT_TRUE(EndPath(c.dc));
  EXPECT_EQ(GetPixel(c.dc, 10, 10), kWhite);  // nothing drawn while the path was built
  ASSERT_TRUE(FillPath(c.dc));
  EXPECT_EQ(GetPixel(c.dc, 5, 5), kRed);
  EXPECT_EQ(GetPixel(c.dc, 24, 24), kRed);
  EXPECT_EQ(GetPixel(c.dc, 25, 24), kWhite);
  EXPECT_FALSE(FillPath(c.dc));  // the path is used up
  // a clip path: an ellipse
  BeginPath(c.dc);
  Ellipse(c.dc, 0, 0, 40, 40);
  EndPath(c.dc);
  ASSERT_TRUE(SelectClipPath(c.dc, RGN_COPY));
  RECT all{0, 0, 40, 40};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(c.dc, &all, blue);
  EXPECT_EQ(GetPixel(c.dc, 20, 20), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.dc, 1, 1), CLR_INVALID);  // outside the clip
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), kWhite);  // a corner outside the ellipse was left alone
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
  DeleteObject(blue);
}

TEST(Shapes, RegionsCombine) {
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), r = CreateRectRgn(0, 0, 0, 0);
  struct {
    int mode, kind;
    POINT in, out;
  } cases[] = {{RGN_AND, SIMPLEREGION, {6, 6}, {2, 2}},
               {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
               {RGN_XOR, COMPLEXREGION, {2, 2}, {6, 6}},
               {RGN_DIFF, COMPLEXREGION, {2, 2}, {6, 6}}};
  for (auto& k : cases) {
    EXPECT_EQ(CombineRgn(r, a, b, k.mode), k.kind) << k.mode;
    EXPECT_TRUE(PtInRegion(r, k.in.x, k.in.y)) << k.mode;
    EXPECT_FALSE(PtInRegion(r, k.out.x, k.out.y)) << k.mode;
  }
  RECT box;
  CombineRgn(r, a, b, RGN_OR);
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 15);
  HRGN e = CreateEllipticRgn(0, 0, 20, 20);
  EXPECT_TRUE(PtInRegion(e, 10, 10));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  DWORD size = GetRegionData(e, 0, nullptr);
  std::vector<BYTE> data(size);
  ASSERT_EQ(GetRegionData(e, size, (RGNDATA*)data.data()), size);
  HRGN copy = ExtCreateRegion(nullptr, size, (RGNDATA*)data.data());
  EXPECT_TRUE(EqualRgn(copy, e));
  // a region whose rectangle count runs past its data is refused
  ((RGNDATA*)data.data())->rdh.nCount += 1000;
  EXPECT_EQ(ExtCreateRegion(nullptr, size, (RGNDATA*)data.data()), nullptr);
  for (HRGN g : {a, b, r, e, copy}) DeleteObject(g);
}

TEST(Shapes, HatchAndPatternBrushesAndFocusRect) {
  Canvas c(16, 16);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 16, 16};
  FillRect(c.dc, &r, hatch);
  EXPECT_EQ(GetPixel(c.dc, 4, 1), RGB(0, 0, 0));  // the cross lines of the 8 x 8 cell: column 4, row 3
  EXPECT_EQ(GetPixel(c.dc, 1, 3), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 1, 1), kWhite);          // transparent background
  DeleteObject(hatch);
  // a 2 x 2 pattern tiles from the brush origin
  HBITMAP pat = CreateBitmap(2, 2, 1, 32, nullptr);
  HDC pd = CreateCompatibleDC(nullptr);
  SelectObject(pd, pat);
  SetPixel(pd, 0, 0, kRed);
  SetPixel(pd, 1, 1, kRed);
  DeleteDC(pd);
  HBRUSH pb = CreatePatternBrush(pat);
  Canvas p(8, 8);
  FillRect(p.dc, &r, pb);
  EXPECT_EQ(GetPixel(p.dc, 4, 4), kRed);
  EXPECT_EQ(GetPixel(p.dc, 5, 4), RGB(0, 0, 0));
  DeleteObject(pb);
  DeleteObject(pat);
  // the focus rectangle is drawn with XOR: twice leaves nothing
  Canvas f(12, 12);
  RECT fr{2, 2, 10, 10};
  DrawFocusRect(f.dc, &fr);
  EXPECT_NE(f.Count(kWhite, {0, 0, 12, 12}), 144);
  DrawFocusRect(f.dc, &fr);
  EXPECT_EQ(f.Count(kWhite, {0, 0, 12, 12}), 144);
}

// Laid out right to left, a DC draws the mirror image of what it draws left
// to right, pixel for pixel: a pixel set at x lands in column W - 1 - x and
// reads back there, a one-pixel line, a filled rectangle, a hatched area and
// a focus rectangle's dots land as their mirror images.
TEST(Shapes, RightToLeftLayoutDrawsTheMirrorImage) {
  constexpr int kW = 41, kH = 24;  // odd and even widths pair pixels differently
  for (int width : {kW, kW + 1}) {
    SCOPED_TRACE(width);
    Canvas ltr(width, kH), rtl(width, kH);
    ASSERT_EQ(SetLayout(rtl.dc, LAYOUT_RTL), 0u);
    for (Canvas* c : {&ltr, &rtl}) {
      ASSERT_NE(SetPixel(c->dc, 3, 2, kRed), CLR_INVALID);
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
      HGDIOBJ oldPen = SelectObject(c->dc, pen);
      MoveToEx(c->dc, 6, 1, nullptr);
      LineTo(c->dc, 6, 12);
      MoveToEx(c->dc, 8, 14, nullptr);
      LineTo(c->dc, 20, 17);  // a slanted line steps through the mirrored pixels
      SelectObject(c->dc, oldPen);
      DeleteObject(pen);
      HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
      RECT filled{9, 2, 14, 7};
      FillRect(c->dc, &filled, green);
      DeleteObject(green);
      HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 0));
      SetBkMode(c->dc, TRANSPARENT);
      RECT hatched{24, 1, 39, 10};
      FillRect(c->dc, &hatched, hatch);
      DeleteObject(hatch);
      RECT focus{15, 12, 38, 22};
      DrawFocusRect(c->dc, &focus);
    }
    // read back in the layout it was drawn in
    EXPECT_EQ(GetPixel(rtl.dc, 3, 2), kRed);
    EXPECT_EQ(GetPixel(rtl.dc, 2, 2), kWhite);
    EXPECT_TRUE(PtVisible(rtl.dc, 0, 0));
    ASSERT_EQ(SetLayout(rtl.dc, 0), LAYOUT_RTL);
    EXPECT_EQ(GetPixel(rtl.dc, width - 1 - 3, 2), kRed);
    EXPECT_EQ(rtl.Count(RGB(0, 0, 255), RECT{width - 7, 1, width - 6, 12}), 11);
    EXPECT_EQ(rtl.Count(RGB(0, 128, 0), RECT{width - 14, 2, width - 9, 7}), 25);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(rtl.Bits(x, y), ltr.Bits(width - 1 - x, y)) << x << "," << y;
  }
}

TEST(Shapes, WindowDcDrawsIntoTheWindowSurface) {
  HWND wnd = (HWND)(uintptr_t)0x1234;
  SetLastError(0);
  EXPECT_EQ(GetDC(wnd), nullptr);  // no such window yet
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  ASSERT_TRUE(cvx::gdi::AttachWindowSurface(wnd, 30, 20));
  HDC dc = GetDC(wnd);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);
  SetPixel(dc, 3, 4, kRed);
  EXPECT_EQ(ReleaseDC(wnd, dc), 1);
  HDC again = GetDC(wnd);
  EXPECT_EQ(GetPixel(again, 3, 4), kRed);  // the window keeps its pixels
  EXPECT_EQ(GetPixel(again, 30, 0), CLR_INVALID);
  ReleaseDC(wnd, again);
  cvx::gdi::DetachWindowSurface(wnd);
}

// Brushes made, read back and deleted on many threads at once while another
// counts the live objects: the handle table grows and shrinks under them,
// each handle gives its own brush until it is deleted and none after, and
// the count comes back to where it was.
TEST(Shapes, BrushesMadeAndDeletedOnManyThreads) {
  const int before = cvx::testing::LiveGdiObjects();
  const int kThreads = int(std::max(4u, 2 * std::thread::hardware_concurrency()));
  constexpr int kBrushes = 1500;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread counter([&] {
    while (!stop.load())
      if (cvx::testing::LiveGdiObjects() < before) wrong.fetch_add(1);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<HBRUSH> brushes;
      for (int i = 0; i < kBrushes; ++i) brushes.push_back(CreateSolidBrush(COLORREF(t << 16 | i)));
      for (int i = 0; i < kBrushes; ++i) {
        LOGBRUSH lb{};
        if (GetObjectW(brushes[i], sizeof lb, &lb) != int(sizeof lb) || lb.lbColor != COLORREF(t << 16 | i))
          wrong.fetch_add(1);
      }
      for (HBRUSH b : brushes) {
        if (!DeleteObject(b)) wrong.fetch_add(1);
        LOGBRUSH lb{};
        if (GetObjectW(b, sizeof lb, &lb) != 0) wrong.fetch_add(1);
      }
    });
  for (std::thread& t : threads) t.join();
  stop.store(true);
  counter.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(cvx::testing::LiveGdiObjects(), before);
}

TEST(Shapes, MetafilePlayedIntoARecordingDcKeepsItsPlacement) {
  // A picture, played turned and scaled into a metafile DC, then that
  // metafile played plainly, gives the pixels of the picture played turned
  // and scaled directly.
  HDC ref = CreateCompatibleDC(nullptr);
  int mmW = GetDeviceCaps(ref, HORZSIZE), pxW = GetDeviceCaps(ref, HORZRES);
  int mmH = GetDeviceCaps(ref, VERTSIZE), pxH = GetDeviceCaps(ref, VERTRES);
  auto frameOf = [&](int w, int h) {
    return RECT{0, 0, (LONG)(w * 100.0 * mmW / pxW + 0.5), (LONG)(h * 100.0 * mmH / pxH + 0.5)};
  };
  RECT f1 = frameOf(40, 30);
  HDC m1 = CreateEnhMetaFileW(ref, nullptr, &f1, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(m1, red);
  SelectObject(m1, GetStockObject(NULL_PEN));
  Rectangle(m1, 0, 0, 21, 11);
  SetMapMode(m1, MM_ANISOTROPIC);
  SetWindowExtEx(m1, 2, 2, nullptr);
  SetViewportExtEx(m1, 1, 1, nullptr);
  Rectangle(m1, 40, 40, 80, 60);  // device 20..40, 20..30
  HENHMETAFILE pic = CloseEnhMetaFile(m1);
  DeleteObject(red);
  XFORM turn{0, 1, -1, 0, 70, 0};
  RECT place{0, 0, 40, 30};
  Canvas direct(80, 80);
  SetGraphicsMode(direct.dc, GM_ADVANCED);
  SetWorldTransform(direct.dc, &turn);
  ASSERT_TRUE(PlayEnhMetaFile(direct.dc, pic, &place));
  RECT f2 = frameOf(80, 80);
  HDC m2 = CreateEnhMetaFileW(ref, nullptr, &f2, nullptr);
  SetGraphicsMode(m2, GM_ADVANCED);
  SetWorldTransform(m2, &turn);
  ASSERT_TRUE(PlayEnhMetaFile(m2, pic, &place));
  HENHMETAFILE outer = CloseEnhMetaFile(m2);
  Canvas twice(80, 80);
  RECT all{0, 0, 80, 80};
  ASSERT_TRUE(PlayEnhMetaFile(twice.dc, outer, &all)) << cvx::gdi::LastPlayStats().error;
  ModifyWorldTransform(direct.dc, nullptr, MWT_IDENTITY);  // read the pixels untransformed
  int diff = 0, ink = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      diff += GetPixel(direct.dc, x, y) != GetPixel(twice.dc, x, y);
      ink += GetPixel(direct.dc, x, y) == kRed;
    }
  EXPECT_GT(ink, 300);
  EXPECT_LE(diff, 10);
  DeleteEnhMetaFile(pic);
  DeleteEnhMetaFile(outer);
  DeleteDC(ref);
}

}  // namespace
