// Common controls: tooltip settings per window and tools on other windows,
// the tree view's caret and items, the extended combo, image lists, the
// list view, toolbar and status bar.
#include <string>

#include "platform/base/codepage.h"
#include "platform/user/tests/user_fixture.h"

namespace {

using user_test::UserTest;

// Drives the common controls by messages and checks what they answer and what they tell their
// parent. CommonControls opens a host window in SetUp, and Child puts controls on it; their
// WM_NOTIFY and WM_COMMAND messages reach HostProc, which logs them in the fixture's Seen through
// g_seen. That pointer is set before the host is created and cleared before the base teardown.
// Tests read the log after sending messages, and after pumping the queue where simulated input or
// timers are involved.
struct Seen {
  std::vector<UINT> notes;  // WM_NOTIFY codes
  std::vector<std::pair<int, int>> commands;  // id, code
  std::u16string tipText = u"Asked for";
};
// A window procedure has no route to the fixture, so the current test's log is reached through
// this pointer. While it is null HostProc records nothing.
Seen* g_seen = nullptr;

LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Returning 0 also gives consent: for TVN_SELCHANGINGW it lets the selection change go ahead.
  if (msg == WM_NOTIFY && g_seen) {
    auto* n = (NMHDR*)lp;
    g_seen->notes.push_back(n->code);
    // The tooltip is given a pointer into tipText, not a copy, so the string has to stay alive and
    // unchanged while the tip may use it. Being part of the fixture, it does.
    if (n->code == TTN_GETDISPINFOW) ((NMTTDISPINFOW*)lp)->lpszText = g_seen->tipText.data();
    return 0;
  }
  // The low word is the control's id and the high word its notification code. The message still
  // goes on to DefWindowProcW.
  if (msg == WM_COMMAND && g_seen) g_seen->commands.push_back({LOWORD(wp), HIWORD(wp)});
  return DefWindowProcW(h, msg, wp, lp);
}

class CommonControls : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    g_seen = &seen;
    // A class name can be registered only once in a process, while SetUp runs for each test, so a
    // static keeps the first result.
    static bool reg = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = HostProc;
      wc.lpszClassName = u"ComctlHost";
      // A system colour used as a class brush is passed as its index plus one, so that index 0 is
      // not taken for a null brush.
      wc.hbrBackground = (HBRUSH)(COLOR_3DFACE + 1);
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(reg);
    // The host is a bare pop-up at 0,0, so client and screen coordinates agree. The toolbar and
    // status bar checks rely on its 400 by 300 size.
    host = Keep(CreateWindowExW(0, u"ComctlHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr));
    ASSERT_TRUE(host);
  }
  void TearDown() override {
    // Cleared first, so messages sent while the base class tears windows down are not logged.
    g_seen = nullptr;
    UserTest::TearDown();
  }
  // For a child window the menu parameter carries the control id, which comes back in WM_COMMAND.
  // The host is the parent, so the child is destroyed along with it.
  HWND Child(const char16_t* cls, DWORD style, int x, int y, int cx, int cy, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, host, (HMENU)(INT_PTR)id, nullptr,
                           nullptr);
  }
  // GoogleTest builds a new fixture object for each test, so the log starts empty.
  Seen seen;
  HWND host = nullptr;
};

