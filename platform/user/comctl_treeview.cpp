// The tree view: items with text, data, images and expanded state, the
// caret (selected) item, the first visible item, lines and +/- buttons.
// Changing the caret sends TVN_SELCHANGINGW (which may refuse) and
// TVN_SELCHANGEDW; a person's expand or collapse sends TVN_ITEMEXPANDINGW
// and TVN_ITEMEXPANDEDW, TVM_EXPAND does not.
#include <algorithm>
#include <memory>
#include <set>

#include "platform/base/wstring.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// Keeps a tree of heap nodes and draws it as a flat list of rows. The nodes hang under a hidden
// root, and a handle is simply a node's address, checked against the live set before use. Rows are
// not stored: Shown walks the expanded branches again when a row number is needed, and painting,
// clicks and scrolling count from the first visible node. Moves of the caret to another item go
// through Select, and clicks and keys open or close branches through Expand; both ask by Notify
// before they change anything.
struct Node {
  std::u16string text;
  // True when the text was given as LPSTR_TEXTCALLBACKW; text is then empty and TextOfNode asks
  // for the string at each call.
  bool callback = false;
  LPARAM param = 0;
  int image = 0, selImage = 0;
  // A count above zero gives the item a button and lets it open while kids is still empty.
  int children = 0;  // cChildren as given (I_CHILDRENCALLBACK is not used)
  // TVIS_EXPANDED decides which rows exist. Select sets and clears TVIS_SELECTED, but painting
  // goes by the caret pointer.
  UINT state = 0;
  // Null only for the hidden root, which is where the walks upward stop.
  Node* parent = nullptr;
  // In display order. No destructor frees these pointers; Delete does.
  std::vector<Node*> kids;
};

// One per window, attached in WM_NCCREATE. The root is a member and not a heap node, so Delete
// must not be given it.
struct Tree : State {
  Node root;
  // Holds each inserted node until Delete drops it; the root is not in it, so its size is the item
  // count.
  std::set<Node*> live;
  Node* caret = nullptr;
  Node* drop = nullptr;
  // May be null or lie in a closed branch; TopIndex then counts from row 0.
  Node* first = nullptr;  // first visible
  int indent = 19;
  // Zero means RowHeight works the height out from the font's line.
  int itemHeight = 0;
  HIMAGELIST images = nullptr, stateImages = nullptr;
  bool focus = false;
};

HTREEITEM H(Node* n) { return (HTREEITEM)n; }

// Looks the address up without reading through it, so a handle that is not in the set gives null.
// TVI_ROOT gives null too, so a caller that accepts the root must test for it first.
Node* N(Tree* t, HTREEITEM h) {
  if (!h || h == TVI_ROOT) return nullptr;
  auto* n = (Node*)h;
  return t->live.count(n) ? n : nullptr;
}

bool Expanded(const Node* n) { return (n->state & TVIS_EXPANDED) != 0; }

// The items as shown, top to bottom.
void Visible(Node* n, std::vector<Node*>* out) {
  // A row goes in before its children. A closed branch is skipped whole, though nodes inside it
  // keep their own expanded bit and reappear as they were when it opens again.
  for (Node* k : n->kids) {
    out->push_back(k);
    if (Expanded(k)) Visible(k, out);
  }
}
// The result is a snapshot whose indexes are row numbers; an insert, delete, expand or collapse
// makes it out of date.
std::vector<Node*> Shown(Tree* t) {
  std::vector<Node*> v;
  Visible(&t->root, &v);
  return v;
}

// Counts the ancestors below the hidden root: a top-level item gives 0, its child 1, its
// grandchild 2.
int Depth(const Node* n) {
  int d = 0;
  for (const Node* p = n->parent; p && p->parent; p = p->parent) ++d;
  return d;
}

int RowHeight(HWND h, Tree* t) { return t->itemHeight > 0 ? t->itemHeight : LineHeight(h, t) + 3; }

int TopIndex(Tree* t, const std::vector<Node*>& v) {
  auto it = std::find(v.begin(), v.end(), t->first);
  return it == v.end() ? 0 : (int)(it - v.begin());
}

