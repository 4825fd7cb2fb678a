// The alert window: the list's layout (bands of at least 36 pixels, 2
// pixels apart), painting with icons and link fonts, the scroll bar, the
// keyboard and the mouse over links.
#include "oemui/ui/device/alertwnd.h"

#include <algorithm>

#include "oemui/ui/device/alertsource.h"

namespace {

// Layout works in content coordinates: y counts pixels from the top of the whole list, whatever
// the scroll position. The text indent of 34 is the 32-pixel icon plus 2 pixels of space, and the
// minimum band of 36 always leaves room for the icon.
constexpr int kAlertBandGap = 2;
constexpr int kAlertMinBand = 36;
constexpr int kAlertTextIndent = 34;
constexpr int kAlertIconSize = 32;
constexpr int kAlertLineStep = 2;
constexpr int kAlertMapModeText = 1;

// Control ids of the alert windows of the process.
int g_iNextAlertWndId = 5611;

// COLORREF keeps red in the low byte, so (0, 0, 255) becomes 0xFF0000 and (128, 0, 128) becomes
// 0x800080.
COLORREF AlertRgb(int r, int g, int b) { return COLORREF(r | g << 8 | b << 16); }

}  // namespace

CCVAlertWnd::CCVAlertWnd() {
  m_hHand = LoadCursorW(nullptr, IDC_HAND);
  m_hArrow = LoadCursorW(nullptr, IDC_ARROW);
}

// The window may outlive this object, so its back pointer is cleared and later messages fall
// through to DefWindowProcW instead of reaching freed memory. IsWindow covers a window already
// destroyed along with its parent.
CCVAlertWnd::~CCVAlertWnd() {
  if (m_hwnd != nullptr && IsWindow(m_hwnd)) SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
}

void CCVAlertWnd::VSetClassName(LPCWSTR pszClass) { m_className = pszClass != nullptr ? pszClass : u""; }

// Needs a class name from VSetClassName first. A class already registered for hOwner counts as
// success, so several alert windows can share one.
BOOL CCVAlertWnd::BRegisterClass(HINSTANCE hOwner) {
  if (m_className.empty()) return FALSE;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(hOwner, m_className.c_str(), &wc)) return TRUE;
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = LCVAlertWndProc;
  wc.hInstance = hOwner;
  // Windows takes a system colour index plus one in place of a brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(INT_PTR(COLOR_BTNFACE + 1));
  wc.lpszClassName = m_className.c_str();
  return RegisterClassExW(&wc) != 0;
}

