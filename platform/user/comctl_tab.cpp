// The tab control: a strip of tabs along the top of a body. The tabs fill
// rows from the leading edge (more rows with TCS_MULTILINE when they do not
// fit, else they are cut at the trailing edge); the selected tab stands
// raised above the others and joins the body. A click on another tab asks
// the parent (TCN_SELCHANGING, which may refuse), selects it and tells the
// parent (TCN_SELCHANGE); TCM_SETCURSEL selects without telling.
// TCM_ADJUSTRECT turns the control's rectangle into its display area and
// back.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// A field whose mask bit is absent at insertion keeps the default given here, so a tab added
// without TCIF_IMAGE reports image -1. Painting reads only text; image, param and state are stored
// to be handed back.
struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

// The indexes point into items, with -1 for none, so code that adds or removes a tab must also
// correct current.
struct Tabs : State {
  std::vector<TabItem> items;
  int current = -1;
  int focus = -1;
};

constexpr int kPadX = 6;  // text to the tab's sides
// Also the margin left of and above the strip. The first tab starts at (2, 2), so when selected it
// grows to (0, 0) and still fits the client area.
constexpr int kRaise = 2;  // how far the selected tab stands out

int RowHeight(HWND h, const Tabs* t) { return LineHeight(h, t) + 6; }

// The tabs' rectangles in client coordinates, with the number of rows.
std::vector<RECT> Layout(HWND h, const Tabs* t, int* rows) {
  RECT cr;
  GetClientRect(h, &cr);
  const int height = RowHeight(h, t);
  const bool multi = (Style(h) & TCS_MULTILINE) != 0;
  std::vector<RECT> out;
  // row counts from 0 and the caller gets row + 1, so a control without tabs still has a strip one
  // row high.
  int x = kRaise, row = 0;
  for (const TabItem& item : t->items) {
    const int width = TextWidth(h, t, item.text) + 2 * kPadX;
    // The x > kRaise test keeps a tab wider than the control from leaving an empty row before it.
    // With a client width of 100 and tabs 40 wide, the first two span 2-42 and 42-82; the third
    // would end at 122, past 98, and starts row 1 at x 2.
    if (multi && x > kRaise && x + width > cr.right - kRaise) {
      x = kRaise;
      ++row;
    }
    // One rectangle per item in the same order: painting and hit testing use the index here as the
    // item's index.
    out.push_back(RECT{x, kRaise + row * height, x + width, kRaise + (row + 1) * height});
    x += width;
  }
  *rows = row + 1;
  return out;
}

int StripHeight(HWND h, const Tabs* t) {
  int rows = 1;
  Layout(h, t, &rows);
  return kRaise + rows * RowHeight(h, t);
}

