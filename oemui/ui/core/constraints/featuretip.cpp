/*
 * Collects tip string ids and turns them into text in two ways: an icon window beside a dialog
 * control that opens a box on a click or the space bar, and a confirmation box with OK and Cancel.
 * Every text goes through LoadTipText and one process-wide source, which has to be set before a
 * box is shown. An icon starts as a bare object and gets its window later; its ids belong to the
 * object, so they survive the loss of the window. The window procedure finds its object through
 * the window's user data.
 */
#include "oemui/ui/core/constraints/featuretip.h"

#include <new>
#include <string>

#include "common/cvcommon.h"

namespace {

// Borrowed and not freed here, so whoever sets it puts null back before the object behind it goes.
CCVCommon* g_pTipStrings = nullptr;
// The last control id given to an icon window.
int g_iLastTipIconId = CV_TIP_FIRST_ICON_ID - 1;

// A tip text by string id (at most 511 characters); false when it cannot be
// loaded.
bool LoadTipText(UINT uId, std::u16string* out) {
  // A failed load leaves an empty string, which VShowMessages relies on when it appends the line
  // without looking at the result.
  out->clear();
  if (g_pTipStrings == nullptr) return false;
  WCHAR sz[512] = {};
  if (!g_pTipStrings->BLoadString(uId, sz)) return false;
  sz[511] = 0;
  *out = sz;
  return true;
}

std::u16string TipCaption() {
  std::u16string caption;
  if (!LoadTipText(CV_IDS_TIP_CAPTION, &caption)) caption = u"Feature tip";
  return caption;
}

bool ListHas(const CCVGrowableArray& list, int iId) {
  for (INT_PTR i = 0; i < list.IGetCount(); i++)
    if (int(INT_PTR(list.GetAt(i))) == iId) return true;
  return false;
}

// The id is widened to pointer size with its sign kept, so the cast back in ListHas yields the
// same int. Writing at the index equal to the count adds one slot at the end.
void ListAppend(CCVGrowableArray& list, int iId) {
  ULONG_PTR v = ULONG_PTR(INT_PTR(iId));
  list.VSetAtGrow(list.IGetCount(), &v);
}

}  // namespace

void VSetTipStringModule(CCVCommon* pStrings) { g_pTipStrings = pStrings; }
CCVCommon* PGetTipStringModule() { return g_pTipStrings; }

// ---- the icon

CCVTipIcon::~CCVTipIcon() { VDestroy(); }

BOOL CCVTipIcon::BCreate(HWND hwndControl, HANDLE h1, HANDLE h2) {
  HWND hwndParent = hwndControl != nullptr ? GetParent(hwndControl) : nullptr;
  // A null control gives a null parent and IsWindow refuses both. The object has not been changed
  // yet at this return.
  if (!IsWindow(hwndControl) || !IsWindow(hwndParent)) return FALSE;
  m_h1 = h1;
  m_h2 = h2;
  m_hwndControl = hwndControl;
  m_hwndParent = hwndParent;
  // The number is taken before the test for an existing window, so a call that keeps its window
  // uses one up too.
  const int iId = ++g_iLastTipIconId;
  RECT rc{};
  GetClientRect(hwndControl, &rc);
  // The rectangle is converted as two points, corner by corner. A control whose client area starts
  // at (40, 16) in the parent gives an icon from x = 22 to 40 and y = 16 to 34.
  MapWindowPoints(hwndControl, hwndParent, reinterpret_cast<POINT*>(&rc), 2);
  rc.right = rc.left;
  rc.left -= CV_TIP_ICON_SIZE;
  rc.bottom = rc.top + CV_TIP_ICON_SIZE;
  if (m_hwnd == nullptr) {
    m_hwnd = CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_ICON, rc.left, rc.top,
                             rc.right - rc.left, rc.bottom - rc.top, hwndParent,
                             reinterpret_cast<HMENU>(INT_PTR(iId)), nullptr, nullptr);
    if (m_hwnd == nullptr) return FALSE;
  }
  // Inserting the icon right after the control in the z-order is what puts it next in the tab
  // order.
  SetWindowPos(m_hwnd, hwndControl, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
  m_hIconNormal = LoadIconW(nullptr, IDI_INFORMATION);
  m_hIconPressed = LoadIconW(nullptr, IDI_INFORMATION);
  // The object and the procedure are pointers: kept with the pointer-sized calls.
  SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Set after the user data, so the first message the new procedure gets already finds the object.
  // It replaces the static control's own procedure without chaining to it, hence the painting code
  // below.
  SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LTipIconWndProc));
  VSetState(2);
  VUpdateVisibility();
  return TRUE;
}

