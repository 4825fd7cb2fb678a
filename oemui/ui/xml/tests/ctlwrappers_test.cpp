// The list-box and button wrappers on real controls: keys, typeahead and
// the mouse never select a greyed item; item bits; the bitmap button and
// the cursor procedure; a picture of both controls drawn by the wrappers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "oemui/ui/xml/ctlwrappers.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

namespace {

// The page: records LBN_SELCHANGE and passes WM_DRAWITEM to the wrappers.
int g_iSelChanges = 0;
// While these are null, WM_DRAWITEM is still answered TRUE but nothing is drawn. The list is
// created visible before SetUp stores its pointer, so an early paint must find null here.
CCVListBox* g_pDrawList = nullptr;
CCVButton* g_pDrawButton = nullptr;

LRESULT CALLBACK PageProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // LBN_SELCHANGE arrives in the high word of wParam. The control id is not compared, which is
  // enough because the test that reads the counter has the list as its only child.
  if (uMsg == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) g_iSelChanges++;
  if (uMsg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (dis->CtlType == ODT_LISTBOX && g_pDrawList != nullptr) g_pDrawList->VDrawItem(dis);
    if (dis->CtlType == ODT_BUTTON && g_pDrawButton != nullptr) g_pDrawButton->VDrawItem(dis);
    return TRUE;
  }
  return DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

// Gives each test a visible page with an owner-drawn list box whose messages pass through the
// wrapper's subclass procedure. Fill sets up the items, ToList sends the input synchronously, and
// PageProc counts the selection notices and routes drawing back to the wrappers.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PageProc;
    wc.lpszClassName = u"CvxWrapperTestPage";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(INT_PTR(COLOR_BTNFACE + 1));
    // The class is never unregistered, so later tests register a name that already exists. The
    // result is therefore ignored, and the check on page_ catches a class that is really missing.
    RegisterClassExW(&wc);
    page_ = CreateWindowExW(0, u"CvxWrapperTestPage", u"Page exceptions", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                            0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page_, nullptr);
    // LBS_NOTIFY is what makes the list report LBN_SELCHANGE, and owner drawing is what produces
    // WM_DRAWITEM. With LBS_HASSTRINGS the texts live in the list box, which leaves the item data
    // free for the item bits.
    HWND list = CreateWindowExW(0, u"LISTBOX", u"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                                10, 10, 200, 120, page_, reinterpret_cast<HMENU>(INT_PTR(1101)), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    list_.ISubclass(list, LListBoxSubclassProc);
    g_iSelChanges = 0;
    g_pDrawList = &list_;
  }
  void TearDown() override {
    // The pointers go first so that no paint during the teardown reaches a wrapper. Unsubclassing
    // comes before DestroyWindow because it needs the list, which is destroyed along with the
    // page.
    g_pDrawList = nullptr;
    g_pDrawButton = nullptr;
    list_.IUnsubclass();
    DestroyWindow(page_);
  }
  // Items: text and enabled flag.
  void Fill(const std::vector<std::pair<const char16_t*, bool>>& items, int sel) {
    list_.VResetContent();
    for (const auto& [text, enabled] : items) {
      int i = list_.IAddString(text, FALSE);
      list_.ISetItemData(i, 0);
      // Despite the method's name, the flag passed is "enabled": TRUE sets bit 0 and FALSE clears
      // it, which greys the item. ItemBits below reads back 1 and 0 for the two cases.
      list_.BSetItemDisabled(i, enabled);
    }
    list_.ISetCurSel(sel);
    // Cleared last, so that a test counts only the changes its own message causes.
    g_iSelChanges = 0;
  }
  LRESULT ToList(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
    return SendMessageW(list_.HGetWindow(), msg, wParam, lParam);
  }
  LPARAM PointOf(int i) {
    RECT rc{};
    list_.IGetItemRect(i, &rc);
    // A few pixels inside the item's corner, so that the point hits this item and not its
    // neighbour.
    return MAKELPARAM(rc.left + 5, rc.top + 2);
  }

  HWND page_ = nullptr;
  CCVIconListBox list_;
};

