// What the window-manager tests share: dialog templates built in memory,
// and a fixture that clears the scripts and records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/resource_templates.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace user_test {

// Builds dialog templates in memory and gives each window test a fresh start. Item and Dialog fill
// the template structures, Bytes turns a finished template into its binary form, and UserTest
// resets the user state on both sides of a test and destroys the windows handed to Keep.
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
  // A failed build marks the test as failed but does not stop it, so the caller still receives
  // whatever out holds.
  EXPECT_TRUE(cvx::base::BuildDialogTemplate(t, &out, &err)) << err;
  return out;
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvx::testing::ResetUser();
    cvx::testing::ResetShell();
  }
  void TearDown() override {
    // Destroying a parent takes its children along, so a kept handle may be gone before its turn.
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
