// Z-order, SetWindowPos, window and client rectangles, mirrored windows,
// point searches and enumeration.
#include "platform/user/tests/user_fixture.h"

namespace {

using user_test::Item;
using user_test::UserTest;

// The tests build a popup at a known screen position, put small child windows in it and compare
// what the window calls report with numbers worked out from those positions. Children are told
// apart by control id, and ZOrder turns the sibling chain into a list of ids that can be compared
// in one step. Rectangles read in screen coordinates are mapped into the parent's client area
// before they are compared with creation positions. Tests that go through several steps build on
// the state the earlier steps left.
HWND Popup(DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0, int x = 100, int y = 50, int w = 400, int h = 300) {
  return CreateWindowExW(exStyle, u"Static", u"p", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

HWND Child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE | WS_TABSTOP,
           const char16_t* cls = u"Button") {
  return CreateWindowExW(0, cls, u"c", WS_CHILD | style, x, y, w, h, parent, (HMENU)(INT_PTR)id, nullptr, nullptr);
}

// GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so the list runs from top to
// bottom. A parent without children gives an empty list.
std::vector<int> ZOrder(HWND parent) {
  std::vector<int> ids;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ids.push_back(GetDlgCtrlID(c));
  return ids;
}

class Geometry : public UserTest {};

TEST_F(Geometry, ChildrenStackInCreationOrderAndSetWindowPosFollowsItsRules) {
  HWND p = Keep(Popup());
  for (int id = 1; id <= 4; ++id) Child(p, id, 10 * id, 10, 8, 8);
  EXPECT_EQ(ZOrder(p), (std::vector<int>{1, 2, 3, 4}));
  // moving with HWND_BOTTOM but SWP_NOZORDER keeps the order, moves the window
  HWND c2 = GetDlgItem(p, 2);
  ASSERT_TRUE(SetWindowPos(c2, HWND_BOTTOM, 50, 60, 20, 30, SWP_NOZORDER | SWP_NOCOPYBITS));
  EXPECT_EQ(ZOrder(p), (std::vector<int>{1, 2, 3, 4}));
  RECT r;
  GetWindowRect(c2, &r);
  MapWindowPoints(nullptr, p, (POINT*)&r, 2);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right, 70);
  EXPECT_EQ(r.bottom, 90);
  struct Case {
    HWND after;
    int moved;
    std::vector<int> order;
  };
  // Each case starts from the order the previous one left, so they can't be reordered: 1,2,3,4
  // becomes 2,3,4,1 with 1 at the bottom, 4,2,3,1 with 4 on top, then 4,2,1,3 with 1 placed right
  // below 2.
  std::vector<Case> cases = {
      {HWND_BOTTOM, 1, {2, 3, 4, 1}},
      {HWND_TOP, 4, {4, 2, 3, 1}},
      {GetDlgItem(p, 2), 1, {4, 2, 1, 3}},
      {GetDlgItem(p, 3), 3, {4, 2, 1, 3}},  // after itself: nothing moves
  };
  for (auto& c : cases) {
    SetWindowPos(GetDlgItem(p, c.moved), c.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ZOrder(p), c.order) << "moving " << c.moved;
  }
  // A handle that names no window makes the call fail; it is not taken as top or bottom.
  EXPECT_FALSE(SetWindowPos(GetDlgItem(p, 1), (HWND)(UINT_PTR)0x12345, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
}

TEST_F(Geometry, CaptionAndBordersTakeTheirPlaceOutsideTheClientArea) {
  HWND p = Keep(Popup(WS_POPUP | WS_CAPTION | WS_VISIBLE, WS_EX_DLGMODALFRAME, 10, 20, 300, 200));
  RECT wr, cr;
  GetWindowRect(p, &wr);
  GetClientRect(p, &cr);
  int frame = GetSystemMetrics(SM_CXDLGFRAME);
  EXPECT_EQ(wr.left, 10);
  // The frame counts on both sides, the caption once. With a frame of 3 and a caption of 20 the
  // client area would be 294 by 174 and its origin would lie at (13, 43) on the screen.
  EXPECT_EQ(cr.right, 300 - 2 * frame);
  EXPECT_EQ(cr.bottom, 200 - 2 * frame - GetSystemMetrics(SM_CYCAPTION));
  POINT o{0, 0};
  ClientToScreen(p, &o);
  EXPECT_EQ(o.x, 10 + frame);
  EXPECT_EQ(o.y, 20 + frame + GetSystemMetrics(SM_CYCAPTION));
  RECT adj = cr;
  // This runs the calculation backwards: the client size plus frame and caption has to give the
  // 300 by 200 the window was created with.
  AdjustWindowRectEx(&adj, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);
}

TEST_F(Geometry, MirroredParentRunsClientXFromTheRightAndSwapsRectangleSides) {
  HWND p = Keep(Popup(WS_POPUP | WS_VISIBLE, WS_EX_LAYOUTRTL, 100, 50, 400, 300));
  // The parent covers screen x from 100 to 500. Client x counts from its right edge, so 30 to 130
  // becomes 470 down to 370 on the screen.
  HWND c = Child(p, 7, 30, 40, 100, 20);
  EXPECT_TRUE(GetWindowLongPtrW(c, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);  // children inherit the layout
  RECT r;
  GetWindowRect(c, &r);
  // on the screen the control sits 30 pixels from the parent's right edge
  EXPECT_EQ(r.right, 100 + 400 - 30);
  EXPECT_EQ(r.left, 100 + 400 - 130);
  RECT m = r;
  // Mapped one by one, 370 gives 130 and 470 gives 30, which would leave left greater than right.
  // Passing two points marks them as a rectangle, and the sides are swapped to 30 and 130.
  MapWindowPoints(HWND_DESKTOP, p, (POINT*)&m, 2);
  EXPECT_EQ(m.left, 30);
  EXPECT_EQ(m.right, 130);
  EXPECT_EQ(m.top, 40);
  // a single point maps without the swap
  POINT pt{r.left, r.top};
  ScreenToClient(p, &pt);
  EXPECT_EQ(pt.x, 130);
  ClientToScreen(p, &pt);
  EXPECT_EQ(pt.x, r.left);
  // moving by a pixel offset in client coordinates keeps the mirrored sense
  MoveWindow(c, m.left + 10, m.top, 100, 20, TRUE);
  // The new client x is 40, so the right edge moves left on the screen, from 470 to 460.
  GetWindowRect(c, &r);
  EXPECT_EQ(r.right, 100 + 400 - 40);
}

TEST_F(Geometry, ChildWindowFromPointTakesTheFirstInZOrderHiddenAndDisabledIncluded) {
  HWND p = Keep(Popup());
  // Created first, the group box is on top of its siblings. It spans 10 to 210 by 10 to 110, so it
  // hides the check box from a plain search at (25, 35).
  HWND group = Child(p, 10, 10, 10, 200, 100, WS_VISIBLE | BS_GROUPBOX);
  HWND check = Child(p, 11, 20, 30, 100, 20, WS_VISIBLE | WS_DISABLED | BS_AUTOCHECKBOX);
  HWND hidden = Child(p, 12, 300, 10, 50, 50, 0);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{25, 35}), group);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{310, 20}), hidden);
  // A point in the parent but on no child gives the parent itself; a point outside the parent
  // gives null.
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{250, 250}), p);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{-5, 5}), nullptr);
  EXPECT_EQ(ChildWindowFromPointEx(p, POINT{310, 20}, CWP_SKIPINVISIBLE), p);
  // the search for the disabled control under the point goes through the children
  struct Find {
    POINT pt;
    HWND found = nullptr;
  } f{{25, 35}};
  EnumChildWindows(
      p,
      [](HWND h, LPARAM lp) -> BOOL {
        auto* f = (Find*)lp;
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, GetParent(h), (POINT*)&r, 2);
        // The enabled group box and the invisible window both fail this condition, which leaves
        // the disabled check box. Returning FALSE then ends the enumeration.
        if (IsWindowVisible(h) && !IsWindowEnabled(h) && PtInRect(&r, f->pt)) {
          f->found = h;
          return FALSE;
        }
        return TRUE;
      },
      (LPARAM)&f);
  EXPECT_EQ(f.found, check);
}

