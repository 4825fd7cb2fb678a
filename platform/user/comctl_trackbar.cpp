// The trackbar: a signed 16-bit range from TBM_SETRANGE (wider ones through
// TBM_SETRANGEMIN/MAX), a position always kept inside it, tick marks, a
// selection range and buddy windows. TBM_SETPOS never notifies; a user's
// move sends WM_HSCROLL (WM_VSCROLL when vertical) with the trackbar's own
// handle in lParam.
#include <algorithm>

#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// The code that changes pos, min or max clamps pos again before anything is drawn or sent. A
// thumbLength of 0 means that the length is derived from the window's size.
struct Trackbar : State {
  int min = 0, max = 100, pos = 0;
  int line = 1, page = 20, freq = 1;
  // Holds only the marks added by TBM_SETTIC; those at the ends and the automatic ones are worked
  // out when painting.
  std::vector<int> tics;
  int selStart = 0, selEnd = 0;
  int thumbLength = 0;
  HWND buddyLeft = nullptr, buddyRight = nullptr;
  bool focus = false;
  bool dragging = false;
};

bool Vert(HWND h) { return (Style(h) & TBS_VERT) != 0; }

// std::clamp needs its lower bound not above the upper one. A reversed range such as min 10, max 5
// is therefore treated as 10 to 10.
int Clamp(const Trackbar* t, int v) { return std::clamp(v, t->min, std::max(t->min, t->max)); }

// The groove the thumb runs in, shortened at both ends so that the thumb does not leave the client
// area there. In a horizontal client area of 200 by 30 the thumb length is 20 and half is 6, so
// the channel runs from x 8 to 192.
RECT Channel(HWND h, const Trackbar* t) {
  RECT r;
  GetClientRect(h, &r);
  int thumb = t->thumbLength ? t->thumbLength : (Vert(h) ? r.right - r.left : r.bottom - r.top) * 2 / 3;
  thumb = std::max(thumb, 6);
  int half = std::max(5, thumb / 3);
  if (Vert(h)) {
    int x = r.left + (r.right - r.left) / 2 - 2;
    return RECT{x, r.top + half + 2, x + 4, r.bottom - half - 2};
  }
  int y = r.top + (r.bottom - r.top) / 2 - 2;
  // With ticks only below, the channel moves up to a third of the height to make room for them: y
  // 10 instead of 13 when the height is 30.
  if (!(Style(h) & (TBS_NOTICKS | TBS_BOTH | TBS_TOP))) y = r.top + (r.bottom - r.top) / 3;
  return RECT{r.left + half + 2, y, r.right - half - 2, y + 4};
}

// Turns a value into a client coordinate along the channel. For range 0 to 100 and a channel from
// 8 to 192, value 50 lies 92 pixels in, at 100. The product is 64-bit so that wide ranges do not
// overflow it, and an empty range maps to the channel's start.
int Offset(HWND h, const Trackbar* t, int v) {
  RECT c = Channel(h, t);
  int len = Vert(h) ? c.bottom - c.top : c.right - c.left;
  int span = t->max - t->min;
  int off = span > 0 ? (int)((long long)(v - t->min) * len / span) : 0;
  return (Vert(h) ? c.top : c.left) + off;
}

RECT Thumb(HWND h, const Trackbar* t) {
  RECT r, c = Channel(h, t);
  GetClientRect(h, &r);
  int at = Offset(h, t, t->pos);
  int half = std::max(5, (Vert(h) ? r.right - r.left : r.bottom - r.top) / 6);
  if (Vert(h)) return RECT{r.left + 2, at - half, r.right - 2, at + half};
  // The thumb reaches 6 pixels above the channel and 8 below, but stays inside the client area: a
  // channel at 10-14 in a height of 30 gives 4 to 22.
  int top = std::max<int>(r.top + 1, c.top - 6), bottom = std::min<int>(r.bottom - 1, c.bottom + 8);
  return RECT{at - half, top, at + half, bottom};
}

