// Focus, activation, capture, cursors, and the input a test or the cvx
// tool feeds in (mouse clicks and keys go through hit testing and the
// queues exactly like input from a person).
#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/sync.h"
#include "platform/base/wtime.h"
#include "platform/testing.h"
#include "platform/user/internal.h"

namespace cvx::user {

namespace {

// Input state shared by every thread and guarded by m; the focus and the active window are kept in
// each thread's Queue instead. The stored handles can outlive their windows, so the getters pass
// them through Live. Functions here copy what they need under m and let it go before sending a
// message: a window procedure may call straight back into these functions, and m is not recursive.
struct InputState {
  std::mutex m;
  HWND foreground = nullptr;
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  bool clipped = false;
  RECT clip{};
  // One window at a time; a new request replaces it, and MoveMouse clears it once it has picked
  // the window to tell, so each request yields at most one leave.
  HWND tracking = nullptr;  // TME_LEAVE
  HWND lastUnder = nullptr;
};
InputState& In() {
  // Never freed, so static destructors and threads still running at exit can go on using it.
  static InputState* s = new InputState;
  return *s;
}

// Turns a handle whose window is gone into null. It uses Peek, so the caller's last error stays as
// it was.
HWND Live(HWND h) { return Peek(h) ? h : nullptr; }

// The window under a screen point and its hit-test code. Hidden windows and
// what lies below a window answering HTTRANSPARENT are passed over; a
// disabled child takes no mouse input, which goes to its parent instead.
HWND HitTest(POINT pt, int* code) {
  *code = HTNOWHERE;
  std::vector<HWND> tops;
  {
    // The list is copied because the WM_NCHITTEST sends below run window procedures, which must
    // not run under this lock and may change the tree.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    tops = Peek(Desktop())->children;
  }
  for (HWND top : tops) {
    auto t = Peek(top);
    // The list runs front to back, so the first visible window containing the point wins. A window
    // destroyed since the copy was taken is skipped.
    if (!t || !(t->style & WS_VISIBLE)) continue;
    RECT r = WindowScreenRect(*t);
    if (!PtInRect(&r, pt)) continue;
    // A disabled top-level window still hides what is behind it. HTERROR lets MouseButton refuse
    // the click.
    if (t->style & WS_DISABLED) {
      *code = HTERROR;
      return top;
    }
    HWND cur = top;
    for (;;) {
      std::vector<HWND> kids;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (auto c = Peek(cur)) kids = c->children;
      }
      RECT cr = ClientScreenRect(*Peek(cur));
      // Children are looked for only inside the client area; over the frame, cur itself answers
      // with a non-client code.
      if (!PtInRect(&cr, pt)) break;
      HWND next = nullptr;
      bool blocked = false;
      for (HWND k : kids) {
        auto kw = Peek(k);
        if (!kw || !(kw->style & WS_VISIBLE)) continue;
        RECT kr = WindowScreenRect(*kw);
        if (!PtInRect(&kr, pt)) continue;
        // The descent stops here, with cur still the parent; siblings behind the disabled child
        // are not tried.
        if (kw->style & WS_DISABLED) {
          blocked = true;
          break;
        }
        LRESULT ht = SendMessageW(k, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (ht == HTTRANSPARENT) continue;
        next = k;
        break;
      }
      if (!next || blocked) break;
      cur = next;
    }
    *code = (int)SendMessageW(cur, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    // The window is settled by now, so these two answers count as client area and the caller gets
    // a code it can act on.
    if (*code == HTTRANSPARENT || *code == HTNOWHERE) *code = HTCLIENT;
    return cur;
  }
  *code = HTNOWHERE;
  return nullptr;
}

DWORD ThreadOf(HWND h) {
  auto w = Peek(h);
  return w ? w->tid : 0;
}

// Queues one message with the time and cursor position of this moment, so the callers that move
// the mouse set the cursor first. False means the thread has no queue, for instance because tid is
// 0 for a dead window.
bool PostInput(DWORD tid, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  QueuePtr q = QueueOf(tid);
  if (!q) return false;
  std::lock_guard<std::mutex> lk(q->m);
  q->input.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), CurrentCursorPos()});
  q->Wake();
  return true;
}

