/*
 * Lets a list box hold greyed items that keyboard and mouse cannot select, and wraps list box,
 * icon list box and button windows in thin classes that send messages. ISubclass remembers a
 * window and stores its class procedure in a process-wide pointer. A replacement such as
 * LListBoxSubclassProc handles a few messages itself and hands the rest to that stored procedure,
 * so it depends on ISubclass having run. The enabled and marked flags are bits in each item's
 * data, written through BSetItemBit and read by both the input handling and the icon list box's
 * drawing.
 */
#include "oemui/ui/xml/ctlwrappers.h"

#include <string>
#include <vector>

#include "common/uibase.h"

namespace {

// The class procedures of the wrapped controls (process-wide, one per class).
WNDPROC g_pfnListBoxClassProc = nullptr;
// Null until the first ISubclass on a button. IUnsubclass leaves the stored pointer alone, so
// other windows of the class that are still subclassed keep working.
WNDPROC g_pfnButtonClassProc = nullptr;

// Calls the list box's own procedure (0 when none is known).
LRESULT ListBoxDefault(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (g_pfnListBoxClassProc == nullptr) return 0;
  // Goes straight to the class procedure. SendMessageW would enter the replacement procedure again
  // and, for a message it handles, recurse.
  return CallWindowProcW(g_pfnListBoxClassProc, hwnd, uMsg, wParam, lParam);
}

// Counts as enabled when the data cannot be read, so an error does not block the item.
bool ItemEnabled(HWND hwnd, int i) {
  LRESULT data = ListBoxDefault(hwnd, LB_GETITEMDATA, WPARAM(i), 0);
  return data == LB_ERR || (data & CV_LBITEM_ENABLED) != 0;
}

WCHAR UpperChar(WCHAR ch) {
  // Takes a length, so a single character without a terminator will do.
  CharUpperBuffW(&ch, 1);
  return ch;
}

// The first character of the item's text, upper-cased (0 without text).
WCHAR FirstChar(HWND hwnd, int i) {
  LRESULT len = ListBoxDefault(hwnd, LB_GETTEXTLEN, WPARAM(i), 0);
  if (len == LB_ERR || len <= 0) return 0;
  // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, hence the extra character.
  std::u16string text(size_t(len) + 1, u'\0');
  if (ListBoxDefault(hwnd, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data())) == LB_ERR) return 0;
  return UpperChar(text[0]);
}

// Selects the item and tells the parent, as a user's selection would.
void TakeItem(HWND hwnd, int i) {
  // LB_SETCURSEL sends no notification of its own, so the parent would not learn of the new
  // selection without the WM_COMMAND that follows.
  ListBoxDefault(hwnd, LB_SETCURSEL, WPARAM(i), 0);
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(hwnd));
}

// The item under a mouse position, or -1 outside the items.
int ItemAt(HWND hwnd, LPARAM lParam) {
  LRESULT hit = ListBoxDefault(hwnd, LB_ITEMFROMPOINT, 0, lParam);
  // The high word is nonzero for a point outside the client area; the low word is the item index.
  if (hit == LB_ERR || HIWORD(hit) != 0) return -1;
  int i = LOWORD(hit);
  LRESULT count = ListBoxDefault(hwnd, LB_GETCOUNT, 0, 0);
  // The count check also covers an empty list, where no index is valid.
  return count != LB_ERR && i < count ? i : -1;
}

// Arrow keys: 0 when handled here, -1 for the list box's own handling.
int ArrowKey(HWND hwnd, WPARAM key) {
  // Steps in only when the neighbouring item is greyed. With item 2 selected, item 3 greyed and
  // item 4 enabled, the down key selects 4 and returns 0. If item 3 is enabled, the result is -1
  // and the list box moves by itself.
  int sel = int(ListBoxDefault(hwnd, LB_GETCURSEL, 0, 0));
  int count = int(ListBoxDefault(hwnd, LB_GETCOUNT, 0, 0));
  if (sel == LB_ERR || count == LB_ERR || count < 2) return -1;
  const int step = key == VK_LEFT || key == VK_UP ? -1 : 1;
  int next = sel + step;
  // At either end there is nothing to skip, so the list box handles the key.
  if (next < 0 || next >= count) return -1;
  if (ItemEnabled(hwnd, next)) return -1;
  // Starting from the current selection marks "nothing found": if every item further on is greyed,
  // the key is swallowed and the selection stays, since the default handling would land on the
  // greyed neighbour.
  int target = sel;
  for (int i = next + step; i >= 0 && i < count; i += step) {
    if (ItemEnabled(hwnd, i)) {
      target = i;
      break;
    }
  }
  if (target != sel) TakeItem(hwnd, target);
  return 0;
}

}  // namespace

