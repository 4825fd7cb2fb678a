// Dialogs from templates: units, the dialog manager's result contract,
// modal loops with scripts, keyboard navigation and mnemonics.
#include <cstdlib>
#include <thread>

#include "platform/user/tests/user_fixture.h"
#include "testsupport/canvas.h"
#include "testsupport/system_folder.h"

namespace {

using cvx::testing::PressKey;
using user_test::Bytes;
using user_test::Dialog;
using user_test::Item;
using user_test::UserTest;

// A dialog procedure whose behaviour each test sets.
struct Script {
  // Handler that Proc consults for each message. While it is empty, Proc answers FALSE and leaves
  // everything to the dialog manager.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> on;
  // Low words of wParam from the WM_COMMAND messages, in order of arrival. The notification code
  // in the high word is dropped.
  std::vector<int> commands;
};
// Dialog procedures are plain function pointers and cannot capture, so they reach the test's
// Script through this global. Both procedures use it unchecked, so it must be set before a dialog
// that uses them is created.
Script* g_s = nullptr;

// Records the command before asking the script, so a command is logged even when the handler
// ignores it.
INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_s->commands.push_back(LOWORD(wp));
  if (g_s->on) return g_s->on(h, msg, wp, lp);
  return FALSE;
}

// Ends the dialog with the id of the first command, so the modal call's return value tells which
// button or key closed it. It does not consult Script::on.
INT_PTR CALLBACK EndOnCommand(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND) {
    g_s->commands.push_back(LOWORD(wp));
    EndDialog(h, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

class Dialogs : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    g_s = &s;
  }
  // googletest builds a new fixture for each test, so handler and command list start out empty.
  Script s;
};

// For ordinary messages the procedure's return value only says handled or not, and the result is
// read from DWLP_MSGRESULT. A few messages, such as WM_CTLCOLORSTATIC, hand the return value
// itself back to the sender.
TEST_F(Dialogs, NotifyAnswersWithMsgResultWhileInitDialogAndColoursAnswerDirectly) {
  auto t = Bytes(Dialog(100, 60, {Item(10, u"Button", u"A", WS_TABSTOP, 5, 5, 40, 14),
                                  Item(11, u"Button", u"B", WS_TABSTOP, 5, 25, 40, 14)}));
  s.on = [](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    switch (msg) {
      case WM_INITDIALOG: SetFocus(GetDlgItem(h, 11)); return FALSE;  // keeps the focus it set
      case WM_NOTIFY: SetWindowLongPtrW(h, DWLP_MSGRESULT, 2); return TRUE;
      case WM_CTLCOLORSTATIC: return (INT_PTR)0x1234;
      case WM_SETCURSOR: return FALSE;
      default: return FALSE;
    }
  };
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, t.data(), nullptr, Proc, 0));
  ASSERT_TRUE(dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
  NMHDR nm{GetDlgItem(dlg, 10), 10, 0};
  // 2 is the stored result; a plain pass-through of TRUE would give 1.
  EXPECT_EQ(SendMessageW(dlg, WM_NOTIFY, 10, (LPARAM)&nm), 2);
  EXPECT_EQ(SendMessageW(dlg, WM_CTLCOLORSTATIC, 0, 0), 0x1234);
  // a FALSE answer gets the default handling's result; TRUE without a result is 0
  EXPECT_EQ(SendMessageW(dlg, WM_GETTEXTLENGTH, 0, 0), 4);
  // Proc looks the handler up on each message, so swapping it changes the behaviour of the dialog
  // that is already open.
  s.on = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_GETTEXTLENGTH; };
  // The 2 stored for WM_NOTIFY must not leak into this later message.
  EXPECT_EQ(SendMessageW(dlg, WM_GETTEXTLENGTH, 0, 0), 0);
}

// The label comes first in the template but has no WS_TABSTOP, so the focus goes to control 10.
TEST_F(Dialogs, InitDialogTrueGivesTheFirstTabStopTheFocus) {
  auto t = Bytes(Dialog(100, 60, {Item(9, u"Static", u"&Label", 0, 5, 5, 40, 8),
                                  Item(10, u"Button", u"A", WS_TABSTOP, 5, 15, 40, 14),
                                  Item(11, u"Button", u"B", WS_TABSTOP, 5, 35, 40, 14)}));
  s.on = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, t.data(), nullptr, Proc, 0));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10));
}

