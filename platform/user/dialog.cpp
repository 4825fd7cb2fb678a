// Dialogs: windows built from templates in dialog units of the template's
// font, the dialog manager (DefDlgProcW and its result contract), keyboard
// navigation (IsDialogMessageW) and the modal loop.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/sync.h"
#include "platform/base/wstring.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"
#include "platform/user/controls.h"
#include "platform/user/internal.h"

namespace cvx::user {

namespace {

// Turns parsed dialog templates into windows and runs them. CreateDialogFrom measures the
// template's font, creates a hidden frame and its controls, sends WM_INITDIALOG and places the
// first focus; RunModal adds the disabled owner and a message loop that runs until EndDialog sets
// a flag. DefDlgProcW, EndDialog and the loop share one DialogInfo per window, reached through
// Info. Tab, arrow and mnemonic movement rest on the flat list that Controls builds. Tests can
// answer modal dialogs with scripts: a queue and one standing script, both guarded by this mutex.
std::mutex& ScriptMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Pushed scripts are used once each, oldest first. The deque is allocated and not deleted, so no
// static destructor can remove it while a thread still runs a dialog at exit.
std::deque<cvx::testing::ModalScript>& PushedScripts() {
  static auto* d = new std::deque<cvx::testing::ModalScript>;
  return *d;
}
cvx::testing::ModalScript& StandingScript() {
  static auto* s = new cvx::testing::ModalScript;
  return *s;
}

// The script for a modal dialog that just became active: a pushed one,
// else the standing one; empty when nobody is there to answer.
cvx::testing::ModalScript TakeScript() {
  std::lock_guard<std::mutex> lk(ScriptMutex());
  if (!PushedScripts().empty()) {
    auto s = std::move(PushedScripts().front());
    PushedScripts().pop_front();
    return s;
  }
  // Returned as a copy, so the standing script stays for the next dialog. The caller runs it after
  // the lock is released, which lets a script push further scripts without deadlock.
  return StandingScript();
}

// Creates the dialog state on first use, with the system font's units as defaults. A window
// qualifies by its extra bytes, which must reach past DWLP_USER; a custom class registered without
// them gets null. The state belongs to the window, so look the pointer up again after a call that
// may destroy it.
DialogInfo* Info(HWND hwnd) {
  auto w = Peek(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!w->dlg) {
    if (w->extra.size() < DWLP_USER + sizeof(LONG_PTR)) return nullptr;
    w->dlg = std::make_unique<DialogInfo>();
    SystemFontUnits(&w->dlg->baseX, &w->dlg->baseY);
  }
  return w->dlg.get();
}

// FNV-1a, over the fields a template's key is made of.
struct KeyHash {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    // Each byte is mixed in before the multiplication, so the order of the Add calls is part of
    // the key; reordering them changes the key of an unchanged template.
    for (size_t i = 0; i < n; ++i) value = (value ^ static_cast<const BYTE*>(data)[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(T v) {
    Add(&v, sizeof v);
  }
  // ASCII letters are folded to lower case, so "BUTTON" and "Button" give the same key. The zero
  // added at the end keeps the text from running into the next field.
  void Add(const std::u16string& text) {
    for (char16_t c : text) Add(static_cast<char16_t>(c < 0x80 ? std::tolower(static_cast<int>(c)) : c));
    Add(char16_t(0));
  }
};

// With a message, the control sees the key in wParam and the MSG in lParam and can answer for that
// key alone; without one it reports its general kind.
UINT DlgCode(HWND h, MSG* msg = nullptr) {
  return (UINT)SendMessageW(h, WM_GETDLGCODE, msg ? msg->wParam : 0, (LPARAM)msg);
}

// Tests the control's own style bits, not its parents', so the controls of a dialog that is still
// hidden count as usable and can get the first focus.
bool Usable(HWND h) {
  auto w = Peek(h);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// The dialog's controls in tab order: z-order, with the controls of child
// windows marked WS_EX_CONTROLPARENT taking their place.
void Controls(HWND parent, std::vector<HWND>* out) {
  // The child list is copied under the lock and walked without relying on it, since the tree may
  // change meanwhile; handles that have died by then are dropped by the Peek test.
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (auto w = Peek(parent)) kids = w->children;
  }
  for (HWND k : kids) {
    auto w = Peek(k);
    if (!w) continue;
    // A hidden or disabled container isn't opened but listed itself, which keeps its children out
    // of the tab order.
    if ((w->exStyle & WS_EX_CONTROLPARENT) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
      Controls(k, out);
    else
      out->push_back(k);
  }
}

// Focus to a control; an edit-like control gets all its text selected.
void FocusControl(HWND dlg, HWND ctl) {
  if (!ctl) return;
  if (DlgCode(ctl) & DLGC_HASSETSEL) SendMessageW(ctl, EM_SETSEL, 0, -1);
  SetFocus(ctl);
  // SetFocus runs handlers that may destroy the dialog, so its state is looked up here and not
  // before.
  if (auto d = Info(dlg)) d->savedFocus = ctl;
}

// Gives the focus back to the control that had it last; if that one is gone or no longer in this
// dialog, the first tab stop takes it.
void RestoreFocus(HWND dlg) {
  DialogInfo* d = Info(dlg);
  if (!d) return;
  HWND f = d->savedFocus;
  if (!f || !IsWindow(f) || !IsChild(dlg, f)) f = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (f && IsWindow(f)) FocusControl(dlg, f);
}

// Alt+letter and plain letters in a dialog: the control whose text marks
// the letter with '&'. Hidden controls take their mnemonic too (a hidden push
// button can carry the shortcut of another control); disabled ones don't.
bool Mnemonic(HWND dlg, HWND focus, WCHAR ch) {
  std::vector<HWND> all;
  Controls(dlg, &all);
  if (all.empty()) return false;
  WCHAR up = cvx::base::ToUpper(ch);
  size_t start = 0;
  auto f = std::find(all.begin(), all.end(), focus);
  // The search starts after the focused control and wraps, so repeated presses step through
  // controls that share a letter. With five controls and the focus at index 3, the order is 4, 0,
  // 1, 2, 3.
  if (f != all.end()) start = (size_t)(f - all.begin()) + 1;
  for (size_t i = 0; i < all.size(); ++i) {
    HWND c = all[(start + i) % all.size()];
    if (!IsWindowEnabled(c)) continue;
    UINT code = DlgCode(c);
    if (!(code & (DLGC_BUTTON | DLGC_STATIC | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)))
      continue;
    WCHAR text[256];
    int n = GetWindowTextW(c, text, 256);
    bool hit = false;
    // The first single '&' decides. In "A&&B &Copy" the pair is skipped as a literal ampersand and
    // C is the mnemonic; an '&' at the very end marks nothing.
    for (int k = 0; k + 1 < n; ++k) {
      if (text[k] != u'&') continue;
      if (text[k + 1] == u'&') {
        ++k;
        continue;
      }
      hit = cvx::base::ToUpper(text[k + 1]) == up;
      break;
    }
    if (!hit) continue;
    if (code & DLGC_STATIC) {
      // a label gives the focus to the control after it
      auto me = std::find(all.begin(), all.end(), c);
      // This search runs to the end of the list without wrapping. A label with no usable control
      // after it still consumes the key.
      for (auto it = me + 1; it != all.end(); ++it) {
        if (Usable(*it) && !(DlgCode(*it) & DLGC_STATIC)) {
          FocusControl(dlg, *it);
          break;
        }
      }
    } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      // Push buttons are reported straight to the dialog as clicked, and the focus stays where it
      // was.
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), BN_CLICKED), (LPARAM)c);
    } else {
      if (Usable(c)) FocusControl(dlg, c);
      SendMessageW(c, BM_CLICK, 0, 0);
    }
    return true;
  }
  return false;
}

// Null means that the template sets no font and the system font's units apply. Points become
// pixels at a fixed 96 per inch, negative to ask for character height instead of cell height: 8
// points give -MulDiv(8, 96, 72) = -11.
HFONT DialogFont(const cvx::base::DialogTemplate& t) {
  if (!(t.style & DS_SETFONT)) return nullptr;
  int height = -MulDiv(t.pointSize ? t.pointSize : 8, 96, 72);
  return CreateFontW(height, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0, t.charset, 0, 0, 0, 0,
                     t.typeface.c_str());
}

}  // namespace