void CCVTipIcon::VDestroy() {
  // The window may already have gone with its parent, so the handle is tested first. Clearing the
  // user data sends the messages of the destruction to DefWindowProcW instead of to this object.
  if (m_hwnd != nullptr && IsWindow(m_hwnd)) {
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
  m_hwnd = nullptr;
}

void CCVTipIcon::VSetState(int iState) {
  if (m_iState == iState) return;
  m_iState = iState;
  if (m_hwnd != nullptr) InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CCVTipIcon::VUpdateVisibility() {
  if (m_hwnd == nullptr || !IsWindow(m_hwnd) || !IsWindow(m_hwndControl)) return;
  ShowWindow(m_hwnd, m_Bubbles.IGetCount() > 0 ? SW_SHOW : SW_HIDE);
}

BOOL CCVTipIcon::BAddMessage(int iId) {
  if (ListHas(m_Bubbles, iId)) return FALSE;
  ListAppend(m_Bubbles, iId);
  VUpdateVisibility();
  return TRUE;
}

BOOL CCVTipIcon::BRemoveMessage(int iId) {
  BOOL fRemoved = FALSE;
  for (INT_PTR i = 0; i < m_Bubbles.IGetCount(); i++) {
    if (int(INT_PTR(m_Bubbles.GetAt(i))) != iId) continue;
    m_Bubbles.VRemoveAt(i, 1);
    fRemoved = TRUE;
    break;
  }
  VUpdateVisibility();
  return fRemoved;
}

BOOL CCVTipIcon::BSetTitleId(UINT uId) {
  if (uId == 0) return FALSE;
  m_uTitleId = uId;
  return TRUE;
}

void CCVTipIcon::VShowMessages() {
  if (m_Bubbles.IGetCount() == 0) return;
  std::u16string text, line;
  size_t cchRoom = 1;  // the terminator
  const bool fSource = g_pTipStrings != nullptr;
  if (LoadTipText(m_uTitleId, &line)) cchRoom += line.size() + 16;
  if (fSource) text += line + u"\n\n";
  for (INT_PTR i = 0; i < m_Bubbles.IGetCount(); i++) {
    if (LoadTipText(UINT(int(INT_PTR(m_Bubbles.GetAt(i)))), &line)) cchRoom += line.size() + 16;
    if (fSource) text += line + u"\n";
  }
  // A loaded text adds its length plus 16, so the value is still 1 only when not one string could
  // be loaded; then no box appears.
  if (cchRoom == 1) return;
  MessageBoxW(m_hwndParent, text.c_str(), TipCaption().c_str(), MB_ICONINFORMATION);
}

LRESULT CALLBACK LTipIconWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* pIcon = reinterpret_cast<CCVTipIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (pIcon == nullptr) return DefWindowProcW(hwnd, uMsg, wParam, lParam);
  switch (uMsg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus rectangle is drawn in WM_PAINT according to GetFocus, so a change of focus needs
      // a repaint with the background erased.
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc != nullptr) {
        if (GetFocus() == hwnd) {
          RECT rc{0, 0, CV_TIP_ICON_SIZE, CV_TIP_ICON_SIZE};
          DrawFocusRect(hdc, &rc);
        }
        // Pressed, the picture sits two pixels further right and down, which gives the look of a
        // button going in.
        if (pIcon->m_iState == 1)
          DrawIconEx(hdc, 3, 3, pIcon->m_hIconPressed, 16, 16, 0, nullptr, DI_NORMAL);
        else
          DrawIconEx(hdc, 1, 1, pIcon->m_hIconNormal, 16, 16, 0, nullptr, DI_NORMAL);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, reinterpret_cast<HBRUSH>(INT_PTR(COLOR_BTNFACE + 1)));
      return 1;
    }
    case WM_KEYDOWN:
      if (wParam != VK_SPACE) break;
      pIcon->VSetState(1);
      pIcon->m_fSpacePressed = TRUE;
      return 0;
    case WM_KEYUP:
      pIcon->VSetState(2);
      // The box opens only if the key also went down here; a space released after focus arrived
      // from another window does nothing.
      if (wParam == VK_SPACE && pIcon->m_fSpacePressed) {
        pIcon->m_fSpacePressed = FALSE;
        pIcon->VShowMessages();
      }
      return 0;
    case WM_LBUTTONDOWN: {
      pIcon->VSetState(1);
      pIcon->m_fMousePressed = TRUE;
      // Leave tracking ends once the message is delivered, so it is requested again on each press.
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, HOVER_DEFAULT};
      TrackMouseEvent(&track);
      SetFocus(hwnd);
      return 0;
    }
    case WM_LBUTTONUP:
      pIcon->VSetState(2);
      if (pIcon->m_fMousePressed) {
        pIcon->m_fMousePressed = FALSE;
        pIcon->VShowMessages();
      }
      return 0;
    case WM_MOUSELEAVE:
      pIcon->VSetState(2);
      // Dropping the flag cancels the click: a button-up that comes later finds it FALSE and shows
      // no box.
      pIcon->m_fMousePressed = FALSE;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

