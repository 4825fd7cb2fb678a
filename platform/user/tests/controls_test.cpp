// The standard and common controls: who notifies and when, searches and
// sorting, limits, ranges and clamping, owner-drawn items.
#include <string>

#include "platform/user/tests/user_fixture.h"

namespace {

using user_test::Bytes;
using user_test::Dialog;
using user_test::Item;
using user_test::UserTest;

// What a dialog was told: WM_COMMAND / WM_NOTIFY / WM_*SCROLL and the
// owner-draw messages, in order.
struct Event {
  // The message decides how the three fields below are to be read.
  UINT msg;
  // The control id for WM_COMMAND, WM_NOTIFY and WM_MEASUREITEM, the item index for WM_DRAWITEM,
  // and the scroll request for WM_HSCROLL and WM_VSCROLL.
  int id;
  // The notification code, the item index when measuring, the scroll position, or for drawing the
  // action in the high half and the state in the low half.
  int code;
  // Usually the raw lParam. For WM_MEASUREITEM it tells whether WM_INITDIALOG had already come,
  // and for WM_DRAWITEM it is the control type. A pointer kept from WM_NOTIFY is good only during
  // that message and must not be followed later.
  LPARAM lp;
};

struct Page {
  std::vector<Event> events;
  // An optional handler of the test's own. It runs after the event is recorded, and its result
  // becomes the dialog procedure's result.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> on;
  bool initialised = false;
};
// PageProc uses this without a null check, so it has to be set before a dialog opens and stay set
// until the last one is destroyed.
Page* g_page = nullptr;

// Records the messages of interest and then passes all of them, recorded or not, to the test's
// handler. Cases end in break and not return for that reason.
INT_PTR CALLBACK PageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: g_page->initialised = true; break;
    case WM_COMMAND: g_page->events.push_back({msg, LOWORD(wp), HIWORD(wp), lp}); break;
    case WM_NOTIFY: {
      auto* n = (NMHDR*)lp;
      g_page->events.push_back({msg, (int)n->idFrom, (int)n->code, lp});
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: g_page->events.push_back({msg, LOWORD(wp), HIWORD(wp), lp}); break;
    case WM_MEASUREITEM: {
      auto* mi = (MEASUREITEMSTRUCT*)lp;
      g_page->events.push_back({msg, (int)mi->CtlID, (int)mi->itemID, g_page->initialised});
      // Heights are chosen to tell the items apart: the combo's field, item -1, gets 20, entry 0
      // gets 30 and entry 1 gets 31.
      mi->itemHeight = mi->itemID == (UINT)-1 ? 20 : 30 + mi->itemID;
      break;
    }
    case WM_DRAWITEM: {
      auto* di = (DRAWITEMSTRUCT*)lp;
      // Action and state share one int: ODA_SELECT (2) with ODS_SELECTED (1) gives 0x20001. Tests
      // shift right by 16 to get the action back.
      g_page->events.push_back({msg, (int)di->itemID, (int)(di->itemAction << 16 | di->itemState), (LPARAM)di->CtlType});
      break;
    }
    default: break;
  }
  return g_page->on ? g_page->on(h, msg, wp, lp) : FALSE;
}

class Controls : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    g_page = &page;
  }
  void TearDown() override {
    // A test's handler may refer to its own locals, which are gone by the
    // time the windows it kept are destroyed (and lose the focus).
    page.on = nullptr;
    UserTest::TearDown();
  }
  // Creates a modeless dialog from an in-memory template and returns it with an empty event log.
  // The messages caused by creation are pumped first and dropped, so a test sees only what it
  // causes itself.
  HWND Open(std::vector<cvx::base::DialogItem> items) {
    auto t = Dialog(300, 200, std::move(items));
    // The dialog has to be on screen for simulated clicks to land on its controls.
    t.style |= WS_VISIBLE;
    auto bytes = Bytes(t);
    HWND dlg = Keep(CreateDialogIndirectParamW(nullptr, bytes.data(), nullptr, PageProc, 0));
    EXPECT_TRUE(dlg);
    cvx::testing::PumpMessages();
    page.events.clear();
    return dlg;
  }
  // Counts recorded events of one message. A negative code, such as the default -1, matches
  // whatever the code is.
  int Count(UINT msg, int code = -1) const {
    int n = 0;
    for (auto& e : page.events) n += e.msg == msg && (code < 0 || e.code == code);
    return n;
  }
  Page page;
};

// Reads at most 255 characters. The buffer starts zeroed, so a window without text gives an empty
// string.
std::u16string Text(HWND h) {
  WCHAR buf[256] = {};
  GetWindowTextW(h, buf, 256);
  return buf;
}