// Identifies a template by its size, reading direction and the id, class, styles and place of each
// control. The title, captions and typeface aren't hashed, so a change of wording alone keeps the
// key.
uint64_t TemplateKey(const cvx::base::DialogTemplate& t) {
  KeyHash h;
  h.Add(t.cx);
  h.Add(t.cy);
  h.Add(static_cast<DWORD>(t.exStyle & WS_EX_LAYOUTRTL));
  for (const auto& item : t.items) {
    h.Add(item.id);
    h.Add(item.className);
    h.Add(item.style);
    h.Add(item.exStyle);
    h.Add(item.x);
    h.Add(item.y);
    h.Add(item.cx);
    h.Add(item.cy);
  }
  return h.value;
}

// Measures the base units: x is the rounded mean width of the 52 letters, y the font's height. A
// total width of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7. Both are held to at least 1, so a
// failed measurement can't shrink a dialog to nothing.
void FontUnits(HFONT font, int* x, int* y) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
  static const char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, alphabet, 52, &sz);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The old font goes back before the DC is released, because the measured font may be deleted
  // later and must not still be selected then.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  *x = std::max<int>(1, (sz.cx / 26 + 1) / 2);
  *y = std::max<int>(1, tm.tmHeight);
}

void SystemFontUnits(int* x, int* y) {
  static int sx = 0, sy = 0;
  static std::once_flag once;
  std::call_once(once, [] { FontUnits(nullptr, &sx, &sy); });
  *x = sx;
  *y = sy;
}

