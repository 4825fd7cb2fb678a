// Scroll bars: the bars of a window (WS_HSCROLL, WS_VSCROLL) and the
// scroll-bar control. SetScrollInfo clamps the position to
// max - page + 1 and answers the position it accepted; it never notifies.
// A bar whose range leaves nothing to scroll is hidden, or disabled with
// SIF_DISABLENOSCROLL. The control sends WM_HSCROLL / WM_VSCROLL with its
// own handle when used; what a code means is the application's business.
#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/user/controls.h"

namespace cvx::user {
namespace {

// State of the scroll-bar control only. The bars of a window keep the same ScrollBarData in the
// window's scroll array, so one set of functions serves both kinds.
struct Bar : ctl::State {
  ScrollBarData data;
  // 1 while the thumb is being dragged, -1 at any other time.
  int trackPart = -1;
};

bool IsControl(HWND h) {
  // A class name longer than the buffer is cut to 15 characters, still more than the nine of
  // "ScrollBar", so it cannot match by accident.
  WCHAR cls[16] = {};
  GetClassNameW(h, cls, 16);
  return std::u16string_view(cls) == u"ScrollBar" || std::u16string_view(cls) == u"scrollbar" ||
         cvx::base::EqualsNoCase(cls, WC_SCROLLBARW);
}

// The data behind (hwnd, bar); null when there is none.
ScrollBarData* DataOf(HWND h, int bar, WindowPtr* hold) {
  // For a window's bar the pointer leads into the object that *hold refers to, so the caller keeps
  // hold for as long as it uses the pointer. For SB_CTL hold stays untouched.
  if (bar == SB_CTL) {
    if (!IsControl(h)) return nullptr;
    Bar* b = ctl::Of<Bar>(h);
    return b ? &b->data : nullptr;
  }
  // The value indexes the scroll array below, so SB_BOTH and unknown values have to stop here.
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  *hold = Peek(h);
  if (!*hold) return nullptr;
  return &(*hold)->scroll[bar];
}

// The last position at which a full page still fits. With 0..100 and a page of 10 it is 100 - 9 =
// 91; pages of 0 and 1 both give 100. It does not fall below min, even when the page covers the
// whole range.
int MaxPos(const ScrollBarData& d) {
  int m = d.max - std::max<int>((int)d.page - 1, 0);
  return std::max(m, d.min);
}

// A page as large as the count of positions leaves nothing to scroll: with 0..100 a page of 100
// still scrolls (by one), a page of 101 does not.
bool Scrollable(const ScrollBarData& d) { return d.max > d.min && (d.page == 0 || (int)d.page <= d.max - d.min); }

// Turns the style bit on or off and lets the window adapt to its new client area. WM_SIZE is sent,
// not posted, so the window's procedure runs inside this call and may set scroll info again; the
// early return for an unchanged bit is what ends such a recursion.
void SetShown(HWND h, int bar, bool show) {
  DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  auto w = Peek(h);
  if (!w) return;
  bool has;
  {
    // The lock covers only the test and change of the style; it is released before the messages
    // below run application code.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    has = (w->style & bit) != 0;
    if (has == show) return;
    if (show) w->style |= bit;
    else w->style &= ~bit;
  }
  ResizeSurface(h);
  RECT cr;
  GetClientRect(h, &cr);
  SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
  InvalidateRect(h, nullptr, TRUE);
}

void Redraw(HWND h, int bar) {
  if (bar == SB_CTL) InvalidateRect(h, nullptr, TRUE);
  else if (auto w = Peek(h); w && w->parent) InvalidateRect(w->parent, nullptr, TRUE);
}

// Geometry of a bar drawn in `r`: arrows at both ends, the thumb between.
struct Parts {
  // "up" is the top or left arrow, "down" the bottom or right one.
  RECT up, down, shaft, thumb;
};

// Painting and mouse handling both use this, so a click hits what was drawn. Example: a bar 200
// long and 16 thick has arrows of 16 and a shaft of 168. With 0..100 and page 10 the thumb is 168
// * 10 / 101 = 16; at position 91, the last one, it is offset by 152 and ends exactly at the
// shaft's end.
Parts Layout(const RECT& r, bool vert, const ScrollBarData& d) {
  Parts p{};
  int len = vert ? r.bottom - r.top : r.right - r.left;
  int thick = vert ? r.right - r.left : r.bottom - r.top;
  // In a bar too short for two square arrows each takes half: with length 20 and thickness 16 they
  // are 10 each and the shaft is empty.
  int arrow = std::min(thick, len / 2);
  if (vert) {
    p.up = {r.left, r.top, r.right, r.top + arrow};
    p.down = {r.left, r.bottom - arrow, r.right, r.bottom};
    p.shaft = {r.left, r.top + arrow, r.right, r.bottom - arrow};
  } else {
    p.up = {r.left, r.top, r.left + arrow, r.bottom};
    p.down = {r.right - arrow, r.top, r.right, r.bottom};
    p.shaft = {r.left + arrow, r.top, r.right - arrow, r.bottom};
  }
  int shaft = std::max(0, len - 2 * arrow);
  int range = d.max - d.min + 1;
  // Without a page the thumb is square. The product is taken in 64 bits, since a large page times
  // the shaft can exceed an int.
  int thumb = d.page ? (int)((long long)shaft * d.page / std::max(range, 1)) : thick;
  // The lower bound is itself limited to the shaft, because std::clamp needs its low bound not to
  // exceed the high one.
  thumb = std::clamp(thumb, std::min(8, shaft), shaft);
  int span = std::max(MaxPos(d) - d.min, 0);
  // The thumb can travel shaft - thumb pixels over span positions; a span of 0 would divide by
  // zero, so the thumb then stays at the start.
  int off = span ? (int)((long long)(shaft - thumb) * (d.pos - d.min) / span) : 0;
  if (vert) p.thumb = {r.left, p.shaft.top + off, r.right, p.shaft.top + off + thumb};
  else p.thumb = {p.shaft.left + off, r.top, p.shaft.left + off + thumb, r.bottom};
  return p;
}

void DrawBar(HDC dc, const RECT& r, bool vert, const ScrollBarData& d, bool enabled) {
  Parts p = Layout(r, vert, d);
  ctl::FillColor(dc, p.shaft, RGB(225, 225, 225));
  // A bar that cannot scroll shows grey arrows and an empty shaft. One arrow can also be disabled
  // by itself while the thumb stays.
  bool on = enabled && d.disabled != ESB_DISABLE_BOTH && Scrollable(d);
  ctl::ArrowButton(dc, p.up, vert ? 0 : 2, false, on && !(d.disabled & ESB_DISABLE_LTUP));
  ctl::ArrowButton(dc, p.down, vert ? 1 : 3, false, on && !(d.disabled & ESB_DISABLE_RTDN));
  if (on && !IsRectEmpty(&p.thumb)) {
    RECT t = p.thumb;
    ctl::Fill(dc, t, COLOR_3DFACE);
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
  }
}

// Common setter for window bars and controls; returns the accepted position, or 0 when the bar or
// the structure is not valid. The order matters: the page is limited by the new range, and the
// position by the new range and page. With 0..100, page 10 and a requested position of 200 the
// result is 91.
int SetInfo(HWND h, int bar, const SCROLLINFO* si, BOOL redraw) {
  WindowPtr hold;
  ScrollBarData* d = DataOf(h, bar, &hold);
  // The size that is 4 less is the structure without nTrackPos, a field that is not read here.
  if (!d || !si || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != sizeof(SCROLLINFO) - 4)) return 0;
  ScrollBarData before = *d;
  d->used = true;
  // A reversed range is ignored and the old one stays, while the other fields are still applied.
  if ((si->fMask & SIF_RANGE) && si->nMin <= si->nMax) {
    d->min = si->nMin;
    d->max = si->nMax;
  }
  // The page is limited even when the caller gives none, since a smaller range can make the old
  // page too large: a page of 20 becomes 10 once the range is 0..9.
  if (si->fMask & SIF_PAGE) d->page = std::min<UINT>(si->nPage, (UINT)(d->max - d->min + 1));
  else d->page = std::min<UINT>(d->page, (UINT)(d->max - d->min + 1));
  if (si->fMask & SIF_POS) d->pos = si->nPos;
  // This also runs without SIF_POS. If the position is 91 in 0..100 and the page grows to 50, the
  // position drops to 51.
  d->pos = std::clamp(d->pos, d->min, MaxPos(*d));
  // Both results are taken before SetShown, whose WM_SIZE may lead the application to change this
  // bar again.
  int pos = d->pos;
  bool scrollable = Scrollable(*d);
  // Only a new range or page decides whether a window's bar shows; a plain position change leaves
  // it alone, and a control is not hidden here.
  if (bar != SB_CTL && (si->fMask & (SIF_RANGE | SIF_PAGE))) {
    if (scrollable) {
      if (si->fMask & SIF_DISABLENOSCROLL) d->disabled = ESB_ENABLE_BOTH;
      SetShown(h, bar, true);
    } else if (si->fMask & SIF_DISABLENOSCROLL) {
      d->disabled = ESB_DISABLE_BOTH;
      SetShown(h, bar, true);
    } else {
      SetShown(h, bar, false);
    }
  }
  if (redraw && (before.pos != d->pos || before.min != d->min || before.max != d->max || before.page != d->page))
    Redraw(h, bar);
  return pos;
}

// The control does not move its own position on mouse or keyboard input. It sends a code to the
// notify target, and the thumb moves only once the application answers with a new position.
LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Bar* b = ctl::Of<Bar>(h);
  // Before WM_NCCREATE attaches the state, and after WM_NCDESTROY detaches it, there is no data to
  // work on.
  if (!b && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  bool vert = (ctl::Style(h) & SBS_VERT) != 0;
  UINT notify = vert ? WM_VSCROLL : WM_HSCROLL;
  auto send = [&](WORD code, int pos = 0) {
    HWND p = ctl::NotifyTarget(h);
    // The position has only 16 bits here: 70000 arrives as 4464. A receiver with a larger range
    // asks for the scroll info instead.
    if (p) SendMessageW(p, notify, MAKEWPARAM(code, (WORD)pos), (LPARAM)h);
  };
  switch (msg) {
    case WM_NCCREATE:
      ctl::Attach(h, b = new Bar);
      b->data.max = 100;
      b->data.min = 0;
      return TRUE;
    case WM_NCDESTROY: ctl::Detach(h); return 0;
    // Without this a dialog would use the arrow keys to move the focus and they would not reach
    // WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    // The arrows and the shaft together cover the whole client area, so erasing first would only
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) {
        RECT r;
        GetClientRect(h, &r);
        DrawBar(dc, r, vert, b->data, ctl::Enabled(h));
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      RECT r;
      GetClientRect(h, &r);
      Parts p = Layout(r, vert, b->data);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if ((ctl::Style(h) & WS_TABSTOP) && GetFocus() != h) SetFocus(h);
      if (!Scrollable(b->data) || b->data.disabled == ESB_DISABLE_BOTH) return 0;
      // The thumb lies inside the shaft, so it has to be tested before it; otherwise a drag would
      // count as a page click.
      if (PtInRect(&p.up, pt)) send(SB_LINEUP);
      else if (PtInRect(&p.down, pt)) send(SB_LINEDOWN);
      else if (PtInRect(&p.thumb, pt)) {
        b->trackPart = 1;
        // With the capture the drag goes on when the pointer leaves the bar. SB_ENDSCROLL is not
        // sent on this path; the button's release sends it.
        SetCapture(h);
        send(SB_THUMBTRACK, b->data.pos);
        return 0;
      } else if (PtInRect(&p.shaft, pt)) {
        bool before = vert ? pt.y < p.thumb.top : pt.x < p.thumb.left;
        send(before ? SB_PAGEUP : SB_PAGEDOWN);
      }
      send(SB_ENDSCROLL);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      // The release after a click on an arrow or the shaft also comes here; its SB_ENDSCROLL has
      // already gone out, so nothing more is sent.
      if (b->trackPart != 1) return 0;
      RECT r;
      GetClientRect(h, &r);
      Parts p = Layout(r, vert, b->data);
      int shaft = vert ? p.shaft.bottom - p.shaft.top : p.shaft.right - p.shaft.left;
      int thumb = vert ? p.thumb.bottom - p.thumb.top : p.thumb.right - p.thumb.left;
      // The inverse of Layout, placing the thumb's middle under the pointer. With a shaft of 168,
      // a thumb of 16 and a span of 91, a pointer 84 into the shaft gives at = 76 and position 76
      // * 91 / 152 = 45.
      int at = (vert ? GET_Y_LPARAM(lp) - p.shaft.top : GET_X_LPARAM(lp) - p.shaft.left) - thumb / 2;
      int span = MaxPos(b->data) - b->data.min;
      int pos = b->data.min + (shaft > thumb ? (int)((long long)std::clamp(at, 0, shaft - thumb) * span / (shaft - thumb)) : 0);
      // Stored before sending, so that a handler that asks for SIF_TRACKPOS gets the full value.
      b->data.track = pos;
      if (msg == WM_MOUSEMOVE) {
        send(SB_THUMBTRACK, pos);
      } else {
        // The drag ends before anything is sent, so a handler that runs its own message loop does
        // not find it still going on.
        b->trackPart = -1;
        if (GetCapture() == h) ReleaseCapture();
        send(SB_THUMBPOSITION, pos);
        send(SB_ENDSCROLL);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      WORD code;
      switch (wp) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return DefWindowProcW(h, msg, wp, lp);
      }
      send(code);
      send(SB_ENDSCROLL);
      return 0;
    }
    // Answers the previous position, whereas SBM_SETSCROLLINFO answers the one accepted.
    case SBM_SETPOS: {
      SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, (int)wp, 0};
      int old = b->data.pos;
      SetInfo(h, SB_CTL, &si, (BOOL)lp);
      return old;
    }
    case SBM_GETPOS: return b->data.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      SCROLLINFO si{sizeof si, SIF_RANGE, (int)wp, (int)lp, 0, 0, 0};
      // Read first, because the new range may pull the position in.
      int old = b->data.pos;
      SetInfo(h, SB_CTL, &si, msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *(int*)wp = b->data.min;
      if (lp) *(int*)lp = b->data.max;
      return 0;
    case SBM_ENABLE_ARROWS: {
      UINT old = b->data.disabled;
      b->data.disabled = (UINT)wp & ESB_DISABLE_BOTH;
      InvalidateRect(h, nullptr, TRUE);
      return old != b->data.disabled;
    }
    // Calls SetInfo directly: SetScrollInfo with SB_CTL sends this very message and would recurse.
    // GetScrollInfo reads the data without a message, so the next case can use it.
    case SBM_SETSCROLLINFO: return SetInfo(h, SB_CTL, (const SCROLLINFO*)lp, (BOOL)wp);
    case SBM_GETSCROLLINFO: return GetScrollInfo(h, SB_CTL, (SCROLLINFO*)lp);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Paints a window's own bars, which lie just outside the client rectangle cr, in the same
// coordinates as cr.
void DrawScrollBars(HDC dc, HWND hwnd, const RECT& wr, const RECT& cr) {
  auto w = Peek(hwnd);
  if (!w) return;
  DWORD style;
  ScrollBarData hs, vs;
  {
    // Style and bar data are copied under the lock, so the drawing can go on without it.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    style = w->style;
    hs = w->scroll[SB_HORZ];
    vs = w->scroll[SB_VERT];
  }
  bool enabled = !(style & WS_DISABLED);
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  bool left = (w->exStyle & WS_EX_LEFTSCROLLBAR) != 0;
  if (style & WS_VSCROLL) {
    // With a client area of 0..300 and a bar 17 wide, the bar takes 300..317, or -17..0 when it is
    // on the left.
    RECT r{left ? cr.left - cx : cr.right, cr.top, left ? cr.left : cr.right + cx, cr.bottom};
    DrawBar(dc, r, true, vs, enabled);
  }
  if (style & WS_HSCROLL) {
    RECT r{cr.left, cr.bottom, cr.right, cr.bottom + cy};
    DrawBar(dc, r, false, hs, enabled);
  }
  // Where both bars show, neither reaches the square between their ends, so it is filled
  // separately.
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
    RECT corner{left ? cr.left - cx : cr.right, cr.bottom, left ? cr.left : cr.right + cx, cr.bottom + cy};
    ctl::Fill(dc, corner, COLOR_3DFACE);
  }
  (void)wr;
}

namespace ctl {
void RegisterScrollBar() { Register(WC_SCROLLBARW, ScrollBarProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS); }
}  // namespace ctl

}  // namespace cvx::user