TEST_F(Dialogs, ControlsArePlacedInUnitsOfTheTemplateFont) {
  auto small = Dialog(200, 100, {Item(10, u"Button", u"A", 0, 20, 16, 40, 14)});
  auto big = small;
  big.pointSize = 16;
  HWND a = Keep(CreateDialogIndirectParamW(nullptr, Bytes(small).data(), nullptr, Proc, 0));
  HWND b = Keep(CreateDialogIndirectParamW(nullptr, Bytes(big).data(), nullptr, Proc, 0));
  // The item's rectangle as edges: left 20 and width 40 give right 60, top 16 and height 14 give
  // bottom 30.
  RECT ra{20, 16, 60, 30}, rb = ra;
  MapDialogRect(a, &ra);
  MapDialogRect(b, &rb);
  // The same units cover more pixels at 16 points than in the smaller font.
  EXPECT_GT(rb.right, ra.right);
  RECT c;
  GetWindowRect(GetDlgItem(a, 10), &c);
  // Converts both corners from screen to client coordinates in one call by treating the RECT as
  // two POINTs.
  MapWindowPoints(nullptr, a, (POINT*)&c, 2);
  EXPECT_EQ(c.left, ra.left);
  EXPECT_EQ(c.top, ra.top);
  EXPECT_EQ(c.right, ra.right);
  EXPECT_EQ(c.bottom, ra.bottom);
  RECT client;
  GetClientRect(a, &client);
  // The template's 200 x 100 units describe the client area; the frame is added outside it.
  RECT want{0, 0, 200, 100};
  MapDialogRect(a, &want);
  EXPECT_EQ(client.right, want.right);
  EXPECT_EQ(client.bottom, want.bottom);
  // the system font's units are another matter
  RECT four{0, 0, 4, 8};
  // A horizontal unit is a quarter of the font's average character width and a vertical one an
  // eighth of its height, so 4 x 8 units map to exactly one base unit of the dialog's own font.
  MapDialogRect(a, &four);
  LONG units = GetDialogBaseUnits();
  EXPECT_NE(MAKELONG(four.right, four.bottom), units);
  EXPECT_GT(LOWORD(units), 0);
}

// In a mirrored window client x grows leftwards from the right edge. The control's template left
// of 20 units is therefore its distance from the right on the screen.
TEST_F(Dialogs, MirroredDialogMapsControlRectanglesWithSidesSwapped) {
  auto t = Dialog(200, 100, {Item(10, u"Button", u"A", 0, 20, 16, 40, 14)}, WS_EX_LAYOUTRTL);
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, Bytes(t).data(), nullptr, Proc, 0));
  RECT want{20, 16, 60, 30};
  MapDialogRect(dlg, &want);
  RECT r;
  GetWindowRect(GetDlgItem(dlg, 10), &r);
  POINT dlgRight{0, 0};
  ClientToScreen(dlg, &dlgRight);  // client x 0 is the right edge
  EXPECT_EQ(r.right, dlgRight.x - want.left);
  // Mapping exactly two points into a mirrored window swaps left and right to keep the rectangle
  // well formed. Without the swap, left would hold the image of 60 units and right that of 20.
  MapWindowPoints(nullptr, dlg, (POINT*)&r, 2);
  EXPECT_EQ(r.left, want.left);
  EXPECT_EQ(r.right, want.right);
  EXPECT_LT(r.left, r.right);
}

TEST_F(Dialogs, ModalDialogEndedFromScriptReturnsTheScriptsCodeAndReenablesTheOwner) {
  HWND owner = Keep(CreateWindowExW(0, u"Static", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                                    nullptr, nullptr));
  bool ownerDisabled = false;
  // The script has to be queued before the modal call, which does not return until the dialog has
  // ended. The owner's state is sampled inside it because the owner is disabled only while the
  // dialog is up.
  cvx::testing::PushModalScript([&](HWND dlg) {
    ownerDisabled = !IsWindowEnabled(owner);
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner);
    EndDialog(dlg, 42);
  });
  auto t = Bytes(Dialog(100, 60, {Item(IDOK, u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 5, 40, 14)}));
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.data(), owner, Proc, 0), 42);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // ended inside WM_INITDIALOG: no loop runs, no script is taken
  s.on = [](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    // The result 7 has to survive although EndDialog runs before the creation of the dialog has
    // finished.
    if (msg == WM_INITDIALOG) EndDialog(h, 7);
    return FALSE;
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.data(), owner, Proc, 0), 7);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