TEST_F(CommonControls, TooltipsKeepTheirOwnDelaysAndAskForTextWhenShown) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  HWND first = Keep(CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                    host, nullptr, nullptr, nullptr));
  HWND second = Keep(CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, host, nullptr, nullptr, nullptr));
  // Only the low 16 bits of the delay count: 800000 - 12 * 65536 = 13568, the value read back
  // below.
  SendMessageW(first, TTM_SETDELAYTIME, TTDT_AUTOPOP, 800000);
  EXPECT_EQ(SendMessageW(first, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 13568);
  // The second tooltip still has the default pop delay, ten times the double-click time, so the
  // setting belongs to one window.
  EXPECT_EQ(SendMessageW(second, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 10 * (LRESULT)GetDoubleClickTime());
  // The message returns the previous width, and -1 means none was set.
  EXPECT_EQ(SendMessageW(first, TTM_SETMAXTIPWIDTH, 0, 200), -1);
  // a tool on a window that is not the tooltip's parent: a combo's list
  HWND combo = Child(WC_COMBOBOXW, CBS_DROPDOWNLIST, 10, 10, 120, 100, 5);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  HWND button = Child(WC_BUTTONW, BS_PUSHBUTTON, 10, 50, 80, 24, 6);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // TTF_IDISHWND makes uId a window handle rather than a number, and TTF_SUBCLASS lets the tooltip
  // watch that window's mouse messages itself.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = host;
  ti.uId = (UINT_PTR)button;
  // This value stands for no text of its own: the tooltip asks ti.hwnd, the host, with
  // TTN_GETDISPINFOW when it needs some.
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  ASSERT_TRUE(SendMessageW(first, TTM_ADDTOOLW, 0, (LPARAM)&ti));
  // The same structure is used again; a different uId makes it a second tool, so the count becomes
  // 2.
  ti.uId = (UINT_PTR)info.hwndList;
  ti.lpszText = (LPWSTR)u"The list";
  ASSERT_TRUE(SendMessageW(first, TTM_ADDTOOLW, 0, (LPARAM)&ti));
  EXPECT_EQ(SendMessageW(first, TTM_GETTOOLCOUNT, 0, 0), 2);
  // the pointer rests on the button: after the initial delay the tip shows
  // with the text the host gives, and goes after its own pop delay
  RECT r;
  GetWindowRect(button, &r);
  ASSERT_TRUE(cvx::testing::MoveMouse(POINT{r.left + 5, r.top + 5}));
  cvx::testing::PumpMessages();
  EXPECT_FALSE(IsWindowVisible(first));
  // The initial delay defaults to the double-click time, so advancing by exactly that much is
  // enough to show the tip.
  cvx::testing::AdvanceTimers(GetDoubleClickTime());
  cvx::testing::PumpMessages();
  ASSERT_TRUE(IsWindowVisible(first));
  WCHAR text[64] = {};
  GetWindowTextW(first, text, 64);
  EXPECT_EQ(std::u16string(text), u"Asked for");
  EXPECT_EQ(std::count(seen.notes.begin(), seen.notes.end(), TTN_GETDISPINFOW), 1);
  // 13000 is short of the 13568 set above, so the tip stays. The further 600 makes 13600, which is
  // past it.
  cvx::testing::AdvanceTimers(13000);
  cvx::testing::PumpMessages();
  EXPECT_TRUE(IsWindowVisible(first));
  cvx::testing::AdvanceTimers(600);
  cvx::testing::PumpMessages();
  EXPECT_FALSE(IsWindowVisible(first));
  EXPECT_FALSE(IsWindowVisible(second));
}

TEST_F(CommonControls, TreeViewItemsCaretAndNotifications) {
  HWND tree = Child(WC_TREEVIEWW, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 200, 200, 7);
  // TVI_LAST adds after the existing siblings, so the tree keeps the order of the calls. The
  // returned handle is what later messages use to name the item.
  auto insert = [&](HTREEITEM parent, const char16_t* text, LPARAM data) {
    TVINSERTSTRUCTW is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = (LPWSTR)text;
    is.item.lParam = data;
    return (HTREEITEM)SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&is);
  };
  HTREEITEM a = insert(TVI_ROOT, u"Alpha", 1);
  HTREEITEM a1 = insert(a, u"Alpha one", 11);
  HTREEITEM a2 = insert(a, u"Alpha two", 12);
  HTREEITEM b = insert(TVI_ROOT, u"Beta", 2);
  ASSERT_TRUE(a && a1 && a2 && b);
  // The count includes the two children under the collapsed Alpha.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 4);
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), a);
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)a), b);
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)a), a1);
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)a2), a);
  // collapsed: the next visible after Alpha is Beta
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, (LPARAM)a), b);
  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)a2));  // opens its parent
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, (LPARAM)a), a1);
  // The list is exact: selecting a2 also expands Alpha, yet the host hears only of the selection
  // change.
  EXPECT_EQ(seen.notes, (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  HTREEITEM caret = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
  WCHAR buf[32] = {};
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
  it.hItem = caret;
  it.pszText = buf;
  it.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&it));
  EXPECT_EQ(std::u16string(buf), u"Alpha two");
  EXPECT_EQ(it.lParam, 12);
  // TVM_EXPAND tells nobody; deleting the caret moves it
  seen.notes.clear();
  // Collapsing Alpha would hide the caret on "Alpha two", so the caret moves up to Alpha.
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)a));
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), a);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)b);
  seen.notes.clear();
  // Beta is the last root item, so the caret falls back to the sibling before it.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, (LPARAM)b));
  EXPECT_EQ((HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), a);
  EXPECT_EQ(seen.notes.front(), TVN_DELETEITEMW);
  // The structure still has its mask and buffer from the earlier read, so only the stale handle
  // can make the call fail.
  it.hItem = b;
  EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&it));  // a deleted handle is refused
}

