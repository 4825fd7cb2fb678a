// The list view in report view: columns with a header row, rows of
// sub-item texts, item data and states (selected, focused), background
// colours, grid lines and full-row selection. WM_SETREDRAW FALSE holds the
// drawing back until it is turned on again.
#include <algorithm>

#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

struct Column {
  std::u16string text;
  int width = 60;
  int fmt = LVCFMT_LEFT;
};
// texts is indexed by column and may be shorter than the column list; a missing entry reads as
// empty. param and state belong to the whole row.
struct Row {
  std::vector<std::u16string> texts;
  LPARAM param = 0;
  UINT state = 0;
  int image = -1;
};

// A bk or textBk of CLR_DEFAULT means no colour was set: the window colour is used for the
// background, and cells get no fill of their own.
struct ListView : State {
  std::vector<Column> columns;
  std::vector<Row> rows;
  DWORD ex = 0;
  COLORREF bk = CLR_DEFAULT, textBk = CLR_DEFAULT;
  bool redraw = true;
  bool focus = false;
  int top = 0;
};

int RowH(HWND h, ListView* v) { return LineHeight(h, v) + 4; }
// Painting and mouse hit testing both take their offsets from here and from RowH, so a change to
// either height moves the two together.
int HeaderH(HWND h, ListView* v) { return (Style(h) & LVS_NOCOLUMNHEADER) ? 0 : LineHeight(h, v) + 6; }

// While redraw is off nothing is invalidated; WM_SETREDRAW makes up for it with one full
// invalidation when it is turned on.
void Refresh(HWND h, ListView* v) {
  if (v->redraw) InvalidateRect(h, nullptr, TRUE);
}

