// The edit class, single- and multi-line. WM_SETTEXT replaces the text
// (whatever the limit) and sends EN_UPDATE then EN_CHANGE synchronously, so
// a handler that rewrites the text from there re-enters itself; the limit
// (EM_LIMITTEXT) holds for typing and EM_REPLACESEL only. Focus changes
// send EN_SETFOCUS / EN_KILLFOCUS.
#include <algorithm>

#include "platform/base/wstring.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// Keeps an edit's text, selection, scroll position and one undo step in an Edit attached to the
// window, with EditProc routing messages to it. Typing, deleting and EM_REPLACESEL change the text
// through Replace, while WM_SETTEXT and EM_UNDO set it directly; these paths end in Store, which
// copies the text to the window manager, and then Changed, which notifies the parent. Since a
// handler may rewrite the text or destroy the window, the state isn't used after Changed.
constexpr int kDefaultLimit = 30000;

// Positions are UTF-16 indexes into text. The anchor may lie on either side of the caret, and the
// two are equal when nothing is selected. A password of 0 means plain display.
struct Edit : State {
  std::u16string text;
  int anchor = 0;  // selection: anchor .. caret
  int caret = 0;
  int limit = kDefaultLimit;
  bool modified = false;
  bool focus = false;
  WCHAR password = 0;
  int scroll = 0;  // first character shown (single line)
  bool canUndo = false;
  std::u16string undo;
  bool tracking = false;
};

bool Multi(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }

int SelMin(const Edit* e) { return std::min(e->anchor, e->caret); }
int SelMax(const Edit* e) { return std::max(e->anchor, e->caret); }

// Goes to DefWindowProcW directly; sending WM_SETTEXT to the window would come back into EditProc
// and loop.
void Store(HWND h, Edit* e) {
  // the window manager keeps the text too (read from other threads)
  DefWindowProcW(h, WM_SETTEXT, 0, (LPARAM)e->text.c_str());
  InvalidateRect(h, nullptr, TRUE);
}

// The parent's EN_UPDATE handler can destroy the edit, so the window is tested before EN_CHANGE.
void Changed(HWND h) {
  Command(h, EN_UPDATE);
  if (IsWindow(h)) Command(h, EN_CHANGE);
}

// The masked string is as long as the text, so caret and selection indexes fit both.
std::u16string Shown(HWND h, const Edit* e) {
  if (e->password && !Multi(h)) return std::u16string(e->text.size(), e->password);
  return e->text;
}

// Replaces the selection; false (and EN_MAXTEXT) when the limit leaves no
// room for any of it.
bool Replace(HWND h, Edit* e, std::u16string with, bool limited, bool undoable) {
  int a = SelMin(e), b = SelMax(e);
  if (limited) {
    // Selected text is about to go and counts as free: limit 10, length 8 and 3 selected leave 10
    // - (8 - 3) = 5. A longer insertion is cut to those 5.
    int room = e->limit - ((int)e->text.size() - (b - a));
    if (room < (int)with.size()) {
      if (room <= 0 && !with.empty()) {
        Command(h, EN_MAXTEXT);
        return false;
      }
      with.resize(std::max(room, 0));
      Command(h, EN_MAXTEXT);
      if (!IsWindow(h)) return false;
    }
  }
  if (undoable) {
    e->undo = e->text;
    e->canUndo = true;
  }
  e->text.replace(a, b - a, with);
  // Caret and modified flag are brought up to date before the notifications go out, because a
  // handler may read or replace the text at once.
  e->anchor = e->caret = a + (int)with.size();
  e->modified = true;
  Store(h, e);
  Changed(h);
  return true;
}

// Positions out of range are clamped, not rejected. The scroll position isn't touched here;
// PaintEdit brings the caret into view.
void Select(HWND h, Edit* e, int anchor, int caret) {
  int n = (int)e->text.size();
  e->anchor = std::clamp(anchor, 0, n);
  e->caret = std::clamp(caret, 0, n);
  InvalidateRect(h, nullptr, TRUE);
}

// Where a single-line edit's visible text starts, in drawing coordinates:
// after the left margin, or moved over by its alignment (ES_CENTER,
// ES_RIGHT). A mirrored edit reads from its right edge, so there the
// alignments left and right trade places.
int TextStart(HWND h, const RECT& tr, int textWidth) {
  const DWORD style = Style(h);
  const int avail = tr.right - tr.left;
  // Text that doesn't fit starts at the left whatever the alignment. Otherwise, with 100 pixels
  // and text 40 wide, centring starts it 30 in and right alignment 60.
  if (textWidth >= avail) return tr.left;
  if (style & ES_CENTER) return tr.left + (avail - textWidth) / 2;
  const bool right = ((style & ES_RIGHT) != 0) != IsMirrored(h);
  return right ? tr.left + avail - textWidth : tr.left;
}