// A horizontal unit is a quarter of baseX, a vertical one an eighth of baseY. With base units 7
// and 16, a right edge of 54 becomes 54 * 7 / 4 = 94.5, rounded to 95, and a bottom of 22 becomes
// 44.
void MapDlgUnits(const DialogInfo& d, RECT* r) {
  r->left = MulDiv(r->left, d.baseX, 4);
  r->right = MulDiv(r->right, d.baseX, 4);
  r->top = MulDiv(r->top, d.baseY, 8);
  r->bottom = MulDiv(r->bottom, d.baseY, 8);
}

// Unlike Info, this doesn't create the state, so asking about an ordinary window with large extra
// bytes leaves it ordinary.
bool IsDialog(HWND hwnd) {
  auto w = Peek(hwnd);
  if (!w) return false;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return w->dlg != nullptr;
}

void EnsureDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_DIALOG;
    RegisterSystemClass(wc);
  });
  EnsureControlClasses();
}

// Builds a dialog from its template. Null when the template can't be read,
// a control can't be created (unless DS_NOFAILCREATE) or WM_INITDIALOG's
// handling destroyed it.
HWND CreateDialogFrom(HINSTANCE inst, const cvx::base::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                      bool modal) {
  EnsureDialogClass();
  HFONT font = DialogFont(t);
  DialogInfo units;
  if (font)
    FontUnits(font, &units.baseX, &units.baseY);
  else
    SystemFontUnits(&units.baseX, &units.baseY);
  DWORD style = t.style;
  DWORD exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  // Such a dialog serves as a page inside another: it loses caption and system menu, and
  // WS_EX_CONTROLPARENT makes Controls list its children in the outer dialog's tab order.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  RECT r{t.x, t.y, t.x + t.cx, t.y + t.cy};
  MapDlgUnits(units, &r);
  RECT outer{0, 0, r.right - r.left, r.bottom - r.top};
  // The template's size is that of the client area, so the frame is added around it. The left and
  // top of outer become negative where there is a border; adding them to the position puts the
  // client area, not the border, at the template's place.
  AdjustWindowRectEx(&outer, style, !t.menu.Empty(), exStyle);
  int x = r.left + outer.left, y = r.top + outer.top;
  int cx = outer.right - outer.left, cy = outer.bottom - outer.top;
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      if (owner && IsWindow(owner)) GetWindowRect(GetAncestor(owner, GA_ROOT), &area);
      // Centred over the owner's root window, or else the screen. An area from 100 to 900 and a
      // width of 300 give 100 + (800 - 300) / 2 = 350.
      x = area.left + ((area.right - area.left) - cx) / 2;
      y = area.top + ((area.bottom - area.top) - cy) / 2;
    } else if (owner && IsWindow(owner) && !(style & DS_ABSALIGN)) {
      POINT o{0, 0};
      ClientToScreen(owner, &o);
      x += o.x;
      y += o.y;
    }
  }
  std::u16string cls;
  LPCWSTR clsName = WC_DIALOG;
  if (!t.windowClass.Empty()) {
    if (t.windowClass.IsOrdinal())
      clsName = MAKEINTRESOURCEW(t.windowClass.ordinal);
    else
      clsName = (cls = t.windowClass.text).c_str();
  }
  HMENU menu = nullptr;
  if (!t.menu.Empty() && !(style & WS_CHILD))
    menu = LoadMenuW(inst, t.menu.IsOrdinal() ? MAKEINTRESOURCEW(t.menu.ordinal) : t.menu.text.c_str());
  // Created hidden whatever the template says, so that the controls exist and WM_INITDIALOG has
  // run before anything shows.
  HWND dlg = CreateWindowExW(exStyle, clsName, t.title.c_str(), style & ~WS_VISIBLE, x, y, cx, cy, owner, menu, inst,
                             nullptr);
  if (!dlg) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  DialogInfo* d = Info(dlg);
  if (!d) {
    DestroyWindow(dlg);
    if (font) DeleteObject(font);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // From here the dialog owns the font and WM_NCDESTROY deletes it. The failure paths above delete
  // it themselves; those below must not.
  d->font = font;
  d->ownFont = font != nullptr;
  d->baseX = units.baseX;
  d->baseY = units.baseY;
  d->modal = modal;
  d->templateKey = TemplateKey(t);
  // Set after creation, so the dialog procedure doesn't see the messages CreateWindowExW sends,
  // such as WM_CREATE.
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, (LONG_PTR)proc);
  if (font) SendMessageW(dlg, WM_SETFONT, (WPARAM)font, 0);
  for (const auto& item : t.items) {
    if (!IsWindow(dlg)) return nullptr;
    RECT ir{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDlgUnits(*d, &ir);
    std::u16string title;
    // An ordinal title is passed as the character 0xFFFF followed by the number, which sets it
    // apart from ordinary text.
    if (item.title.IsOrdinal())
      title = std::u16string{(char16_t)0xFFFF, (char16_t)item.title.ordinal};
    else
      title = item.title.text;
    // Creation data goes to the control with its byte count in front: 3 bytes make a buffer of 5
    // whose first WORD is 3. The buffer lasts for this iteration, so the control has to read it
    // while being created.
    std::vector<BYTE> data;
    if (!item.creationData.empty()) {
      WORD n = (WORD)item.creationData.size();
      data.resize(2 + n);
      std::memcpy(data.data(), &n, 2);
      std::memcpy(data.data() + 2, item.creationData.data(), n);
    }
    HWND c = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), title.c_str(),
                             item.style | WS_CHILD, ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top, dlg,
                             (HMENU)(ULONG_PTR)item.id, inst, data.empty() ? nullptr : data.data());
    if (!c) {
      if (t.style & DS_NOFAILCREATE) continue;
      // Kept aside because DestroyWindow can overwrite the last error.
      DWORD err = GetLastError();
      if (IsWindow(dlg)) DestroyWindow(dlg);
      SetLastError(err ? err : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (item.helpId) SetWindowContextHelpId(c, item.helpId);
    if (font) SendMessageW(c, WM_SETFONT, (WPARAM)font, FALSE);
  }
  if (!IsWindow(dlg)) return nullptr;
  if (t.helpId) SetWindowContextHelpId(dlg, t.helpId);
  // the default push button
  {
    std::vector<HWND> all;
    Controls(dlg, &all);
    for (HWND c : all)
      if (DlgCode(c) & DLGC_DEFPUSHBUTTON) {
        d->defId = (UINT)GetDlgCtrlID(c);
        break;
      }
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // DefDlgProcW passes the procedure's own return value through for this message. Nonzero asks for
  // the standard focus; zero means that the handler has placed it.
  LRESULT wantFocus = SendMessageW(dlg, WM_INITDIALOG, (WPARAM)first, param);
  if (!IsWindow(dlg)) return nullptr;
  if (wantFocus && (!(t.style & DS_CONTROL) || (t.style & WS_VISIBLE))) {
    // Looked up again, as the handler may have hidden or disabled the control that was first.
    HWND f = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (f) FocusControl(dlg, f);
  } else if (HWND f = GetFocus(); f && IsChild(dlg, f)) {
    d->savedFocus = f;
  }
  if ((t.style & WS_VISIBLE) && !modal && IsWindow(dlg)) ShowWindow(dlg, SW_SHOW);
  return IsWindow(dlg) ? dlg : nullptr;
}

// Blocks until the dialog ends and returns EndDialog's value, or -1 when it couldn't be created.
// The owner is raised to its root, since disabling a child would leave the rest of the window open
// to input.
INT_PTR RunModal(HINSTANCE inst, const cvx::base::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  HWND root = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND dlg = CreateDialogFrom(inst, t, root, proc, param, true);
  if (!dlg) return -1;
  DialogInfo* d = Info(dlg);
  bool disabledOwner = false;
  // A handler may have called EndDialog during WM_INITDIALOG. Then ended is already set, the owner
  // isn't disabled here, and the dialog is neither shown nor run.
  if (root && IsWindowEnabled(root) && !d->ended) {
    EnableWindow(root, FALSE);
    disabledOwner = true;
  }
  if (!d->ended) {
    ShowWindow(dlg, SW_SHOW);
    SetActiveWindow(dlg);
    if (HWND f = GetFocus(); !f || !IsChild(dlg, f)) RestoreFocus(dlg);
  }
  bool scripted = false;
  if (!d->ended) {
    // Taken when the dialog is about to run, so one that ended during WM_INITDIALOG uses up no
    // pushed script.
    auto script = TakeScript();
    if (script) {
      scripted = true;
      script(dlg);
    }
  }
  int unattended = 0;
  MSG msg;
  while (IsWindow(dlg) && !Info(dlg)->ended) {
    // Peeking without removal tells whether GetMessageW would block. With an empty queue and no
    // script, Esc is posted first; if the dialog survives and the queue runs dry again, SC_CLOSE
    // follows. After both, the loop simply waits.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // nobody there to answer: what Esc gives, then the caption's close box
      if (!scripted && unattended < 2) {
        if (unattended++ == 0)
          PostMessageW(dlg, WM_KEYDOWN, VK_ESCAPE, 1);
        else
          PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        continue;
      }
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT is meant for the application's own loop, so it is posted again with its exit code
      // for the outer loop to find.
      PostQuitMessage((int)msg.wParam);
      break;
    }
    if (!IsDialogMessageW(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Read before DestroyWindow, which ends the state's life. It stays 0 if the window was destroyed
  // without EndDialog.
  INT_PTR result = 0;
  if (DialogInfo* di = Info(dlg)) result = di->result;
  // The owner is enabled before the dialog is destroyed. The other way round, activation would
  // pass to some other window, because a disabled one can't take it.
  if (disabledOwner && IsWindow(root) && !IsWindowEnabled(root)) EnableWindow(root, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (root && IsWindow(root) && !GetActiveWindow()) SetActiveWindow(root);
  return result;
}

}  // namespace cvx::user

using namespace cvx::user;
using cvx::base::Fail;

namespace {

bool ReadTemplate(const void* data, cvx::base::DialogTemplate* t) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // the template's own layout tells its end; the reader checks every field
  // against this bound
  if (!cvx::base::ParseDialogTemplate(data, 1u << 20, t)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

// The -1 for a template that can't be loaded or a dialog that can't be created looks the same to
// the caller as a dialog that passed -1 to EndDialog.
INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  cvx::base::DialogTemplate t;
  if (!cvx::base::LoadDialogTemplate(instance, templateName, &t)) return -1;
  return RunModal(instance, t, owner, proc, param);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                       LPARAM param) {
  cvx::base::DialogTemplate t;
  if (!ReadTemplate(dialogTemplate, &t)) return -1;
  return RunModal(instance, t, owner, proc, param);
}

// Returns once the dialog is created. The caller's message loop has to pass messages through
// IsDialogMessageW for keyboard navigation to work.
HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  cvx::base::DialogTemplate t;
  if (!cvx::base::LoadDialogTemplate(instance, templateName, &t)) return nullptr;
  return CreateDialogFrom(instance, t, owner, proc, param, false);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                       LPARAM param) {
  cvx::base::DialogTemplate t;
  if (!ReadTemplate(dialogTemplate, &t)) return nullptr;
  return CreateDialogFrom(instance, t, owner, proc, param, false);
}

// Records the result and hides the dialog but doesn't destroy it, so the handler that called this
// can go on using the window. RunModal destroys it after its loop sees ended; a modeless dialog
// stays hidden until its creator calls DestroyWindow.
BOOL WINAPI EndDialog(HWND dlg, INT_PTR result) {
  DialogInfo* d = Info(dlg);
  if (!d) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  d->ended = true;
  d->result = result;
  HWND owner = GetWindow(dlg, GW_OWNER);
  if (d->modal && owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (HWND f = GetFocus(); f && IsChild(dlg, f)) SetFocus(dlg);
  SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  if (GetActiveWindow() == dlg && owner && IsWindow(owner)) SetActiveWindow(owner);
  // Wakes GetMessageW in RunModal, which would otherwise sleep on with ended already set.
  PostMessageW(dlg, WM_NULL, 0, 0);
  return TRUE;
}

// Offers the message to the dialog procedure first. Zero means not handled, and the defaults run.
// Nonzero means handled, and the sender gets DWLP_MSGRESULT, except for the messages tested near
// the end, whose answer is the procedure's return value itself.
LRESULT WINAPI DefDlgProcW(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogInfo* d = Info(dlg);
  if (!d) return DefWindowProcW(dlg, msg, wParam, lParam);
  DLGPROC proc = (DLGPROC)GetWindowLongPtrW(dlg, DWLP_DLGPROC);
  // Cleared so that no earlier message's result leaks into this one. A message sent to the same
  // dialog from inside the procedure clears it too, so a handler should set it last.
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
  INT_PTR result = proc ? proc(dlg, msg, wParam, lParam) : 0;
  if (!result && IsWindow(dlg)) {
    d = Info(dlg);
    switch (msg) {
      case WM_ERASEBKGND: {
        // The procedure can supply the background here, as the return value of WM_CTLCOLORDLG is
        // the brush; null falls back to the standard face colour.
        HBRUSH b = (HBRUSH)SendMessageW(dlg, WM_CTLCOLORDLG, wParam, (LPARAM)dlg);
        if (!b) b = GetSysColorBrush(COLOR_3DFACE);
        RECT r;
        GetClientRect(dlg, &r);
        FillRect((HDC)wParam, &r, b);
        return 1;
      }
      case WM_SHOWWINDOW:
        if (!wParam) {
          // Hiding takes the focus away, so the control is remembered for RestoreFocus when the
          // dialog comes back.
          if (HWND f = GetFocus(); f && IsChild(dlg, f)) d->savedFocus = f;
        }
        return DefWindowProcW(dlg, msg, wParam, lParam);
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
          RestoreFocus(dlg);
        else if (HWND f = GetFocus(); f && IsChild(dlg, f))
          d->savedFocus = f;
        return 0;
      case WM_SETFOCUS: RestoreFocus(dlg); return 0;
      case DM_SETDEFID: {
        // Each control is asked for its kind before BM_SETSTYLE goes out, so an id that belongs to
        // something other than a push button changes defId without restyling that control.
        HWND old = d->defId ? GetDlgItem(dlg, (int)d->defId) : nullptr;
        HWND now = wParam ? GetDlgItem(dlg, (int)wParam) : nullptr;
        if (old && old != now && (DlgCode(old) & DLGC_DEFPUSHBUTTON))
          SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        d->defId = (UINT)wParam;
        if (now && (DlgCode(now) & DLGC_UNDEFPUSHBUTTON)) SendMessageW(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
      }
      case DM_GETDEFID:
        if (d->defId) return MAKELONG(d->defId, DC_HASDEFID);
        return 0;
      case WM_NEXTDLGCTL: {
        HWND target;
        if (lParam)
          target = (HWND)wParam;
        else
          target = GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
        if (target && IsWindow(target)) FocusControl(dlg, target);
        return 0;
      }
      case WM_GETFONT: return (LRESULT)d->font;
      case WM_CLOSE: {
        // Closing becomes a posted IDCANCEL and the window isn't destroyed here, so the procedure
        // decides. A disabled cancel button blocks the close; a missing one doesn't, and the
        // command then carries a null handle.
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return 0;
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        return 0;
      }
      case WM_NCDESTROY: {
        HFONT f = nullptr;
        if (d->ownFont) f = d->font;
        d->font = nullptr;
        d->ownFont = false;
        if (f) DeleteObject(f);
        return DefWindowProcW(dlg, msg, wParam, lParam);
      }
      case WM_INITDIALOG:
      case WM_VKEYTOITEM:
      case WM_COMPAREITEM:
      case WM_CHARTOITEM: break;
      default: return DefWindowProcW(dlg, msg, wParam, lParam);
    }
  }
  if ((msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM || msg == WM_VKEYTOITEM ||
      msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON || msg == WM_INITDIALOG)
    return result;
  if (!IsWindow(dlg)) return result;
  return GetWindowLongPtrW(dlg, DWLP_MSGRESULT);
}

// TRUE means that the message is dealt with, even if it was just dispatched at the end, so the
// caller must not dispatch it again. FALSE leaves messages for windows outside the dialog to the
// caller.
BOOL WINAPI IsDialogMessageW(HWND dlg, LPMSG msg) {
  if (!msg || !dlg || !IsWindow(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  HWND focus = GetFocus();
  switch (msg->message) {
    case WM_KEYDOWN: {
      UINT code = DlgCode(msg->hwnd, msg);
      // The control claims this key, as a multi-line edit with ES_WANTRETURN does with Enter; the
      // break leads to the ordinary dispatch below.
      if (code & DLGC_WANTMESSAGE) break;
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          SendMessageW(dlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
          return TRUE;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dlg, focus, back);
          if (next && next != focus) {
            FocusControl(dlg, next);
            // Moving through a group of radio buttons also checks the one reached; other controls
            // just get the focus.
            if (DlgCode(next) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_ESCAPE:
          SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDCANCEL));
          return TRUE;
        case VK_RETURN: {
          // A focused push button takes Enter ahead of the default one. Without either, the
          // command is IDOK, even if no control has that id.
          if (focus && (DlgCode(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(focus)) {
            SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), (LPARAM)focus);
            return TRUE;
          }
          LRESULT dw = SendMessageW(dlg, DM_GETDEFID, 0, 0);
          int id = HIWORD(dw) == DC_HASDEFID ? LOWORD(dw) : IDOK;
          HWND def = GetDlgItem(dlg, id);
          if (def && !IsWindowEnabled(def)) return TRUE;  // a disabled default button: nothing happens
          SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)def);
          return TRUE;
        }
        default: break;
      }
      break;
    }
    case WM_CHAR: {
      UINT code = DlgCode(msg->hwnd, msg);
      // A control that takes characters keeps its letters; on others, such as buttons, a plain
      // letter works as a mnemonic without Alt.
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      if (msg->wParam == u'\t' && (code & DLGC_WANTTAB)) break;
      if (Mnemonic(dlg, focus, (WCHAR)msg->wParam)) return TRUE;
      break;
    }
    // With Alt held the control isn't asked, so mnemonics work from inside an edit as well.
    case WM_SYSCHAR:
      if (Mnemonic(dlg, focus, (WCHAR)msg->wParam)) return TRUE;
      break;
    default: break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// Looks at direct children, not at controls inside a nested page, and returns the first match, so
// a duplicate id hides the later controls.
HWND WINAPI GetDlgItem(HWND dlg, int id) {
  auto w = Get(dlg);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  for (HWND c : w->children) {
    auto cw = Peek(c);
    if (cw && (int)cw->id == id) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w || !(w->style & WS_CHILD)) return 0;
  return (int)w->id;
}

LRESULT WINAPI SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int count) {
  if (text && count > 0) text[0] = 0;
  HWND c = GetDlgItem(dlg, id);
  return c ? (UINT)GetWindowTextW(c, text, count) : 0;
}

BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  std::u16string s = isSigned ? cvx::base::FormatW(u"%d", (int)value) : cvx::base::FormatW(u"%u", value);
  return SetDlgItemTextW(dlg, id, s.c_str());
}

// Accepts blanks, a sign if isSigned, digits and blanks, and nothing else: " -12 " gives -12,
// while "12px" fails. Since 0 is also a valid number, translated is what tells failure apart.
UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  WCHAR buf[64];
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  int n = GetWindowTextW(c, buf, 64);
  int i = 0;
  while (i < n && (buf[i] == u' ' || buf[i] == u'\t')) ++i;
  bool neg = false;
  if (isSigned && i < n && (buf[i] == u'-' || buf[i] == u'+')) neg = buf[i++] == u'-';
  if (i >= n || buf[i] < u'0' || buf[i] > u'9') return 0;
  unsigned long long v = 0;
  while (i < n && buf[i] >= u'0' && buf[i] <= u'9') {
    v = v * 10 + (buf[i++] - u'0');
    // Tested after each digit, so v stays below 2^36 and can't wrap however many digits follow.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (i < n && (buf[i] == u' ' || buf[i] == u'\t')) ++i;
  if (i != n) return 0;
  if (isSigned) {
    if ((!neg && v > 0x7FFFFFFFull) || (neg && v > 0x80000000ull)) return 0;
    if (translated) *translated = TRUE;
    return neg ? (UINT)(0 - (UINT)v) : (UINT)v;
  }
  if (translated) *translated = TRUE;
  return (UINT)v;
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? (UINT)SendMessageW(c, BM_GETCHECK, 0, 0) : 0;
}

// Checks one button and clears the others whose ids lie in the range. The child list is copied
// because BM_SETCHECK runs control code that may change it.
BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
  auto w = Get(dlg);
  if (!w) return FALSE;
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    kids = w->children;
  }
  bool found = false;
  for (HWND c : kids) {
    int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    found |= id == check;
  }
  return found ? TRUE : Fail(ERROR_CONTROL_ID_NOT_FOUND);
}

HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous) {
  if (!Get(dlg)) return nullptr;
  std::vector<HWND> all;
  Controls(dlg, &all);
  std::vector<HWND> tabs;
  for (HWND c : all) {
    auto w = Peek(c);
    if (w && (w->style & WS_TABSTOP) && Usable(c)) tabs.push_back(c);
  }
  if (tabs.empty()) return control;
  if (!control || std::find(all.begin(), all.end(), control) == all.end())
    return previous ? tabs.back() : tabs.front();
  // walk the whole order from the control, so that a control without a tab
  // stop still has a place to go on from
  auto pos = std::find(all.begin(), all.end(), control) - all.begin();
  size_t n = all.size();
  for (size_t i = 1; i <= n; ++i) {
    // Adding n first keeps the unsigned index from dropping below zero: with four controls, going
    // back from 0 gives (0 + 4 - 1) % 4 = 3. As i reaches n, a lone tab stop finds itself again.
    size_t k = previous ? (pos + n - i) % n : (pos + i) % n;
    HWND c = all[k];
    if (std::find(tabs.begin(), tabs.end(), c) != tabs.end()) return c;
  }
  return control;
}

HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND control, BOOL previous) {
  if (!Get(dlg)) return nullptr;
  std::vector<HWND> all;
  Controls(dlg, &all);
  if (all.empty()) return nullptr;
  auto it = std::find(all.begin(), all.end(), control);
  if (it == all.end()) return nullptr;
  size_t pos = it - all.begin();
  // the group: from the WS_GROUP control at or before the control to the
  // next WS_GROUP control
  size_t begin = pos;
  while (begin > 0 && !(Peek(all[begin])->style & WS_GROUP)) --begin;
  size_t end = pos + 1;
  while (end < all.size() && !(Peek(all[end])->style & WS_GROUP)) ++end;
  size_t n = end - begin;
  for (size_t i = 1; i <= n; ++i) {
    // Wraps inside the group: with the group at 2 to 4 and the control at 4, the next is 2 + (2 +
    // 1) % 3 = 2.
    size_t k = begin + (previous ? (pos - begin + n - i) % n : (pos - begin + i) % n);
    if (Usable(all[k])) return all[k];
  }
  return control;
}

// Uses the dialog's own font units, unlike GetDialogBaseUnits, which reports the system font's.
BOOL WINAPI MapDialogRect(HWND dlg, LPRECT rect) {
  if (!rect) return Fail(ERROR_INVALID_PARAMETER);
  DialogInfo* d = Info(dlg);
  if (!d) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  MapDlgUnits(*d, rect);
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) {
  int x, y;
  SystemFontUnits(&x, &y);
  return MAKELONG(x, y);
}

}  // extern "C"

namespace cvx::testing {

// Queues a script for one modal dialog. Nested dialogs take scripts in the order they become
// active, so the outer one's has to be pushed first.
void PushModalScript(ModalScript script) {
  std::lock_guard<std::mutex> lk(ScriptMutex());
  PushedScripts().push_back(std::move(script));
}

void SetModalScript(ModalScript script) {
  std::lock_guard<std::mutex> lk(ScriptMutex());
  StandingScript() = std::move(script);
}

// With both gone, a modal dialog falls back to RunModal's own Esc and close.
void ClearModalScripts() {
  std::lock_guard<std::mutex> lk(ScriptMutex());
  PushedScripts().clear();
  StandingScript() = nullptr;
}

// Returns 0 for a dead handle or a window without dialog state, and doesn't create that state.
uint64_t DialogTemplateKey(HWND dialog) {
  auto w = Peek(dialog);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return w->dlg ? w->dlg->templateKey : 0;
}

uint64_t DialogTemplateKey(HMODULE module, LPCWSTR templateName) {
  cvx::base::DialogTemplate t;
  if (!cvx::base::LoadDialogTemplate(module, templateName, &t)) return 0;
  return TemplateKey(t);
}

}  // namespace cvx::testing
