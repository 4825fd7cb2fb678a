// Property sheets: the page objects behind HPROPSHEETPAGE and the modal
// sheet frame that shows them one at a time (prsht.h).
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/wstring.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/user/internal.h"
#include "platform/user/prsht.h"

namespace cvx::user {
namespace {

constexpr uint32_t kPageMagic = 0x50535047;  // "PSPG"

// A page as CreatePropertySheetPageW made it: a copy of the caller's
// PROPSHEETPAGEW (all dwSize bytes, so data a caller appends travels with
// it), with the texts it names owned here.
struct PageObject {
  uint32_t magic = kPageMagic;
  // Holds at least sizeof(PROPSHEETPAGEW) bytes, zero-filled past what the caller gave. Psp() and
  // the pointer handed to page dialogs point into this buffer, so it must not be resized once the
  // page exists.
  std::vector<BYTE> data;
  std::u16string title;
  std::u16string templateName;
  PROPSHEETPAGEW* Psp() { return reinterpret_cast<PROPSHEETPAGEW*>(data.data()); }
};

// Allocated once and never deleted, so the lock stays usable while other statics are being torn
// down at exit.
std::mutex& PagesMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// The pages whose handles are valid now. Read and change it only while holding PagesMutex().
std::set<PageObject*>& LivePages() {
  static auto* s = new std::set<PageObject*>;
  return *s;
}

// Checks a handle by looking its address up in the live set and never reads through it first, so a
// null or unknown handle gives null instead of a bad access. The lock covers the lookup only, not
// the later use of the page.
PageObject* PageOf(HPROPSHEETPAGE h) {
  auto* p = reinterpret_cast<PageObject*>(h);
  std::lock_guard<std::mutex> lk(PagesMutex());
  return p && LivePages().count(p) ? p : nullptr;
}

// Null also counts as an id (0), so callers that need a real text or template must test for null
// themselves.
bool IsResourceId(LPCWSTR s) { return reinterpret_cast<ULONG_PTR>(s) < 0x10000; }

// The page's template, read from its module or from memory.
bool PageTemplate(PageObject* page, cvx::base::DialogTemplate* t) {
  PROPSHEETPAGEW* psp = page->Psp();
  if (psp->dwFlags & PSP_DLGINDIRECT) {
    if (!psp->pResource) return false;
    // An in-memory template comes without a length, so 1 MiB (1u << 20) stands in as the limit for
    // the parser.
    return cvx::base::ParseDialogTemplate(psp->pResource, 1u << 20, t);
  }
  return cvx::base::LoadDialogTemplate(psp->hInstance, psp->pszTemplate, t) != FALSE;
}

// The title a page shows: its own (PSP_USETITLE, a text or a string id of
// its module), else its template's caption.
std::u16string PageTitle(PageObject* page) {
  PROPSHEETPAGEW* psp = page->Psp();
  if (psp->dwFlags & PSP_USETITLE) {
    if (!IsResourceId(psp->pszTitle)) return page->title;
    // Zeroed first, so a string that can't be loaded gives an empty title. At most 255 characters
    // fit before the terminator.
    WCHAR buf[256] = {};
    LoadStringW(psp->hInstance, (UINT)(ULONG_PTR)psp->pszTitle, buf, 256);
    return buf;
  }
  cvx::base::DialogTemplate t;
  return PageTemplate(page, &t) ? t.title : std::u16string();
}

// The release callback and the parent count both read the page's copy, so they come before the
// delete. The callback runs without PagesMutex() held: the mutex is not recursive, and a callback
// that called back into the page functions would deadlock on it.
void DestroyPage(PageObject* page) {
  PROPSHEETPAGEW* psp = page->Psp();
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
  // A count already at zero is left alone, so it can't wrap around.
  if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent && *psp->pcRefParent) --*psp->pcRefParent;
  {
    std::lock_guard<std::mutex> lk(PagesMutex());
    LivePages().erase(page);
  }
  page->magic = 0;
  delete page;
}

// ----------------------------------------------------------------- the sheet

struct SheetPage {
  // Owned by the sheet while listed here: RemovePage or the end of PropertySheetW destroys it.
  PageObject* page = nullptr;
  // Null until the page is first shown. Pages never visited have no dialog and so get no
  // notifications.
  HWND dlg = nullptr;
  bool changed = false;
};

struct Sheet {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  HWND owner = nullptr;
  HINSTANCE instance = nullptr;
  std::u16string caption;
  std::vector<SheetPage> pages;
  int start = 0;
  // Index into pages, or -1 while no page is active. AddPage and RemovePage shift it so that it
  // keeps naming the same page.
  int current = -1;
  // Set by the first Apply that succeeds and not cleared again, so a later Cancel still ends the
  // sheet with 1.
  bool applied = false;
  INT_PTR restart = 0;  // ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM
  PFNPROPSHEETCALLBACK callback = nullptr;
  RECT pageArea{};    // in the sheet's dialog units
  RECT pagePixels{};  // the same in client pixels, below the tab strip
  HWND tabs = nullptr;  // the tab strip: one tab per page
};

// The id of the sheet's tab strip.
constexpr int kTabStripId = 0x3020;

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Null until WM_INITDIALOG has stored the pointer; SheetProc leaves messages that come before that
// unhandled.
Sheet* SheetOf(HWND hwnd) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

// The sheet behind a window, null when the window is not a sheet.
Sheet* CheckedSheet(HWND hwnd) {
  // The dialog procedure is compared before DWLP_USER is read, because another dialog may keep
  // anything at all in that slot.
  if (!IsWindow(hwnd) || (DLGPROC)GetWindowLongPtrW(hwnd, DWLP_DLGPROC) != SheetProc) return nullptr;
  return SheetOf(hwnd);
}

// Sends the notification synchronously, so the structure can live on the stack. A page without a
// window answers 0, which the callers take as "no objection".
LRESULT Notify(Sheet* s, HWND page, UINT code, LPARAM lParam = 0) {
  if (!page || !IsWindow(page)) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

void SetCaption(Sheet* s, DWORD flags, const std::u16string& text) {
  // Works on a copy because WM_INITDIALOG passes s->caption itself as the text. The suffix ends up
  // in the stored caption: "Disk" with PSH_PROPTITLE is kept as "Disk Properties", so passing that
  // back with the flag would add it twice.
  std::u16string caption = text;
  if (flags & PSH_PROPTITLE) caption += u" Properties";
  s->caption = caption;
  SetWindowTextW(s->hwnd, caption.c_str());
}

// Apply is enabled while at least one page is marked changed. Call this after anything that alters
// a changed flag or removes a page.
void UpdateApply(Sheet* s) {
  bool any = std::any_of(s->pages.begin(), s->pages.end(), [](const SheetPage& p) { return p.changed; });
  if (HWND apply = GetDlgItem(s->hwnd, ID_APPLY_NOW)) EnableWindow(apply, any);
}

// Creates the page's dialog (the first time it is shown).
bool CreatePageDialog(Sheet* s, SheetPage& entry) {
  // A dialog that already exists is reused, so a page keeps its state when the user leaves it and
  // returns. One that was destroyed meanwhile is built again.
  if (entry.dlg && IsWindow(entry.dlg)) return true;
  PROPSHEETPAGEW* psp = entry.page->Psp();
  // A page callback that answers 0 to PSPCB_CREATE vetoes the page; Activate then treats it as one
  // that can't be made.
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback && !psp->pfnCallback(nullptr, PSPCB_CREATE, psp))
    return false;
  cvx::base::DialogTemplate t;
  if (!PageTemplate(entry.page, &t)) return false;
  // The template may have been drawn as a popup with a caption. Here it must be a child inside the
  // sheet, and without WS_VISIBLE it stays hidden until Activate has its PSN_SETACTIVE answer.
  // DS_CONTROL and WS_EX_CONTROLPARENT let Tab move between its controls and the sheet's buttons.
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | WS_THICKFRAME)) |
            WS_CHILD | DS_CONTROL;
  t.exStyle |= WS_EX_CONTROLPARENT;
  // The page's dialog procedure gets the sheet's own copy of the PROPSHEETPAGEW as its
  // WM_INITDIALOG lParam, so the page object must outlive the dialog.
  HWND dlg = CreateDialogFrom(psp->hInstance, t, s->hwnd, psp->pfnDlgProc, reinterpret_cast<LPARAM>(psp), false);
  if (!dlg) return false;
  entry.dlg = dlg;
  const RECT& r = s->pagePixels;
  SetWindowPos(dlg, HWND_BOTTOM, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  // the tab strip stays beneath the pages
  if (s->tabs) SetWindowPos(s->tabs, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// Makes page `index` the current one: the current page may refuse to go
// (PSN_KILLACTIVE answering TRUE), the new one may refuse to come
// (PSN_SETACTIVE answering -1).
bool Activate(Sheet* s, int index, bool askCurrent = true) {
  if (index < 0 || index >= (int)s->pages.size()) return false;
  // Turning to the page already shown succeeds without any notification.
  if (index == s->current) return true;
  // Apply passes askCurrent as false because it has already sent PSN_KILLACTIVE to the current
  // page and must not ask it twice.
  if (askCurrent && s->current >= 0 && Notify(s, s->pages[s->current].dlg, PSN_KILLACTIVE)) return false;
  SheetPage& entry = s->pages[index];
  if (!CreatePageDialog(s, entry)) {
    // the page can't be made: the current one stays and is told so
    if (askCurrent && s->current >= 0) Notify(s, s->pages[s->current].dlg, PSN_SETACTIVE);
    return false;
  }
  // The current page has by now agreed to go, so when the new one refuses it is told that it is
  // active again. The refusing page's dialog stays created but hidden, ready for another try.
  if (Notify(s, entry.dlg, PSN_SETACTIVE) == -1) {
    if (s->current >= 0) Notify(s, s->pages[s->current].dlg, PSN_SETACTIVE);
    return false;
  }
  if (s->current >= 0 && s->pages[s->current].dlg) ShowWindow(s->pages[s->current].dlg, SW_HIDE);
  s->current = index;
  // Setting the selection by message raises no TCN_SELCHANGE, so this does not come back into
  // Activate.
  if (s->tabs) SendMessageW(s->tabs, TCM_SETCURSEL, (WPARAM)index, 0);
  ShowWindow(entry.dlg, SW_SHOW);
  return true;
}

// Tab indexes must match page indexes, so the page has to be in s->pages at `at` before this is
// called.
void InsertTab(Sheet* s, int at) {
  if (!s->tabs) return;
  std::u16string title = PageTitle(s->pages[at].page);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = title.data();
  SendMessageW(s->tabs, TCM_INSERTITEMW, (WPARAM)at, reinterpret_cast<LPARAM>(&item));
}

// The tab strip above the page area, one tab per page. When its rows need
// more room than the template left, the page area, the buttons below it and
// the sheet move down by the difference.
void MakeTabStrip(Sheet* s) {
  // Needs the sheet's window and font, since MapDialogRect turns dialog units into pixels with
  // them. It also sets pagePixels, so it must run before the first page dialog is created.
  RECT area = s->pageArea;
  MapDialogRect(s->hwnd, &area);
  RECT margin{0, 0, 7, 7};
  MapDialogRect(s->hwnd, &margin);
  // The height of 40 is provisional, but the width counts already: it decides how many rows the
  // tabs wrap into. The real size is set below.
  s->tabs = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TCS_MULTILINE, 0, 0,
                            area.right - area.left + 8, 40, s->hwnd, (HMENU)(INT_PTR)kTabStripId, nullptr, nullptr);
  if (!s->tabs) {
    s->pagePixels = area;
    return;
  }
  SendMessageW(s->tabs, WM_SETFONT, SendMessageW(s->hwnd, WM_GETFONT, 0, 0), FALSE);
  // The tabs go in before the measuring, because the number of rows sets the height of the strip's
  // head.
  for (int i = 0; i < (int)s->pages.size(); ++i) InsertTab(s, i);
  // how far the display area lies inside the strip's rectangle
  RECT inner{0, 0, 100, 100};
  // Adjusting a 100 by 100 probe yields the strip's border widths: inner.left and inner.top on two
  // sides, 100 - inner.right and 100 - inner.bottom on the others.
  SendMessageW(s->tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
  // Where the strip would have to start for its display area to begin exactly at area.top. If that
  // is above the margin, everything moves down. With area.top 42, margin.bottom 14 and inner.top
  // 50, top is -8 and down is 22: the strip starts at 14 and the pages at 64. With inner.top 25,
  // top is 17 and nothing moves.
  const int top = area.top - inner.top;
  const int down = std::max(0, margin.bottom - top);
  s->pagePixels = area;
  OffsetRect(&s->pagePixels, 0, down);
  SetWindowPos(s->tabs, HWND_BOTTOM, area.left - inner.left, top + down,
               area.right - area.left + inner.left + (100 - inner.right),
               area.bottom - area.top + inner.top + (100 - inner.bottom), SWP_NOACTIVATE);
  if (down == 0) return;
  for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP}) {
    HWND b = GetDlgItem(s->hwnd, id);
    if (!b) continue;
    RECT r;
    GetWindowRect(b, &r);
    // GetWindowRect answers in screen coordinates, while a child is positioned in its parent's
    // client coordinates.
    MapWindowPoints(nullptr, s->hwnd, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(b, nullptr, r.left, r.top + down, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT w;
  GetWindowRect(s->hwnd, &w);
  // The outer height grows by the same amount, so the shifted buttons keep their distance from the
  // bottom edge.
  SetWindowPos(s->hwnd, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + down,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Compares addresses only, so an unknown or destroyed handle is harmless here and gives -1.
int IndexOfPage(Sheet* s, HPROPSHEETPAGE h) {
  for (size_t i = 0; i < s->pages.size(); ++i)
    if (reinterpret_cast<HPROPSHEETPAGE>(s->pages[i].page) == h) return (int)i;
  return -1;
}

int IndexOfDialog(Sheet* s, HWND dlg) {
  for (size_t i = 0; i < s->pages.size(); ++i)
    if (dlg && s->pages[i].dlg == dlg) return (int)i;
  return -1;
}

// Pages built from an in-memory or named template have no id and are passed over. If several pages
// share an id, the first one wins.
int IndexOfTemplateId(Sheet* s, LPARAM id) {
  for (size_t i = 0; i < s->pages.size(); ++i) {
    PROPSHEETPAGEW* psp = s->pages[i].page->Psp();
    if (!(psp->dwFlags & PSP_DLGINDIRECT) && IsResourceId(psp->pszTemplate) &&
        (LPARAM)(ULONG_PTR)psp->pszTemplate == id)
      return (int)i;
  }
  return -1;
}

// OK (ok) or Apply: the current page may keep the sheet as it is, then every
// page whose dialog exists applies, in page order.
bool Apply(Sheet* s, bool ok) {
  // Any nonzero answer to PSN_KILLACTIVE stops the whole operation before a page has applied
  // anything.
  if (s->current >= 0 && Notify(s, s->pages[s->current].dlg, PSN_KILLACTIVE)) return false;
  for (size_t i = 0; i < s->pages.size(); ++i) {
    HWND dlg = s->pages[i].dlg;
    if (!dlg || !IsWindow(dlg)) continue;
    // There is no rollback: pages ahead of one that refuses have already applied, and the changed
    // flags all stay set so that the next attempt reaches every page again.
    LRESULT r = Notify(s, dlg, PSN_APPLY, ok ? TRUE : FALSE);
    if (r == PSNRET_INVALID_NOCHANGEPAGE || r == PSNRET_INVALID) {
      // PSNRET_INVALID brings the refusing page to the front; PSNRET_INVALID_NOCHANGEPAGE leaves
      // the user on the current one.
      if (r == PSNRET_INVALID && (int)i != s->current) Activate(s, (int)i, false);
      return false;
    }
  }
  s->applied = true;
  for (auto& p : s->pages) p.changed = false;
  UpdateApply(s);
  // the current page was told it lost the activation: it is active again
  if (!ok && s->current >= 0) Notify(s, s->pages[s->current].dlg, PSN_SETACTIVE);
  return true;
}

// A requested restart or reboot outranks everything else. Otherwise the result is 1 if something
// was applied while the sheet was open, and 0 if not.
void Finish(Sheet* s) { EndDialog(s->hwnd, s->restart ? s->restart : (s->applied ? 1 : 0)); }

void Cancel(Sheet* s) {
  // After PSM_CANCELTOCLOSE the button is disabled, and cancelling by any other route is ignored
  // as well.
  if (HWND cancel = GetDlgItem(s->hwnd, IDCANCEL); cancel && !IsWindowEnabled(cancel)) return;
  if (s->current >= 0 && Notify(s, s->pages[s->current].dlg, PSN_QUERYCANCEL)) return;
  for (auto& p : s->pages)
    if (p.dlg && IsWindow(p.dlg)) Notify(s, p.dlg, PSN_RESET, FALSE);
  Finish(s);
}

bool AddPage(Sheet* s, HPROPSHEETPAGE h, int at) {
  PageObject* page = PageOf(h);
  // Refuses dead handles, a page already in this sheet and a full sheet. On refusal the page still
  // belongs to the caller; on success the sheet will destroy it.
  if (!page || IndexOfPage(s, h) >= 0 || s->pages.size() >= MAXPROPPAGES) return false;
  at = std::clamp(at, 0, (int)s->pages.size());
  s->pages.insert(s->pages.begin() + at, SheetPage{page, nullptr, false});
  // With page 1 current, an insert at 1 pushes it to 2, while an insert at 2 leaves it at 1.
  if (s->current >= at) ++s->current;
  InsertTab(s, at);
  if (s->tabs && s->current >= 0) SendMessageW(s->tabs, TCM_SETCURSEL, (WPARAM)s->current, 0);
  return true;
}

void RemovePage(Sheet* s, int index) {
  if (index < 0 || index >= (int)s->pages.size()) return;
  // Copied, because the vector entry is erased before the dialog and the page object are
  // destroyed.
  SheetPage entry = s->pages[index];
  if (index == s->current) {
    s->current = -1;
    if (s->pages.size() > 1) {
      // The right-hand neighbour takes over, or the left-hand one when the last page goes: of
      // three pages, removing 1 shows 2 and removing 2 shows 1. If it was the only page, current
      // stays -1.
      int next = index + 1 < (int)s->pages.size() ? index + 1 : index - 1;
      // the page goes either way; the neighbour is shown without asking it
      if (entry.dlg) ShowWindow(entry.dlg, SW_HIDE);
      CreatePageDialog(s, s->pages[next]);
      Notify(s, s->pages[next].dlg, PSN_SETACTIVE);
      if (s->pages[next].dlg) ShowWindow(s->pages[next].dlg, SW_SHOW);
      s->current = next;
    }
  }
  s->pages.erase(s->pages.begin() + index);
  // Closes the gap left by the erase: with page 2 current, removing 0 makes it page 1.
  if (s->current > index) --s->current;
  if (s->tabs) {
    SendMessageW(s->tabs, TCM_DELETEITEM, (WPARAM)index, 0);
    if (s->current >= 0) SendMessageW(s->tabs, TCM_SETCURSEL, (WPARAM)s->current, 0);
  }
  // The dialog goes first, since it was given a pointer into the page's data.
  if (entry.dlg && IsWindow(entry.dlg)) DestroyWindow(entry.dlg);
  DestroyPage(entry.page);
  UpdateApply(s);
}

INT_PTR PressButton(Sheet* s, int button) {
  int id = 0;
  switch (button) {
    case PSBTN_OK: id = IDOK; break;
    case PSBTN_CANCEL: id = IDCANCEL; break;
    case PSBTN_APPLYNOW: id = ID_APPLY_NOW; break;
    case PSBTN_HELP: id = IDHELP; break;
    default: return FALSE;
  }
  HWND b = GetDlgItem(s->hwnd, id);
  // A disabled button can't be pressed, so pressing Apply fails while no page is marked changed.
  // TRUE says only that the click was delivered, not that the pages accepted it.
  if (!b || !IsWindowEnabled(b)) return FALSE;
  SendMessageW(s->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
  return TRUE;
}

// The return value of a dialog procedure only says whether the message was handled; the sender
// gets what is stored in DWLP_MSGRESULT.
INT_PTR Result(HWND dlg, LRESULT value) {
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, value);
  return TRUE;
}

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // DWLP_USER is still empty during WM_INITDIALOG, so the sheet comes from the lParam that
  // PropertySheetW passed to RunModal.
  Sheet* s = msg == WM_INITDIALOG ? reinterpret_cast<Sheet*>(lParam) : SheetOf(hwnd);
  if (!s) return FALSE;
  switch (msg) {
    case WM_INITDIALOG: {
      // Stored before anything else, because the callback and the pages may send PSM_ messages to
      // the sheet during the steps below.
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      s->hwnd = hwnd;
      SetCaption(s, s->flags, s->caption);
      MakeTabStrip(s);
      if (s->flags & PSH_NOAPPLYNOW) ShowWindow(GetDlgItem(hwnd, ID_APPLY_NOW), SW_HIDE);
      EnableWindow(GetDlgItem(hwnd, ID_APPLY_NOW), FALSE);
      if (s->callback) s->callback(hwnd, PSCB_INITIALIZED, 0);
      // If the start page refuses or can't be made, the first other page that accepts is shown.
      // The sheet stays open even if none does.
      if (!Activate(s, s->start))
        for (int i = 0; i < (int)s->pages.size(); ++i)
          if (i != s->start && Activate(s, i)) break;
      return FALSE;
    }
    case WM_COMMAND:
      // BN_CLICKED is 0, so the IDOK and IDCANCEL commands that come from Enter and Esc pass this
      // test too.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK:
          if (Apply(s, true)) Finish(s);
          return TRUE;
        case ID_APPLY_NOW: Apply(s, false); return TRUE;
        case IDCANCEL: Cancel(s); return TRUE;
        case IDHELP:
          if (s->current >= 0) Notify(s, s->pages[s->current].dlg, PSN_HELP);
          return TRUE;
      }
      return FALSE;
    case PSM_SETCURSEL: {
      // A page handle takes precedence over the index. An unknown handle becomes -1, which
      // Activate turns down.
      int index = lParam ? IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : (int)wParam;
      return Result(hwnd, Activate(s, index));
    }
    case PSM_SETCURSELID: return Result(hwnd, Activate(s, IndexOfTemplateId(s, lParam)));
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      int i = IndexOfDialog(s, reinterpret_cast<HWND>(wParam));
      if (i >= 0) s->pages[i].changed = msg == PSM_CHANGED;
      UpdateApply(s);
      return Result(hwnd, i >= 0);
    }
    case PSM_APPLY: return Result(hwnd, Apply(s, false));
    case PSM_PRESSBUTTON: return Result(hwnd, PressButton(s, (int)wParam));
    case PSM_CANCELTOCLOSE:
      EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE);
      SetDlgItemTextW(hwnd, IDOK, u"Close");
      return Result(hwnd, TRUE);
    case PSM_RESTARTWINDOWS:
      // A reboot already asked for is not weakened to a restart.
      if (s->restart != ID_PSREBOOTSYSTEM) s->restart = ID_PSRESTARTWINDOWS;
      return Result(hwnd, TRUE);
    case PSM_REBOOTSYSTEM: s->restart = ID_PSREBOOTSYSTEM; return Result(hwnd, TRUE);
    case PSM_QUERYSIBLINGS:
      // Pages are asked in order and the first nonzero answer ends the round; pages without a
      // dialog are skipped.
      for (auto& p : s->pages)
        if (p.dlg && IsWindow(p.dlg))
          if (LRESULT r = SendMessageW(p.dlg, PSM_QUERYSIBLINGS, wParam, lParam)) return Result(hwnd, r);
      return Result(hwnd, 0);
    case PSM_GETCURRENTPAGEHWND:
      return Result(hwnd, reinterpret_cast<LRESULT>(s->current >= 0 ? s->pages[s->current].dlg : nullptr));
    case PSM_GETTABCONTROL: return Result(hwnd, reinterpret_cast<LRESULT>(s->tabs));
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (!hdr || !s->tabs || hdr->hwndFrom != s->tabs) return FALSE;
      // a click on a tab turns the page; a page that will not go (or come)
      // keeps its tab selected
      if (hdr->code == TCN_SELCHANGE) {
        // The strip has already moved its selection when this arrives, so a refused change must be
        // undone on the strip.
        const int wanted = (int)SendMessageW(s->tabs, TCM_GETCURSEL, 0, 0);
        if (!Activate(s, wanted) && s->current >= 0) SendMessageW(s->tabs, TCM_SETCURSEL, (WPARAM)s->current, 0);
      }
      return Result(hwnd, FALSE);
    }
    case PSM_ISDIALOGMESSAGE:
      return Result(hwnd, IsDialogMessageW(hwnd, reinterpret_cast<LPMSG>(lParam)));
    case PSM_ADDPAGE:
      return Result(hwnd, AddPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam), (int)s->pages.size()));
    case PSM_INSERTPAGE: {
      // wParam: an index, or the page after which it goes
      int at;
      // Page handles are addresses at or above 0x10000, so smaller values can only be indexes.
      // AddPage clamps an index past the end.
      if (wParam < 0x10000)
        at = (int)wParam;
      else {
        int after = IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(wParam));
        if (after < 0) return Result(hwnd, FALSE);
        at = after + 1;
      }
      return Result(hwnd, AddPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam), at));
    }
    case PSM_REMOVEPAGE: {
      // An unknown handle gives -1, which RemovePage ignores.
      int index = lParam ? IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : (int)wParam;
      RemovePage(s, index);
      return Result(hwnd, 0);
    }
    case PSM_SETTITLEW: {
      std::u16string text;
      if (IsResourceId(reinterpret_cast<LPCWSTR>(lParam))) {
        WCHAR buf[256] = {};
        LoadStringW(s->instance, (UINT)lParam, buf, 256);
        text = buf;
      } else {
        text = reinterpret_cast<LPCWSTR>(lParam);
      }
      SetCaption(s, (DWORD)wParam & PSH_PROPTITLE, text);
      return Result(hwnd, 0);
    }
    case PSM_HWNDTOINDEX: return Result(hwnd, IndexOfDialog(s, reinterpret_cast<HWND>(wParam)));
    case PSM_INDEXTOHWND:
      return Result(hwnd, wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].dlg) : 0);
    case PSM_PAGETOINDEX: return Result(hwnd, IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_INDEXTOPAGE:
      return Result(hwnd, wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].page) : 0);
    case PSM_IDTOINDEX: return Result(hwnd, IndexOfTemplateId(s, lParam));
    case PSM_INDEXTOID: {
      if (wParam >= s->pages.size()) return Result(hwnd, 0);
      PROPSHEETPAGEW* psp = s->pages[wParam].page->Psp();
      return Result(hwnd, (psp->dwFlags & PSP_DLGINDIRECT) ? 0 : (LRESULT)(ULONG_PTR)psp->pszTemplate);
    }
    case PSM_GETRESULT: return Result(hwnd, s->restart ? s->restart : (s->applied ? 1 : 0));
  }
  return FALSE;
}