// The text area of an edit: its client area less a margin of one pixel,
// two at the left.
RECT TextArea(HWND h) {
  RECT tr;
  GetClientRect(h, &tr);
  InflateRect(&tr, -1, 0);
  tr.left += 1;
  return tr;
}

// The character nearest to `x` (mouse coordinates, from the leading edge)
// on a single line.
int CharAt(HWND h, Edit* e, int x) {
  std::u16string shown = Shown(h, e);
  {  // to the text's own coordinates, which start at 2 at its first character
    RECT c;
    GetClientRect(h, &c);
    const RECT tr = TextArea(h);
    const std::u16string vis = shown.substr(std::min<size_t>(e->scroll, shown.size()));
    const int drawn = IsMirrored(h) ? c.right - x : x;
    x = drawn - TextStart(h, tr, TextWidth(h, e, vis)) + 2;
  }
  int best = e->scroll;
  for (int i = e->scroll; i <= (int)shown.size(); ++i) {
    int w = TextWidth(h, e, shown.substr(e->scroll, i - e->scroll)) + 2;
    // The first boundary beyond x ends the search and the nearer side wins: between boundaries at
    // 12 and 20, x = 15 gives the earlier one (3 < 5) and x = 17 the later.
    if (w > x) {
      int prev = TextWidth(h, e, shown.substr(e->scroll, std::max(0, i - 1 - e->scroll))) + 2;
      return (x - prev < w - x) ? std::max(e->scroll, i - 1) : i;
    }
    best = i;
  }
  return best;
}

