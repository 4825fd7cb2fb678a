// Text: metrics of the bundled faces, extents, drawing, alignment,
// DrawText layout and font enumeration.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "testsupport/canvas.h"

namespace {

HFONT Font(int height, const char16_t* face, int weight = FW_NORMAL, int escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfEscapement = escapement;
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

using cvxtest::Canvas;

TEST(Text, MetricsOfTheBundledFacesAreFixed) {
  // DejaVu Sans: 2048 units per em, Windows ascent 1901, descent 483, average
  // width 1038; at an em of 16 pixels: 14.85 -> 15, 3.77 -> 4, 8.1 -> 8.
  Canvas c(10, 10);
  HFONT f = Font(-16, u"Arial");
  SelectObject(c.dc, f);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmAscent, 15);
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmHeight, 19);
  EXPECT_EQ(tm.tmInternalLeading, 3);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  // "Hello": H 1540, e 1260, l 569, l 569, o 1253 units, each rounded: 12 + 10 + 4 + 4 + 10
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"Hello", 5, &sz));
  EXPECT_EQ(sz.cx, 40);
  EXPECT_EQ(sz.cy, 19);
  int fit = 0;
  int dx[5];
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, u"Hello", 5, 26, &fit, dx, &sz));
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[0], 12);
  EXPECT_EQ(dx[4], 40);
  // a positive height is the cell height
  HFONT cell = Font(19, u"Arial");
  SelectObject(c.dc, cell);
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 19);
  WCHAR face[32];
  ASSERT_GT(GetTextFaceW(c.dc, 32, face), 0);
  EXPECT_EQ(std::u16string(face), u"Arial");
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  DeleteObject(cell);
}

TEST(Text, ACodePointOfTwoUnitsHasOneAdvanceAtItsFirstUnit) {
  // "He", U+1F600 (a surrogate pair), "lo" at an em of 16 pixels: H 12,
  // e 10, l 4, o 10 (as above); the pair's own advance is whatever the face
  // gives it.
  const char16_t text[] = u"He\U0001F600lo";
  ASSERT_EQ(std::size(text) - 1, 6u);
  Canvas c(10, 10);
  HFONT f = Font(-16, u"Arial");
  SelectObject(c.dc, f);
  // the extents: each unit of the pair ends where the pair does, and no fit
  // ends inside it
  int dx[6] = {};
  int fit = 0;
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, text, 6, 0x7FFFFFFF, &fit, dx, &sz));
  const int pair = dx[2] - 22;
  EXPECT_GT(pair, 0);
  EXPECT_EQ(std::vector<int>(dx, dx + 6), (std::vector<int>{12, 22, 22 + pair, 22 + pair, 26 + pair, 36 + pair}));
  EXPECT_EQ(sz.cx, 36 + pair);
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, text, 6, 22 + pair - 1, &fit, nullptr, &sz));
  EXPECT_EQ(fit, 2);
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, text, 6, 22 + pair, &fit, nullptr, &sz));
  EXPECT_EQ(fit, 4);
  // the text recorded without advances gets them per unit: the pair's at its
  // first unit, none at its second
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(meta, nullptr);
  SelectObject(meta, f);
  ASSERT_TRUE(ExtTextOutW(meta, 0, 20, 0, nullptr, text, 6, nullptr));
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  ASSERT_EQ(GetEnhMetaFileBits(emf, (UINT)bytes.size(), bytes.data()), bytes.size());
  DeleteEnhMetaFile(emf);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  std::vector<int> recorded;
  for (size_t at = 0; at + 8 <= bytes.size() && u32(at + 4) >= 8; at += u32(at + 4)) {
    if (u32(at) != 84) continue;  // EMR_EXTTEXTOUTW: count at 44, dx offset at 72
    ASSERT_EQ(u32(at + 44), 6u);
    for (size_t i = 0; i < 6; ++i) recorded.push_back((int)u32(at + u32(at + 72) + 4 * i));
  }
  EXPECT_EQ(recorded, (std::vector<int>{12, 10, pair, 0, 4, 10}));
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Text, TextOutAlignmentAndCurrentPosition) {
  Canvas c(200, 60);
  HFONT f = Font(-20, u"DejaVu Sans");
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(0, 0, 0));
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  SIZE sz;
  GetTextExtentPoint32W(c.dc, u"Wide", 4, &sz);
  SetTextAlign(c.dc, TA_RIGHT | TA_BASELINE);
  ASSERT_TRUE(TextOutW(c.dc, 150, 40, u"Wide", 4));
  RECT ink = c.Ink(200, 60);
  EXPECT_LE(ink.right, 150);
  EXPECT_GE(ink.left, 150 - sz.cx - 1);
  EXPECT_LE(ink.bottom, 40);  // no descenders in "Wide": only the overshoot of "e" reaches the row under the baseline
  EXPECT_GE(ink.top, 40 - tm.tmAscent);
  // TA_UPDATECP: the text starts at the current position and moves it on
  SetTextAlign(c.dc, TA_UPDATECP | TA_TOP);
  MoveToEx(c.dc, 5, 5, nullptr);
  TextOutW(c.dc, 0, 0, u"Wide", 4);
  POINT cp;
  GetCurrentPositionEx(c.dc, &cp);
  EXPECT_EQ(cp.x, 5 + sz.cx);
  EXPECT_EQ(cp.y, 5);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