// Returns 0 when the character is dealt with here and -1 when the list box's own typeahead should
// run. That typeahead knows nothing of greyed items, so this function acts only if the first match
// is greyed: it takes the next enabled match, or swallows the character when all matches are
// greyed.
int ICharToEnabledItem(HWND hwnd, WCHAR ch) {
  int sel = int(ListBoxDefault(hwnd, LB_GETCURSEL, 0, 0));
  int count = int(ListBoxDefault(hwnd, LB_GETCOUNT, 0, 0));
  if (sel == LB_ERR || count == LB_ERR || count < 2) return -1;
  const WCHAR wanted = UpperChar(ch);
  // The items in the order the list box's own typeahead looks at them: from
  // one end it lands on the first match, else it goes on past the selection
  // and round.
  std::vector<int> order;
  if (sel == 0 || sel == count - 1) {
    // With five items, selection 0 gives 1, 2, 3, 4 and selection 4 gives 0, 1, 2, 3. The selected
    // item itself is left out.
    for (int i = sel == 0 ? 1 : 0, last = sel == 0 ? count - 1 : count - 2; i <= last; i++) order.push_back(i);
  } else {
    // The modulo wraps round: five items with selection 2 give 3, 4, 0, 1.
    for (int n = 1; n < count; n++) order.push_back((sel + n) % count);
  }
  bool fGreyed = false;
  for (int i : order) {
    if (FirstChar(hwnd, i) != wanted) continue;
    if (!ItemEnabled(hwnd, i)) {
      fGreyed = true;
      continue;
    }
    // The first match is enabled, so the list box's own typeahead would choose it too, and it
    // sends the notification itself.
    if (!fGreyed) return -1;
    TakeItem(hwnd, i);
    return 0;
  }
  // Reached without an enabled match. Returning 0 keeps the typeahead from landing on a greyed
  // item; -1 means nothing matched.
  return fGreyed ? 0 : -1;
}

// Filters the input that could select a greyed item. A return of 0 swallows the message; a break
// passes it to the class procedure with its parameters unchanged.
LRESULT CALLBACK LListBoxSubclassProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_KEYDOWN:
      if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN) {
        if (ArrowKey(hwnd, wParam) == 0) return 0;
      }
      break;
    case WM_CHAR:
      if (ICharToEnabledItem(hwnd, WCHAR(wParam)) != -1) return 0;
      break;
    case WM_MOUSEMOVE:
      // Dragging with the button down moves the selection along, so greyed items are blocked here
      // as well as on the click.
      if (wParam == MK_LBUTTON) {
        int i = ItemAt(hwnd, lParam);
        if (i >= 0 && !ItemEnabled(hwnd, i)) return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      int i = ItemAt(hwnd, lParam);
      // Swallowing the click leaves the old selection in place. A click outside the items gives -1
      // and goes on to the list box.
      if (i >= 0 && !ItemEnabled(hwnd, i)) return 0;
      break;
    }
    default:
      break;
  }
  return ListBoxDefault(hwnd, uMsg, wParam, lParam);
}

// Answers WM_SETCURSOR itself and leaves everything else to the button's class procedure.
LRESULT CALLBACK LHandCursorProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_SETCURSOR) {
    auto hModule = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE));
    HCURSOR hCursor = LoadCursorW(hModule, MAKEINTRESOURCEW(CV_IDC_CONSTRAINT_CURSOR));
    // The arrow stands in if the module that created the window does not have the cursor. Both are
    // shared resources, so neither is destroyed here.
    if (hCursor == nullptr) hCursor = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(hCursor);
    // TRUE tells Windows that the cursor is set; the default handling would put the class cursor
    // back.
    return TRUE;
  }
  if (g_pfnButtonClassProc == nullptr) return 0;
  return CallWindowProcW(g_pfnButtonClassProc, hwnd, uMsg, wParam, lParam);
}