// The rows that fit whole in the client area.
int WholeRows(HWND h, Tree* t) {
  RECT c;
  GetClientRect(h, &c);
  // A row cut off at the bottom does not count: 100 pixels with rows of 19 give 5. The floor of 1
  // keeps paging and the last top row meaningful in a tiny window.
  return std::max(1, (int)(c.bottom / RowHeight(h, t)));
}

// The vertical scroll bar follows the rows: it shows while they do not all
// fit, at the first row shown; that row never leaves room empty below the
// last one.
void SyncScroll(HWND h, Tree* t) {
  auto v = Shown(t);
  const int rows = WholeRows(h, t);
  // The highest top row that still fills the window: 30 rows with 10 fitting give 20, and 6 rows
  // with 10 fitting give 0.
  const int last = std::max(0, (int)v.size() - rows);
  if (TopIndex(t, v) > last) t->first = v.empty() ? nullptr : v[(size_t)last];
  // The range ends at the last index, not the count. For 30 rows with a page of 10 the thumb can
  // reach 29 - 10 + 1 = 20, the same as last.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, (int)v.size() - 1), (UINT)rows,
                TopIndex(t, v), 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Shows the rows from `top` on (clamped to the rows there are).
void ScrollTo(HWND h, Tree* t, int top) {
  auto v = Shown(t);
  if (v.empty()) return;
  const int last = std::max(0, (int)v.size() - WholeRows(h, t));
  // Callers pass top unchecked: a page up from row 2 with 10 rows asks for -8 and gets 0, and
  // SB_BOTTOM asks for the row count and gets last.
  t->first = v[(size_t)std::clamp(top, 0, last)];
  SyncScroll(h, t);
  InvalidateRect(h, nullptr, TRUE);
}

// Works in client coordinates relative to the first visible row, so rows above it get a negative
// top. A node inside a closed branch gives an empty rectangle, which TVM_GETITEMRECT turns into
// FALSE.
RECT RowRect(HWND h, Tree* t, Node* n, bool textOnly) {
  auto v = Shown(t);
  auto it = std::find(v.begin(), v.end(), n);
  if (it == v.end()) return RECT{0, 0, 0, 0};
  int row = (int)(it - v.begin()) - TopIndex(t, v);
  RECT c;
  GetClientRect(h, &c);
  int rh = RowHeight(h, t);
  RECT r{0, row * rh, c.right, row * rh + rh};
  if (textOnly) {
    int lead = (Style(h) & TVS_LINESATROOT) ? 1 : 0;
    // Must match the layout in PaintTreeView. A child of a top-level item, with TVS_LINESATROOT,
    // an indent of 19 and images, starts at (1 + 1) * 19 + 18 + 2 = 58.
    r.left = (Depth(n) + lead) * t->indent + (t->images ? 18 : 0) + 2;
    r.right = std::min<LONG>(c.right, r.left + TextWidth(h, t, n->text) + 4);
  }
  return r;
}

std::u16string TextOfNode(HWND h, Node* n) {
  if (!n->callback) return n->text;
  // Laid out as the notification's own structure, header first and item after it, so the handler
  // can reach the item from the header pointer.
  struct {
    NMHDR hdr;
    TVITEMW item;
  } di{};
  WCHAR buf[260] = {};
  di.item.mask = TVIF_TEXT;
  di.item.hItem = H(n);
  di.item.pszText = buf;
  di.item.cchTextMax = 260;
  di.item.lParam = n->param;
  Notify(h, &di.hdr, TVN_FIRST - 52);  // TVN_GETDISPINFOW
  // The handler may fill buf or point pszText at a string of its own, so the pointer is read back
  // after Notify and copied before buf goes away.
  return di.item.pszText ? std::u16string(di.item.pszText) : std::u16string();
}

// Opens the node's parents and scrolls the tree the least that shows it.
void RevealNode(HWND h, Tree* t, Node* n) {
  // Sets the bit directly, so opening the parents this way sends no expand notifications.
  for (Node* p = n->parent; p && p != &t->root; p = p->parent) p->state |= TVIS_EXPANDED;
  auto v = Shown(t);
  int at = (int)(std::find(v.begin(), v.end(), n) - v.begin());
  RECT c;
  GetClientRect(h, &c);
  int rows = std::max(1, (int)(c.bottom / RowHeight(h, t)));
  int top = TopIndex(t, v);
  // A row above the view becomes the first one. A row below becomes the last whole one: row 25
  // with 10 rows fitting puts row 16 first. A row already in view moves nothing.
  if (at < top) t->first = n;
  else if (at >= top + rows) t->first = v[at - rows + 1];
}

// A null n clears the caret. Choosing the present caret succeeds without notifications, and a
// refusal returns false with nothing changed.
bool Select(HWND h, Tree* t, Node* n, UINT action) {
  if (n == t->caret) return true;
  NMTREEVIEWW nm{};
  nm.action = action;
  nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  // Both states are taken before the change, and the same structure goes out with both
  // notifications, so TVN_SELCHANGEDW also carries the earlier states.
  if (t->caret) nm.itemOld.hItem = H(t->caret), nm.itemOld.lParam = t->caret->param, nm.itemOld.state = t->caret->state;
  if (n) nm.itemNew.hItem = H(n), nm.itemNew.lParam = n->param, nm.itemNew.state = n->state;
  if (Notify(h, &nm.hdr, TVN_SELCHANGINGW)) return false;
  // The handler has just run, so the old caret is written to only if it is still in the live set.
  if (t->caret && t->live.count(t->caret)) t->caret->state &= ~TVIS_SELECTED;
  // Set before the final notification, so a handler that asks for TVGN_CARET gets the new item.
  t->caret = n;
  if (n) {
    n->state |= TVIS_SELECTED;
    RevealNode(h, t, n);
  }
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, &nm.hdr, TVN_SELCHANGEDW);
  return true;
}