// The sheet's own template: a caption, the page area and the buttons.
cvx::base::DialogTemplate SheetTemplate(Sheet* s) {
  int cx = 212, cy = 188;  // the smallest page area
  for (auto& p : s->pages) {
    cvx::base::DialogTemplate t;
    // A template that can't be read just doesn't count towards the size; the failure shows when
    // the page is to be created.
    if (PageTemplate(p.page, &t)) {
      cx = std::max<int>(cx, t.cx);
      cy = std::max<int>(cy, t.cy);
    }
  }
  const int margin = 7, tabs = 14, buttonCx = 50, buttonCy = 14, gap = 4;
  // All in dialog units. At the smallest size this is {7, 21, 219, 209}, which makes the sheet 212
  // + 14 = 226 wide and 209 + 7 + 14 + 7 = 237 high.
  s->pageArea = RECT{margin, margin + tabs, margin + cx, margin + tabs + cy};
  cvx::base::DialogTemplate t;
  // centred on the owner (or the screen), its caption and close box in reach
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER | WS_CLIPCHILDREN;
  if (!(s->flags & PSH_NOCONTEXTHELP)) t.exStyle |= WS_EX_CONTEXTHELP;
  if (s->flags & PSH_RTLREADING) t.exStyle |= WS_EX_RTLREADING;
  t.exStyle |= WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  t.cx = (SHORT)(cx + 2 * margin);
  t.cy = (SHORT)(s->pageArea.bottom + margin + buttonCy + margin);
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  struct Button {
    DWORD id;
    const char16_t* text;
    DWORD style;
  };
  std::vector<Button> buttons = {{IDOK, u"OK", BS_DEFPUSHBUTTON},
                                 {IDCANCEL, u"Cancel", BS_PUSHBUTTON},
                                 {ID_APPLY_NOW, u"&Apply", BS_PUSHBUTTON}};
  if (s->flags & PSH_HASHELP) buttons.push_back({IDHELP, u"Help", BS_PUSHBUTTON});
  // Right-aligns the row with the page area. At width 226, three buttons start at 226 - 7 - 3 * 54
  // + 4 = 61 and the last ends at 219; a fourth for Help moves the start to 7, exactly the left
  // margin, so the minimum width has no room for more.
  int x = t.cx - margin - (int)buttons.size() * (buttonCx + gap) + gap;
  for (const auto& b : buttons) {
    cvx::base::DialogItem item;
    item.id = b.id;
    item.className = u"Button";
    item.title = b.text;
    item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style;
    item.x = (SHORT)x;
    item.y = (SHORT)(s->pageArea.bottom + margin);
    item.cx = (SHORT)buttonCx;
    item.cy = (SHORT)buttonCy;
    t.items.push_back(item);
    x += buttonCx + gap;
  }
  return t;
}

}  // namespace
}  // namespace cvx::user

