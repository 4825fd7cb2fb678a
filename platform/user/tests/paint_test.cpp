// Invalidation, WM_PAINT and WM_ERASEBKGND, and the picture of a window.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>
#include <fstream>

#include "platform/user/tests/user_fixture.h"
#include "testsupport/canvas.h"
#include "testsupport/png_reader.h"
#include "testsupport/system_folder.h"

namespace {

using user_test::UserTest;

struct PaintLog {
  int paints = 0;
  int erases = 0;
  RECT last{};
  BOOL lastErase = FALSE;
};
PaintLog* g_paint = nullptr;

LRESULT CALLBACK PaintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ERASEBKGND) {
    ++g_paint->erases;
    return FALSE;  // leaves erasing to the painter
  }
  if (m == WM_PAINT) {
    ++g_paint->paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    g_paint->last = ps.rcPaint;
    g_paint->lastErase = ps.fErase;
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

HWND PaintWindow(HWND parent, int x, int y) {
  static bool reg = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PaintProc;
    wc.lpszClassName = u"PaintProbe";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(reg);
  return CreateWindowExW(0, u"PaintProbe", u"", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y, 40, 30, parent,
                         (HMENU)(INT_PTR)(parent ? 5 : 0), nullptr, nullptr);
}

// The window's picture, kept in the build folder's pictures as `name` and
// read back.
cvxtest::PngPicture PictureOf(HWND h, const std::string& name) {
  const std::string dir = cvxtest::BuildDir() + "/pictures";
  std::filesystem::create_directories(dir);
  cvxtest::PngPicture picture;
  std::string why;
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(h, dir + "/" + name));
  EXPECT_TRUE(cvxtest::ReadPng(dir + "/" + name, &picture, &why)) << why;
  return picture;
}

// The first and last columns of dark ink in `area` of the picture; first
// beyond last when the area holds none.
std::pair<int, int> InkColumns(const cvxtest::PngPicture& picture, const RECT& area) {
  int first = area.right, last = area.left - 1;
  for (int py = area.top; py < area.bottom; ++py)
    for (int px = area.left; px < area.right; ++px) {
      const auto& v = picture.at(px, py);
      if (v[0] + v[1] + v[2] < 200) first = std::min(first, px), last = std::max(last, px);
    }
  return {first, last};
}

// Text whose ink runs from column `first` to `last` of `box` starts within
// `reach` pixels of the box's leading edge (the right one when mirrored)
// and stays in the leading half.
void ExpectTextAtLeadingEdge(int first, int last, const RECT& box, bool mirrored, int reach) {
  const int middle = (box.left + box.right) / 2;
  if (mirrored) {
    EXPECT_GT(first, middle);
    EXPECT_GT(last, box.right - reach);
  } else {
    EXPECT_LT(last, middle);
    EXPECT_LT(first, box.left + reach);
  }
}

TEST_F(UserTest, OnePaintPerInvalidationWithTheEraseFlagAsAsked) {
  PaintLog log;
  g_paint = &log;
  HWND h = Keep(PaintWindow(nullptr, 0, 0));
  cvx::testing::PumpMessages();
  log = {};
  RECT r{5, 5, 10, 10};
  InvalidateRect(h, &r, FALSE);
  InvalidateRect(h, &r, FALSE);
  cvx::testing::PumpMessages();
  EXPECT_EQ(log.paints, 1);
  EXPECT_EQ(log.erases, 0);
  EXPECT_EQ(log.last.left, 5);
  EXPECT_EQ(log.last.right, 10);
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);  // paints at once
  EXPECT_EQ(log.paints, 2);
  EXPECT_EQ(log.erases, 1);
  EXPECT_TRUE(log.lastErase);  // the background was left unerased
  cvx::testing::PumpMessages();
  EXPECT_EQ(log.paints, 2);
  // hidden windows collect no invalidation
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, TRUE);
  cvx::testing::PumpMessages();
  EXPECT_EQ(log.paints, 2);
}

