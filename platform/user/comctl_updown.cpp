// The up-down control. UDM_SETRANGE takes MAKELONG(upper, lower): the
// maximum in the low word. A step asks the parent first (UDN_DELTAPOS, which
// may change the step or refuse it), then moves, wraps with UDS_WRAP, writes
// the buddy's text with UDS_SETBUDDYINT (so the buddy reports EN_UPDATE and
// EN_CHANGE), and sends WM_VSCROLL / WM_HSCROLL. UDM_SETPOS moves without
// asking or telling.
#include <algorithm>

#include "platform/base/wstring.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// Shows two arrows that move a number within a range and can mirror it as text in a buddy window.
// Clicks and arrow keys lead to Step, which takes up the buddy's number, asks by Notify, moves,
// writes the text back and reports with a scroll message; the set and get messages work on the
// same state directly. The ends of the range may come in either order, so limits go through Lo and
// Hi. Calls out of Step may destroy the control, so IsWindow has to pass before its state is used
// again.
struct UpDown : State {
  int lower = 100, upper = 0;  // the control's defaults
  int pos = 0;
  HWND buddy = nullptr;
  int base = 10;
  // Step uses the first entry only, so the list must never be empty.
  std::vector<UDACCEL> accel{{0, 1}};
  int pressed = 0;  // 1 upper arrow, -1 lower arrow
};

bool Horz(HWND h) { return (Style(h) & UDS_HORZ) != 0; }
// Lo and Hi put the ends in order, which std::clamp requires, since upper may be the smaller
// number.
int Lo(const UpDown* u) { return std::min(u->lower, u->upper); }
int Hi(const UpDown* u) { return std::max(u->lower, u->upper); }

std::u16string Format(HWND h, const UpDown* u, int v) {
  // Padded to at least four digits: 255 gives 0x00FF.
  if (u->base == 16) return cvx::base::FormatW(u"0x%04X", (unsigned)v);
  std::u16string digits = cvx::base::FormatW(u"%d", v < 0 ? -v : v);
  // Works from the right so earlier commas do not shift later places: 1234567 becomes 1234,567 and
  // then 1,234,567. Three digits or fewer get none.
  if (!(Style(h) & UDS_NOTHOUSANDS))
    for (int i = (int)digits.size() - 3; i > 0; i -= 3) digits.insert(digits.begin() + i, u',');
  // The sign goes on last, so it is not counted as a digit in the grouping.
  return v < 0 ? u"-" + digits : digits;
}

// The buddy's number, when it holds one.
bool ReadBuddy(HWND h, const UpDown* u, int* out) {
  if (!u->buddy || !IsWindow(u->buddy)) return false;
  std::u16string t = TextOf(u->buddy);
  std::u16string s;
  // Dropping commas and spaces lets the grouped text from Format be read back: "1,234" gives 1234.
  for (char16_t c : t)
    if (c != u',' && c != u' ') s += c;
  if (s.empty()) return false;
  (void)h;
  long long v = 0;
  size_t i = 0;
  bool neg = false;
  if (u->base == 16) {
    // The prefix is optional: "0x1F" and "1F" both give 31.
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) i = 2;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i) {
      char16_t c = s[i];
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      // The size is tested before the multiplication, so v stays far inside the range of long
      // long.
      if (d < 0 || v > 0x7FFFFFFF) return false;
      v = v * 16 + d;
    }
  } else {
    // Steps past the sign; a sign with no digits after it is then refused.
    if (s[0] == u'-' || s[0] == u'+') neg = s[i++] == u'-';
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i) {
      if (s[i] < u'0' || s[i] > u'9' || v > 0x7FFFFFFF) return false;
      v = v * 10 + (s[i] - u'0');
    }
  }
  *out = (int)(neg ? -v : v);
  return true;
}

void WriteBuddy(HWND h, UpDown* u) {
  if (!(Style(h) & UDS_SETBUDDYINT) || !u->buddy || !IsWindow(u->buddy)) return;
  SetWindowTextW(u->buddy, Format(h, u, u->pos).c_str());
}