// Returns true only when the expanded bit really changed; an item already in the wanted state
// sends nothing.
bool Expand(HWND h, Tree* t, Node* n, UINT code, bool notify) {
  if (!n) return false;
  bool open = Expanded(n);
  // The low two bits hold the action, and the mask drops modifier flags above them. A value that
  // is neither expand nor collapse toggles.
  bool want = (code & 3) == TVE_EXPAND ? true : (code & 3) == TVE_COLLAPSE ? false : !open;
  if (want == open) return false;
  // With no children yet, a positive given count still lets the item open, so a TVN_ITEMEXPANDINGW
  // handler can insert them on demand.
  if (want && n->kids.empty() && n->children <= 0) return false;
  NMTREEVIEWW nm{};
  nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  nm.itemNew.hItem = H(n);
  nm.itemNew.lParam = n->param;
  nm.itemNew.state = n->state;
  if (notify && Notify(h, &nm.hdr, TVN_ITEMEXPANDINGW)) return false;
  // TVIS_EXPANDEDONCE outlives a collapse, which clears only TVIS_EXPANDED.
  if (want) n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else n->state &= ~TVIS_EXPANDED;
  // a collapsed branch gives up the caret to its root
  if (!want && t->caret) {
    // Starts at the caret's parent, so a caret on n itself stays put, while one at any depth below
    // is found.
    for (Node* p = t->caret->parent; p; p = p->parent)
      if (p == n) {
        // Select reveals n by opening the parents of n, not n itself, so the branch stays closed.
        Select(h, t, n, TVC_UNKNOWN);
        break;
      }
  }
  auto v = Shown(t);
  // If the first visible row vanished with the branch, n takes its place; otherwise TopIndex would
  // fall back to row 0 and the view would jump.
  if (t->first && std::find(v.begin(), v.end(), t->first) == v.end()) t->first = n;
  InvalidateRect(h, nullptr, TRUE);
  if (notify) Notify(h, &nm.hdr, TVN_ITEMEXPANDEDW);
  return true;
}