TEST_F(UserTest, PictureOfAWindowShowsItsChildrenWhereTheyAre) {
  PaintLog log;
  g_paint = &log;
  HWND p = Keep(CreateWindowExW(0, u"Static", u"Picture", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 150,
                                nullptr, nullptr, nullptr, nullptr));
  PaintWindow(p, 20, 10);
  std::string path = ::testing::TempDir() + "cvx_window.png";
  ASSERT_TRUE(cvx::testing::SaveWindowPicture(p, path));
  std::ifstream f(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(data.size(), 24u);
  EXPECT_EQ(data.substr(1, 3), "PNG");
  // IHDR: width and height, big-endian, after the signature and chunk header
  auto be32 = [&](size_t o) {
    return (uint32_t((unsigned char)data[o]) << 24) | (uint32_t((unsigned char)data[o + 1]) << 16) |
           (uint32_t((unsigned char)data[o + 2]) << 8) | uint32_t((unsigned char)data[o + 3]);
  };
  EXPECT_EQ(be32(16), 200u);
  EXPECT_EQ(be32(20), 150u);
  EXPECT_EQ(log.paints, 1);  // the child was painted before the picture was taken
  // the child painted its surface, which the picture took
  HDC dc = GetDC(GetDlgItem(p, 5));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 0, 0));
  ReleaseDC(GetDlgItem(p, 5), dc);
  std::remove(path.c_str());
}

// A simple static without text paints nothing in its client area: what its
// parent drew there shows in the window's picture. Its border is drawn all
// the same, in the border's own colours, whichever style gives it.
TEST_F(UserTest, EmptySimpleStaticShowsItsParentsDrawingInsideItsBorder) {
  PaintLog log;
  g_paint = &log;
  HWND p = Keep(PaintWindow(nullptr, 0, 0));
  ASSERT_TRUE(SetWindowPos(p, nullptr, 0, 0, 260, 60, SWP_NOMOVE | SWP_NOZORDER));
  const struct {
    DWORD style, exStyle;
    COLORREF border;  // the colour of the outermost ring; red: no border
  } cases[] = {
      {0, 0, RGB(255, 0, 0)},
      {WS_BORDER, 0, GetSysColor(COLOR_WINDOWFRAME)},
      {0, WS_EX_STATICEDGE, GetSysColor(COLOR_BTNSHADOW)},
      {0, WS_EX_CLIENTEDGE, GetSysColor(COLOR_BTNSHADOW)},
      {SS_SUNKEN, 0, GetSysColor(COLOR_BTNSHADOW)},
  };
  int x = 10;
  for (const auto& c : cases) {
    ASSERT_TRUE(CreateWindowExW(c.exStyle, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_SIMPLE | c.style, x, 10, 40, 40,
                                p, nullptr, nullptr, nullptr));
    x += 50;
  }
  const cvxtest::PngPicture picture = PictureOf(p, "empty_simple_statics.png");
  ASSERT_EQ(picture.width, 260);
  auto rgb = [&](int px, int py) {
    const auto& v = picture.at(px, py);
    return RGB(v[0], v[1], v[2]);
  };
  x = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << std::hex << c.style << " ex " << c.exStyle);
    // the top-left ring of the border, and the parent's red inside it
    EXPECT_EQ(rgb(x, 30), c.border);
    EXPECT_EQ(rgb(x + 20, 10), c.border);
    EXPECT_EQ(rgb(x + 20, 30), RGB(255, 0, 0));
    x += 50;
  }
}

// A mirrored window (WS_EX_LAYOUTRTL) reads from its right edge: a
// left-aligned static's text stands against the control's right edge, a
// check box has its box at the right and its text left of it, and a group
// box's caption breaks the frame near its right end. The same controls in a
// window laid out left to right show them at the left.
TEST_F(UserTest, MirroredControlsDrawTheirTextFromTheRightEdge) {
  PaintLog log;
  g_paint = &log;
  struct Control {
    const char16_t* cls;
    DWORD style;
    int height;
  } controls[] = {
      {u"Static", SS_LEFT, 20},
      {u"Button", BS_AUTOCHECKBOX, 20},
      {u"Button", BS_GROUPBOX, 50},
  };
  for (bool mirrored : {false, true}) {
    HWND p = Keep(PaintWindow(nullptr, 0, 0));
    ASSERT_TRUE(SetWindowPos(p, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER));
    SetWindowLongPtrW(p, GWL_EXSTYLE, mirrored ? WS_EX_LAYOUTRTL : 0);
    std::vector<HWND> made;
    int y = 10;
    for (const Control& c : controls) {
      made.push_back(CreateWindowExW(0, c.cls, u"Label", WS_CHILD | WS_VISIBLE | c.style, 20, y, 240, c.height, p,
                                     nullptr, nullptr, nullptr));
      ASSERT_NE(made.back(), nullptr);
      y += c.height + 10;
    }
    const cvxtest::PngPicture picture = PictureOf(p, mirrored ? "mirrored_controls.png" : "unmirrored_controls.png");
    ASSERT_EQ(picture.width, 300);
    RECT window;
    GetWindowRect(p, &window);
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << (mirrored ? "mirrored " : "") << i);
      RECT r;
      GetWindowRect(made[i], &r);
      OffsetRect(&r, -window.left, -window.top);
      // the columns of the text's ink (the caption's rows for the group)
      const auto [first, last] = InkColumns(picture, RECT{r.left, r.top, r.right, i == 2 ? r.top + 10 : r.bottom});
      ASSERT_LE(first, last) << "no text";
      ExpectTextAtLeadingEdge(first, last, r, mirrored, 60);
      // the check box's white box at the leading edge, beyond the text
      if (i == 1) {
        int white = -1;
        for (int px = r.left; px < r.right; ++px)
          if (picture.at(px, (r.top + r.bottom) / 2) == std::array<uint8_t, 3>{255, 255, 255}) white = px;
        ASSERT_GE(white, 0);
        if (mirrored) EXPECT_GT(white, last);
        else EXPECT_LT(white, first);
      }
    }
  }
}