void Place(HWND h, UpDown* u) {
  DWORD style = Style(h);
  if (!u->buddy || !IsWindow(u->buddy) || !(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT))) return;
  HWND parent = GetParent(h);
  if (!parent) return;
  RECT br, mine;
  GetWindowRect(u->buddy, &br);
  GetWindowRect(h, &mine);
  // Window rectangles are in screen coordinates, while SetWindowPos places a child in its
  // parent's.
  MapWindowPoints(nullptr, parent, (POINT*)&br, 2);
  int w = mine.right - mine.left;
  if (w <= 0) w = GetSystemMetrics(SM_CXVSCROLL);
  // The buddy gives up the control's width less an overlap of 2. With a buddy of 100 and a control
  // of 17 it keeps 85, and the pair together still covers the old 100 pixels.
  int bw = std::max<int>(0, br.right - br.left - w + 2);
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(u->buddy, nullptr, 0, 0, bw, br.bottom - br.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, br.left + bw - 2, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(u->buddy, nullptr, br.left + w - 2, br.top, bw, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, br.left, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// One step towards the upper end (dir 1) or the lower end (-1).
void Step(HWND h, UpDown* u, int dir) {
  if (Style(h) & UDS_SETBUDDYINT) {
    int v;
    // A number typed into the buddy becomes the starting point, brought into range; if the text is
    // no number, the stored position stands.
    if (ReadBuddy(h, u, &v)) u->pos = std::clamp(v, Lo(u), Hi(u));
  }
  int delta = dir * (int)u->accel[0].nInc;
  // Up always means towards upper. With the default range of 100 to 0, an up step from 50 gives
  // 49.
  if (u->upper < u->lower) delta = -delta;
  NMUPDOWN nm{};
  nm.iPos = u->pos;
  nm.iDelta = delta;
  // A nonzero answer refuses the step. The handler may also have changed iDelta, which is why it
  // is read back from nm below.
  if (!Notify(h, &nm.hdr, UDN_DELTAPOS) && IsWindow(h)) {
    int to = u->pos + nm.iDelta;
    // Wrapping lands on the opposite end and carries no remainder: in 0 to 10, a step of 5 from 9
    // gives 0, or 10 without UDS_WRAP.
    if (to > Hi(u)) to = (Style(h) & UDS_WRAP) ? Lo(u) : Hi(u);
    else if (to < Lo(u)) to = (Style(h) & UDS_WRAP) ? Hi(u) : Lo(u);
    if (to != u->pos) {
      u->pos = to;
      WriteBuddy(h, u);
    }
  }
  // Writing the buddy's text can run the parent's handlers, so the window is tested once more.
  if (!IsWindow(h)) return;
  HWND p = NotifyTarget(h);
  // Sent even when the step was refused or changed nothing. Only the low 16 bits of the position
  // fit; UDM_GETPOS32 gives all of it.
  if (p) SendMessageW(p, Horz(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, (WORD)u->pos), (LPARAM)h);
}

// The upper arrow is the top half, or the right half with UDS_HORZ.
RECT Half(HWND h, bool upperArrow) {
  RECT r;
  GetClientRect(h, &r);
  if (Horz(h)) {
    int mid = (r.left + r.right) / 2;
    return upperArrow ? RECT{mid, r.top, r.right, r.bottom} : RECT{r.left, r.top, mid, r.bottom};
  }
  int mid = (r.top + r.bottom) / 2;
  return upperArrow ? RECT{r.left, r.top, r.right, mid} : RECT{r.left, mid, r.right, r.bottom};
}

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  UpDown* u = Of<UpDown>(h);
  if (!u && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: Attach(h, new UpDown); return TRUE;
    case WM_CREATE:
      if (Style(h) & UDS_AUTOBUDDY) {
        HWND prev = GetWindow(h, GW_HWNDPREV);
        // Goes through the message rather than setting the field, so Place runs as well.
        if (prev) SendMessageW(h, UDM_SETBUDDY, (WPARAM)prev, 0);
      }
      return 0;
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) {
        bool on = Enabled(h);
        // Each arrow is greyed once the position stands at its end, unless wrapping lets it go on.
        ArrowButton(dc, Half(h, true), Horz(h) ? 3 : 0, u->pressed == 1, on && (Style(h) & UDS_WRAP || u->pos != (u->upper)));
        ArrowButton(dc, Half(h, false), Horz(h) ? 2 : 1, u->pressed == -1, on && (Style(h) & UDS_WRAP || u->pos != (u->lower)));
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT up = Half(h, true);
      int dir = PtInRect(&up, p) ? 1 : -1;
      u->pressed = dir;
      if (u->buddy && IsWindow(u->buddy) && GetFocus() != u->buddy) SetFocus(u->buddy);
      Step(h, u, dir);
      // Step may have ended with the window destroyed.
      if (IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONUP:
      u->pressed = 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN:
      if (!(Style(h) & UDS_ARROWKEYS)) return DefWindowProcW(h, msg, wp, lp);
      if (wp == VK_UP || wp == VK_RIGHT) Step(h, u, 1);
      else if (wp == VK_DOWN || wp == VK_LEFT) Step(h, u, -1);
      return 0;
    case UDM_SETRANGE:
      // The casts keep the sign: a low word of 0xFFFF means -1.
      u->upper = (SHORT)LOWORD(lp);
      u->lower = (SHORT)HIWORD(lp);
      return 0;
    case UDM_GETRANGE: return MAKELONG((WORD)u->upper, (WORD)u->lower);
    case UDM_SETRANGE32:
      u->lower = (int)wp;
      u->upper = (int)lp;
      return 0;
    case UDM_GETRANGE32:
      if (wp) *(int*)wp = u->lower;
      if (lp) *(int*)lp = u->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = u->pos;
      int v = msg == UDM_SETPOS ? (SHORT)LOWORD(lp) : (int)lp;
      u->pos = std::clamp(v, Lo(u), Hi(u));
      WriteBuddy(h, u);
      InvalidateRect(h, nullptr, TRUE);
      // The 16-bit form returns the old position as an unsigned word, the 32-bit form in full.
      return msg == UDM_SETPOS ? (LRESULT)(WORD)old : old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      bool ok = true;
      if (Style(h) & UDS_SETBUDDYINT) {
        // With UDS_SETBUDDYINT the buddy's text is the source: a readable number updates the
        // stored position, and an unreadable one leaves it and reports an error.
        int v;
        ok = ReadBuddy(h, u, &v);
        if (ok) u->pos = std::clamp(v, Lo(u), Hi(u));
      }
      if (msg == UDM_GETPOS32) {
        // The flag is TRUE for an error; UDM_GETPOS tells the same through a nonzero high word.
        if (lp) *(BOOL*)lp = ok ? FALSE : TRUE;
        return u->pos;
      }
      return MAKELONG((WORD)u->pos, ok ? 0 : 1);
    }
    case UDM_SETBUDDY: {
      HWND old = u->buddy;
      u->buddy = (HWND)wp;
      Place(h, u);
      return (LRESULT)old;
    }
    case UDM_GETBUDDY: return (LRESULT)u->buddy;
    case UDM_SETBASE: {
      // Zero signals failure, which cannot be mistaken for an old base of 10 or 16.
      if (wp != 10 && wp != 16) return 0;
      int old = u->base;
      u->base = (int)wp;
      return old;
    }
    case UDM_GETBASE: return u->base;
    case UDM_SETACCEL: {
      // Refusing an empty list keeps the first entry that Step reads.
      if (!wp || !lp) return FALSE;
      u->accel.assign((UDACCEL*)lp, (UDACCEL*)lp + wp);
      return TRUE;
    }
    case UDM_GETACCEL: {
      // Copies no more than the caller has room for, but returns the full count, so the caller can
      // tell whether it got everything.
      if (lp) std::copy_n(u->accel.begin(), std::min<size_t>(wp, u->accel.size()), (UDACCEL*)lp);
      return (LRESULT)u->accel.size();
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterUpDown() { Register(UPDOWN_CLASSW, UpDownProc, CS_DBLCLKS | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