// Keys go to the thread of the foreground window, or to the calling thread when there is none.
DWORD InputThread() {
  HWND fg;
  {
    std::lock_guard<std::mutex> lk(In().m);
    fg = Live(In().foreground);
  }
  return fg ? ThreadOf(fg) : GetCurrentThreadId();
}

}  // namespace

HWND FocusOfThread(DWORD tid) {
  QueuePtr q = QueueOf(tid);
  return q ? Live(q->focus) : nullptr;
}

// Drops each reference to the window without sending focus, activation or capture messages. The
// thread id is passed in, so the queue is found without looking the window up.
void OnWindowGone(HWND hwnd, DWORD tid) {
  if (QueuePtr q = QueueOf(tid)) {
    if (q->focus == hwnd) q->focus = nullptr;
    if (q->active == hwnd) q->active = nullptr;
  }
  auto& in = In();
  std::lock_guard<std::mutex> lk(in.m);
  if (in.foreground == hwnd) in.foreground = nullptr;
  if (in.capture == hwnd) in.capture = nullptr;
  if (in.tracking == hwnd) in.tracking = nullptr;
  if (in.lastUnder == hwnd) in.lastUnder = nullptr;
}

// Only records the focus: no checks, no activation and no messages, unlike SetFocus.
void SetFocusInternal(HWND hwnd) { CurrentQueue()->focus = hwnd; }

}  // namespace cvx::user

using namespace cvx::user;
using cvx::base::Fail;

extern "C" {

HWND WINAPI SetFocus(HWND hwnd) {
  QueuePtr q = CurrentQueue();
  if (hwnd) {
    auto w = Get(hwnd);
    if (!w) return nullptr;
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    HWND root = GetAncestor(hwnd, GA_ROOT);
    auto r = Peek(root);
    if (!r || (r->style & (WS_DISABLED | WS_MINIMIZE))) return nullptr;
    // Activation comes before the focus change, and prev is read after it, because a WM_ACTIVATE
    // handler may itself move the focus.
    if (Live(q->active) != root) SetActiveWindow(root);
  }
  HWND prev = Live(q->focus);
  if (prev == hwnd) return prev;
  // Stored before the old window is told, so its handler already sees the new focus and a nested
  // SetFocus shows up in the check below.
  q->focus = hwnd;
  if (prev) SendMessageW(prev, WM_KILLFOCUS, (WPARAM)hwnd, 0);
  // a focus change asked for while the old window was told wins
  if (q->focus != hwnd) return prev;
  // The WM_KILLFOCUS handler may have destroyed the new window.
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, (WPARAM)prev, 0);
  return prev;
}

HWND WINAPI GetFocus(void) { return Live(CurrentQueue()->focus); }

HWND WINAPI SetActiveWindow(HWND hwnd) {
  QueuePtr q = CurrentQueue();
  if (hwnd) {
    auto w = Get(hwnd);
    if (!w) return nullptr;
    // Only a top-level window of the calling thread can be made active; a null parent marks a
    // top-level one.
    if (w->tid != GetCurrentThreadId() || w->parent) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  HWND prev = Live(q->active);
  if (prev == hwnd) return prev;
  q->active = hwnd;
  if (prev) {
    SendMessageW(prev, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)hwnd);
  }
  // If a handler activated another window meanwhile, that nested call has done the work, and going
  // on would undo its foreground change.
  if (q->active != hwnd) return prev;
  if (hwnd) {
    {
      std::lock_guard<std::mutex> lk(In().m);
      In().foreground = hwnd;
    }
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), (LPARAM)prev);
  } else {
    // With no active window left, the thread gives up its focus too. Activating a window, by
    // contrast, sets no focus in this function.
    HWND f = Live(q->focus);
    if (f) {
      q->focus = nullptr;
      SendMessageW(f, WM_KILLFOCUS, 0, 0);
    }
  }
  return prev;
}