// A group box within a larger one (the choices of one option inside a
// group of options) shows its frame and caption over the larger group,
// whichever of the two was made first.
TEST_F(UserTest, AGroupBoxInsideAnotherShowsItsFrameAndCaption) {
  PaintLog log;
  g_paint = &log;
  for (bool innerFirst : {false, true}) {
    SCOPED_TRACE(innerFirst ? "inner group made first" : "outer group made first");
    HWND p = Keep(PaintWindow(nullptr, 0, 0));
    ASSERT_TRUE(SetWindowPos(p, nullptr, 0, 0, 300, 160, SWP_NOMOVE | SWP_NOZORDER));
    auto group = [&](const char16_t* text, int x, int y, int w, int h) {
      return CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, x, y, w, h, p, nullptr,
                             nullptr, nullptr);
    };
    HWND inner = nullptr;
    if (innerFirst) inner = group(u"Inner", 40, 50, 200, 70);
    ASSERT_NE(group(u"Outer", 10, 10, 280, 140), nullptr);
    if (!innerFirst) inner = group(u"Inner", 40, 50, 200, 70);
    ASSERT_NE(inner, nullptr);
    const cvxtest::PngPicture picture = PictureOf(p, innerFirst ? "nested_groups_inner_first.png" : "nested_groups.png");
    RECT window, r;
    GetWindowRect(p, &window);
    GetWindowRect(inner, &r);
    OffsetRect(&r, -window.left, -window.top);
    // the caption's ink at the inner group's top left
    const auto [first, last] = InkColumns(picture, RECT{r.left, r.top, r.right, r.top + 10});
    ASSERT_LE(first, last) << "the inner group's caption is not drawn";
    EXPECT_LT(last, (r.left + r.right) / 2);
    // its frame: the etched line down its left side, in the shadow colour
    const auto& v = picture.at(r.left, (r.top + r.bottom) / 2);
    EXPECT_EQ(RGB(v[0], v[1], v[2]), GetSysColor(COLOR_BTNSHADOW));
  }
}