void Paint(HWND h, HDC dc) {
  Tabs* t = Of<Tabs>(h);
  if (!t) return;
  RECT cr;
  GetClientRect(h, &cr);
  HBRUSH bg = Prepare(h, dc, t, WM_CTLCOLORSTATIC);
  (void)bg;
  // WM_ERASEBKGND reports the background as done without drawing, so this fill has to cover the
  // whole client area.
  Fill(dc, cr, COLOR_3DFACE);
  int rows = 1;
  std::vector<RECT> tabs = Layout(h, t, &rows);
  const int strip = kRaise + rows * RowHeight(h, t);
  RECT body{0, strip, cr.right, cr.bottom};
  if (body.bottom > body.top) DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(Enabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  auto drawTab = [&](size_t i, bool selected) {
    RECT r = tabs[i];
    if (selected) {
      // The selected tab grows sideways over its neighbours, which is why it must be drawn after
      // them.
      InflateRect(&r, kRaise, 0);
      r.top -= kRaise;
      r.bottom += 1;  // over the body's top line
    }
    Fill(dc, r, COLOR_3DFACE);
    RECT e = r;
    // The bottom edge is left out so that the tab opens into the body.
    DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    RECT text = tabs[i];
    if (selected) OffsetRect(&text, 0, -kRaise / 2);
    const std::u16string& s = t->items[i].text;
    DrawTextW(dc, s.c_str(), (int)s.size(), &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  };
  for (size_t i = 0; i < tabs.size(); ++i)
    if ((int)i != t->current) drawTab(i, false);
  if (t->current >= 0 && t->current < (int)tabs.size()) drawTab((size_t)t->current, true);
}

// Tests the unraised rectangles. PtInRect excludes the right edge, so x 42 between tabs 2-42 and
// 42-82 belongs to the second.
int HitTab(HWND h, const Tabs* t, POINT p) {
  int rows = 1;
  std::vector<RECT> tabs = Layout(h, t, &rows);
  for (size_t i = 0; i < tabs.size(); ++i)
    if (PtInRect(&tabs[i], p)) return (int)i;
  return -1;
}

// Touches only the fields named in the mask, which lets TCM_SETITEMW update a stored tab in place.
// A null text pointer gives an empty label.
bool ReadItem(const TCITEMW* in, TabItem* item) {
  if (!in) return false;
  if (in->mask & TCIF_TEXT) item->text = in->pszText ? std::u16string(in->pszText) : std::u16string();
  if (in->mask & TCIF_IMAGE) item->image = in->iImage;
  if (in->mask & TCIF_PARAM) item->param = in->lParam;
  // Bits outside dwStateMask survive: state 5 with mask 3 and new value 2 becomes 4 | 2 = 6.
  if (in->mask & TCIF_STATE) item->state = (item->state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
  return true;
}

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    Attach(h, new Tabs);
    return TRUE;
  }
  Tabs* t = Of<Tabs>(h);
  if (!t) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_SETFONT:
      t->font = (HFONT)wp;
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, Paint);
    case WM_LBUTTONDOWN: {
      const int hit = HitTab(h, t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (hit < 0 || hit == t->current) return 0;
      NMHDR hdr{};
      if (Notify(h, &hdr, TCN_SELCHANGING)) return 0;  // the parent keeps the tab
      // The parent may have destroyed the control while answering, and then t must not be touched.
      if (!IsWindow(h)) return 0;
      // Set before TCN_SELCHANGE goes out, so a parent that asks for TCM_GETCURSEL in its handler
      // gets the new tab. Nothing uses t after that notification.
      t->current = t->focus = hit;
      InvalidateRect(h, nullptr, TRUE);
      NMHDR done{};
      Notify(h, &done, TCN_SELCHANGE);
      return 0;
    }
    case TCM_GETITEMCOUNT: return (LRESULT)t->items.size();
    case TCM_INSERTITEMW: {
      TabItem item;
      if (!ReadItem(reinterpret_cast<const TCITEMW*>(lp), &item)) return -1;
      // An index past the end appends: 99 with three tabs inserts at 3, and 3 is returned.
      const int at = std::clamp((int)wp, 0, (int)t->items.size());
      t->items.insert(t->items.begin() + at, item);
      // Keeps the same tab selected when one is inserted at or before it. The first tab put into
      // an empty control becomes selected without a notification.
      if (t->current >= at) ++t->current;
      if (t->current < 0 && t->items.size() == 1) t->current = 0;
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEMW: {
      if (wp >= t->items.size()) return FALSE;
      ReadItem(reinterpret_cast<const TCITEMW*>(lp), &t->items[wp]);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMW: {
      auto* out = reinterpret_cast<TCITEMW*>(lp);
      if (wp >= t->items.size() || !out) return FALSE;
      const TabItem& item = t->items[wp];
      if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0) {
        // One place is kept for the terminator: cchTextMax 4 turns "Hello" into "Hel".
        const size_t n = std::min<size_t>(item.text.size(), (size_t)out->cchTextMax - 1);
        std::copy_n(item.text.begin(), n, out->pszText);
        out->pszText[n] = 0;
      }
      if (out->mask & TCIF_IMAGE) out->iImage = item.image;
      if (out->mask & TCIF_PARAM) out->lParam = item.param;
      if (out->mask & TCIF_STATE) out->dwState = item.state & out->dwStateMask;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      if (wp >= t->items.size()) return FALSE;
      t->items.erase(t->items.begin() + (ptrdiff_t)wp);
      // Deleting the selected tab leaves none selected; a selection further on moves down with its
      // tab, so 3 becomes 2 when tab 1 goes.
      if (t->current == (int)wp) t->current = -1;
      else if (t->current > (int)wp) --t->current;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      t->items.clear();
      t->current = t->focus = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL: return t->current;
    case TCM_SETCURSEL: {
      // The previous selection is the result, so -1 means either that the index was refused or
      // that nothing had been selected.
      const int old = t->current;
      if (wp >= t->items.size()) return -1;
      t->current = t->focus = (int)wp;
      if (old != t->current) InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS: return t->focus;
    case TCM_SETCURFOCUS: return SendMessageW(h, TCM_SETCURSEL, wp, 0), 0;
    case TCM_GETROWCOUNT: {
      int rows = 1;
      Layout(h, t, &rows);
      return rows;
    }
    case TCM_GETITEMRECT: {
      int rows = 1;
      std::vector<RECT> tabs = Layout(h, t, &rows);
      if (wp >= tabs.size() || !lp) return FALSE;
      *reinterpret_cast<RECT*>(lp) = tabs[wp];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!info) return -1;
      const int hit = HitTab(h, t, info->pt);
      info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
      return hit;
    }
    case TCM_ADJUSTRECT: {
      // wp FALSE: the window's rectangle to its display area; TRUE: back
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      // The strip is measured from the control's current client width, not from the rectangle
      // passed in. With one row 20 high it is 22, so (0, 0, 200, 100) becomes (4, 26, 196, 96);
      // the other direction undoes exactly that while the row count stays the same.
      const int strip = StripHeight(h, t), edge = 2, gap = 2;
      if (!wp) {
        r->left += edge + gap;
        r->right -= edge + gap;
        r->top += strip + edge + gap;
        r->bottom -= edge + gap;
      } else {
        r->left -= edge + gap;
        r->right += edge + gap;
        r->top -= strip + edge + gap;
        r->bottom += edge + gap;
      }
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterTabControl() { Register(WC_TABCONTROLW, TabProc, CS_DBLCLKS | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