// A tree longer than its window shows a vertical scroll bar; the wheel and
// the bar move the rows, and at the bottom the last row shows whole.
TEST_F(CommonControls, ATreeLongerThanItsWindowScrolls) {
  HWND tree = Child(WC_TREEVIEWW, TVS_HASLINES, 0, 0, 200, 100, 7);
  std::vector<HTREEITEM> rows;
  for (int i = 0; i < 30; ++i) {
    std::u16string text = u"Row " + cvx::base::Utf8ToWide(std::to_string(i));
    TVINSERTSTRUCTW is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    is.item.pszText = text.data();
    rows.push_back((HTREEITEM)SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&is));
  }
  UpdateWindow(tree);
  ASSERT_TRUE(GetWindowLongW(tree, GWL_STYLE) & WS_VSCROLL) << "no scroll bar for 30 rows in 100 pixels";
  // The number of rows that fit depends on the row height, so the checks below are written in
  // terms of it and not as fixed numbers.
  const int fit = (int)SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(tree, SB_VERT, &si));
  // Positions count from zero, so 30 rows end at 29. With a page of fit rows the last position is
  // 29 - fit + 1 = 30 - fit.
  EXPECT_EQ(si.nMax, 29);
  EXPECT_EQ((int)si.nPage, fit);
  EXPECT_EQ(si.nPos, 0);
  auto first = [&] { return (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0); };
  // one notch towards the user moves three rows down
  SendMessageW(tree, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(SHORT)-120), 0);
  EXPECT_EQ(first(), rows[3]);
  SendMessageW(tree, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(first(), rows[30 - (size_t)fit]);
  ASSERT_TRUE(GetScrollInfo(tree, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 30 - fit);
  // TVM_GETITEMRECT reads the item handle from the start of the rectangle and then writes the
  // result over it, so the handle has to be stored there before the call.
  RECT client, last;
  GetClientRect(tree, &client);
  *reinterpret_cast<HTREEITEM*>(&last) = rows.back();
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&last));
  EXPECT_LE(last.bottom, client.bottom);
  // One line up from the bottom puts the first row at 30 - fit - 1.
  SendMessageW(tree, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(first(), rows[29 - (size_t)fit]);
  // rows that all fit again take the bar away
  for (size_t i = 3; i < rows.size(); ++i) SendMessageW(tree, TVM_DELETEITEM, 0, (LPARAM)rows[i]);
  UpdateWindow(tree);
  EXPECT_FALSE(GetWindowLongW(tree, GWL_STYLE) & WS_VSCROLL);
  // With the bar gone the tree has to be back at its top; a leftover scroll offset would show
  // another first row.
  EXPECT_EQ(first(), rows[0]);
}