// ---- subclassing (both wrappers)

namespace {

// The class procedure is stored before the new one goes in, because the new one may need it for
// its very first message. It is read from the class and not from the window, so subclassing a
// window twice does not store the replacement as its own default. A null pfnNew only attaches the
// wrapper to the window. The result is the procedure in force before the call, or the class
// procedure when nothing was replaced.
LONG_PTR Subclass(HWND* phwnd, HWND hwnd, WNDPROC pfnNew, WNDPROC* ppfnGlobal) {
  *phwnd = hwnd;
  *ppfnGlobal = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
  if (pfnNew != nullptr) return SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnNew));
  return reinterpret_cast<LONG_PTR>(*ppfnGlobal);
}

// Puts the class procedure back and detaches the wrapper, whose methods then behave as if no
// window had been set. A second call finds no window and returns 0.
LONG_PTR Unsubclass(HWND* phwnd, WNDPROC pfnGlobal) {
  if (*phwnd == nullptr) return 0;
  LONG_PTR replaced = 0;
  // Skips the write when the window already runs its class procedure or none was ever stored; the
  // result is then 0.
  if (GetWindowLongPtrW(*phwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(pfnGlobal) && pfnGlobal != nullptr)
    replaced = SetWindowLongPtrW(*phwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnGlobal));
  *phwnd = nullptr;
  return replaced;
}

}  // namespace

// ---- the list box

CCVListBox::~CCVListBox() { m_hwnd = nullptr; }

// Without a window the answer is LB_ERR, the value a list box itself uses for failure, so most
// methods below need no check of their own.
LRESULT CCVListBox::Send(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_hwnd == nullptr) return LB_ERR;
  return SendMessageW(m_hwnd, uMsg, wParam, lParam);
}