BOOL CCVAlertWnd::BCreate(HWND hParent, HINSTANCE hOwner, HINSTANCE hIcons, LPCWSTR pszIconA, LPCWSTR pszIconB,
                          const RECT* prc) {
  if (!BRegisterClass(hOwner) || hParent == nullptr || !IsWindow(hParent) || hOwner == nullptr || prc == nullptr)
    return FALSE;
  DWORD dwExStyle = WS_EX_CLIENTEDGE;
  // A right-to-left parent passes its mirrored layout on to the list.
  if (GetWindowLongW(hParent, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) dwExStyle |= WS_EX_LAYOUTRTL;
  m_iControlId = g_iNextAlertWndId;
  // Ids step by four for the whole process, so the first two windows get 5611 and 5615; an id is
  // used up even if creation fails.
  g_iNextAlertWndId += 4;
  m_hwnd = CreateWindowExW(dwExStyle, m_className.c_str(), u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP,
                           prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, hParent,
                           reinterpret_cast<HMENU>(INT_PTR(m_iControlId)), hOwner, nullptr);
  if (m_hwnd == nullptr) return FALSE;
  // Messages sent during CreateWindowExW arrive before this pointer is stored and get default
  // handling.
  SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_hIcons = hIcons;
  const LPCWSTR names[4] = {pszIconA, pszIconB, pszIconA, pszIconB};
  // A missing icon leaves its slot null, and BAddAlert then refuses alerts with that index.
  for (int i = 0; i < 4; i++) m_ahIcons[i] = names[i] != nullptr ? LoadIconW(hIcons, names[i]) : nullptr;
  HWND hRefresh = GetDlgItem(hParent, IDC_BUTTON_REFRESHALERTS);
  // Placing the list right after the refresh button in the z-order also makes it follow the button
  // in the tab order.
  if (hRefresh != nullptr) SetWindowPos(m_hwnd, hRefresh, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  VUpdateScrollBar();
  return TRUE;
}

BOOL CCVAlertWnd::BAddAlert(LPCWSTR pszText, int iIcon, LPCWSTR pszCommandLine) {
  if (m_hwnd == nullptr || pszText == nullptr || iIcon < 0 || iIcon > 3 || m_ahIcons[iIcon] == nullptr) return FALSE;
  Item item;
  item.text = pszText;
  item.hIcon = m_ahIcons[iIcon];
  item.iIcon = iIcon;
  // A null command and an empty one are kept apart: only null leaves fHasCommand false. Neither
  // decides whether the item is a link, which depends on the icon index alone.
  if (pszCommandLine != nullptr) {
    item.commandLine = pszCommandLine;
    item.fHasCommand = true;
  }
  m_Items.push_back(std::move(item));
  // Every item is laid out again, because the total in "[n/m]" changes for the earlier ones too.
  // This must come before VUpdateScrollBar, which adds up the band heights set here.
  VLayout();
  InvalidateRect(m_hwnd, nullptr, TRUE);
  VUpdateScrollBar();
  if (m_Items.back().IsLink()) m_cLinks++;
  VUpdateText();
  return TRUE;
}

void CCVAlertWnd::VUpdateText() {
  std::u16string text;
  for (const Item& item : m_Items) text += (text.empty() ? u"" : u"\n") + item.text;
  SetWindowTextW(m_hwnd, text.c_str());
}

BOOL CCVAlertWnd::BClearAlerts() {
  if (m_hwnd == nullptr) return FALSE;
  m_Items.clear();
  m_cLinks = 0;
  InvalidateRect(m_hwnd, nullptr, TRUE);
  VUpdateScrollBar();
  VUpdateText();
  return TRUE;
}

void CCVAlertWnd::VShow(BOOL fShow) {
  if (m_hwnd != nullptr) ShowWindow(m_hwnd, fShow ? SW_SHOW : SW_HIDE);
}

BOOL CCVAlertWnd::BDestroy() {
  if (m_hwnd == nullptr) return FALSE;
  const BOOL f = DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  return f;
}

// Measures each numbered text at the current client width and stacks the bands from y = 2. Three
// one-line alerts get bands starting at 2, 40 and 78, each 36 high. VPaint relies on both the
// numbered text and the band stored here.
void CCVAlertWnd::VLayout() {
  if (m_hwnd == nullptr) return;
  RECT client{};
  GetClientRect(m_hwnd, &client);
  HDC hdc = GetDC(m_hwnd);
  if (hdc == nullptr) return;
  HGDIOBJ hOld = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
  int y = kAlertBandGap;
  const int count = int(m_Items.size());
  for (int i = 0; i < count; i++) {
    Item& it = m_Items[size_t(i)];
    WCHAR sz[1100];
    // Only the number prefix goes through the fixed buffer; the alert text is appended as a
    // string, so its length is not bound by the buffer.
    wsprintfW(sz, u"[%d/%d] ", i + 1, count);
    it.numbered = sz + it.text;
    RECT r{client.left + kAlertTextIndent, y, client.right, y};
    DrawTextW(hdc, it.numbered.c_str(), int(it.numbered.size()), &r, DT_WORDBREAK | DT_CALCRECT);
    const int h = std::max<int>(r.bottom - r.top, kAlertMinBand);
    it.layout = RECT{client.left, y, client.right, y + h};
    y += h + kAlertBandGap;
  }
  SelectObject(hdc, hOld);
  ReleaseDC(m_hwnd, hdc);
}

void CCVAlertWnd::VUpdateScrollBar() {
  if (m_hwnd == nullptr) return;
  RECT client{};
  GetClientRect(m_hwnd, &client);
  int total = 0;
  // The sum equals the bottom of the last band: three bands of 36 give 3 * 38 = 114, the same as
  // 78 + 36.
  for (const Item& it : m_Items) total += (it.layout.bottom - it.layout.top) + kAlertBandGap;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // SIF_DISABLENOSCROLL greys the bar out instead of hiding it, so the client width, and with it
  // the word wrapping, does not change when the list starts to overflow. The position is not set
  // here.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = total;
  si.nPage = UINT(std::max<LONG>(client.bottom - client.top, 0));
  SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
}

int CCVAlertWnd::IScrollPos() const {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  if (m_hwnd == nullptr || !GetScrollInfo(m_hwnd, SB_VERT, &si)) return 0;
  return si.nPos;
}

void CCVAlertWnd::VPaint() {
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(m_hwnd, &ps);
  if (hdc == nullptr) return;
  SetMapMode(hdc, kAlertMapModeText);
  SetWindowOrgEx(hdc, 0, 0, nullptr);
  // Shifting the viewport up by the scroll position lets the loop draw in content coordinates. The
  // textRect values saved below are therefore independent of scrolling, and the mouse handlers
  // must add the scroll position before testing them.
  SetViewportOrgEx(hdc, 0, -IScrollPos(), nullptr);
  HFONT hGui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (Item& it : m_Items) {
    SetBkMode(hdc, TRANSPARENT);
    DrawIconEx(hdc, it.layout.left, it.layout.top, it.hIcon, kAlertIconSize, kAlertIconSize, 0, nullptr, DI_NORMAL);
    RECT r = it.layout;
    r.left += kAlertTextIndent;
    HFONT hLink = nullptr;
    HGDIOBJ hOldFont = nullptr;
    COLORREF oldColor = 0;
    if (it.IsLink()) {
      LOGFONTW lf{};
      GetObjectW(hGui, sizeof lf, &lf);
      lf.lfUnderline = TRUE;
      hLink = CreateFontIndirectW(&lf);
      hOldFont = SelectObject(hdc, hLink != nullptr ? static_cast<HGDIOBJ>(hLink) : static_cast<HGDIOBJ>(hGui));
      oldColor = SetTextColor(hdc, it.fVisited ? AlertRgb(128, 0, 128) : AlertRgb(0, 0, 255));
    } else {
      hOldFont = SelectObject(hdc, hGui);
    }
    // Centred vertically in its band.
    RECT m = r;
    DrawTextW(hdc, it.numbered.c_str(), int(it.numbered.size()), &m, DT_WORDBREAK | DT_CALCRECT);
    const int h = m.bottom - m.top;
    // For a band from 2 to 38 and text 13 high, top is 2 + 23 / 2 = 13.
    const int top = r.top + (r.bottom - r.top - h) / 2;
    const int bottom = r.bottom - (r.bottom - top - h) / 2;
    r.top = top;
    r.bottom = bottom;
    // Measuring again shrinks the rectangle to the text itself, 13 to 26 in that example, so the
    // saved textRect makes only the text clickable and not the whole band.
    DrawTextW(hdc, it.numbered.c_str(), int(it.numbered.size()), &r, DT_WORDBREAK | DT_CALCRECT);
    DrawTextW(hdc, it.numbered.c_str(), int(it.numbered.size()), &r, DT_WORDBREAK);
    it.textRect = r;
    // The old font goes back first, since a font must not be deleted while selected into a device
    // context.
    SelectObject(hdc, hOldFont);
    if (it.IsLink()) SetTextColor(hdc, oldColor);
    if (hLink != nullptr) DeleteObject(hLink);
  }
  EndPaint(m_hwnd, &ps);
}

LRESULT CCVAlertWnd::LOnSetCursor() {
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(m_hwnd, &pt);
  pt.y += IScrollPos();
  bool fOverLink = false;
  for (const Item& it : m_Items)
    if (it.IsLink() && PtInRect(&it.textRect, pt)) fOverLink = true;
  SetCursor(fOverLink ? m_hHand : m_hArrow);
  return 1;
}

LRESULT CCVAlertWnd::LOnButtonDown(LPARAM lParam) {
  const int pos = IScrollPos();
  // The press is kept in content coordinates, so it still matches the same link if the list
  // scrolls before the button is released.
  m_ptPress = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) + pos};
  for (Item& it : m_Items) {
    if (!it.IsLink() || it.fVisited || !PtInRect(&it.textRect, m_ptPress)) continue;
    it.fVisited = TRUE;
    RECT r = it.textRect;
    // Invalidation wants client coordinates, so the scroll offset is taken off again.
    OffsetRect(&r, 0, -pos);
    InflateRect(&r, 2, 2);
    InvalidateRect(m_hwnd, &r, FALSE);
  }
  return 0;
}