// A mirrored combo box has its drop-down arrow at the left and its text
// against the right edge, and a mirrored edit field reads from its right
// edge, the edit field of a drop-down combo box too; laid out left to
// right, the arrow stands at the right and the texts start at the left.
TEST_F(UserTest, MirroredComboBoxesAndEditFieldsReadFromTheRightEdge) {
  PaintLog log;
  g_paint = &log;
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const std::array<uint8_t, 3> faceRgb{GetRValue(face), GetGValue(face), GetBValue(face)};
  struct Control {
    const char16_t* cls;
    DWORD style;
    bool hasArrow;
  } controls[] = {
      {u"ComboBox", CBS_DROPDOWNLIST, true},
      {u"ComboBox", CBS_DROPDOWN, true},
      {u"Edit", ES_LEFT | WS_BORDER, false},
  };
  for (bool mirrored : {false, true}) {
    HWND p = Keep(PaintWindow(nullptr, 0, 0));
    ASSERT_TRUE(SetWindowPos(p, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER));
    SetWindowLongPtrW(p, GWL_EXSTYLE, mirrored ? WS_EX_LAYOUTRTL : 0);
    std::vector<HWND> made;
    int y = 10;
    for (const Control& c : controls) {
      made.push_back(CreateWindowExW(0, c.cls, c.cls[0] == u'E' ? u"Label" : u"", WS_CHILD | WS_VISIBLE | c.style, 20,
                                     y, 240, c.hasArrow ? 120 : 24, p, nullptr, nullptr, nullptr));
      ASSERT_NE(made.back(), nullptr);
      if (c.hasArrow) {
        SendMessageW(made.back(), CB_ADDSTRING, 0, (LPARAM)u"Label");
        SendMessageW(made.back(), CB_SETCURSEL, 0, 0);
      }
      y += 40;
    }
    const cvxtest::PngPicture picture =
        PictureOf(p, mirrored ? "mirrored_fields.png" : "unmirrored_fields.png");
    RECT window;
    GetWindowRect(p, &window);
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << (mirrored ? "mirrored " : "") << i);
      RECT r;
      GetWindowRect(made[i], &r);
      OffsetRect(&r, -window.left, -window.top);
      // the arrow button: a raised face of its own width at one end
      RECT text = r;
      if (controls[i].hasArrow) {
        const int atLeft = r.left + 4, atRight = r.right - 5, row = r.top + 4;
        EXPECT_EQ(picture.at(mirrored ? atLeft : atRight, row), faceRgb);
        EXPECT_NE(picture.at(mirrored ? atRight : atLeft, row), faceRgb);
        (mirrored ? text.left : text.right) += mirrored ? arrow + 4 : -(arrow + 4);
      }
      // the text's ink, beside the button
      const auto [first, last] =
          InkColumns(picture, RECT{text.left + 3, text.top + 3, text.right - 3, text.bottom - 3});
      ASSERT_LE(first, last) << "no text";
      ExpectTextAtLeadingEdge(first, last, text, mirrored, 20);
    }
  }
}

// An owner that draws its entries as a person reads them: a blue mark at
// the entry's leading edge, then the text, from the item rectangle's left.
LRESULT CALLBACK OwnerDrawProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 18;
    return TRUE;
  }
  if (m == WM_DRAWITEM) {
    const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    FillRect(di->hDC, &di->rcItem, (HBRUSH)GetStockObject(WHITE_BRUSH));
    if (di->itemID == (UINT)-1) return TRUE;
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT mark{di->rcItem.left + 2, di->rcItem.top + 4, di->rcItem.left + 10, di->rcItem.top + 12};
    FillRect(di->hDC, &mark, blue);
    DeleteObject(blue);
    const WCHAR* text = u"Label";  // (the lists hold this one entry)
    RECT tr = di->rcItem;
    tr.left += 14;
    SetBkMode(di->hDC, TRANSPARENT);
    SetTextColor(di->hDC, RGB(0, 0, 0));
    DrawTextW(di->hDC, text, -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &di->rcItem);
    return TRUE;
  }
  return PaintProc(h, m, w, l);
}

// The window class "OwnerDrawProbe" of that owner, registered once.
bool OwnerDrawProbeRegistered() {
  static bool reg = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerDrawProc;
    wc.lpszClassName = u"OwnerDrawProbe";
    return RegisterClassExW(&wc) != 0;
  }();
  return reg;
}