TEST_F(Controls, ProgrammaticChangesNotifyNobody) {
  HWND dlg = Open({Item(10, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL, 5, 5, 80, 60),
                   Item(11, u"ListBox", u"", LBS_NOTIFY | WS_BORDER, 5, 25, 80, 40),
                   Item(12, u"Button", u"Check", BS_AUTOCHECKBOX, 5, 70, 80, 10),
                   Item(13, u"msctls_trackbar32", u"", 0, 5, 85, 80, 15),
                   Item(14, u"msctls_updown32", u"", 0, 90, 85, 10, 14),
                   Item(15, u"ScrollBar", u"", SBS_HORZ, 5, 105, 80, 10)});
  // The combo and the list box get the same three texts; only the message that adds them differs.
  for (int id : {10, 11}) {
    UINT add = id == 10 ? CB_ADDSTRING : LB_ADDSTRING;
    for (auto s : {u"One", u"Two", u"Three"}) SendDlgItemMessageW(dlg, id, add, 0, (LPARAM)s);
  }
  EXPECT_EQ(SendDlgItemMessageW(dlg, 10, CB_SETCURSEL, 1, 0), 1);
  // A start of -1 searches from the first entry. The match is a prefix and ignores case, so "th"
  // finds "Three" at index 2.
  EXPECT_EQ(SendDlgItemMessageW(dlg, 10, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)u"th"), 2);
  EXPECT_EQ(Text(GetDlgItem(dlg, 10)), u"Three");
  EXPECT_EQ(SendDlgItemMessageW(dlg, 11, LB_SETCURSEL, 2, 0), 2);
  SendDlgItemMessageW(dlg, 12, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 12), (UINT)BST_CHECKED);
  SendDlgItemMessageW(dlg, 13, TBM_SETPOS, TRUE, 40);
  SendDlgItemMessageW(dlg, 14, UDM_SETPOS, 0, MAKELPARAM(50, 0));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 50, 10, 20, 0};
  SetScrollInfo(GetDlgItem(dlg, 15), SB_CTL, &si, TRUE);
  // Pumped before the check, so that a notification that was posted and not sent would be caught
  // too.
  cvx::testing::PumpMessages();
  // The streamed part runs only when the expectation fails, so events[0] is not read from an empty
  // log.
  EXPECT_TRUE(page.events.empty()) << page.events.size() << " notifications, first code " << page.events[0].code;
  EXPECT_EQ(SendDlgItemMessageW(dlg, 13, TBM_GETPOS, 0, 0), 40);
  EXPECT_EQ(LOWORD(SendDlgItemMessageW(dlg, 14, UDM_GETPOS, 0, 0)), 50);
}

TEST_F(Controls, AutoRadioClickChecksItUnchecksItsGroupAndNotifiesOnce) {
  // WS_GROUP starts a group that runs to the next control with that style, so 20, 21 and 22 form
  // one group and 30 and 31 another.
  HWND dlg = Open({Item(20, u"Button", u"A", BS_AUTORADIOBUTTON | WS_GROUP, 5, 5, 60, 10),
                   Item(21, u"Button", u"B", BS_AUTORADIOBUTTON, 5, 17, 60, 10),
                   Item(22, u"Button", u"C", BS_AUTORADIOBUTTON, 5, 29, 60, 10),
                   Item(30, u"Button", u"X", BS_AUTORADIOBUTTON | WS_GROUP, 5, 45, 60, 10),
                   Item(31, u"Button", u"Y", BS_AUTORADIOBUTTON, 5, 57, 60, 10)});
  CheckDlgButton(dlg, 20, BST_CHECKED);
  CheckDlgButton(dlg, 30, BST_CHECKED);
  ShowWindow(GetDlgItem(dlg, 22), SW_HIDE);
  // CheckDlgButton sets one button and leaves the others alone, so 20 and 22 are now both checked
  // and the click has two to clear.
  CheckDlgButton(dlg, 22, BST_CHECKED);  // hidden ones belong to the group too
  EXPECT_TRUE(page.events.empty());
  SendDlgItemMessageW(dlg, 21, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 20), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 21), 1u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 22), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 30), 1u);
  // The buttons that lose their check do not report it; only the clicked one does.
  ASSERT_EQ(page.events.size(), 1u);
  EXPECT_EQ(page.events[0].id, 21);
  EXPECT_EQ(page.events[0].code, BN_CLICKED);
  // a person's click does the same
  page.events.clear();
  ASSERT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, 31)));
  cvx::testing::PumpMessages();
  EXPECT_EQ(IsDlgButtonChecked(dlg, 30), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 31), 1u);
  // The click was in the second group, so the first group's choice has to stand.
  EXPECT_EQ(IsDlgButtonChecked(dlg, 21), 1u);
  EXPECT_EQ(Count(WM_COMMAND, BN_CLICKED), 1);
}

