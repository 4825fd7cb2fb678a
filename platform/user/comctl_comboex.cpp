// The extended combo: a combo box child whose entries carry an image (from
// the image list set with CBEM_SETIMAGELIST), an indent and data. The
// combo's CB_* messages work on it as on a combo box; its notifications
// reach the parent as the extended combo's own.
#include <algorithm>

#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

constexpr int kComboId = 1001;

// A value of -1 in image or selImage means none, and DrawEntry tests for it. On insert, a field
// whose mask bit is absent keeps the default given here.
struct Entry {
  std::u16string text;
  int image = -1, selImage = -1, overlay = -1, indent = 0;
  LPARAM param = 0;
};

// Entry i of items describes item i of the child combo, so an insert, delete or reset has to
// change both. The image list is borrowed: CBEM_SETIMAGELIST hands the previous one back without
// destroying it.
struct ComboEx : State {
  HWND combo = nullptr;
  HIMAGELIST images = nullptr;
  std::vector<Entry> items;
};

// Touches only the fields named in the mask, so the same routine fills a new entry and updates an
// existing one. A null text or LPSTR_TEXTCALLBACKW leaves the text alone, since that marker is not
// a readable string.
void CopyIn(Entry* e, const COMBOBOXEXITEMW& it) {
  if ((it.mask & CBEIF_TEXT) && it.pszText && it.pszText != LPSTR_TEXTCALLBACKW) e->text = it.pszText;
  if (it.mask & CBEIF_IMAGE) e->image = it.iImage;
  if (it.mask & CBEIF_SELECTEDIMAGE) e->selImage = it.iSelectedImage;
  if (it.mask & CBEIF_OVERLAY) e->overlay = it.iOverlay;
  if (it.mask & CBEIF_INDENT) e->indent = it.iIndent;
  if (it.mask & CBEIF_LPARAM) e->param = it.lParam;
}

