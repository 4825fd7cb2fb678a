// The list box class, and the drop-down list of combo boxes ("ComboLBox",
// the same procedure working for its combo). Entries keep text and data;
// LBS_SORT orders LB_ADDSTRING only; searches are case-insensitive, start
// after the index given and wrap. Programmatic selection never notifies;
// LBN_SELCHANGE and LBN_DBLCLK (with LBS_NOTIFY) follow a user's action.
// Owner-drawn lists ask WM_MEASUREITEM once when created (fixed) or per
// entry as it is added (variable), and draw through WM_DRAWITEM.
#include <algorithm>

#include "platform/base/wstring.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {

namespace {

// The height field is read only in LBS_OWNERDRAWVARIABLE lists, and selected only in
// multiple-selection ones; other lists go by itemHeight and cur.
struct Entry {
  std::u16string text;
  ULONG_PTR data = 0;
  int height = 0;
  bool selected = false;
};

struct List : State {
  std::vector<Entry> items;
  int cur = -1;  // single selection; the caret in multiple-selection lists
  // Fixed end of a Shift range in extended-selection lists, -1 when there is none. A plain or Ctrl
  // click moves it, a Shift click leaves it.
  int anchor = -1;
  // Index of the entry drawn at y = 0. Drawing, hit testing and item rectangles all count heights
  // from here.
  int top = 0;
  // Height of every entry unless the list is LBS_OWNERDRAWVARIABLE; there it is the height
  // proposed to the owner.
  int itemHeight = 0;
  bool focus = false;
  // True from a button press until its release, so that a release without a press here does not
  // tell the combo that picking is done.
  bool tracking = false;
  HWND combo = nullptr;  // set when this is a combo box's list
  int horizontalExtent = 0;
  // Passed to the owner in WM_COMPAREITEM; comparing entry texts does not consult it.
  LCID locale = 0x0409;
  bool wantsScroll = false;  // created with WS_VSCROLL: the bar comes and goes
};

DWORD LStyle(HWND h) { return Style(h); }
bool OwnerDraw(DWORD s) { return (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list without LBS_HASSTRINGS keeps no text: the LPARAM of an add or a search is
// then the entry's data value itself.
bool HasStrings(DWORD s) { return !OwnerDraw(s) || (s & LBS_HASSTRINGS); }
bool MultiSel(DWORD s) { return (s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// Whom owner-draw and notification messages go to, and as which control.
HWND Owner(HWND h, const List* l) { return l->combo ? NotifyTarget(l->combo) : NotifyTarget(h); }
UINT CtlType(const List* l) { return l->combo ? ODT_COMBOBOX : ODT_LISTBOX; }
UINT CtlId(HWND h, const List* l) { return (UINT)Id(l->combo ? l->combo : h); }

// A combo's list reports whether or not it has LBS_NOTIFY, with its own handle in lParam; an
// ordinary list stays silent without that style.
void NotifyList(HWND h, const List* l, WORD code) {
  if (l->combo) {
    // the combo turns these into its own notifications
    SendMessageW(l->combo, WM_COMMAND, MAKEWPARAM(0, code), (LPARAM)h);
    return;
  }
  if (LStyle(h) & LBS_NOTIFY) Command(h, code);
}

// Proposes itemHeight and reads back what the owner wrote, so an owner that does not answer keeps
// the proposal. The reply is held to 1..255: 0 becomes 1 and 300 becomes 255. Heights of at least
// 1 keep the loops that add them up moving.
int Measure(HWND h, List* l, UINT index, ULONG_PTR data) {
  MEASUREITEMSTRUCT mi{};
  mi.CtlType = CtlType(l);
  mi.CtlID = CtlId(h, l);
  mi.itemID = index;
  RECT r;
  GetClientRect(h, &r);
  mi.itemWidth = (UINT)r.right;
  mi.itemHeight = (UINT)l->itemHeight;
  mi.itemData = data;
  SendMessageW(Owner(h, l), WM_MEASUREITEM, mi.CtlID, (LPARAM)&mi);
  return (int)std::max<UINT>(1, std::min<UINT>(mi.itemHeight, 255));
}

// An index outside the list falls back on itemHeight, which lets ItemRect work for an empty list.
int HeightOf(HWND h, const List* l, int i) {
  if ((LStyle(h) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < (int)l->items.size()) return l->items[i].height;
  return l->itemHeight;
}

// Sums heights between the top entry and i, so entries scrolled off above get negative
// coordinates. With top 2 and a height of 16, entry 4 starts at y = 32 and entry 0 at y = -32.
RECT ItemRect(HWND h, const List* l, int i) {
  RECT c;
  GetClientRect(h, &c);
  int y = 0;
  if (i >= l->top) {
    for (int k = l->top; k < i; ++k) y += HeightOf(h, l, k);
  } else {
    for (int k = i; k < l->top; ++k) y -= HeightOf(h, l, k);
  }
  return RECT{0, y, c.right, y + HeightOf(h, l, i)};
}

// Counts an entry cut off at the bottom edge too, unlike WholeCount. In a client area 50 high with
// many entries of 16, this gives 4 and WholeCount gives 3. It is never below 1, so paging and
// scrolling can rely on it.
int VisibleCount(HWND h, const List* l) {
  RECT c;
  GetClientRect(h, &c);
  int y = 0, n = 0;
  for (int i = l->top; i < (int)l->items.size() && y < c.bottom; ++i, ++n) y += HeightOf(h, l, i);
  return std::max(n, 1);
}

// Entries shown whole from the top entry on.
int WholeCount(HWND h, const List* l) {
  RECT c;
  GetClientRect(h, &c);
  int y = 0, n = 0;
  for (int i = l->top; i < (int)l->items.size(); ++i, ++n) {
    y += HeightOf(h, l, i);
    if (y > c.bottom) break;
  }
  // With no entries to add up, the page is estimated from itemHeight; the inner max keeps the
  // division from being by zero.
  if (l->items.empty()) n = std::max<int>(1, c.bottom / std::max(1, l->itemHeight));
  return std::max(n, 1);
}

void UpdateScroll(HWND h, List* l) {
  if (!l->wantsScroll) return;
  int page = WholeCount(h, l);
  // The range is the entry indices and the page is the entries shown whole. With 10 entries and a
  // page of 4, the range is 0..9 and the last scroll position is 9 - 4 + 1 = 6.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, (int)l->items.size() - 1), (UINT)page, l->top, 0};
  // Keeps the bar in place but disabled when everything fits, where it would otherwise be hidden.
  if (LStyle(h) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// The check on i matters in single selection as well: cur is -1 when nothing is selected, and
// index -1 must not count as selected.
bool IsSelected(HWND h, const List* l, int i) {
  if (MultiSel(LStyle(h))) return i >= 0 && i < (int)l->items.size() && l->items[i].selected;
  return i == l->cur && i >= 0;
}

// Draws for WM_PAINT and for RedrawItem alike. Index -1 is let through only for owner-drawn lists,
// where it stands for the focus in an empty list; the DC must already have been through Prepare.
void DrawItem(HWND h, HDC dc, List* l, int i, UINT action) {
  RECT r = ItemRect(h, l, i);
  DWORD style = LStyle(h);
  bool sel = IsSelected(h, l, i);
  bool focus = l->focus && i == l->cur;
  if (OwnerDraw(style)) {
    DRAWITEMSTRUCT di{};
    di.CtlType = CtlType(l);
    di.CtlID = CtlId(h, l);
    di.itemID = (UINT)i;
    di.itemAction = action;
    di.itemState = (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = r;
    // Index -1 has no entry behind it, so the owner gets 0 as data.
    di.itemData = i >= 0 && i < (int)l->items.size() ? l->items[i].data : 0;
    SelectObject(dc, FontOf(l));
    // the owner draws the entry from its leading edge, on a DC laid out as
    // the list reads
    const LayoutAsRead layout(h, dc);
    SendMessageW(Owner(h, l), WM_DRAWITEM, di.CtlID, (LPARAM)&di);
    return;
  }
  if (i < 0 || i >= (int)l->items.size()) return;
  // Only a selected entry fills its own background; others rely on the fill made by PaintListBox.
  // The text colour is set in both branches because the same DC goes on to the next entry.
  if (sel) {
    Fill(dc, r, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  }
  RECT t = r;
  // The two-pixel gap belongs on the edge where reading starts, which is the right one in a
  // mirrored window.
  if (IsMirrored(h)) t.right -= 2;
  else t.left += 2;
  const auto& text = l->items[i].text;
  DrawTextW(dc, text.c_str(), (int)text.size(), &t,
            FromLeadingEdge(h, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX |
                                   ((style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0)));
  if (focus) {
    // its dots read from the leading edge, as an owner's would
    const LayoutAsRead layout(h, dc);
    DrawFocusRect(dc, &r);
  }
}

// Redraws one entry at once (selection and focus changes).
void RedrawItem(HWND h, List* l, int i, UINT action) {
  if (i < 0 || i >= (int)l->items.size() || !IsWindowVisible(h)) return;
  // A plain entry is only invalidated and drawn at the next WM_PAINT. An owner-drawn one is drawn
  // now, because the owner must receive the particular action, which a later full paint would
  // report as ODA_DRAWENTIRE.
  if (!OwnerDraw(LStyle(h))) {
    RECT r = ItemRect(h, l, i);
    InvalidateRect(h, &r, TRUE);
    return;
  }
  HDC dc = GetDC(h);
  HBRUSH bg = Prepare(h, dc, l, WM_CTLCOLORLISTBOX);
  (void)bg;
  DrawItem(h, dc, l, i, action);
  ReleaseDC(h, dc);
}

void PaintListBox(HWND h, HDC dc) {
  List* l = Of<List>(h);
  if (!l) return;
  HBRUSH bg = Prepare(h, dc, l, WM_CTLCOLORLISTBOX);
  RECT c;
  GetClientRect(h, &c);
  // The whole client area is filled here because WM_ERASEBKGND only claims to have erased it.
  if (bg) FillRect(dc, &c, bg);
  int y = 0;
  // Here y serves only to stop at the bottom edge; DrawItem works out each rectangle itself from
  // top.
  for (int i = l->top; i < (int)l->items.size() && y < c.bottom; ++i) {
    DrawItem(h, dc, l, i, ODA_DRAWENTIRE);
    y += HeightOf(h, l, i);
  }
  // Gives the owner of an empty, focused list the chance to show the focus, with an item ID of -1.
  if (l->items.empty() && l->focus && OwnerDraw(LStyle(h))) DrawItem(h, dc, l, -1, ODA_FOCUS);
}

void EnsureVisible(HWND h, List* l, int i) {
  if (i < 0) return;
  // An entry above the view becomes the top one. For one below, top advances a step at a time,
  // since with variable heights the number that fits changes with each new top; the test against i
  // ends the loop at the latest with i on top.
  if (i < l->top) l->top = i;
  else
    while (i >= l->top + VisibleCount(h, l) && l->top < i) ++l->top;
  UpdateScroll(h, l);
}

// Negative when a sorts before b. Without strings only the owner can order the entries, so it is
// asked through WM_COMPAREITEM; Insert passes -1 as the index of an entry not yet in the list.
int Compare(HWND h, List* l, const Entry& a, int indexA, const Entry& b, int indexB) {
  DWORD style = LStyle(h);
  if (HasStrings(style)) return cvx::base::CompareNoCase(a.text, b.text);
  COMPAREITEMSTRUCT ci{};
  ci.CtlType = CtlType(l);
  ci.CtlID = CtlId(h, l);
  ci.hwndItem = h;
  ci.itemID1 = (UINT)indexA;
  ci.itemData1 = a.data;
  ci.itemID2 = (UINT)indexB;
  ci.itemData2 = b.data;
  ci.dwLocaleId = l->locale;
  return (int)SendMessageW(Owner(h, l), WM_COMPAREITEM, ci.CtlID, (LPARAM)&ci);
}

LRESULT Insert(HWND h, List* l, int at, LPARAM lp, bool sorted) {
  DWORD style = LStyle(h);
  Entry e;
  // Text and data are alternatives: with strings, data stays 0 until LB_SETITEMDATA, and without
  // them lp is taken as the data and never read as a pointer.
  if (HasStrings(style))
    e.text = lp ? std::u16string((LPCWSTR)lp) : std::u16string();
  else
    e.data = (ULONG_PTR)lp;
  int n = (int)l->items.size();
  // Goes before the first entry that sorts after it, so equal ones keep the order of adding: a
  // second "b" put into a, b, c lands at 2. The scan is linear because LB_INSERTSTRING may have
  // left the list unsorted.
  if (sorted) {
    at = n;
    for (int i = 0; i < n; ++i)
      if (Compare(h, l, e, -1, l->items[i], i) < 0) {
        at = i;
        break;
      }
  } else if (at < 0 || at > n) {
    // Of the positions outside the list only -1 is accepted, meaning the end.
    if (at != -1) return LB_ERR;
    at = n;
  }
  e.height = l->itemHeight;
  l->items.insert(l->items.begin() + at, e);
  // Selection and anchor stay with their entries: with cur at 2, inserting at 1 or at 2 makes it
  // 3. A value of -1 is never shifted, as at is 0 or more.
  if (l->cur >= at) ++l->cur;
  if (l->anchor >= at) ++l->anchor;
  // Measured after the insertion, so the index the owner receives already names an entry in the
  // list.
  if (style & LBS_OWNERDRAWVARIABLE) l->items[at].height = Measure(h, l, (UINT)at, HasStrings(style) ? 0 : e.data);
  UpdateScroll(h, l);
  if (!(style & LBS_NOREDRAW)) InvalidateRect(h, nullptr, TRUE);
  return at;
}

// Must run while the entry is still in the list, since its data goes into the message. A plain
// list sends it only for entries with nonzero data, as only those may have something to release.
void DeleteItemNotify(HWND h, List* l, int i) {
  DWORD style = LStyle(h);
  if (!OwnerDraw(style) && !l->items[i].data) return;
  DELETEITEMSTRUCT di{};
  di.CtlType = CtlType(l);
  di.CtlID = CtlId(h, l);
  di.itemID = (UINT)i;
  di.hwndItem = h;
  di.itemData = l->items[i].data;
  SendMessageW(Owner(h, l), WM_DELETEITEM, di.CtlID, (LPARAM)&di);
}

void Reset(HWND h, List* l) {
  // Runs from the last entry to the first and checks the index again before each message, because
  // the owner's handler may itself change the list.
  for (int i = (int)l->items.size() - 1; i >= 0; --i)
    if (i < (int)l->items.size()) DeleteItemNotify(h, l, i);
  l->items.clear();
  l->cur = l->anchor = -1;
  l->top = 0;
  UpdateScroll(h, l);
  InvalidateRect(h, nullptr, TRUE);
}

// Copies the texts in list order, so an index returned by FindEntry is valid for items as well.
std::vector<std::u16string> Texts(const List* l) {
  std::vector<std::u16string> t;
  t.reserve(l->items.size());
  for (auto& e : l->items) t.push_back(e.text);
  return t;
}

int Find(HWND h, List* l, int start, LPARAM lp, bool exact) {
  if (!HasStrings(LStyle(h))) {
    int n = (int)l->items.size();
    for (int i = 1; i <= n; ++i) {
      // Starts after start and wraps, trying start itself last: with 4 entries and start 2 the
      // order is 3, 0, 1, 2. A start outside the list counts as -1, which begins at entry 0.
      int k = ((start < -1 || start >= n ? -1 : start) + i) % n;
      if (l->items[k].data == (ULONG_PTR)lp) return k;
    }
    return LB_ERR;
  }
  if (!lp) return LB_ERR;
  return FindEntry(Texts(l), start, std::u16string((LPCWSTR)lp), exact);
}

// Selection by the program or by the user (who gets the notification).
void SetCur(HWND h, List* l, int i, bool user) {
  int old = l->cur;
  DWORD style = LStyle(h);
  // In a multiple-selection list this moves only the caret. The selected flags, the scroll
  // position and the notification are left to the callers.
  if (MultiSel(style)) {
    l->cur = i;
    RedrawItem(h, l, old, ODA_FOCUS);
    RedrawItem(h, l, i, ODA_FOCUS);
    return;
  }
  // Picking the current entry again neither redraws nor notifies.
  if (old == i) return;
  // Set before the redraws, because DrawItem decides by cur which entry is highlighted.
  l->cur = i;
  RedrawItem(h, l, old, ODA_SELECT);
  EnsureVisible(h, l, i);
  RedrawItem(h, l, i, ODA_SELECT);
  // Sent last, so a handler that asks for LB_GETCURSEL gets the new entry.
  if (user) NotifyList(h, l, LBN_SELCHANGE);
}

// Returns -1 above the client area and below the last entry. With a height of 16 and top 3, y = 20
// falls on entry 4.
int ItemAt(HWND h, List* l, int y) {
  if (y < 0) return -1;
  int yy = 0;
  for (int i = l->top; i < (int)l->items.size(); ++i) {
    int hh = HeightOf(h, l, i);
    if (y < yy + hh) return i;
    yy += hh;
  }
  return -1;
}

// Common path for clicks, arrow keys and typed characters. The keyboard passes 0 for keys, so in
// an extended-selection list it acts as a plain click. An index of -1, from a click on empty
// space, changes nothing.
void UserPick(HWND h, List* l, int i, WPARAM keys) {
  DWORD style = LStyle(h);
  if (i < 0 || (style & LBS_NOSEL)) return;
  // Tested before LBS_EXTENDEDSEL, so this style wins when both are set. Every pick toggles one
  // entry, whatever keys are held.
  if (style & LBS_MULTIPLESEL) {
    l->items[i].selected = !l->items[i].selected;
    SetCur(h, l, i, false);
    RedrawItem(h, l, i, ODA_SELECT);
    NotifyList(h, l, LBN_SELCHANGE);
    return;
  }
  if (style & LBS_EXTENDEDSEL) {
    // Selects exactly the span between anchor and i, in either direction, and clears the rest.
    // With the anchor at 5, a Shift click on 2 selects 2..5 and a following one on 7 selects 5..7.
    // Without an anchor the click is handled as a Ctrl or plain one.
    if (keys & MK_SHIFT && l->anchor >= 0) {
      for (int k = 0; k < (int)l->items.size(); ++k)
        l->items[k].selected = k >= std::min(l->anchor, i) && k <= std::max(l->anchor, i);
    } else if (keys & MK_CONTROL) {
      l->items[i].selected = !l->items[i].selected;
      l->anchor = i;
    } else {
      for (auto& e : l->items) e.selected = false;
      l->items[i].selected = true;
      l->anchor = i;
    }
    SetCur(h, l, i, false);
    // Any number of entries may have changed, not just the old and the new caret.
    InvalidateRect(h, nullptr, TRUE);
    NotifyList(h, l, LBN_SELCHANGE);
    return;
  }
  SetCur(h, l, i, true);
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  List* l = Of<List>(h);
  // Messages can arrive before WM_NCCREATE and after WM_NCDESTROY, when no state is attached.
  if (!l && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  int n = l ? (int)l->items.size() : 0;
  switch (msg) {
    case WM_NCCREATE: {
      l = new List;
      auto* cs = (CREATESTRUCTW*)lp;
      WCHAR cls[16] = {};
      GetClassNameW(h, cls, 16);
      // The class is checked first, since in an ordinary list box lpCreateParams belongs to the
      // application and is not a combo handle.
      if (cvx::base::EqualsNoCase(cls, kComboListClass) && cs->lpCreateParams) l->combo = (HWND)cs->lpCreateParams;
      Attach(h, l);
      l->itemHeight = LineHeight(h, l) + 2;
      // Taken from the creation parameters and remembered, because the window's own style may
      // change as the bar is shown and hidden.
      l->wantsScroll = (cs->style & WS_VSCROLL) != 0;
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_CREATE:
      // Fixed-height lists ask once, before there are entries, hence index 0 and data 0.
      if (LStyle(h) & LBS_OWNERDRAWFIXED) l->itemHeight = Measure(h, l, 0, 0);
      UpdateScroll(h, l);
      return 0;
    case WM_NCDESTROY:
      // The owner must hear of each remaining entry before Detach, while the list state can still
      // be reached.
      for (int i = (int)l->items.size() - 1; i >= 0; --i)
        if (i < (int)l->items.size()) DeleteItemNotify(h, l, i);
      Detach(h);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      l->font = (HFONT)wp;
      // An owner-drawn list keeps the height its owner gave; only a plain one follows the font.
      if (!OwnerDraw(LStyle(h))) l->itemHeight = LineHeight(h, l) + 2;
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)l->font;
    case WM_SIZE: UpdateScroll(h, l); return 0;
    case WM_ENABLE:
    case WM_STYLECHANGED: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, PaintListBox);
    case WM_SETFOCUS:
      l->focus = true;
      RedrawItem(h, l, l->cur, ODA_FOCUS);
      NotifyList(h, l, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l->focus = false;
      RedrawItem(h, l, l->cur, ODA_FOCUS);
      NotifyList(h, l, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      // A combo's list never takes the focus for itself.
      if (!l->combo && GetFocus() != h) SetFocus(h);
      // Changing the focus runs other handlers, which may have destroyed this window.
      if (!IsWindow(h)) return 0;
      UserPick(h, l, ItemAt(h, l, GET_Y_LPARAM(lp)), wp);
      l->tracking = true;
      SetCapture(h);
      return 0;
    case WM_LBUTTONUP:
      if (!l->tracking) return 0;
      l->tracking = false;
      if (GetCapture() == h) ReleaseCapture();
      // Tells the combo that picking is over, wherever the button was released.
      if (l->combo) SendMessageW(l->combo, WM_COMMAND, MAKEWPARAM(0, kComboListDone), (LPARAM)h);
      return 0;
    case WM_LBUTTONDBLCLK: {
      int i = ItemAt(h, l, GET_Y_LPARAM(lp));
      if (i >= 0) {
        UserPick(h, l, i, wp);
        NotifyList(h, l, LBN_DBLCLK);
      }
      return 0;
    }
    // With nothing selected (-1), Up and Down both go to entry 0. The page keys move one less than
    // the visible count, so one entry stays in sight: with 4 visible, Page Down goes from 10 to
    // 13.
    case WM_KEYDOWN: {
      int to = l->cur;
      switch (wp) {
        case VK_UP: to = std::max(0, l->cur - 1); break;
        case VK_DOWN: to = std::min(n - 1, l->cur + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_PRIOR: to = std::max(0, l->cur - VisibleCount(h, l) + 1); break;
        case VK_NEXT: to = std::min(n - 1, std::max(0, l->cur) + VisibleCount(h, l) - 1); break;
        default: return DefWindowProcW(h, msg, wp, lp);
      }
      // At either end the target equals cur and nothing is sent. In an empty list Down and End
      // yield -1, which is refused here.
      if (n > 0 && to != l->cur && to >= 0) UserPick(h, l, to, 0);
      return 0;
    }
    case WM_CHAR: {
      // Control characters such as Tab, Enter and Escape are not searched for.
      if (!HasStrings(LStyle(h)) || wp < 0x20) return 0;
      // The search starts after the current entry, so typing the same letter again moves on
      // through the matching entries.
      int i = FindEntry(Texts(l), l->cur, std::u16string(1, (WCHAR)wp), false);
      if (i >= 0 && i != l->cur) UserPick(h, l, i, 0);
      return 0;
    }
    case WM_VSCROLL: {
      int top = l->top;
      switch (LOWORD(wp)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= VisibleCount(h, l); break;
        case SB_PAGEDOWN: top += VisibleCount(h, l); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = (SHORT)HIWORD(wp); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = n; break;
        default: return 0;
      }
      // Uses the message so that the range check, the bar and the redraw stay in one place; moves
      // above the first entry stop at 0.
      SendMessageW(h, LB_SETTOPINDEX, std::max(0, top), 0);
      return 0;
    }
    case LB_ADDSTRING: return Insert(h, l, -1, lp, (LStyle(h) & LBS_SORT) != 0);
    case LB_INSERTSTRING: return Insert(h, l, (int)(INT_PTR)wp, lp, false);
    case LB_DELETESTRING: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      DeleteItemNotify(h, l, i);
      l->items.erase(l->items.begin() + i);
      // Deleting the selected entry leaves no selection; deleting one before it shifts the index,
      // so cur 5 becomes 4 when entry 2 goes.
      if (l->cur == i) l->cur = -1;
      else if (l->cur > i) --l->cur;
      if (l->anchor >= (int)l->items.size()) l->anchor = -1;
      if (l->top > 0 && l->top >= (int)l->items.size()) l->top = std::max(0, (int)l->items.size() - 1);
      UpdateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)l->items.size();
    }
    case LB_RESETCONTENT: Reset(h, l); return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXT: {
      int i = (int)wp;
      if (i < 0 || i >= n || !lp) return LB_ERR;
      if (!HasStrings(LStyle(h))) {
        *(ULONG_PTR*)lp = l->items[i].data;
        return sizeof(ULONG_PTR);
      }
      // No buffer size comes with the message: the caller must have room for LB_GETTEXTLEN
      // characters plus the terminator.
      const auto& t = l->items[i].text;
      std::copy(t.begin(), t.end(), (WCHAR*)lp);
      ((WCHAR*)lp)[t.size()] = 0;
      return (LRESULT)t.size();
    }
    case LB_GETTEXTLEN: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      return HasStrings(LStyle(h)) ? (LRESULT)l->items[i].text.size() : (LRESULT)sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      return (LRESULT)l->items[i].data;
    }
    case LB_SETITEMDATA: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      // Nonzero data also makes a plain list send WM_DELETEITEM when the entry is removed.
      l->items[i].data = (ULONG_PTR)lp;
      return TRUE;
    }
    case LB_GETCURSEL:
      if (MultiSel(LStyle(h))) return l->cur;
      return l->cur;
    case LB_SETCURSEL: {
      if (MultiSel(LStyle(h))) return LB_ERR;
      int i = (int)(INT_PTR)wp;
      // An index outside the list clears the selection and reports LB_ERR. Passing -1 clears it
      // too and returns the same value, though there it is no failure.
      if (i < -1 || i >= n) {
        SetCur(h, l, -1, false);
        return LB_ERR;
      }
      SetCur(h, l, i, false);
      return i < 0 ? LB_ERR : i;
    }
    case LB_FINDSTRING: return Find(h, l, (int)(INT_PTR)wp, lp, false);
    case LB_FINDSTRINGEXACT: return Find(h, l, (int)(INT_PTR)wp, lp, true);
    case LB_SELECTSTRING: {
      int i = Find(h, l, (int)(INT_PTR)wp, lp, false);
      if (i < 0) return LB_ERR;
      if (MultiSel(LStyle(h))) {
        l->items[i].selected = true;
        SetCur(h, l, i, false);
        return i;
      }
      SetCur(h, l, i, false);
      return i;
    }
    case LB_GETSEL: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      return IsSelected(h, l, i) ? 1 : 0;
    }
    case LB_SETSEL: {
      if (!MultiSel(LStyle(h))) return LB_ERR;
      // The index is in lParam and the new state in wParam; -1 addresses all entries and leaves
      // the caret where it is.
      int i = (int)(INT_PTR)lp;
      if (i >= n || i < -1) return LB_ERR;
      for (int k = 0; k < n; ++k)
        if (i == -1 || k == i) l->items[k].selected = wp != 0;
      if (i >= 0) l->cur = i;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!MultiSel(LStyle(h))) return LB_ERR;
      int a, b;
      bool on;
      // LB_SELITEMRANGE packs both ends into lParam and takes the state from wParam. The EX form
      // has one end in each parameter, and their order gives the state: 2, 5 selects entries 2 to
      // 5, while 5, 2 deselects them.
      if (msg == LB_SELITEMRANGE) a = LOWORD(lp), b = HIWORD(lp), on = wp != 0;
      else a = (int)wp, b = (int)lp, on = a <= b;
      if (a > b) std::swap(a, b);
      for (int k = std::max(0, a); k <= std::min(b, n - 1); ++k) l->items[k].selected = on;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETSELCOUNT: {
      if (!MultiSel(LStyle(h))) return LB_ERR;
      return std::count_if(l->items.begin(), l->items.end(), [](const Entry& e) { return e.selected; });
    }
    case LB_GETSELITEMS: {
      if (!MultiSel(LStyle(h)) || !lp) return LB_ERR;
      int k = 0;
      // Writes indices in ascending order and stops after wParam of them, the capacity of the
      // caller's array.
      for (int i = 0; i < n && k < (int)wp; ++i)
        if (l->items[i].selected) ((int*)lp)[k++] = i;
      return k;
    }
    case LB_GETTOPINDEX: return l->top;
    case LB_SETTOPINDEX: {
      int i = (int)wp;
      if (i < 0 || (n > 0 && i >= n) || (n == 0 && i > 0)) return LB_ERR;
      l->top = i;
      UpdateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETITEMRECT: {
      int i = (int)wp;
      // Index 0 is accepted in an empty list and gives the place a first entry would take.
      if (!lp || i < 0 || (i >= n && !(i == 0 && n == 0))) return LB_ERR;
      *(RECT*)lp = ItemRect(h, l, i);
      return 1;
    }
    case LB_GETITEMHEIGHT: return HeightOf(h, l, (LStyle(h) & LBS_OWNERDRAWVARIABLE) ? (int)wp : 0);
    case LB_SETITEMHEIGHT: {
      int v = LOWORD(lp);
      if (v <= 0 || v > 255) return LB_ERR;
      if (LStyle(h) & LBS_OWNERDRAWVARIABLE) {
        if ((int)wp < 0 || (int)wp >= n) return LB_ERR;
        l->items[wp].height = v;
      } else {
        l->itemHeight = v;
      }
      UpdateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETCARETINDEX: return l->cur;
    case LB_SETCARETINDEX: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      // In a single-selection list caret and selection are the same field, so this changes the
      // selection, without notifying.
      if (MultiSel(LStyle(h))) SetCur(h, l, i, false);
      else SetCur(h, l, i, false);
      return 0;
    }
    case LB_GETANCHORINDEX: return l->anchor;
    case LB_SETANCHORINDEX: {
      int i = (int)wp;
      if (i < -1 || i >= n) return LB_ERR;
      l->anchor = i;
      return 0;
    }
    case LB_ITEMFROMPOINT: {
      int i = ItemAt(h, l, GET_Y_LPARAM(lp));
      RECT c;
      GetClientRect(h, &c);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // The high word is 1 for a point on no entry, and the low word then names the last one, or 0
      // in an empty list.
      if (i < 0) return MAKELONG(std::max(0, n - 1), 1);
      // ItemAt looks only at y, so a point beside or below the client area may still match an
      // entry; the rectangle test flags it as outside.
      return MAKELONG(i, PtInRect(&c, p) ? 0 : 1);
    }
    case LB_SETTABSTOPS:
    case LB_SETCOLUMNWIDTH: return TRUE;
    case LB_GETHORIZONTALEXTENT: return l->horizontalExtent;
    case LB_SETHORIZONTALEXTENT: l->horizontalExtent = (int)wp; return 0;
    case LB_GETLOCALE: return l->locale;
    case LB_SETLOCALE: {
      LCID old = l->locale;
      l->locale = (LCID)wp;
      return old;
    }
    case LB_SETCOUNT: return LB_ERR;
    case LB_DIR:
    case LB_ADDFILE: return LB_ERR;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Both classes share one procedure, which tells them apart by class name in WM_NCCREATE.
// CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all.
void RegisterListBox() {
  Register(WC_LISTBOXW, ListBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS);
  Register(kComboListClass, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS);
}

}  // namespace cvx::user::ctl