// A mirrored owner-drawn combo box or list box hands its owner a DC laid
// out right to left: the owner's entry, drawn from the item's left, reads
// from the control's right edge (its mark at the right, the text left of it,
// the letters in their order); a plain list box's entries read from the
// right edge too. Laid out left to right, all read from the left edge.
TEST_F(UserTest, MirroredOwnerDrawnListsReadFromTheRightEdge) {
  PaintLog log;
  g_paint = &log;
  ASSERT_TRUE(OwnerDrawProbeRegistered());
  struct Control {
    const char16_t* cls;
    DWORD style;
    bool ownerDrawn;
  } controls[] = {
      {u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, true},
      {u"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, true},
      {u"ListBox", 0, false},
  };
  for (bool mirrored : {false, true}) {
    HWND p = Keep(CreateWindowExW(mirrored ? WS_EX_LAYOUTRTL : 0, u"OwnerDrawProbe", u"", WS_POPUP | WS_VISIBLE, 0, 0,
                                  300, 150, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(p, nullptr);
    std::vector<HWND> made;
    int y = 10;
    for (const Control& c : controls) {
      const bool combo = c.cls[0] == u'C';
      made.push_back(CreateWindowExW(0, c.cls, u"", WS_CHILD | WS_VISIBLE | c.style, 20, y, 240, combo ? 120 : 24, p,
                                     nullptr, nullptr, nullptr));
      ASSERT_NE(made.back(), nullptr);
      SendMessageW(made.back(), combo ? CB_ADDSTRING : LB_ADDSTRING, 0, (LPARAM)u"Label");
      if (combo) SendMessageW(made.back(), CB_SETCURSEL, 0, 0);
      y += 40;
    }
    const cvxtest::PngPicture picture = PictureOf(p, mirrored ? "mirrored_lists.png" : "unmirrored_lists.png");
    RECT window;
    GetWindowRect(p, &window);
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << (mirrored ? "mirrored " : "") << i);
      RECT r;
      GetWindowRect(made[i], &r);
      OffsetRect(&r, -window.left, -window.top);
      RECT text = r;
      if (i == 0) (mirrored ? text.left : text.right) += mirrored ? GetSystemMetrics(SM_CXVSCROLL) + 4 : -(GetSystemMetrics(SM_CXVSCROLL) + 4);
      const RECT row{text.left + 3, text.top + 3, text.right - 3, std::min<LONG>(text.bottom - 3, text.top + 20)};
      const auto [first, last] = InkColumns(picture, row);
      ASSERT_LE(first, last) << "no text";
      ExpectTextAtLeadingEdge(first, last, text, mirrored, controls[i].ownerDrawn ? 30 : 20);
      if (!controls[i].ownerDrawn) continue;
      // the owner's mark: beyond the text at the leading edge
      int markFirst = row.right, markLast = row.left - 1;
      for (int py = row.top; py < row.bottom; ++py)
        for (int px = row.left; px < row.right; ++px)
          if (picture.at(px, py) == std::array<uint8_t, 3>{0, 0, 255})
            markFirst = std::min(markFirst, px), markLast = std::max(markLast, px);
      ASSERT_LE(markFirst, markLast) << "no mark";
      if (mirrored) EXPECT_GT(markFirst, last);
      else EXPECT_LT(markLast, first);
    }
    // the owner-drawn combo box's drop-down list reads as its combo box
    SendMessageW(made[0], CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(made[0], &info));
    ASSERT_NE(info.hwndList, nullptr);
    EXPECT_EQ((GetWindowLongPtrW(info.hwndList, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, mirrored);
    RECT list;
    GetClientRect(info.hwndList, &list);
    const cvxtest::PngPicture dropped =
        PictureOf(info.hwndList, mirrored ? "mirrored_list_dropped.png" : "unmirrored_list_dropped.png");
    const RECT first{2, 2, list.right - 2, 16};
    const auto [inkFirst, inkLast] = InkColumns(dropped, first);
    ASSERT_LE(inkFirst, inkLast) << "no text in the drop-down";
    ExpectTextAtLeadingEdge(inkFirst, inkLast, list, mirrored, 30);
    SendMessageW(made[0], CB_SHOWDROPDOWN, FALSE, 0);
  }
}

// The focus rectangle an owner draws round the entry that has the focus in
// a mirrored list box is the mirror image of the one it draws laid out left
// to right, dot for dot, whether the list's width pairs its pixels evenly or
// not.
TEST_F(UserTest, AMirroredListBoxsFocusRectangleIsTheMirrorImage) {
  PaintLog log;
  g_paint = &log;
  ASSERT_TRUE(OwnerDrawProbeRegistered());
  for (int width : {161, 162}) {
    std::vector<std::array<uint8_t, 3>> frame[2];
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(::testing::Message() << width << (mirrored ? " mirrored" : ""));
      HWND p = Keep(CreateWindowExW(mirrored ? WS_EX_LAYOUTRTL : 0, u"OwnerDrawProbe", u"", WS_POPUP | WS_VISIBLE,
                                    0, 0, 220, 80, nullptr, nullptr, nullptr, nullptr));
      ASSERT_NE(p, nullptr);
      HWND list = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 20,
                                  10, width, 50, p, nullptr, nullptr, nullptr);
      ASSERT_NE(list, nullptr);
      SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)u"Label");
      SendMessageW(list, LB_SETCURSEL, 0, 0);
      SetFocus(list);
      ASSERT_EQ(GetFocus(), list);
      const cvxtest::PngPicture picture =
          PictureOf(p, std::string(mirrored ? "mirrored" : "unmirrored") + "_list_focus_" + std::to_string(width) + ".png");
      RECT item{}, window{}, at{};
      ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, 0, (LPARAM)&item), LB_ERR);
      GetWindowRect(p, &window);
      GetWindowRect(list, &at);
      OffsetRect(&at, -window.left, -window.top);
      ASSERT_EQ(at.right - at.left, width);
      // the item's frame, read from its left column to its right as drawn;
      // the item spans the list's width, so its mirror image is itself
      ASSERT_EQ(item.right - item.left, width);
      int dots = 0;
      for (int y = item.top; y < item.bottom; ++y)
        for (int x = 0; x < width; ++x) {
          const bool edge = y == item.top || y == item.bottom - 1 || x == 0 || x == width - 1;
          if (!edge) continue;
          const auto& v = picture.at(at.left + x, at.top + y);
          frame[mirrored].push_back(v);
          dots += v == std::array<uint8_t, 3>{0, 0, 0};
        }
      EXPECT_GT(dots, width / 2) << "no focus rectangle";
    }
    // the mirrored frame, each row read from the right, is the unmirrored one
    ASSERT_EQ(frame[0].size(), frame[1].size());
    size_t k = 0;
    std::vector<std::array<uint8_t, 3>> flipped;
    // rows of the frame: the top and bottom rows are whole, the rows between
    // hold the two edge columns
    const size_t rowsBetween = (frame[1].size() - 2 * (size_t)width) / 2;
    auto row = [&](size_t n) {
      std::vector<std::array<uint8_t, 3>> r(frame[1].begin() + (long)k, frame[1].begin() + (long)(k + n));
      std::reverse(r.begin(), r.end());
      flipped.insert(flipped.end(), r.begin(), r.end());
      k += n;
    };
    row((size_t)width);
    for (size_t i = 0; i < rowsBetween; ++i) row(2);
    row((size_t)width);
    EXPECT_TRUE(flipped == frame[0]);
  }
}

