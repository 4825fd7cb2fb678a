// The combo box class: simple, drop-down (with an edit field) and
// drop-down list. The entries live in the combo's list window (the
// "ComboLBox" list, which exists while the list is closed, so that
// GetComboBoxInfo can name it). CB_SETCURSEL and CB_SELECTSTRING send
// nothing; a user's pick sends CBN_SELCHANGE, and closing the list
// CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP.
#include <algorithm>

#include "platform/base/error.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// The children are told apart by window handle in WM_COMMAND, not by these ids. The list gets its
// id only in a simple combo box, where it is a child; a popup's menu argument is not a child id.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

// State of one combo box, made in WM_NCCREATE and fetched by window handle. The two child windows
// follow in WM_CREATE, so both are null before that, and a drop-down list never gets an edit: a
// null edit is the sign that the combo paints the field itself. The selected index is not kept
// here but asked of the list each time, which leaves only one copy to hold right.
struct Combo : State {
  HWND list = nullptr;
  HWND edit = nullptr;
  bool dropped = false;
  // Stands for the combo and its children together: it stays true while the focus moves between
  // the combo, its edit and its list, so such moves send no CBN_KILLFOCUS.
  bool focus = false;
  int fieldHeight = 0;  // the selection field's item height
  int listHeight = 0;   // the dropped list's height (from the creation height)
  // A lower bound, not the final width: the larger of this and the combo's own width is used, so 0
  // means "as wide as the combo".
  int droppedWidth = 0;
  bool extendedUI = false;
  // False while the code itself changes the edit's text. The edit's EN_CHANGE and EN_UPDATE are
  // then not passed to the owner as CBN_EDITCHANGE and CBN_EDITUPDATE, which speak of the user's
  // typing.
  bool editNotify = true;
  // The selection at the moment the list opened, which Close puts back on a cancel; -1 when there
  // was none.
  int selAtDrop = -1;
  // True only around the Drop call of a mouse press, so it is seen by whatever paints or asks for
  // the combo's info during that call.
  bool pressed = false;
  // The scroll bar bits taken out of the combo's own style in WM_NCCREATE and given to the list in
  // WM_CREATE.
  DWORD listScroll = 0;
};

// The kind is a two-bit number and not a set of flags: CBS_DROPDOWNLIST (3) contains the bits of
// the other two (1 and 2). Compare it with ==, never with &.
DWORD Kind(HWND h) { return Style(h) & 3; }  // CBS_SIMPLE, CBS_DROPDOWN, CBS_DROPDOWNLIST

