// The alert window on a page: numbering and layout of the items, links
// (press, release, the page starting the command), scrolling, the cursor,
// mirrored parents and refused items.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/device/tests/alert_page.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/system_folder.h"

namespace alert_wnd_test {
namespace {

class AlertWndTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    cvx::testing::ResetShell();
    page_ = std::make_unique<alerttest::AlertPage>();
    ASSERT_NE(page_->hwnd(), nullptr);
  }
  void TearDown() override {
    page_.reset();
    cvx::testing::ResetShell();
    SystemFolderTest::TearDown();
  }
  // A window of 60 pixels' client height by default (the client edge takes
  // 2 pixels each side), with the system's warning and error icons.
  bool Create(CCVAlertWnd* w, const alerttest::AlertPage& page, int height = 64) {
    w->VSetClassName(u"CVAlertWndTest");
    RECT rc{10, 10, 290, 10 + height};
    return w->BCreate(page.hwnd(), page.instance(), nullptr, IDI_WARNING, IDI_ERROR, &rc) != FALSE;
  }
  static LPARAM At(const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

  std::unique_ptr<alerttest::AlertPage> page_;
};

TEST_F(AlertWndTest, ItemsAreNumberedAndLaidOutInBands) {
  CCVAlertWnd w;
  EXPECT_FALSE(w.BAddAlert(u"no window yet", 0, nullptr));
  EXPECT_FALSE(w.BClearAlerts());
  w.VShow(TRUE);  // harmless without a window
  ASSERT_TRUE(Create(&w, *page_));
  EXPECT_EQ(GetParent(w.HGetWindow()), page_->hwnd());
  const DWORD style = DWORD(GetWindowLongW(w.HGetWindow(), GWL_STYLE));
  EXPECT_TRUE((style & WS_VSCROLL) && (style & WS_TABSTOP));
  EXPECT_TRUE(GetWindowLongW(w.HGetWindow(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

  EXPECT_FALSE(w.BAddAlert(u"icon 4", 4, nullptr));
  EXPECT_FALSE(w.BAddAlert(nullptr, 0, nullptr));
  ASSERT_TRUE(w.BAddAlert(u"First", 0, nullptr));
  ASSERT_TRUE(w.BAddAlert(u"Second", 1, nullptr));
  ASSERT_TRUE(w.BAddAlert(u"Third", 2, u"tool.exe"));
  const auto& items = w.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].numbered, u"[1/3] First");
  EXPECT_EQ(items[1].numbered, u"[2/3] Second");
  EXPECT_EQ(items[2].numbered, u"[3/3] Third");
  // A one-line text takes the 36-pixel minimum; bands are 2 pixels apart.
  EXPECT_EQ(items[0].layout.top, 2);
  EXPECT_EQ(items[0].layout.bottom, 38);
  EXPECT_EQ(items[1].layout.top, 40);
  EXPECT_EQ(w.ILinkCount(), 1);

  ASSERT_TRUE(w.BClearAlerts());
  EXPECT_EQ(w.ILinkCount(), 0);
  w.BAddAlert(u"A", 0, nullptr);
  w.BAddAlert(u"B", 0, nullptr);
  EXPECT_EQ(w.Items()[0].numbered, u"[1/2] A");
  EXPECT_EQ(w.Items()[1].numbered, u"[2/2] B");

  // A long text wraps onto more lines and its band grows.
  std::u16string longText;
  for (int i = 0; i < 30; i++) longText += u"word ";
  w.BAddAlert(longText.c_str(), 0, nullptr);
  const RECT& band = w.Items()[2].layout;
  EXPECT_GT(band.bottom - band.top, 36);

  // Each window of the process takes the next control id, four apart.
  CCVAlertWnd second;
  ASSERT_TRUE(Create(&second, *page_));
  EXPECT_EQ(second.IGetControlId(), w.IGetControlId() + 4);
  EXPECT_EQ(GetDlgItem(page_->hwnd(), second.IGetControlId()), second.HGetWindow());
  w.BDestroy();
  second.BDestroy();
  EXPECT_FALSE(w.BAddAlert(u"gone", 0, nullptr));
}

TEST_F(AlertWndTest, PressingAndReleasingALinkStartsItsCommand) {
  CCVAlertWnd w;
  ASSERT_TRUE(Create(&w, *page_, 200));
  w.BAddAlert(u"Plain alert", 1, nullptr);
  w.BAddAlert(u"Update the paper list", 2, u"\"C:\\CV\\chroma.exe\" \"update_papers\"");
  w.BAddAlert(u"Start maintenance", 3, u"maint.exe");
  UpdateWindow(w.HGetWindow());  // painting sets the links' hit areas
  HWND hwnd = w.HGetWindow();
  const RECT link = w.Items()[1].textRect;
  const RECT other = w.Items()[2].textRect;
  ASSERT_GT(link.right, link.left);

  // Pressed on one link, released on another: nothing starts, but the
  // pressed link is visited (purple).
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(link));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(other));
  EXPECT_TRUE(page_->links().empty());
  EXPECT_TRUE(w.Items()[1].fVisited);
  EXPECT_FALSE(w.Items()[2].fVisited);