// A scroll bar that cannot be used draws its arrows in the disabled
// colour, whichever way it was disabled: the control or the window
// disabled, its arrows disabled, or nothing to scroll with the bar kept.
TEST_F(UserTest, DisabledScrollBarsDrawTheirArrowsGray) {
  PaintLog log;
  g_paint = &log;
  HWND p = Keep(PaintWindow(nullptr, 0, 0));
  ASSERT_TRUE(SetWindowPos(p, nullptr, 0, 0, 440, 120, SWP_NOMOVE | SWP_NOZORDER));
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  SCROLLINFO range{sizeof range, SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
  struct Case {
    const char* what;
    std::function<HWND(int x)> make;
    bool window;  // the bar of a window (else a scroll-bar control)
    COLORREF arrow;
  };
  auto bar = [&](int x) {
    HWND h = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, x, 10, cx, 100, p, nullptr,
                             nullptr, nullptr);
    SetScrollInfo(h, SB_CTL, &range, TRUE);
    return h;
  };
  auto scrolled = [&](int x) {
    HWND h = PaintWindow(p, x, 10);
    SetWindowPos(h, nullptr, 0, 0, 40, 100, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) | WS_VSCROLL);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SetScrollInfo(h, SB_VERT, &range, TRUE);
    return h;
  };
  const COLORREF on = GetSysColor(COLOR_BTNTEXT), off = GetSysColor(COLOR_GRAYTEXT);
  const std::vector<Case> cases = {
      {"control", bar, false, on},
      {"control disabled", [&](int x) { HWND h = bar(x); EnableWindow(h, FALSE); return h; }, false, off},
      {"control's arrows disabled",
       [&](int x) { HWND h = bar(x); EnableScrollBar(h, SB_CTL, ESB_DISABLE_BOTH); return h; }, false, off},
      {"control with nothing to scroll",
       [&](int x) {
         HWND h = bar(x);
         SetScrollRange(h, SB_CTL, 0, 0, TRUE);
         return h;
       },
       false, off},
      {"window", scrolled, true, on},
      {"window disabled", [&](int x) { HWND h = scrolled(x); EnableWindow(h, FALSE); return h; }, true, off},
      {"window's arrows disabled",
       [&](int x) { HWND h = scrolled(x); EnableScrollBar(h, SB_VERT, ESB_DISABLE_BOTH); return h; }, true, off},
      {"window with nothing to scroll, the bar kept",
       [&](int x) {
         HWND h = scrolled(x);
         SCROLLINFO none{sizeof none, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 5, 10, 0, 0};
         SetScrollInfo(h, SB_VERT, &none, TRUE);
         return h;
       },
       true, off},
  };
  std::vector<HWND> made;
  int x = 10;
  for (const Case& c : cases) {
    made.push_back(c.make(x));
    x += 50;
  }
  const cvxtest::PngPicture picture = PictureOf(p, "disabled_scroll_bars.png");
  ASSERT_EQ(picture.width, 440);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    RECT r{};
    GetWindowRect(made[i], &r);
    RECT frame{};
    GetWindowRect(p, &frame);
    // the bar's column: the control itself, or the strip right of the window's client area
    const int left = r.left - frame.left + (cases[i].window ? 40 - cx : 0);
    const int top = r.top - frame.top;
    // the darkest pixel of each arrow's button is its arrow
    for (int button : {0, 1}) {
      const int y0 = button == 0 ? top : top + 100 - cx;
      COLORREF darkest = RGB(255, 255, 255);
      int least = 3 * 255;
      for (int y = y0 + 2; y < y0 + cx - 2; ++y)
        for (int xx = left + 2; xx < left + cx - 2; ++xx) {
          const auto& v = picture.at(xx, y);
          if (v[0] + v[1] + v[2] < least) least = v[0] + v[1] + v[2], darkest = RGB(v[0], v[1], v[2]);
        }
      EXPECT_EQ(darkest, cases[i].arrow) << (button == 0 ? "up" : "down");
    }
  }
}

