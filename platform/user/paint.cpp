// Painting: update regions, WM_PAINT and BeginPaint/EndPaint over the
// window surfaces of GDI, system metrics and colours, frame drawing, icons
// and cursors, and the picture of a window with its children.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/gdi/wingdi.h"
#include "platform/gfx/cairolib.h"
#include "platform/testing.h"
#include "platform/user/internal.h"

namespace cvx::user {

namespace {

// Keeps for each window a dirty flag, an erase flag and one update rectangle in client
// coordinates, guarded by the window lock, which callers of Accumulate and Validate hold.
// Invalidation widens the rectangle and wakes the owning threads; NextPaintWindow then finds a
// dirty window, or UpdateWindow sends WM_PAINT directly, and BeginPaint takes the rectangle and
// clears the flags. Drawing goes to a surface per window, so a picture of a window is built by
// copying its surface and then its children's, with frames drawn around them. Metrics and colours
// come from fixed tables, which the frame drawing shares.
void Accumulate(Window& w, const RECT* rect, bool erase) {
  RECT c = ClientScreenRect(w);
  RECT client{0, 0, c.right - c.left, c.bottom - c.top};
  RECT r = client;
  if (rect && !IntersectRect(&r, rect, &client)) return;
  if (IsRectEmpty(&r)) return;
  // The update region is a single bounding rectangle: {0,0,10,10} joined with {50,50,60,60}
  // becomes {0,0,60,60}. When the window is not dirty the old rectangle is stale and must be
  // replaced, not joined.
  if (w.dirty)
    UnionRect(&w.update, &w.update, &r);
  else
    w.update = r;
  w.dirty = true;
  // An erase request sticks until the window is painted or fully validated, even if later
  // invalidations do not ask for erasing.
  w.erase = w.erase || erase;
}

// Invalidates `h` (rect in its client coordinates, null for all of it), and
// the children under it when the window does not clip its children.
void Invalidate(HWND h, const RECT* rect, bool erase, bool children, std::vector<HWND>* woken) {
  auto w = Peek(h);
  // A hidden window is skipped together with its children, because the recursion stops here.
  if (!w || !IsWindowVisible(h)) return;
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Accumulate(*w, rect, erase);
    // The child list is copied so that the walk below runs without the lock and is not upset by
    // windows being added or removed.
    kids = w->children;
  }
  woken->push_back(h);
  if (!children) return;
  for (HWND k : kids) {
    auto kw = Peek(k);
    if (!kw) continue;
    RECT kr = kw->pos, inter;
    if (rect && !IntersectRect(&inter, rect, &kr)) continue;
    if (!rect) {
      Invalidate(k, nullptr, erase, true, woken);
      continue;
    }
    // The overlap is moved to the child's own origin: {10,10,100,50} over a child at
    // {40,20,200,80} overlaps in {40,20,100,50}, which becomes {0,0,60,30}.
    RECT local = inter;
    OffsetRect(&local, -kr.left, -kr.top);
    Invalidate(k, &local, erase, true, woken);
  }
}

void Validate(Window& w, const RECT* rect) {
  if (!w.dirty) return;
  if (!rect) {
    w.dirty = false;
    w.erase = false;
    return;
  }
  RECT left;
  // SubtractRect shrinks the rectangle only when a full-width or full-height strip is removed.
  // From {0,0,100,100}, taking {0,0,100,40} leaves {0,40,100,100}, while taking {20,20,40,40}
  // leaves it whole, so too much may be repainted but never too little.
  SubtractRect(&left, &w.update, rect);
  if (IsRectEmpty(&left)) {
    w.dirty = false;
    w.erase = false;
  } else {
    w.update = left;
  }
}

// The slots start null and are filled on demand by GetSysColorBrush, whose mutex protects them.
HBRUSH& SysBrush(int i) {
  static HBRUSH brushes[32] = {};
  return brushes[i & 31];
}

// Indexed by the COLOR_ constants, so the order matters. The 31 entries cover 0 to COLOR_MENUBAR,
// the range that GetSysColor and GetSysColorBrush check before reading.
const COLORREF kSysColors[31] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};

}  // namespace