void PaintListView(HWND h, HDC dc) {
  ListView* v = Of<ListView>(h);
  if (!v) return;
  Prepare(h, dc, v, WM_CTLCOLOREDIT);
  RECT c;
  GetClientRect(h, &c);
  // WM_ERASEBKGND reports the background as done without drawing, so the whole client area must be
  // filled here.
  FillColor(dc, c, v->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : v->bk);
  int hh = HeaderH(h, v), rh = RowH(h, v);
  int x = 0;
  for (auto& col : v->columns) {
    if (hh) {
      RECT b{x, 0, x + col.width, hh};
      DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH);
      RECT t{x + 4, 0, x + col.width - 4, hh};
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      DrawTextW(dc, col.text.c_str(), (int)col.text.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    x += col.width;
  }
  bool full = (v->ex & LVS_EX_FULLROWSELECT) != 0;
  for (int i = v->top; i < (int)v->rows.size(); ++i) {
    int y = hh + (i - v->top) * rh;
    if (y > c.bottom) break;
    const Row& r = v->rows[i];
    // Without the focus a selection shows only under LVS_SHOWSELALWAYS, and then in the grey of
    // COLOR_3DFACE instead of the highlight colour.
    bool sel = (r.state & LVIS_SELECTED) && (v->focus || (Style(h) & LVS_SHOWSELALWAYS));
    int cx = 0;
    for (size_t k = 0; k < v->columns.size(); ++k) {
      const Column& col = v->columns[k];
      RECT cell{cx, y, cx + col.width, y + rh};
      // Without full-row selection only the first column is highlighted.
      bool hl = sel && (full || k == 0);
      if (hl) Fill(dc, cell, v->focus ? COLOR_HIGHLIGHT : COLOR_3DFACE);
      else if (v->textBk != CLR_DEFAULT && v->textBk != CLR_NONE) FillColor(dc, cell, v->textBk);
      SetTextColor(dc, GetSysColor(hl && v->focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      RECT t{cx + 4, y, cx + col.width - 4, y + rh};
      // The conditional yields a temporary string, which the reference keeps alive to the end of
      // the loop body.
      const std::u16string& s = k < r.texts.size() ? r.texts[k] : std::u16string();
      UINT align = col.fmt == LVCFMT_RIGHT ? DT_RIGHT : col.fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      DrawTextW(dc, s.c_str(), (int)s.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
      cx += col.width;
    }
    if ((r.state & LVIS_FOCUSED) && v->focus) {
      // After the loop cx is the sum of the column widths, so the focus frame spans the row or
      // just the first column, like the highlight.
      RECT f{0, y, full ? cx : (v->columns.empty() ? 0 : v->columns[0].width), y + rh};
      DrawFocusRect(dc, &f);
    }
  }
  if (v->ex & LVS_EX_GRIDLINES) {
    COLORREF g = RGB(210, 210, 210);
    int cx = 0;
    for (auto& col : v->columns) {
      cx += col.width;
      // Lines lie on the last pixel of a column or row: widths 60 and 40 give x = 59 and 99. With
      // a header of 20 and rows of 18 the first horizontal line is at 37, and they go on below the
      // last row.
      Line(dc, cx - 1, hh, cx - 1, c.bottom, g);
    }
    for (int y = hh + rh - 1; y < c.bottom; y += rh) Line(dc, 0, y, cx, y, g);
  }
}

// Copies at most cchTextMax - 1 characters and always terminates them. A sub-item without text
// yields an empty string and still succeeds; false means a bad row or no usable buffer.
bool GetText(const ListView* v, int i, int sub, LVITEMW* it) {
  if (i < 0 || i >= (int)v->rows.size() || !it->pszText || it->cchTextMax <= 0) return false;
  const auto& texts = v->rows[i].texts;
  std::u16string s = sub >= 0 && sub < (int)texts.size() ? texts[sub] : std::u16string();
  size_t k = std::min<size_t>(s.size(), it->cchTextMax - 1);
  std::copy_n(s.data(), k, it->pszText);
  it->pszText[k] = 0;
  return true;
}

// Changes only the bits in mask: a row that is selected and focused (3), given mask 2 and state 0,
// keeps 1. Index -1 means all rows; any other index must already have been checked by the caller.
void SetState(ListView* v, int i, UINT state, UINT mask, HWND h) {
  auto apply = [&](Row& r) { r.state = (r.state & ~mask) | (state & mask); };
  // The other rows are cleared only when the bit is being set, that is when it is in both mask and
  // state; taking a selection away leaves them alone.
  if ((Style(h) & LVS_SINGLESEL) && (mask & state & LVIS_SELECTED))
    for (auto& r : v->rows) r.state &= ~LVIS_SELECTED;
  if ((mask & state & LVIS_FOCUSED))
    for (auto& r : v->rows) r.state &= ~LVIS_FOCUSED;
  if (i == -1)
    for (auto& r : v->rows) apply(r);
  else
    apply(v->rows[i]);
}

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ListView* v = Of<ListView>(h);
  if (!v && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  // Taken before the message is handled, so it is the old count once a case has added or removed
  // rows.
  int n = v ? (int)v->rows.size() : 0;
  switch (msg) {
    case WM_NCCREATE: Attach(h, new ListView); return TRUE;
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      v->font = (HFONT)wp;
      Refresh(h, v);
      return 0;
    case WM_GETFONT: return (LRESULT)v->font;
    case WM_SETREDRAW:
      v->redraw = wp != 0;
      DefWindowProcW(h, msg, wp, lp);
      // DefWindowProcW has to run first: it makes the window visible again, and invalidating a
      // hidden window would have no effect.
      if (v->redraw) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ENABLE:
    case WM_SIZE: Refresh(h, v); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, PaintListView);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      v->focus = msg == WM_SETFOCUS;
      Refresh(h, v);
      NMHDR nm{};
      Notify(h, &nm, v->focus ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      int row = v->top + (GET_Y_LPARAM(lp) - HeaderH(h, v)) / RowH(h, v);
      // The header test is needed because division rounds toward zero: with a header of 20 and
      // rows of 18, y = 15 gives -5 / 18 = 0, which would hit row 0. A click below the last row
      // leaves the selection as it is.
      if (GET_Y_LPARAM(lp) >= HeaderH(h, v) && row >= 0 && row < n) {
        for (auto& r : v->rows) r.state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
        v->rows[row].state |= LVIS_SELECTED | LVIS_FOCUSED;
        Refresh(h, v);
      }
      NMHDR nm{};
      // Sent after the state has changed, so a parent that asks for the selection in its handler
      // gets the clicked row.
      Notify(h, &nm, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
      return 0;
    }
    case LVM_INSERTCOLUMNW: {
      auto* c = (const LVCOLUMNW*)lp;
      if (!c) return -1;
      int at = std::clamp((int)wp, 0, (int)v->columns.size());
      Column col;
      if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
      if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
      // Keeps only the alignment bits; other format flags would break the equality tests in
      // PaintListView.
      if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
      v->columns.insert(v->columns.begin() + at, col);
      for (auto& r : v->rows)
        if ((int)r.texts.size() > at) r.texts.insert(r.texts.begin() + at, u"");
      Refresh(h, v);
      return at;
    }
    case LVM_GETCOLUMNWIDTH: return (size_t)wp < v->columns.size() ? v->columns[wp].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if ((size_t)wp >= v->columns.size()) return FALSE;
      v->columns[wp].width = std::max(0, (int)(SHORT)LOWORD(lp));
      Refresh(h, v);
      return TRUE;
    case LVM_INSERTITEMW: {
      auto* it = (const LVITEMW*)lp;
      if (!it || it->iSubItem != 0) return -1;
      // An index past the end appends and a negative one inserts at the front; the result tells
      // the caller where the row really went.
      int at = std::clamp(it->iItem, 0, n);
      Row r;
      r.texts.resize(std::max<size_t>(1, v->columns.size()));
      if ((it->mask & LVIF_TEXT) && it->pszText && it->pszText != LPSTR_TEXTCALLBACKW) r.texts[0] = it->pszText;
      if (it->mask & LVIF_PARAM) r.param = it->lParam;
      if (it->mask & LVIF_IMAGE) r.image = it->iImage;
      if (it->mask & LVIF_STATE) r.state = it->state & it->stateMask;
      v->rows.insert(v->rows.begin() + at, r);
      Refresh(h, v);
      return at;
    }
    case LVM_SETITEMTEXTW: {
      auto* it = (const LVITEMW*)lp;
      int i = (int)wp;
      if (!it || i < 0 || i >= n || it->iSubItem < 0) return FALSE;
      auto& texts = v->rows[i].texts;
      // Text may be set for a column that does not exist yet; the row grows to hold it.
      if ((int)texts.size() <= it->iSubItem) texts.resize(it->iSubItem + 1);
      texts[it->iSubItem] = it->pszText && it->pszText != LPSTR_TEXTCALLBACKW ? it->pszText : u"";
      Refresh(h, v);
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = (LVITEMW*)lp;
      if (!it || !GetText(v, (int)wp, it->iSubItem, it)) return 0;
      // The length is that of the copied text, which may have been cut to fit the buffer.
      return (LRESULT)std::char_traits<char16_t>::length(it->pszText);
    }
    case LVM_GETITEMW:
    case LVM_SETITEMW: {
      auto* it = (LVITEMW*)lp;
      if (!it || it->iItem < 0 || it->iItem >= n) return FALSE;
      Row& r = v->rows[it->iItem];
      if (msg == LVM_GETITEMW) {
        if (it->mask & LVIF_TEXT) GetText(v, it->iItem, it->iSubItem, it);
        if (it->mask & LVIF_PARAM) it->lParam = r.param;
        if (it->mask & LVIF_IMAGE) it->iImage = r.image;
        if (it->mask & LVIF_STATE) it->state = r.state & it->stateMask;
        return TRUE;
      }
      if (it->mask & LVIF_TEXT) {
        if ((int)r.texts.size() <= it->iSubItem) r.texts.resize(it->iSubItem + 1);
        r.texts[it->iSubItem] = it->pszText && it->pszText != LPSTR_TEXTCALLBACKW ? it->pszText : u"";
      }
      if (it->mask & LVIF_PARAM) r.param = it->lParam;
      if (it->mask & LVIF_IMAGE) r.image = it->iImage;
      if (it->mask & LVIF_STATE) SetState(v, it->iItem, it->state, it->stateMask, h);
      Refresh(h, v);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* it = (const LVITEMW*)lp;
      int i = (int)wp;
      if (!it || i < -1 || i >= n) return FALSE;
      SetState(v, i, it->state, it->stateMask, h);
      Refresh(h, v);
      return TRUE;
    }
    case LVM_GETITEMSTATE: return (int)wp >= 0 && (int)wp < n ? (LRESULT)(v->rows[wp].state & (UINT)lp) : 0;
    case LVM_GETNEXTITEM: {
      UINT want = LOWORD(lp) & (LVNI_SELECTED | LVNI_FOCUSED);
      // The search starts after wp, so -1 covers the list from row 0. A row must have all the
      // wanted bits, which have the same values as the LVIS_ states; with none wanted, the next
      // row matches.
      for (int i = (int)wp + 1; i < n; ++i)
        if ((v->rows[i].state & want) == want) return i;
      return -1;
    }
    case LVM_GETITEMCOUNT: return n;
    case LVM_DELETEITEM:
      if ((int)wp < 0 || (int)wp >= n) return FALSE;
      v->rows.erase(v->rows.begin() + wp);
      Refresh(h, v);
      return TRUE;
    case LVM_DELETEALLITEMS:
      v->rows.clear();
      v->top = 0;
      Refresh(h, v);
      return TRUE;
    case LVM_SETBKCOLOR: v->bk = (COLORREF)lp; Refresh(h, v); return TRUE;
    case LVM_SETTEXTBKCOLOR: v->textBk = (COLORREF)lp; Refresh(h, v); return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = v->ex;
      // A mask of 0 means all styles are replaced. Otherwise the rest survive: with grid lines
      // (0x1) on, mask and value 0x20 give 0x21.
      DWORD mask = wp ? (DWORD)wp : 0xFFFFFFFF;
      v->ex = (v->ex & ~mask) | ((DWORD)lp & mask);
      Refresh(h, v);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return v->ex;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK, and with it NM_DBLCLK, to arrive at all.
void RegisterListView() { Register(WC_LISTVIEWW, ListViewProc, CS_DBLCLKS | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