  // Pressed and released on the link: the page starts the command line.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(link));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(link));
  ASSERT_EQ(page_->links().size(), 1u);
  EXPECT_EQ(page_->links()[0].index, 1u);
  const auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "CreateProcessW");
  ASSERT_GE(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[1], u"\"C:\\CV\\chroma.exe\" \"update_papers\"");

  // Over a link the hand, elsewhere the arrow.
  POINT pt{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  ClientToScreen(hwnd, &pt);
  SetCursorPos(pt.x, pt.y);
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, WPARAM(hwnd), 0), 1);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  pt = POINT{2, 2};
  ClientToScreen(hwnd, &pt);
  SetCursorPos(pt.x, pt.y);
  SendMessageW(hwnd, WM_SETCURSOR, WPARAM(hwnd), 0);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(AlertWndTest, WithoutLinksTheCursorAndClicksAreLeftAlone) {
  CCVAlertWnd w;
  ASSERT_TRUE(Create(&w, *page_));
  w.BAddAlert(u"Plain alert", 0, u"ignored.exe");  // an index below 2 is no link
  UpdateWindow(w.HGetWindow());
  HWND hwnd = w.HGetWindow();
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, WPARAM(hwnd), 0), 0);
  EXPECT_EQ(SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(w.Items()[0].textRect)), 1);
  EXPECT_EQ(SendMessageW(hwnd, WM_LBUTTONUP, 0, At(w.Items()[0].textRect)), 1);
  EXPECT_TRUE(page_->links().empty());
  EXPECT_TRUE(cvx::testing::TakeShellCalls().empty());
}

TEST_F(AlertWndTest, KeysScrollByLinesAndPages) {
  CCVAlertWnd w;
  ASSERT_TRUE(Create(&w, *page_, 64));
  for (int i = 0; i < 8; i++) w.BAddAlert(u"Alert", 0, nullptr);  // 8 bands of 38: range 0..304
  HWND hwnd = w.HGetWindow();
  RECT client;
  GetClientRect(hwnd, &client);
  ASSERT_EQ(client.bottom, 60);
  auto pos = [&] {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd, SB_VERT, &si);
    return si;
  };
  EXPECT_EQ(pos().nMax, 304);
  EXPECT_EQ(pos().nPage, 60u);
  const struct {
    WPARAM key;
    int expected;
  } steps[] = {
      {VK_DOWN, 2}, {VK_NEXT, 62}, {VK_UP, 60}, {'A', 60}, {VK_PRIOR, 0}, {VK_UP, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(SendMessageW(hwnd, WM_KEYDOWN, s.key, 0), 0);
    EXPECT_EQ(pos().nPos, s.expected) << "key " << s.key;
  }
  SendMessageW(hwnd, WM_KEYDOWN, VK_END, 0);
  const int end = pos().nPos;
  EXPECT_GT(end, 200);
  EXPECT_LE(end, 304);
  SendMessageW(hwnd, WM_KEYDOWN, VK_NEXT, 0);  // never past the end
  EXPECT_EQ(pos().nPos, end);
  EXPECT_EQ(SendMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), 0), 1);
  EXPECT_EQ(pos().nPos, 100);
  SendMessageW(hwnd, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(pos().nPos, 0);
}

TEST_F(AlertWndTest, AMirroredPageGetsAMirroredWindow) {
  alerttest::AlertPage mirrored(WS_EX_LAYOUTRTL);
  CCVAlertWnd w;
  ASSERT_TRUE(Create(&w, mirrored));
  EXPECT_TRUE(GetWindowLongW(w.HGetWindow(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  CCVAlertWnd plain;
  ASSERT_TRUE(Create(&plain, *page_));
  EXPECT_FALSE(GetWindowLongW(plain.HGetWindow(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
}

}  // namespace
}  // namespace alert_wnd_test