// The modal loop takes WM_QUIT off the queue to notice it, so it has to post it again for the loop
// outside.
TEST_F(Dialogs, QuitInsideTheModalLoopEndsItAndReachesTheOuterLoop) {
  cvx::testing::PushModalScript([](HWND) { PostQuitMessage(5); });
  auto t = Bytes(Dialog(100, 60, {}));
  // Nothing called EndDialog, so the result is 0 and not the quit code 5.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.data(), nullptr, Proc, 0), 0);
  MSG m;
  // The filter admits only WM_QUIT, so other messages left in the queue cannot be picked up
  // instead.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
}

TEST_F(Dialogs, KeysInAModalLoop) {
  // The template has no IDCANCEL button, so the IDCANCEL commands below come from the dialog
  // manager itself.
  auto noCancel = Bytes(Dialog(100, 60, {Item(IDOK, u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 5, 40, 14)}));
  struct Case {
    const char* what;
    std::function<void(HWND)> script;
    INT_PTR result;
    std::vector<int> commands;
  };
  std::vector<Case> cases = {
      {"Esc without a Cancel button", [](HWND) { PressKey(VK_ESCAPE); }, IDCANCEL, {IDCANCEL}},
      {"Enter on the enabled default button", [](HWND) { PressKey(VK_RETURN); }, IDOK, {IDOK}},
      {"Enter while the default button is disabled does nothing",
       [](HWND d) {
         // Enter must send nothing here. Escape then closes the dialog, and a command list holding
         // only IDCANCEL proves that Enter was ignored.
         EnableWindow(GetDlgItem(d, IDOK), FALSE);
         PressKey(VK_RETURN);
         PressKey(VK_ESCAPE);
       },
       IDCANCEL,
       {IDCANCEL}},
      {"the caption's close box", [](HWND d) { cvx::testing::CloseFromCaption(d); }, IDCANCEL, {IDCANCEL}},
  };
  for (auto& c : cases) {
    // The cases share one Script, so commands left from the previous case would spoil the
    // comparison.
    s.commands.clear();
    cvx::testing::PushModalScript(c.script);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, noCancel.data(), nullptr, EndOnCommand, 0), c.result) << c.what;
    // The result shows only the command that ended the dialog; the list also catches extra ones.
    EXPECT_EQ(s.commands, c.commands) << c.what;
  }
}

