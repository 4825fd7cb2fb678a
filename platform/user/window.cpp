// Window classes, windows and their data, the window tree, z-order and
// geometry.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/internal.h"

namespace cvx::user {

namespace {

// Keeps the window classes and windows in one table behind a recursive lock, and answers class,
// tree, z-order and geometry calls from it. Creation finds a class, links a new window into its
// parent's child list and then sends the creation messages; destruction sends its messages and
// ends in ForgetWindow. Child lists run from front to back, and top-level windows have a null
// parent but sit in the desktop's list. Positions are relative to the parent's client area, so
// screen rectangles are computed by climbing the tree. Messages go out after the functions here
// release the lock, so a handler may change or destroy windows.
constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;

struct State {
  // Recursive because helpers lock again inside locked callers, as WindowScreenRect and
  // ClientScreenRect do when they call each other up the tree.
  std::recursive_mutex mu;
  std::unordered_map<HWND, WindowPtr> windows;
  std::vector<std::shared_ptr<WndClass>> classes;
  // Grows by 4 per window: the desktop takes 0x10010 and the next window 0x10014. Handles are not
  // handed out again, so a stale one does not come to mean a newer window.
  uintptr_t nextHandle = 0x10010;
  ATOM nextAtom = 0xC100;
  HWND desktop = nullptr;
};

// The initializer runs once even when several threads arrive together. The state is not deleted,
// so windows can still be looked up while static objects are torn down. The desktop is put
// together by hand because CreateWindowExW needs it in the table already.
State& S() {
  static State* s = [] {
    auto* st = new State;
    auto d = std::make_shared<Window>();
    d->h = (HWND)st->nextHandle;
    st->nextHandle += 4;
    d->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // This class belongs to the desktop window alone and is not added to classes, so FindClass
    // does not see it.
    d->cls = std::make_shared<WndClass>();
    d->cls->name = u"#32769";
    d->cls->atom = 0x8001;
    d->cls->system = true;
    d->tid = 0;
    d->pos = {0, 0, kScreenW, kScreenH};
    d->text = u"";
    st->desktop = d->h;
    st->windows[d->h] = d;
    return st;
  }();
  return *s;
}

// The class a name (or atom) stands for from `instance`: the module's own
// class first, then a global class of any module, then a system class.
std::shared_ptr<WndClass> FindClass(LPCWSTR name, HINSTANCE instance, bool exactInstance = false) {
  // Walks the list without locking, so the caller must hold the lock.
  auto& s = S();
  auto matches = [&](const WndClass& c) {
    // An atom is passed as a pointer whose value fits in 16 bits; it must be compared as a number
    // and not read as a string.
    if (IS_INTRESOURCE(name)) return c.atom == (ATOM)(ULONG_PTR)name;
    return cvx::base::EqualsNoCase(c.name, name);
  };
  for (auto& c : s.classes)
    if (!c->system && matches(*c) && c->instance == instance) return c;
  if (exactInstance) {
    for (auto& c : s.classes)
      if (c->system && matches(*c) && !instance) return c;
    return nullptr;
  }
  for (auto& c : s.classes)
    if (!c->system && (c->style & CS_GLOBALCLASS) && matches(*c)) return c;
  for (auto& c : s.classes)
    if (c->system && matches(*c)) return c;
  return nullptr;
}

// Shared by the public registration calls and RegisterSystemClass. Returns the class atom, or 0
// with the last error set. The name is tested for being an atom before its first character is
// read, since an atom is no valid address.
ATOM AddClass(const WNDCLASSEXW* wc, bool system) {
  if (!wc || !wc->lpszClassName || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName) ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  // System classes carry no instance, as they serve callers from any module.
  HINSTANCE inst = system ? nullptr : wc->hInstance;
  for (auto& c : s.classes) {
    bool same = IS_INTRESOURCE(wc->lpszClassName) ? c->atom == (ATOM)(ULONG_PTR)wc->lpszClassName
                                                   : cvx::base::EqualsNoCase(c->name, wc->lpszClassName);
    // A name can exist once as a system class and once per instance beside it. An existing global
    // class blocks the name for other instances too, as FindClass could otherwise not tell which
    // one they mean.
    if (same && c->system == system && (system || c->instance == inst || (c->style & CS_GLOBALCLASS))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WndClass>();
  if (IS_INTRESOURCE(wc->lpszClassName)) {
    c->atom = (ATOM)(ULONG_PTR)wc->lpszClassName;
    // A class registered by atom still needs a text name for GetClassNameW: atom 123 becomes
    // "#123".
    c->name = u"#" + cvx::base::FormatW(u"%u", (unsigned)c->atom);
  } else {
    c->name = wc->lpszClassName;
    c->atom = s.nextAtom++;
  }
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = inst;
  c->icon = wc->hIcon;
  // RegisterClassExW insists on the full size, but RegisterSystemClass does not, so a shorter
  // structure must not have its last field read.
  c->iconSmall = wc->cbSize >= sizeof(WNDCLASSEXW) ? wc->hIconSm : nullptr;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A menu name is either a resource number or text. They go into separate fields, so
  // GetClassInfoExW can give back the same kind.
  if (wc->lpszMenuName && IS_INTRESOURCE(wc->lpszMenuName))
    c->menuName = (ULONG_PTR)wc->lpszMenuName;
  else if (wc->lpszMenuName)
    c->menuNameText = wc->lpszMenuName;
  c->system = system;
  c->extra.assign(c->clsExtra, 0);
  s.classes.push_back(c);
  return c->atom;
}

// Border and caption insets of a window (left, top, right, bottom).
RECT Insets(DWORD style, DWORD exStyle) {
  RECT r{0, 0, 0, 0};
  int b = 0;
  // The frame kinds exclude one another, the thickest first, while the edge styles add to them:
  // WS_BORDER with WS_EX_CLIENTEDGE gives 1 + 2 = 3 on each side.
  if (style & WS_THICKFRAME)
    b = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    b = 1;
  if (exStyle & WS_EX_CLIENTEDGE) b += 2;
  if (exStyle & WS_EX_STATICEDGE) b += 1;
  r = {b, b, b, b};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Testing for a nonzero result would
  // give a plain bordered window a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  bool leftScroll = (exStyle & WS_EX_LEFTSCROLLBAR) != 0;
  if (style & WS_VSCROLL) (leftScroll ? r.left : r.right) += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

// The sign is tested before the cast, which would turn -1 into a huge number. With 16 extra bytes,
// an 8-byte value may start at 8 at the latest.
bool ValidLongIndex(const Window& w, int index, size_t size) {
  return index >= 0 && (size_t)index + size <= w.extra.size();
}

// Takes the window out of its parent's list but leaves w.parent as it is, so the caller sets the
// new parent afterwards. The lock must be held.
void Unlink(Window& w) {
  auto& s = S();
  HWND parent = w.parent ? w.parent : s.desktop;
  auto p = s.windows.find(parent);
  if (p == s.windows.end()) return;
  auto& list = p->second->children;
  list.erase(std::remove(list.begin(), list.end(), w.h), list.end());
}

// Inserts `w` into its parent's list after `after` (HWND_TOP, HWND_BOTTOM or
// a sibling).
void Link(Window& w, HWND after) {
  auto& s = S();
  HWND parent = w.parent ? w.parent : s.desktop;
  // The parent has to be in the table already, because indexing the map with an unknown handle
  // would add a null entry. The lock must be held.
  auto& list = s.windows[parent]->children;
  // Removing the window first lets the same call insert a new window or move one that is already
  // listed.
  list.erase(std::remove(list.begin(), list.end(), w.h), list.end());
  if (after == HWND_TOP || after == HWND_TOPMOST) {
    list.insert(list.begin(), w.h);
  } else if (after == HWND_BOTTOM || after == HWND_NOTOPMOST) {
    list.push_back(w.h);
  } else {
    // The window lands directly behind the sibling: in A, B, C, linking C after A gives A, C, B. A
    // sibling that is not in the list sends the window to the back.
    auto it = std::find(list.begin(), list.end(), after);
    if (it == list.end())
      list.push_back(w.h);
    else
      list.insert(it + 1, w.h);
  }
}

// Applies a change to the style under the lock and sends no messages; the callers announce the
// change themselves.
template <class F>
void SetStyleBits(Window& w, F change) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  change(w.style);
}

// Lists the descendants of h, each parent before its children, without h itself. The lock must be
// held, as the child lists are walked in place.
void CollectTree(HWND h, std::vector<HWND>* out) {
  auto& s = S();
  auto it = s.windows.find(h);
  if (it == s.windows.end()) return;
  for (HWND c : it->second->children) {
    out->push_back(c);
    CollectTree(c, out);
  }
}

}  // namespace

std::recursive_mutex& Lock() { return S().mu; }

// Looks a handle up without touching the last error, for checks where a missing window is normal.
// Null, unknown and destroyed handles give null. The shared pointer keeps the Window object alive
// for the caller even if the window is destroyed meanwhile, so call again after sending a message
// to learn whether it still exists.
WindowPtr Peek(HWND h) {
  if (!h) return nullptr;
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  auto it = s.windows.find(h);
  if (it == s.windows.end() || it->second->destroyed) return nullptr;
  return it->second;
}

// The variant for API entry points, where a bad handle must leave an error for the caller.
WindowPtr Get(HWND h) {
  WindowPtr w = Peek(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

HWND Desktop() { return S().desktop; }
bool IsDesktop(HWND h) { return h && h == S().desktop; }

// The flag says that windows of the class keep their state in the first extra slot. SendNcDestroy
// relies on it to release the state of a subclassed control.
ATOM RegisterSystemClass(const WNDCLASSEXW& wc, bool controlState) {
  ATOM atom = AddClass(&wc, true);
  if (atom && controlState) {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    for (auto& c : S().classes)
      if (c->atom == atom && c->system) c->controlState = true;
  }
  return atom;
}

bool IsMirrored(const Window& w) { return (w.exStyle & WS_EX_LAYOUTRTL) != 0; }

bool IsMirrored(HWND h) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  WindowPtr w = Peek(h);
  return w && IsMirrored(*w);
}

// Adds the parent's client origin, which ClientScreenRect finds by calling back here one level up,
// until a top-level window ends the climb. With a parent client area from 100, a child at 10
// starts at 110.
RECT WindowScreenRect(const Window& w) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!w.parent) return w.pos;
  auto p = S().windows.find(w.parent);
  if (p == S().windows.end()) return w.pos;
  RECT cs = ClientScreenRect(*p->second);
  RECT r;
  if (IsMirrored(*p->second)) {
    // A mirrored parent counts x leftwards from its right edge, so left and right change places:
    // with that edge at 500, a child at 10 to 60 covers 440 to 490.
    r.left = cs.right - w.pos.right;
    r.right = cs.right - w.pos.left;
  } else {
    r.left = cs.left + w.pos.left;
    r.right = cs.left + w.pos.right;
  }
  r.top = cs.top + w.pos.top;
  r.bottom = cs.top + w.pos.bottom;
  return r;
}

RECT ClientScreenRect(const Window& w) {
  RECT r = WindowScreenRect(w);
  RECT in = Insets(w.style, w.exStyle);
  // Insets knows nothing of mirroring, so a scroll bar on the right is moved to the left here, and
  // the other way round.
  if (IsMirrored(w)) std::swap(in.left, in.right);
  r.left += in.left;
  r.top += in.top;
  r.right -= in.right;
  r.bottom -= in.bottom;
  // A child has no menu bar; CreateWindowExW stores its menu argument as the id.
  if (!w.parent && w.menu) r.top += GetSystemMetrics(SM_CYMENU);
  // A window smaller than its frame gets an empty client area and not one of negative size.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Reports false and leaves box alone unless the window has both a full caption and a system menu.
bool CloseBoxScreenRect(const Window& w, RECT* box) {
  if ((w.style & WS_CAPTION) != WS_CAPTION || !(w.style & WS_SYSMENU)) return false;
  const RECT r = WindowScreenRect(w);
  const RECT in = Insets(w.style & ~(WS_CAPTION | WS_VSCROLL | WS_HSCROLL), w.exStyle);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  // With a caption of 19 pixels the side is 14, and (19 - 1 - 14) / 2 puts the box 2 pixels below
  // the top of the caption.
  const int side = std::max(4, caption - 5);
  const int top = r.top + in.top + (caption - 1 - side) / 2;
  // The box changes sides with the layout, staying 2 pixels away from the frame.
  if (IsMirrored(w))
    *box = RECT{r.left + in.left + 2, top, r.left + in.left + 2 + side, top + side};
  else
    *box = RECT{r.right - in.right - 2 - side, top, r.right - in.right - 2, top + side};
  return true;
}

// Used by DestroyWindow and by threads that end with windows left.
void ForgetWindow(HWND h) {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  auto it = s.windows.find(h);
  if (it == s.windows.end()) return;
  WindowPtr w = it->second;
  // Must come before the window leaves the table, while its parent can still be looked up from it.
  Unlink(*w);
  w->destroyed = true;
  // Balances the count raised in CreateWindowExW; UnregisterClassW refuses while it is above zero.
  if (w->cls) --w->cls->windows;
  s.windows.erase(it);
  cvx::gdi::DetachWindowSurface(h);
}

// Covers all levels of the tree, each parent before its children.
std::vector<HWND> WindowsOfThread(DWORD tid) {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  std::vector<HWND> out;
  std::vector<HWND> all;
  CollectTree(s.desktop, &all);
  for (HWND h : all)
    if (s.windows[h]->tid == tid) out.push_back(h);
  return out;
}

}  // namespace cvx::user

using namespace cvx::user;
using cvx::base::Fail;

extern "C" {

// ------------------------------------------------------------------ classes

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  // A null pointer passes this test on purpose and is turned down by AddClass.
  if (wc && wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return AddClass(wc, false);
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Starts zeroed, so the small icon, which the older structure lacks, is null.
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return AddClass(&ex, false);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (!className) return Fail(ERROR_INVALID_PARAMETER);
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    auto& c = *it;
    bool same = IS_INTRESOURCE(className) ? c->atom == (ATOM)(ULONG_PTR)className
                                          : cvx::base::EqualsNoCase(c->name, className);
    // The instance must match exactly, even for a global class, and system classes cannot be
    // removed this way.
    if (same && !c->system && c->instance == instance) {
      // A class in use stays registered until its last window has gone through ForgetWindow.
      if (c->windows > 0) return Fail(ERROR_CLASS_HAS_WINDOWS);
      s.classes.erase(it);
      return TRUE;
    }
  }
  return Fail(ERROR_CLASS_DOES_NOT_EXIST);
}

BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc) {
  if (!className || !wc) return Fail(ERROR_INVALID_PARAMETER);
  EnsureDialogClass();
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  auto c = FindClass(className, instance);
  if (!c || (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance != instance))
    return Fail(ERROR_CLASS_DOES_NOT_EXIST);
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  // A system class has no instance of its own, so the caller's is handed back.
  wc->hInstance = c->system ? instance : c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // The text pointer leads into the class record itself, so it is good only while the class stays
  // registered. The class name below is the caller's own pointer.
  wc->lpszMenuName = c->menuName ? (LPCWSTR)c->menuName : (c->menuNameText.empty() ? nullptr : c->menuNameText.c_str());
  wc->lpszClassName = className;
  wc->hIconSm = c->iconSmall;
  return c->atom;
}

// Goes through the extended call and copies the fields both structures have; wc is left alone on
// failure.
BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc) {
  if (!wc) return Fail(ERROR_INVALID_PARAMETER);
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  BOOL ok = GetClassInfoExW(instance, className, &ex);
  if (!ok) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = ex.lpszMenuName;
  wc->lpszClassName = ex.lpszClassName;
  return ok;
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, int index) {
  auto w = Get(hwnd);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  auto& c = *w->cls;
  switch (index) {
    case GCLP_WNDPROC: return (ULONG_PTR)c.proc;
    case GCLP_HCURSOR: return (ULONG_PTR)c.cursor;
    case GCLP_HICON: return (ULONG_PTR)c.icon;
    case GCLP_HICONSM: return (ULONG_PTR)c.iconSmall;
    case GCLP_HBRBACKGROUND: return (ULONG_PTR)c.background;
    case GCLP_HMODULE: return (ULONG_PTR)c.instance;
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return (ULONG_PTR)c.wndExtra;
    case GCL_CBCLSEXTRA: return (ULONG_PTR)c.clsExtra;
    case GCW_ATOM: return c.atom;
    case GCLP_MENUNAME: return c.menuName;
    default:
      // Non-negative indexes address the extra bytes of the class. memcpy is used because the
      // index need not be aligned for a ULONG_PTR.
      if (index >= 0 && (size_t)index + sizeof(ULONG_PTR) <= c.extra.size()) {
        ULONG_PTR v;
        std::memcpy(&v, c.extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

DWORD WINAPI GetClassLongW(HWND hwnd, int index) { return (DWORD)GetClassLongPtrW(hwnd, index); }

// Changes the record that the windows of the class share. A new GCLP_WNDPROC reaches only windows
// created afterwards, because CreateWindowExW copies the procedure into each window.
ULONG_PTR WINAPI SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = Get(hwnd);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  auto& c = *w->cls;
  ULONG_PTR old = 0;
  switch (index) {
    case GCLP_WNDPROC: old = (ULONG_PTR)c.proc; c.proc = (WNDPROC)value; return old;
    case GCLP_HCURSOR: old = (ULONG_PTR)c.cursor; c.cursor = (HCURSOR)value; return old;
    case GCLP_HICON: old = (ULONG_PTR)c.icon; c.icon = (HICON)value; return old;
    case GCLP_HICONSM: old = (ULONG_PTR)c.iconSmall; c.iconSmall = (HICON)value; return old;
    case GCLP_HBRBACKGROUND: old = (ULONG_PTR)c.background; c.background = (HBRUSH)value; return old;
    case GCL_STYLE: old = c.style; c.style = (UINT)value; return old;
    default:
      if (index >= 0 && (size_t)index + sizeof(ULONG_PTR) <= c.extra.size()) {
        std::memcpy(&old, c.extra.data() + index, sizeof old);
        std::memcpy(c.extra.data() + index, &value, sizeof value);
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// Cuts the name to fit and always ends it when it copies: "ListBox" into a buffer of 5 gives
// "List" and returns 4.
int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int count) {
  auto w = Get(hwnd);
  if (!w || !name || count <= 0) return 0;
  std::u16string n = w->cls->name;
  int len = std::min<int>((int)n.size(), count - 1);
  std::memcpy(name, n.data(), len * sizeof(WCHAR));
  name[len] = 0;
  return len;
}

// ------------------------------------------------------------------ windows

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  EnsureDialogClass();
  auto& s = S();
  QueuePtr q = CurrentQueue();
  WindowPtr w;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    if (!className) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto cls = FindClass(className, instance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    WindowPtr p;
    // A message-only window is made as an ordinary top-level one and is linked into the desktop's
    // list.
    if (parent == HWND_MESSAGE) parent = nullptr;
    // The desktop counts as no parent, so p stays null and a WS_CHILD window asked for there is
    // refused below.
    if (parent && !IsDesktop(parent)) {
      p = Peek(parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    if ((style & WS_CHILD) && !p) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    w = std::make_shared<Window>();
    w->h = (HWND)s.nextHandle;
    s.nextHandle += 4;
    w->cls = cls;
    w->proc = cls->proc;
    w->tid = GetCurrentThreadId();
    w->instance = instance;
    w->extra.assign(cls->wndExtra, 0);
    if (style & WS_CHILD) {
      w->parent = parent;
      // For a child the menu argument carries the control id and not a menu handle.
      w->id = (LONG_PTR)menu;
      // Mirroring passes down to children unless the parent opts out. It is settled before the
      // style is stored and put into the CREATESTRUCTW, so both agree.
      if (IsMirrored(*p) && !(p->exStyle & WS_EX_NOINHERITLAYOUT)) exStyle |= WS_EX_LAYOUTRTL;
    } else {
      // the owner of a top-level window is a top-level window
      WindowPtr o = p;
      while (o && o->parent) o = Peek(o->parent);
      w->owner = o ? o->h : nullptr;
      w->menu = menu;
      // A window that is neither child nor popup is an overlapped one and gets a caption whether
      // asked for or not.
      if (!(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    }
    // The window starts hidden even if WS_VISIBLE was given. ShowWindow at the end then sees a
    // real change and sends the messages and repaints that go with it.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    if (!(style & WS_CHILD)) {
      // A default x replaces y as well, and a default width replaces the height, whatever was
      // passed for them.
      if (x == CW_USEDEFAULT) x = 40, y = 40;
      if (width == CW_USEDEFAULT) width = 640, height = 480;
    } else {
      if (x == CW_USEDEFAULT) x = 0, y = 0;
      if (width == CW_USEDEFAULT) width = 0, height = 0;
    }
    w->pos = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // The window enters the table before its first message, so its procedure can already use the
    // handle.
    s.windows[w->h] = w;
    ++cls->windows;
    // New children go behind their siblings, so the one created first stays in front; a new
    // top-level window goes to the front.
    Link(*w, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);
  }
  HWND h = w->h;
  AttachSurface(h);
  std::u16string name = windowName && !IS_INTRESOURCE(windowName) ? std::u16string(windowName) : u"";
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = (LONG)style;
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (!(style & WS_CHILD)) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {1280, 1024};
    mmi.ptMaxTrackSize = {1280 + 16, 1024 + 16};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    // A top-level window gets this before WM_NCCREATE, so a procedure that sets up its state there
    // must cope with having none yet.
    SendMessageW(h, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  }
  // Zero from WM_NCCREATE cancels the creation. The error is set after DestroyWindow, whose
  // messages could overwrite it.
  if (!SendMessageW(h, WM_NCCREATE, 0, (LPARAM)&cs)) {
    if (IsWindow(h)) DestroyWindow(h);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A handler may destroy its own window, so the handle is checked again before the next step.
  if (!IsWindow(h)) return nullptr;
  // WM_CREATE cancels with -1, while 0 means success, the reverse of WM_NCCREATE.
  if (SendMessageW(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    if (IsWindow(h)) DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  RECT cr;
  GetClientRect(h, &cr);
  SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
  SendMessageW(h, WM_MOVE, 0, MAKELPARAM(w->pos.left, w->pos.top));
  // The parent hears of the child after the child has been created and sized. The low word holds
  // the event and the high word the child's id.
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, (WORD)(ULONG_PTR)menu), (LPARAM)h);
  if (!IsWindow(h)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  (void)name;
  return h;
}

// WM_DESTROY goes to the parent before its children. The list is copied after the parent's handler
// has run, as that may have destroyed some children, and each is checked again because a sibling's
// handler may have done the same.
static void SendDestroy(HWND h) {
  SendMessageW(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  if (auto w = Peek(h)) {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    kids = w->children;
  }
  for (HWND c : kids)
    if (Peek(c)) SendDestroy(c);
}

// Runs from the bottom up: children receive WM_NCDESTROY and leave the table before their parent
// does. The window is still valid during its own message and is forgotten right after it.
static void SendNcDestroy(HWND h) {
  std::vector<HWND> kids;
  if (auto w = Peek(h)) {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    kids = w->children;
  }
  for (HWND c : kids)
    if (Peek(c)) SendNcDestroy(c);
  SendMessageW(h, WM_NCDESTROY, 0, 0);
  // a subclassed control whose own procedure did not see the message still
  // lets its state go with the window
  if (auto w = Peek(h)) {
    WNDPROC classProc = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(S().mu);
      if (w->cls && w->cls->controlState && w->proc != w->cls->proc && w->extra.size() >= sizeof(LONG_PTR)) {
        LONG_PTR state = 0;
        memcpy(&state, w->extra.data(), sizeof state);
        // A slot that is still filled is taken as the sign that the class procedure has not
        // released its state. A slot already at zero prevents a second release.
        if (state) classProc = w->cls->proc;
      }
    }
    // Called outside the lock, like other window procedures.
    if (classProc) CallWindowProcW(classProc, h, WM_NCDESTROY, 0, 0);
  }
  ForgetWindow(h);
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w || IsDesktop(hwnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Only the thread that created a window may destroy it.
  if (w->tid != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
  // A handler that calls DestroyWindow again for the same window ends here with success, so the
  // teardown does not recurse.
  if (w->destroying) return TRUE;
  w->destroying = true;
  // owned windows go first
  if (!w->parent) {
    std::vector<HWND> owned;
    {
      // The handles are collected first because each DestroyWindow sends messages and erases
      // entries from the map walked here.
      std::lock_guard<std::recursive_mutex> lock(S().mu);
      for (auto& [h, o] : S().windows)
        if (o->owner == hwnd && !o->destroying) owned.push_back(h);
    }
    // Destroying one owned window may take another along, so each is looked up again. Those of
    // other threads are left, since this thread may not destroy them.
    for (HWND o : owned)
      if (Peek(o) && Peek(o)->tid == GetCurrentThreadId()) DestroyWindow(o);
  }
  if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, (WORD)w->id), (LPARAM)hwnd);
  if (w->style & WS_VISIBLE) {
    if (w->parent)
      ShowWindow(hwnd, SW_HIDE);
    else
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Focus and capture are taken away while IsChild can still climb from a descendant to this
  // window; once the tree is dismantled that link is lost.
  HWND focus = GetFocus();
  if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocusInternal(nullptr);
  if (GetCapture() == hwnd || IsChild(hwnd, GetCapture())) ReleaseCapture();
  SendDestroy(hwnd);
  std::vector<HWND> all{hwnd};
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    // The handles are noted now because SendNcDestroy removes them from the table, while
    // OnWindowGone has to be told of each one afterwards.
    CollectTree(hwnd, &all);
  }
  SendNcDestroy(hwnd);
  for (HWND h : all) OnWindowGone(h, w->tid);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return Peek(hwnd) != nullptr; }

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = Get(hwnd);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->instance;
    // One index serves both relations: the parent of a child, or the owner of a top-level window.
    case GWLP_HWNDPARENT: return (LONG_PTR)(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->parent ? w->id : (LONG_PTR)w->menu;
    // Passing through LONG extends the sign, so a style with WS_POPUP (0x80000000) comes back as a
    // negative value.
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_USERDATA: return w->userData;
    default:
      if (ValidLongIndex(*w, index, sizeof(LONG_PTR))) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG WINAPI GetWindowLongW(HWND hwnd, int index) {
  // Extra bytes are read here directly, because the pointer-sized call would demand room for a
  // whole LONG_PTR: with 8 extra bytes, index 4 is valid for a LONG only.
  if (index >= 0) {
    auto w = Get(hwnd);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    if (!ValidLongIndex(*w, index, sizeof(LONG))) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return (LONG)GetWindowLongPtrW(hwnd, index);
}

// Does the work of both setters, with size telling how many extra bytes to write. A stored value
// of zero and a failure both return 0, so success clears the last error for callers to tell them
// apart.
static LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, size_t size) {
  auto w = Get(hwnd);
  if (!w) return 0;
  if (IsDesktop(hwnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR old = 0;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    struct {
      DWORD styleOld, styleNew;
    } ss;
    {
      std::lock_guard<std::recursive_mutex> lock(S().mu);
      ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    ss.styleNew = (DWORD)value;
    // The handler may alter styleNew, and what it leaves there is stored. The lock is released for
    // the message and taken again to write.
    SendMessageW(hwnd, WM_STYLECHANGING, (WPARAM)index, (LPARAM)&ss);
    {
      std::lock_guard<std::recursive_mutex> lock(S().mu);
      if (index == GWL_STYLE) {
        // visibility changes only through ShowWindow
        w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        if ((ss.styleNew & WS_VISIBLE) != (w->style & WS_VISIBLE)) w->style ^= WS_VISIBLE;
      } else {
        w->exStyle = ss.styleNew;
      }
    }
    SendMessageW(hwnd, WM_STYLECHANGED, (WPARAM)index, (LPARAM)&ss);
    SetLastError(0);
    return (LONG_PTR)(LONG)ss.styleOld;
  }
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  SetLastError(0);
  switch (index) {
    // Subclasses this one window; the class keeps its procedure, which is how SendNcDestroy
    // notices the difference.
    case GWLP_WNDPROC: old = (LONG_PTR)w->proc; w->proc = (WNDPROC)value; return old;
    case GWLP_HINSTANCE: old = (LONG_PTR)w->instance; w->instance = (HINSTANCE)value; return old;
    case GWLP_ID:
      if (w->parent) {
        old = w->id;
        w->id = value;
      } else {
        old = (LONG_PTR)w->menu;
        w->menu = (HMENU)value;
      }
      return old;
    case GWLP_USERDATA: old = w->userData; w->userData = value; return old;
    case GWLP_HWNDPARENT:
      // The parent of a child cannot be changed through this index; SetParent also moves the
      // window between the child lists.
      if (w->parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = (LONG_PTR)w->owner;
      w->owner = (HWND)value;
      return old;
    default:
      if (ValidLongIndex(*w, index, size)) {
        std::memcpy(&old, w->extra.data() + index, size);
        // Just the low four bytes were filled, so the sign is restored: stored 0xFFFFFFFF is
        // returned as -1.
        if (size == 4) old = (LONG_PTR)(LONG)old;
        std::memcpy(w->extra.data() + index, &value, size);
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  return SetLong(hwnd, index, value, sizeof(LONG_PTR));
}

LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  return (LONG)SetLong(hwnd, index, index >= 0 ? (LONG_PTR)(ULONG)value : (LONG_PTR)value, sizeof(LONG));
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto w = Get(hwnd);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->tid;
}

// Upper case makes property names match whatever their case. Atom 5 becomes "#5", so the string
// "#5" reaches the same property.
static std::u16string PropKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return u"#" + cvx::base::FormatW(u"%u", (unsigned)(ULONG_PTR)name);
  return cvx::base::ToUpper(name);
}

BOOL WINAPI SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  std::u16string k = PropKey(name);
  // An existing entry is overwritten, so a name occurs once in the list. The old handle is not
  // freed; it remains the caller's concern.
  for (auto& p : w->props)
    if (p.first == k) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(k, data);
  return TRUE;
}

HANDLE WINAPI GetPropW(HWND hwnd, LPCWSTR name) {
  auto w = Get(hwnd);
  if (!w || !name) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  std::u16string k = PropKey(name);
  for (auto& p : w->props)
    if (p.first == k) return p.second;
  return nullptr;
}

// Hands the stored handle back to the caller, as the window does not own it. Null can mean a
// missing property or one stored as null.
HANDLE WINAPI RemovePropW(HWND hwnd, LPCWSTR name) {
  auto w = Get(hwnd);
  if (!w || !name) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  std::u16string k = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == k) {
      HANDLE d = it->second;
      w->props.erase(it);
      return d;
    }
  return nullptr;
}

BOOL WINAPI SetWindowContextHelpId(HWND hwnd, DWORD id) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  w->helpId = id;
  return TRUE;
}

DWORD WINAPI GetWindowContextHelpId(HWND hwnd) {
  auto w = Get(hwnd);
  return w ? w->helpId : 0;
}

// --------------------------------------------------------------------- tree

HWND WINAPI GetParent(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return nullptr;
  // The style bits decide and not the parent field: a child gives its parent, a popup its owner,
  // and an overlapped window null even if it is owned.
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND WINAPI SetParent(HWND child, HWND newParent) {
  auto w = Get(child);
  if (!w) return nullptr;
  if (IsDesktop(newParent)) newParent = nullptr;
  WindowPtr p;
  if (newParent) {
    p = Get(newParent);
    if (!p) return nullptr;
    // Putting a window under itself or a descendant would make a ring, and the loops that climb
    // the parents would not end.
    if (newParent == child || IsChild(child, newParent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  HWND old = w->parent ? w->parent : Desktop();
  // Measured while the old parent still applies. The position is then converted, so the window
  // keeps its place on the screen.
  RECT sr = WindowScreenRect(*w);
  Unlink(*w);
  w->parent = newParent;
  if (newParent) {
    // A window inside a parent has no owner. Its style bits are not touched, so changing WS_CHILD
    // is up to the caller.
    w->owner = nullptr;
    RECT cs = ClientScreenRect(*p);
    int wd = sr.right - sr.left, ht = sr.bottom - sr.top;
    // In a mirrored parent x is the distance between the right edges: client edge 500 and window
    // edge 490 give 10.
    int x = IsMirrored(*p) ? cs.right - sr.right : sr.left - cs.left;
    w->pos = {x, sr.top - cs.top, x + wd, sr.top - cs.top + ht};
  } else {
    w->pos = sr;
  }
  Link(*w, HWND_TOP);
  return old;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  auto w = Get(hwnd);
  if (!w || IsDesktop(hwnd)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  switch (flags) {
    // Unlike GetParent, this names the desktop for a top-level window and ignores owners.
    case GA_PARENT: return w->parent ? w->parent : Desktop();
    case GA_ROOT: {
      WindowPtr r = w;
      while (r->parent) r = Peek(r->parent);
      return r->h;
    }
    case GA_ROOTOWNER: {
      WindowPtr r = w;
      // Climbs to the top-level window, steps to its owner and climbs again, until there is no
      // owner or the owner is gone.
      for (;;) {
        while (r->parent) r = Peek(r->parent);
        if (!r->owner || !Peek(r->owner)) break;
        r = Peek(r->owner);
      }
      return r->h;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
  auto w = Get(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  // Because the list runs from front to back, the first entry is the topmost child.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->parent ? nullptr : w->owner;
  if (cmd == GW_ENABLEDPOPUP) return nullptr;
  if (IsDesktop(hwnd)) return nullptr;
  auto p = Peek(w->parent ? w->parent : Desktop());
  auto& list = p->children;
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    // Next means further back and previous further forward: in A, B, C the next of B is C and its
    // previous is A.
    case GW_HWNDNEXT: return it + 1 == list.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND WINAPI GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : Desktop(), GW_CHILD); }
HWND WINAPI GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

// True for descendants at any depth, but not for the window itself. Top-level windows have a null
// parent, so they are not children of the desktop here.
BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  if (!parent || !hwnd) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  auto w = Peek(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Peek(w->parent);
  }
  return FALSE;
}

HWND WINAPI GetDesktopWindow(void) { return Desktop(); }

// Works on a copy of the child list and calls back without the lock, so the callback may create or
// destroy windows. Those that vanished meanwhile are skipped, and new siblings are not visited.
// FALSE from the callback ends the walk at every level.
static BOOL EnumTree(HWND parent, WNDENUMPROC proc, LPARAM lParam, bool deep) {
  std::vector<HWND> kids;
  if (auto w = Peek(parent)) {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    kids = w->children;
  }
  for (HWND c : kids) {
    if (!Peek(c)) continue;
    if (!proc(c, lParam)) return FALSE;
    if (deep && !EnumTree(c, proc, lParam, true)) return FALSE;
  }
  return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return Fail(ERROR_INVALID_PARAMETER);
  if (!parent) return EnumWindows(proc, lParam);
  if (!Get(parent)) return FALSE;
  // The result is dropped: a callback that stops early still gives TRUE here, whereas EnumWindows
  // returns FALSE for it.
  EnumTree(parent, proc, lParam, true);
  return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return Fail(ERROR_INVALID_PARAMETER);
  return EnumTree(Desktop(), proc, lParam, false);
}

BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    // Looks at top-level windows only, and gathers them first so that the callbacks run without
    // the lock.
    for (HWND h : Peek(Desktop())->children)
      if (Peek(h)->tid == threadId) tops.push_back(h);
  }
  for (HWND h : tops)
    if (Peek(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  if (!parent) parent = Desktop();
  auto p = Get(parent);
  if (!p) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  // The search starts behind childAfter, so passing the last result finds the next match. If
  // childAfter is not among the children, nothing is found.
  bool started = childAfter == nullptr;
  for (HWND c : p->children) {
    if (!started) {
      started = c == childAfter;
      continue;
    }
    auto w = Peek(c);
    if (className) {
      bool same = IS_INTRESOURCE(className) ? w->cls->atom == (ATOM)(ULONG_PTR)className
                                            : cvx::base::EqualsNoCase(w->cls->name, className);
      if (!same) continue;
    }
    // Compares the stored text exactly, case included, unlike the class name, and sends no message
    // to the window.
    if (windowName && w->text != windowName) continue;
    return c;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

// ---------------------------------------------------------- geometry, state

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = Get(hwnd);
  if (!w || IsDesktop(hwnd)) return FALSE;
  // A sibling handle is checked only when the z-order is to change; the special values are not
  // windows and are let through.
  if (!(flags & SWP_NOZORDER) && insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM &&
      insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST && !Peek(insertAfter))
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    // Fields the caller wants kept are filled with the current values, so the handler of
    // WM_WINDOWPOSCHANGING sees the real rectangle.
    if (flags & SWP_NOMOVE) wp.x = w->pos.left, wp.y = w->pos.top;
    if (flags & SWP_NOSIZE) wp.cx = w->pos.right - w->pos.left, wp.cy = w->pos.bottom - w->pos.top;
  }
  if (wp.cx < 0) wp.cx = 0;
  if (wp.cy < 0) wp.cy = 0;
  // The handler may rewrite position, size, z-order and flags; from here on most decisions follow
  // wp and not the arguments.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
  if (!IsWindow(hwnd)) return FALSE;
  RECT oldClient;
  GetClientRect(hwnd, &oldClient);
  bool changedGeometry;
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    RECT np{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    changedGeometry = np.left != w->pos.left || np.top != w->pos.top || np.right != w->pos.right ||
                      np.bottom != w->pos.bottom;
    w->pos = np;
    // z-order: SWP_NOZORDER wins over whatever insert-after says
    if (!(wp.flags & SWP_NOZORDER) && wp.hwndInsertAfter != hwnd) {
      auto after = Peek(wp.hwndInsertAfter);
      // A window can only be placed behind one with the same parent; other windows are ignored
      // without an error. The test for values up to 1 covers HWND_TOP (0) and HWND_BOTTOM (1).
      bool sibling = !after || after->parent == w->parent;
      if (sibling || (uintptr_t)wp.hwndInsertAfter <= 1 || wp.hwndInsertAfter == HWND_TOPMOST ||
          wp.hwndInsertAfter == HWND_NOTOPMOST)
        Link(*w, wp.hwndInsertAfter);
    }
  }
  if (changedGeometry) ResizeSurface(hwnd);
  if (wp.flags & SWP_SHOWWINDOW) {
    bool was = (w->style & WS_VISIBLE) != 0;
    if (!was) {
      // The message goes out while the window still counts as hidden, and the bit is set after it.
      // A window already visible gets neither.
      SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      SetStyleBits(*w, [](DWORD& st) { st |= WS_VISIBLE; });
      // Everything the window brings onto the screen is painted, its
      // children too: a parent that clips its children (WS_CLIPCHILDREN)
      // only keeps its own painting off them. Children that were made while
      // the window was hidden were never invalidated.
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
  } else if (wp.flags & SWP_HIDEWINDOW) {
    if (w->style & WS_VISIBLE) {
      SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
      SetStyleBits(*w, [](DWORD& st) { st &= ~WS_VISIBLE; });
      HWND focus = GetFocus();
      // A hidden window must not keep the focus, so it passes to the parent, or to no window for a
      // top-level one.
      if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(w->parent);
    }
  }
  // Sent even if nothing changed, and after the new position and visibility are in place.
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
  if (changedGeometry && !(wp.flags & SWP_NOREDRAW)) {
    InvalidateRect(hwnd, nullptr, TRUE);
    if (w->parent) {
      // the parent shows what the window uncovered
      InvalidateRect(w->parent, nullptr, TRUE);
    }
  }
  (void)oldClient;
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {
// An HDWP is a pointer to this list on the heap. It belongs to the sequence of calls and is freed
// by EndDeferWindowPos or by a failing DeferWindowPos.
struct DeferList {
  std::vector<WINDOWPOS> items;
};
}  // namespace

HDWP WINAPI BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* d = new DeferList;
  d->items.reserve(count);
  return (HDWP)d;
}

HDWP WINAPI DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!info) return nullptr;
  if (!IsWindow(hwnd)) {
    // Failure ends the whole sequence: the list is gone, so the caller must go on with the
    // returned null and not with the old handle.
    delete (DeferList*)info;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  ((DeferList*)info)->items.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
  return info;
}

BOOL WINAPI EndDeferWindowPos(HDWP info) {
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  auto* d = (DeferList*)info;
  BOOL ok = TRUE;
  // The moves are carried out one after another in the order they were added. One that fails makes
  // the result FALSE but does not hold up the rest.
  for (auto& i : d->items)
    if (!SetWindowPos(i.hwnd, i.hwndInsertAfter, i.x, i.y, i.cx, i.cy, i.flags)) ok = FALSE;
  delete d;
  return ok;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  auto w = Get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = WindowScreenRect(*w);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = Get(hwnd);
  if (!w || !rect) return FALSE;
  // Only the size matters, as client coordinates start at 0,0 by definition.
  RECT c = ClientScreenRect(*w);
  *rect = {0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return Fail(ERROR_INVALID_PARAMETER);
  // Scroll bars are masked out, so a caller who wants them must add their size. For WS_BORDER
  // alone, 0,0,100,50 grows to -1,-1,101,51.
  RECT in = Insets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle);
  rect->left -= in.left;
  rect->top -= in.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

// Screen point to the window's client coordinates and back; a mirrored
// window's client x runs leftwards from the client area's right edge.
static void ToClient(const Window& w, POINT* p) {
  RECT c = ClientScreenRect(w);
  // The mirrored formula is its own inverse, which is why ToScreen uses it as well: with the right
  // edge at 500, screen x 490 and client x 10 turn into each other.
  p->x = IsMirrored(w) ? c.right - p->x : p->x - c.left;
  p->y -= c.top;
}
static void ToScreen(const Window& w, POINT* p) {
  RECT c = ClientScreenRect(w);
  p->x = IsMirrored(w) ? c.right - p->x : p->x + c.left;
  p->y += c.top;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  auto w = Get(hwnd);
  if (!w || !point) return FALSE;
  ToScreen(*w, point);
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  auto w = Get(hwnd);
  if (!w || !point) return FALSE;
  ToClient(*w, point);
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  WindowPtr f, t;
  // A null handle or the desktop means screen coordinates; f or t then stays null and its half of
  // the conversion is left out.
  if (from && !IsDesktop(from) && !(f = Get(from))) return 0;
  if (to && !IsDesktop(to) && !(t = Get(to))) return 0;
  bool mf = f && IsMirrored(*f), mt = t && IsMirrored(*t);
  // The return value is the shift of the point 0,0, found by sending it through the same steps as
  // the caller's points.
  POINT origin{0, 0};
  if (f) ToScreen(*f, &origin);
  if (t) ToClient(*t, &origin);
  for (UINT i = 0; points && i < count; ++i) {
    if (f) ToScreen(*f, &points[i]);
    if (t) ToClient(*t, &points[i]);
  }
  // two points are a rectangle: keep left <= right when one side is mirrored
  if (points && count == 2 && mf != mt) std::swap(points[0].x, points[1].x);
  // A shift of zero is a valid result, so the error is cleared to tell it from a failure.
  SetLastError(0);
  return MAKELONG((WORD)(SHORT)origin.x, (WORD)(SHORT)origin.y);
}

HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  auto p = Get(parent);
  if (!p) return nullptr;
  RECT cr;
  GetClientRect(parent, &cr);
  // A point outside the client area gives null, while one inside that hits no child gives the
  // parent itself.
  if (!PtInRect(&cr, point)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  // Only direct children are tried, front to back, so the first hit is the one on top. Their
  // positions are relative to this client area, like the point, so no conversion is needed.
  for (HWND c : p->children) {
    auto w = Peek(c);
    if (!w) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(w->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (w->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (w->exStyle & WS_EX_TRANSPARENT)) continue;
    if (PtInRect(&w->pos, point)) return c;
  }
  return parent;
}

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

HWND WINAPI RealChildWindowFromPoint(HWND parent, POINT point) {
  return ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  auto w = Peek(hwnd);
  if (!w) return FALSE;
  // A window is visible only if it and its ancestors up to the top-level window have the bit, so a
  // child of a hidden parent is not.
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
    w = Peek(w->parent);
  }
  return FALSE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  // The return value tells whether the window was visible before the call and not whether the call
  // worked.
  bool was = (w->style & WS_VISIBLE) != 0;
  if (cmd == SW_HIDE) {
    if (!was) return FALSE;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  UINT f = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  // Children are not activated, nor windows shown with one of the three commands that ask for no
  // activation. Showing a window that is already visible still activates it.
  bool activate = !w->parent && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE;
  if (!was) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, f | SWP_NOACTIVATE);
  if (activate) SetActiveWindow(hwnd);
  return was;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    SetStyleBits(*w, [](DWORD& st) { st &= ~WS_DISABLED; });
    SendMessageW(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // Sent before the bit is set, so that the window can end a running mode, such as a mouse drag,
    // while it is still enabled.
    SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
    SetStyleBits(*w, [](DWORD& st) { st |= WS_DISABLED; });
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
    SendMessageW(hwnd, WM_ENABLE, FALSE, 0);
  }
  // Reports the state before the call: TRUE means that the window was disabled.
  return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  auto w = Get(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI IsIconic(HWND hwnd) {
  auto w = Get(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND hwnd) {
  auto w = Get(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL WINAPI BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Get(hwnd)) return FALSE;
  // Goes through the window procedure, so a control can react to its new text.
  return SendMessageW(hwnd, WM_SETTEXT, 0, (LPARAM)text) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int count) {
  auto w = Get(hwnd);
  if (!w || !text || count <= 0) return 0;
  if (w->tid == GetCurrentThreadId()) return (int)SendMessageW(hwnd, WM_GETTEXT, (WPARAM)count, (LPARAM)text);
  // another thread's window: the stored text, without a message that would
  // wait for that thread
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  // Leaves room for the final zero: five characters into a buffer of 4 give three, and 3 is
  // returned.
  int len = std::min<int>((int)w->text.size(), count - 1);
  std::memcpy(text, w->text.data(), len * sizeof(WCHAR));
  text[len] = 0;
  return len;
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return 0;
  if (w->tid == GetCurrentThreadId()) return (int)SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return (int)w->text.size();
}

// -------------------------------------------------------------- rectangles

BOOL WINAPI SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = {left, top, right, bottom};
  return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL WINAPI CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// A null pointer counts as empty, and so does a rectangle with its edges in the wrong order.
BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->left >= r->right || r->top >= r->bottom; }
BOOL WINAPI PtInRect(const RECT* r, POINT p) {
  // The right and bottom edges lie outside, so neighbouring rectangles do not share a point: 0 to
  // 10 contains 9 but not 10.
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so dst may be the same rectangle as a or b. Rectangles that merely
  // touch, such as 0 to 10 and 10 to 20, do not intersect.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = {0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty rectangle is left out, as its coordinates would otherwise stretch the result towards
  // them.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      *dst = {0, 0, 0, 0};
      return FALSE;
    }
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL WINAPI SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a, i;
  if (IntersectRect(&i, a, b)) {
    // A part is cut off only if the rest is still one rectangle, so b must span the full height or
    // width and reach an edge. From 0 to 100, cutting 0 to 30 leaves 30 to 100, while 40 to 60
    // leaves a whole.
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  *dst = r;
  // FALSE means that nothing is left, as when b covers a completely.
  return !IsRectEmpty(&r);
}
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  // A null pointer on either side gives FALSE, even when both are null.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

}  // extern "C"