// ---- the feature tip

CCVFeatureTip::~CCVFeatureTip() { delete m_pIcon; }

BOOL CCVFeatureTip::BCreateIcon(HANDLE h1, HANDLE h2) {
  // The old icon goes before the handle is checked, so a call with a null first handle also
  // removes it.
  delete m_pIcon;
  m_pIcon = nullptr;
  if (h1 == nullptr) return FALSE;
  m_h1 = h1;
  m_h2 = h2;
  m_pIcon = new (std::nothrow) CCVTipIcon(h1, h2);
  return m_pIcon != nullptr;
}

BOOL CCVFeatureTip::BAttachIcon(HWND, HWND hwndControl) {
  if (m_pIcon == nullptr || !m_pIcon->BCreate(hwndControl, m_h1, m_h2)) return FALSE;
  m_pIcon->BSetTitleId(CV_IDS_TIP_ICON_TITLE);
  return TRUE;
}

BOOL CCVFeatureTip::BDetachIcon() {
  if (m_pIcon == nullptr) return FALSE;
  m_pIcon->VDestroy();
  return TRUE;
}

BOOL CCVFeatureTip::BAddBubbleMessage(int iId) { return iId != 0 && m_pIcon != nullptr && m_pIcon->BAddMessage(iId); }
BOOL CCVFeatureTip::BRemoveBubbleMessage(int iId) {
  return iId != 0 && m_pIcon != nullptr && m_pIcon->BRemoveMessage(iId);
}
BOOL CCVFeatureTip::BHasNoBubbleMessages() const { return m_pIcon == nullptr || m_pIcon->ICount() == 0; }
int CCVFeatureTip::IGetBubbleMessage(int iIndex) const {
  if (m_pIcon == nullptr || iIndex < 0 || iIndex >= m_pIcon->ICount()) return 0;
  return m_pIcon->IGet(iIndex);
}
int CCVFeatureTip::IGetBubbleMessageCount() const { return m_pIcon != nullptr ? m_pIcon->ICount() : 0; }

BOOL CCVFeatureTip::BAddMessage(int iId) {
  if (ListHas(m_Messages, iId)) return FALSE;
  ListAppend(m_Messages, iId);
  return TRUE;
}

int CCVFeatureTip::IShowTipBox(HWND hwndOwner) {
  if (m_Messages.IGetCount() == 0) return IDOK;
  std::u16string text, line;
  size_t cchRoom = 1;
  if (LoadTipText(CV_IDS_TIP_INTRO, &line)) {
    text += line + u"\t\n\n";
    cchRoom += line.size() + 16;
  }
  for (INT_PTR i = 0; i < m_Messages.IGetCount(); i++) {
    // An id without a loadable text is skipped and leaves no blank line, unlike in the icon's box.
    if (!LoadTipText(UINT(int(INT_PTR(m_Messages.GetAt(i)))), &line)) continue;
    text += line + u"\t\n";
    cchRoom += line.size() + 16;
  }
  if (LoadTipText(CV_IDS_TIP_QUESTION, &line)) {
    text += u"\t\n" + line + u"\t\n";
    cchRoom += line.size() + 16;
  }
  int iAnswer = IDOK;
  if (cchRoom > 1) iAnswer = MessageBoxW(hwndOwner, text.c_str(), TipCaption().c_str(), MB_ICONINFORMATION | MB_OKCANCEL);
  m_Messages.VSetSize(0);
  return iAnswer;
}
