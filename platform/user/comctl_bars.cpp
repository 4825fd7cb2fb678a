// The toolbar and the status bar. Toolbar buttons carry an image (from the
// bitmaps added or the image list set), a command, a state and a style; a
// click sends WM_COMMAND with the command to the parent; TBSTYLE_TOOLTIPS
// gives it a tooltip whose tools ask the parent for their texts. The status
// bar keeps its parts (right edges) and their texts and sits at the bottom
// of its parent.
#include <algorithm>
#include <cstring>

#include "platform/base/resource.h"
#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// ------------------------------------------------------------------ toolbar
struct ToolButton {
  TBBUTTON b{};
  // The toolbar's own copy of the label, as iString may have been a pointer into the caller's
  // memory at insertion.
  std::u16string text;
};

// State of one toolbar. The order of buttons is the order on screen, and no positions are stored:
// ButtonRect works them out each time for painting, hit testing and the tooltips, so these agree
// after each insertion or deletion.
struct Toolbar : State {
  std::vector<ToolButton> buttons;
  std::vector<std::u16string> strings;
  std::vector<HBITMAP> bitmaps;  // one per image
  // When set, it is used in place of bitmaps. It stays the caller's: the toolbar deletes its own
  // bitmaps at the end but not this list.
  HIMAGELIST images = nullptr;
  int bmpW = 16, bmpH = 15;
  // A button is kept at least 7 pixels larger than its image each way, and the defaults hold to
  // that: 16 by 15 needs 23 by 22.
  int btnW = 24, btnH = 22;
  // The size of TBBUTTON as the caller was built with it, which is the step from one button to the
  // next in TB_ADDBUTTONS.
  UINT structSize = sizeof(TBBUTTON);
  HWND tips = nullptr;
  // Index of the button held down between mouse press and release, -1 for none.
  int pressed = -1;
};

// The system's standard images: a strip of 15 pictograms (cut, copy,
// paste, undo, redo, delete, new, open, save, print preview, properties,
// help, find, replace, print) of `side` pixels each.
constexpr int kStandardImages = 15;
// Draws the strip afresh on each call and hands the bitmap to the caller, who must delete it. The
// pictures stand in the order of the STD_ indexes, each in its own square.
HBITMAP StandardImages(int side) {
  HDC screen = GetDC(nullptr);
  // Made from the screen DC and not from the memory DC, whose initial bitmap is monochrome and
  // would give a strip without colours.
  HBITMAP strip = CreateCompatibleBitmap(screen, side * kStandardImages, side);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  RECT all{0, 0, side * kStandardImages, side};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  // The pictograms are laid out on a grid of 8 by 8 units, so a unit is 2 pixels for a side of 16
  // and 3 for 24.
  const int u = side / 8;  // one unit of the pictograms
  // Fills and frames a box given in grid units within picture i. For STD_COPY (1) with a side of
  // 16, the box 1, 1, 5, 6 lands at pixels 18, 2, 26, 12.
  auto box = [&](int i, int l, int t, int r, int b, COLORREF fill) {
    HBRUSH br = CreateSolidBrush(fill);
    RECT rc{i * side + l * u, t * u, i * side + r * u, b * u};
    FillRect(dc, &rc, br);
    DeleteObject(br);
    FrameRect(dc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
  };
  auto line = [&](int i, int x0, int y0, int x1, int y1, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, std::max(1, u / 2 + 1), c);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, i * side + x0 * u, y0 * u, nullptr);
    LineTo(dc, i * side + x1 * u, y1 * u);
    // The pen has to leave the DC before it can be deleted.
    SelectObject(dc, op);
    DeleteObject(pen);
  };
  const COLORREF white = RGB(255, 255, 255), blue = RGB(0, 0, 160), red = RGB(200, 0, 0), grey = RGB(128, 128, 128);
  line(STD_CUT, 2, 1, 6, 6, grey), line(STD_CUT, 6, 1, 2, 6, grey);
  // Within a picture the order counts: the second sheet is drawn over the first, and swapping the
  // two calls would put the rear sheet in front.
  box(STD_COPY, 1, 1, 5, 6, white), box(STD_COPY, 3, 2, 7, 7, white);
  box(STD_PASTE, 1, 1, 6, 7, RGB(160, 120, 60)), box(STD_PASTE, 3, 3, 7, 7, white);
  line(STD_UNDO, 6, 5, 2, 3, blue), line(STD_UNDO, 2, 3, 3, 1, blue);
  line(STD_REDOW, 2, 5, 6, 3, blue), line(STD_REDOW, 6, 3, 5, 1, blue);
  line(STD_DELETE, 1, 1, 7, 7, red), line(STD_DELETE, 7, 1, 1, 7, red);
  box(STD_FILENEW, 2, 1, 6, 7, white);
  box(STD_FILEOPEN, 1, 3, 7, 7, RGB(220, 200, 80));
  box(STD_FILESAVE, 1, 1, 7, 7, blue), box(STD_FILESAVE, 2, 1, 6, 4, white);
  box(STD_PRINTPRE, 2, 1, 6, 7, white), line(STD_PRINTPRE, 4, 4, 7, 7, blue);
  box(STD_PROPERTIES, 1, 1, 7, 7, white), line(STD_PROPERTIES, 2, 3, 6, 3, grey), line(STD_PROPERTIES, 2, 5, 6, 5, grey);
  line(STD_HELP, 3, 2, 5, 2, blue), line(STD_HELP, 5, 2, 4, 5, blue), line(STD_HELP, 4, 6, 4, 7, blue);
  box(STD_FIND, 1, 1, 5, 5, white), line(STD_FIND, 5, 5, 7, 7, grey);
  box(STD_REPLACE, 1, 1, 4, 4, white), box(STD_REPLACE, 4, 4, 7, 7, white);
  box(STD_PRINT, 2, 1, 6, 4, white), box(STD_PRINT, 1, 4, 7, 7, grey);
  // The strip must be out of this DC before the caller selects it into another; a bitmap can be in
  // only one DC at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  return strip;
}