// Finds the thread's first dirty, visible window, limited to the filter window and its descendants
// if a filter is given. It leaves the dirty flag alone, so the same window is found again until
// BeginPaint or a validation clears it.
bool NextPaintWindow(DWORD tid, HWND filter, HWND* out) {
  for (HWND h : WindowsOfThread(tid)) {
    auto w = Peek(h);
    if (!w) continue;
    bool dirty;
    {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      dirty = w->dirty;
    }
    if (!dirty || !IsWindowVisible(h)) continue;
    if (filter && filter != h && !IsChild(filter, h)) continue;
    *out = h;
    return true;
  }
  return false;
}

bool AttachSurface(HWND hwnd) {
  RECT r;
  if (!GetClientRect(hwnd, &r)) return false;
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  return cvx::gdi::AttachWindowSurface(hwnd, r.right, r.bottom);
}

void ResizeSurface(HWND hwnd) {
  RECT r;
  if (GetClientRect(hwnd, &r)) cvx::gdi::ResizeWindowSurface(hwnd, r.right, r.bottom);
  // children of a mirrored window keep their places from the right edge,
  // so a new width moves them on the screen: nothing to update here, their
  // screen rectangles are worked out from the parent each time
}

}  // namespace cvx::user

using namespace cvx::user;
using cvx::base::Fail;

extern "C" {

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::vector<HWND> woken;
  // A null window means every top-level window with its children; the rectangle is ignored, as it
  // would have no single window to be relative to.
  if (!hwnd) {
    std::vector<HWND> tops;
    {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      tops = Peek(Desktop())->children;
    }
    for (HWND t : tops) Invalidate(t, nullptr, erase, true, &woken);
  } else {
    auto w = Get(hwnd);
    if (!w) return FALSE;
    Invalidate(hwnd, rect, erase, !(w->style & WS_CLIPCHILDREN), &woken);
  }
  // Owners are woken only after the whole tree is marked and the lock released, so a thread that
  // wakes finds the marks already in place.
  for (HWND h : woken) WakeOwner(h);
  return TRUE;
}

BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  RECT box;
  // Only the bounding box of the region is kept, so an L-shaped region invalidates its empty
  // corner too.
  GetRgnBox(rgn, &box);
  return InvalidateRect(hwnd, &box, erase);
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Validate(*w, rect);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Reads the state without changing it: the window stays dirty, and a caller may pass a null
  // rectangle just to ask whether there is anything to paint.
  if (rect) *rect = w->dirty ? w->update : RECT{0, 0, 0, 0};
  return w->dirty ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  bool dirty;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    dirty = w->dirty;
  }
  // Sent, not posted, so the window has handled WM_PAINT before this returns. The lock is not held
  // here, since the window procedure runs arbitrary code.
  if (dirty && IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The children are read after the paint, because the handler may have created or destroyed
    // windows, or this window itself. Each child is checked again before its turn for the same
    // reason. Children are visited even when the parent was clean.
    if (IsWindow(hwnd)) kids = w->children;
  }
  for (HWND k : kids)
    if (IsWindow(k)) UpdateWindow(k);
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  if (!hwnd) hwnd = Desktop();
  auto w = Get(hwnd);
  if (!w) return FALSE;
  RECT box;
  // A region counts only when no rectangle is given, and then as its bounding box.
  if (rgn && !rect) {
    GetRgnBox(rgn, &box);
    rect = &box;
  }
  if (flags & RDW_INVALIDATE) {
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, the children are included unless the
    // window has WS_CLIPCHILDREN.
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    std::vector<HWND> woken;
    Invalidate(hwnd, rect, (flags & RDW_ERASE) != 0, children, &woken);
    for (HWND h : woken) WakeOwner(h);
  } else if (flags & RDW_VALIDATE) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Validate(*w, rect);
  }
  // Comes after the marking above, so that an area invalidated in this same call is painted before
  // it returns.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  auto w = Get(hwnd);
  if (!w || !ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  bool erase;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Rectangle and flags are taken and cleared in one step, before any drawing. An invalidation
    // made while the window erases or paints then marks it dirty again and is not lost.
    ps->rcPaint = w->dirty ? w->update : RECT{0, 0, 0, 0};
    erase = w->dirty && w->erase;
    w->dirty = false;
    w->erase = false;
  }
  HDC dc = GetDC(hwnd);
  if (!dc) return nullptr;
  ps->hdc = dc;
  // The clip is set before WM_ERASEBKGND is sent, so erasing stays inside the update rectangle as
  // well. With nothing to update the clip is empty and drawing has no effect.
  if (!IsRectEmpty(&ps->rcPaint))
    IntersectClipRect(dc, ps->rcPaint.left, ps->rcPaint.top, ps->rcPaint.right, ps->rcPaint.bottom);
  else
    IntersectClipRect(dc, 0, 0, 0, 0);
  ps->fErase = FALSE;
  // A window procedure returns nonzero when it has erased the background, so fErase is TRUE only
  // when erasing was wanted and is still left to the painter.
  if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0) ? FALSE : TRUE;
  return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  // BeginPaint has already cleared the update state, so only the device context has to be given
  // back.
  if (ps->hdc) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return 1280;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return 1024;
    // Gives 964: the bottom of the work area reported by SystemParametersInfoW, 984, less the
    // caption height of 20. The two functions have to be changed together.
    case SM_CYFULLSCREEN: return 1024 - 40 - 20;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CYMENU: return 20;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 17;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CMONITORS: return 1;
    case SM_MENUDROPALIGNMENT:
    case SM_REMOTESESSION: return 0;
    default: return 0;
  }
}