// A DC laid out right to left counts x from its right edge: a rectangle
// lands mirrored, and a line of text drawn from a point reads on towards the
// left edge with its letters as drawn left to right (the same ink, moved
// over, not flipped). The layout is given back as set.
TEST(Text, RightToLeftLayoutMirrorsPlacesNotLetters) {
  constexpr int kW = 200, kH = 40;
  Canvas ltr(kW, kH), rtl(kW, kH);
  HFONT f = Font(-20, u"DejaVu Sans");
  for (Canvas* c : {&ltr, &rtl}) {
    SelectObject(c->dc, f);
    SetBkMode(c->dc, TRANSPARENT);
    SetTextColor(c->dc, RGB(0, 0, 0));
  }
  SIZE sz{};
  GetTextExtentPoint32W(ltr.dc, u"Label", 5, &sz);
  ASSERT_TRUE(TextOutW(ltr.dc, 10, 5, u"Label", 5));
  EXPECT_EQ(GetLayout(rtl.dc), 0u);
  EXPECT_EQ(SetLayout(rtl.dc, LAYOUT_RTL), 0u);
  EXPECT_EQ(GetLayout(rtl.dc), LAYOUT_RTL);
  ASSERT_TRUE(TextOutW(rtl.dc, 10, 5, u"Label", 5));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT r{0, 30, 20, 40};
  FillRect(rtl.dc, &r, blue);
  DeleteObject(blue);
  // (read back laid out left to right, as the pixels are)
  EXPECT_EQ(SetLayout(rtl.dc, 0), LAYOUT_RTL);
  EXPECT_EQ(SetLayout(nullptr, LAYOUT_RTL), GDI_ERROR);
  // the rectangle from x 0 to 20 covers the last 20 columns
  EXPECT_EQ(rtl.Count(RGB(0, 0, 255), RECT{kW - 20, 30, kW, 40}), 200);
  EXPECT_EQ(rtl.Count(RGB(0, 0, 255), RECT{0, 30, kW - 20, 40}), 0);
  const RECT a = ltr.Ink(kW, 30), b = rtl.Ink(kW, 30);
  ASSERT_LE(a.left, a.right);
  ASSERT_LE(b.left, b.right);
  // the line ends where its logical start point lands, kW - 10
  EXPECT_LE(b.right, kW - 10);
  EXPECT_GE(b.left, kW - 10 - sz.cx - 1);
  // the same ink, moved over by the distance between the two lines' starts
  const int shift = (kW - 10 - sz.cx) - 10;
  EXPECT_EQ(b.top, a.top);
  EXPECT_EQ(b.left - a.left, shift);
  for (int y = a.top; y <= a.bottom; ++y)
    for (int x = a.left; x <= a.right; ++x) ASSERT_EQ(ltr.Bits(x, y), rtl.Bits(x + shift, y)) << x << "," << y;
  SelectObject(ltr.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(rtl.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Text, OpaqueBackgroundAndEscapement) {
  Canvas c(100, 100);
  HFONT f = Font(-20, u"DejaVu Sans");
  SelectObject(c.dc, f);
  SetBkColor(c.dc, RGB(255, 255, 0));
  SetBkMode(c.dc, OPAQUE);
  TextOutW(c.dc, 10, 10, u"ab", 2);
  EXPECT_EQ(GetPixel(c.dc, 10, 10), RGB(255, 255, 0));  // the cell is filled
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  Canvas v(100, 100);
  HFONT up = Font(-20, u"DejaVu Sans", FW_NORMAL, 900);  // turned a quarter counterclockwise
  SelectObject(v.dc, up);
  SetBkMode(v.dc, TRANSPARENT);
  TextOutW(v.dc, 50, 90, u"Upward", 6);
  RECT ink = v.Ink(100, 100);
  EXPECT_GT(ink.bottom - ink.top, 40);  // runs up the page
  EXPECT_LT(ink.right - ink.left, 25);
  EXPECT_LE(ink.bottom, 90);
  SelectObject(v.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(up);
}

TEST(Text, DrawTextLaysOutLines) {
  Canvas c(300, 200);
  HFONT f = Font(-16, u"Arial");
  SelectObject(c.dc, f);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  RECT r{0, 0, 120, 0};
  const char16_t* text = u"The quick brown fox jumps over the lazy dog";
  int h = DrawTextW(c.dc, text, -1, &r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(h % tm.tmHeight, 0);
  EXPECT_GE(h / tm.tmHeight, 3) << h << " " << tm.tmHeight << " " << r.right;
  EXPECT_EQ(r.bottom, h);
  EXPECT_LE(r.right, 120);
  // single line, centred both ways; '&' marks a prefix and is not drawn
  RECT box{0, 0, 300, 100};
  SetBkMode(c.dc, TRANSPARENT);
  h = DrawTextW(c.dc, u"&File", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  EXPECT_EQ(h, tm.tmHeight);
  SIZE sz;
  GetTextExtentPoint32W(c.dc, u"File", 4, &sz);
  RECT ink = c.Ink(300, 100);
  EXPECT_GE(ink.left, (300 - sz.cx) / 2 - 1);
  EXPECT_LE(ink.right, (300 + sz.cx) / 2 + 1);
  EXPECT_GE(ink.top, (100 - tm.tmHeight) / 2);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lp) {
  auto* names = (std::vector<std::u16string>*)lp;
  names->push_back(lf->lfFaceName);
  return type == TRUETYPE_FONTTYPE ? 1 : 0;
}

TEST(Text, EnumeratesTheOfferedFaces) {
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<std::u16string> names;
  EXPECT_EQ(EnumFontsW(dc, nullptr, Collect, (LPARAM)&names), 1);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"Courier New", u"DejaVu Sans", u"DejaVu Sans Mono",
                                                u"DejaVu Serif", u"Times New Roman"}));
  names.clear();
  EnumFontsW(dc, u"courier new", Collect, (LPARAM)&names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Courier New"}));
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  names.clear();
  EnumFontFamiliesExW(dc, &lf, Collect, (LPARAM)&names, 0);
  EXPECT_EQ(names.size(), 6u);
  DeleteDC(dc);
}

}  // namespace