TEST_F(WrapperTest, KeysAndTypeaheadSkipGreyedItems) {
  const std::vector<std::pair<const char16_t*, bool>> abc = {{u"Apple", true}, {u"Box", false}, {u"Cover", true}};
  struct Case {
    const char* what;
    std::vector<std::pair<const char16_t*, bool>> items;
    int sel;
    UINT msg;
    // A virtual key code for WM_KEYDOWN, a character for WM_CHAR.
    WCHAR key;
    int selAfter;
    // A negative value here or in answer means "not compared". The enabled-neighbour row uses this
    // because there the list box itself makes the move.
    int changes;
    LRESULT answer;
  } cases[] = {
      {"down over a greyed item", abc, 0, WM_KEYDOWN, VK_DOWN, 2, 1, 0},
      {"up over a greyed item", abc, 2, WM_KEYDOWN, VK_UP, 0, 1, 0},
      {"right as down", abc, 0, WM_KEYDOWN, VK_RIGHT, 2, 1, 0},
      {"only greyed items after the selection: stays, key taken",
       {{u"Apple", true}, {u"Box", false}, {u"Cover", false}}, 0, WM_KEYDOWN, VK_DOWN, 0, 0, 0},
      {"enabled neighbour: the list box's own move", {{u"Apple", true}, {u"Box", true}}, 0, WM_KEYDOWN, VK_DOWN, 1, -1,
       -2},
      {"typeahead passes a greyed match to the enabled one",
       {{u"Apple", true}, {u"Box", true}, {u"Cat", false}, {u"Dot", true}, {u"cow", true}}, 1, WM_CHAR, u'c', 4, 1, 0},
      {"typeahead with only a greyed match: nothing, character taken",
       {{u"Apple", true}, {u"Box", true}, {u"Cat", false}, {u"Dot", true}}, 1, WM_CHAR, u'C', 1, 0, 0},
      {"typeahead from the first item", {{u"Apple", true}, {u"Cat", false}, {u"Cow", true}}, 0, WM_CHAR, u'c', 2, 1, 0},
      {"typeahead wraps around", {{u"Cow", true}, {u"Cat", false}, {u"Box", true}, {u"Dot", true}}, 2, WM_CHAR, u'c',
       0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.items, c.sel);
    // Example: with item 1 selected, 'c' skips the greyed Cat at 2, does not match Dot at 3 and
    // stops on cow at 4, so case is ignored. In the wrap-around row the search starts after item
    // 2, fails on Dot and continues from the top to Cow at 0.
    LRESULT answer = ToList(c.msg, c.key);
    EXPECT_EQ(list_.IGetCurSel(), c.selAfter);
    if (c.changes >= 0) {
      EXPECT_EQ(g_iSelChanges, c.changes);
    }
    if (c.answer >= 0) {
      EXPECT_EQ(answer, c.answer);
    }
  }
}

TEST_F(WrapperTest, TheMouseDoesNotSelectGreyedItems) {
  Fill({{u"Apple", true}, {u"Box", false}, {u"Cover", true}}, 0);
  ToList(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(1));
  ToList(WM_LBUTTONUP, 0, PointOf(1));
  EXPECT_EQ(list_.IGetCurSel(), 0);
  // The press lands on an enabled item, so it is accepted; only the drag that follows could carry
  // the selection to the greyed one.
  ToList(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(0));
  ToList(WM_MOUSEMOVE, MK_LBUTTON, PointOf(1));  // dragged onto the greyed item
  ToList(WM_LBUTTONUP, 0, PointOf(1));
  EXPECT_EQ(list_.IGetCurSel(), 0);
  // The counter-check: a click on an enabled item does select, so the unchanged selections above
  // are not just clicks that missed.
  ToList(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(2));
  ToList(WM_LBUTTONUP, 0, PointOf(2));
  EXPECT_EQ(list_.IGetCurSel(), 2);
}