HWND WINAPI GetActiveWindow(void) { return Live(CurrentQueue()->active); }

HWND WINAPI GetForegroundWindow(void) {
  std::lock_guard<std::mutex> lk(In().m);
  return Live(In().foreground);
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (w->tid == GetCurrentThreadId()) {
    SetActiveWindow(root);
  } else {
    // For another thread's window only the foreground is recorded, with no activation messages.
    // That is enough to steer PressKey and TypeText to that thread.
    std::lock_guard<std::mutex> lk(In().m);
    In().foreground = root;
  }
  return TRUE;
}

HWND WINAPI SetCapture(HWND hwnd) {
  if (hwnd && !Get(hwnd)) return nullptr;
  HWND prev;
  {
    std::lock_guard<std::mutex> lk(In().m);
    prev = Live(In().capture);
    In().capture = hwnd;
  }
  // Sent after the swap and outside the lock, so the handler sees the new capture. Capturing again
  // with the same window sends nothing.
  if (prev && prev != hwnd) SendMessageW(prev, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
  return prev;
}

BOOL WINAPI ReleaseCapture(void) {
  HWND prev;
  {
    std::lock_guard<std::mutex> lk(In().m);
    prev = Live(In().capture);
    In().capture = nullptr;
  }
  if (prev) SendMessageW(prev, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) {
  std::lock_guard<std::mutex> lk(In().m);
  return Live(In().capture);
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return Fail(ERROR_INVALID_PARAMETER);
  if (track->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> lk(In().m);
    if (In().tracking == track->hwndTrack) In().tracking = nullptr;
    return TRUE;
  }
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (!Get(track->hwndTrack)) return FALSE;
  int code;
  HWND under = HitTest(CurrentCursorPos(), &code);
  // The pointer is already elsewhere, so the leave is posted at once and nothing is armed.
  if (under != track->hwndTrack) {
    PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  std::lock_guard<std::mutex> lk(In().m);
  In().tracking = track->hwndTrack;
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lk(In().m);
  HCURSOR old = In().cursor;
  In().cursor = cursor;
  return old;
}

HCURSOR WINAPI GetCursor(void) {
  std::lock_guard<std::mutex> lk(In().m);
  return In().cursor;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return Fail(ERROR_INVALID_PARAMETER);
  *point = CurrentCursorPos();
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  {
    std::lock_guard<std::mutex> lk(In().m);
    if (In().clipped) {
      // The right and bottom edges are exclusive: with a clip from 10 to 20, x = 50 becomes 19.
      // The inner max keeps the bounds in order for an empty clip (10 to 10 gives 10 and 10),
      // since std::clamp is undefined when the low bound exceeds the high one.
      x = std::clamp<int>(x, In().clip.left, std::max(In().clip.left, In().clip.right - 1));
      y = std::clamp<int>(y, In().clip.top, std::max(In().clip.top, In().clip.bottom - 1));
    }
  }
  // Done last, so a clip reaching past the screen can't take the pointer off it.
  x = std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
  y = std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
  SetCurrentCursorPos({x, y});
  return TRUE;
}

BOOL WINAPI ClipCursor(const RECT* rect) {
  {
    std::lock_guard<std::mutex> lk(In().m);
    In().clipped = rect != nullptr;
    if (rect) In().clip = *rect;
  }
  // Setting the current position again pulls the pointer into the new clip. The lock is released
  // first because SetCursorPos takes it too.
  POINT p = CurrentCursorPos();
  return SetCursorPos(p.x, p.y);
}

BOOL WINAPI GetClipCursor(LPRECT rect) {
  if (!rect) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lk(In().m);
  *rect = In().clipped ? In().clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}

int WINAPI ShowCursor(BOOL show) {
  std::lock_guard<std::mutex> lk(In().m);
  In().cursorCount += show ? 1 : -1;
  return In().cursorCount;
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

DWORD WINAPI GetDoubleClickTime(void) { return 500; }

}  // extern "C"

// ------------------------------------------------------------ driving input
namespace cvx::testing {

HWND WindowAt(POINT screen) {
  int code;
  return HitTest(screen, &code);
}

// True over a window's frame as well, though no move is posted there; false when no window is
// under the point.
bool MoveMouse(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  // Read back because the clip or the screen edge may have moved the point.
  screen = CurrentCursorPos();
  HWND capture = GetCapture();
  int code = HTCLIENT;
  // A captured mouse skips hit testing and keeps HTCLIENT, so the capture window gets client
  // coordinates even for points outside it.
  HWND target = capture ? capture : HitTest(screen, &code);
  HWND leave = nullptr;
  {
    std::lock_guard<std::mutex> lk(In().m);
    if (In().tracking && In().tracking != target) {
      leave = In().tracking;
      In().tracking = nullptr;
    }
    In().lastUnder = target;
  }
  // the leave is seen when the move is, after the input before it
  if (leave) PostInput(ThreadOf(leave), leave, WM_MOUSELEAVE, 0, 0);
  if (!target) return false;
  if (!capture) SendMessageW(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(code, WM_MOUSEMOVE));
  if (code != HTCLIENT) return true;
  POINT c = screen;
  ScreenToClient(target, &c);
  return PostInput(ThreadOf(target), target, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
}

bool MouseButton(POINT screen, int button, bool down) {
  SetCursorPos(screen.x, screen.y);
  screen = CurrentCursorPos();
  HWND capture = GetCapture();
  int code = HTCLIENT;
  HWND target = capture ? capture : HitTest(screen, &code);
  if (!target) return false;
  // Button 1 is the right one, 2 the middle one, and any other value the left.
  UINT base = button == 1 ? WM_RBUTTONDOWN : button == 2 ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
  // Each up message is numbered one above its down message (WM_LBUTTONDOWN 0x0201, WM_LBUTTONUP
  // 0x0202); the non-client ones below follow the same pattern.
  UINT msg = down ? base : base + 1;
  if (!capture) SendMessageW(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(code, msg));
  if (code == HTERROR) return false;  // a disabled window (the owner of a modal dialog)
  if (code != HTCLIENT) {
    // the frame's parts (the caption, its close box) take the button as
    // non-client messages, with the hit-test code and the screen point
    if (code == HTNOWHERE || code == HTTRANSPARENT) return true;
    UINT nc = button == 1 ? WM_NCRBUTTONDOWN : button == 2 ? WM_NCMBUTTONDOWN : WM_NCLBUTTONDOWN;
    return PostInput(ThreadOf(target), target, down ? nc : nc + 1, (WPARAM)code, MAKELPARAM(screen.x, screen.y));
  }
  POINT c = screen;
  ScreenToClient(target, &c);
  WPARAM keys = 0;
  if (down) keys |= button == 1 ? MK_RBUTTON : button == 2 ? MK_MBUTTON : MK_LBUTTON;
  return PostInput(ThreadOf(target), target, msg, keys, MAKELPARAM(c.x, c.y));
}

bool Click(POINT screen, int button) {
  // The release is left out when the press could not be delivered. Both are only queued, so the
  // window acts on them once its thread reads its queue.
  return MouseButton(screen, button, true) && MouseButton(screen, button, false);
}

bool ClickWindow(HWND hwnd, int button) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return false;
  // The click goes to whatever the hit test finds at the centre, which may be a child or a window
  // lying in front.
  return Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, button);
}

// Modifiers go down first and come up in reverse order around the key. Alt+F4 becomes Alt down
// (lParam 0x20000001), F4 down, F4 up (0xE0000001) and Alt up (0xC0000001). Bit 29 says Alt is
// held; bits 30 and 31 mark a release.
bool PressKey(UINT vk, UINT modifiers) {
  DWORD tid = InputThread();
  bool alt = modifiers & kAlt, shift = modifiers & kShift, ctrl = modifiers & kControl;
  UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
  LPARAM ctx = alt ? (1 << 29) : 0;
  bool ok = true;
  if (shift) ok &= PostInput(tid, kInputFocus, down, VK_SHIFT, 1 | ctx);
  if (ctrl) ok &= PostInput(tid, kInputFocus, down, VK_CONTROL, 1 | ctx);
  if (alt) ok &= PostInput(tid, kInputFocus, WM_SYSKEYDOWN, VK_MENU, 1 | ctx);
  ok &= PostInput(tid, kInputFocus, down, vk, 1 | ctx);
  ok &= PostInput(tid, kInputFocus, up, vk, 1 | ctx | (LPARAM)0xC0000000u);
  if (alt) ok &= PostInput(tid, kInputFocus, WM_KEYUP, VK_MENU, 1 | (LPARAM)0xC0000000u);
  if (ctrl) ok &= PostInput(tid, kInputFocus, up, VK_CONTROL, 1 | (LPARAM)0xC0000000u);
  if (shift) ok &= PostInput(tid, kInputFocus, up, VK_SHIFT, 1 | (LPARAM)0xC0000000u);
  return ok;
}

bool TypeText(const std::u16string& text) {
  DWORD tid = InputThread();
  bool ok = true;
  // One WM_CHAR per UTF-16 unit with no key down or up, so a character outside the basic plane
  // arrives as two messages.
  for (char16_t c : text) ok &= PostInput(tid, kInputFocus, WM_CHAR, c, 1);
  return ok;
}

void CloseFromCaption(HWND hwnd) { PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool ContextHelpClick(POINT screen) {
  int code;
  HWND hit = HitTest(screen, &code);
  if (!hit) return false;
  HWND top = GetAncestor(hit, GA_ROOT);
  // the caption's "?" puts the window in help mode; the click then names the
  // control under the pointer, disabled ones included
  HWND target = top;
  for (;;) {
    POINT c = screen;
    ScreenToClient(target, &c);
    // Only invisible children are skipped, so this walk reaches the disabled controls that HitTest
    // stops at.
    HWND child = ChildWindowFromPointEx(target, c, CWP_SKIPINVISIBLE);
    if (!child || child == target) break;
    target = child;
  }
  HELPINFO hi{};
  hi.cbSize = sizeof hi;
  hi.iContextType = HELPINFO_WINDOW;
  hi.iCtrlId = GetDlgCtrlID(target);
  hi.hItemHandle = target;
  hi.dwContextId = GetWindowContextHelpId(target);
  hi.MousePos = screen;
  SetCursorPos(screen.x, screen.y);
  // Sent rather than posted, because hi lives on this stack frame.
  SendMessageW(target, WM_HELP, 0, (LPARAM)&hi);
  return true;
}

int PumpMessages() {
  int n = 0;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The quit is put back for the caller's own loop with its exit code. Without the break this
      // loop would take it out again forever.
      PostQuitMessage((int)m.wParam);
      break;
    }
    HWND root = m.hwnd ? GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    // Dialogs get the first look, for keys such as Tab and Enter. A message handled there has
    // already been dispatched, so it must not go on to DispatchMessageW.
    if (root && IsDialog(root) && IsDialogMessageW(root, &m)) {
      ++n;
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    ++n;
  }
  return n;
}

}  // namespace cvx::testing

// Runs the full hit test, so it calls window procedures with WM_NCHITTEST, and it can return a
// disabled top-level window.
extern "C" HWND WINAPI WindowFromPoint(POINT point) {
  int code;
  return HitTest(point, &code);
}