void PaintEdit(HWND h, HDC dc) {
  Edit* e = Of<Edit>(h);
  if (!e) return;
  DWORD style = Style(h);
  bool readOnly = (style & ES_READONLY) != 0;
  HBRUSH bg = Prepare(h, dc, e, (readOnly || !IsWindowEnabled(h)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  RECT rc;
  GetClientRect(h, &rc);
  if (bg) FillRect(dc, &rc, bg);
  RECT tr = TextArea(h);
  std::u16string shown = Shown(h, e);
  if (Multi(h)) {
    DrawTextW(dc, shown.c_str(), (int)shown.size(), &tr,
              FromLeadingEdge(h, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS));
    return;
  }
  // keep the caret in view
  int avail = tr.right - tr.left;
  // A caret before the view pulls the view back to it; one past the right edge moves the view on
  // by single characters until the stretch up to the caret fits.
  if (e->caret < e->scroll) e->scroll = e->caret;
  while (e->scroll < e->caret && TextWidth(h, e, shown.substr(e->scroll, e->caret - e->scroll)) > avail - 2)
    ++e->scroll;
  std::u16string vis = shown.substr(std::min<size_t>(e->scroll, shown.size()));
  int lh = LineHeight(h, e);
  int top = (style & ES_MULTILINE) ? tr.top : tr.top + std::max(0, (int)((tr.bottom - tr.top - lh) / 2));
  const int x0 = TextStart(h, tr, TextWidth(h, e, vis));
  TextOutW(dc, x0, top, vis.c_str(), (int)vis.size());
  // The selection is made relative to the first character shown and cut there: scroll 5 with 3 to
  // 8 selected gives 0 to 3.
  int a = std::max(SelMin(e), e->scroll) - e->scroll, b = std::max(SelMax(e), e->scroll) - e->scroll;
  if ((e->focus || (style & ES_NOHIDESEL)) && b > a) {
    int xa = x0 + TextWidth(h, e, vis.substr(0, a)), xb = x0 + TextWidth(h, e, vis.substr(0, b));
    RECT sel{xa, top, xb, top + lh};
    Fill(dc, sel, COLOR_HIGHLIGHT);
    COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    std::u16string part = vis.substr(a, b - a);
    TextOutW(dc, xa, top, part.c_str(), (int)part.size());
    SetTextColor(dc, old);
  }
  if (e->focus) {
    int xc = x0 + TextWidth(h, e, vis.substr(0, std::max(0, e->caret - e->scroll)));
    Line(dc, xc, top, xc, top + lh, GetSysColor(COLOR_WINDOWTEXT));
  }
}

bool Typed(HWND h, Edit* e, WCHAR c) {
  DWORD style = Style(h);
  if (style & ES_READONLY) {
    MessageBeep(0);
    return false;
  }
  if (c == VK_BACK) {
    if (SelMin(e) == SelMax(e)) {
      if (e->caret == 0) return false;
      // With nothing selected, the character before the caret is selected, so one call deletes in
      // both cases. Deleting passes no limit, so it works on text that is already too long.
      e->anchor = e->caret - 1;
    }
    return Replace(h, e, u"", false, true);
  }
  if (c == u'\r' || c == u'\n') {
    if (!Multi(h)) return false;
    // A line break is stored as two characters and counts as two against the limit.
    return Replace(h, e, u"\r\n", true, true);
  }
  if (c < 0x20 && c != u'\t') return false;
  if (c == u'\t' && !Multi(h)) return false;
  if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
    MessageBeep(0);
    return false;
  }
  if (style & ES_UPPERCASE) c = cvx::base::ToUpper(c);
  if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = (WCHAR)(c + 32);
  return Replace(h, e, std::u16string(1, c), true, true);
}

void Key(HWND h, Edit* e, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  int n = (int)e->text.size();
  int to = e->caret;
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow key on a selection goes to that end of it instead of moving by
      // one.
      if (!shift && SelMin(e) != SelMax(e)) to = SelMin(e);
      else to = std::max(0, e->caret - 1);
      break;
    case VK_RIGHT:
      if (!shift && SelMin(e) != SelMax(e)) to = SelMax(e);
      else to = std::min(n, e->caret + 1);
      break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n; break;
    case VK_DELETE:
      if (Style(h) & ES_READONLY) return;
      if (SelMin(e) == SelMax(e)) {
        if (e->caret >= n) return;
        e->anchor = e->caret + 1;
      }
      Replace(h, e, u"", false, true);
      return;
    default: return;
  }
  // With Shift the anchor stays and the selection grows or shrinks; without it both ends move
  // together.
  Select(h, e, shift ? e->anchor : to, to);
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Edit* e = Of<Edit>(h);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = (CREATESTRUCTW*)lp;
      e = new Edit;
      if (cs->style & ES_PASSWORD) e->password = u'*';
      // The name can be an ordinal in pointer form, which must not be read as a string. The
      // initial text sends no EN_UPDATE or EN_CHANGE.
      if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e->text = cs->lpszName;
      Attach(h, e);
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_GETDLGCODE: {
      // DLGC_WANTCHARS keeps typed letters from acting as dialog mnemonics, and DLGC_HASSETSEL has
      // the dialog select the text on focus. With ES_WANTRETURN all keys are claimed, so Tab
      // arrives here as well as Enter.
      UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (Multi(h) && (Style(h) & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFONT:
      if (e) e->font = (HFONT)wp;
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)(e ? e->font : nullptr);
    case WM_SETTEXT:
      if (!e) return DefWindowProcW(h, msg, wp, lp);
      e->text = lp ? std::u16string((LPCWSTR)lp) : std::u16string();
      e->anchor = e->caret = 0;
      e->scroll = 0;
      e->modified = false;
      e->canUndo = false;
      Store(h, e);
      Changed(h);
      return TRUE;
    case WM_GETTEXT: {
      if (!e || !wp || !lp) return 0;
      // The count in wp includes the terminator: room for 5 takes 4 characters and a zero, and 4
      // is returned.
      size_t n = std::min<size_t>(e->text.size(), wp - 1);
      std::copy_n(e->text.data(), n, (WCHAR*)lp);
      ((WCHAR*)lp)[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: return e ? (LRESULT)e->text.size() : 0;
    case WM_ENABLE:
    case WM_STYLECHANGED: InvalidateRect(h, nullptr, TRUE); return 0;
    // PaintEdit fills the client area itself, so erasing beforehand would add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, PaintEdit);
    case WM_SETFOCUS:
      if (!e) return 0;
      e->focus = true;
      InvalidateRect(h, nullptr, TRUE);
      Command(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (!e) return 0;
      e->focus = false;
      InvalidateRect(h, nullptr, TRUE);
      Command(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (!e) return 0;
      if (GetFocus() != h) SetFocus(h);
      // SetFocus runs focus handlers, which may have destroyed the window.
      if (!IsWindow(h)) return 0;
      {
        int at = Multi(h) ? (int)e->text.size() : CharAt(h, e, GET_X_LPARAM(lp));
        Select(h, e, (wp & MK_SHIFT) ? e->anchor : at, at);
      }
      // Capture keeps the mouse messages coming when a drag leaves the window.
      SetCapture(h);
      e->tracking = true;
      return 0;
    case WM_MOUSEMOVE:
      if (e && e->tracking && !Multi(h)) Select(h, e, e->anchor, CharAt(h, e, GET_X_LPARAM(lp)));
      return 0;
    case WM_LBUTTONUP:
      if (e && e->tracking) {
        e->tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (e) Select(h, e, 0, (int)e->text.size());
      return 0;
    case WM_CHAR:
      if (e) Typed(h, e, (WCHAR)wp);
      return 0;
    case WM_KEYDOWN:
      if (e) Key(h, e, wp);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_CLEAR:
      if (e && !(Style(h) & ES_READONLY) && SelMin(e) != SelMax(e)) Replace(h, e, u"", false, true);
      return 0;
    case EM_GETSEL: {
      if (!e) return 0;
      if (wp) *(DWORD*)wp = (DWORD)SelMin(e);
      if (lp) *(DWORD*)lp = (DWORD)SelMax(e);
      // The packed result has 16 bits for each position; beyond 65535 the exact values come
      // through the pointers.
      return MAKELONG(SelMin(e), SelMax(e));
    }
    case EM_SETSEL: {
      if (!e) return 0;
      int a = (int)(INT_PTR)wp, c = (int)(INT_PTR)lp;
      int n = (int)e->text.size();
      // A start of -1 drops the selection and leaves the caret in place. A negative end means the
      // end of the text, so 0 and -1 select everything.
      if (a == -1) {
        Select(h, e, e->caret, e->caret);
        return 0;
      }
      if (c < 0 || c > n) c = n;
      if (a < 0 || a > n) a = n;
      Select(h, e, a, c);
      return 0;
    }
    case EM_REPLACESEL:
      if (!e) return 0;
      Replace(h, e, lp ? std::u16string((LPCWSTR)lp) : std::u16string(), true, wp != 0);
      return 0;
    case EM_GETMODIFY: return e && e->modified;
    case EM_SETMODIFY:
      if (e) e->modified = wp != 0;
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit, not for an empty edit. Text that is already longer isn't
      // cut.
      if (e) e->limit = wp ? (int)std::min<WPARAM>(wp, 0x7FFFFFFE) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT: return e ? e->limit : 0;
    case EM_SETPASSWORDCHAR:
      if (!e) return 0;
      e->password = (WCHAR)wp;
      SetWindowLongPtrW(h, GWL_STYLE, wp ? (Style(h) | ES_PASSWORD) : (Style(h) & ~ES_PASSWORD));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR: return e ? e->password : 0;
    case EM_SETREADONLY:
      SetWindowLongPtrW(h, GWL_STYLE, wp ? (Style(h) | ES_READONLY) : (Style(h) & ~ES_READONLY));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case EM_GETLINECOUNT: {
      if (!e) return 0;
      if (!Multi(h)) return 1;
      int lines = 1;
      // Counts stored line breaks, not wrapped rows: "a\r\nb" has 2 lines.
      for (size_t i = 0; i + 1 < e->text.size(); ++i)
        if (e->text[i] == u'\r' && e->text[i + 1] == u'\n') ++lines;
      return lines;
    }
    case EM_GETLINE: {
      if (!e || !lp) return 0;
      // The buffer's first WORD carries its capacity and must be read before the copy overwrites
      // it. No terminator is written, so the caller needs the returned count.
      WORD room = *(WORD*)lp;
      int line = Multi(h) ? (int)wp : 0;
      size_t start = 0;
      for (int i = 0; i < line; ++i) {
        size_t p = e->text.find(u"\r\n", start);
        if (p == std::u16string::npos) return 0;
        start = p + 2;
      }
      size_t end = e->text.find(u"\r\n", start);
      if (end == std::u16string::npos) end = e->text.size();
      size_t n = std::min<size_t>(end - start, room);
      std::copy_n(e->text.data() + start, n, (WCHAR*)lp);
      return (LRESULT)n;
    }
    case EM_CANUNDO: return e && e->canUndo;
    case EM_UNDO:
      if (!e || !e->canUndo) return FALSE;
      // Swapping keeps the text just replaced, so a second undo brings it back.
      std::swap(e->text, e->undo);
      e->anchor = e->caret = (int)e->text.size();
      e->modified = true;
      Store(h, e);
      Changed(h);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      if (e) e->canUndo = false;
      return 0;
    case EM_SCROLLCARET: InvalidateRect(h, nullptr, TRUE); return TRUE;
    case EM_GETRECT:
      if (!lp) return 0;
      GetClientRect(h, (RECT*)lp);
      InflateRect((RECT*)lp, -1, 0);
      return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Without CS_DBLCLKS the double click that selects all the text wouldn't arrive as
// WM_LBUTTONDBLCLK.
void RegisterEdit() { Register(WC_EDITW, EditProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS, IDC_IBEAM); }

}  // namespace cvx::user::ctl
