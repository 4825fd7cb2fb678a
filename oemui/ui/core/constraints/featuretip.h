// Feature tips: how the constraint engine tells the user about a rule.
//
// CCVTipIcon is the small information icon placed just left of a dialog
// control while a constraint marks it; it keeps a list of "bubble" string
// ids and shows them in a message box when clicked or activated with the
// space bar. The icon hides itself while its list is empty.
//
// CCVFeatureTip owns one icon and a second list of string ids that the
// engine collects for its confirmation box ("Feature tip", OK/Cancel).
//
// Texts are loaded by string id from the process-wide tip string source
// (VSetTipStringModule). Icon windows take control ids from a process-wide
// counter: the first icon made in the process has id 4778. Property-sheet
// thread only; nothing is locked.
#pragma once

#include "common/growarray.h"
#include "platform/windows.h"

class CCVCommon;

// String ids of the tip texts.
inline constexpr UINT CV_IDS_TIP_CAPTION = 6005;    // caption of both boxes
inline constexpr UINT CV_IDS_TIP_INTRO = 5800;      // first line of the confirmation box
inline constexpr UINT CV_IDS_TIP_QUESTION = 5801;   // its last line
inline constexpr UINT CV_IDS_TIP_ICON_TITLE = 5452;  // first line of an icon's box
inline constexpr int CV_TIP_ICON_SIZE = 18;
inline constexpr int CV_TIP_FIRST_ICON_ID = 4778;

// The source every tip text is loaded from (not owned; null: none).
void VSetTipStringModule(CCVCommon* pStrings);
CCVCommon* PGetTipStringModule();

LRESULT CALLBACK LTipIconWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

class CCVTipIcon {
 public:
  CCVTipIcon(HANDLE h1, HANDLE h2) : m_h1(h1), m_h2(h2) {}
  ~CCVTipIcon();
  CCVTipIcon(const CCVTipIcon&) = delete;
  CCVTipIcon& operator=(const CCVTipIcon&) = delete;

  // Places the icon just left of the control, top-aligned, following it in
  // the tab order; makes the window when there is none. FALSE unless the
  // control and its parent are windows.
  BOOL BCreate(HWND hwndControl, HANDLE h1, HANDLE h2);
  void VDestroy();
  // TRUE when the id was added (no duplicates) / removed; the icon shows
  // while its list holds an id.
  BOOL BAddMessage(int iId);
  BOOL BRemoveMessage(int iId);
  BOOL BSetTitleId(UINT uId);
  // The icon's message box (nothing while the list is empty).
  void VShowMessages();

  HWND HGetWindow() const { return m_hwnd; }
  int ICount() const { return int(m_Bubbles.IGetCount()); }
  int IGet(int i) const { return int(INT_PTR(m_Bubbles.GetAt(i))); }

 private:
  friend LRESULT CALLBACK LTipIconWndProc(HWND, UINT, WPARAM, LPARAM);
  void VSetState(int iState);
  void VUpdateVisibility();

  HWND m_hwnd = nullptr;
  HWND m_hwndControl = nullptr;
  HWND m_hwndParent = nullptr;
  HICON m_hIconNormal = nullptr;
  HICON m_hIconPressed = nullptr;
  HANDLE m_h1 = nullptr;
  HANDLE m_h2 = nullptr;
  int m_iState = 2;  // 2 normal, 1 pressed
  BOOL m_fMousePressed = FALSE;
  BOOL m_fSpacePressed = FALSE;
  UINT m_uTitleId = 0;
  CCVGrowableArray m_Bubbles;  // string ids
};

class CCVFeatureTip {
 public:
  CCVFeatureTip() = default;
  ~CCVFeatureTip();
  CCVFeatureTip(const CCVFeatureTip&) = delete;
  CCVFeatureTip& operator=(const CCVFeatureTip&) = delete;

  // A new icon object (an older one and its window go); FALSE for a null
  // first handle or no memory.
  BOOL BCreateIcon(HANDLE h1, HANDLE h2);
  // The icon window next to the control, titled with string 5452.
  BOOL BAttachIcon(HWND hwndDialog, HWND hwndControl);
  // Destroys the icon window; the icon keeps its ids.
  BOOL BDetachIcon();
  BOOL BAddBubbleMessage(int iId);
  BOOL BRemoveBubbleMessage(int iId);
  BOOL BHasNoBubbleMessages() const;
  int IGetBubbleMessage(int iIndex) const;
  int IGetBubbleMessageCount() const;
  // The confirmation box's list: appended unless present (FALSE then).
  BOOL BAddMessage(int iId);
  int IGetMessageCount() const { return int(m_Messages.IGetCount()); }
  // Shows the collected messages with OK and Cancel; IDOK at once when there
  // is nothing to show. The list is empty afterwards.
  int IShowTipBox(HWND hwndOwner);

  CCVTipIcon* PGetIcon() const { return m_pIcon; }

 private:
  HANDLE m_h1 = nullptr;
  HANDLE m_h2 = nullptr;
  CCVTipIcon* m_pIcon = nullptr;
  CCVGrowableArray m_Messages;
};