bool OwnerDrawn(HWND h) { return (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn combo box without CBS_HASSTRINGS keeps the application's own values as entries,
// so there is no text to fetch. Callers ask this before they use EntryText for the field.
bool HasStringsC(HWND h) { return !OwnerDrawn(h) || (Style(h) & CBS_HASSTRINGS); }

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// The selection field's height: the item height plus the frame.
int FieldWindowHeight(const Combo* c) { return c->fieldHeight + 6; }

// Client coordinates counted from the leading edge; painting turns them with AsDrawn. With a
// client area of 100 by 24 and a scroll bar width of 17 the result is 81, 2, 98, 22.
RECT ButtonRect(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  // A simple combo box has no arrow. The empty rectangle at the right edge contains no point, yet
  // its left side still serves ItemRectC as the limit of the field.
  if (Kind(h) == CBS_SIMPLE) return RECT{r.right, 0, r.right, 0};
  return RECT{r.right - 2 - ButtonWidth(), 2, r.right - 2, r.bottom - 2};
}

// The field inside a 3 pixel frame, ending one pixel before the button. With the button at 81 and
// a field height of 18 in a client height of 24 this gives 3, 3, 80, 21. The minimum keeps the
// field inside a window that is shorter than FieldWindowHeight.
RECT ItemRectC(HWND h, const Combo* c) {
  RECT r;
  GetClientRect(h, &r);
  RECT b = ButtonRect(h);
  return RECT{3, 3, b.left - 1, std::min<LONG>(r.bottom - 3, 3 + c->fieldHeight)};
}

// Without a list the answer is -1, the same value as LB_ERR, so callers need one test for "nothing
// selected".
int CurSel(const Combo* c) { return c->list ? (int)SendMessageW(c->list, LB_GETCURSEL, 0, 0) : -1; }

// The list must exist. The length is asked first, the buffer has one more character for the
// terminator that LB_GETTEXT writes, and the string is then cut back to its real length. A
// negative length, as for a bad index, gives an empty string.
std::u16string EntryText(const Combo* c, int i) {
  int n = (int)SendMessageW(c->list, LB_GETTEXTLEN, i, 0);
  if (n < 0) return {};
  std::u16string s(n + 1, u'\0');
  SendMessageW(c->list, LB_GETTEXT, i, (LPARAM)s.data());
  s.resize(n);
  return s;
}

// The edit field (or the field's stored text) follows the selection.
void SyncField(HWND h, Combo* c) {
  int i = CurSel(c);
  if (c->edit) {
    // Entries without strings say nothing about the edit's text, so what it holds is left alone.
    if (!HasStringsC(h)) return;
    c->editNotify = false;
    // The temporary string lives until the whole call has ended, so its pointer stays valid for
    // the edit. Splitting this into a stored pointer and a later call would leave the pointer
    // dangling.
    SetWindowTextW(c->edit, i >= 0 ? EntryText(c, i).c_str() : u"");
    c->editNotify = true;
    SendMessageW(c->edit, EM_SETSEL, 0, -1);
  } else {
    // The text goes straight to the default procedure. Sent to the combo as WM_SETTEXT it would
    // look up the entry, select it and come back here without end.
    DefWindowProcW(h, WM_SETTEXT, 0, (LPARAM)(i >= 0 && HasStringsC(h) ? EntryText(c, i).c_str() : u""));
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Opens the list under the field. It does nothing when the list is open already, for a simple
// combo box, whose list always shows, or when there is no list.
void Drop(HWND h, Combo* c) {
  if (c->dropped || Kind(h) == CBS_SIMPLE || !c->list) return;
  // Sent before anything is measured, since owners often fill the list in answer to CBN_DROPDOWN;
  // the count below must include those entries.
  Command(h, CBN_DROPDOWN);
  // The owner's handler may have destroyed the combo box, and c must not be touched after that.
  if (!IsWindow(h)) return;
  RECT wr;
  GetWindowRect(h, &wr);
  int width = std::max<int>(c->droppedWidth, wr.right - wr.left);
  int count = (int)SendMessageW(c->list, LB_GETCOUNT, 0, 0);
  int item = (int)SendMessageW(c->list, LB_GETITEMHEIGHT, 0, 0);
  // The wanted height is all rows plus 2 for the border, and an empty list counts as one row. Five
  // rows of 16 want 82; with a listHeight of 60 the list opens 60 high, and with 200 it opens 82
  // high. The next line never lets it fall below one row, here 18.
  int want = std::max(1, count) * std::max(1, item) + 2;
  int height = std::max(item + 2, std::min(c->listHeight, want));
  c->dropped = true;
  c->selAtDrop = CurSel(c);
  // The list is a popup, so these are screen coordinates. SWP_NOACTIVATE leaves activation, and
  // with it the keyboard, where it was.
  SetWindowPos(c->list, HWND_TOP, wr.left, wr.bottom, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(h, nullptr, TRUE);
}

// Closes the list, keeping the current selection when ok is true and restoring the one from before
// the drop when it is false. The owner hears of the outcome before the list is hidden and of
// CBN_CLOSEUP after.
void Close(HWND h, Combo* c, bool ok) {
  if (!c->dropped) return;
  // Cleared before any message goes out, so that a nested Close, for example from the owner's
  // handler, returns at once and does not notify twice.
  c->dropped = false;
  // The field is synced only if the selection really moved. A cancel with an unchanged selection
  // thus keeps what the user has typed into the edit.
  if (!ok && CurSel(c) != c->selAtDrop) {
    SendMessageW(c->list, LB_SETCURSEL, (WPARAM)c->selAtDrop, 0);
    SyncField(h, c);
  }
  Command(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(h)) return;
  ShowWindow(c->list, SW_HIDE);
  Command(h, CBN_CLOSEUP);
  InvalidateRect(h, nullptr, TRUE);
}

// The field and the arrow button are kept from the leading edge, as the
// mouse and the list's owner count them; drawn, they change sides in a
// mirrored combo box (the arrow at the left, the text read from the right).
void DrawField(HWND h, HDC dc, Combo* c) {
  RECT ir = AsDrawn(h, ItemRectC(h, c));
  int i = CurSel(c);
  // The highlight is for a closed combo without an edit: an edit shows the focus itself, and while
  // the list is open the field is drawn plain.
  bool focusField = c->focus && !c->dropped && !c->edit;
  if (OwnerDrawn(h)) {
    // The owner draws the field from its leading edge, on a DC laid out
    // as the combo box reads.
    const LayoutAsRead layout(h, dc);
    // Taken again without AsDrawn, because the DC's layout now does the mirroring and turning the
    // rectangle as well would undo it.
    ir = ItemRectC(h, c);
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_COMBOBOX;
    di.CtlID = (UINT)Id(h);
    // With no selection this becomes (UINT)-1 and itemData is 0, so an owner must check the id
    // before it looks up an entry.
    di.itemID = (UINT)i;
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = ODS_COMBOBOXEDIT | (focusField ? ODS_SELECTED | ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = ir;
    di.itemData = i >= 0 ? (ULONG_PTR)SendMessageW(c->list, LB_GETITEMDATA, i, 0) : 0;
    SendMessageW(NotifyTarget(h), WM_DRAWITEM, di.CtlID, (LPARAM)&di);
    return;
  }
  if (focusField) {
    Fill(dc, ir, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  if (i >= 0) {
    std::u16string t = EntryText(c, i);
    RECT tr = ir;
    // The 2 pixel gap belongs on the side where the text starts, which is the right in a mirrored
    // combo box.
    if (IsMirrored(h)) tr.right -= 2;
    else tr.left += 2;
    DrawTextW(dc, t.c_str(), (int)t.size(), &tr, FromLeadingEdge(h, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX));
  }
  if (focusField) DrawFocusRect(dc, &ir);
}

void PaintComboBox(HWND h, HDC dc) {
  Combo* c = Of<Combo>(h);
  if (!c) return;
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH bg = Prepare(h, dc, c, c->edit ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
  // The edit and the list of a simple combo box are child windows that paint themselves; only the
  // ground around them is left to fill.
  if (Kind(h) == CBS_SIMPLE) {
    Fill(dc, rc, COLOR_3DFACE);
    return;
  }
  RECT field{rc.left, rc.top, rc.right, std::min<LONG>(rc.bottom, FieldWindowHeight(c))};
  if (bg) FillRect(dc, &field, bg);
  // Painted over the brush from Prepare, so a disabled field is grey whatever colour the owner
  // chose. The edge and the entry have to come after these fills.
  if (!IsWindowEnabled(h)) Fill(dc, field, COLOR_3DFACE);
  RECT e = field;
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  if (!c->edit) DrawField(h, dc, c);
  ArrowButton(dc, AsDrawn(h, ButtonRect(h)), 1, c->pressed, Enabled(h));
}

// List results can be returned unchanged because CB_ERR and CB_ERRSPACE have the same values as
// LB_ERR and LB_ERRSPACE. CB_ERR also answers messages that arrive before the list is made or
// after WM_DESTROY has cleared it.
LRESULT ForwardToList(Combo* c, UINT msg, WPARAM wp, LPARAM lp) {
  return c->list ? SendMessageW(c->list, msg, wp, lp) : CB_ERR;
}

// Field, list and owner meet here. CB_ messages become LB_ messages to the list, input opens,
// closes or moves the list, and the children's WM_COMMAND codes come back to be turned into CBN_
// codes for the owner. Calls that notify the owner may end with the window destroyed, hence the
// IsWindow tests before c is used again.
LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Combo* c = Of<Combo>(h);
  if (!c && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = (CREATESTRUCTW*)lp;
      c = new Combo;
      c->listHeight = std::max(0, cs->cy);
      Attach(h, c);
      c->fieldHeight = LineHeight(h, c) + 2;
      // the scroll bars the template asks for belong to the list
      if (auto w = Peek(h)) {
        {
          // The lock covers only the style change and is released before ResizeSurface, which
          // needs the new style without the scroll bars.
          std::lock_guard<std::recursive_mutex> lock(Lock());
          c->listScroll = w->style & (WS_VSCROLL | WS_HSCROLL);
          w->style &= ~(WS_VSCROLL | WS_HSCROLL);
        }
        ResizeSurface(h);
      }
      // the combo shows its own text: no text of the template
      return TRUE;
    }
    case WM_CREATE: {
      auto* cs = (CREATESTRUCTW*)lp;
      DWORD style = (DWORD)cs->style;
      HINSTANCE inst = cs->hInstance;
      if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        MEASUREITEMSTRUCT mi{};
        mi.CtlType = ODT_COMBOBOX;
        mi.CtlID = (UINT)Id(h);
        // An itemID of -1 asks for the height of the selection field. The height is filled in
        // beforehand, so an owner that does not answer keeps the default, and an answer of 0 is
        // raised to 1.
        mi.itemID = (UINT)-1;
        mi.itemWidth = (UINT)std::max(0, cs->cx);
        mi.itemHeight = (UINT)c->fieldHeight;
        SendMessageW(NotifyTarget(h), WM_MEASUREITEM, mi.CtlID, (LPARAM)&mi);
        c->fieldHeight = (int)std::max<UINT>(1, mi.itemHeight);
      }
      // LBS_NOTIFY is essential: without it the list would not report LBN_SELCHANGE, on which the
      // WM_COMMAND case relies. The other list styles are copied one by one because the CBS_ and
      // LBS_ bits differ.
      DWORD lbs = LBS_NOTIFY | WS_BORDER | c->listScroll;
      if (style & CBS_SORT) lbs |= LBS_SORT;
      if (style & CBS_HASSTRINGS) lbs |= LBS_HASSTRINGS;
      if (style & CBS_OWNERDRAWFIXED) lbs |= LBS_OWNERDRAWFIXED;
      if (style & CBS_OWNERDRAWVARIABLE) lbs |= LBS_OWNERDRAWVARIABLE;
      if (style & CBS_DISABLENOSCROLL) lbs |= LBS_DISABLENOSCROLL;
      DWORD kind = style & 3;
      int fieldH = FieldWindowHeight(c);
      if (kind == CBS_SIMPLE) {
        c->list = CreateWindowExW(0, kComboListClass, u"", lbs | WS_CHILD | WS_VISIBLE, 0, fieldH, cs->cx,
                                  std::max(0, cs->cy - fieldH), h, (HMENU)(INT_PTR)kListId, inst, h);
      } else {
        // (the drop-down reads as its combo box does)
        c->list = CreateWindowExW(WS_EX_TOOLWINDOW | (IsMirrored(h) ? WS_EX_LAYOUTRTL : 0), kComboListClass, u"",
                                  lbs | WS_POPUP, 0, 0, cs->cx,
                                  std::max(0, cs->cy - fieldH), h, nullptr, inst, h);
        // For these kinds the creation height covers field and open list together. A height of 200
        // with a field window of 24 leaves 176 for the list.
        c->listHeight = std::max(0, cs->cy - fieldH);
      }
      if (kind != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
        if (style & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE) es |= ES_LOWERCASE;
        // Ends the edit where ItemRectC ends the field: with a width of 100 and a 17 pixel button
        // that is 80, so the edit, starting at 3, is 77 wide.
        int right = kind == CBS_SIMPLE ? cs->cx : cs->cx - 2 - ButtonWidth() - 1;
        c->edit = CreateWindowExW(0, WC_EDITW, u"", es, 3, 3, std::max(0, right - 3), c->fieldHeight, h,
                                  (HMENU)(INT_PTR)kEditId, inst, nullptr);
      }
      // the window is the selection field; the list hangs below it
      if (kind != CBS_SIMPLE)
        SetWindowPos(h, nullptr, 0, 0, cs->cx, fieldH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      // A result of -1 makes the creation of the combo box fail.
      return (c->list) ? 0 : -1;
    }
    case WM_DESTROY:
      // The list of a simple combo box is a child and goes with its parent; the popup list is
      // destroyed here. The pointer is cleared for both, so later messages find no list.
      if (c->list && IsWindow(c->list) && Kind(h) != CBS_SIMPLE) DestroyWindow(c->list);
      c->list = nullptr;
      return 0;
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_GETDLGCODE: {
      UINT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      auto* m = (MSG*)lp;
      // While the list is open, Enter and Escape must close it and not press the dialog's default
      // or cancel button. lp may be null when the dialog asks in general and not about one
      // message.
      if (c->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_SETFONT:
      c->font = (HFONT)wp;
      if (c->edit) SendMessageW(c->edit, WM_SETFONT, wp, lp);
      if (c->list) SendMessageW(c->list, WM_SETFONT, wp, lp);
      // Owner-drawn combo boxes keep the height their owner gave in WM_MEASUREITEM.
      if (!OwnerDrawn(h)) {
        c->fieldHeight = LineHeight(h, c) + 2;
        RECT r;
        GetClientRect(h, &r);
        if (Kind(h) != CBS_SIMPLE)
          SetWindowPos(h, nullptr, 0, 0, r.right, FieldWindowHeight(c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (c->edit) {
          RECT er;
          GetWindowRect(c->edit, &er);
          SetWindowPos(c->edit, nullptr, 0, 0, er.right - er.left, c->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)c->font;
    case WM_SETTEXT:
      if (c->edit) return SendMessageW(c->edit, WM_SETTEXT, wp, lp);
      {
        // a drop-down list shows the entry that matches the text
        int i = lp ? (int)SendMessageW(c->list, LB_FINDSTRINGEXACT, (WPARAM)-1, lp) : -1;
        // Text that matches no entry leaves the selection and the field as they were.
        if (i < 0) return CB_ERR;
        SendMessageW(c->list, LB_SETCURSEL, i, 0);
        SyncField(h, c);
        return TRUE;
      }
    case WM_GETTEXT:
      if (c->edit) return SendMessageW(c->edit, WM_GETTEXT, wp, lp);
      {
        // wp counts the terminator too; a 0 would wrap around in wp - 1. With wp = 4 the entry
        // "Hello" is returned as "Hel" with a result of 3.
        if (!wp || !lp) return 0;
        int i = CurSel(c);
        std::u16string t = i >= 0 && HasStringsC(h) ? EntryText(c, i) : std::u16string();
        size_t n = std::min<size_t>(t.size(), wp - 1);
        std::copy_n(t.data(), n, (WCHAR*)lp);
        ((WCHAR*)lp)[n] = 0;
        return (LRESULT)n;
      }
    case WM_GETTEXTLENGTH:
      if (c->edit) return SendMessageW(c->edit, WM_GETTEXTLENGTH, 0, 0);
      {
        int i = CurSel(c);
        return i >= 0 && HasStringsC(h) ? (LRESULT)EntryText(c, i).size() : 0;
      }
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, (BOOL)wp);
      // An open list cannot stay up for a disabled combo box; closing it counts as a cancel.
      if (!wp) Close(h, c, false);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_STYLECHANGED: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, PaintComboBox);
    case WM_SETFOCUS:
      if (c->edit) {
        SetFocus(c->edit);  // the edit reports EN_SETFOCUS, which becomes CBN_SETFOCUS
        return 0;
      }
      c->focus = true;
      InvalidateRect(h, nullptr, TRUE);
      Command(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      HWND to = (HWND)wp;
      // Focus going to the combo's own edit or list has not left the combo box, so nothing is
      // closed or reported.
      if (to && (to == c->edit || to == c->list)) return 0;
      c->focus = false;
      Close(h, c, false);
      if (!IsWindow(h)) return 0;
      InvalidateRect(h, nullptr, TRUE);
      Command(h, CBN_KILLFOCUS);
      return 0;
    }
    case WM_COMMAND: {
      HWND from = (HWND)lp;
      WORD code = HIWORD(wp);
      if (from && from == c->edit) {
        switch (code) {
          case EN_CHANGE:
            if (c->editNotify) Command(h, CBN_EDITCHANGE);
            break;
          case EN_UPDATE:
            if (c->editNotify) Command(h, CBN_EDITUPDATE);
            break;
          case EN_SETFOCUS:
            // Coming back from the list or the combo itself finds the flag still set and sends no
            // second CBN_SETFOCUS.
            if (!c->focus) {
              c->focus = true;
              Command(h, CBN_SETFOCUS);
            }
            break;
          case EN_KILLFOCUS: {
            // EN_KILLFOCUS does not say who gets the focus, so it is asked for here.
            HWND f = GetFocus();
            if (f == h || f == c->list) break;
            c->focus = false;
            Close(h, c, false);
            if (IsWindow(h)) Command(h, CBN_KILLFOCUS);
            break;
          }
          default: break;
        }
        return 0;
      }
      if (from && from == c->list) {
        if (code == LBN_SELCHANGE) {
          // The field is synced first, so an owner that reads the text in its CBN_SELCHANGE
          // handler gets the new entry.
          SyncField(h, c);
          Command(h, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
          Command(h, CBN_DBLCLK);
        } else if (code == kComboListDone) {
          Close(h, c, true);
        }
        return 0;
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      HWND target = c->edit ? c->edit : h;
      if (GetFocus() != target) SetFocus(target);
      if (!IsWindow(h)) return 0;
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT b = ButtonRect(h);
      if (Kind(h) == CBS_SIMPLE) return 0;
      // A drop-down list opens from a click anywhere in the field, a drop-down with an edit only
      // from the arrow.
      if (Kind(h) == CBS_DROPDOWNLIST || PtInRect(&b, p)) {
        if (c->dropped) {
          Close(h, c, true);
        } else {
          c->pressed = true;
          Drop(h, c);
          c->pressed = false;
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      bool alt = msg == WM_SYSKEYDOWN;
      // F4 and Alt with Up or Down toggle the list, and closing it this way accepts the selection.
      // Alt combinations arrive as WM_SYSKEYDOWN.
      if (wp == VK_F4 || (alt && (wp == VK_DOWN || wp == VK_UP))) {
        if (c->dropped) Close(h, c, true);
        else Drop(h, c);
        return 0;
      }
      if (c->dropped && (wp == VK_RETURN || wp == VK_ESCAPE)) {
        Close(h, c, wp == VK_RETURN);
        return 0;
      }
      if (wp == VK_UP || wp == VK_DOWN || wp == VK_HOME || wp == VK_END || wp == VK_PRIOR || wp == VK_NEXT) {
        // With the extended interface Down opens a closed list; without it the key moves the
        // selection while the list stays closed.
        if (c->extendedUI && !c->dropped && wp == VK_DOWN) {
          Drop(h, c);
          return 0;
        }
        // the list moves the selection and reports LBN_SELCHANGE
        SendMessageW(c->list, WM_KEYDOWN, wp, lp);
        return 0;
      }
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_CHAR:
      if (!c->edit && wp >= 0x20) SendMessageW(c->list, WM_CHAR, wp, lp);
      return 0;
    case CB_ADDSTRING: return ForwardToList(c, LB_ADDSTRING, wp, lp);
    case CB_INSERTSTRING: return ForwardToList(c, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: {
      // Asked before the deletion, after which the index may belong to another entry. Deleting any
      // other entry leaves the field's text valid, so only this case needs a sync.
      bool wasSel = CurSel(c) == (int)wp;
      LRESULT r = ForwardToList(c, LB_DELETESTRING, wp, lp);
      if (wasSel && r >= 0) SyncField(h, c);
      return r;
    }
    case CB_RESETCONTENT:
      ForwardToList(c, LB_RESETCONTENT, 0, 0);
      if (c->edit) {
        c->editNotify = false;
        SetWindowTextW(c->edit, u"");
        c->editNotify = true;
      } else {
        DefWindowProcW(h, WM_SETTEXT, 0, (LPARAM)u"");
      }
      InvalidateRect(h, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT: return ForwardToList(c, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return ForwardToList(c, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
      LRESULT r = ForwardToList(c, LB_SETCURSEL, wp, 0);
      // Done whatever the result: LB_SETCURSEL with -1 clears the selection but returns LB_ERR,
      // and the field must be emptied then too.
      SyncField(h, c);
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT r = ForwardToList(c, LB_SELECTSTRING, wp, lp);
      if (r >= 0) SyncField(h, c);
      return r;
    }
    case CB_GETLBTEXT: return ForwardToList(c, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return ForwardToList(c, LB_GETTEXTLEN, wp, lp);
    case CB_FINDSTRING: return ForwardToList(c, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT: return ForwardToList(c, LB_FINDSTRINGEXACT, wp, lp);
    case CB_GETITEMDATA: return ForwardToList(c, LB_GETITEMDATA, wp, lp);
    case CB_SETITEMDATA: return ForwardToList(c, LB_SETITEMDATA, wp, lp);
    case CB_GETTOPINDEX: return ForwardToList(c, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX: return ForwardToList(c, LB_SETTOPINDEX, wp, 0);
    case CB_GETHORIZONTALEXTENT: return ForwardToList(c, LB_GETHORIZONTALEXTENT, 0, 0);
    case CB_SETHORIZONTALEXTENT: return ForwardToList(c, LB_SETHORIZONTALEXTENT, wp, 0);
    case CB_GETLOCALE: return ForwardToList(c, LB_GETLOCALE, 0, 0);
    case CB_SETLOCALE: return ForwardToList(c, LB_SETLOCALE, wp, 0);
    case CB_GETITEMHEIGHT:
      // An index of -1 stands for the selection field, any other for the rows of the list.
      if ((int)wp == -1) return c->fieldHeight;
      return ForwardToList(c, LB_GETITEMHEIGHT, wp, 0);
    case CB_SETITEMHEIGHT:
      if ((int)wp == -1) {
        int v = LOWORD(lp);
        if (v <= 0 || v > 255) return CB_ERR;
        c->fieldHeight = v;
        RECT r;
        GetClientRect(h, &r);
        if (Kind(h) != CBS_SIMPLE)
          SetWindowPos(h, nullptr, 0, 0, r.right, FieldWindowHeight(c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      return ForwardToList(c, LB_SETITEMHEIGHT, wp, lp);
    case CB_LIMITTEXT:
      if (!c->edit) return TRUE;
      SendMessageW(c->edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!c->edit) return CB_ERR;
      return SendMessageW(c->edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL:
      if (!c->edit) return CB_ERR;
      // The casts through SHORT keep the sign: 0xFFFF becomes -1, which EM_SETSEL treats
      // specially, and not position 65535.
      SendMessageW(c->edit, EM_SETSEL, (WPARAM)(SHORT)LOWORD(lp), (LPARAM)(SHORT)HIWORD(lp));
      return TRUE;
    // Hiding the list by message is a cancel, so the selection from before the drop comes back.
    case CB_SHOWDROPDOWN:
      if (wp) Drop(h, c);
      else Close(h, c, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped ? TRUE : FALSE;
    // Field and list as one screen rectangle. It uses the full listHeight, while Drop may open a
    // shorter list when there are few entries.
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return CB_ERR;
      RECT wr;
      GetWindowRect(h, &wr);
      int width = std::max<int>(c->droppedWidth, wr.right - wr.left);
      *(RECT*)lp = RECT{wr.left, wr.top, wr.left + width, wr.bottom + c->listHeight};
      return TRUE;
    }
    case CB_SETDROPPEDWIDTH: {
      int v = (int)(INT_PTR)wp;
      if (v < 0) return CB_ERR;
      c->droppedWidth = v;
      RECT wr;
      GetWindowRect(h, &wr);
      // Returns the width in effect, not the one stored: asking for 50 on a combo 100 wide stores
      // 50 and returns 100.
      return std::max<int>(v, wr.right - wr.left);
    }
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(h, &wr);
      return std::max<int>(c->droppedWidth, wr.right - wr.left);
    }
    case CB_SETEXTENDEDUI: c->extendedUI = wp != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return c->extendedUI;
    case CB_GETCOMBOBOXINFO: {
      auto* info = (COMBOBOXINFO*)lp;
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      info->rcItem = ItemRectC(h, c);
      info->rcButton = ButtonRect(h);
      info->stateButton = Kind(h) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE : (c->pressed ? STATE_SYSTEM_PRESSED : 0);
      info->hwndCombo = h;
      info->hwndItem = c->edit ? c->edit : h;
      info->hwndList = c->list;
      return TRUE;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterComboBox() { Register(WC_COMBOBOXW, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl

// The arguments are checked here so that the last error can be set; the window procedure checks
// the size again, as the message can also be sent directly. A window that does not answer the
// message gives FALSE.
extern "C" BOOL WINAPI GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  if (!info || info->cbSize != sizeof(COMBOBOXINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(combo)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, (LPARAM)info) ? TRUE : FALSE;
}