TEST_F(Dialogs, EnterFollowsTheDefaultIdSetAtRunTime) {
  auto t = Bytes(Dialog(100, 60, {Item(IDOK, u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 5, 40, 14),
                                  Item(5, u"Button", u"Go", WS_TABSTOP, 5, 25, 40, 14),
                                  Item(6, u"Static", u"", 0, 5, 45, 40, 8)}));
  DWORD okStyle = 0, goStyle = 0;
  cvx::testing::PushModalScript([&](HWND d) {
    // The low word carries the default id, the high word the flag that there is one.
    EXPECT_EQ(SendMessageW(d, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    // Besides storing the id, this must move the default look: OK becomes a plain push button and
    // Go the default one.
    SendMessageW(d, DM_SETDEFID, 5, 0);
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared whole. It is read here because the buttons are gone once the modal call
    // returns.
    okStyle = (DWORD)GetWindowLongPtrW(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK;
    goStyle = (DWORD)GetWindowLongPtrW(GetDlgItem(d, 5), GWL_STYLE) & BS_TYPEMASK;
    SetFocus(GetDlgItem(d, 6));  // not a push button: Enter goes to the default
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.data(), nullptr, EndOnCommand, 0), 5);
  EXPECT_EQ(okStyle, (DWORD)BS_PUSHBUTTON);
  EXPECT_EQ(goStyle, (DWORD)BS_DEFPUSHBUTTON);
}

// With no script queued, the modal loop behaves as if Escape had been pressed, so an unattended
// dialog ends instead of hanging the run.
TEST_F(Dialogs, NobodyThereGivesEscape) {
  auto t = Bytes(Dialog(100, 60, {}));
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.data(), nullptr, EndOnCommand, 0), IDCANCEL);
}

TEST_F(Dialogs, TabFollowsZOrderAndAControlPlacedWithSetWindowPosJoinsIt) {
  auto t = Bytes(Dialog(200, 100, {Item(10, u"Button", u"A", WS_TABSTOP, 5, 5, 40, 14),
                                   Item(11, u"Static", u"x", 0, 5, 25, 40, 8),
                                   Item(12, u"Button", u"B", WS_TABSTOP, 5, 45, 40, 14),
                                   Item(13, u"Button", u"C", WS_TABSTOP | WS_DISABLED, 5, 65, 40, 14)}));
  std::vector<int> visited;
  cvx::testing::PushModalScript([&](HWND d) {
    // created at run time (so last in z-order), then placed right after A
    HWND n = CreateWindowExW(0, u"Button", u"N", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 5, 30, 14, d, (HMENU)20,
                             nullptr, nullptr);
    // The second argument is the window that will precede N. The flags leave position and size
    // alone, so only the z-order changes.
    SetWindowPos(n, GetDlgItem(d, 10), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(GetDlgItem(d, 10));
    for (int i = 0; i < 4; ++i) {
      PressKey(VK_TAB);
      // PressKey only queues the key; the focus moves when the message is processed, so pump
      // before reading it.
      cvx::testing::PumpMessages();
      visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    PressKey(VK_TAB, cvx::testing::kShift);
    cvx::testing::PumpMessages();
    visited.push_back(GetDlgCtrlID(GetFocus()));
    EndDialog(d, 1);
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.data(), nullptr, Proc, 0), 1);
  // A -> N -> B -> (C disabled, the label has no tab stop) A -> N, then back to A
  EXPECT_EQ(visited, (std::vector<int>{20, 12, 10, 20, 10}));
}

TEST_F(Dialogs, MnemonicsReachHiddenPushButtonsButNotDisabledOnes) {
  auto t = Bytes(Dialog(200, 100, {Item(10, u"Button", u"Size", WS_TABSTOP, 5, 5, 40, 14),
                                   Item(674, u"Button", u"&X", 0, 50, 5, 8, 8),
                                   Item(675, u"Button", u"&Y", WS_DISABLED, 60, 5, 8, 8),
                                   Item(11, u"Static", u"&Name", 0, 5, 25, 40, 8),
                                   Item(12, u"Button", u"B", WS_TABSTOP, 5, 45, 40, 14)}));
  // the hidden button: the template item without WS_VISIBLE
  cvx::base::DialogTemplate parsed;
  // The template is parsed back so that one style bit can be cleared, then serialized again. Index
  // 1 is the button with id 674.
  ASSERT_TRUE(cvx::base::ParseDialogTemplate(t.data(), t.size(), &parsed));
  parsed.items[1].style &= ~WS_VISIBLE;
  auto bytes = Bytes(parsed);
  int focusAfterName = 0;
  cvx::testing::PushModalScript([&](HWND) {
    // Alt+X presses the hidden button 674, Alt+Y must do nothing because 675 is disabled, and
    // Alt+N moves the focus past the label. Escape then ends the dialog.
    PressKey('X', cvx::testing::kAlt);
    PressKey('Y', cvx::testing::kAlt);
    PressKey('N', cvx::testing::kAlt);
    PressKey(VK_ESCAPE);
  });
  s.on = [&](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
      // The focus has to be read before EndDialog, while the dialog and its controls are still up.
      focusAfterName = GetDlgCtrlID(GetFocus());
      EndDialog(h, 0);
    }
    return FALSE;
  };
  DialogBoxIndirectParamW(nullptr, bytes.data(), nullptr, Proc, 0);
  EXPECT_EQ(s.commands, (std::vector<int>{674, IDCANCEL}));
  EXPECT_EQ(focusAfterName, 12);  // the label gave the control after it the focus
}

TEST_F(Dialogs, DialogFromAResourceModuleFailsCleanlyWhenTheTemplateIsMissing) {
  // -1 reports that no dialog could be created, which sets it apart from the codes the tests pass
  // to EndDialog.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(31999), nullptr, Proc, 0), -1);
  auto t = Dialog(100, 60, {Item(10, u"NoSuchControl", u"A", 0, 5, 5, 40, 14)});
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, Bytes(t).data(), nullptr, Proc, 0), -1);
  // With this style a control of an unknown class no longer makes the whole dialog fail, so the
  // same template now reaches the modal loop and its script.
  t.style |= DS_NOFAILCREATE;
  cvx::testing::PushModalScript([](HWND d) { EndDialog(d, 3); });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, Bytes(t).data(), nullptr, Proc, 0), 3);
}

