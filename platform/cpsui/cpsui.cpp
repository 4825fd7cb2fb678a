// CommonPropertySheetUIW: the tree of functions, groups and pages that the
// callers build through the sheet functions (CPSFUNC_*), shown as one
// property sheet, with the results passed back up the tree.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/cpsui/internal.h"

namespace cvx::cpsui {
namespace {

// Allocated once and never freed, so the lock still exists if a handle is checked while static
// objects are being torn down at process exit.
std::mutex& NodesMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// The addresses of the nodes whose handles are still good. Hold NodesMutex while touching the set;
// sheets on different threads share it.
std::set<Node*>& LiveNodes() {
  static auto* s = new std::set<Node*>;
  return *s;
}

// The smallest INSERTPSUIPAGE_INFO.cbSize taken: that of a 32-bit build.
constexpr WORD kInsertInfoMinSize = 16;

// What the sheet's frame callback needs to know the sheet's window.
thread_local Sheet* t_opening = nullptr;

// PropertySheetW does not return until the sheet closes, so PSCB_INITIALIZED is where the window
// becomes known. Until then sheet->hwnd is null and added or deleted pages send no messages to the
// sheet.
int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM) {
  if (msg == PSCB_INITIALIZED && t_opening) t_opening->hwnd = hwnd;
  return 0;
}

// ---- a caller's page: its record with the sheet's PSPINFO right after the
// caller's dwSize bytes, and the hook that makes the page's dialog see the
// record as the caller wrote it
constexpr uint32_t kHookMagic = 0x484F4F4B;
// Sits in the last bytes of the enlarged page record, so the hook can find it from dwSize alone.
// callerSize is what dwSize held before AddPage raised it.
struct HookTail {
  uint32_t magic;
  DWORD callerSize;
  Node* node;
};
constexpr const char16_t* kNodeProp = u"cvx.cpsui.page";

// Ties a dialog to its node at WM_INITDIALOG, through the tail of the record in lParam, and keeps
// the node as a window property for later messages. Messages that arrive before WM_INITDIALOG,
// such as WM_SETFONT, find no property and get FALSE without reaching the caller's procedure.
INT_PTR CALLBACK CallerPageHook(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  Node* node = nullptr;
  if (msg == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    if (psp && psp->dwSize >= sizeof(HookTail)) {
      HookTail tail;
      // Copied out rather than read in place, because the record is only a run of bytes to the
      // compiler. The magic and the live check must both pass before the node pointer is followed.
      std::memcpy(&tail, reinterpret_cast<BYTE*>(psp) + psp->dwSize - sizeof tail, sizeof tail);
      if (tail.magic == kHookMagic && IsLiveNode(tail.node)) {
        node = tail.node;
        // Put back before the caller's procedure sees WM_INITDIALOG: it may use dwSize to find the
        // PSPINFO, which starts right after its own bytes.
        psp->dwSize = tail.callerSize;
        psp->pfnDlgProc = node->callerProc;
        node->dlg = dlg;
        SetPropW(dlg, kNodeProp, node);
      }
    }
  } else {
    node = static_cast<Node*>(GetPropW(dlg, kNodeProp));
    // The window can outlast its node; a node that DeleteNode has retired must not have its
    // procedure called.
    if (node && !IsLiveNode(node)) node = nullptr;
  }
  // WM_NCDESTROY is the window's last message, so the property goes now. The node was read from it
  // above, which lets the caller's procedure still receive this message.
  if (msg == WM_NCDESTROY) RemovePropW(dlg, kNodeProp);
  if (!node || !node->callerProc) return FALSE;
  if (msg == WM_NCDESTROY) node->dlg = nullptr;
  return node->callerProc(dlg, msg, wParam, lParam);
}

// Walks depth first, parent before children, which gives the order of the sheet's tabs. Page nodes
// without a handle are left out, so positions in the list match the pages the sheet really holds.
void CollectPages(Node* n, std::vector<Node*>* out) {
  if (n->kind == NodeKind::Page && n->hpage) out->push_back(n);
  for (Node* c : n->children) CollectPages(c, out);
}

// A node counts as being under itself, so callers that need a strict descendant must test for
// equality too. A null node gives false.
bool IsUnder(Node* n, Node* ancestor) {
  for (; n; n = n->parent)
    if (n == ancestor) return true;
  return false;
}

// Starts with the node itself, so a function node finds itself and a group or page finds the
// nearest function above it.
Node* FindFunction(Node* n) {
  for (; n; n = n->parent)
    if (n->kind == NodeKind::Function) return n;
  return nullptr;
}

// Refills the fixed fields before each call, in case the function changed them. lParamInit,
// UserData and Result are left alone, as they carry the function's state from one call to the
// next. The function may call back into ComPropSheet while it runs, so do not hold NodesMutex
// here.
LONG CallFunction(Node* fn, WORD reason, LPARAM lParam) {
  fn->info.cbSize = sizeof fn->info;
  fn->info.Version = PROPSHEETUI_INFO_VERSION;
  fn->info.Flags = PSUIINFO_UNICODE;
  fn->info.Reason = reason;
  fn->info.hComPropSheet = fn;
  fn->info.pfnComPropSheet = ComPropSheet;
  return fn->pfn(&fn->info, lParam);
}

// A page joins the shown sheet at its place in the tree.
void ShowAddedPage(Node* page) {
  Sheet* s = page->sheet;
  // Before the sheet is up there is nothing to send: CommonPropertySheetUIW gathers the handles
  // from the tree when it opens the sheet.
  if (!s->shown || !s->hwnd || !page->hpage) return;
  int at = PageIndex(page);
  // If the sheet refuses the page, its handle is destroyed and cleared. The node stays in the
  // tree, but CollectPages then skips it and later positions stay right.
  if (!SendMessageW(s->hwnd, PSM_INSERTPAGE, (WPARAM)at, (LPARAM)page->hpage)) {
    DestroyPropertySheetPage(page->hpage);
    page->hpage = nullptr;
  }
}

// DeleteNode relies on this to shorten the parent's child list; its loop over the last child would
// otherwise never end.
void Unlink(Node* n) {
  if (n->parent) {
    auto& v = n->parent->children;
    v.erase(std::remove(v.begin(), v.end(), n), v.end());
  }
  n->parent = nullptr;
}

// Takes a node and everything under it out of the sheet: pages leave the
// shown sheet (or are destroyed), functions get PROPSHEETUI_REASON_DESTROY,
// children first.
void DeleteNode(Node* n) {
  while (!n->children.empty()) DeleteNode(n->children.back());
  Sheet* s = n->sheet;
  // The node is still live while the page is removed, so a caller's dialog procedure gets its
  // closing messages through CallerPageHook.
  if (n->kind == NodeKind::Page && n->hpage) {
    if (s->shown && s->hwnd)
      SendMessageW(s->hwnd, PSM_REMOVEPAGE, 0, (LPARAM)n->hpage);  // the sheet destroys it
    else
      DestroyPropertySheetPage(n->hpage);
    n->hpage = nullptr;
  }
  if (n->kind == NodeKind::Function && n->initialised) {
    // Cleared before the call, so that if the function deletes itself or sets results while
    // handling DESTROY, it is not sent DESTROY again and PropagateResult passes over it.
    n->initialised = false;
    CallFunction(n, PROPSHEETUI_REASON_DESTROY, n->info.lParamInit);
  }
  if (s->startPage == n) s->startPage = nullptr;
  Unlink(n);
  // Locked only now, after the callbacks: they may come back through NodeOf, which takes the same
  // non-recursive mutex. The handle dies here, but the memory stays with sheet->nodes until the
  // Sheet goes, so the node's fields can still be read.
  std::lock_guard<std::mutex> lk(NodesMutex());
  LiveNodes().erase(n);
  n->magic = 0;
}

// Adds a PFNPROPSHEETUI under `parent` and initialises it; null when its
// INIT refuses.
Node* AddFunction(Sheet* s, Node* parent, PFNPROPSHEETUI pfn, LPARAM lParam, int at = -1) {
  if (!pfn) return nullptr;
  Node* fn = NewNode(s, parent, NodeKind::Function, at);
  fn->pfn = pfn;
  fn->info.lParamInit = lParam;
  fn->info.UserData = 0;
  fn->info.Result = 0;
  // Set before INIT is sent, so a function that refuses still gets DESTROY from DeleteNode, and
  // whatever it had already added is removed with it.
  fn->initialised = true;
  if (CallFunction(fn, PROPSHEETUI_REASON_INIT, lParam) <= 0) {
    DeleteNode(fn);
    return nullptr;
  }
  return fn;
}

// A caller's page under `parent`.
Node* AddPage(Sheet* s, Node* parent, const PROPSHEETPAGEW* psp, int at = -1) {
  // dwSize decides how many bytes are copied from the caller, so it is checked before anything is
  // allocated or added to the tree.
  if (!psp || psp->dwSize < PROPSHEETPAGEW_V1_SIZE || psp->dwSize > 0x8000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Node* page = NewNode(s, parent, NodeKind::Page, at);
  DWORD callerSize = psp->dwSize;
  size_t infoAt = callerSize;
  // Rounds the tail's offset up to a multiple of 8: if the page and PSPINFO end at 137, the tail
  // starts at 144; if they end at 136, it starts there. PSPINFO itself is not moved, because the
  // caller's code expects it right after its dwSize bytes.
  size_t tailAt = (infoAt + sizeof(PSPINFO) + 7) & ~size_t(7);
  std::vector<BYTE> record(tailAt + sizeof(HookTail), 0);
  std::memcpy(record.data(), psp, callerSize);
  PSPINFO info{};
  info.cbSize = sizeof info;
  info.hComPropSheet = parent;
  info.hCPSUIPage = page;
  info.pfnComPropSheet = ComPropSheet;
  std::memcpy(record.data() + infoAt, &info, sizeof info);
  HookTail tail{kHookMagic, callerSize, page};
  std::memcpy(record.data() + tailAt, &tail, sizeof tail);
  auto* copy = reinterpret_cast<PROPSHEETPAGEW*>(record.data());
  // CreatePropertySheetPageW copies dwSize bytes, so the raised size carries the PSPINFO and the
  // tail into the system's own copy. The local record is gone once this method returns.
  copy->dwSize = (DWORD)record.size();
  page->callerProc = psp->pfnDlgProc;
  copy->pfnDlgProc = CallerPageHook;
  // The function's activation context is used only when the page names none of its own and its
  // record is long enough to have hActCtx. In a shorter record that field would fall on the
  // caller's extra data or the PSPINFO.
  if (!(copy->dwFlags & PSP_USEFUSIONCONTEXT) || callerSize < PROPSHEETPAGEW_V3_SIZE) {
    if (Node* fn = FindFunction(parent); fn && fn->actCtx && callerSize >= PROPSHEETPAGEW_V3_SIZE) {
      copy->dwFlags |= PSP_USEFUSIONCONTEXT;
      copy->hActCtx = fn->actCtx;
    }
  }
  if (psp->dwFlags & PSP_USETITLE) page->title = TextOf(psp->pszTitle, psp->hInstance);
  page->hpage = CreatePropertySheetPageW(copy);
  if (!page->hpage) {
    DeleteNode(page);
    return nullptr;
  }
  ShowAddedPage(page);
  return page;
}

// Takes over the handle: from here the sheet destroys it, or DeleteNode does if the sheet is not
// shown. Such a page has no caller record, so neither the hook nor a PSPINFO is added.
Node* AddHandlePage(Sheet* s, Node* parent, HPROPSHEETPAGE h, int at = -1) {
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Node* page = NewNode(s, parent, NodeKind::Page, at);
  page->hpage = h;
  ShowAddedPage(page);
  return page;
}

// On success *error holds the number of pages added; on failure it holds a negative ERR_CPSUI_*
// code. The record is checked before the group node is made, so a bad one leaves the tree
// untouched.
Node* AddItems(Sheet* s, Node* parent, COMPROPSHEETUI* cps, int at, LONG* error) {
  LONG rc = CheckComPropSheetUI(cps);
  if (rc < 0) {
    *error = rc;
    return nullptr;
  }
  Node* fn = FindFunction(parent);
  Node* group = NewNode(s, parent, NodeKind::Items, at);
  rc = AddItemPages(group, cps, fn ? fn->hideBits : 0);
  // Zero pages is a failure too: it is reported as ERR_CPSUI_NO_PROPSHEETPAGE, while a negative
  // code is passed on as it is. DeleteNode also clears any pages made before the failure.
  if (rc <= 0) {
    DeleteNode(group);
    *error = rc < 0 ? rc : ERR_CPSUI_NO_PROPSHEETPAGE;
    return nullptr;
  }
  // Shown in tree order, so the position worked out for each page counts only pages that come
  // before it, not siblings still waiting to be inserted.
  std::vector<Node*> pages;
  CollectPages(group, &pages);
  for (Node* p : pages) ShowAddedPage(p);
  *error = rc;
  return group;
}

// Where CPSFUNC_INSERT_PSUIPAGEW puts a new child: its parent and position.
bool InsertPlace(Node* self, Node* ref, BYTE mode, ULONG_PTR index, Node** parent, int* at) {
  switch (mode) {
    case INSPSUIPAGE_MODE_BEFORE:
    case INSPSUIPAGE_MODE_AFTER: {
      // The reference must lie strictly below self; otherwise a function could place nodes beside
      // itself, in a part of the tree that is its parent's.
      if (!ref || !ref->parent || !IsUnder(ref, self) || ref == self) return false;
      auto& v = ref->parent->children;
      // With ref as the second child, pos is 1: BEFORE inserts at 1 and pushes ref along, AFTER
      // inserts at 2.
      int pos = (int)(std::find(v.begin(), v.end(), ref) - v.begin());
      *parent = ref->parent;
      *at = mode == INSPSUIPAGE_MODE_BEFORE ? pos : pos + 1;
      return true;
    }
    case INSPSUIPAGE_MODE_FIRST_CHILD: *parent = self; *at = 0; return true;
    case INSPSUIPAGE_MODE_LAST_CHILD: *parent = self; *at = -1; return true;
    // An index past the end is cut to the child count, so 9 among 4 children appends at 4.
    case INSPSUIPAGE_MODE_INDEX:
      *parent = self;
      *at = (int)std::min<ULONG_PTR>(index, self->children.size());
      return true;
  }
  return false;
}

// ref and refValue are the same argument read two ways: as a node for the BEFORE and AFTER modes,
// as a number for INDEX. ref is null when the value is no live handle, which only matters to the
// first two.
LONG_PTR Insert(Node* self, Node* ref, ULONG_PTR refValue, const INSERTPSUIPAGE_INFO* ins) {
  if (!ins || ins->cbSize < kInsertInfoMinSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Node* parent = nullptr;
  int at = -1;
  if (!InsertPlace(self, ref, ins->Mode, refValue, &parent, &at)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Sheet* s = self->sheet;
  Node* made = nullptr;
  switch (ins->Type) {
    case PSUIPAGEINSERT_GROUP_PARENT: made = NewNode(s, parent, NodeKind::Group, at); break;
    case PSUIPAGEINSERT_PCOMPROPSHEETUI: {
      LONG error = 0;
      made = AddItems(s, parent, reinterpret_cast<COMPROPSHEETUI*>(ins->dwData1), at, &error);
      break;
    }
    case PSUIPAGEINSERT_PFNPROPSHEETUI:
      made = AddFunction(s, parent, reinterpret_cast<PFNPROPSHEETUI>(ins->dwData1), (LPARAM)ins->dwData2, at);
      break;
    case PSUIPAGEINSERT_PROPSHEETPAGE:
      made = AddPage(s, parent, reinterpret_cast<const PROPSHEETPAGEW*>(ins->dwData1), at);
      break;
    case PSUIPAGEINSERT_HPROPSHEETPAGE:
      made = AddHandlePage(s, parent, reinterpret_cast<HPROPSHEETPAGE>(ins->dwData1), at);
      break;
    default:
      // a page module named by file: not something this system loads
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
  }
  return reinterpret_cast<LONG_PTR>(made);
}

// These are shared system icons, so the receiver must not destroy them. An id outside the known
// range gives null.
HICON StandardIcon(UINT id) {
  switch (id) {
    case IDI_CPSUI_WARNING: return LoadIconW(nullptr, IDI_WARNING);
    case IDI_CPSUI_STOP:
    case IDI_CPSUI_NO: return LoadIconW(nullptr, IDI_ERROR);
    default:
      if (id >= IDI_CPSUI_ICONID_FIRST && id <= IDI_CPSUI_ICONID_LAST) return LoadIconW(nullptr, IDI_APPLICATION);
      return nullptr;
  }
}

}  // namespace

// Compares the address only and never follows it, so a stale or made-up handle can be tested. The
// answer holds just for the moment of the call, as the lock is released on return.
bool IsLiveNode(HANDLE h) {
  std::lock_guard<std::mutex> lk(NodesMutex());
  return h && LiveNodes().count(static_cast<Node*>(h)) != 0;
}

Node* NodeOf(HANDLE h) { return IsLiveNode(h) ? static_cast<Node*>(h) : nullptr; }

// The sheet owns the node through sheet->nodes; parent and child links are plain pointers. A
// position below 0 or past the end appends, so at 1 among two children the new node lands between
// them.
Node* NewNode(Sheet* sheet, Node* parent, NodeKind kind, int at) {
  auto owned = std::make_unique<Node>();
  Node* n = owned.get();
  n->kind = kind;
  n->sheet = sheet;
  n->parent = parent;
  if (parent) {
    auto& v = parent->children;
    if (at < 0 || at > (int)v.size())
      v.push_back(n);
    else
      v.insert(v.begin() + at, n);
  }
  sheet->nodes.push_back(std::move(owned));
  std::lock_guard<std::mutex> lk(NodesMutex());
  LiveNodes().insert(n);
  return n;
}

// Also gives -1 for a page node that has no handle, since CollectPages leaves it out.
int PageIndex(Node* page) {
  std::vector<Node*> pages;
  CollectPages(page->sheet->root, &pages);
  auto it = std::find(pages.begin(), pages.end(), page);
  return it == pages.end() ? -1 : (int)(it - pages.begin());
}

void PropagateResult(Node* child, LRESULT result) {
  // child moves up together with n, so a function is told which of its direct children the result
  // came through. For a page inside a group, the function above sees the group in hSetResult, not
  // the page.
  for (Node* n = child->parent; n; child = n, n = n->parent) {
    if (n->kind != NodeKind::Function || !n->initialised) continue;
    SETRESULT_INFO sr{};
    sr.cbSize = sizeof sr;
    sr.hSetResult = child;
    sr.Result = result;
    // the function keeps what it makes of it in its PROPSHEETUI_INFO.Result;
    // an answer below 1 refuses it and it goes no further
    if (CallFunction(n, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&sr)) <= 0) return;
    // The next function up gets what this one stored, not the original value: if a page reports 1
    // and its function stores 2, the function above is given 2.
    result = (LRESULT)n->info.Result;
  }
}

// The one entry point for callers' handles. self is the node the call is made on, and handles
// inside the arguments go through NodeOf before use. Most cases also require them to lie under
// self, so a function can only work on its own branch.
LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  Node* self = NodeOf(hComPropSheet);
  if (!self) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Sheet* s = self->sheet;
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE:
      return reinterpret_cast<LONG_PTR>(AddHandlePage(s, self, reinterpret_cast<HPROPSHEETPAGE>(lParam1)));
    case CPSFUNC_ADD_PROPSHEETPAGEW:
      return reinterpret_cast<LONG_PTR>(AddPage(s, self, reinterpret_cast<const PROPSHEETPAGEW*>(lParam1)));
    case CPSFUNC_ADD_PCOMPROPSHEETUIW: {
      LONG error = 0;
      Node* group = AddItems(s, self, reinterpret_cast<COMPROPSHEETUI*>(lParam1), -1, &error);
      if (lParam2) *reinterpret_cast<LONG*>(lParam2) = error;
      return reinterpret_cast<LONG_PTR>(group);
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW:
      return reinterpret_cast<LONG_PTR>(AddFunction(s, self, reinterpret_cast<PFNPROPSHEETUI>(lParam1), lParam2));
    case CPSFUNC_INSERT_PSUIPAGEW:
      return Insert(self, NodeOf(reinterpret_cast<HANDLE>(lParam1)), (ULONG_PTR)lParam1,
                    reinterpret_cast<const INSERTPSUIPAGE_INFO*>(lParam2));
    case CPSFUNC_DELETE_HCOMPROPSHEET: {
      Node* victim = NodeOf(reinterpret_cast<HANDLE>(lParam1));
      // self may delete itself, but the root is refused: CommonPropertySheetUIW still uses it and
      // takes it down in finish.
      if (!victim || victim == s->root || !IsUnder(victim, self)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      DeleteNode(victim);
      return 1;
    }
    case CPSFUNC_GET_PAGECOUNT: {
      std::vector<Node*> pages;
      CollectPages(self, &pages);
      return (LONG_PTR)pages.size();
    }
    case CPSFUNC_GET_HPSUIPAGES: {
      auto* out = reinterpret_cast<HANDLE*>(lParam1);
      // Lists direct children of whatever kind, not just pages. A negative room counts as 0; with
      // 3 children and room for 2, two handles are written and 2 is returned. A null buffer asks
      // for the full count.
      size_t n = std::min<size_t>(self->children.size(), (size_t)std::max<LPARAM>(lParam2, 0));
      if (!out) return (LONG_PTR)self->children.size();
      for (size_t i = 0; i < n; ++i) out[i] = self->children[i];
      return (LONG_PTR)n;
    }
    case CPSFUNC_SET_HSTARTPAGE: {
      Node* target = NodeOf(reinterpret_cast<HANDLE>(lParam1));
      // Checked against the root rather than self, so a function may pick a start page anywhere in
      // its sheet, but not in another one.
      if (lParam1 && (!target || !IsUnder(target, s->root))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      if (target && target->kind != NodeKind::Page) {
        std::vector<Node*> pages;
        CollectPages(target, &pages);
        if (pages.empty()) return 0;
        // A group or function stands for its first page in tree order.
        target = pages.front();
      }
      if (!target) {
        if (lParam2 != SSP_TVPAGE && lParam2 != SSP_STDPAGE1 && lParam2 != SSP_STDPAGE2) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return 0;
        }
        std::vector<Node*> pages;
        CollectPages(s->root, &pages);
        WORD want = lParam2 == SSP_TVPAGE ? DP_STD_TREEVIEWPAGE
                    : lParam2 == SSP_STDPAGE1 ? DP_STD_DOCPROPPAGE1
                                              : DP_STD_DOCPROPPAGE2;
        for (Node* p : pages)
          if (StandardPageOf(p) == want) {
            target = p;
            break;
          }
        if (!target) {
          // remembered for a page of that kind that comes later
          s->startPage = nullptr;
          s->startStd = lParam2;
          return 1;
        }
      }
      // A page now known replaces any standard page asked for earlier. In a sheet already on
      // screen the selection moves at once.
      s->startPage = target;
      s->startStd = 0;
      if (s->shown && s->hwnd) return SendMessageW(s->hwnd, PSM_SETCURSEL, 0, (LPARAM)target->hpage) ? 1 : 0;
      return 1;
    }
    case CPSFUNC_SET_RESULT: {
      Node* from = NodeOf(reinterpret_cast<HANDLE>(lParam1));
      if (!from || !IsUnder(from, self)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      PropagateResult(from, (LRESULT)lParam2);
      return 1;
    }
    case CPSFUNC_SET_DMPUB_HIDEBITS: {
      Node* fn = FindFunction(self);
      if (!fn) return 0;
      fn->hideBits = (DWORD)lParam1;
      return 1;
    }
    case CPSFUNC_IGNORE_CPSUI_PSN_APPLY:
    case CPSFUNC_DO_APPLY_CPSUI: {
      Node* group = self;
      if (group->kind != NodeKind::Items) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      return function == CPSFUNC_DO_APPLY_CPSUI ? DoApply(group) : IgnoreApply(group, lParam1 != 0);
    }
    case CPSFUNC_GET_PFNPROPSHEETUI_ICON: {
      Node* fn = NodeOf(reinterpret_cast<HANDLE>(lParam1));
      if (!fn || fn->kind != NodeKind::Function || !IsUnder(fn, self)) return 0;
      PROPSHEETUI_GETICON_INFO icon{};
      icon.cbSize = sizeof icon;
      // The low word is the width and the high word the height: 0x00200010 asks for 16 by 32.
      icon.cxIcon = LOWORD(lParam2);
      icon.cyIcon = HIWORD(lParam2);
      if (CallFunction(fn, PROPSHEETUI_REASON_GET_ICON, reinterpret_cast<LPARAM>(&icon)) <= 0) return 0;
      return reinterpret_cast<LONG_PTR>(icon.hIcon);
    }
    case CPSFUNC_LOAD_CPSUI_STRINGW: {
      auto* buf = reinterpret_cast<LPWSTR>(lParam1);
      int count = LOWORD(lParam2);
      std::u16string text = StandardString(HIWORD(lParam2));
      if (!buf || count <= 0) return (LONG_PTR)text.size();
      if (text.empty()) {
        buf[0] = 0;
        return 0;
      }
      // count includes the terminator: a text of 10 characters with count 5 gives 4 characters and
      // a zero, and returns 4. With no buffer or a count of 0 the full length is returned instead.
      size_t n = std::min<size_t>(text.size(), (size_t)count - 1);
      std::memcpy(buf, text.data(), n * sizeof(WCHAR));
      buf[n] = 0;
      return (LONG_PTR)n;
    }
    case CPSFUNC_LOAD_CPSUI_ICON: return reinterpret_cast<LONG_PTR>(StandardIcon((UINT)lParam1));
    case CPSFUNC_SET_PSUIPAGE_TITLEW: {
      Node* page = NodeOf(reinterpret_cast<HANDLE>(lParam1));
      if (!page || page->kind != NodeKind::Page || !lParam2) return 0;
      page->title = reinterpret_cast<LPCWSTR>(lParam2);
      return 1;
    }
    case CPSFUNC_SET_PSUIPAGE_ICON: {
      Node* page = NodeOf(reinterpret_cast<HANDLE>(lParam1));
      return page && page->kind == NodeKind::Page ? 1 : 0;
    }
    case CPSFUNC_SET_FUSION_CONTEXT: {
      Node* fn = FindFunction(self);
      if (!fn) return 0;
      // AddPage reads this when it makes a page, so it has to be set before the pages it is meant
      // for.
      fn->actCtx = reinterpret_cast<HANDLE>(lParam1);
      return 1;
    }
    case CPSFUNC_SET_DATABLOCK: {
      auto* block = reinterpret_cast<const CPSUIDATABLOCK*>(lParam1);
      if (!block || (block->cbData && !block->pbData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // The bytes are copied into the sheet, so the caller may free its own. Blocks belong to the
      // sheet, not to a function: any node of the sheet can read or replace the one stored under
      // this id.
      s->dataBlocks[(DWORD)lParam2].assign(block->pbData, block->pbData + block->cbData);
      return (LONG_PTR)block->cbData;
    }
    case CPSFUNC_QUERY_DATABLOCK: {
      auto* block = reinterpret_cast<CPSUIDATABLOCK*>(lParam1);
      auto it = s->dataBlocks.find((DWORD)lParam2);
      if (!block || it == s->dataBlocks.end()) return 0;
      const auto& data = it->second;
      if (!block->pbData) return (LONG_PTR)data.size();  // the size it needs
      // A buffer that is too small gets nothing, not a part: for a 12-byte block, room for 8 fails
      // with ERROR_INSUFFICIENT_BUFFER.
      if (block->cbData < data.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      if (!data.empty()) std::memcpy(block->pbData, data.data(), data.size());
      return (LONG_PTR)data.size();
    }
  }
  SetLastError(ERROR_INVALID_FUNCTION);
  return 0;
}

}  // namespace cvx::cpsui

using namespace cvx::cpsui;

// Builds the tree by sending INIT to the root function, opens the sheet from the collected pages,
// and tears the tree down through finish. The Sheet lives on this stack frame, so handles given
// out are dead once this returns.
extern "C" LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                              LPDWORD pResult) {
  if (pResult) *pResult = CPSUI_CANCEL;
  if (!pfnPropSheetUI) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_INVALID_PDATA;
  }
  Sheet sheet;
  sheet.owner = hWndOwner;
  sheet.root = NewNode(&sheet, nullptr, NodeKind::Function);
  Node* root = sheet.root;
  root->pfn = pfnPropSheetUI;
  root->info.lParamInit = lParam;
  // DESTROY goes out first and Result is read afterwards, so a last change made there still
  // counts. Reading root after DeleteNode works because sheet.nodes still owns it.
  auto finish = [&](LONG rc) {
    DeleteNode(root);
    if (pResult) *pResult = (DWORD)root->info.Result;
    return rc;
  };
  CallFunction(root, PROPSHEETUI_REASON_BEFORE_INIT, lParam);
  root->initialised = true;
  if (CallFunction(root, PROPSHEETUI_REASON_INIT, lParam) <= 0) {
    // Saved because the DESTROY callbacks in finish may change the last error. If the function set
    // none, ERROR_CANCELLED is reported.
    DWORD error = GetLastError();
    LONG rc = finish(ERR_CPSUI_GETLASTERROR);
    SetLastError(error ? error : ERROR_CANCELLED);
    return rc;
  }
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  // Filled in beforehand as a default that the function may replace. Its answer is not checked, so
  // a function that ignores this reason gets the owner and no special flags.
  header.hWndParent = hWndOwner;
  CallFunction(root, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));

  std::vector<Node*> pages;
  CollectPages(root, &pages);
  if (pages.empty()) {
    LONG rc = finish(ERR_CPSUI_NO_PROPSHEETPAGE);
    SetLastError(ERROR_INVALID_DATA);
    return rc;
  }
  // A standard page that was asked for before it existed is looked up now that INIT has built the
  // tree. A page named directly takes precedence.
  if (!sheet.startPage && sheet.startStd) {
    WORD want = sheet.startStd == SSP_TVPAGE ? DP_STD_TREEVIEWPAGE
                : sheet.startStd == SSP_STDPAGE1 ? DP_STD_DOCPROPPAGE1
                                                 : DP_STD_DOCPROPPAGE2;
    for (Node* p : pages)
      if (StandardPageOf(p) == want) sheet.startPage = p;
  }
  std::vector<HPROPSHEETPAGE> handles;
  UINT start = 0;
  for (Node* p : pages) {
    if (p == sheet.startPage) start = (UINT)handles.size();
    handles.push_back(p->hpage);
  }
  std::u16string caption = TextOf(header.pTitle, header.hInst);
  PROPSHEETHEADERW psh{};
  psh.dwSize = sizeof psh;
  psh.dwFlags = PSH_USECALLBACK;
  if (header.Flags & PSUIHDRF_NOAPPLYNOW) psh.dwFlags |= PSH_NOAPPLYNOW;
  if ((header.Flags & PSUIHDRF_PROPTITLE) && !(header.Flags & PSUIHDRF_EXACT_PTITLE)) psh.dwFlags |= PSH_PROPTITLE;
  // Must come before pszCaption is taken below, as appending can move the string's storage.
  if (header.Flags & PSUIHDRF_DEFTITLE) caption += u" Defaults";
  psh.hwndParent = header.hWndParent;
  psh.hInstance = header.hInst;
  psh.pszCaption = caption.c_str();
  psh.nPages = (UINT)handles.size();
  psh.nStartPage = start;
  psh.phpage = handles.data();
  psh.pfnCallback = SheetCallback;
  // Saved and put back, because a page may open another property sheet on this thread while this
  // one is up.
  Sheet* previous = t_opening;
  t_opening = &sheet;
  sheet.shown = true;
  INT_PTR shown = PropertySheetW(&psh);
  // Reset before finish runs: functions handling DESTROY can still make sheet calls, and those
  // must not send messages to a window that is gone.
  sheet.shown = false;
  sheet.hwnd = nullptr;
  t_opening = previous;
  // the sheet destroyed its pages
  for (auto& n : sheet.nodes)
    if (n->kind == NodeKind::Page) n->hpage = nullptr;
  if (shown < 0) {
    DWORD error = GetLastError();
    LONG rc = finish(ERR_CPSUI_CREATEPROPPAGE_FAILED);
    SetLastError(error);
    return rc;
  }
  // Counts the pages the sheet opened with, not ones added later. Whether the user accepted or
  // cancelled does not show here; callers learn it from *pResult, as the functions set it.
  return finish((LONG)std::max<size_t>(pages.size(), 1));
}