// The font of captions, menus, messages and icon titles.
static LOGFONTW SystemFont() {
  LOGFONTW f{};
  // A negative height asks for a character height of 11 units, not a cell height that includes the
  // internal leading.
  f.lfHeight = -11;
  f.lfWeight = FW_NORMAL;
  // The size of the literal includes its final zero: 13 units, which fit in the 32 of lfFaceName.
  std::memcpy(f.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
  return f;
}

BOOL WINAPI SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (!data) return Fail(ERROR_INVALID_PARAMETER);
      *(RECT*)data = {0, 0, 1280, 1024 - 40};
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = (NONCLIENTMETRICSW*)data;
      // Accepts the full structure and the one 4 bytes shorter that programs for older Windows
      // pass. The caller's size is used for clearing too, so the shorter one is not written past
      // its end.
      if (!m || (m->cbSize != sizeof(NONCLIENTMETRICSW) && m->cbSize != sizeof(NONCLIENTMETRICSW) - 4) ||
          (param && param != m->cbSize))
        return Fail(ERROR_INVALID_PARAMETER);
      UINT size = m->cbSize;
      std::memset(m, 0, size);
      m->cbSize = size;
      m->iBorderWidth = 1;
      m->iScrollWidth = m->iScrollHeight = 17;
      m->iCaptionWidth = m->iCaptionHeight = 18;
      m->iSmCaptionWidth = m->iSmCaptionHeight = 15;
      m->iMenuWidth = m->iMenuHeight = 19;
      LOGFONTW f = SystemFont();
      m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = f;
      // The fonts were all set from one value just above, so making the title font bold has to
      // come after that line.
      m->lfCaptionFont.lfWeight = 700;
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT: {
      if (!data) return Fail(ERROR_INVALID_PARAMETER);
      *static_cast<LOGFONTW*>(data) = SystemFont();
      return TRUE;
    }
    case SPI_GETKEYBOARDCUES:
    case SPI_GETFLATMENU:
      if (!data) return Fail(ERROR_INVALID_PARAMETER);
      *(BOOL*)data = FALSE;
      return TRUE;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
}

DWORD WINAPI GetSysColor(int index) {
  // 0 is also the value of black, so a caller cannot tell a bad index from a black entry;
  // GetSysColorBrush returns null for one instead.
  if (index < 0 || index > COLOR_MENUBAR) return 0;
  return kSysColors[index];
}

