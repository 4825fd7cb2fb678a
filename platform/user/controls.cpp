// What the control classes share (controls.h).
#include "platform/user/controls.h"

#include <algorithm>
#include <mutex>

#include "platform/base/wstring.h"

namespace cvx::user {

// Threads arriving during the first call wait until the seven registrations are done. None of them
// may call back into this function, as re-entering the same once_flag would deadlock.
void EnsureControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    ctl::RegisterButton();
    ctl::RegisterStatic();
    ctl::RegisterEdit();
    ctl::RegisterListBox();
    ctl::RegisterComboBox();
    ctl::RegisterScrollBar();
    ctl::RegisterCommonControls();
  });
}

}  // namespace cvx::user

namespace cvx::user::ctl {

// Stores the pointer as a State*, the type Of() reads before casting down. The window then owns
// it; an earlier pointer is overwritten, not deleted.
void Attach(HWND h, State* s) { SetWindowLongPtrW(h, 0, (LONG_PTR)s); }

void Detach(HWND h) {
  State* s = Of<State>(h);
  // Cleared before the delete, so a message handled during the destructor finds null through Of()
  // and not a dying object.
  SetWindowLongPtrW(h, 0, 0);
  delete s;
}

void Register(const char16_t* name, WNDPROC proc, UINT style, LPCWSTR cursor, int extraBytes) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  // The state pointer takes the bytes at offset 0, so a class's own extra bytes start at
  // kStateBytes.
  wc.cbWndExtra = kStateBytes + extraBytes;
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.lpszClassName = name;
  RegisterSystemClass(wc, true);
}

HWND NotifyTarget(HWND h) {
  HWND p = GetParent(h);
  return p ? p : GetWindow(h, GW_OWNER);
}

DWORD Style(HWND h) { return (DWORD)GetWindowLongPtrW(h, GWL_STYLE); }
int Id(HWND h) { return (int)GetWindowLongPtrW(h, GWLP_ID); }

// The id is cut to 16 bits here, while Notify passes it whole. The parent's handler may destroy
// the control, so callers must not assume `h` or its state still exists afterwards.
void Command(HWND h, WORD code) {
  HWND p = NotifyTarget(h);
  if (p) SendMessageW(p, WM_COMMAND, MAKEWPARAM((WORD)Id(h), code), (LPARAM)h);
}

// `hdr` may head a larger struct, in which the parent can leave answers. Without a parent or owner
// the header is still filled in and the result is 0.
LRESULT Notify(HWND h, NMHDR* hdr, UINT code) {
  hdr->hwndFrom = h;
  hdr->idFrom = (UINT_PTR)Id(h);
  hdr->code = code;
  HWND p = NotifyTarget(h);
  return p ? SendMessageW(p, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr) : 0;
}

HFONT FontOf(const State* s) {
  if (s && s->font) return s->font;
  return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

// The font goes in before the parent is asked, so its handler may replace it. The mode is made
// transparent again afterwards in case the handler changed it, and grey is set last so that it
// wins over the parent's text colour.
HBRUSH Prepare(HWND h, HDC dc, const State* s, UINT msg) {
  SelectObject(dc, FontOf(s));
  SetBkMode(dc, TRANSPARENT);
  HWND p = NotifyTarget(h);
  HBRUSH b = p ? (HBRUSH)SendMessageW(p, msg, (WPARAM)dc, (LPARAM)h) : nullptr;
  if (!b) b = (HBRUSH)DefWindowProcW(h, msg, (WPARAM)dc, (LPARAM)h);
  SetBkMode(dc, TRANSPARENT);
  if (!Enabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  return b;
}

int LineHeight(HWND, const State* s) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(s));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // If the metrics cannot be read, tm stays zero and the result is 1, so callers can divide by a
  // line height.
  return std::max<int>(1, tm.tmHeight);
}

int TextWidth(HWND, const State* s, const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(s));
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &sz);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return sz.cx;
}

bool Enabled(HWND h) {
  for (HWND w = h; w; w = GetParent(w)) {
    if (!IsWindowEnabled(w)) return false;
    // Stops at the first window that is not a child. For a pop-up GetParent gives the owner, and a
    // disabled owner must not grey the pop-up's controls.
    if (!(Style(w) & WS_CHILD)) break;
  }
  return true;
}