// Works from the leaves up, so the children's TVN_DELETEITEMW arrive before their parent's. The
// node must have a parent, since its sibling list is used below.
void Delete(HWND h, Tree* t, Node* n) {
  while (!n->kids.empty()) Delete(h, t, n->kids.back());
  NMTREEVIEWW nm{};
  nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
  nm.itemOld.hItem = H(n);
  nm.itemOld.lParam = n->param;
  // Sent while the node is still linked and live, so the handler can use the lParam it gets to
  // release its own data.
  Notify(h, &nm.hdr, TVN_DELETEITEMW);
  auto& sib = n->parent->kids;
  auto it = std::find(sib.begin(), sib.end(), n);
  // The heir to the view and the caret is the next sibling, else the previous one, else the
  // parent. Of A, B, C, deleting B picks C and deleting C picks B. A last top-level item leaves
  // none.
  Node* next = nullptr;
  if (it != sib.end()) {
    if (it + 1 != sib.end()) next = *(it + 1);
    else if (it != sib.begin()) next = *(it - 1);
    else if (n->parent != &t->root) next = n->parent;
    // Unlinked before Select runs below, so the rows it counts no longer include this node.
    sib.erase(it);
  }
  if (t->first == n) t->first = next;
  if (t->drop == n) t->drop = nullptr;
  if (t->caret == n) {
    // Cleared first, so Select does not report the dying node as the old item or write to its
    // state.
    t->caret = nullptr;
    if (next) Select(h, t, next, TVC_UNKNOWN);
  }
  // The handle must leave the set before the memory is freed, or N would accept it afterwards.
  t->live.erase(n);
  delete n;
}

// The first switch answers the codes that need no item; the second works relative to n and gives
// null without one.
Node* Next(Tree* t, Node* n, UINT code) {
  switch (code) {
    case TVGN_ROOT: return t->root.kids.empty() ? nullptr : t->root.kids.front();
    case TVGN_CARET: return t->caret;
    case TVGN_DROPHILITE: return t->drop;
    case TVGN_FIRSTVISIBLE: return t->first ? t->first : (t->root.kids.empty() ? nullptr : t->root.kids.front());
    // This is the last row of all expanded branches, not the last one inside the window; the End
    // key relies on it.
    case TVGN_LASTVISIBLE: {
      auto v = Shown(t);
      return v.empty() ? nullptr : v.back();
    }
    default: break;
  }
  if (!n) return nullptr;
  switch (code) {
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      auto& sib = n->parent->kids;
      auto it = std::find(sib.begin(), sib.end(), n);
      if (code == TVGN_NEXT) return it + 1 < sib.end() ? *(it + 1) : nullptr;
      return it != sib.begin() ? *(it - 1) : nullptr;
    }
    // The hidden root is reported as null, so its address does not leave as a handle.
    case TVGN_PARENT: return n->parent == &t->root ? nullptr : n->parent;
    case TVGN_CHILD: return n->kids.empty() ? nullptr : n->kids.front();
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      auto v = Shown(t);
      auto it = std::find(v.begin(), v.end(), n);
      // An item inside a closed branch has no row and so no visible neighbours.
      if (it == v.end()) return nullptr;
      if (code == TVGN_NEXTVISIBLE) return it + 1 < v.end() ? *(it + 1) : nullptr;
      return it != v.begin() ? *(it - 1) : nullptr;
    }
    default: return nullptr;
  }
}