// Adds up the widths before button i, with 8 pixels for a separator, so i must be a valid index.
// With buttons 24 by 22 and a separator in second place, the third entry starts at 32 and gives
// 32, 2, 56, 24.
RECT ButtonRect(const Toolbar* t, int i) {
  int x = 0;
  for (int k = 0; k < i; ++k) x += (t->buttons[k].b.fsStyle & BTNS_SEP) ? 8 : t->btnW;
  int w = (t->buttons[i].b.fsStyle & BTNS_SEP) ? 8 : t->btnW;
  return RECT{x, 2, x + w, 2 + t->btnH};
}

// Brings the tooltip in line with the buttons; it is called after buttons are added, deleted or
// changed, since those can shift the rectangles. A tool is known by the toolbar's window and the
// button's command id.
void AddTools(HWND h, Toolbar* t) {
  if (!t->tips) return;
  for (size_t i = 0; i < t->buttons.size(); ++i) {
    const auto& b = t->buttons[i].b;
    if (b.fsStyle & BTNS_SEP) continue;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = h;
    ti.uId = (UINT_PTR)b.idCommand;
    ti.rect = ButtonRect(t, (int)i);
    // The text is asked for when the tip is about to show. The question arrives at the toolbar as
    // WM_NOTIFY, which passes it to the parent.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    // First tries to move an existing tool; a zero result is taken to mean that the tool is not
    // there yet, and it is added.
    if (!SendMessageW(t->tips, TTM_NEWTOOLRECTW, 0, (LPARAM)&ti)) SendMessageW(t->tips, TTM_ADDTOOLW, 0, (LPARAM)&ti);
  }
}

void DrawImage(HDC dc, Toolbar* t, int image, int x, int y) {
  if (t->images) {
    ImageList_Draw(t->images, image, dc, x, y, ILD_TRANSPARENT);
    return;
  }
  // An index outside the bitmaps, such as -1 for a button without an image, draws nothing.
  if (image < 0 || image >= (int)t->bitmaps.size()) return;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ o = SelectObject(src, t->bitmaps[image]);
  BitBlt(dc, x, y, t->bmpW, t->bmpH, src, 0, 0, SRCCOPY);
  SelectObject(src, o);
  DeleteDC(src);
}

