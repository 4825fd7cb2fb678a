// What the window-manager tests share: small control classes standing in
// for the standard controls (they answer WM_GETDLGCODE, BM_CLICK and the
// check state the way buttons and labels do), dialog templates built in
// memory, and a fixture that clears the scripts and records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/resource_templates.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace user_test {

inline LRESULT CALLBACK TestButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD type = (DWORD)GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK;
  switch (msg) {
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      if (type == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case BM_CLICK:
      if (type == BS_AUTOCHECKBOX) SetWindowLongPtrW(h, GWLP_USERDATA, !GetWindowLongPtrW(h, GWLP_USERDATA));
      SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), (LPARAM)h);
      return 0;
    case BM_SETCHECK: SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)wp); return 0;
    case BM_GETCHECK: return GetWindowLongPtrW(h, GWLP_USERDATA);
    case BM_SETSTYLE:
      SetWindowLongPtrW(h, GWL_STYLE, (GetWindowLongPtrW(h, GWL_STYLE) & ~BS_TYPEMASK) | (wp & BS_TYPEMASK));
      return 0;
    default: break;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

inline LRESULT CALLBACK TestStaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETDLGCODE) return DLGC_STATIC;
  return DefWindowProcW(h, msg, wp, lp);
}

// Registers "Button" and "Static" for the program (once per process).
inline void RegisterTestControls() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestButtonProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"Button";
    RegisterClassExW(&wc);
    wc.lpfnWndProc = TestStaticProc;
    wc.lpszClassName = u"Static";
    RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
}

inline cvx::base::DialogItem Item(DWORD id, const char16_t* cls, const char16_t* text, DWORD style, SHORT x, SHORT y,
                                  SHORT cx, SHORT cy, DWORD exStyle = 0) {
  cvx::base::DialogItem i;
  i.id = id;
  i.className = cls;
  i.title = text;
  i.style = style | WS_CHILD | WS_VISIBLE;
  i.exStyle = exStyle;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  return i;
}

inline cvx::base::DialogTemplate Dialog(SHORT cx, SHORT cy, std::vector<cvx::base::DialogItem> items,
                                        DWORD exStyle = 0) {
  cvx::base::DialogTemplate t;
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.exStyle = exStyle;
  t.cx = cx;
  t.cy = cy;
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  t.title = u"Test";
  t.items = std::move(items);
  return t;
}

inline std::vector<BYTE> Bytes(const cvx::base::DialogTemplate& t) {
  std::vector<BYTE> out;
  std::string err;
  EXPECT_TRUE(cvx::base::BuildDialogTemplate(t, &out, &err)) << err;
  return out;
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestControls();
    cvx::testing::ResetUser();
    cvx::testing::ResetShell();
  }
  void TearDown() override {
    for (HWND h : windows_)
      if (IsWindow(h)) DestroyWindow(h);
    cvx::testing::PumpMessages();
    cvx::testing::ResetUser();
  }
  HWND Keep(HWND h) {
    windows_.push_back(h);
    return h;
  }
  std::vector<HWND> windows_;
};

}  // namespace user_test