void DrawEntry(HWND h, ComboEx* c, const DRAWITEMSTRUCT* di) {
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  bool sel = (di->itemState & ODS_SELECTED) != 0;
  Fill(dc, r, sel ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  // itemID is -1 when there is no item to show, as in an empty selection field; the background has
  // been filled by then. The upper bound keeps a draw request from indexing past items.
  if ((int)di->itemID < 0 || di->itemID >= c->items.size()) return;
  const Entry& e = c->items[di->itemID];
  // The indent counts in the list but not in the selection field (ODS_COMBOBOXEDIT). With r.left
  // 0, indent 2 and 16-pixel images, the image starts at x = 22 and the text at 22 + 16 + 4 = 42.
  int x = r.left + 2 + ((di->itemState & ODS_COMBOBOXEDIT) ? 0 : e.indent * 10);
  if (c->images) {
    int cx = 16, cy = 16;
    ImageList_GetIconSize(c->images, &cx, &cy);
    // A selected entry without an image of its own for that state falls back to the normal one.
    int img = sel && e.selImage >= 0 ? e.selImage : e.image;
    if (img >= 0) ImageList_Draw(c->images, img, dc, x, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
    // The image's width is skipped even when the entry has none, so that texts with the same
    // indent line up.
    x += cx + 4;
  }
  SelectObject(dc, FontOf(c));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : (Enabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
  RECT t{x, r.top, r.right, r.bottom};
  DrawTextW(dc, e.text.c_str(), (int)e.text.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

LRESULT CALLBACK ComboExProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ComboEx* c = Of<ComboEx>(h);
  // Windows can send messages such as WM_GETMINMAXINFO before WM_NCCREATE has attached the state;
  // those go to the default procedure.
  if (!c && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: Attach(h, new ComboEx); return TRUE;
    case WM_CREATE: {
      auto* cs = (CREATESTRUCTW*)lp;
      DWORD kind = (DWORD)cs->style & 3;
      if (kind == CBS_SIMPLE) kind = CBS_DROPDOWN;
      // Owner drawing brings WM_MEASUREITEM and WM_DRAWITEM to this window, while CBS_HASSTRINGS
      // makes the child keep its own copy of the text for the messages passed on to it. Measuring
      // can happen during this call, when c->combo is still null.
      c->combo = CreateWindowExW(0, WC_COMBOBOXW, u"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | kind,
                                 0, 0, cs->cx, cs->cy, h, (HMENU)(INT_PTR)kComboId, cs->hInstance, nullptr);
      if (!c->combo) return -1;
      RECT r;
      GetWindowRect(c->combo, &r);
      // The outer window takes the height the child ended up with, not the requested cy.
      SetWindowPos(h, nullptr, 0, 0, cs->cx, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      return 0;
    }
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_MEASUREITEM: {
      auto* mi = (MEASUREITEMSTRUCT*)lp;
      int cx = 0, cy = 0;
      if (c->images) ImageList_GetIconSize(c->images, &cx, &cy);
      mi->itemHeight = (UINT)std::max(LineHeight(h, c) + 2, cy + 2);
      return TRUE;
    }
    case WM_DRAWITEM: DrawEntry(h, c, (const DRAWITEMSTRUCT*)lp); return TRUE;
    case WM_COMMAND:
      if ((HWND)lp == c->combo) {
        Command(h, HIWORD(wp));
        return 0;
      }
      return 0;
    case WM_SETFONT:
      c->font = (HFONT)wp;
      if (c->combo) SendMessageW(c->combo, WM_SETFONT, wp, lp);
      return 0;
    case WM_GETFONT: return (LRESULT)c->font;
    case WM_SETFOCUS:
      if (c->combo) SetFocus(c->combo);
      return 0;
    case WM_ENABLE:
      if (c->combo) EnableWindow(c->combo, (BOOL)wp);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: return 1;
    case CBEM_SETIMAGELIST: {
      HIMAGELIST old = c->images;
      c->images = (HIMAGELIST)lp;
      int cx = 0, cy = 0;
      if (c->images && ImageList_GetIconSize(c->images, &cx, &cy)) {
        int hgt = std::max(LineHeight(h, c) + 2, cy + 2);
        // Index -1 sets the height of the selection field and index 0 that of the list rows. Both
        // come before GetWindowRect, so the outer window is fitted to the child's new height.
        SendMessageW(c->combo, CB_SETITEMHEIGHT, (WPARAM)-1, hgt);
        SendMessageW(c->combo, CB_SETITEMHEIGHT, 0, hgt);
        RECT r;
        GetWindowRect(c->combo, &r);
        RECT me;
        GetClientRect(h, &me);
        SetWindowPos(h, nullptr, 0, 0, me.right, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      InvalidateRect(c->combo, nullptr, TRUE);
      return (LRESULT)old;
    }
    case CBEM_GETIMAGELIST: return (LRESULT)c->images;
    case CBEM_GETCOMBOCONTROL: return (LRESULT)c->combo;
    case CBEM_GETEDITCONTROL: {
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      // If the child reports itself as the item window, there is no separate edit control to
      // return.
      if (!GetComboBoxInfo(c->combo, &info) || info.hwndItem == c->combo) return 0;
      return (LRESULT)info.hwndItem;
    }
    case CBEM_INSERTITEMW: {
      auto* it = (const COMBOBOXEXITEMW*)lp;
      if (!it) return -1;
      int n = (int)c->items.size();
      int at = it->iItem < 0 ? n : (int)it->iItem;
      if (at > n) return -1;
      Entry e;
      CopyIn(&e, *it);
      // The child is asked first: if it refuses, items is still unchanged and the two stay in
      // step. A negative iItem appends, and an index past the end was rejected above.
      LRESULT r = SendMessageW(c->combo, CB_INSERTSTRING, (WPARAM)at, (LPARAM)e.text.c_str());
      if (r < 0) return -1;
      c->items.insert(c->items.begin() + at, e);
      return r;
    }
    case CBEM_SETITEMW:
    case CBEM_GETITEMW: {
      auto* it = (COMBOBOXEXITEMW*)lp;
      if (!it) return FALSE;
      // Index -1 stands for the current selection; with nothing selected CB_GETCURSEL gives a
      // negative value and the range check fails the call.
      int i = it->iItem == -1 ? (int)SendMessageW(c->combo, CB_GETCURSEL, 0, 0) : (int)it->iItem;
      if (i < 0 || i >= (int)c->items.size()) return FALSE;
      Entry& e = c->items[i];
      if (msg == CBEM_SETITEMW) {
        CopyIn(&e, *it);
        InvalidateRect(c->combo, nullptr, TRUE);
        return TRUE;
      }
      if ((it->mask & CBEIF_TEXT) && it->pszText && it->cchTextMax > 0) {
        // One place is kept for the terminator: with cchTextMax 4, "Hello" is returned as "Hel".
        size_t k = std::min<size_t>(e.text.size(), it->cchTextMax - 1);
        std::copy_n(e.text.data(), k, it->pszText);
        it->pszText[k] = 0;
      }
      if (it->mask & CBEIF_IMAGE) it->iImage = e.image;
      if (it->mask & CBEIF_SELECTEDIMAGE) it->iSelectedImage = e.selImage;
      if (it->mask & CBEIF_OVERLAY) it->iOverlay = e.overlay;
      if (it->mask & CBEIF_INDENT) it->iIndent = e.indent;
      if (it->mask & CBEIF_LPARAM) it->lParam = e.param;
      return TRUE;
    }
    case CB_DELETESTRING: {
      int i = (int)wp;
      if (i < 0 || i >= (int)c->items.size()) return CB_ERR;
      c->items.erase(c->items.begin() + i);
      return SendMessageW(c->combo, CB_DELETESTRING, wp, 0);
    }
    case CB_RESETCONTENT:
      c->items.clear();
      return SendMessageW(c->combo, CB_RESETCONTENT, 0, 0);
    case CB_GETITEMDATA: {
      int i = (int)wp;
      // The data lives in Entry, not in the child, and is the same value that CBEIF_LPARAM reads
      // and writes. A stored -1 looks the same as CB_ERR.
      return i >= 0 && i < (int)c->items.size() ? (LRESULT)c->items[i].param : CB_ERR;
    }
    case CB_SETITEMDATA: {
      int i = (int)wp;
      if (i < 0 || i >= (int)c->items.size()) return CB_ERR;
      c->items[i].param = lp;
      return TRUE;
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      COMBOBOXEXITEMW it{};
      it.mask = CBEIF_TEXT;
      it.iItem = msg == CB_ADDSTRING ? -1 : (INT_PTR)(int)wp;
      it.pszText = (LPWSTR)lp;
      // Going through CBEM_INSERTITEMW gives a plain string its entry too; passed straight to the
      // child it would shift the indices against items.
      return SendMessageW(h, CBEM_INSERTITEMW, 0, (LPARAM)&it);
    }
    default:
      // The remaining combo messages need no entry data and go to the child unchanged. The cases
      // above must catch those that add, remove or carry data for items.
      if (msg >= CB_GETEDITSEL && msg <= CB_GETCOMBOBOXINFO && c->combo) return SendMessageW(c->combo, msg, wp, lp);
      if (msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH)
        return c->combo ? SendMessageW(c->combo, msg, wp, lp) : 0;
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterComboEx() { Register(WC_COMBOBOXEXW, ComboExProc, CS_DBLCLKS | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