using namespace cvx::user;

extern "C" {

int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!IsWindow(hwnd)) return 0;
  // A control is set through its message, so its window procedure, or a subclass of it, handles
  // the change.
  if (bar == SB_CTL) return (int)SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, (LPARAM)info);
  return SetInfo(hwnd, bar, info, redraw);
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - 4))
    return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  WindowPtr hold;
  ScrollBarData* d = DataOf(hwnd, bar, &hold);
  if (!d) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  if (bar != SB_CTL) {
    DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    // A bar hidden because nothing scrolls still answers once it has been set; only a bar neither
    // shown nor ever used fails.
    if (!d->used && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & bit)) return cvx::base::Fail(ERROR_NO_SCROLLBARS);
  }
  // Fields not named in the mask keep what the caller had in them.
  if (info->fMask & SIF_RANGE) info->nMin = d->min, info->nMax = d->max;
  if (info->fMask & SIF_PAGE) info->nPage = d->page;
  if (info->fMask & SIF_POS) info->nPos = d->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = d->track;
  return TRUE;
}

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
  // The old position has to be read first, since SetScrollInfo answers the new one. If it cannot
  // be read, 0 is returned.
  if (!GetScrollInfo(hwnd, bar, &old)) old.nPos = 0;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old.nPos;
}

