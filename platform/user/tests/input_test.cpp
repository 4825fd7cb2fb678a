// Focus changes, cursor messages, context menus and help routed as the
// window manager routes them.
#include "platform/user/tests/user_fixture.h"

namespace {

using user_test::Bytes;
using user_test::Dialog;
using user_test::Item;
using user_test::UserTest;

// The tests make windows or dialogs whose procedures record what reaches them, drive them with
// focus calls or simulated mouse and keyboard input, and compare the record with the expected
// routing. The procedures are plain function pointers that can't capture, so they reach a test's
// local record through a global or static pointer set before the first message. Records are
// cleared once the starting state is set up wherever the setup itself would add entries. Posted
// messages need a pump before the results are read.
struct Log {
  std::vector<std::string> lines;
  HWND bounceTo = nullptr;  // focus asked for from inside WM_KILLFOCUS
};
// Points to a Log that is local to a test, so it is reset to null before that test returns; with
// null, FocusProc hands focus messages to DefWindowProcW.
Log* g_log = nullptr;

LRESULT CALLBACK FocusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_log && (m == WM_KILLFOCUS || m == WM_SETFOCUS)) {
    // wParam names the other window of the change: the one gaining the focus for a kill, the one
    // losing it for a set. If there is none, -1 is logged.
    g_log->lines.push_back(std::string(m == WM_KILLFOCUS ? "kill " : "set ") + std::to_string(GetDlgCtrlID(h)) +
                           " other " + std::to_string(w ? GetDlgCtrlID((HWND)w) : -1));
    if (m == WM_KILLFOCUS && g_log->bounceTo) {
      HWND to = g_log->bounceTo;
      // Cleared before SetFocus, which sends WM_KILLFOCUS again before it returns; left set, the
      // nested call would ask for the focus once more.
      g_log->bounceTo = nullptr;
      SetFocus(to);
    }
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

class Input : public UserTest {
 protected:
  HWND Parent() {
    // The static runs the registration once per process, as a second one under the same name would
    // fail. Later calls see the stored result.
    static bool reg = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = FocusProc;
      wc.lpszClassName = u"FocusProbe";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(reg);
    return Keep(CreateWindowExW(0, u"Static", u"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                nullptr));
  }
  HWND Probe(HWND parent, int id) {
    // The id also sets the position, ten pixels per id and ten wide, so the probes lie side by
    // side without overlapping.
    return CreateWindowExW(0, u"FocusProbe", u"", WS_CHILD | WS_VISIBLE, 10 * id, 0, 10, 10, parent,
                           (HMENU)(INT_PTR)id, nullptr, nullptr);
  }
};

TEST_F(Input, KillFocusComesBeforeSetFocusAndAFocusChangeDuringDeliveryWins) {
  Log log;
  g_log = &log;
  HWND p = Parent();
  HWND a = Probe(p, 1), b = Probe(p, 2), c = Probe(p, 3);
  SetFocus(a);
  // Drops the entries from giving the first probe its focus, which are not part of the change
  // under test.
  log.lines.clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"kill 1 other 2", "set 2 other 1"}));
  log.lines.clear();
  log.bounceTo = b;  // b takes the focus back while it is told it loses it
  SetFocus(c);
  EXPECT_EQ(GetFocus(), b);
  // The focus has already moved to 3 when 2 hears of its loss. Asking for it back therefore takes
  // it from 3, giving the second and third lines, and the outer call sends no "set 3" because its
  // change has been overtaken.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"kill 2 other 3", "kill 3 other 2", "set 2 other 3"}));
  g_log = nullptr;
}

TEST_F(Input, SetCursorGoesToTheParentFirstAndATrueAnswerStopsIt) {
  static std::vector<std::string>* seen;
  std::vector<std::string> s;
  seen = &s;
  static HCURSOR hand;
  hand = LoadCursorW(nullptr, IDC_HAND);
  auto t = Bytes(Dialog(200, 100, {Item(10, u"Button", u"A", 0, 5, 5, 60, 20)}));
  DLGPROC proc = [](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m != WM_SETCURSOR) return FALSE;
    seen->push_back("dialog from " + std::to_string(GetDlgCtrlID((HWND)w)));
    SetCursor(hand);
    // For this message the TRUE returned below just says it was handled. The answer the button's
    // default handling sees, and which stops it from setting its own cursor, is the one stored
    // here.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, TRUE);
    return TRUE;
  };
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, t.data(), nullptr, proc, 0));
  ShowWindow(dlg, SW_SHOW);
  // Starts from a different cursor and with the pointer at the screen corner, so the hand found at
  // the end must come from the move onto the button.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  ASSERT_TRUE(cvx::testing::MoveMouse(POINT{0, 0}));
  RECT r;
  GetWindowRect(GetDlgItem(dlg, 10), &r);
  s.clear();
  ASSERT_TRUE(cvx::testing::MoveMouse(POINT{r.left + 2, r.top + 2}));
  // the button's class cursor (the arrow) would have been set had the dialog said FALSE
  EXPECT_EQ(s, (std::vector<std::string>{"dialog from 10"}));
  EXPECT_EQ(GetCursor(), hand);
}

