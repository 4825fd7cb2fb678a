// The window manager's own state: classes, windows, per-thread queues and
// input state. Only the files of platform/user include this header; the
// control classes register themselves through RegisterSystemClass.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/resource_templates.h"
#include "platform/user/winuser.h"

namespace cvx::user {

struct WndClass {
  std::u16string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ULONG_PTR menuName = 0;
  std::u16string menuNameText;
  bool system = false;  // registered by the platform for every module
  // A control class that keeps its state behind a pointer in its first window
  // bytes: the state goes with the window, even when a subclass procedure
  // keeps WM_NCDESTROY from the class's own procedure.
  bool controlState = false;
  std::vector<BYTE> extra;
  int windows = 0;
};

struct DialogInfo {
  HFONT font = nullptr;
  bool ownFont = false;
  int baseX = 0;  // dialog-unit base of the dialog's font
  int baseY = 0;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND savedFocus = nullptr;
  UINT defId = 0;
  uint64_t templateKey = 0;  // TemplateKey of the template it was built from
};

// One scroll bar: a window's own (SB_HORZ, SB_VERT) or a scroll-bar control's.
struct ScrollBarData {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  UINT disabled = 0;  // ESB_DISABLE_* arrows
  bool used = false;  // set through the scroll functions at least once
};

struct Window {
  HWND h = nullptr;
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // null for top-level windows (the desktop's children)
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // z-order: front (first in tab order) first
  RECT pos{};                  // in the parent's client coordinates (mirrored when the parent is)
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::vector<BYTE> extra;
  std::vector<std::pair<std::u16string, HANDLE>> props;
  std::u16string text;
  DWORD helpId = 0;
  DWORD tid = 0;
  HMENU menu = nullptr;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  bool destroyed = false;
  bool destroying = false;
  bool redraw = true;
  // painting
  bool dirty = false;
  bool erase = false;
  RECT update{};
  std::unique_ptr<DialogInfo> dlg;
  ScrollBarData scroll[2];  // SB_HORZ, SB_VERT
};

using WindowPtr = std::shared_ptr<Window>;

// One lock for the tree, the classes and the window data. Never held while
// a window procedure runs.
std::recursive_mutex& Lock();
WindowPtr Get(HWND h);  // null (and ERROR_INVALID_WINDOW_HANDLE) when not a live window
WindowPtr Peek(HWND h);  // the same without touching the thread error
HWND Desktop();
bool IsDesktop(HWND h);

// Registers a class every module can use (the dialog class, the standard and
// common controls). The name is matched without regard to case.
ATOM RegisterSystemClass(const WNDCLASSEXW& wc, bool controlState = false);

// Geometry helpers (take the lock themselves).
RECT WindowScreenRect(const Window& w);
RECT ClientScreenRect(const Window& w);
// Whether the window is laid out right to left (WS_EX_LAYOUTRTL, which a
// child takes from a mirrored parent): its leading edge is its right one.
// False for a handle that is no live window.
bool IsMirrored(const Window& w);
bool IsMirrored(HWND h);
// The close box of a window with a caption and a window menu, in screen
// coordinates: at the caption's trailing end (its left end when mirrored).
// False when the window has none.
bool CloseBoxScreenRect(const Window& w, RECT* box);

void ForgetWindow(HWND h);
std::vector<HWND> WindowsOfThread(DWORD tid);  // parents before children

// ---- queues
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  bool notify = false;  // SendNotifyMessage: nobody waits
  struct Queue* sender = nullptr;
  std::shared_ptr<struct Queue> senderHold;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  DWORD due = 0;
  TIMERPROC proc = nullptr;
};

struct Queue {
  DWORD tid = 0;
  std::vector<Timer> timers;  // guarded by m
  std::mutex m;
  std::condition_variable cv;
  uint64_t wake = 0;
  std::deque<MSG> posted;
  std::deque<MSG> input;  // keys and mouse: read after the posted messages
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  bool dead = false;
  // input state of the thread
  HWND focus = nullptr;
  HWND active = nullptr;
  std::vector<std::shared_ptr<SentMessage>> receiving;  // sends from other threads being handled
  DWORD msgTime = 0;
  POINT msgPos{};
  void Wake() {
    ++wake;
    cv.notify_all();
  }
};
using QueuePtr = std::shared_ptr<Queue>;

QueuePtr CurrentQueue();  // creates the calling thread's queue on first use
QueuePtr QueueOf(DWORD tid);  // null when the thread has none (or ended)
// Carries out the sends other threads made to this thread's windows.
void ProcessSentMessages(Queue& q);
// A due timer of the queue as a WM_TIMER message (q.m held); the next one's
// wait in milliseconds in *wait (INFINITE when none).
bool TakeTimer(Queue& q, MSG* out, HWND filter, UINT lo, UINT hi, UINT remove, DWORD* wait);
// Wakes the thread that owns `hwnd` (a paint became due).
void WakeOwner(HWND hwnd);

// The procedure a window runs, with the dialog manager's result contract for
// dialogs handled inside DefDlgProcW.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- input
POINT CurrentCursorPos();
void SetCurrentCursorPos(POINT p);
// Keyboard messages posted with this window go to the thread's focus (or
// its active window) when they are taken from the queue, as typed keys do.
inline const HWND kInputFocus = (HWND)(uintptr_t)0x7;
void SetFocusInternal(HWND hwnd);
HWND FocusOfThread(DWORD tid);
void OnWindowGone(HWND hwnd, DWORD tid);

// ---- painting
bool NextPaintWindow(DWORD tid, HWND filter, HWND* out);
void ResizeSurface(HWND hwnd);
bool AttachSurface(HWND hwnd);

// ---- window scroll bars: drawn into a window picture beside the client area
void DrawScrollBars(HDC dc, HWND hwnd, const RECT& windowRect, const RECT& clientRect);

// ---- dialogs
bool IsDialog(HWND hwnd);
void EnsureDialogClass();
// What tells a dialog template from another whatever window shows it: its
// size, its reading direction and its controls (ids, classes, styles,
// places). A property page built from a template is the same template.
uint64_t TemplateKey(const cvx::base::DialogTemplate& t);
// Builds a dialog from a template (modal: the caller runs its loop);
// RunModal also runs the loop, the modal script included, and answers the
// EndDialog result (-1 when the dialog can't be built).
HWND CreateDialogFrom(HINSTANCE inst, const cvx::base::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                      bool modal);
INT_PTR RunModal(HINSTANCE inst, const cvx::base::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);
void MapDlgUnits(const DialogInfo& d, RECT* r);

// the system's dialog-unit base: the system font's average width and height
void SystemFontUnits(int* x, int* y);
// average character width and height of a font, as the dialog manager measures them
void FontUnits(HFONT font, int* x, int* y);

// a text in UTF-16, null-safe
inline std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace cvx::user