int WINAPI GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // A result of 0 means either position 0 or a failure.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  // SetInfo would silently skip such a range, so the error is raised here. Equal ends are accepted
  // and leave nothing to scroll.
  if (minPos > maxPos) return cvx::base::Fail(ERROR_INVALID_SCROLLBAR_RANGE);
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  if (!IsWindow(hwnd)) return FALSE;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  BOOL ok = GetScrollInfo(hwnd, bar, &si);
  // Both outputs are written on failure too, as zeros.
  if (minPos) *minPos = ok ? si.nMin : 0;
  if (maxPos) *maxPos = ok ? si.nMax : 0;
  return ok;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  if (bar == SB_HORZ || bar == SB_BOTH) SetShown(hwnd, SB_HORZ, show != 0);
  if (bar == SB_VERT || bar == SB_BOTH) SetShown(hwnd, SB_VERT, show != 0);
  return TRUE;
}

// Returns TRUE only when the disabled arrows really changed, not merely when the call succeeded.
BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) return (BOOL)SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0);
  bool changed = false;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != (UINT)b && bar != SB_BOTH) continue;
    WindowPtr hold;
    ScrollBarData* d = DataOf(hwnd, b, &hold);
    if (!d) continue;
    UINT v = arrows & ESB_DISABLE_BOTH;
    changed |= d->disabled != v;
    d->disabled = v;
    d->used = true;
  }
  // One call serves both bars, since Redraw treats SB_HORZ and SB_VERT alike.
  if (changed) Redraw(hwnd, SB_VERT);
  return changed ? TRUE : FALSE;
}