// Fills the background, asks once about custom draw, then draws from the first visible row down.
// Within a row the order matters: lines, then the button over them, then image and text.
void PaintTreeView(HWND h, HDC dc) {
  Tree* t = Of<Tree>(h);
  if (!t) return;
  HBRUSH bg = Prepare(h, dc, t, WM_CTLCOLOREDIT);
  RECT c;
  GetClientRect(h, &c);
  FillRect(dc, &c, bg ? bg : GetSysColorBrush(COLOR_WINDOW));
  DWORD style = Style(h);
  auto v = Shown(t);
  int top = TopIndex(t, v), rh = RowHeight(h, t);
  int lead = (style & TVS_LINESATROOT) ? 1 : 0;
  COLORREF lineColor = RGB(160, 160, 160);
  // custom draw: the parent may ask to hear of each item and give its text
  // colours (greyed items of an options tree, for one)
  NMCUSTOMDRAW pre{};
  pre.dwDrawStage = CDDS_PREPAINT;
  pre.hdc = dc;
  pre.rc = c;
  const bool perItem = (Notify(h, &pre.hdr, NM_CUSTOMDRAW) & CDRF_NOTIFYITEMDRAW) != 0;
  for (int i = top; i < (int)v.size(); ++i) {
    Node* n = v[i];
    int y = (i - top) * rh;
    // Only rows that start below the client area end the loop, so a row cut off at the bottom is
    // still drawn.
    if (y > c.bottom) break;
    // TVS_LINESATROOT shifts everything one column right. Without it top-level items have depth 0
    // and get neither lines nor a button.
    int depth = Depth(n) + lead;
    // The middle of the column left of the item: depth 2 with an indent of 19 gives 19 + 9 = 28.
    int cx = (depth - 1) * t->indent + t->indent / 2, cy = y + rh / 2;
    if ((style & TVS_HASLINES) && depth > 0) {
      Line(dc, cx, cy, cx + t->indent / 2, cy, lineColor);
      bool last = n->parent->kids.back() == n;
      // For the last child the line stops at mid-row, which makes the corner.
      Line(dc, cx, y, cx, last ? cy : y + rh, lineColor);
      // the lines of the ancestors that have more children below
      int d = depth - 1;
      // Each step up moves one column left. An ancestor that is its parent's last child leaves its
      // column blank, and d stops the walk where no column remains.
      for (Node* p = n->parent; p && p->parent && d > 0; p = p->parent, --d) {
        if (p->parent->kids.back() != p) {
          int px = (d - 1) * t->indent + t->indent / 2;
          Line(dc, px, y, px, y + rh, lineColor);
        }
      }
    }
    if ((style & TVS_HASBUTTONS) && depth > 0 && (!n->kids.empty() || n->children > 0)) {
      RECT b{cx - 4, cy - 4, cx + 5, cy + 5};
      Fill(dc, b, COLOR_WINDOW);
      FrameRect(dc, &b, GetSysColorBrush(COLOR_GRAYTEXT));
      Line(dc, cx - 2, cy, cx + 3, cy, GetSysColor(COLOR_WINDOWTEXT));
      // The horizontal stroke alone is the minus; a closed item gets the vertical one as well,
      // making a plus.
      if (!Expanded(n)) Line(dc, cx, cy - 2, cx, cy + 3, GetSysColor(COLOR_WINDOWTEXT));
    }
    int x = depth * t->indent + 2;
    if (t->images) {
      // Centres a 16-pixel image in the row. The caret item uses selImage even without focus.
      ImageList_Draw(t->images, n == t->caret ? n->selImage : n->image, dc, x, y + (rh - 16) / 2, ILD_TRANSPARENT);
      x += 18;
    }
    std::u16string text = TextOfNode(h, n);
    RECT tr{x, y, std::min<LONG>(c.right, x + TextWidth(h, t, text) + 4), y + rh};
    bool sel = n == t->caret && (t->focus || (style & TVS_SHOWSELALWAYS));
    // The default colours go in before the notification and are read back after it, so the handler
    // can replace them.
    NMTVCUSTOMDRAW cd{};
    cd.clrText = GetSysColor(sel ? (t->focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)
                                 : (Enabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    cd.clrTextBk = GetSysColor(sel ? (t->focus ? COLOR_HIGHLIGHT : COLOR_3DFACE) : COLOR_WINDOW);
    if (perItem) {
      cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      cd.nmcd.hdc = dc;
      cd.nmcd.rc = RECT{c.left, y, c.right, y + rh};
      cd.nmcd.dwItemSpec = (DWORD_PTR)H(n);
      cd.nmcd.uItemState = (n == t->caret ? CDIS_SELECTED : 0) | (n == t->caret && t->focus ? CDIS_FOCUS : 0);
      cd.nmcd.lItemlParam = n->param;
      cd.iLevel = Depth(n);
      // Lines, button and image are already drawn here, so CDRF_SKIPDEFAULT leaves out only the
      // text, its background and the focus rectangle.
      if (Notify(h, &cd.nmcd.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT) continue;
    }
    if (sel || cd.clrTextBk != GetSysColor(COLOR_WINDOW)) {
      HBRUSH back = CreateSolidBrush(cd.clrTextBk);
      FillRect(dc, &tr, back);
      DeleteObject(back);
    }
    SetTextColor(dc, cd.clrText);
    RECT tt = tr;
    tt.left += 2;
    DrawTextW(dc, text.c_str(), (int)text.size(), &tt, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (n == t->caret && t->focus) DrawFocusRect(dc, &tr);
  }
}

void CopyOut(HWND h, Node* n, TVITEMW* it) {
  if (it->mask & TVIF_TEXT) {
    if (it->pszText && it->cchTextMax > 0) {
      std::u16string s = TextOfNode(h, n);
      // One place is kept for the terminator: "Folder" with a cchTextMax of 5 comes back as
      // "Fold".
      size_t k = std::min<size_t>(s.size(), it->cchTextMax - 1);
      std::copy_n(s.data(), k, it->pszText);
      it->pszText[k] = 0;
    }
  }
  if (it->mask & TVIF_PARAM) it->lParam = n->param;
  if (it->mask & TVIF_IMAGE) it->iImage = n->image;
  if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selImage;
  // Real children win over the given count, and the answer is only 0 or 1: a given 7 reads back as
  // 1.
  if (it->mask & TVIF_CHILDREN) it->cChildren = n->kids.empty() ? (n->children > 0 ? 1 : 0) : 1;
  // A zero stateMask asks for the whole low word.
  if (it->mask & TVIF_STATE) it->state = n->state & (it->stateMask ? it->stateMask : 0xFFFF);
}

// Fields not named in the mask stay as they are, so an insert keeps Node's defaults and
// TVM_SETITEMW changes only what it names.
void CopyIn(Node* n, const TVITEMW& it) {
  if (it.mask & TVIF_TEXT) {
    // LPSTR_TEXTCALLBACKW is a marker and not a string, so it must be compared before the pointer
    // is read.
    n->callback = it.pszText == LPSTR_TEXTCALLBACKW;
    n->text = n->callback || !it.pszText ? std::u16string() : std::u16string(it.pszText);
  }
  if (it.mask & TVIF_PARAM) n->param = it.lParam;
  if (it.mask & TVIF_IMAGE) n->image = it.iImage;
  if (it.mask & TVIF_SELECTEDIMAGE) n->selImage = it.iSelectedImage;
  if (it.mask & TVIF_CHILDREN) n->children = it.cChildren;
  // Only bits inside stateMask change; a zero mask changes none.
  if (it.mask & TVIF_STATE) n->state = (n->state & ~it.stateMask) | (it.state & it.stateMask);
}

LRESULT CALLBACK TreeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Tree* t = Of<Tree>(h);
  if (!t && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: Attach(h, new Tree); return TRUE;
    // Goes through Delete so that each remaining item still gets its TVN_DELETEITEMW, and before
    // Detach because Delete needs the Tree.
    case WM_NCDESTROY:
      while (!t->root.kids.empty()) Delete(h, t, t->root.kids.back());
      Detach(h);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      t->font = (HFONT)wp;
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_ENABLE:
    case WM_STYLECHANGED:
    case WM_SIZE: InvalidateRect(h, nullptr, TRUE); return 0;
    // PaintTreeView fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      // The scroll bar is brought up to date here, so handlers that change the rows need only
      // invalidate the window.
      SyncScroll(h, t);
      return OnPaint(h, PaintTreeView);
    case WM_VSCROLL: {
      auto v = Shown(t);
      int top = TopIndex(t, v);
      const int rows = WholeRows(h, t);
      switch (LOWORD(wp)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = (SHORT)HIWORD(wp); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = (int)v.size(); break;
        default: return 0;
      }
      ScrollTo(h, t, top);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // three rows a notch, up for a turn away from the user
      const int notches = (SHORT)HIWORD(wp) / 120;
      auto v = Shown(t);
      // A turn of 240 makes 2 notches, so top row 10 becomes row 4.
      ScrollTo(h, t, TopIndex(t, v) - 3 * notches);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      t->focus = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, TRUE);
      NMHDR n{};
      Notify(h, &n, t->focus ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      auto v = Shown(t);
      int row = TopIndex(t, v) + GET_Y_LPARAM(lp) / RowHeight(h, t);
      // A click below the last row takes the focus but moves no caret and sends no click
      // notification.
      if (row < 0 || row >= (int)v.size()) return 0;
      Node* n = v[row];
      int lead = (Style(h) & TVS_LINESATROOT) ? 1 : 0;
      int depth = Depth(n) + lead;
      int x = GET_X_LPARAM(lp);
      // The whole column counts as the button, not just the drawn box: depth 2 with an indent of
      // 19 covers x from 19 to 37. Expand turns down items that have nothing to open.
      bool onButton = depth > 0 && x >= (depth - 1) * t->indent && x < depth * t->indent;
      if (onButton || msg == WM_LBUTTONDBLCLK) Expand(h, t, n, TVE_TOGGLE, true);
      if (!onButton) Select(h, t, n, TVC_BYMOUSE);
      NMHDR nm{};
      Notify(h, &nm, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      Node* c = t->caret;
      Node* to = nullptr;
      switch (wp) {
        // Without a caret, Up and Down both start at the first item.
        case VK_UP: to = c ? Next(t, c, TVGN_PREVIOUSVISIBLE) : Next(t, nullptr, TVGN_ROOT); break;
        case VK_DOWN: to = c ? Next(t, c, TVGN_NEXTVISIBLE) : Next(t, nullptr, TVGN_ROOT); break;
        case VK_HOME: to = Next(t, nullptr, TVGN_ROOT); break;
        case VK_END: to = Next(t, nullptr, TVGN_LASTVISIBLE); break;
        case VK_LEFT:
          // Left closes an open item and on a closed one goes to its parent; on a closed top-level
          // item it does nothing.
          if (c && Expanded(c)) Expand(h, t, c, TVE_COLLAPSE, true);
          else if (c) to = Next(t, c, TVGN_PARENT);
          break;
        case VK_RIGHT:
          // Right on a closed item only tries to open it; moving to the first child takes a second
          // press.
          if (c && !Expanded(c)) Expand(h, t, c, TVE_EXPAND, true);
          else if (c) to = Next(t, c, TVGN_CHILD);
          break;
        case VK_ADD: if (c) Expand(h, t, c, TVE_EXPAND, true); break;
        case VK_SUBTRACT: if (c) Expand(h, t, c, TVE_COLLAPSE, true); break;
        default: return DefWindowProcW(h, msg, wp, lp);
      }
      if (to) Select(h, t, to, TVC_BYKEYBOARD);
      return 0;
    }
    case TVM_INSERTITEMW: {
      auto* is = (const TVINSERTSTRUCTW*)lp;
      if (!is) return 0;
      // A handle that is given but not live yields null here and fails the insert, rather than
      // landing at the top level.
      Node* parent = is->hParent && is->hParent != TVI_ROOT ? N(t, is->hParent) : &t->root;
      if (!parent) return 0;
      auto* n = new Node;
      n->parent = parent;
      CopyIn(n, is->item);
      // Select alone pairs this bit with the caret, so an insert may not bring it in.
      n->state &= ~TVIS_SELECTED;
      auto& sib = parent->kids;
      HTREEITEM after = is->hInsertAfter;
      if (after == TVI_FIRST) {
        sib.insert(sib.begin(), n);
      } else if (after == TVI_SORT) {
        // Goes before the first sibling that compares greater, so equal texts keep insertion
        // order. This gives sorted order only if the siblings already are: Beta lands between
        // Alpha and Gamma.
        auto it = std::find_if(sib.begin(), sib.end(),
                               [&](Node* k) { return cvx::base::CompareNoCase(k->text, n->text) > 0; });
        sib.insert(it, n);
      } else if (after == TVI_LAST || !after) {
        sib.push_back(n);
      } else {
        // An unknown handle, or one under another parent, is not found among the siblings, and the
        // item goes last.
        Node* a = N(t, after);
        auto it = std::find(sib.begin(), sib.end(), a);
        if (it == sib.end()) sib.push_back(n);
        else sib.insert(it + 1, n);
      }
      t->live.insert(n);
      if (!t->first) t->first = n;
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)H(n);
    }
    case TVM_DELETEITEM: {
      if (!lp || (HTREEITEM)lp == TVI_ROOT) {
        while (!t->root.kids.empty()) Delete(h, t, t->root.kids.back());
        t->first = nullptr;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      Node* n = N(t, (HTREEITEM)lp);
      if (!n) return FALSE;
      Delete(h, t, n);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_EXPAND: return Expand(h, t, N(t, (HTREEITEM)lp), (UINT)wp, false);
    case TVM_GETNEXTITEM: return (LRESULT)H(Next(t, N(t, (HTREEITEM)lp), (UINT)wp));
    case TVM_SELECTITEM: {
      Node* n = N(t, (HTREEITEM)lp);
      // A null handle is allowed and clears the caret or drop target; only an unknown one fails.
      if (lp && !n) return FALSE;
      switch (wp & 0xFF) {
        case TVGN_CARET: return Select(h, t, n, TVC_UNKNOWN);
        case TVGN_DROPHILITE: t->drop = n; InvalidateRect(h, nullptr, TRUE); return TRUE;
        case TVGN_FIRSTVISIBLE:
          if (!n) return FALSE;
          for (Node* p = n->parent; p && p != &t->root; p = p->parent) p->state |= TVIS_EXPANDED;
          // SyncScroll may pull this back at the next paint: with 30 rows and 10 fitting, asking
          // for row 25 ends at row 20.
          t->first = n;
          InvalidateRect(h, nullptr, TRUE);
          return TRUE;
        default: return FALSE;
      }
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* it = (TVITEMW*)lp;
      if (!it) return FALSE;
      Node* n = N(t, it->hItem);
      if (!n) return FALSE;
      if (msg == TVM_GETITEMW) CopyOut(h, n, it);
      else CopyIn(n, *it), InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_GETCOUNT: return (LRESULT)t->live.size();
    case TVM_GETINDENT: return t->indent;
    case TVM_SETINDENT: t->indent = std::max(4, (int)wp); InvalidateRect(h, nullptr, TRUE); return 0;
    case TVM_GETIMAGELIST: return (LRESULT)(wp ? t->stateImages : t->images);
    case TVM_SETIMAGELIST: {
      // A nonzero wParam picks the state images. The previous list is returned and not freed here.
      HIMAGELIST& slot = wp ? t->stateImages : t->images;
      HIMAGELIST old = slot;
      slot = (HIMAGELIST)lp;
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case TVM_GETITEMRECT: {
      if (!lp) return FALSE;
      // The caller's buffer carries the handle in and the rectangle out, so the handle must be
      // read before the result is written.
      Node* n = N(t, *(HTREEITEM*)lp);
      if (!n) return FALSE;
      RECT r = RowRect(h, t, n, wp != 0);
      if (IsRectEmpty(&r)) return FALSE;
      *(RECT*)lp = r;
      return TRUE;
    }
    case TVM_GETVISIBLECOUNT: {
      RECT c;
      GetClientRect(h, &c);
      // Unlike WholeRows this has no floor of 1, so a very low window answers 0.
      return c.bottom / RowHeight(h, t);
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = N(t, (HTREEITEM)lp);
      if (!n) return FALSE;
      RevealNode(h, t, n);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      // The effective height, so the caller gets a real number even when none was set.
      int old = RowHeight(h, t);
      t->itemHeight = (int)(SHORT)wp <= 0 ? 0 : (int)wp;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TVM_GETITEMHEIGHT: return RowHeight(h, t);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterTreeView() { Register(WC_TREEVIEWW, TreeViewProc, CS_DBLCLKS | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