TEST_F(UserTest, MetricsColoursAndStandardImages) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_GT(GetSystemMetrics(SM_CXVSCROLL), 0);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_3DFACE));
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
  EXPECT_LT(m.lfMessageFont.lfHeight, 0);
  m.cbSize = 3;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 3, &m, 0));
  HICON warn = LoadIconW(nullptr, IDI_WARNING);
  ASSERT_TRUE(warn);
  EXPECT_EQ(LoadIconW(nullptr, IDI_EXCLAMATION), warn);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  // an icon drawn into a memory bitmap leaves its colour there
  cvxtest::Canvas canvas(32, 32, 32, true);
  HDC dc = canvas.dc;
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, warn, 32, 32, 0, nullptr, DI_NORMAL));
  COLORREF edge = GetPixel(dc, 16, 4);  // on the disc, off the mark
  EXPECT_GT(GetRValue(edge), 200);
  EXPECT_LT(GetBValue(edge), 100);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));  // outside the disc
}

}  // namespace

namespace {

TEST(FrameControls, PushButtonEdgesRiseAndSinkInTheSystemColours) {
  cvxtest::Canvas canvas(20, 10, 32, true);
  HDC dc = canvas.dc;
  struct Case {
    UINT state;
    int outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
  };
  for (const Case& c : {Case{DFCS_BUTTONPUSH, COLOR_3DLIGHT, COLOR_3DHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DSHADOW},
                        Case{DFCS_BUTTONPUSH | DFCS_PUSHED, COLOR_3DSHADOW, COLOR_3DDKSHADOW, COLOR_3DHIGHLIGHT,
                             COLOR_3DLIGHT}}) {
    RECT r{0, 0, 20, 10};
    ASSERT_TRUE(DrawFrameControl(dc, &r, DFC_BUTTON, c.state));
    EXPECT_EQ(GetPixel(dc, 0, 5), GetSysColor(c.outerTopLeft)) << c.state;
    EXPECT_EQ(GetPixel(dc, 1, 5), GetSysColor(c.innerTopLeft)) << c.state;
    EXPECT_EQ(GetPixel(dc, 19, 5), GetSysColor(c.outerBottomRight)) << c.state;
    EXPECT_EQ(GetPixel(dc, 18, 5), GetSysColor(c.innerBottomRight)) << c.state;
    EXPECT_EQ(GetPixel(dc, 10, 5), GetSysColor(COLOR_3DFACE)) << c.state;
  }
  RECT r{0, 0, 20, 10};
  EXPECT_FALSE(DrawFrameControl(dc, &r, 99, 0));
}

}  // namespace
