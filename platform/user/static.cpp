// The static class: texts, icons, bitmaps, rectangles and frames, etched
// lines and owner-drawn statics. With SS_NOTIFY (also when it is added
// later) a click sends STN_CLICKED; without it the control lets the mouse
// through to the window under it.
#include <algorithm>

#include "platform/user/controls.h"

namespace cvx::user::ctl {
namespace {

// imageType tells what kind of handle image is. It can differ from the control's style, since
// STM_SETIMAGE does not look at the style.
struct Static : State {
  HANDLE image = nullptr;
  UINT imageType = IMAGE_ICON;
};

DWORD Type(HWND h) { return Style(h) & SS_TYPEMASK; }

// Owner-drawn statics, rectangles, frames and etched lines each finish early; only images and
// texts get as far as the background fill.
void PaintStatic(HWND h, HDC dc) {
  Static* s = Of<Static>(h);
  if (!s) return;
  DWORD style = Style(h), type = style & SS_TYPEMASK;
  RECT rc;
  GetClientRect(h, &rc);
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_STATIC;
    di.CtlID = (UINT)Id(h);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = rc;
    // Selected first, so that text the parent draws starts out in the control's font.
    SelectObject(dc, FontOf(s));
    SendMessageW(NotifyTarget(h), WM_DRAWITEM, (WPARAM)Id(h), (LPARAM)&di);
    return;
  }
  HBRUSH bg = Prepare(h, dc, s, WM_CTLCOLORSTATIC);
  switch (type) {
    case SS_BLACKRECT: Fill(dc, rc, COLOR_WINDOWFRAME); return;
    case SS_GRAYRECT: Fill(dc, rc, COLOR_BTNSHADOW); return;
    case SS_WHITERECT: Fill(dc, rc, COLOR_BTNHIGHLIGHT); return;
    case SS_BLACKFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); return;
    case SS_ETCHEDHORZ: {
      // The line is two pixels high at the top, however tall the control is.
      RECT r{rc.left, rc.top, rc.right, rc.top + 2};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
      return;
    }
    case SS_ETCHEDVERT: {
      RECT r{rc.left, rc.top, rc.left + 2, rc.bottom};
      DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
      return;
    }
    case SS_ETCHEDFRAME: {
      RECT r = rc;
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      return;
    }
    default: break;
  }
  // WM_ERASEBKGND does nothing, so this is where the background gets filled. With
  // WS_EX_TRANSPARENT what lies below stays visible.
  if (bg && !(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TRANSPARENT)) FillRect(dc, &rc, bg);
  if (type == SS_ICON || type == SS_BITMAP) {
    if (!s->image) return;
    if (s->imageType == IMAGE_ICON) {
      // The icon is drawn in the system's icon size, whatever its own. Centred in a width of 100
      // with a side of 32, it starts at 34.
      int side = GetSystemMetrics(SM_CXICON);
      int x = rc.left, y = rc.top;
      if (style & SS_CENTERIMAGE) x = (rc.left + rc.right - side) / 2, y = (rc.top + rc.bottom - side) / 2;
      DrawIconEx(dc, x, y, (HICON)s->image, side, side, 0, nullptr, DI_NORMAL);
    } else {
      BITMAP bm{};
      // A handle that is not a GDI object gives no size, and nothing is drawn.
      if (!GetObjectW(s->image, sizeof bm, &bm)) return;
      HDC src = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(src, s->image);
      int x = rc.left, y = rc.top;
      if (style & SS_CENTERIMAGE) x = (rc.left + rc.right - bm.bmWidth) / 2, y = (rc.top + rc.bottom - bm.bmHeight) / 2;
      BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
      SelectObject(src, old);
      DeleteDC(src);
    }
    return;
  }
  std::u16string text = TextOf(h);
  UINT f = DT_EXPANDTABS;
  switch (type) {
    case SS_CENTER: f |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: f |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: f |= DT_LEFT | DT_SINGLELINE; break;
    default: f |= DT_LEFT | DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
  // DT_VCENTER works only together with DT_SINGLELINE, so a vertically centred text gives up its
  // word wrap.
  if (style & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if ((style & SS_ENDELLIPSIS) == SS_ENDELLIPSIS) f |= DT_END_ELLIPSIS;
  if (style & SS_EDITCONTROL) f |= DT_EDITCONTROL;
  DrawTextW(dc, text.c_str(), (int)text.size(), &rc, FromLeadingEdge(h, f));
}

// Gives the control the size of its image and leaves its position alone. SS_CENTERIMAGE and
// SS_REALSIZECONTROL keep the size the control has.
void SizeToImage(HWND h, const Static* s) {
  DWORD style = Style(h);
  if (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) return;
  int cx = 0, cy = 0;
  if (s->imageType == IMAGE_ICON) {
    cx = cy = GetSystemMetrics(SM_CXICON);
  } else {
    BITMAP bm{};
    if (!GetObjectW(s->image, sizeof bm, &bm)) return;
    cx = bm.bmWidth;
    cy = bm.bmHeight;
  }
  SetWindowPos(h, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hands the previous image back without deleting it. The new image and its type are stored before
// SizeToImage, which reads both. A null image clears the control but does not resize it.
HANDLE SetImage(HWND h, Static* s, UINT type, HANDLE image) {
  HANDLE old = s->image;
  s->image = image;
  s->imageType = type;
  if (image) SizeToImage(h, s);
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_NCCREATE has attached the state, and again once WM_NCDESTROY has detached it.
  Static* s = Of<Static>(h);
  switch (msg) {
    case WM_NCCREATE: {
      Attach(h, new Static);
      auto* cs = (CREATESTRUCTW*)lp;
      DWORD type = (DWORD)cs->style & SS_TYPEMASK;
      // the half-sunken border of SS_SUNKEN is a static edge around the
      // client area, so what is painted into the client area (a picture
      // over the whole of it) leaves the border standing
      if (cs->style & SS_SUNKEN) SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_STATICEDGE);
      // the text of an image static names its image (WM_CREATE loads it)
      if (type == SS_ICON || type == SS_BITMAP) return TRUE;
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_CREATE: {
      auto* cs = (CREATESTRUCTW*)lp;
      DWORD type = (DWORD)cs->style & SS_TYPEMASK;
      if ((type == SS_ICON || type == SS_BITMAP) && cs->lpszName) {
        LPCWSTR name = cs->lpszName;
        // A name that starts with 0xFFFF carries a resource number in its next word, as in a
        // dialog template: {0xFFFF, 101} means resource 101.
        if (!IS_INTRESOURCE(name) && name[0] == 0xFFFF) name = MAKEINTRESOURCEW(name[1]);
        // The order of the test matters: a resource number is not a pointer and must not be
        // dereferenced. An empty name loads nothing.
        if (IS_INTRESOURCE(name) || *name) {
          HANDLE img = type == SS_ICON ? (HANDLE)LoadIconW(cs->hInstance, name)
                                       : LoadImageW(cs->hInstance, name, IMAGE_BITMAP, 0, 0, 0);
          // If loading fails the control is still created, just without an image.
          if (img) SetImage(h, s, type == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, img);
        }
      }
      return 0;
    }
    case WM_NCDESTROY: Detach(h); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST:
      // The style is read at each hit test. HTTRANSPARENT makes the system go on to the window
      // below in the same thread.
      if (!(Style(h) & SS_NOTIFY)) return HTTRANSPARENT;
      return DefWindowProcW(h, msg, wp, lp);
    case WM_SETFONT:
      if (s) s->font = (HFONT)wp;
      // The low word of lp is the sender's request to redraw at once.
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)(s ? s->font : nullptr);
    case WM_SETTEXT: {
      DWORD type = Type(h);
      // For an image static the new text names an image and is not stored as text. If it cannot be
      // loaded the old image stays, and the answer is TRUE all the same.
      if ((type == SS_ICON || type == SS_BITMAP) && s) {
        LPCWSTR name = (LPCWSTR)lp;
        if (name && !IS_INTRESOURCE(name) && name[0] == 0xFFFF) name = MAKEINTRESOURCEW(name[1]);
        if (!name) return TRUE;
        HINSTANCE inst = (HINSTANCE)GetWindowLongPtrW(h, GWLP_HINSTANCE);
        HANDLE img = type == SS_ICON ? (HANDLE)LoadIconW(inst, name) : LoadImageW(inst, name, IMAGE_BITMAP, 0, 0, 0);
        if (img) SetImage(h, s, type == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, img);
        return TRUE;
      }
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      if (Style(h) & SS_NOTIFY) Command(h, wp ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_STYLECHANGED: InvalidateRect(h, nullptr, TRUE); return 0;
    // PaintStatic fills the background itself, so erasing here would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return OnPaint(h, PaintStatic);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The second press of a double click arrives as WM_LBUTTONDBLCLK, so the parent gets
      // STN_CLICKED first and then STN_DBLCLK.
      if (Style(h) & SS_NOTIFY) Command(h, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
      return 0;
    case STM_SETICON: return s ? (LRESULT)SetImage(h, s, IMAGE_ICON, (HANDLE)wp) : 0;
    case STM_GETICON: return s && s->imageType == IMAGE_ICON ? (LRESULT)s->image : 0;
    case STM_SETIMAGE:
      if (!s || (wp != IMAGE_BITMAP && wp != IMAGE_ICON && wp != IMAGE_CURSOR)) return 0;
      // A cursor is kept as an icon, since DrawIconEx draws both.
      return (LRESULT)SetImage(h, s, wp == IMAGE_BITMAP ? IMAGE_BITMAP : IMAGE_ICON, (HANDLE)lp);
    case STM_GETIMAGE:
      if (!s) return 0;
      // Only bitmap or not is compared, so a request for IMAGE_CURSOR also answers an icon, while
      // asking for the wrong kind gives 0.
      if ((wp == IMAGE_BITMAP) != (s->imageType == IMAGE_BITMAP)) return 0;
      return (LRESULT)s->image;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

// Without CS_DBLCLKS the system would not send WM_LBUTTONDBLCLK, and STN_DBLCLK would not occur.
void RegisterStatic() { Register(WC_STATICW, StaticProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS); }

}  // namespace cvx::user::ctl