HBRUSH WINAPI GetSysColorBrush(int index) {
  if (index < 0 || index > COLOR_MENUBAR) return nullptr;
  static std::mutex m;
  std::lock_guard<std::mutex> lk(m);
  HBRUSH& b = SysBrush(index);
  // Created on first use and then shared by later callers, who must not delete it. If creation
  // fails the slot stays null and the next call tries again.
  if (!b) b = CreateSolidBrush(kSysColors[index]);
  return b;
}

static void Strip(HDC hdc, int l, int t, int r, int b, int color) {
  RECT x{l, t, r, b};
  FillRect(hdc, &x, GetSysColorBrush(color));
}

BOOL WINAPI DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  if (!hdc || !rect) return FALSE;
  RECT r = *rect;
  // Draws a ring one pixel wide and then shrinks r on the sides drawn, so the second ring falls
  // inside the first. EDGE_RAISED with BF_RECT turns {0,0,20,20} into {2,2,18,18}. Right and
  // bottom are drawn last and so own the corners they share with the other sides.
  auto ring = [&](int topLeft, int bottomRight) {
    if (flags & BF_LEFT) Strip(hdc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    if (flags & BF_TOP) Strip(hdc, r.left, r.top, r.right, r.top + 1, topLeft);
    if (flags & BF_RIGHT) Strip(hdc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
    if (flags & BF_BOTTOM) Strip(hdc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  if (edge & BDR_RAISEDOUTER) ring(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  else if (edge & BDR_SUNKENOUTER) ring(COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
  if (edge & BDR_RAISEDINNER) ring(COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
  else if (edge & BDR_SUNKENINNER) ring(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  // Without BF_ADJUST the caller's rectangle is unchanged; with it the caller gets the space left
  // inside the edge, which DrawFrame uses to nest its borders.
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
  if (!hdc || !rect) return FALSE;
  RECT r = *rect;
  if (type == DFC_BUTTON) {
    if (state & DFCS_BUTTONPUSH) {
      FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
      DrawEdge(hdc, &r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      return TRUE;
    }
    int side = std::min(r.right - r.left, r.bottom - r.top);
    // The largest square that fits, at the left and centred vertically: a rectangle 14 wide and 20
    // high at 0,0 gives side 14 and the box {0,3,14,17}.
    RECT box{r.left, r.top + (r.bottom - r.top - side) / 2, r.left + side, r.top + (r.bottom - r.top - side) / 2 + side};
    int bg = (state & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_3DFACE : COLOR_WINDOW;
    if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) {
      HGDIOBJ ob = SelectObject(hdc, GetSysColorBrush(bg));
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
      HGDIOBJ op = SelectObject(hdc, pen);
      Ellipse(hdc, box.left, box.top, box.right, box.bottom);
      if (state & DFCS_CHECKED) {
        SelectObject(hdc, GetSysColorBrush(COLOR_WINDOWTEXT));
        // The dot is inset by a third on each side: with side 13 the inset is 4 and the dot is 5
        // across.
        int in = side / 3;
        Ellipse(hdc, box.left + in, box.top + in, box.right - in, box.bottom - in);
      }
      SelectObject(hdc, ob);
      // The old pen goes back before the new one is deleted, because GDI does not delete a pen
      // properly while it is selected. The brushes are shared system ones and are only deselected.
      SelectObject(hdc, op);
      DeleteObject(pen);
      return TRUE;
    }
    FillRect(hdc, &box, GetSysColorBrush(bg));
    RECT e = box;
    DrawEdge(hdc, &e, EDGE_SUNKEN, BF_RECT);
    if (state & DFCS_CHECKED) {
      HPEN pen = CreatePen(PS_SOLID, std::max(1, side / 8), GetSysColor(COLOR_WINDOWTEXT));
      HGDIOBJ op = SelectObject(hdc, pen);
      // The tick scales with the box: for side 13 at 0,0 it runs from (3,6) down to (5,10) and up
      // to (10,3).
      MoveToEx(hdc, box.left + side / 4, box.top + side / 2, nullptr);
      LineTo(hdc, box.left + side * 2 / 5, box.bottom - side / 4);
      LineTo(hdc, box.right - side / 4, box.top + side / 4);
      SelectObject(hdc, op);
      DeleteObject(pen);
    }
    return TRUE;
  }
  if (type == DFC_CAPTION || type == DFC_SCROLL) {
    FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
    RECT e = r;
    DrawEdge(hdc, &e, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, k = std::max(2, (r.bottom - r.top) / 4);
    HGDIOBJ ob = SelectObject(hdc, GetSysColorBrush((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    // The arrow is filled without an outline. op keeps the pen the caller had selected, and both
    // branches below restore it, the caption branch after using a pen of its own.
    HGDIOBJ op = SelectObject(hdc, GetStockObject(NULL_PEN));
    if (type == DFC_CAPTION) {
      HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNTEXT));
      SelectObject(hdc, pen);
      MoveToEx(hdc, cx - k, cy - k, nullptr);
      LineTo(hdc, cx + k, cy + k);
      MoveToEx(hdc, cx + k, cy - k, nullptr);
      LineTo(hdc, cx - k, cy + k);
      SelectObject(hdc, op);
      DeleteObject(pen);
    } else {
      POINT p[3];
      // The low bits choose the direction, and p[2] is the tip. For up with the centre at (10,10)
      // and k = 4 the base runs from (6,12) to (14,12) and the tip is (10,8).
      switch (state & 0xF) {
        case DFCS_SCROLLUP: p[0] = {cx - k, cy + k / 2}; p[1] = {cx + k, cy + k / 2}; p[2] = {cx, cy - k / 2}; break;
        case DFCS_SCROLLDOWN: p[0] = {cx - k, cy - k / 2}; p[1] = {cx + k, cy - k / 2}; p[2] = {cx, cy + k / 2}; break;
        case DFCS_SCROLLLEFT: p[0] = {cx + k / 2, cy - k}; p[1] = {cx + k / 2, cy + k}; p[2] = {cx - k / 2, cy}; break;
        default: p[0] = {cx - k / 2, cy - k}; p[1] = {cx - k / 2, cy + k}; p[2] = {cx + k / 2, cy}; break;
      }
      Polygon(hdc, p, 3);
      SelectObject(hdc, op);
    }
    SelectObject(hdc, ob);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // extern "C"

// ------------------------------------------------------- window pictures
namespace {

void DrawFrame(HDC dc, const Window& w, const RECT& wr, const RECT& cr) {
  // everything between the window and the client rectangle
  RECT all = wr;
  HRGN outer = CreateRectRgnIndirect(&all);
  HRGN inner = CreateRectRgnIndirect(&cr);
  CombineRgn(outer, outer, inner, RGN_DIFF);
  FillRgn(dc, outer, GetSysColorBrush(COLOR_3DFACE));
  DeleteObject(outer);
  DeleteObject(inner);
  // e shrinks with each border drawn, from the outside in, so that the caption below starts inside
  // them all.
  RECT e = wr;
  if (w.style & (WS_DLGFRAME | WS_THICKFRAME)) DrawEdge(dc, &e, EDGE_RAISED, BF_RECT | BF_ADJUST);
  else if (w.style & WS_BORDER) FrameRect(dc, &e, GetSysColorBrush(COLOR_WINDOWFRAME)), InflateRect(&e, -1, -1);
  if (w.exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (w.exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Testing for both keeps a window
  // with only a border or only a dialog frame from getting a caption.
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{e.left, e.top, e.right, e.top + GetSystemMetrics(SM_CYCAPTION) - 1};
    FillRect(dc, &cap, GetSysColorBrush(COLOR_ACTIVECAPTION));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT t = cap;
    t.left += 4;
    RECT box;
    const bool closeBox = CloseBoxScreenRect(w, &box);
    if (closeBox) {
      // the picture's origin is the window's own corner
      const RECT own = WindowScreenRect(w);
      OffsetRect(&box, wr.left - own.left, wr.top - own.top);
      // In a mirrored window the close box is at the left, so the text starts after it; otherwise
      // the text ends before it, 4 pixels away in both cases.
      if (IsMirrored(w)) t.left = box.right + 4;
      else t.right = box.left - 4;
    }
    DrawTextW(dc, w.text.c_str(), (int)w.text.size(), &t,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (IsMirrored(w) ? DT_RIGHT : DT_LEFT));
    if (closeBox) DrawFrameControl(dc, &box, DFC_CAPTION, DFCS_CAPTIONCLOSE);
  }
}

// A simple static without text: it draws its line of text and the
// background behind it in one go, so without text it paints nothing in its
// client area and what its parent drew in its place (a logo over its
// holder) shows. Its border (WS_BORDER, a client or static edge, which
// SS_SUNKEN gives it) is drawn all the same.
bool PaintsNothing(const Window& w, HWND h) {
  return w.cls && w.cls->system && cvx::base::EqualsNoCase(w.cls->name, u"Static") &&
         (w.style & SS_TYPEMASK) == SS_SIMPLE && GetWindowTextLengthW(h) == 0;
}

void Compose(HDC dc, HWND h, const POINT& origin) {
  auto w = Peek(h);
  // Tests the window's own style only: a child of a hidden window is never reached, because its
  // parent returns here first.
  if (!w || !(w->style & WS_VISIBLE)) return;
  RECT wr = WindowScreenRect(*w), cr = ClientScreenRect(*w);
  // origin is the screen point that becomes 0,0 in the picture. It is passed unchanged down the
  // recursion, since both rectangles are worked out in screen coordinates.
  OffsetRect(&wr, -origin.x, -origin.y);
  OffsetRect(&cr, -origin.x, -origin.y);
  DrawFrame(dc, *w, wr, cr);
  if (PaintsNothing(*w, h)) return;
  DrawScrollBars(dc, h, wr, cr);
  if (HDC src = GetDC(h)) {
    // Copies what the window last drew on its surface; no WM_PAINT is sent, so pending paints must
    // be carried out beforehand if they are to show.
    BitBlt(dc, cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top, src, 0, 0, SRCCOPY);
    ReleaseDC(h, src);
  }
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    kids = w->children;
  }
  // bottom of the z-order first, so that the front covers it; group boxes
  // show only a frame and a caption around their siblings, so they go
  // beneath all of them, and a group inside another group (a group of
  // choices within a larger one) over the group around it, whatever their
  // z-order
  int saved = SaveDC(dc);
  // Children are cut off at the parent's client area. The clips narrow with each level, and
  // RestoreDC takes this one away again so that it does not cut the parent's siblings.
  IntersectClipRect(dc, cr.left, cr.top, cr.right, cr.bottom);
  auto groupBox = [](HWND k) {
    auto kw = Peek(k);
    return kw && kw->cls && kw->cls->system && cvx::base::EqualsNoCase(kw->cls->name, u"Button") &&
           (kw->style & BS_TYPEMASK) == BS_GROUPBOX;
  };
  std::vector<std::pair<long long, HWND>> groups;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (groupBox(*it)) {
      RECT gr{};
      GetWindowRect(*it, &gr);
      // Sorted by area, largest first: a group of 300 by 200 (60000) is drawn before one of 100 by
      // 50 (5000) inside it. The product is taken as long long to avoid overflow, and the stable
      // sort keeps the z-order among equal areas.
      groups.emplace_back((long long)(gr.right - gr.left) * (gr.bottom - gr.top), *it);
    }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& g : groups) Compose(dc, g.second, origin);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (!groupBox(*it)) Compose(dc, *it, origin);
  RestoreDC(dc, saved);
}

// The picture as the window's surfaces hold it now.
bool SavePictureAsDrawn(HWND hwnd, const std::string& pngPath) {
  auto w = Get(hwnd);
  if (!w) return false;
  RECT wr = WindowScreenRect(*w);
  // At least one pixel each way, so that a window of no size still gives a valid bitmap.
  int width = std::max<int>(1, wr.right - wr.left), height = std::max<int>(1, wr.bottom - wr.top);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  // A negative height stores the top row first, the order in which cairo reads the rows.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
  Compose(dc, hwnd, POINT{wr.left, wr.top});
  // GDI may batch its drawing, so it has to be finished before the bits are read directly.
  GdiFlush();
  std::vector<uint32_t> pixels(size_t(width) * height);
  std::memcpy(pixels.data(), bits, pixels.size() * 4);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  // GDI drawing does not maintain the top byte, which cairo reads as alpha; without this, parts of
  // the picture could come out transparent.
  for (auto& p : pixels) p |= 0xFF000000u;
  // The surface uses the memory of pixels without copying it, so the vector must outlive it. With
  // 32 bits a pixel the rows need no padding, and the stride is width * 4.
  cairo_surface_t* s = cvx::gfx::Cairo().image_surface_create_for_data((unsigned char*)pixels.data(), CAIRO_FORMAT_ARGB32, width,
                                                           height, width * 4);
  bool ok = cvx::gfx::Cairo().surface_write_to_png(s, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
  cvx::gfx::Cairo().surface_destroy(s);
  return ok;
}

// A picture asked for from another thread than the window's: it is taken on
// the window's own thread, between its messages, after those already posted
// to it and with its pending paints carried out, so that it never shows a
// window half painted. The request travels as a posted WM_TIMER with a
// procedure, which every message loop dispatches.
struct PictureRequest {
  HWND hwnd;
  std::string path;
  std::mutex m;
  std::condition_variable cv;
  // These three are shared by the two threads and guarded by m. hwnd and path are set before the
  // message is posted and only read afterwards.
  bool done = false, cancelled = false, ok = false;
};

void CALLBACK TakePictureOnOwnThread(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer id carries a pointer to a heap-held shared_ptr, owned by this call once the message
  // is dispatched. It is deleted before any return, while r keeps the request alive even if the
  // waiting thread has given up.
  auto* held = reinterpret_cast<std::shared_ptr<PictureRequest>*>(id);
  std::shared_ptr<PictureRequest> r = std::move(*held);
  delete held;
  {
    std::lock_guard<std::mutex> lk(r->m);
    // The waiting thread has timed out and takes the picture itself, so a late message must not
    // start another.
    if (r->cancelled) return;
  }
  UpdateWindow(r->hwnd);
  const bool ok = SavePictureAsDrawn(r->hwnd, r->path);
  // The mutex is taken again only after the drawing, so that the waiting thread can still time out
  // meanwhile: wait_for needs the mutex to return.
  std::lock_guard<std::mutex> lk(r->m);
  r->ok = ok;
  r->done = true;
  r->cv.notify_all();
}

}  // namespace

namespace cvx::testing {

bool SaveWindowPicture(HWND hwnd, const std::string& pngPath) {
  auto w = Get(hwnd);
  if (!w) return false;
  // A thread waiting here for a message to itself could not dispatch it and would sit out the
  // whole timeout, so its own windows are drawn directly.
  if (w->tid == GetCurrentThreadId()) {
    UpdateWindow(hwnd);
    return SavePictureAsDrawn(hwnd, pngPath);
  }
  auto r = std::make_shared<PictureRequest>();
  r->hwnd = hwnd;
  r->path = pngPath;
  // A second owner that travels with the message, so the request survives until both this function
  // and the callback are done with it.
  auto* held = new std::shared_ptr<PictureRequest>(r);
  if (!PostMessageW(hwnd, WM_TIMER, reinterpret_cast<UINT_PTR>(held), reinterpret_cast<LPARAM>(&TakePictureOnOwnThread))) {
    // The message was not posted, so the callback will never free this; ownership is still here.
    delete held;
    return SavePictureAsDrawn(hwnd, pngPath);
  }
  std::unique_lock<std::mutex> lk(r->m);
  // The predicate covers a callback that finished before the wait began as well as spurious
  // wakeups. The mutex is released while waiting, which lets the callback store its result.
  if (r->cv.wait_for(lk, std::chrono::seconds(30), [&] { return r->done; })) return r->ok;
  // A thread that takes no messages: the picture as its surfaces hold it.
  r->cancelled = true;
  // Released before drawing, so that a late callback can take the mutex, see the cancellation and
  // leave. Pending paints are not carried out on this path, so the picture may show older content.
  lk.unlock();
  return SavePictureAsDrawn(hwnd, pngPath);
}

}  // namespace cvx::testing