LONG_PTR CCVListBox::ISubclass(HWND hwnd, WNDPROC pfnNew) { return Subclass(&m_hwnd, hwnd, pfnNew, &g_pfnListBoxClassProc); }
LONG_PTR CCVListBox::IUnsubclass() { return Unsubclass(&m_hwnd, g_pfnListBoxClassProc); }
LONG_PTR CCVListBox::IGetStyle() { return m_hwnd != nullptr ? GetWindowLongPtrW(m_hwnd, GWL_STYLE) : 0; }
LONG_PTR CCVListBox::ISetStyle(LONG_PTR lStyle) {
  return m_hwnd != nullptr ? SetWindowLongPtrW(m_hwnd, GWL_STYLE, lStyle) : 0;
}
int CCVListBox::IGetCount() { return int(Send(LB_GETCOUNT, 0, 0)); }
int CCVListBox::IGetHorizontalExtent() { return int(Send(LB_GETHORIZONTALEXTENT, 0, 0)); }
void CCVListBox::VSetHorizontalExtent(int iExtent) { Send(LB_SETHORIZONTALEXTENT, WPARAM(iExtent), 0); }
int CCVListBox::IGetTopIndex() { return int(Send(LB_GETTOPINDEX, 0, 0)); }
int CCVListBox::ISetTopIndex(int iIndex) { return int(Send(LB_SETTOPINDEX, WPARAM(iIndex), 0)); }
LRESULT CCVListBox::IGetItemData(int iIndex) { return Send(LB_GETITEMDATA, WPARAM(iIndex), 0); }
void* CCVListBox::PGetItemPointer(int iIndex) {
  // Needs its own check: LB_ERR cast to a pointer would be a non-null address.
  return m_hwnd != nullptr ? reinterpret_cast<void*>(Send(LB_GETITEMDATA, WPARAM(iIndex), 0)) : nullptr;
}
int CCVListBox::ISetItemData(int iIndex, LONG_PTR lData) { return int(Send(LB_SETITEMDATA, WPARAM(iIndex), lData)); }
// The pointer occupies the same item data as the enabled and marked bits, so setting one
// overwrites the other. Use a list for pointers or for flags, not both.
int CCVListBox::ISetItemPointer(int iIndex, void* p) {
  return int(Send(LB_SETITEMDATA, WPARAM(iIndex), reinterpret_cast<LPARAM>(p)));
}
int CCVListBox::IGetItemRect(int iIndex, RECT* prc) {
  return int(Send(LB_GETITEMRECT, WPARAM(iIndex), reinterpret_cast<LPARAM>(prc)));
}
int CCVListBox::ISetItemHeight(int iIndex, UINT uHeight) {
  return int(Send(LB_SETITEMHEIGHT, WPARAM(iIndex), MAKELPARAM(uHeight, 0)));
}
int CCVListBox::IGetItemHeight(int iIndex) { return int(Send(LB_GETITEMHEIGHT, WPARAM(iIndex), 0)); }
int CCVListBox::IGetSel(int iIndex) { return int(Send(LB_GETSEL, WPARAM(iIndex), 0)); }
// The message carries no buffer size. The caller must provide room for IGetTextLen characters plus
// the terminator.
int CCVListBox::IGetText(int iIndex, LPWSTR pszBuffer) {
  return int(Send(LB_GETTEXT, WPARAM(iIndex), reinterpret_cast<LPARAM>(pszBuffer)));
}
int CCVListBox::IGetTextLen(int iIndex) { return int(Send(LB_GETTEXTLEN, WPARAM(iIndex), 0)); }
void CCVListBox::VSetColumnWidth(int iWidth) { Send(LB_SETCOLUMNWIDTH, WPARAM(iWidth), 0); }
BOOL CCVListBox::BSetTabStops(int c, const int* piTabs) {
  // LB_ERR is nonzero and would read as success in a BOOL, hence the separate test.
  if (m_hwnd == nullptr) return 0;
  return BOOL(Send(LB_SETTABSTOPS, WPARAM(c), reinterpret_cast<LPARAM>(piTabs)));
}
BOOL CCVListBox::BSetTabStop(int iDistance) {
  if (m_hwnd == nullptr) return 0;
  // The parameter's own address serves as an array of one; it has to stay valid only while the
  // message is being sent.
  return BOOL(Send(LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&iDistance)));
}
LCID CCVListBox::IGetLocale() { return LCID(Send(LB_GETLOCALE, 0, 0)); }
LCID CCVListBox::ISetLocale(LCID lcid) { return LCID(Send(LB_SETLOCALE, WPARAM(lcid), 0)); }
// The index comes back in the low word, so it is limited to 16 bits, and *pfOutside tells whether
// the point lay outside the client area.
int CCVListBox::IItemFromPoint(int x, int y, BOOL* pfOutside) {
  LRESULT r = Send(LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
  // Tested before the result is split up, since the low word of LB_ERR would look like index
  // 65535. *pfOutside stays untouched in this case.
  if (m_hwnd == nullptr) return LB_ERR;
  if (pfOutside != nullptr) *pfOutside = HIWORD(r) != 0;
  return LOWORD(r);
}
int CCVListBox::IGetCurSel() { return int(Send(LB_GETCURSEL, 0, 0)); }
int CCVListBox::ISetCurSel(int iIndex) { return int(Send(LB_SETCURSEL, WPARAM(iIndex), 0)); }
// LB_SETSEL takes the flag first and the index second, the reverse of this method's parameters.
int CCVListBox::ISetSel(int iIndex, BOOL fSelect) { return int(Send(LB_SETSEL, WPARAM(fSelect), LPARAM(iIndex))); }
int CCVListBox::IGetCaretIndex() { return int(Send(LB_GETCARETINDEX, 0, 0)); }
int CCVListBox::ISetCaretIndex(int iIndex, BOOL fScroll) {
  return int(Send(LB_SETCARETINDEX, WPARAM(iIndex), MAKELPARAM(fScroll, 0)));
}
int CCVListBox::IGetSelCount() { return int(Send(LB_GETSELCOUNT, 0, 0)); }
int CCVListBox::IGetSelItems(int cMax, int* piItems) {
  return int(Send(LB_GETSELITEMS, WPARAM(cMax), reinterpret_cast<LPARAM>(piItems)));
}
// Both ends of the range are packed into one LPARAM, so each must fit in 16 bits.
int CCVListBox::ISelItemRange(BOOL fSelect, int iFirst, int iLast) {
  return int(Send(LB_SELITEMRANGE, WPARAM(fSelect), MAKELPARAM(iFirst, iLast)));
}
void CCVListBox::VSetAnchorIndex(int iIndex) { Send(LB_SETANCHORINDEX, WPARAM(iIndex), 0); }
int CCVListBox::IGetAnchorIndex() { return int(Send(LB_GETANCHORINDEX, 0, 0)); }
int CCVListBox::IAddString(LPCWSTR pszText, BOOL) { return int(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszText))); }
int CCVListBox::IDeleteString(int iIndex) { return int(Send(LB_DELETESTRING, WPARAM(iIndex), 0)); }
int CCVListBox::IInsertString(int iIndex, LPCWSTR pszText, BOOL) {
  return int(Send(LB_INSERTSTRING, WPARAM(iIndex), reinterpret_cast<LPARAM>(pszText)));
}
void CCVListBox::VResetContent() { Send(LB_RESETCONTENT, 0, 0); }
int CCVListBox::IFindString(int iStart, LPCWSTR pszText) {
  return int(Send(LB_FINDSTRING, WPARAM(iStart), reinterpret_cast<LPARAM>(pszText)));
}
int CCVListBox::IFindStringExact(int iStart, LPCWSTR pszText) {
  return int(Send(LB_FINDSTRINGEXACT, WPARAM(iStart), reinterpret_cast<LPARAM>(pszText)));
}
int CCVListBox::ISelectString(int iStart, LPCWSTR pszText) {
  return int(Send(LB_SELECTSTRING, WPARAM(iStart), reinterpret_cast<LPARAM>(pszText)));
}