TEST_F(Geometry, EnumChildWindowsWalksGrandchildrenAndStopsOnFalse) {
  HWND p = Keep(Popup());
  HWND a = Child(p, 1, 0, 0, 50, 50, WS_VISIBLE, u"Static");
  Child(a, 2, 0, 0, 5, 5);
  Child(p, 3, 60, 0, 5, 5);
  std::vector<int> seen;
  EnumChildWindows(
      p, [](HWND h, LPARAM lp) -> BOOL { ((std::vector<int>*)lp)->push_back(GetDlgCtrlID(h)); return TRUE; },
      (LPARAM)&seen);
  // The walk goes into a window's children before its next sibling, so 2, the child of 1, comes
  // before 3.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  seen.clear();
  EnumChildWindows(
      p,
      [](HWND h, LPARAM lp) -> BOOL {
        ((std::vector<int>*)lp)->push_back(GetDlgCtrlID(h));
        // The id is stored before the answer is given, so 2 is still in the list although it stops
        // the walk.
        return GetDlgCtrlID(h) != 2;
      },
      (LPARAM)&seen);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(Geometry, VisibilityFollowsTheParentAndHidingMovesTheFocusUp) {
  // The parent starts hidden while the child has WS_VISIBLE. IsWindowVisible looks at the
  // ancestors too, so the child counts as visible once the parent is shown.
  HWND p = Keep(Popup(WS_POPUP));
  HWND c = Child(p, 1, 0, 0, 10, 10);
  EXPECT_FALSE(IsWindowVisible(c));
  ShowWindow(p, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(c));
  SetFocus(c);
  EXPECT_EQ(GetFocus(), c);
  ShowWindow(c, SW_HIDE);
  EXPECT_EQ(GetFocus(), p);
  // The result tells whether the window was disabled before the call: FALSE the first time, TRUE
  // when it is enabled again.
  EXPECT_FALSE(EnableWindow(p, FALSE));
  EXPECT_TRUE(EnableWindow(p, TRUE));
}

}  // namespace
