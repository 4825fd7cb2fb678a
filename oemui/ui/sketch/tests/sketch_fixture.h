// A page's dialog stand-in for the sketch tests: a host window with the two
// owner-draw sketch buttons (ids 442 and 441, 155 x 140 pixels, one on top of
// the other), the UI-resource module loaded as a data file, and a state
// record filled as a page fills it (the margins dialog's application view
// beside them) (Letter portrait, one page per sheet, no
// watermark, layout level 3).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/system_folder.h"

namespace sketch_test {

constexpr int kButtonLeft = 10, kButtonTop = 10, kButtonWidth = 155, kButtonHeight = 140;
constexpr int kLetterWidth = 2159, kLetterHeight = 2794;
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kGray = RGB(128, 128, 128);
constexpr COLORREF kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kRed = RGB(255, 0, 0);

inline std::string BuildDir() {
  return cvxtest::BuildDir();
}

inline HMODULE UiResources() {
  static HMODULE module = [] {
    std::string lib = cvtest::BuildLibDir() + "/cvxuires.so";
    return LoadLibraryExW(std::u16string(lib.begin(), lib.end()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }();
  return module;
}

class SketchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"CvxSketchHost";
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    ASSERT_TRUE(UiResources()) << "cvxuires.so not found in " << cvtest::BuildLibDir();
    host = CreateWindowExW(0, u"CvxSketchHost", u"Page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_TRUE(host);
    portrait = Button(IDC_BTN_PREVIEW_PORT);
    landscape = Button(IDC_BTN_PREVIEW_LAND);
    appView = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 200, 10, 90, 86, host,
                              (HMENU)(INT_PTR)IDC_STA_APP_VIEW, nullptr, nullptr);
    UpdateWindow(host);  // the dialog background the sketch stands on
    sketch.m_hResourceModule = UiResources();
    state = DefaultState();
  }
  void TearDown() override {
    if (host) DestroyWindow(host);
  }

  HWND Button(int id) {
    return CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kButtonLeft, kButtonTop,
                           kButtonWidth, kButtonHeight, host, (HMENU)(INT_PTR)id, nullptr, nullptr);
  }

  CVSKETCHSTATE DefaultState() const {
    CVSKETCHSTATE s{};
    s.nOrientation = 1;
    s.nDuplex = 1;
    s.nNUpCode = 1;
    s.nEconomode = 2;
    s.nScale = 100;
    s.nPunchUnit = -1;
    s.bAccessoryMarks = TRUE;
    s.nLayoutLevel = 3;
    s.bColorDevice = TRUE;
    s.hwndPortrait = portrait;
    s.hwndLandscape = landscape;
    s.bNoWatermark = TRUE;
    s.nPaperWidth = kLetterWidth;
    s.nPaperHeight = kLetterHeight;
    s.Watermark.nShade = 5;
    s.Watermark.nSize = 100;
    s.Watermark.nAngle = 52;
    for (BOOL& t : s.abTiles) t = TRUE;
    return s;
  }

  // What a page does on WM_PAINT after it invalidated the sketch.
  void Paint(const CVSKETCHSTATE& s) {
    InvalidateRect(s.hwndPortrait, nullptr, TRUE);
    InvalidateRect(s.hwndLandscape, nullptr, TRUE);
    sketch.VSetState(&s);
    sketch.VPaint();
  }
  void Paint() { Paint(state); }

  // A pixel of the shown sketch button as the window holds it.
  COLORREF Pixel(int x, int y) const {
    HDC dc = GetDC(sketch.m_hwndShown);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(sketch.m_hwndShown, dc);
    return c;
  }
  COLORREF Background() const { return Pixel(0, 0); }

  static bool Same(COLORREF a, COLORREF b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }
  // The colour at (x, y) or at one of its eight neighbours (pen widths and
  // rounding may shift a mark by a pixel).
  bool Near(int x, int y, COLORREF c) const {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Same(Pixel(x + dx, y + dy), c)) return true;
    return false;
  }
  // Pixels of exactly this colour in [l, r) x [t, b).
  int Count(int l, int t, int r, int b, COLORREF c) const {
    HDC dc = GetDC(sketch.m_hwndShown);
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += Same(GetPixel(dc, x, y), c);
    ReleaseDC(sketch.m_hwndShown, dc);
    return n;
  }

  // Every pixel of the shown button, row by row.
  std::vector<COLORREF> Snapshot() const {
    HDC dc = GetDC(sketch.m_hwndShown);
    std::vector<COLORREF> v;
    for (int y = 0; y < kButtonHeight; ++y)
      for (int x = 0; x < kButtonWidth; ++x) v.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    ReleaseDC(sketch.m_hwndShown, dc);
    return v;
  }

  // The picture of the shown button, for a person to look at.
  void SavePicture(const std::string& name) const {
    std::string path = BuildDir() + "/sketch_" + name + ".png";
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sketch.m_hwndShown, path)) << path;
  }

  HWND host = nullptr, portrait = nullptr, landscape = nullptr, appView = nullptr;
  CCVPageSketch sketch;
  CVSKETCHSTATE state{};
};

}  // namespace sketch_test