LRESULT CCVAlertWnd::LOnButtonUp(LPARAM lParam) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) + IScrollPos()};
  for (size_t i = 0; i < m_Items.size(); i++) {
    const Item& it = m_Items[i];
    // A click counts only if press and release both fall on the same link; dragging off it
    // cancels.
    if (!it.IsLink() || !PtInRect(&it.textRect, pt) || !PtInRect(&it.textRect, m_ptPress)) continue;
    // The page handles this synchronously. The command pointer belongs to the item and is good
    // only while that item stays in the list. The loop ends right after, so no item is read once
    // the page has returned.
    SendMessageW(GetParent(m_hwnd), CV_WM_ALERTLINK, WPARAM(i),
                 reinterpret_cast<LPARAM>(it.fHasCommand ? it.commandLine.c_str() : nullptr));
    break;
  }
  return 0;
}

LRESULT CCVAlertWnd::LOnKeyDown(WPARAM wParam) {
  struct Key {
    WPARAM key;
    WORD code;
    const char* trace;
  } static const kKeys[] = {
      {VK_PRIOR, SB_PAGEUP, "CCVAlertWnd::OnKeyDown::VK_PRIOR\n"},
      {VK_NEXT, SB_PAGEDOWN, "CCVAlertWnd::OnKeyDown::VK_NEXT\n"},
      {VK_END, SB_BOTTOM, "CCVAlertWnd::OnKeyDown::VK_END\n"},
      {VK_HOME, SB_TOP, "CCVAlertWnd::OnKeyDown::VK_HOME\n"},
      {VK_UP, SB_LINEUP, "CCVAlertWnd::OnKeyDown::VK_UP\n"},
      {VK_DOWN, SB_LINEDOWN, "CCVAlertWnd::OnKeyDown::VK_DOWN\n"},
  };
  // Keys not in the table keep 255, which matches no case in LOnVScroll and leaves the position
  // unchanged.
  WORD code = 255;
  const char* trace = "CCVAlertWnd::OnKeyDown::default\n";
  for (const Key& k : kKeys)
    if (k.key == wParam) {
      code = k.code;
      trace = k.trace;
    }
  OutputDebugStringA(trace);
  SendMessageW(m_hwnd, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
  return 0;
}

LRESULT CCVAlertWnd::LOnVScroll(WPARAM wParam) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(m_hwnd, SB_VERT, &si);
  const int old = si.nPos;
  int pos = old;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= kAlertLineStep; break;
    case SB_LINEDOWN: pos += kAlertLineStep; break;
    case SB_PAGEUP: pos -= int(si.nPage); break;
    case SB_PAGEDOWN: pos += int(si.nPage); break;
    case SB_THUMBTRACK: pos = int(HIWORD(wParam)); break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: break;
  }
  // The clamp bounds the position by the range only; SetScrollInfo also allows for the page size.
  // With a range of 0 to 228 and a page of 100, SB_BOTTOM asks for 228 and ends at 129, so the
  // position is read back below.
  pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax));
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
  const int now = IScrollPos();
  if (now != old) {
    // Scrolling down from 0 to 2 moves the pixels by -2; only the uncovered strip is invalidated,
    // and UpdateWindow paints it at once.
    ScrollWindowEx(m_hwnd, 0, old - now, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    UpdateWindow(m_hwnd);
  }
  return 1;
}