LRESULT OnPaint(HWND h, void (*paint)(HWND, HDC)) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) paint(h, dc);
  EndPaint(h, &ps);
  return 0;
}

void Fill(HDC dc, const RECT& r, int sysColor) { FillRect(dc, &r, GetSysColorBrush(sysColor)); }

void FillColor(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// LineTo leaves out the end point: from x 0 to 10 a thin line covers 0 to 9. The old pen goes back
// before the delete, because a selected pen must not be deleted.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Arrow(HDC dc, const RECT& r, int dir, bool enabled) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A quarter of the shorter side, at least 2. In a 16 by 16 box at the origin k is 4, and the up
  // arrow has its base at (4,10) and (12,10) and its tip at (8,5).
  int k = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
  POINT p[3];
  switch (dir) {
    case 0: p[0] = {cx - k, cy + k / 2}; p[1] = {cx + k, cy + k / 2}; p[2] = {cx, cy - k / 2 - 1}; break;
    case 1: p[0] = {cx - k, cy - k / 2}; p[1] = {cx + k, cy - k / 2}; p[2] = {cx, cy + k / 2 + 1}; break;
    case 2: p[0] = {cx + k / 2, cy - k}; p[1] = {cx + k / 2, cy + k}; p[2] = {cx - k / 2 - 1, cy}; break;
    default: p[0] = {cx - k / 2, cy - k}; p[1] = {cx - k / 2, cy + k}; p[2] = {cx + k / 2 + 1, cy}; break;
  }
  HGDIOBJ ob = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, p, 3);
  SelectObject(dc, ob);
  SelectObject(dc, op);
}

void ArrowButton(HDC dc, const RECT& r, int dir, bool pressed, bool enabled) {
  RECT e = r;
  Fill(dc, e, COLOR_3DFACE);
  DrawEdge(dc, &e, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  RECT a = r;
  if (pressed) OffsetRect(&a, 1, 1);
  Arrow(dc, a, dir, enabled);
}

UINT FromLeadingEdge(HWND h, UINT format) {
  // DT_LEFT is zero, so left shows as the absence of DT_RIGHT, and swapping sides means toggling
  // that one bit.
  if ((format & DT_CENTER) || !IsMirrored(h)) return format;
  return (format & DT_RIGHT) ? format & ~UINT(DT_RIGHT) : format | DT_RIGHT;
}

RECT AsDrawn(HWND h, const RECT& r) {
  if (!IsMirrored(h)) return r;
  RECT c;
  GetClientRect(h, &c);
  // Left and right trade places: in a client area 100 wide, 10..30 becomes 70..90. Applying it
  // twice gives the first rectangle back.
  return RECT{c.right - r.right, r.top, c.right - r.left, r.bottom};
}

LayoutAsRead::LayoutAsRead(HWND h, HDC dc) : dc_(dc), old_(GetLayout(dc)) {
  // Also clears the right-to-left bit when the control is not mirrored. If the layout could not be
  // read, neither this nor the destructor touches the DC.
  if (old_ != GDI_ERROR) SetLayout(dc, IsMirrored(h) ? (old_ | LAYOUT_RTL) : (old_ & ~LAYOUT_RTL));
}
LayoutAsRead::~LayoutAsRead() {
  if (old_ != GDI_ERROR) SetLayout(dc_, old_);
}

std::u16string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(n + 1, u'\0');
  n = GetWindowTextW(h, s.data(), n + 1);
  // Trims the terminator's slot and follows the second call's count, as the text may have become
  // shorter in between.
  s.resize(std::max(n, 0));
  return s;
}

// The entry at `start` is tried last: with 3 entries and start 1 the order is 2, 0, 1. An
// out-of-range start counts as -1, giving 0, 1, 2. An empty prefix matches the first entry tried.
int FindEntry(const std::vector<std::u16string>& texts, int start, const std::u16string& what, bool exact) {
  int n = (int)texts.size();
  if (n == 0) return -1;
  if (start < -1 || start >= n) start = -1;
  for (int i = 1; i <= n; ++i) {
    int k = (start + i) % n;
    const auto& t = texts[k];
    if (exact) {
      if (cvx::base::EqualsNoCase(t, what)) return k;
    } else if (t.size() >= what.size() &&
               cvx::base::EqualsNoCase(std::u16string_view(t).substr(0, what.size()), what)) {
      return k;
    }
  }
  return -1;
}

}  // namespace cvx::user::ctl