// Changes one flag and keeps the rest of the item data. FALSE means that the list is empty, the
// index is out of range, no window is attached or the write failed.
BOOL CCVListBox::BSetItemBit(int iIndex, LONG_PTR lBit, BOOL fOn) {
  int count = IGetCount();
  if (count == LB_ERR || count <= 0 || iIndex < 0 || iIndex >= count) return FALSE;
  LRESULT data = IGetItemData(iIndex);
  // LB_ERR has every bit set; used as data it would switch on all the flags, so the item starts
  // from 0.
  if (data == LB_ERR) data = 0;
  data = fOn ? (data | lBit) : (data & ~lBit);
  return ISetItemData(iIndex, data) != LB_ERR;
}
// fEnable TRUE sets the enabled bit and FALSE clears it. New items whose data is 0 therefore count
// as greyed until this has been called with TRUE.
BOOL CCVListBox::BSetItemDisabled(int iIndex, BOOL fEnable) { return BSetItemBit(iIndex, CV_LBITEM_ENABLED, fEnable); }
BOOL CCVListBox::BSetItemMarked(int iIndex, BOOL fMark) { return BSetItemBit(iIndex, CV_LBITEM_MARKED, fMark); }

// ---- the icon list box

CCVIconListBox::~CCVIconListBox() {
  if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
}

// The icon is kept for VDrawItem, which puts it in front of greyed items. After a failed load it
// is null, and items are drawn without it and with the smaller indent.
HICON CCVIconListBox::HLoadIcon(HINSTANCE hModule, LPCWSTR pszIcon) {
  m_hIcon = LoadIconW(hModule, pszIcon);
  return m_hIcon;
}