// The reverse of Offset. A point past either end gives that end's value, so a drag may leave the
// window.
int ValueAt(HWND h, const Trackbar* t, POINT p) {
  RECT c = Channel(h, t);
  int len = Vert(h) ? c.bottom - c.top : c.right - c.left;
  int at = Vert(h) ? p.y - c.top : p.x - c.left;
  if (len <= 0) return t->min;
  long long span = t->max - t->min;
  // Adding len / 2 rounds to the nearest value. With range 0 to 10 and a length of 184, a point 10
  // pixels in gives (100 + 92) / 184 = 1, where plain division would give 0.
  return Clamp(t, t->min + (int)((std::clamp(at, 0, len) * span + len / 2) / len));
}

// The message has just 16 bits for the position, so for a wider range the parent has to read
// TBM_GETPOS.
void Scroll(HWND h, WORD code, int pos = 0) {
  HWND p = NotifyTarget(h);
  if (p) SendMessageW(p, Vert(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, (WORD)pos), (LPARAM)h);
}

// Stores the position before notifying, so the parent can query it from its handler. The message
// goes out even when clamping leaves the position unchanged, such as a step up at the minimum.
// Only the two thumb codes carry the position.
void Move(HWND h, Trackbar* t, int to, WORD code) {
  to = Clamp(t, to);
  if (to != t->pos) {
    t->pos = to;
    InvalidateRect(h, nullptr, TRUE);
  }
  Scroll(h, code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? to : 0);
}

void PaintTrackbar(HWND h, HDC dc) {
  Trackbar* t = Of<Trackbar>(h);
  if (!t) return;
  RECT r;
  GetClientRect(h, &r);
  HBRUSH bg = Prepare(h, dc, t, WM_CTLCOLORSTATIC);
  if (bg) FillRect(dc, &r, bg);
  RECT c = Channel(h, t);
  RECT e = c;
  Fill(dc, e, COLOR_WINDOW);
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  DWORD style = Style(h);
  if ((style & TBS_ENABLESELRANGE) && t->selEnd > t->selStart) {
    RECT s = c;
    // Shrinks the bar across the channel so that the sunken edge stays visible.
    InflateRect(&s, Vert(h) ? -1 : 0, Vert(h) ? 0 : -1);
    if (Vert(h)) s.top = Offset(h, t, t->selStart), s.bottom = Offset(h, t, t->selEnd);
    else s.left = Offset(h, t, t->selStart), s.right = Offset(h, t, t->selEnd);
    Fill(dc, s, COLOR_HIGHLIGHT);
  }
  if (!(style & TBS_NOTICKS)) {
    std::vector<int> marks{t->min, t->max};
    // Automatic marks stop short of the maximum, which is already listed: range 0 to 100 with a
    // frequency of 20 adds 20, 40, 60 and 80 to the two ends.
    if (style & TBS_AUTOTICKS)
      for (int v = t->min + t->freq; t->freq > 0 && v < t->max; v += t->freq) marks.push_back(v);
    for (int v : t->tics) marks.push_back(v);
    COLORREF col = GetSysColor(COLOR_BTNTEXT);
    for (int v : marks) {
      int at = Offset(h, t, v);
      if (Vert(h)) Line(dc, r.right - 5, at, r.right - 1, at, col);
      else Line(dc, at, r.bottom - 5, at, r.bottom - 1, col);
    }
  }
  if (!(style & TBS_NOTHUMB)) {
    RECT th = Thumb(h, t);
    Fill(dc, th, Enabled(h) ? COLOR_3DFACE : COLOR_3DLIGHT);
    RECT te = th;
    DrawEdge(dc, &te, EDGE_RAISED, BF_RECT);
    if (t->dragging) {
      RECT in = th;
      InflateRect(&in, -2, -2);
      Fill(dc, in, COLOR_3DLIGHT);
    }
  }
  if (t->focus) {
    RECT f = r;
    DrawFocusRect(dc, &f);
  }
}