TEST_F(WrapperTest, ItemBits) {
  Fill({{u"Apple", true}, {u"Box", true}}, 0);
  // LB_ERR is -1, all bits set. Setting bit 0 in it would leave -1 and clearing it would give -2;
  // starting from 0 gives the 1 and 0 expected here.
  list_.ISetItemData(1, LB_ERR);  // data LB_ERR counts as 0
  EXPECT_TRUE(list_.BSetItemDisabled(1, TRUE));
  EXPECT_EQ(list_.IGetItemData(1), 1);
  list_.ISetItemData(1, LB_ERR);
  EXPECT_TRUE(list_.BSetItemDisabled(1, FALSE));
  EXPECT_EQ(list_.IGetItemData(1), 0);
  // The mark is bit 1: 0x41 | 0x02 = 0x43, with the enabled bit and 0x40 untouched.
  list_.ISetItemData(0, 0x41);  // other bits are kept
  EXPECT_TRUE(list_.BSetItemMarked(0, TRUE));
  EXPECT_EQ(list_.IGetItemData(0), 0x43);
  EXPECT_FALSE(list_.BSetItemMarked(2, TRUE));  // past the end
  list_.VResetContent();
  EXPECT_FALSE(list_.BSetItemDisabled(0, TRUE));  // empty list

  // Never attached to a window, so each call has to answer with its failure value.
  CCVListBox detached;
  EXPECT_EQ(detached.IGetCount(), LB_ERR);
  EXPECT_EQ(detached.PGetItemPointer(0), nullptr);
  EXPECT_FALSE(detached.BSetTabStop(8));
}

TEST_F(WrapperTest, ButtonsBitmapsAndCursor) {
  CCVBitmapButton missing;
  EXPECT_FALSE(missing.BLoadBitmaps(nullptr, MAKEINTRESOURCEW(4242), MAKEINTRESOURCEW(4243)));

  HWND hwnd = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 220, 10, 80, 60, page_,
                              reinterpret_cast<HMENU>(INT_PTR(1102)), nullptr, nullptr);
  CCVBitmapButton button;
  // ISubclass returns the procedure it replaced; it is kept to check that IUnsubclass puts the
  // same one back.
  WNDPROC pfnClass = reinterpret_cast<WNDPROC>(button.ISubclass(hwnd, LHandCursorProc));
  EXPECT_NE(pfnClass, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&LHandCursorProc));
  // No cursor 390 in the button's module: the arrow.
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), 0), TRUE);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  // Every style constant sharing a bit with BS_OWNERDRAW (0xB): 1, 2, 3, 5 to 9 and 0xB.
  EXPECT_EQ(button.IGetButtonStyle(), 0xFu);
  EXPECT_EQ(button.IUnsubclass(), reinterpret_cast<LONG_PTR>(&LHandCursorProc));
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(pfnClass));
  EXPECT_EQ(button.HGetWindow(), nullptr);

  // The picture: the page-exceptions list (a greyed item with the warning
  // icon, a marked item, the selection) and the bitmap button.
  HMODULE pictures = LoadLibraryExW(cvx::base::WindowsPath(cvxtest::BuildLibDir() + "/cvxuires.dll").c_str(),
                                    nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(pictures, nullptr);
  // IUnsubclass made the wrapper forget its window, so it is attached again before drawing.
  button.ISubclass(hwnd, nullptr);
  EXPECT_TRUE(button.BLoadBitmaps(pictures, MAKEINTRESOURCEW(310), MAKEINTRESOURCEW(320)));
  // Set only once the bitmaps are loaded, so no paint reaches the button without them.
  g_pDrawButton = &button;
  list_.HLoadIcon(nullptr, IDI_WARNING);
  Fill({{u"Front cover", true}, {u"Printed pages", true}, {u"Blank insertion", false}, {u"Chapter pages", true}}, 1);
  list_.BSetItemMarked(3, TRUE);
  InvalidateRect(page_, nullptr, TRUE);
  // Only the saving is checked; the picture is not compared with anything.
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(page_, cvxtest::BuildLibDir() + "/../wrapper_controls.png"));
  // The button is a local, while the page lives until TearDown, so the pointer must not outlast
  // this test.
  g_pDrawButton = nullptr;
  FreeLibrary(pictures);
}

}  // namespace