TEST_F(Controls, CheckBoxStatesAndStylesChangedAtRunTime) {
  HWND dlg = Open({Item(40, u"Button", u"Three", BS_AUTO3STATE, 5, 5, 60, 10),
                   Item(41, u"Button", u"Plain", BS_CHECKBOX, 5, 17, 60, 10)});
  HWND three = GetDlgItem(dlg, 40);
  std::vector<UINT> seen;
  // Three states need four clicks to show the cycle closing: checked, indeterminate, unchecked,
  // checked again.
  for (int i = 0; i < 4; ++i) {
    SendMessageW(three, BM_CLICK, 0, 0);
    seen.push_back((UINT)SendMessageW(three, BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(seen, (std::vector<UINT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}));
  HWND plain = GetDlgItem(dlg, 41);
  SendMessageW(plain, BM_CLICK, 0, 0);  // not automatic: the page decides
  EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Changes the button type on a live window; the click that follows has to toggle the box by
  // itself.
  SendMessageW(plain, BM_SETSTYLE, BS_AUTOCHECKBOX, TRUE);
  SendMessageW(plain, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(GetWindowLongW(plain, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  // Four clicks on the first box and two on the second. The one that changed no state is reported
  // as well.
  EXPECT_EQ(Count(WM_COMMAND, BN_CLICKED), 6);
}

TEST_F(Controls, EditChangeHandlerThatRewritesTheTextRunsOnceMore) {
  HWND dlg = Open({Item(50, u"Edit", u"", ES_AUTOHSCROLL | WS_BORDER, 5, 5, 60, 12)});
  int entries = 0;
  std::vector<int> order;
  // Captures the test's locals by reference, which is why TearDown drops the handler before the
  // windows go.
  page.on = [&](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    if (msg != WM_COMMAND || LOWORD(wp) != 50) return FALSE;
    order.push_back(HIWORD(wp));
    if (HIWORD(wp) != EN_CHANGE) return FALSE;
    ++entries;
    WCHAR buf[16];
    GetDlgItemTextW(h, 50, buf, 16);
    // This comparison ends the recursion. Setting "250" enters with "250" and writes "100"; that
    // write enters again, finds "100" and stops, which makes two entries.
    if (std::u16string(buf) != u"100") {
      SetDlgItemTextW(h, 50, u"100");
      SendDlgItemMessageW(h, 50, EM_SETSEL, 3, 3);
    }
    return TRUE;
  };
  // The nested pair is sent inside the outer EN_CHANGE, before this call returns, so the order
  // reads update, change, update, change.
  SetDlgItemTextW(dlg, 50, u"250");
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(order, (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(Text(GetDlgItem(dlg, 50)), u"100");
  // Both start at 9, so a message that wrote nothing would not pass for the expected 3.
  DWORD a = 9, b = 9;
  SendDlgItemMessageW(dlg, 50, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, 3u);
  // Setting text from the program clears the modified flag; only typing raises it.
  EXPECT_FALSE(SendDlgItemMessageW(dlg, 50, EM_GETMODIFY, 0, 0));
}

TEST_F(Controls, EditLimitsTypingOnlyAndFiltersDigitsAndReportsFocus) {
  HWND dlg = Open({Item(60, u"Edit", u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 5, 5, 60, 12),
                   Item(61, u"Edit", u"", ES_NUMBER | WS_BORDER | WS_TABSTOP, 5, 20, 60, 12),
                   Item(62, u"Edit", u"", ES_PASSWORD | WS_BORDER | WS_TABSTOP, 5, 35, 60, 12)});
  HWND e = GetDlgItem(dlg, 60);
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  SetWindowTextW(e, u"123456");
  EXPECT_EQ(Text(e), u"123456");  // longer than the limit: allowed by program
  // 0 to -1 selects the whole text, so the first typed letter replaces all six characters.
  SendMessageW(e, EM_SETSEL, 0, -1);
  SetFocus(e);
  page.events.clear();
  cvx::testing::TypeText(u"abcdef");
  cvx::testing::PumpMessages();
  EXPECT_EQ(Text(e), u"abcd");
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  EXPECT_GE(Count(WM_COMMAND, EN_MAXTEXT), 1);
  // "a" to "d" are accepted, one change each. "e" and "f" go past the limit of 4 and bring
  // EN_MAXTEXT, not a change.
  EXPECT_EQ(Count(WM_COMMAND, EN_CHANGE), 4);
  HWND num = GetDlgItem(dlg, 61);
  page.events.clear();
  // SetFocus sends its notifications before it returns, so they can be checked without pumping,
  // the old control's loss first.
  SetFocus(num);
  EXPECT_EQ(page.events.size(), 2u);
  EXPECT_EQ(page.events[0].code, EN_KILLFOCUS);
  EXPECT_EQ(page.events[0].id, 60);
  EXPECT_EQ(page.events[1].code, EN_SETFOCUS);
  // ES_NUMBER drops "x" and "-" as they are typed, leaving "42".
  cvx::testing::TypeText(u"4x2-");
  cvx::testing::PumpMessages();
  EXPECT_EQ(Text(num), u"42");
  HWND pw = GetDlgItem(dlg, 62);
  SetWindowTextW(pw, u"secret");
  // The password style changes only what is drawn; the program still reads the real text.
  EXPECT_EQ(Text(pw), u"secret");
  EXPECT_EQ(SendMessageW(pw, EM_GETPASSWORDCHAR, 0, 0), u'*');
}

TEST_F(Controls, ComboSearchesStartAfterTheIndexAndWrapAndSortOnlyAddedEntries) {
  HWND dlg = Open({Item(70, u"ComboBox", u"", CBS_DROPDOWNLIST, 5, 5, 80, 60),
                   Item(71, u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS, 90, 5, 80, 60)});
  HWND c = GetDlgItem(dlg, 70);
  for (auto s : {u"Letter", u"Legal", u"A4", u"", u"legal"}) SendMessageW(c, CB_ADDSTRING, 0, (LPARAM)s);
  struct Case {
    UINT msg;
    // The search begins with the entry after this one, so -1 begins at entry 0.
    int start;
    const char16_t* text;
    int want;
  };
  // The entries are 0 Letter, 1 Legal, 2 A4, 3 empty, 4 legal. From 1, "le" passes over 2 and 3
  // and stops at 4; from 4 it wraps round to 0. The exact search wants the whole text, so "leg"
  // finds nothing, and the empty text finds entry 3.
  for (const Case& k : {Case{CB_FINDSTRING, -1, u"le", 0}, Case{CB_FINDSTRING, 0, u"LE", 1},
                        Case{CB_FINDSTRING, 1, u"le", 4}, Case{CB_FINDSTRING, 4, u"le", 0},
                        Case{CB_FINDSTRING, -1, u"x", CB_ERR}, Case{CB_FINDSTRINGEXACT, -1, u"LEGAL", 1},
                        Case{CB_FINDSTRINGEXACT, 1, u"LEGAL", 4}, Case{CB_FINDSTRINGEXACT, -1, u"leg", CB_ERR},
                        Case{CB_FINDSTRINGEXACT, -1, u"", 3}})
    EXPECT_EQ(SendMessageW(c, k.msg, (WPARAM)k.start, (LPARAM)k.text), k.want)
        << k.msg << " from " << k.start;
  EXPECT_EQ(SendMessageW(c, CB_GETCOUNT, 0, 0), 5);
  // An empty entry has length 0, which is not the same as CB_ERR.
  EXPECT_EQ(SendMessageW(c, CB_GETLBTEXTLEN, 3, 0), 0);
  HWND sorted = GetDlgItem(dlg, 71);
  // CB_INSERTSTRING puts the text at the given index and ignores CBS_SORT; CB_ADDSTRING looks for
  // the sorted place. "gamma" therefore lands between "beta" and "Zeta", whatever the case of the
  // letters.
  SendMessageW(sorted, CB_INSERTSTRING, 0, (LPARAM)u"Zeta");
  for (auto s : {u"beta", u"Alpha", u"gamma"}) SendMessageW(sorted, CB_ADDSTRING, 0, (LPARAM)s);
  std::vector<std::u16string> got;
  for (int i = 0; i < 4; ++i) {
    WCHAR buf[32];
    SendMessageW(sorted, CB_GETLBTEXT, i, (LPARAM)buf);
    got.push_back(buf);
  }
  EXPECT_EQ(got, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", u"Zeta"}));
  // Index 1 is obeyed although "Omega" then stands between "Alpha" and "beta".
  EXPECT_EQ(SendMessageW(sorted, CB_INSERTSTRING, 1, (LPARAM)u"Omega"), 1);
  WCHAR buf[32];
  SendMessageW(sorted, CB_GETLBTEXT, 1, (LPARAM)buf);
  EXPECT_EQ(std::u16string(buf), u"Omega");
  // The list has five entries, so index 9 is out of range and nothing is inserted.
  EXPECT_EQ(SendMessageW(sorted, CB_INSERTSTRING, 9, (LPARAM)u"x"), CB_ERR);
}

TEST_F(Controls, ComboUserPicksNotifyAndTheListWindowExistsWhileClosed) {
  HWND dlg = Open({Item(80, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP, 5, 5, 80, 60),
                   Item(81, u"ComboBox", u"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP, 5, 25, 80, 60)});
  HWND c = GetDlgItem(dlg, 80);
  for (auto s : {u"One", u"Two", u"Three"}) SendMessageW(c, CB_ADDSTRING, 0, (LPARAM)s);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  ASSERT_TRUE(IsWindow(info.hwndList));
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  // The list window is asked directly, which shows that it holds the entries even while closed.
  EXPECT_EQ(SendMessageW(info.hwndList, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(c, CB_SETDROPPEDWIDTH, 300, 0), 300);
  EXPECT_EQ(SendMessageW(c, CB_GETDROPPEDWIDTH, 0, 0), 300);
  // the field is as high as an entry, not as the template's list
  RECT r;
  GetWindowRect(c, &r);
  // The template's height of 60 covers the dropped list as well, so the closed combo has to be
  // much lower.
  EXPECT_LT(r.bottom - r.top, 30);
  SetFocus(c);
  page.events.clear();
  cvx::testing::PressKey(VK_DOWN);
  cvx::testing::PumpMessages();
  // Nothing was selected before, so the first press of Down lands on entry 0.
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Count(WM_COMMAND, CBN_SELCHANGE), 1);
  // open with a click, pick the third entry with a click in the list
  page.events.clear();
  ASSERT_TRUE(cvx::testing::ClickWindow(c));
  cvx::testing::PumpMessages();
  ASSERT_TRUE(IsWindowVisible(info.hwndList));
  RECT item;
  // The item rectangle is in the list's client coordinates and has to be mapped to the screen
  // before clicking its centre.
  SendMessageW(info.hwndList, LB_GETITEMRECT, 2, (LPARAM)&item);
  MapWindowPoints(info.hwndList, nullptr, (POINT*)&item, 2);
  ASSERT_TRUE(cvx::testing::Click(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
  cvx::testing::PumpMessages();
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
  // Focus codes are filtered out, so the comparison covers only the order of opening, choosing and
  // closing.
  std::vector<int> codes;
  for (auto& e : page.events)
    if (e.msg == WM_COMMAND && e.id == 80 && e.code != CBN_SETFOCUS && e.code != CBN_KILLFOCUS) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  // the drop-down combo's edit field takes the text and the typing limit
  HWND dd = GetDlgItem(dlg, 81);
  SendMessageW(dd, CB_LIMITTEXT, 5, 0);
  SetWindowTextW(dd, u"A long name");
  EXPECT_EQ(Text(dd), u"A long name");
  SetFocus(dd);
  // The start is in the low word and the end in the high word; 0 and -1 select all the text, so
  // typing replaces it.
  SendMessageW(dd, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  page.events.clear();
  cvx::testing::TypeText(u"Preset 7");
  cvx::testing::PumpMessages();
  EXPECT_EQ(Text(dd), u"Prese");
  // "Preset 7" is cut after "Prese", so five keys take effect and five changes are reported.
  EXPECT_EQ(Count(WM_COMMAND, CBN_EDITCHANGE), 5);
}

TEST_F(Controls, AComboThatTakesTheFocusBackFromItsKillFocusHandlerKeepsIt) {
  HWND dlg = Open({Item(85, u"ComboBox", u"", CBS_DROPDOWN | WS_TABSTOP, 5, 5, 80, 60),
                   Item(86, u"Edit", u"", WS_BORDER | WS_TABSTOP, 5, 30, 80, 12)});
  HWND combo = GetDlgItem(dlg, 85);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  SetFocus(combo);
  EXPECT_EQ(GetFocus(), info.hwndItem);  // the edit field has it
  // Only the first loss of focus is answered. The increment comes last in the condition, so other
  // messages do not use up that one chance.
  int kills = 0;
  page.on = [&](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND && LOWORD(wp) == 85 && HIWORD(wp) == CBN_KILLFOCUS && kills++ == 0)
      SetFocus(GetDlgItem(h, 85));
    return FALSE;
  };
  page.events.clear();
  // The handler runs inside this call: the combo reports its loss, takes the focus back, and that
  // is what stands when SetFocus returns.
  SetFocus(GetDlgItem(dlg, 86));
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(GetFocus(), info.hwndItem);
  EXPECT_EQ(Count(WM_COMMAND, CBN_SETFOCUS), 1);
}

TEST_F(Controls, ListBoxNotifiesOnlyForAUsersAction) {
  HWND dlg = Open({Item(90, u"ListBox", u"", LBS_NOTIFY | WS_BORDER | WS_TABSTOP, 5, 5, 80, 60)});
  HWND l = GetDlgItem(dlg, 90);
  for (auto s : {u"One", u"Two", u"Three"}) SendMessageW(l, LB_ADDSTRING, 0, (LPARAM)s);
  SendMessageW(l, LB_SETITEMDATA, 1, 0x1234);
  EXPECT_EQ(SendMessageW(l, LB_GETITEMDATA, 1, 0), 0x1234);
  SendMessageW(l, LB_SETCURSEL, 0, 0);
  EXPECT_TRUE(page.events.empty());
  // Two copies are kept: inside stays in the list's client coordinates for the posted message,
  // while item is mapped to the screen for the simulated click.
  RECT inside, item;
  SendMessageW(l, LB_GETITEMRECT, 1, (LPARAM)&inside);
  item = inside;
  MapWindowPoints(l, nullptr, (POINT*)&item, 2);
  POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ASSERT_TRUE(cvx::testing::Click(p));
  cvx::testing::PumpMessages();
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Count(WM_COMMAND, LBN_SELCHANGE), 1);
  PostMessageW(l, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, (inside.top + inside.bottom) / 2));
  cvx::testing::PumpMessages();
  EXPECT_EQ(Count(WM_COMMAND, LBN_DBLCLK), 1);
  // The result is the number of entries left, not an index.
  EXPECT_EQ(SendMessageW(l, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), 0);  // "Two" moved up with its selection
  // The item data set on "Two" travels with the entry from index 1 to 0.
  EXPECT_EQ(SendMessageW(l, LB_GETITEMDATA, 0, 0), 0x1234);
}

TEST_F(Controls, OwnerDrawnListsMeasureAtTheRealTimesAndDrawWithTheirStates) {
  HWND dlg = Open({Item(100, u"ListBox", u"", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | WS_TABSTOP, 5, 5, 80, 90),
                   Item(101, u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 90, 5, 80, 60)});
  (void)dlg;
  // created before WM_INITDIALOG: the fixed combo measured its field and its entries then
  page.events.clear();
  // Reset so that a measurement of the second dialog made before its WM_INITDIALOG is recorded
  // with false.
  page.initialised = false;
  auto t = Dialog(300, 200, {Item(101, u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 90, 5, 80, 60)});
  auto bytes = Bytes(t);
  // Created directly and not through Open, because Open clears the log and the measurements made
  // during creation are the point here.
  HWND second = Keep(CreateDialogIndirectParamW(nullptr, bytes.data(), nullptr, PageProc, 0));
  ASSERT_TRUE(second);
  std::vector<int> measured;
  for (auto& e : page.events)
    if (e.msg == WM_MEASUREITEM) {
      measured.push_back(e.code);
      EXPECT_FALSE(e.lp) << "measured after WM_INITDIALOG";
    }
  // -1 is the field and 0 stands for the entries. A fixed-height combo asks once for them all,
  // even with none added yet.
  EXPECT_EQ(measured, (std::vector<int>{-1, 0}));
  EXPECT_EQ(SendDlgItemMessageW(second, 101, CB_GETITEMHEIGHT, (WPARAM)-1, 0), 20);
  EXPECT_EQ(SendDlgItemMessageW(second, 101, CB_GETITEMHEIGHT, 0, 0), 30);
  // variable: one measurement per entry as it is added
  page.events.clear();
  HWND l = GetDlgItem(dlg, 100);
  SendMessageW(l, LB_ADDSTRING, 0, (LPARAM)u"a");
  SendMessageW(l, LB_ADDSTRING, 0, (LPARAM)u"b");
  SendMessageW(l, LB_INSERTSTRING, 0, (LPARAM)u"c");
  // The ids asked for are 0, 1 and 0 again, since "c" is inserted at the front. The heights move
  // with the entries: the order is now c, a, b with 30, 30, 31, so index 2 gives 31.
  ASSERT_EQ(Count(WM_MEASUREITEM), 3);
  EXPECT_EQ(page.events[2].code, 0);
  EXPECT_EQ(SendMessageW(l, LB_GETITEMHEIGHT, 2, 0), 31);
  page.events.clear();
  UpdateWindow(dlg);
  EXPECT_EQ(Count(WM_DRAWITEM), 3);
  // Each event is read as a drawing one, so any other message recorded here would fail the check
  // too.
  for (auto& e : page.events) EXPECT_EQ(e.code >> 16, ODA_DRAWENTIRE);
  // The focus is moved elsewhere first, so that giving it to the list later is a real change and
  // brings a focus drawing.
  SetFocus(GetDlgItem(dlg, 101));
  page.events.clear();
  SendMessageW(l, LB_SETCURSEL, 1, 0);
  SetFocus(l);
  // The list may draw more than once, so the loop looks for one selection drawing and one focus
  // drawing of entry 1 and does not count them.
  bool focusDrawn = false, selectDrawn = false;
  for (auto& e : page.events) {
    if (e.msg != WM_DRAWITEM) continue;
    if ((e.code >> 16) == ODA_SELECT && e.id == 1 && (e.code & ODS_SELECTED)) selectDrawn = true;
    if ((e.code >> 16) == ODA_FOCUS && e.id == 1 && (e.code & ODS_FOCUS)) focusDrawn = true;
  }
  EXPECT_TRUE(selectDrawn);
  EXPECT_TRUE(focusDrawn);

}

TEST_F(Controls, TrackbarRangesAreSigned16BitAndPositionsClamp) {
  HWND dlg = Open({Item(110, u"msctls_trackbar32", u"", TBS_AUTOTICKS | WS_TABSTOP, 5, 5, 100, 15)});
  HWND t = GetDlgItem(dlg, 110);
  // Both ends travel as 16-bit words in one parameter. -50 goes in as 0xFFCE and comes back as -50
  // only if the word is read as signed.
  SendMessageW(t, TBM_SETRANGE, TRUE, MAKELPARAM(-50, 50));
  EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMIN, 0, 0), -50);
  EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMAX, 0, 0), 50);
  // Each pair is the position asked for and the one expected: 80 stops at 50, -100 stops at -50,
  // and 7 is kept. The last pair leaves the bar at 7 for the key press below.
  for (auto [set, want] : {std::pair{80, 50}, {-100, -50}, {7, 7}}) {
    SendMessageW(t, TBM_SETPOS, TRUE, set);
    EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), want) << set;
  }
  EXPECT_TRUE(page.events.empty());
  SetFocus(t);
  cvx::testing::PressKey(VK_RIGHT);
  cvx::testing::PumpMessages();
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 8);
  // One key press gives two messages: the move itself, then TB_ENDTRACK when the key is released.
  ASSERT_EQ(Count(WM_HSCROLL), 2);
  // The high word carries a position only for thumb messages, so it is 0 here and the position has
  // to be asked for.
  EXPECT_EQ(page.events[0].code, 0);
  EXPECT_EQ(page.events[0].lp, (LPARAM)t);
  EXPECT_EQ(LOWORD(page.events[1].id), TB_ENDTRACK);
}

TEST_F(Controls, UpDownTakesTheMaximumInTheLowWordAndStepsItsBuddy) {
  HWND dlg = Open({Item(120, u"Edit", u"", WS_BORDER, 5, 5, 40, 12),
                   Item(121, u"msctls_updown32", u"", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, 45, 5, 10, 12),
                   Item(122, u"Edit", u"", WS_BORDER, 5, 25, 40, 12),
                   Item(123, u"msctls_updown32", u"", UDS_SETBUDDYINT | UDS_WRAP | UDS_AUTOBUDDY, 45, 25, 10, 12)});
  HWND ud = GetDlgItem(dlg, 121);
  EXPECT_EQ((HWND)SendMessageW(ud, UDM_GETBUDDY, 0, 0), GetDlgItem(dlg, 120));
  // The upper limit is the low word and the lower limit the high word, so the arguments come in
  // the order maximum, minimum.
  SendMessageW(ud, UDM_SETRANGE, 0, MAKELONG(3, -3));  // upper 3, lower -3
  SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(2, 0));
  EXPECT_EQ(Text(GetDlgItem(dlg, 120)), u"2");
  EXPECT_EQ(Count(WM_COMMAND, EN_CHANGE), 1);  // the buddy's, from the new text
  std::u16string textAtDelta;
  // UDN_DELTAPOS comes before the step is made, so the handler sees the buddy's old text. Only the
  // latest value is kept.
  page.on = [&](HWND h, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    if (msg == WM_NOTIFY && ((NMHDR*)lp)->code == UDN_DELTAPOS) textAtDelta = Text(GetDlgItem(h, 120));
    return FALSE;
  };
  page.events.clear();
  RECT r;
  GetWindowRect(ud, &r);
  // Two pixels below the top edge is inside the up arrow, the upper half of the control.
  POINT upper{(r.left + r.right) / 2, r.top + 2};
  // The first click goes from 2 to 3. The second asks for 4, which the range refuses, yet it is
  // still announced.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(cvx::testing::Click(upper));
    cvx::testing::PumpMessages();
  }
  EXPECT_EQ(textAtDelta, u"3");  // the second step was asked before the change... and refused by the range
  EXPECT_EQ(Text(GetDlgItem(dlg, 120)), u"3");
  EXPECT_EQ(Count(WM_NOTIFY, (int)UDN_DELTAPOS), 2);
  EXPECT_EQ(Count(WM_VSCROLL), 2);
  // the parent may refuse a step; a wrapping control goes round
  HWND wrap = GetDlgItem(dlg, 123);
  // Upper limit 999, lower limit 1: with UDS_WRAP, one step up from 999 goes to 1.
  SendMessageW(wrap, UDM_SETRANGE, 0, MAKELONG(999, 1));
  SendMessageW(wrap, UDM_SETPOS, 0, MAKELPARAM(999, 0));
  GetWindowRect(wrap, &r);
  ASSERT_TRUE(cvx::testing::Click(POINT{(r.left + r.right) / 2, r.top + 2}));
  cvx::testing::PumpMessages();
  EXPECT_EQ(Text(GetDlgItem(dlg, 122)), u"1");
  page.on = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    if (msg == WM_NOTIFY && ((NMHDR*)lp)->code == UDN_DELTAPOS) {
      // A dialog procedure returns only whether it handled a message; the real answer goes through
      // DWLP_MSGRESULT. A nonzero answer to UDN_DELTAPOS refuses the step.
      SetWindowLongPtrW(GetParent(((NMHDR*)lp)->hwndFrom), DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    return FALSE;
  };
  // Without the refusal this click would give 2.
  ASSERT_TRUE(cvx::testing::Click(POINT{(r.left + r.right) / 2, r.top + 2}));
  cvx::testing::PumpMessages();
  EXPECT_EQ(Text(GetDlgItem(dlg, 122)), u"1");
}

TEST_F(Controls, StaticNotifiesClicksOnceSsNotifyIsAddedLater) {
  HWND dlg = Open({Item(130, u"Static", u"Link", SS_LEFT, 5, 5, 60, 10)});
  HWND s = GetDlgItem(dlg, 130);
  ASSERT_TRUE(cvx::testing::ClickWindow(s));
  cvx::testing::PumpMessages();
  EXPECT_EQ(Count(WM_COMMAND, STN_CLICKED), 0);
  // The old style bits are read and kept; only SS_NOTIFY is added, and it has to work on a window
  // that already exists.
  SetWindowLongW(s, GWL_STYLE, GetWindowLongW(s, GWL_STYLE) | SS_NOTIFY);
  ASSERT_TRUE(cvx::testing::ClickWindow(s));
  cvx::testing::PumpMessages();
  ASSERT_EQ(Count(WM_COMMAND, STN_CLICKED), 1);
  EXPECT_EQ(page.events.back().id, 130);
}

TEST_F(Controls, ScrollInfoClampsToTheLastPageAndAnswersTheAcceptedPosition) {
  HWND w = Keep(CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, nullptr,
                                nullptr, nullptr, nullptr));
  // With a range of 0 to 109 and a page of 10, the last position is 109 - 10 + 1 = 100, so 500 is
  // cut to 100 and that is the value returned.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 109, 10, 500, 0};
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 100);
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
  EXPECT_EQ(got.nPos, 100);
  EXPECT_EQ(got.nPage, 10u);
  int lo = -1, hi = -1;
  ASSERT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
  EXPECT_EQ(hi, 109);
  // nothing to scroll: hidden, or disabled with SIF_DISABLENOSCROLL
  SCROLLINFO none{sizeof none, SIF_RANGE | SIF_PAGE, 0, 5, 10, 0, 0};
  // The range 0 to 5 has six positions and the page holds ten, so there is nothing to scroll.
  // Without SIF_DISABLENOSCROLL the bar is taken away along with its style bit.
  SetScrollInfo(w, SB_VERT, &none, TRUE);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  // The same numbers with the flag added bring the bar back, but disabled.
  none.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(w, SB_VERT, &none, TRUE);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  // EnableScrollBar returns FALSE when it changes nothing, so this shows that the bar was already
  // off.
  EXPECT_FALSE(EnableScrollBar(w, SB_VERT, ESB_DISABLE_BOTH));  // already disabled
  EXPECT_TRUE(EnableScrollBar(w, SB_VERT, ESB_ENABLE_BOTH));
}

}  // namespace