int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                          LPRECT updateRect, UINT flags) {
  if (!IsWindow(hwnd)) return 0;  // ERROR
  RECT area;
  GetClientRect(hwnd, &area);
  if (scroll) IntersectRect(&area, &area, scroll);
  if (clip) IntersectRect(&area, &area, clip);
  // the part that the move uncovers
  RECT uncovered = area;
  // For an area 0..100 wide, dx = 10 uncovers 0..10 and dx = -10 uncovers 90..100. The min and max
  // keep the strip inside the area when the move is larger than it.
  if (dx > 0) uncovered.right = std::min(area.right, area.left + dx);
  else if (dx < 0) uncovered.left = std::max(area.left, area.right + dx);
  if (dy > 0) uncovered.bottom = std::min(area.bottom, area.top + dy);
  else if (dy < 0) uncovered.top = std::max(area.top, area.bottom + dy);
  if (dx == 0 && dy == 0) SetRectEmpty(&uncovered);
  // A diagonal move uncovers an L shape, which one rectangle cannot describe, so the whole area
  // counts as uncovered.
  if (dx != 0 && dy != 0) uncovered = area;
  // the picture moves with the contents
  if (HDC dc = GetDC(hwnd)) {
    // The size of the part that stays in view; when the move is as large as the area nothing is
    // left to copy.
    int w = area.right - area.left - std::abs(dx), hgt = area.bottom - area.top - std::abs(dy);
    if (w > 0 && hgt > 0) {
      HDC mem = CreateCompatibleDC(dc);
      HBITMAP bmp = CreateCompatibleBitmap(dc, w, hgt);
      HGDIOBJ old = SelectObject(mem, bmp);
      int sx = area.left + std::max(0, -dx), sy = area.top + std::max(0, -dy);
      // The copy goes through a memory bitmap, so it does not matter that source and target
      // overlap.
      BitBlt(mem, 0, 0, w, hgt, dc, sx, sy, SRCCOPY);
      BitBlt(dc, sx + dx, sy + dy, w, hgt, mem, 0, 0, SRCCOPY);
      // A bitmap cannot be deleted while it is selected into a device context.
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
    }
    ReleaseDC(hwnd, dc);
  }
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(c, &r);
      // SetWindowPos takes a child's position in its parent's client coordinates, while
      // GetWindowRect answers screen coordinates.
      MapWindowPoints(nullptr, hwnd, (POINT*)&r, 2);
      SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (updateRect) *updateRect = uncovered;
  if (update) SetRectRgn(update, uncovered.left, uncovered.top, uncovered.right, uncovered.bottom);
  // Without SW_INVALIDATE nothing is marked for painting, and the caller has to repaint from
  // updateRect or the region.
  if ((flags & SW_INVALIDATE) && !IsRectEmpty(&uncovered)) InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) != 0);
  return IsRectEmpty(&uncovered) ? 1 : 2;  // NULLREGION, SIMPLEREGION
}

}  // extern "C"