TEST_F(Input, RightClickOnADisabledControlReachesTheDialogWithTheDialogAsWParam) {
  static std::vector<std::pair<int, int>>* menus;
  std::vector<std::pair<int, int>> m;
  menus = &m;
  auto t = Bytes(Dialog(200, 100, {Item(10, u"Button", u"on", 0, 5, 5, 60, 20),
                                   Item(11, u"Button", u"off", WS_DISABLED, 5, 40, 60, 20)}));
  DLGPROC proc = [](HWND h, UINT msg, WPARAM w, LPARAM lp) -> INT_PTR {
    if (msg != WM_CONTEXTMENU) return FALSE;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(h, &pt);
    HWND under = ChildWindowFromPoint(h, pt);
    // 0 stands for the dialog itself as wParam. The second number is the control under the
    // pointer, which ChildWindowFromPoint finds even when it is disabled.
    menus->push_back({(HWND)w == h ? 0 : GetDlgCtrlID((HWND)w), GetDlgCtrlID(under)});
    return TRUE;
  };
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, t.data(), nullptr, proc, 0));
  ShowWindow(dlg, SW_SHOW);
  // A disabled control gets no mouse input, so this click belongs to the dialog and gives {0, 11}.
  // The enabled button passes the message up with itself as wParam, giving {10, 10}.
  ASSERT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, 11), 1));
  ASSERT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, 10), 1));
  cvx::testing::PumpMessages();
  EXPECT_EQ(m, (std::vector<std::pair<int, int>>{{0, 11}, {10, 10}}));
}

TEST_F(Input, F1AsksForHelpForTheFocusedControlThroughItsParents) {
  static HELPINFO got;
  got = {};
  auto t = Dialog(200, 100, {Item(10, u"Button", u"A", WS_TABSTOP, 5, 5, 60, 20)});
  t.items[0].helpId = 15802;
  DLGPROC proc = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    // The structure is copied because the pointer is good just while the message is being handled.
    if (msg == WM_HELP) got = *(HELPINFO*)lp;
    // TRUE for WM_INITDIALOG lets the dialog manager focus the first tab stop, and the F1 key
    // press relies on that.
    return msg == WM_INITDIALOG;
  };
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, Bytes(t).data(), nullptr, proc, 0));
  ShowWindow(dlg, SW_SHOW);
  ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 10));
  cvx::testing::PressKey(VK_F1);
  cvx::testing::PumpMessages();
  EXPECT_EQ(got.hItemHandle, (HANDLE)GetDlgItem(dlg, 10));
  EXPECT_EQ(got.iCtrlId, 10);
  EXPECT_EQ(got.dwContextId, 15802u);
  EXPECT_EQ(got.iContextType, HELPINFO_WINDOW);
}

TEST_F(Input, HelpButtonClickNamesTheFirstControlInZOrderUnderThePointer) {
  static HELPINFO got;
  got = {};
  // In dialog units the group box spans 5 to 155 by 5 to 65 and encloses the check box at 15 to 75
  // by 20 to 32, so the clicked point lies in both.
  auto t = Dialog(200, 100, {Item(10, u"Button", u"Group", BS_GROUPBOX, 5, 5, 150, 60),
                             Item(11, u"Button", u"Crop", BS_AUTOCHECKBOX | WS_DISABLED, 15, 20, 60, 12)},
                  WS_EX_CONTEXTHELP);
  t.items[1].helpId = 15410;
  DLGPROC proc = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    if (msg == WM_HELP) got = *(HELPINFO*)lp;
    return FALSE;
  };
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, Bytes(t).data(), nullptr, proc, 0));
  ShowWindow(dlg, SW_SHOW);
  RECT r;
  GetWindowRect(GetDlgItem(dlg, 11), &r);
  ASSERT_TRUE(cvx::testing::ContextHelpClick(POINT{r.left + 3, r.top + 3}));
  EXPECT_EQ(got.hItemHandle, (HANDLE)GetDlgItem(dlg, 10));  // the group box comes first in z-order
  EXPECT_EQ(got.MousePos.x, r.left + 3);
}

TEST_F(Input, CaptureTakesMouseInputAndMouseLeaveIsReported) {
  static std::vector<UINT>* seen;
  std::vector<UINT> s;
  seen = &s;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSELEAVE) seen->push_back(m);
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"MouseProbe";
  RegisterClassExW(&wc);
  HWND p = Keep(CreateWindowExW(0, u"Static", u"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                nullptr));
  HWND probe = CreateWindowExW(0, u"MouseProbe", u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p, (HMENU)1, nullptr,
                               nullptr);
  // The pointer has to be over the probe, which covers 10 to 60 both ways, when tracking starts;
  // otherwise the leave would be reported at once.
  cvx::testing::MoveMouse(POINT{20, 20});
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, probe, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  SetCapture(probe);
  cvx::testing::Click(POINT{200, 150});  // outside the probe, but captured
  // With the capture gone, the next move belongs to the parent, and that makes the probe's leave
  // message due. It is posted, so it arrives in the pump.
  ReleaseCapture();
  cvx::testing::MoveMouse(POINT{250, 150});
  cvx::testing::PumpMessages();
  EXPECT_EQ(s, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSELEAVE}));
}

}  // namespace