void PaintToolbar(HWND h, HDC dc) {
  Toolbar* t = Of<Toolbar>(h);
  RECT c;
  GetClientRect(h, &c);
  Fill(dc, c, COLOR_3DFACE);
  SelectObject(dc, FontOf(t));
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < t->buttons.size(); ++i) {
    const auto& btn = t->buttons[i];
    if (btn.b.fsState & TBSTATE_HIDDEN) continue;
    RECT r = ButtonRect(t, (int)i);
    if (btn.b.fsStyle & BTNS_SEP) {
      Line(dc, r.left + 3, r.top + 2, r.left + 3, r.bottom - 2, GetSysColor(COLOR_BTNSHADOW));
      continue;
    }
    bool down = (btn.b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (int)i == t->pressed;
    // In a flat toolbar only buttons that are down get a frame; otherwise the raised frame shows
    // on the rest too.
    if (down || !(Style(h) & TBSTYLE_FLAT)) {
      RECT e = r;
      DrawEdge(dc, &e, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    bool enabled = (btn.b.fsState & TBSTATE_ENABLED) != 0;
    // Centred across the button and 3 pixels from its top: a 16 pixel image in a 24 pixel button
    // starts 4 pixels in. A button that is down moves its image one pixel right and down, which
    // makes it look pushed in.
    DrawImage(dc, t, btn.b.iBitmap, r.left + (r.right - r.left - t->bmpW) / 2 + (down ? 1 : 0), r.top + 3 + (down ? 1 : 0));
    if (!enabled) {
      RECT g = r;
      InflateRect(&g, -2, -2);
      HBRUSH hatch = CreateSolidBrush(GetSysColor(COLOR_3DFACE));
      // a disabled button shows faded: every second row covered
      for (int y = g.top; y < g.bottom; y += 2) {
        RECT row{g.left, y, g.right, y + 1};
        FillRect(dc, &row, hatch);
      }
      DeleteObject(hatch);
    }
  }
}

// Index of the button under the point, or -1. Separators and hidden buttons are passed over, so
// they can be neither pressed nor clicked.
int HitButton(Toolbar* t, POINT p) {
  for (size_t i = 0; i < t->buttons.size(); ++i) {
    RECT r = ButtonRect(t, (int)i);
    if (PtInRect(&r, p) && !(t->buttons[i].b.fsStyle & BTNS_SEP) && !(t->buttons[i].b.fsState & TBSTATE_HIDDEN))
      return (int)i;
  }
  return -1;
}

// Finds the first button with this command id, or -1. Most TB_ messages name a button by its
// command, so callers must check for -1 before they index.
int Index(Toolbar* t, int command) {
  for (size_t i = 0; i < t->buttons.size(); ++i)
    if (t->buttons[i].b.idCommand == command) return (int)i;
  return -1;
}

// Puts the toolbar at the top left of its parent, across the full client width. CCS_NORESIZE
// leaves size and place to the application.
void AutoSize(HWND h, Toolbar* t) {
  HWND parent = GetParent(h);
  if (!parent || (Style(h) & CCS_NORESIZE)) return;
  RECT pc;
  GetClientRect(parent, &pc);
  SetWindowPos(h, nullptr, 0, 0, pc.right, t->btnH + 6, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK ToolbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Toolbar* t = Of<Toolbar>(h);
  if (!t && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: Attach(h, new Toolbar); return TRUE;
    case WM_CREATE:
      // Without this style tips stays null, and both AddTools and the relaying of mouse messages
      // are skipped until TB_SETTOOLTIPS brings a tooltip.
      if (Style(h) & TBSTYLE_TOOLTIPS)
        t->tips = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr,
                                  ((CREATESTRUCTW*)lp)->hInstance, nullptr);
      AutoSize(h, t);
      return 0;
    case WM_NCDESTROY:
      for (HBITMAP b : t->bitmaps) DeleteObject(b);
      Detach(h);
      return 0;
    // PaintToolbar fills the whole client area, so erasing it first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) PaintToolbar(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFONT: t->font = (HFONT)wp; return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDOWN: {
      // The tooltip does not see the toolbar's mouse messages by itself; it needs this copy to
      // time and place its tips.
      if (t->tips) {
        MSG m{h, msg, wp, lp, GetMessageTime(), {}};
        SendMessageW(t->tips, TTM_RELAYEVENT, 0, (LPARAM)&m);
      }
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = HitButton(t, p);
      if (msg == WM_LBUTTONDOWN) {
        // A disabled button can be hit but not pressed. The capture makes sure the release arrives
        // here even when the mouse has left the toolbar.
        if (i >= 0 && (t->buttons[i].b.fsState & TBSTATE_ENABLED)) {
          t->pressed = i;
          SetCapture(h);
          InvalidateRect(h, nullptr, TRUE);
        }
      } else if (msg == WM_LBUTTONUP && t->pressed >= 0) {
        int was = t->pressed;
        // Reset before the capture is released and before the parent is told, so messages handled
        // meanwhile find no button held down.
        t->pressed = -1;
        if (GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, TRUE);
        // The click counts only if the mouse is released over the button it was pressed on;
        // sliding off cancels it.
        if (i == was) {
          auto& b = t->buttons[i].b;
          // Toggled before the command is sent, so a parent that asks with TB_ISBUTTONCHECKED gets
          // the new state.
          if (b.fsStyle & BTNS_CHECK) b.fsState ^= TBSTATE_CHECKED;
          HWND p2 = GetParent(h);
          // The parent's handler may add or delete buttons, which would leave the reference b
          // invalid; nothing after this call uses it. Only the low 16 bits of the command id fit
          // into the message.
          if (p2) SendMessageW(p2, WM_COMMAND, MAKEWPARAM((WORD)b.idCommand, BN_CLICKED), (LPARAM)h);
        }
      }
      return 0;
    }
    case WM_NOTIFY: {
      // the tooltip's questions go on to the parent
      auto* n = (NMHDR*)lp;
      if (n && n->hwndFrom == t->tips && GetParent(h)) return SendMessageW(GetParent(h), WM_NOTIFY, wp, lp);
      return 0;
    }
    case TB_BUTTONSTRUCTSIZE: t->structSize = (UINT)wp; return 0;
    case TB_SETBITMAPSIZE:
      t->bmpW = LOWORD(lp);
      t->bmpH = HIWORD(lp);
      return TRUE;
    case TB_SETBUTTONSIZE:
      // A size too small for the image is raised: with 16 by 15 images a request for 20 by 20
      // gives 23 by 22.
      t->btnW = std::max<int>(LOWORD(lp), t->bmpW + 7);
      t->btnH = std::max<int>(HIWORD(lp), t->bmpH + 7);
      return TRUE;
    case TB_GETBUTTONSIZE: return MAKELONG(t->btnW, t->btnH);
    case TB_SETIMAGELIST: {
      // The former list is returned, not destroyed, so the caller decides what becomes of it.
      // Buttons may grow to fit the new images but are not shrunk.
      HIMAGELIST old = t->images;
      t->images = (HIMAGELIST)lp;
      if (t->images) ImageList_GetIconSize(t->images, &t->bmpW, &t->bmpH);
      t->btnW = std::max(t->btnW, t->bmpW + 7);
      t->btnH = std::max(t->btnH, t->bmpH + 7);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case TB_ADDBITMAP: {
      auto* ab = (const TBADDBITMAP*)lp;
      if (!ab) return -1;
      // The bitmap has one of three sources: the standard images drawn here, a resource of the
      // module in hInst, or, with a null hInst, a bitmap handle passed in nID.
      const bool standard = ab->hInst == HINST_COMMCTRL;
      // The standard strip has a fixed number of pictures, so the caller's count is replaced.
      if (standard) wp = kStandardImages;
      HBITMAP src = standard    ? StandardImages(ab->nID == IDB_STD_LARGE_COLOR ? 24 : 16)
                    : ab->hInst ? (HBITMAP)LoadImageW(ab->hInst, MAKEINTRESOURCEW(ab->nID), IMAGE_BITMAP, 0, 0, 0)
                                : (HBITMAP)ab->nID;
      BITMAP bm{};
      if (!src || !GetObjectW(src, sizeof bm, &bm)) return -1;
      int first = (int)t->bitmaps.size();
      int count = std::max<int>(1, (int)wp);
      // The strip is cut into equal cells by the count: 240 pixels with 15 images make 16 each. A
      // count of 0 is treated as 1, which also avoids dividing by zero.
      int w = std::max(1, (int)(bm.bmWidth / count));
      HDC s = CreateCompatibleDC(nullptr);
      HGDIOBJ os = SelectObject(s, src);
      HDC screen = GetDC(nullptr);
      for (int k = 0; k < count; ++k) {
        // Each image becomes a bitmap of its own in the size valid now, and larger pictures are
        // cut off. TB_SETBITMAPSIZE therefore has to come before the images are added.
        HBITMAP cell = CreateCompatibleBitmap(screen, t->bmpW, t->bmpH);
        HDC d = CreateCompatibleDC(nullptr);
        HGDIOBJ od = SelectObject(d, cell);
        BitBlt(d, 0, 0, std::min(w, t->bmpW), std::min<int>(bm.bmHeight, t->bmpH), s, k * w, 0, SRCCOPY);
        SelectObject(d, od);
        DeleteDC(d);
        t->bitmaps.push_back(cell);
      }
      ReleaseDC(nullptr, screen);
      SelectObject(s, os);
      DeleteDC(s);
      // HINST_COMMCTRL is not null, so this frees both kinds of bitmap made here; a handle the
      // caller passed in stays the caller's.
      if (ab->hInst) DeleteObject(src);  // the standard strip too
      // Index of the first new image, the base for the iBitmap values of the buttons that use this
      // strip.
      return first;
    }
    case TB_ADDSTRINGW: {
      int first = (int)t->strings.size();
      if (!lp) return -1;
      if (wp && IS_INTRESOURCE(lp)) {
        WCHAR buf[512];
        int n = LoadStringW((HINSTANCE)wp, (UINT)lp, buf, 512);
        if (n <= 0) return -1;
        // the first character separates the strings
        WCHAR sep = buf[n - 1];
        std::u16string all(buf, n), cur;
        for (char16_t ch : all) {
          if (ch == sep) t->strings.push_back(cur), cur.clear();
          else cur += ch;
        }
        return first;
      }
      // Otherwise lp points to strings laid end to end, with an empty one as the end mark: "Cut",
      // "Copy" and a further zero add two strings. A missing last zero would let the loop run on
      // past the buffer.
      for (LPCWSTR s = (LPCWSTR)lp; *s; s += std::char_traits<char16_t>::length(s) + 1) t->strings.push_back(s);
      return first;
    }
    case TB_INSERTBUTTONW:
    case TB_ADDBUTTONSW: {
      int count = msg == TB_ADDBUTTONSW ? (int)wp : 1;
      // New buttons go to the end, or for an insertion before index wp, held to the valid range:
      // with 3 buttons an index of 10 appends.
      int at = msg == TB_ADDBUTTONSW ? (int)t->buttons.size() : std::clamp((int)wp, 0, (int)t->buttons.size());
      if (!lp || count < 0) return FALSE;
      const BYTE* p = (const BYTE*)lp;
      // The caller's structure size is the step through its array. A value below 20, such as one
      // never set properly, is replaced by the size used here.
      UINT stride = t->structSize >= 20 ? t->structSize : (UINT)sizeof(TBBUTTON);
      for (int k = 0; k < count; ++k) {
        ToolButton b;
        // Copies no more than both sides have: fields beyond a shorter caller structure stay zero,
        // and extra bytes of a longer one are skipped.
        std::memcpy(&b.b, p + (size_t)k * stride, std::min<size_t>(sizeof(TBBUTTON), stride));
        // iString is either an index into the added strings or a pointer to text. The index is
        // tried first, and only a value too large for a resource id is followed as a pointer.
        if (b.b.iString >= 0 && b.b.iString < (INT_PTR)t->strings.size()) b.text = t->strings[b.b.iString];
        else if (b.b.iString > 0 && !IS_INTRESOURCE(b.b.iString)) b.text = (LPCWSTR)b.b.iString;  // -1: none
        // Adding k keeps the caller's order; inserting each one at the same place would reverse
        // it.
        t->buttons.insert(t->buttons.begin() + at + k, b);
      }
      AddTools(h, t);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      if ((int)wp < 0 || wp >= t->buttons.size()) return FALSE;
      // The tool has to go before the button does, as its command id is read from the button. The
      // AddTools call afterwards moves the tools of the buttons that shifted left.
      if (t->tips) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = h;
        ti.uId = (UINT_PTR)t->buttons[wp].b.idCommand;
        SendMessageW(t->tips, TTM_DELTOOLW, 0, (LPARAM)&ti);
      }
      t->buttons.erase(t->buttons.begin() + wp);
      AddTools(h, t);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_BUTTONCOUNT: return (LRESULT)t->buttons.size();
    case TB_COMMANDTOINDEX: return Index(t, (int)wp);
    case TB_GETBUTTON:
      if ((int)wp < 0 || wp >= t->buttons.size() || !lp) return FALSE;
      *(TBBUTTON*)lp = t->buttons[wp].b;
      return TRUE;
    case TB_GETITEMRECT:
      if ((int)wp < 0 || wp >= t->buttons.size() || !lp) return FALSE;
      *(RECT*)lp = ButtonRect(t, (int)wp);
      return TRUE;
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON: {
      int i = Index(t, (int)wp);
      if (i < 0) return FALSE;
      BYTE bit = msg == TB_ENABLEBUTTON ? TBSTATE_ENABLED : TBSTATE_CHECKED;
      auto& st = t->buttons[i].b.fsState;
      // The low word of lp switches the bit on or off, and the other state bits are kept.
      st = LOWORD(lp) ? (st | bit) : (st & ~bit);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
      int i = Index(t, (int)wp);
      // An unknown command gives -1, which differs from the 0 of a button that is disabled or not
      // checked. A caller that only tests for nonzero would take it for yes.
      if (i < 0) return -1;
      return (t->buttons[i].b.fsState & (msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED)) != 0;
    }
    case TB_SETSTATE: {
      int i = Index(t, (int)wp);
      if (i < 0) return FALSE;
      t->buttons[i].b.fsState = (BYTE)LOWORD(lp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_GETSTATE: {
      int i = Index(t, (int)wp);
      return i < 0 ? -1 : t->buttons[i].b.fsState;
    }
    case TB_GETBUTTONINFOW:
    case TB_SETBUTTONINFOW: {
      auto* bi = (TBBUTTONINFOW*)lp;
      if (!bi || bi->cbSize != sizeof(TBBUTTONINFOW)) return -1;
      // wp is a position with TBIF_BYINDEX and a command id otherwise. Since a position comes
      // unchecked from the caller, the range test below covers both ends.
      int i = (bi->dwMask & TBIF_BYINDEX) ? (int)wp : Index(t, (int)wp);
      if (i < 0 || i >= (int)t->buttons.size()) return -1;
      ToolButton& b = t->buttons[i];
      if (msg == TB_GETBUTTONINFOW) {
        if (bi->dwMask & TBIF_COMMAND) bi->idCommand = b.b.idCommand;
        if (bi->dwMask & TBIF_IMAGE) bi->iImage = b.b.iBitmap;
        if (bi->dwMask & TBIF_STATE) bi->fsState = b.b.fsState;
        if (bi->dwMask & TBIF_STYLE) bi->fsStyle = b.b.fsStyle;
        if (bi->dwMask & TBIF_LPARAM) bi->lParam = b.b.dwData;
        if ((bi->dwMask & TBIF_SIZE)) bi->cx = (WORD)t->btnW;
        if ((bi->dwMask & TBIF_TEXT) && bi->pszText && bi->cchText > 0) {
          // One place is kept for the terminator: "Print" with a cchText of 4 comes back as "Pri".
          size_t k = std::min<size_t>(b.text.size(), bi->cchText - 1);
          std::copy_n(b.text.data(), k, bi->pszText);
          bi->pszText[k] = 0;
        }
        return i;
      }
      // Only the fields named in dwMask are taken over. AddTools follows because a new command id
      // needs a tool of its own.
      if (bi->dwMask & TBIF_COMMAND) b.b.idCommand = bi->idCommand;
      if (bi->dwMask & TBIF_IMAGE) b.b.iBitmap = bi->iImage;
      if (bi->dwMask & TBIF_STATE) b.b.fsState = bi->fsState;
      if (bi->dwMask & TBIF_STYLE) b.b.fsStyle = bi->fsStyle;
      if (bi->dwMask & TBIF_LPARAM) b.b.dwData = bi->lParam;
      if ((bi->dwMask & TBIF_TEXT) && bi->pszText) b.text = bi->pszText;
      AddTools(h, t);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_GETTOOLTIPS: return (LRESULT)t->tips;
    case TB_SETTOOLTIPS:
      t->tips = (HWND)wp;
      // Buttons already present have to be made known to the new tooltip.
      AddTools(h, t);
      return 0;
    case TB_AUTOSIZE: AutoSize(h, t); return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

// --------------------------------------------------------------- status bar
struct Status : State {
  // The three vectors run in parallel, one entry per part, and must keep the same length, since
  // the painting code indexes them together. An edge is the part's right side in pixels, and -1
  // reaches to the end of the bar; the bar starts with one such part.
  std::vector<int> edges{-1};
  std::vector<std::u16string> texts{u""};
  std::vector<UINT> flags{0};
  // In simple mode the bar shows only simpleText; the parts are kept and reappear when the mode
  // ends.
  bool simple = false;
  std::u16string simpleText;
};

int BarHeight(HWND h, Status* s) { return LineHeight(h, s) + 8; }

// Lays the bar along the bottom of its parent at full width. With a parent 300 high and a text
// line of 16 the bar is 24 high and starts at 276. CCS_NORESIZE leaves it where it is.
void Dock(HWND h, Status* s) {
  HWND parent = GetParent(h);
  if (!parent || (Style(h) & CCS_NORESIZE)) return;
  RECT pc;
  GetClientRect(parent, &pc);
  int hh = BarHeight(h, s);
  SetWindowPos(h, nullptr, 0, pc.bottom - hh, pc.right, hh, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A part begins where the one before it ends, with a 2 pixel gap after the first, and never goes
// beyond the bar. Edges of 100 and -1 in a bar 300 wide put the second part from 102 to 300. The
// index must be valid.
RECT PartRect(HWND h, Status* s, int i) {
  RECT c;
  GetClientRect(h, &c);
  int left = i == 0 ? 0 : s->edges[i - 1];
  int right = s->edges[i] < 0 ? c.right : s->edges[i];
  return RECT{left + (i ? 2 : 0), 2, std::min<LONG>(right, c.right), c.bottom - 1};
}

LRESULT CALLBACK StatusProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Status* s = Of<Status>(h);
  if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: {
      Attach(h, new Status);
      auto* cs = (CREATESTRUCTW*)lp;
      // The state exists only since the Attach above, so s is fetched again here. The creation
      // text becomes the text of part 0, unless the name is a resource id and not a pointer.
      if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s = Of<Status>(h), s->texts[0] = cs->lpszName;
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_CREATE: Dock(h, s); return 0;
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_SIZE:
      // the parent passes its WM_SIZE on: stay docked
      if (GetParent(h)) {
        RECT pc, me;
        GetClientRect(GetParent(h), &pc);
        GetClientRect(h, &me);
        // Dock changes the size and so brings another WM_SIZE; by then the widths are equal and
        // the exchange ends.
        if (me.right != pc.right) Dock(h, s);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFONT: s->font = (HFONT)wp; return 0;
    case WM_GETFONT: return (LRESULT)s->font;
    case WM_SETTEXT:
      // The window's text is also the text of part 0. The default procedure gets it as well, which
      // keeps the stored window text in step.
      s->texts[0] = lp ? (LPCWSTR)lp : u"";
      InvalidateRect(h, nullptr, TRUE);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) {
        RECT c;
        GetClientRect(h, &c);
        Fill(dc, c, COLOR_3DFACE);
        SelectObject(dc, FontOf(s));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        if (s->simple) {
          RECT t = c;
          InflateRect(&t, -4, 0);
          DrawTextW(dc, s->simpleText.c_str(), (int)s->simpleText.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        } else {
          for (size_t i = 0; i < s->edges.size(); ++i) {
            RECT r = PartRect(h, s, (int)i);
            if (!(s->flags[i] & SBT_NOBORDERS)) {
              // DrawEdge works on a copy, so the text rectangle below starts from the part's own
              // bounds.
              RECT e = r;
              DrawEdge(dc, &e, (s->flags[i] & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
            }
            RECT t = r;
            InflateRect(&t, -3, 0);
            DrawTextW(dc, s->texts[i].c_str(), (int)s->texts[i].size(), &t,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
          }
        }
      }
      EndPaint(h, &ps);
      return 0;
    }
    case SB_SETPARTS: {
      int n = (int)wp;
      // At least one part must remain, as part 0 holds the window text and WM_SETTEXT writes to it
      // without a check.
      if (n <= 0 || n > 256 || !lp) return FALSE;
      s->edges.assign((const int*)lp, (const int*)lp + n);
      // Parts that remain keep their text and flags, and new ones start empty. Both vectors must
      // follow edges here, or painting would index past their ends.
      s->texts.resize(n);
      s->flags.resize(n);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      // Copies no more edges than the caller has room for but returns the full count, so a caller
      // may ask with a null pointer first.
      if (lp) std::copy_n(s->edges.begin(), std::min<size_t>(wp, s->edges.size()), (int*)lp);
      return (LRESULT)s->edges.size();
    }
    case SB_SETTEXTW: {
      // wp carries two values: the part in the low byte and the drawing flags, such as
      // SBT_NOBORDERS, in the byte above. Part 255 means the text of the simple mode, which takes
      // no flags here.
      int part = (int)(wp & 0xFF);
      if (part == 255) {
        s->simpleText = lp ? (LPCWSTR)lp : u"";
      } else {
        if (part >= (int)s->texts.size()) return FALSE;
        s->texts[part] = lp ? (LPCWSTR)lp : u"";
        s->flags[part] = (UINT)(wp & 0xFF00);
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETTEXTW:
    case SB_GETTEXTLENGTHW: {
      int part = (int)(wp & 0xFF);
      if (part >= (int)s->texts.size()) return 0;
      const auto& t = s->texts[part];
      if (msg == SB_GETTEXTW && lp) {
        // The message carries no buffer size, so the caller must make room for the length from
        // SB_GETTEXTLENGTHW plus one for the terminator.
        std::copy(t.begin(), t.end(), (WCHAR*)lp);
        ((WCHAR*)lp)[t.size()] = 0;
      }
      // Length in the low word and drawing flags in the high word; callers have to mask off the
      // high word to get the length alone.
      return MAKELONG((WORD)t.size(), (WORD)s->flags[part]);
    }
    case SB_GETRECT:
      if ((size_t)wp >= s->edges.size() || !lp) return FALSE;
      *(RECT*)lp = PartRect(h, s, (int)wp);
      return TRUE;
    case SB_SIMPLE:
      s->simple = wp != 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Has to run before windows of these two classes are created. CS_GLOBALCLASS makes the classes
// available to all modules of the process.
void RegisterBars() {
  Register(TOOLBARCLASSNAMEW, ToolbarProc, CS_DBLCLKS | CS_GLOBALCLASS);
  Register(STATUSCLASSNAMEW, StatusProc, CS_DBLCLKS | CS_GLOBALCLASS);
}

}  // namespace cvx::user::ctl