namespace cvx::testing {

std::vector<SheetPageRecord> SheetPages(HWND sheet) {
  std::vector<SheetPageRecord> out;
  // A window that isn't a sheet gives an empty list. A page not shown yet is listed with a null
  // dialog.
  if (auto* s = cvx::user::CheckedSheet(sheet))
    for (auto& p : s->pages) out.push_back({cvx::user::PageTitle(p.page), p.dlg && IsWindow(p.dlg) ? p.dlg : nullptr});
  return out;
}

int SheetCurrentPage(HWND sheet) {
  auto* s = cvx::user::CheckedSheet(sheet);
  return s ? s->current : -1;
}

bool SelectSheetPage(HWND sheet, int index) {
  // Goes through the window message, so the pages can refuse just as they can when the user clicks
  // a tab.
  return cvx::user::CheckedSheet(sheet) && SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)index, 0) != 0;
}

bool SelectSheetPage(HWND sheet, const std::u16string& title) {
  auto pages = SheetPages(sheet);
  // With equal titles the first page is taken.
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].title == title) return SelectSheetPage(sheet, (int)i);
  return false;
}

bool PressSheetButton(HWND sheet, int button) {
  return cvx::user::CheckedSheet(sheet) && SendMessageW(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0) != 0;
}

}  // namespace cvx::testing