TEST_F(Dialogs, ItemHelpersAndRadioGroups) {
  auto t = Bytes(Dialog(200, 100, {Item(10, u"Static", u"", 0, 5, 5, 40, 8),
                                   Item(20, u"Button", u"1", BS_AUTORADIOBUTTON | WS_GROUP, 5, 25, 40, 8),
                                   Item(21, u"Button", u"2", BS_AUTORADIOBUTTON, 5, 35, 40, 8),
                                   Item(22, u"Button", u"3", BS_AUTORADIOBUTTON, 5, 45, 40, 8)}));
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, t.data(), nullptr, Proc, 0));
  // The value travels as unsigned; TRUE makes the helper treat it as signed, so the text becomes
  // -25 and not a huge positive number.
  SetDlgItemInt(dlg, 10, (UINT)-25, TRUE);
  BOOL ok = FALSE;
  EXPECT_EQ((int)GetDlgItemInt(dlg, 10, &ok, TRUE), -25);
  EXPECT_TRUE(ok);
  SetDlgItemTextW(dlg, 10, u"12x");
  // Trailing text makes the conversion fail. Only the flag tells this apart from a real value.
  GetDlgItemInt(dlg, 10, &ok, FALSE);
  EXPECT_FALSE(ok);
  // Checks 21 and clears the other buttons with ids from 20 to 22.
  EXPECT_TRUE(CheckRadioButton(dlg, 20, 22, 21));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 20), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 21), (UINT)BST_CHECKED);
  EXPECT_EQ(GetDlgItem(dlg, 99), nullptr);
  EXPECT_EQ(SendDlgItemMessageW(dlg, 99, WM_GETTEXTLENGTH, 0, 0), 0);
  // WS_GROUP on 20 starts the group and no later control starts another, so the step after the
  // last button, 22, wraps to 20.
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 22), FALSE), GetDlgItem(dlg, 20));
}

}  // namespace

namespace {

using user_test::Bytes;
using user_test::Dialog;
using user_test::Item;
using user_test::UserTest;

// A control looked for by its caption is the one a person can use: an
// enabled one before a disabled one of the same caption, a hidden one
// never; with only disabled ones, the first of them (for the caller to
// refuse in words).
TEST_F(Dialogs, ControlByCaptionPrefersAnEnabledOne) {
  auto t = Bytes(Dialog(200, 80, {Item(10, u"Button", u"&Print", WS_TABSTOP | WS_DISABLED, 5, 5, 40, 14),
                                  Item(11, u"Button", u"Print", WS_TABSTOP, 50, 5, 40, 14),
                                  Item(12, u"Button", u"Close", WS_TABSTOP | WS_DISABLED, 5, 25, 40, 14),
                                  Item(13, u"Button", u"Close", WS_TABSTOP | WS_DISABLED, 50, 25, 40, 14)}));
  HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, t.data(), nullptr, Proc, 0));
  ASSERT_NE(dlg, nullptr);
  // Created without WS_VISIBLE, so this is the hidden candidate.
  const HWND hidden = CreateWindowExW(0, u"Button", u"Open", WS_CHILD, 100, 5, 40, 14, dlg, (HMENU)14, nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  // The lookup ignores case and passes over the disabled 10, although it comes first.
  EXPECT_EQ(GetDlgCtrlID(cvx::testing::FindDialogControl(dlg, u"print")), 11);
  EXPECT_EQ(GetDlgCtrlID(cvx::testing::FindDialogControl(dlg, u"Close")), 12);
  // A number finds the control by id, and here even a disabled one is returned.
  EXPECT_EQ(GetDlgCtrlID(cvx::testing::FindDialogControl(dlg, u"10")), 10);
  EXPECT_EQ(cvx::testing::FindDialogControl(dlg, u"Open"), nullptr);
  EnableWindow(GetDlgItem(dlg, 13), TRUE);
  // 12 still comes first, but 13 is now the enabled one of the pair.
  EXPECT_EQ(GetDlgCtrlID(cvx::testing::FindDialogControl(dlg, u"Close")), 13);
}