TEST_F(CommonControls, ExtendedComboEntriesAndImageLists) {
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
  ASSERT_TRUE(il);
  HDC screen = GetDC(nullptr);
  // The strip is 32 pixels wide, two images of 16. It is made to match the screen because a new
  // memory DC holds a monochrome bitmap and would give a monochrome strip.
  HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  // The dot runs from 20 to 28 across the strip, so inside the second image it covers 4 to 12.
  // That puts pixel 8,8 on the dot and 1,1 on the masked magenta.
  RECT left{0, 0, 16, 16}, right{16, 0, 32, 16}, dot{20, 4, 28, 12};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255)), blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &left, blue);
  FillRect(dc, &right, magenta);
  FillRect(dc, &dot, blue);
  // A bitmap can be selected into only one DC at a time, so the strip is released before the image
  // list has to read it.
  SelectObject(dc, old);
  // The result is the index of the first image added, not how many were added.
  EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  // the masked colour lets the background through
  HBITMAP canvas = CreateCompatibleBitmap(GetDC(nullptr), 16, 16);
  old = SelectObject(dc, canvas);
  RECT all{0, 0, 16, 16};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  ASSERT_TRUE(ImageList_Draw(il, 1, dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 8, 8), RGB(0, 0, 255));
  // The canvas has to leave the DC before it is deleted, since a bitmap still selected cannot be
  // deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  for (HGDIOBJ o : {(HGDIOBJ)canvas, (HGDIOBJ)strip, (HGDIOBJ)magenta, (HGDIOBJ)blue, (HGDIOBJ)white}) DeleteObject(o);

  HWND ex = Child(WC_COMBOBOXEXW, CBS_DROPDOWNLIST, 10, 10, 150, 120, 9);
  ASSERT_TRUE(ex);
  EXPECT_EQ(SendMessageW(ex, CBEM_SETIMAGELIST, 0, (LPARAM)il), 0);
  for (int i = 0; i < 3; ++i) {
    std::u16string name = u"Angle " + std::u16string(1, (char16_t)(u'0' + i));
    COMBOBOXEXITEMW ci{};
    ci.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_LPARAM;
    // An index of -1 appends, so the returned positions run 0, 1, 2.
    ci.iItem = -1;
    ci.pszText = name.data();
    ci.iImage = i % 2;
    // This value comes back as the entry's item data: entry 2 holds 90 * 2 = 180.
    ci.lParam = 90 * i;
    EXPECT_EQ(SendMessageW(ex, CBEM_INSERTITEMW, 0, (LPARAM)&ci), i);
  }
  EXPECT_EQ(SendMessageW(ex, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(ex, CB_GETITEMDATA, 2, 0), 180);
  // Selecting by message tells the host nothing, so the command log has to be empty still.
  SendMessageW(ex, CB_SETCURSEL, 1, 0);
  EXPECT_TRUE(seen.commands.empty());
  HWND inner = (HWND)SendMessageW(ex, CBEM_GETCOMBOCONTROL, 0, 0);
  SetFocus(inner);
  // Cleared after the focus change, so that only what the key press causes is looked at.
  seen.commands.clear();
  cvx::testing::PressKey(VK_DOWN);
  cvx::testing::PumpMessages();
  EXPECT_EQ(SendMessageW(ex, CB_GETCURSEL, 0, 0), 2);
  // The host sees the extended combo's id 9, although the key went to the combo inside it.
  EXPECT_NE(std::find(seen.commands.begin(), seen.commands.end(), std::pair{9, (int)CBN_SELCHANGE}),
            seen.commands.end());
  // The window goes first because it still refers to the image list. It does not destroy the list,
  // which is why the first ImageList_Destroy succeeds and the second is refused.
  DestroyWindow(ex);
  EXPECT_TRUE(ImageList_Destroy(il));
  EXPECT_FALSE(ImageList_Destroy(il));
}

