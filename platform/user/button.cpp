// The button class: push and default push buttons, check boxes (two and
// three states, automatic or not), radio buttons, group boxes and
// owner-drawn buttons. Programmatic changes (BM_SETCHECK, BM_SETSTATE)
// never notify; a click (or BM_CLICK) sends BN_CLICKED once, after an
// automatic button has changed its state.
#include <algorithm>

#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// Keeps a button's check, press and focus state beside its window, and turns messages into changes
// of that state, repainting and notifications to the parent. The window procedure fetches the
// state for each message; mouse and space bar both go through BM_SETSTATE for the pressed look and
// end in Click, which BM_CLICK calls directly. Click changes automatic buttons through BM_SETCHECK
// and then notifies. Painting reads the state and the current style bits, so a style change shows
// at the next paint.
struct Button : State {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focus = false;
  // Set from the mouse press to its release; unlike pushed, it stays set while the pointer is
  // dragged off the button.
  bool tracking = false;
  // Handle given by BM_SETIMAGE, read as a bitmap or an icon according to imageType; nothing here
  // frees it.
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

DWORD Type(HWND h) { return Style(h) & BS_TYPEMASK; }

bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}

// The dialog code tells a dialog how to treat the button. UncheckGroup also relies on it: a
// sibling without DLGC_RADIOBUTTON is never unchecked.
UINT DlgCodeFor(DWORD t) {
  switch (t) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    default: return DLGC_BUTTON;
  }
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// The other radio buttons of the group: the siblings from the WS_GROUP
// control at or before this one up to the next WS_GROUP control, hidden and
// disabled ones included.
void UncheckGroup(HWND h) {
  HWND parent = GetParent(h);
  if (!parent) return;
  std::vector<HWND> sib;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sib.push_back(c);
  auto me = std::find(sib.begin(), sib.end(), h);
  if (me == sib.end()) return;
  // Both searches start at this button. With siblings A(WS_GROUP) B C D(WS_GROUP) and C clicked,
  // begin goes back to A and end stops at D, so A and B are cleared. Without any WS_GROUP the
  // range is all the siblings.
  size_t begin = me - sib.begin();
  while (begin > 0 && !(Style(sib[begin]) & WS_GROUP)) --begin;
  size_t end = (me - sib.begin()) + 1;
  while (end < sib.size() && !(Style(sib[end]) & WS_GROUP)) ++end;
  for (size_t i = begin; i < end; ++i) {
    if (sib[i] == h) continue;
    // Asking each window for its dialog code, not its class or style, leaves check boxes and other
    // controls in the group untouched.
    if (SendMessageW(sib[i], WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(sib[i], BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Buttons that are not automatic fall through to the notification with their check unchanged;
// setting it is up to the parent.
void Click(HWND h) {
  Button* b = Of<Button>(h);
  if (!b) return;
  switch (Type(h)) {
    case BS_AUTOCHECKBOX: SendMessageW(h, BM_SETCHECK, b->check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Cycles unchecked 0, checked 1, indeterminate 2, then (2 + 1) % 3 = 0 again.
    case BS_AUTO3STATE: SendMessageW(h, BM_SETCHECK, (b->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
      SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroup(h);
      break;
    default: break;
  }
  Command(h, BN_CLICKED);
}

UINT OwnerState(HWND h, const Button* b) {
  UINT st = 0;
  if (b->pushed) st |= ODS_SELECTED;
  if (b->focus) st |= ODS_FOCUS;
  if (!IsWindowEnabled(h)) st |= ODS_DISABLED;
  return st;
}

// Fills a DRAWITEMSTRUCT and sends it to the parent synchronously, so the structure may live on
// the stack and the caller may release the DC on return.
void OwnerDraw(HWND h, HDC dc, const Button* b, UINT action) {
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_BUTTON;
  di.CtlID = (UINT)Id(h);
  di.itemID = 0;
  di.itemAction = action;
  di.itemState = OwnerState(h, b);
  di.hwndItem = h;
  di.hDC = dc;
  GetClientRect(h, &di.rcItem);
  SelectObject(dc, FontOf(b));
  SendMessageW(NotifyTarget(h), WM_DRAWITEM, (WPARAM)Id(h), (LPARAM)&di);
}

void DrawImage(HDC dc, const Button* b, const RECT& r) {
  if (!b->image) return;
  if (b->imageType == IMAGE_ICON) {
    // The icon is drawn square, at most 32 pixels a side: an area of 20 by 40 gives a side of 20.
    int s = std::min<int>({32, r.right - r.left, r.bottom - r.top});
    DrawIconEx(dc, (r.left + r.right - s) / 2, (r.top + r.bottom - s) / 2, (HICON)b->image, s, s, 0, nullptr, DI_NORMAL);
    return;
  }
  BITMAP bm{};
  if (!GetObjectW(b->image, sizeof bm, &bm)) return;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, b->image);
  // A bitmap larger than the area is cropped, not scaled; the copy starts at its top left corner.
  int w = std::min<int>(bm.bmWidth, r.right - r.left), hh = std::min<int>(bm.bmHeight, r.bottom - r.top);
  BitBlt(dc, (r.left + r.right - w) / 2, (r.top + r.bottom - hh) / 2, w, hh, src, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before that is deleted, since it stays in use by whoever
  // set it.
  SelectObject(src, old);
  DeleteDC(src);
}

UINT TextFormat(DWORD style, UINT defaultH) {
  UINT f = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so the masked value is compared whole; testing
  // single bits would take centred text for left-aligned. The vertical bits below work the same
  // way.
  DWORD hs = style & (BS_LEFT | BS_RIGHT | BS_CENTER);
  if (hs == BS_LEFT) f |= DT_LEFT;
  else if (hs == BS_RIGHT) f |= DT_RIGHT;
  else if (hs == BS_CENTER) f |= DT_CENTER;
  else f |= defaultH;
  DWORD vs = style & (BS_TOP | BS_BOTTOM | BS_VCENTER);
  if (vs == BS_TOP) f |= DT_TOP;
  else if (vs == BS_BOTTOM) f |= DT_BOTTOM | (f & DT_SINGLELINE ? 0 : 0);
  else f |= DT_VCENTER;
  return f;
}

// Multi-line text has no DT_VCENTER: centre it by measuring.
void Text(HDC dc, const std::u16string& t, RECT r, UINT f) {
  if (!(f & DT_SINGLELINE) && (f & DT_VCENTER)) {
    RECT m = r;
    DrawTextW(dc, t.c_str(), (int)t.size(), &m, (f & ~DT_VCENTER) | DT_CALCRECT);
    int hh = m.bottom - m.top;
    // Text 26 high in an area 40 high moves down by 7. Text taller than the area starts at its
    // top, so the first lines stay visible.
    r.top += std::max(0, (int)((r.bottom - r.top - hh) / 2));
    f &= ~DT_VCENTER;
  }
  DrawTextW(dc, t.c_str(), (int)t.size(), &r, f);
}

void PaintButton(HWND h, HDC dc) {
  Button* b = Of<Button>(h);
  if (!b) return;
  DWORD style = Style(h), type = style & BS_TYPEMASK;
  RECT rc;
  GetClientRect(h, &rc);
  std::u16string text = TextOf(h);
  bool enabled = Enabled(h);
  if (type == BS_OWNERDRAW) {
    // What the owner does not draw shows the dialog's face beneath the
    // button (the brush its parent gives for buttons), not a blank surface.
    if (HBRUSH bg = Prepare(h, dc, b, WM_CTLCOLORBTN)) FillRect(dc, &rc, bg);
    OwnerDraw(h, dc, b, ODA_DRAWENTIRE);
    return;
  }
  bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_PUSHBOX || (style & BS_PUSHLIKE);
  // The parent gets the colour message before anything is drawn, and its brush may be null, hence
  // the tests before each fill.
  HBRUSH bg = Prepare(h, dc, b, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  if (push) {
    RECT f = rc;
    if (type == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &f, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&f, -1, -1);
    }
    // A push-like check box or radio button stays down while checked, not only while pressed.
    bool down = b->pushed || ((style & BS_PUSHLIKE) && b->check);
    DrawFrameControl(dc, &f, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
    RECT t = f;
    InflateRect(&t, -3, -2);
    if (down) OffsetRect(&t, 1, 1);
    if (style & (BS_BITMAP | BS_ICON))
      DrawImage(dc, b, t);
    else
      Text(dc, text, t, FromLeadingEdge(h, TextFormat(style, DT_CENTER)));
    if (b->focus) {
      RECT fr = f;
      InflateRect(&fr, -3, -3);
      DrawFocusRect(dc, &fr);
    }
    return;
  }
  if (bg) FillRect(dc, &rc, bg);
  if (type == BS_GROUPBOX) {
    int lh = LineHeight(h, b);
    // The frame starts half a line down, so its top edge runs through the middle of the caption:
    // with a line height of 16 it lies 8 pixels below the top.
    RECT frame{rc.left, rc.top + lh / 2, rc.right, rc.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT t{rc.left + 8, rc.top, rc.right - 8, rc.top + lh};
      RECT m = t;
      DrawTextW(dc, text.c_str(), (int)text.size(), &m, DT_SINGLELINE | DT_CALCRECT);
      // the caption breaks the frame at the leading edge: the right one in
      // a mirrored group
      const int width = m.right - m.left;
      // For a group 200 wide with a caption 50 wide, the gap runs from 6 to 60, or from 140 to 194
      // when mirrored. The clamp keeps 6 pixels of frame at the far end under a long caption.
      RECT gap = IsMirrored(h) ? RECT{std::max(t.right - width - 2, (int)rc.left + 6), t.top, t.right + 2, t.bottom}
                             : RECT{m.left - 2, t.top, std::min(m.right + 2, (int)rc.right - 6), t.bottom};
      // Must come after the edge and before the text, as it wipes the piece of frame behind the
      // caption.
      if (bg) FillRect(dc, &gap, bg);
      DrawTextW(dc, text.c_str(), (int)text.size(), &t, FromLeadingEdge(h, DT_SINGLELINE | DT_LEFT | DT_TOP));
    }
    return;
  }
  // check boxes and radio buttons: the box, then the text beside it (in a
  // mirrored button the box stands at the right, the text to its left)
  int box = GetSystemMetrics(SM_CXMENUCHECK);
  // Either BS_LEFTTEXT or mirroring puts the text at the left; both together cancel out and the
  // box is at the left again.
  bool leftText = ((style & BS_LEFTTEXT) != 0) != IsMirrored(h);
  RECT br{leftText ? rc.right - box : rc.left, (rc.top + rc.bottom - box) / 2, 0, 0};
  br.right = br.left + box;
  br.bottom = br.top + box;
  UINT fs = IsRadio(type) ? DFCS_BUTTONRADIO : (b->check == BST_INDETERMINATE ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK);
  // Indeterminate is non-zero too, so it also gets the checked flag.
  if (b->check) fs |= DFCS_CHECKED;
  if (b->pushed) fs |= DFCS_PUSHED;
  if (!enabled) fs |= DFCS_INACTIVE;
  if (style & BS_PUSHLIKE) {
    DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (b->check ? DFCS_PUSHED : 0));
  } else {
    DrawFrameControl(dc, &br, DFC_BUTTON, fs);
    if (b->check == BST_INDETERMINATE) {
      RECT in = br;
      InflateRect(&in, -3, -3);
      Fill(dc, in, COLOR_GRAYTEXT);
    }
  }
  RECT t = rc;
  if (leftText)
    t.right = br.left - 4;
  else
    t.left = br.right + 4;
  const UINT format = FromLeadingEdge(h, TextFormat(style, DT_LEFT));
  if (style & (BS_BITMAP | BS_ICON))
    DrawImage(dc, b, t);
  else
    Text(dc, text, t, format);
  if (b->focus && !text.empty()) {
    // Only the size of the measured rectangle is used; the left edge is worked out again from the
    // alignment. Left-aligned text 40 wide starting at 20 gets a focus rectangle from 19 to 61.
    RECT m = t;
    DrawTextW(dc, text.c_str(), (int)text.size(), &m, format | DT_CALCRECT);
    const int width = m.right - m.left;
    const int left = (format & DT_RIGHT) ? t.right - width : (format & DT_CENTER) ? (t.left + t.right - width) / 2 : t.left;
    RECT fr{left - 1, (t.top + t.bottom - (m.bottom - m.top)) / 2 - 1, left + width + 1, 0};
    fr.bottom = fr.top + (m.bottom - m.top) + 2;
    DrawFocusRect(dc, &fr);
  }
}

// The state is attached in WM_NCCREATE and released in WM_NCDESTROY, so handlers that use it test
// b first.
LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Button* b = Of<Button>(h);
  switch (msg) {
    case WM_NCCREATE:
      Attach(h, new Button);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_NCDESTROY:
      Detach(h);
      return 0;
    case WM_GETDLGCODE: return DlgCodeFor(Type(h));
    case WM_NCHITTEST:
      // Lets the mouse reach the controls that the group box surrounds.
      if (Type(h) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(h, msg, wp, lp);
    case WM_SETFONT:
      if (b) b->font = (HFONT)wp;
      if (LOWORD(lp)) Redraw(h);
      return 0;
    case WM_GETFONT: return (LRESULT)(b ? b->font : nullptr);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      Redraw(h);
      return r;
    }
    case WM_ENABLE:
    case WM_STYLECHANGED: Redraw(h); return 0;
    // Reports the background as erased; PaintButton fills it itself, which avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, PaintButton);
    case WM_SETFOCUS:
      if (!b) return 0;
      // Set before drawing, because OwnerState reads it for ODS_FOCUS.
      b->focus = true;
      if (Type(h) == BS_OWNERDRAW) {
        HDC dc = GetDC(h);
        OwnerDraw(h, dc, b, ODA_FOCUS);
        ReleaseDC(h, dc);
      } else {
        Redraw(h);
      }
      if (Style(h) & BS_NOTIFY) Command(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (!b) return 0;
      b->focus = false;
      // Losing the focus cancels a press: a space bar released afterwards finds pushed false and
      // makes no click.
      if (b->pushed) {
        b->pushed = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      if (Type(h) == BS_OWNERDRAW) {
        HDC dc = GetDC(h);
        OwnerDraw(h, dc, b, ODA_FOCUS);
        ReleaseDC(h, dc);
      } else {
        Redraw(h);
      }
      if (Style(h) & BS_NOTIFY) Command(h, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!b) return 0;
      // The second press of a double click is reported for these kinds only, and then goes on as
      // an ordinary press.
      if (msg == WM_LBUTTONDBLCLK && (Type(h) == BS_RADIOBUTTON || Type(h) == BS_AUTORADIOBUTTON ||
                                      Type(h) == BS_OWNERDRAW || (Style(h) & BS_NOTIFY)))
        Command(h, BN_DOUBLECLICKED);
      SetFocus(h);
      // Capture brings the moves and the release here even when the pointer has left the button.
      SetCapture(h);
      b->tracking = true;
      SendMessageW(h, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_LBUTTONUP: {
      if (!b || !b->tracking) return 0;
      b->tracking = false;
      if (GetCapture() == h) ReleaseCapture();
      // Read before BM_SETSTATE clears it. A click needs the button still down and the release
      // inside it, so dragging off and letting go cancels.
      bool was = b->pushed;
      SendMessageW(h, BM_SETSTATE, FALSE, 0);
      RECT r;
      GetClientRect(h, &r);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (was && PtInRect(&r, p)) Click(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (b && b->tracking) {
        RECT r;
        GetClientRect(h, &r);
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // The button rises when the pointer leaves it and sinks again when it returns, as long as
        // the mouse button is held.
        SendMessageW(h, BM_SETSTATE, PtInRect(&r, p), 0);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && b) {
        // Key repeat sends this again and again, but BM_SETSTATE does nothing when the state is
        // unchanged.
        SendMessageW(h, BM_SETSTATE, TRUE, 0);
        return 0;
      }
      return DefWindowProcW(h, msg, wp, lp);
    case WM_KEYUP:
      if (wp == VK_SPACE && b && b->pushed) {
        SendMessageW(h, BM_SETSTATE, FALSE, 0);
        Click(h);
        return 0;
      }
      return DefWindowProcW(h, msg, wp, lp);
    case WM_CHAR:
      if (wp == u' ') return 0;
      return DefWindowProcW(h, msg, wp, lp);
    case BM_CLICK:
      // A disabled button ignores BM_CLICK: no state change and no notification.
      if (!b || !IsWindowEnabled(h)) return 0;
      if (IsWindowVisible(h) && GetFocus() != h && Type(h) != BS_GROUPBOX) SetFocus(h);
      Click(h);
      return 0;
    case BM_GETCHECK: return b ? b->check : 0;
    case BM_SETCHECK: {
      if (!b) return 0;
      DWORD t = Type(h);
      UINT v = (UINT)wp;
      // Buttons without a third state take indeterminate as checked.
      if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
      if (!IsCheck(t) && !IsRadio(t)) return 0;
      // Values above 2 count as checked, so check stays within 0 to 2 and can be combined with the
      // BM_GETSTATE flags.
      if (v > BST_INDETERMINATE) v = BST_CHECKED;
      if (b->check != v) {
        b->check = v;
        Redraw(h);
      }
      // a checked radio button is the group's tab stop
      if (IsRadio(t)) {
        DWORD s = Style(h);
        DWORD ns = v ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP);
        // Written only when it differs, since a style change brings WM_STYLECHANGED and with it
        // another repaint.
        if (ns != s) SetWindowLongPtrW(h, GWL_STYLE, ns);
      }
      return 0;
    }
    case BM_GETSTATE:
      if (!b) return 0;
      // The check value fills the low two bits: a checked button with the focus returns 1 | 8 = 9.
      return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      if (!b) return 0;
      // Redraws and notifies on a real change only; wp is reduced to true or false first.
      if (b->pushed != (wp != 0)) {
        b->pushed = wp != 0;
        if (Type(h) == BS_OWNERDRAW) {
          HDC dc = GetDC(h);
          OwnerDraw(h, dc, b, ODA_SELECT);
          ReleaseDC(h, dc);
        } else {
          Redraw(h);
        }
        if (Style(h) & BS_NOTIFY) Command(h, b->pushed ? BN_HILITE : BN_UNHILITE);
      }
      return 0;
    case BM_SETSTYLE: {
      DWORD s = Style(h);
      // Only the type bits are replaced, so a push button can become the default one and keep its
      // alignment, tab stop and other styles.
      SetWindowLongPtrW(h, GWL_STYLE, (s & ~BS_TYPEMASK) | (wp & BS_TYPEMASK));
      if (lp) Redraw(h);
      return 0;
    }
    case BM_GETIMAGE:
      if (!b || (wp != IMAGE_BITMAP && wp != IMAGE_ICON)) return 0;
      return b->imageType == wp ? (LRESULT)b->image : 0;
    case BM_SETIMAGE: {
      if (!b || (wp != IMAGE_BITMAP && wp != IMAGE_ICON)) return 0;
      // The previous handle is returned only when it is of the same kind; setting an icon over a
      // bitmap returns null. One image is held at a time.
      HANDLE old = b->imageType == wp ? b->image : nullptr;
      b->image = (HANDLE)lp;
      b->imageType = (UINT)wp;
      Redraw(h);
      return (LRESULT)old;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Without CS_DBLCLKS the window would never receive WM_LBUTTONDBLCLK, and BN_DOUBLECLICKED would
// not be sent.
void RegisterButton() { Register(WC_BUTTONW, ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