LRESULT CALLBACK CCVAlertWnd::LCVAlertWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CCVAlertWnd* self = reinterpret_cast<CCVAlertWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Covers messages before BCreate has stored the pointer and after the destructor has cleared it.
  if (self == nullptr || self->m_hwnd != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: self->VPaint(); return 0;
    case WM_SETCURSOR:
      if (self->m_cLinks == 0) return 0;
      return self->LOnSetCursor();
    case WM_LBUTTONDOWN: return self->m_cLinks == 0 ? 1 : self->LOnButtonDown(lParam);
    case WM_LBUTTONUP: return self->m_cLinks == 0 ? 1 : self->LOnButtonUp(lParam);
    case WM_KEYDOWN: return self->LOnKeyDown(wParam);
    case WM_VSCROLL: return self->LOnVScroll(wParam);
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// ---- as a listener of the plug-in object

void CCVAlertWndListener::VShow(BOOL fShow) {
  if (m_pWnd != nullptr) m_pWnd->VShow(fShow);
}

void CCVAlertWndListener::VClearAlerts() {
  if (m_pWnd != nullptr) m_pWnd->BClearAlerts();
}

// The severity is passed on unchanged as the icon index, so a value outside 0 to 3 returns FALSE
// and adds nothing.
BOOL CCVAlertWndListener::BAddAlert(int iSeverity, const std::u16string& text, LPCWSTR pszLink) {
  return m_pWnd != nullptr && m_pWnd->BAddAlert(text.c_str(), iSeverity, pszLink);
}