using namespace cvx::user;
using cvx::base::Fail;

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW psp) {
  // dwSize decides how many bytes are read from the caller, so it is bounded on both sides before
  // the copy.
  if (!psp || psp->dwSize < PROPSHEETPAGEW_V1_SIZE || psp->dwSize > 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto page = std::make_unique<PageObject>();
  // Older, shorter structures are padded with zeros, so fields the caller didn't supply read as
  // unset.
  page->data.assign(std::max<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(page->data.data(), psp, psp->dwSize);
  PROPSHEETPAGEW* copy = page->Psp();
  if (psp->dwSize < PROPSHEETPAGEW_V3_SIZE) copy->hActCtx = nullptr;
  if ((copy->dwFlags & PSP_DLGINDIRECT) ? !copy->pResource : !copy->pszTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((copy->dwFlags & PSP_USETITLE) && copy->pszTitle && !IsResourceId(copy->pszTitle)) {
    // The copy is pointed at the page's own string, so the caller may free its text afterwards.
    // The pointer holds because the page object stays at one heap address and the string isn't
    // changed again.
    page->title = copy->pszTitle;
    copy->pszTitle = page->title.c_str();
  }
  if (!(copy->dwFlags & PSP_DLGINDIRECT) && !IsResourceId(copy->pszTemplate)) {
    page->templateName = copy->pszTemplate;
    copy->pszTemplate = page->templateName.c_str();
  }
  // Counted only after the last check that can fail, so a refused page leaves the parent's count
  // untouched.
  if ((copy->dwFlags & PSP_USEREFPARENT) && copy->pcRefParent) ++*copy->pcRefParent;
  PageObject* raw = page.release();
  {
    std::lock_guard<std::mutex> lk(PagesMutex());
    LivePages().insert(raw);
  }
  // Called once the handle is valid and the lock released, so the callback may already use the
  // page functions.
  if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback) copy->pfnCallback(nullptr, PSPCB_ADDREF, copy);
  return reinterpret_cast<HPROPSHEETPAGE>(raw);
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE h) {
  // A page held by an open sheet must not be destroyed this way: the sheet keeps the raw pointer
  // and goes on using it.
  PageObject* page = PageOf(h);
  if (!page) return Fail(ERROR_INVALID_HANDLE);
  DestroyPage(page);
  return TRUE;
}

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header) {
  // Failures here and for PSH_MODELESS leave the caller's page handles alone; from the page loop
  // on, they are destroyed even on failure.
  if (!header || header->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) || header->nPages > MAXPROPPAGES ||
      (header->nPages && !header->phpage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (header->dwFlags & PSH_MODELESS) {
    // every sheet here runs its own loop until it closes
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  Sheet sheet;
  sheet.flags = header->dwFlags;
  sheet.owner = header->hwndParent;
  sheet.instance = header->hInstance;
  // An older header may end before pfnCallback, so the field is read only when dwSize covers it.
  if (header->dwSize >= offsetof(PROPSHEETHEADERW, pfnCallback) + sizeof(PFNPROPSHEETCALLBACK) &&
      (header->dwFlags & PSH_USECALLBACK))
    sheet.callback = header->pfnCallback;
  if (header->pszCaption) {
    if (IsResourceId(header->pszCaption)) {
      WCHAR buf[256] = {};
      LoadStringW(header->hInstance, (UINT)(ULONG_PTR)header->pszCaption, buf, 256);
      sheet.caption = buf;
    } else {
      sheet.caption = header->pszCaption;
    }
  }
  // the pages: made here from PROPSHEETPAGEWs, or the caller's handles; the
  // sheet destroys them all when it closes
  bool ok = true;
  const BYTE* next = reinterpret_cast<const BYTE*>(header->ppsp);
  for (UINT i = 0; i < header->nPages; ++i) {
    HPROPSHEETPAGE h;
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      auto psp = reinterpret_cast<LPCPROPSHEETPAGEW>(next);
      h = CreatePropertySheetPageW(psp);
      // Steps by the page's own dwSize rather than sizeof, because each entry may carry extra data
      // behind it.
      if (psp) next += psp->dwSize;
    } else {
      h = header->phpage[i];
    }
    PageObject* page = PageOf(h);
    // The loop goes on after a bad page so that the remaining handles are collected and destroyed
    // with the rest.
    if (!page) {
      ok = false;
      continue;
    }
    sheet.pages.push_back(SheetPage{page, nullptr, false});
  }
  auto destroyAll = [&sheet] {
    // Each page is looked up again before it is destroyed: a handle the caller listed twice is
    // already gone at its second entry.
    for (auto& p : sheet.pages)
      if (PageOf(reinterpret_cast<HPROPSHEETPAGE>(p.page))) DestroyPage(p.page);
    sheet.pages.clear();
  };
  if (!ok || sheet.pages.empty()) {
    destroyAll();
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Without a matching title, or with an nStartPage out of range, the sheet starts at page 0.
  if (header->dwFlags & PSH_USEPSTARTPAGE) {
    std::u16string want = header->pStartPage && !IsResourceId(header->pStartPage) ? header->pStartPage : u"";
    for (size_t i = 0; i < sheet.pages.size(); ++i)
      if (!want.empty() && PageTitle(sheet.pages[i].page) == want) {
        sheet.start = (int)i;
        break;
      }
  } else if (header->nStartPage < sheet.pages.size()) {
    sheet.start = (int)header->nStartPage;
  }
  cvx::base::DialogTemplate t = SheetTemplate(&sheet);
  t.title = sheet.caption;
  if (sheet.callback) {
    std::vector<BYTE> bytes;
    std::string error;
    if (cvx::base::BuildDialogTemplate(t, &bytes, &error)) {
      // The callback may edit the template bytes in place, so they are parsed back afterwards. If
      // they no longer parse, the template built above is used.
      sheet.callback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(bytes.data()));
      cvx::base::DialogTemplate changed;
      if (cvx::base::ParseDialogTemplate(bytes.data(), bytes.size(), &changed)) t = changed;
    }
  }
  // Blocks until Finish ends the dialog, which is why the sheet can live on this stack frame. The
  // pages are destroyed only afterwards, since their dialogs hold pointers into them.
  INT_PTR result = RunModal(header->hInstance, t, header->hwndParent, SheetProc, reinterpret_cast<LPARAM>(&sheet));
  destroyAll();
  return result;
}

}  // extern "C"