// Posted messages outrank keyboard input, so WM_APP is read first although the key was pressed
// earlier.
TEST_F(UserTest, PostedMessagesAreReadBeforeTypedKeys) {
  HWND h = Keep(CreateWindowExW(0, u"Static", u"k", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                                nullptr));
  SetFocus(h);
  cvx::testing::PressKey('A');
  PostMessageW(h, WM_APP, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_APP);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_KEYDOWN);
  EXPECT_EQ(m.hwnd, h);
  // WM_CHAR does not exist until the key-down is translated. No Shift is held, so 'A' arrives as a
  // lower-case character.
  TranslateMessage(&m);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_CHAR);
  EXPECT_EQ(m.wParam, (WPARAM)u'a');
  cvx::testing::PumpMessages();
}

// The script is queued on the test's thread but taken by the modal loop on the worker, and the key
// pressed there must reach that thread's dialog.
TEST_F(UserTest, ModalDialogOnAThreadOfItsOwn) {
  auto t = Bytes(Dialog(100, 60, {Item(IDOK, u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 5, 40, 14)}));
  DWORD dialogThread = 0;
  cvx::testing::PushModalScript([&](HWND d) {
    dialogThread = GetWindowThreadProcessId(d, nullptr);
    cvx::testing::PressKey(VK_RETURN);
  });
  INT_PTR result = 0;
  std::thread worker([&] {
    // This fixture does not set g_s, so the test brings its own procedure instead of Proc. Adding
    // 100 makes the result 101 for IDOK (1), which shows that the value came through this
    // EndDialog call.
    result = DialogBoxIndirectParamW(nullptr, t.data(), nullptr,
                                     [](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
                                       if (msg == WM_COMMAND) EndDialog(h, LOWORD(wp) + 100);
                                       return msg == WM_COMMAND;
                                     },
                                     0);
  });
  DWORD workerId = 0;
  // The worker writes result and dialogThread through references to locals, so it must have
  // finished before they are read.
  worker.join();
  (void)workerId;
  EXPECT_EQ(result, IDOK + 100);
  EXPECT_NE(dialogThread, GetCurrentThreadId());
}

TEST_F(UserTest, DialogMenuAndIconFromAResourceModule) {
  std::string lib = cvxtest::BuildLibDir() + "/cvxtest_res.so";
  // Widens byte by byte, which keeps an ASCII path intact.
  std::u16string wlib(lib.begin(), lib.end());
  // Loaded as data only: the module supplies resources and none of its code is run.
  HMODULE mod = LoadLibraryExW(wlib.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!mod) GTEST_SKIP() << "the resource test module is not built";
  std::u16string caption;
  cvx::testing::PushModalScript([&](HWND d) {
    WCHAR buf[64];
    GetWindowTextW(d, buf, 64);
    // Copied out because buf and the dialog are both gone when the caption is compared.
    caption = buf;
    EndDialog(d, 9);
  });
  EXPECT_EQ(DialogBoxParamW(mod, u"Named_Dialog", nullptr,
                            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0),
            9);
  HMENU menu = LoadMenuW(mod, MAKEINTRESOURCEW(300));
  ASSERT_TRUE(menu);
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_TRUE(file);
  // Submenu entries are addressed by position here, while the state and text checks below search
  // the whole menu by command id.
  EXPECT_EQ(GetMenuItemID(file, 0), 101u);
  EXPECT_EQ(GetMenuState(menu, 102, MF_BYCOMMAND) & MF_GRAYED, (UINT)MF_GRAYED);
  WCHAR text[16];
  GetMenuStringW(menu, 103, text, 16, MF_BYCOMMAND);
  // The stored text keeps its mnemonic mark.
  EXPECT_EQ(std::u16string(text), u"&Help");
  DestroyMenu(menu);
  HICON icon = LoadIconW(mod, MAKEINTRESOURCEW(224));
  ASSERT_TRUE(icon);
  cvxtest::Canvas canvas(32, 32, 32, true);
  HDC dc = canvas.dc;
  // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, so the pixel
  // checked below depends on which image was loaded.
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0x44, 0x55, 0x66));  // the 32 x 32 image was chosen
  DestroyIcon(icon);
  FreeLibrary(mod);
}

}  // namespace