void CCVIconListBox::VDrawItem(const DRAWITEMSTRUCT* pdis) {
  // An item ID of -1 means the list is empty and there is no item to draw.
  if (pdis == nullptr || pdis->itemID == UINT(-1)) return;
  HDC hdc = pdis->hDC;
  const int i = int(pdis->itemID);
  LRESULT data = SendMessageW(pdis->hwndItem, LB_GETITEMDATA, WPARAM(i), 0);
  const bool fEnabled = data == LB_ERR || (data & CV_LBITEM_ENABLED) != 0;
  const bool fMarked = data != LB_ERR && (data & CV_LBITEM_MARKED) != 0;
  const bool fSelected = (pdis->itemState & ODS_SELECTED) != 0;
  // Selection comes before greying: a selected item gets the highlight colours whether or not it
  // is enabled.
  COLORREF text = GetSysColor(fSelected ? COLOR_HIGHLIGHTTEXT : fEnabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  COLORREF back = GetSysColor(fSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  COLORREF oldText = SetTextColor(hdc, text);
  COLORREF oldBack = SetBkColor(hdc, back);
  HBRUSH hBrush = CreateSolidBrush(back);
  RECT rc = pdis->rcItem;
  FillRect(hdc, &rc, hBrush);
  // One horizontal dialog unit in pixels. With a base width of 8, u is 2, so text without an icon
  // starts 9 pixels from the left edge and the marker's strip is 15 pixels wide.
  const int u = LOWORD(GetDialogBaseUnits()) / 4;

  const std::u16string s = ListEntryText(pdis->hwndItem, i);
  if (!s.empty()) {
    int x = m_hIcon != nullptr ? 2 * u + 16 : rc.left + 2 * u + 5;
    // ETO_OPAQUE fills the whole item rectangle again, so the icon and the marker must be drawn
    // after the text or they would be wiped out.
    ExtTextOutW(hdc, x, rc.top, ETO_CLIPPED | ETO_OPAQUE, &rc, s.c_str(), UINT(s.size()), nullptr);
  }
  const int height = rc.bottom - rc.top;
  if (!fEnabled && m_hIcon != nullptr) DrawIconEx(hdc, rc.left, rc.top, m_hIcon, height, height, 0, nullptr, DI_NORMAL);
  // The icon belongs to greyed items and the marker to enabled ones, so the two never share the
  // space on the left.
  if (fEnabled && fMarked) {
    RECT clip{rc.left, rc.top, rc.left + 2 * u + 11, rc.bottom};
    const char16_t marker[] = u" \u00BB";
    ExtTextOutW(hdc, rc.left, rc.top, ETO_CLIPPED, &clip, marker, 2, nullptr);
  }
  // The DC belongs to the caller, so it gets its own colours back.
  SetTextColor(hdc, oldText);
  SetBkColor(hdc, oldBack);
  DeleteObject(hBrush);
}

// ---- the button

CCVButton::~CCVButton() { m_hwnd = nullptr; }

// Without a window the result is 0, which the methods below pass on as a null handle, an unchecked
// state or no effect.
LRESULT CCVButton::Send(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_hwnd == nullptr) return 0;
  return SendMessageW(m_hwnd, uMsg, wParam, lParam);
}

LONG_PTR CCVButton::ISubclass(HWND hwnd, WNDPROC pfnNew) { return Subclass(&m_hwnd, hwnd, pfnNew, &g_pfnButtonClassProc); }
LONG_PTR CCVButton::IUnsubclass() { return Unsubclass(&m_hwnd, g_pfnButtonClassProc); }
HBITMAP CCVButton::HGetBitmap() { return reinterpret_cast<HBITMAP>(Send(BM_GETIMAGE, IMAGE_BITMAP, 0)); }
UINT CCVButton::IGetButtonStyle() {
  if (m_hwnd == nullptr) return 0;
  static const UINT kStyles[] = {BS_DEFPUSHBUTTON, BS_CHECKBOX, BS_AUTOCHECKBOX, BS_RADIOBUTTON, BS_3STATE,
                                 BS_AUTO3STATE,    BS_GROUPBOX, BS_USERBUTTON,   BS_AUTORADIOBUTTON, BS_OWNERDRAW,
                                 BS_LEFTTEXT,      BS_ICON,     BS_BITMAP,       BS_LEFT,         BS_RIGHT,
                                 BS_CENTER,        BS_TOP,      BS_BOTTOM,       BS_VCENTER,      BS_PUSHLIKE,
                                 BS_MULTILINE,     BS_NOTIFY,   BS_FLAT};
  const UINT style = UINT(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
  UINT out = 0;
  for (UINT s : kStyles)
    if ((s & style) != 0) out |= s;
  return out;
}
int CCVButton::IGetCheck() { return int(Send(BM_GETCHECK, 0, 0)); }
HICON CCVButton::HGetIcon() { return reinterpret_cast<HICON>(Send(BM_GETIMAGE, IMAGE_ICON, 0)); }
UINT CCVButton::IGetState() { return UINT(Send(BM_GETSTATE, 0, 0)); }
// Passes back the image that was on the button before. Nothing here deletes either bitmap, so both
// remain the caller's concern.
HBITMAP CCVButton::HSetBitmap(HBITMAP hBitmap) {
  return reinterpret_cast<HBITMAP>(Send(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}
void CCVButton::VSetButtonStyle(UINT uStyle, BOOL fRedraw) { Send(BM_SETSTYLE, uStyle, MAKELPARAM(fRedraw, 0)); }
void CCVButton::VSetCheck(int iState) { Send(BM_SETCHECK, WPARAM(iState), 0); }
HICON CCVButton::HSetIcon(HICON hIcon) {
  return reinterpret_cast<HICON>(Send(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
}
void CCVButton::VSetState(BOOL fState) { Send(BM_SETSTATE, WPARAM(fState), 0); }
// The owner is the button's parent, so the box is modal to the dialog and not to the button.
// Without a window the box still appears, with no owner. The caption comes first here, while
// MessageBoxW wants the text first.
int CCVButton::IMessageBox(LPCWSTR pszCaption, LPCWSTR pszText, UINT uType) {
  return MessageBoxW(m_hwnd != nullptr ? GetParent(m_hwnd) : nullptr, pszText, pszCaption, uType);
}

// ---- the bitmap button

CCVBitmapButton::~CCVBitmapButton() {
  if (m_hNormal != nullptr) DeleteObject(m_hNormal);
  if (m_hSelected != nullptr) DeleteObject(m_hSelected);
  m_hNormal = m_hSelected = nullptr;
}

// TRUE only if both bitmaps were loaded. If one fails, its handle is null while the other stays
// held, to be freed by the next call or the destructor.
BOOL CCVBitmapButton::BLoadBitmaps(HINSTANCE hModule, LPCWSTR pszNormal, LPCWSTR pszSelected) {
  // a page opened again loads them again: the earlier pair goes
  if (m_hNormal != nullptr) DeleteObject(m_hNormal);
  if (m_hSelected != nullptr) DeleteObject(m_hSelected);
  m_hNormal = LoadBitmapW(hModule, pszNormal);
  m_hSelected = LoadBitmapW(hModule, pszSelected);
  return m_hNormal != nullptr && m_hSelected != nullptr;
}

void CCVBitmapButton::VDrawItem(const DRAWITEMSTRUCT* pdis) {
  if (pdis == nullptr) return;
  // The pressed state picks the second bitmap. If that one is null, only the button face is
  // painted.
  HBITMAP hBitmap = (pdis->itemState & ODS_SELECTED) != 0 ? m_hSelected : m_hNormal;
  HDC hMem = CreateCompatibleDC(pdis->hDC);
  if (hMem == nullptr) return;
  HGDIOBJ hOld = hBitmap != nullptr ? SelectObject(hMem, hBitmap) : nullptr;
  BITMAP bm{};
  if (hBitmap != nullptr) GetObjectW(hBitmap, sizeof bm, &bm);
  const RECT& rc = pdis->rcItem;
  HBRUSH hFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HGDIOBJ hOldBrush = SelectObject(pdis->hDC, hFace);
  // The face colour goes down first because the transparent copy below leaves out the pixels
  // coloured RGB(128, 128, 0), and the face has to show through there. The copy also stretches the
  // bitmap to the item's rectangle.
  PatBlt(pdis->hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
  // The brush must be out of the DC before it can be deleted.
  SelectObject(pdis->hDC, hOldBrush);
  DeleteObject(hFace);
  if (hBitmap != nullptr)
    TransparentBlt(pdis->hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hMem, 0, 0, bm.bmWidth,
                   bm.bmHeight, RGB(128, 128, 0));
  // Releases the bitmap from the memory DC. It belongs to the button and is used for the next
  // paint, so it has to outlive the DC.
  if (hOld != nullptr) SelectObject(hMem, hOld);
  DeleteDC(hMem);
}