TEST_F(CommonControls, ListViewToolbarAndStatusBarKeepTheirContents) {
  HWND lv = Child(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL, 0, 80, 300, 100, 11);
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 100;
  col.pszText = (LPWSTR)u"Name";
  EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 0, (LPARAM)&col), 0);
  col.pszText = (LPWSTR)u"Size";
  EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 1, (LPARAM)&col), 1);
  // Turning redraw off stops painting only; the inserts below must still take effect.
  SendMessageW(lv, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < 2; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = (LPWSTR)(i ? u"Second" : u"First");
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTITEMW, 0, (LPARAM)&it), i);
    // Column 0 is the item's own text, so sub-item 1 fills the "Size" column. The row is given in
    // wParam.
    it.iSubItem = 1;
    it.pszText = (LPWSTR)u"A4";
    EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMTEXTW, i, (LPARAM)&it));
  }
  SendMessageW(lv, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 2);
  WCHAR buf[16] = {};
  LVITEMW get{};
  get.iSubItem = 1;
  get.pszText = buf;
  get.cchTextMax = 16;
  // The return value is the length of the copied text, 2 for "A4".
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMTEXTW, 1, (LPARAM)&get), 2);
  EXPECT_EQ(std::u16string(buf), u"A4");
  // wParam says which style bits may change and lParam gives their values. The result is the old
  // style, here 0.
  EXPECT_EQ(SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES), 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_GRIDLINES);

  // Created with no size: the toolbar places itself along the top of its parent and takes the
  // parent's width.
  HWND bar = Child(TOOLBARCLASSNAMEW, TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0, 0, 0, 0, 12);
  RECT br;
  GetWindowRect(bar, &br);
  EXPECT_EQ(br.right - br.left, 400);  // across its parent
  HWND tips = (HWND)SendMessageW(bar, TB_GETTOOLTIPS, 0, 0);
  ASSERT_TRUE(tips);
  // The second button's state is 0, without TBSTATE_ENABLED, so it starts disabled.
  TBBUTTON buttons[2] = {{0, 301, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0}, {1, 302, 0, BTNS_BUTTON, {}, 0, 0}};
  // The toolbar learns the size of TBBUTTON from this message, so it has to come before buttons
  // are added.
  SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 2, (LPARAM)buttons));
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
  EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONENABLED, 302, 0));
  RECT item;
  for (int i = 0; i < 2; ++i) {
    SendMessageW(bar, TB_GETITEMRECT, i, (LPARAM)&item);
    // A RECT is laid out as two POINTs, so mapping two points turns the whole rectangle into the
    // screen coordinates that Click takes.
    MapWindowPoints(bar, nullptr, (POINT*)&item, 2);
    ASSERT_TRUE(cvx::testing::Click(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
    cvx::testing::PumpMessages();
  }
  EXPECT_EQ(seen.commands, (std::vector<std::pair<int, int>>{{301, BN_CLICKED}}));  // the disabled one is silent
  SendMessageW(bar, TB_ENABLEBUTTON, 302, TRUE);
  EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONENABLED, 302, 0));

  HWND status = Child(STATUSCLASSNAMEW, 0, 0, 0, 0, 0, 13);
  RECT sr;
  GetWindowRect(status, &sr);
  EXPECT_EQ(sr.bottom, 300);  // docked at the bottom of the host
  // These are right edges in pixels, not widths; -1 runs the last part to the end of the bar.
  int parts[] = {100, 200, -1};
  ASSERT_TRUE(SendMessageW(status, SB_SETPARTS, 3, (LPARAM)parts));
  SendMessageW(status, SB_SETTEXTW, 1, (LPARAM)u"Page 2 of 5");
  WCHAR st[32] = {};
  // The low word holds the text length, 11 for "Page 2 of 5"; the high word holds the drawing
  // style and has to be masked off.
  EXPECT_EQ(LOWORD(SendMessageW(status, SB_GETTEXTW, 1, (LPARAM)st)), 11);
  EXPECT_EQ(std::u16string(st), u"Page 2 of 5");
  EXPECT_EQ(SendMessageW(status, SB_GETPARTS, 0, 0), 3);
  // Only parts 0 to 2 exist, so part 7 is refused.
  EXPECT_FALSE(SendMessageW(status, SB_SETTEXTW, 7, (LPARAM)u"x"));
}

}  // namespace