// Works in screen coordinates and converts to the parent's client area at the end, because a child
// window is positioned there. For a horizontal trackbar from x 100 to 300, a left buddy 40 wide
// goes to 60 and a right one to 300, both centred on its height.
void PlaceBuddies(HWND h, Trackbar* t) {
  RECT r;
  GetWindowRect(h, &r);
  HWND parent = GetParent(h);
  auto place = [&](HWND b, bool before) {
    if (!b || !IsWindow(b) || !parent) return;
    RECT br;
    GetWindowRect(b, &br);
    int w = br.right - br.left, hh = br.bottom - br.top;
    POINT p;
    if (Vert(h)) p = {(r.left + r.right - w) / 2, before ? r.top - hh : r.bottom};
    else p = {before ? r.left - w : r.right, (r.top + r.bottom - hh) / 2};
    ScreenToClient(parent, &p);
    SetWindowPos(b, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(t->buddyLeft, true);
  place(t->buddyRight, false);
}

LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Trackbar* t = Of<Trackbar>(h);
  if (!t && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  auto redraw = [&](bool yes) {
    if (yes) InvalidateRect(h, nullptr, TRUE);
  };
  switch (msg) {
    case WM_NCCREATE: Attach(h, new Trackbar); return TRUE;
    case WM_NCDESTROY: Detach(h); return 0;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFONT: t->font = (HFONT)wp; return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_ENABLE:
    case WM_STYLECHANGED:
    case WM_SIZE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, PaintTrackbar);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      t->focus = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT th = Thumb(h, t);
      if (PtInRect(&th, p)) {
        t->dragging = true;
        // The capture keeps the moves and the button's release coming here when the pointer leaves
        // the window.
        SetCapture(h);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      // The value under the pointer only decides the direction; the move is one page. At position
      // 50 with page 20, a click at value 10 goes to 30.
      int v = ValueAt(h, t, p);
      bool up = v < t->pos;
      Move(h, t, up ? t->pos - t->page : t->pos + t->page, up ? TB_PAGEUP : TB_PAGEDOWN);
      Scroll(h, TB_ENDTRACK);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (t->dragging) Move(h, t, ValueAt(h, t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), TB_THUMBTRACK);
      return 0;
    case WM_LBUTTONUP:
      // A click on the channel sent its TB_ENDTRACK when the button went down, so the release has
      // nothing to add.
      if (!t->dragging) return 0;
      t->dragging = false;
      if (GetCapture() == h) ReleaseCapture();
      t->pos = ValueAt(h, t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      InvalidateRect(h, nullptr, TRUE);
      // The final position is sent first and TB_ENDTRACK last, which closes each user action, by
      // mouse or by key.
      Scroll(h, TB_THUMBPOSITION, t->pos);
      Scroll(h, TB_ENDTRACK);
      return 0;
    case WM_KEYDOWN: {
      int to;
      WORD code;
      switch (wp) {
        case VK_LEFT:
        case VK_UP: to = t->pos - t->line, code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: to = t->pos + t->line, code = TB_LINEDOWN; break;
        case VK_PRIOR: to = t->pos - t->page, code = TB_PAGEUP; break;
        case VK_NEXT: to = t->pos + t->page, code = TB_PAGEDOWN; break;
        case VK_HOME: to = t->min, code = TB_TOP; break;
        case VK_END: to = t->max, code = TB_BOTTOM; break;
        default: return DefWindowProcW(h, msg, wp, lp);
      }
      // The target may lie outside the range here, since Move clamps it.
      Move(h, t, to, code);
      Scroll(h, TB_ENDTRACK);
      return 0;
    }
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->min;
    case TBM_GETRANGEMAX: return t->max;
    case TBM_SETPOS: {
      // An out-of-range request goes to the nearest end. As with the range messages, wParam only
      // says whether to redraw.
      int v = Clamp(t, (int)(LONG)lp);
      if (v != t->pos) {
        t->pos = v;
        redraw(wp != 0);
      }
      return 0;
    }
    case TBM_SETRANGE:
      // The casts to SHORT keep negative bounds: a low word of 0xFFF6 is -10. The position is then
      // pulled into the new range.
      t->min = (SHORT)LOWORD(lp);
      t->max = (SHORT)HIWORD(lp);
      t->pos = Clamp(t, t->pos);
      redraw(wp != 0);
      return 0;
    case TBM_SETRANGEMIN:
      t->min = (int)(LONG)lp;
      t->pos = Clamp(t, t->pos);
      redraw(wp != 0);
      return 0;
    case TBM_SETRANGEMAX:
      t->max = (int)(LONG)lp;
      t->pos = Clamp(t, t->pos);
      redraw(wp != 0);
      return 0;
    case TBM_SETTICFREQ:
      // TBM_GETNUMTICS divides by freq, so it must not become 0.
      t->freq = std::max(1, (int)wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETTIC: {
      int v = (int)(LONG)lp;
      if (v < t->min || v > t->max) return FALSE;
      t->tics.push_back(v);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TBM_GETTIC: {
      int i = (int)wp;
      return i >= 0 && i < (int)t->tics.size() ? t->tics[i] : -1;
    }
    case TBM_CLEARTICS:
      t->tics.clear();
      redraw(wp != 0);
      return 0;
    case TBM_GETNUMTICS:
      if (Style(h) & TBS_NOTICKS) return 0;
      // Counts the two ends and the marks strictly between them: 0 to 100 with a frequency of 20
      // gives 2 + 99 / 20 = 6.
      if (Style(h) & TBS_AUTOTICKS) return 2 + std::max(0, (t->max - t->min - 1) / t->freq);
      return 2 + (LRESULT)t->tics.size();
    case TBM_SETPAGESIZE: {
      int old = t->page;
      t->page = (int)(LONG)lp;
      return old;
    }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: {
      int old = t->line;
      t->line = (int)(LONG)lp;
      return old;
    }
    case TBM_GETLINESIZE: return t->line;
    case TBM_SETSEL:
      t->selStart = (SHORT)LOWORD(lp);
      t->selEnd = (SHORT)HIWORD(lp);
      redraw(wp != 0);
      return 0;
    case TBM_SETSELSTART: t->selStart = (int)(LONG)lp; redraw(wp != 0); return 0;
    case TBM_SETSELEND: t->selEnd = (int)(LONG)lp; redraw(wp != 0); return 0;
    case TBM_GETSELSTART: return t->selStart;
    case TBM_GETSELEND: return t->selEnd;
    case TBM_CLEARSEL: t->selStart = t->selEnd = 0; redraw(wp != 0); return 0;
    case TBM_GETTHUMBRECT:
      if (lp) *(RECT*)lp = Thumb(h, t);
      return 0;
    case TBM_GETCHANNELRECT:
      if (lp) *(RECT*)lp = Channel(h, t);
      return 0;
    case TBM_SETTHUMBLENGTH:
      // Ignored unless the style has TBS_FIXEDLENGTH; a length of 0 goes back to the derived one.
      if (Style(h) & TBS_FIXEDLENGTH) t->thumbLength = (int)wp;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_GETTHUMBLENGTH: {
      RECT th = Thumb(h, t);
      return Vert(h) ? th.right - th.left : th.bottom - th.top;
    }
    case TBM_SETBUDDY: {
      // A reference to the chosen side, so the same lines replace either buddy and return the one
      // that was there.
      HWND& slot = wp ? t->buddyLeft : t->buddyRight;
      HWND old = slot;
      slot = (HWND)lp;
      PlaceBuddies(h, t);
      return (LRESULT)old;
    }
    case TBM_GETBUDDY: return (LRESULT)(wp ? t->buddyLeft : t->buddyRight);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterTrackbar() { Register(TRACKBAR_CLASSW, TrackbarProc, CS_DBLCLKS | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
