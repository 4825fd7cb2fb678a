// The alert window of a property page: an owner-drawn, vertically scrolling
// list of the alerts of the last device check, each with a 32 x 32 icon and
// its text numbered "[n/m]". Alerts with a command line are links (blue and
// underlined, purple once pressed); releasing the mouse on one sends
// CV_WM_ALERTLINK to the page. The window's text holds the alerts' texts,
// one a line.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

// wParam: the item's index; lParam: its command line (LPCWSTR).
inline constexpr UINT CV_WM_ALERTLINK = WM_USER + 0x7000;
// The page's placeholder of the window and its refresh button.
inline constexpr int IDC_STATIC_ALERTWND = 990;
inline constexpr int IDC_BUTTON_REFRESHALERTS = 1989;

class CCVAlertWnd {
 public:
  struct Item {
    std::u16string text;
    std::u16string numbered;
    RECT layout{};
    RECT textRect{};
    HICON hIcon = nullptr;
    BOOL fVisited = FALSE;
    std::u16string commandLine;
    bool fHasCommand = false;
    int iIcon = 0;
    bool IsLink() const { return iIcon >= 2; }
  };

  CCVAlertWnd();
  virtual ~CCVAlertWnd();
  CCVAlertWnd(const CCVAlertWnd&) = delete;
  CCVAlertWnd& operator=(const CCVAlertWnd&) = delete;

  void VSetClassName(LPCWSTR pszClass);
  // Icons A (indexes 0 and 2) and B (1 and 3) from the icon module, or the
  // system's icons without one.
  BOOL BCreate(HWND hParent, HINSTANCE hOwner, HINSTANCE hIcons, LPCWSTR pszIconA, LPCWSTR pszIconB,
               const RECT* prc);
  BOOL BRegisterClass(HINSTANCE hOwner);
  BOOL BAddAlert(LPCWSTR pszText, int iIcon, LPCWSTR pszCommandLine);
  BOOL BClearAlerts();
  void VShow(BOOL fShow);
  BOOL BDestroy();

  HWND HGetWindow() const { return m_hwnd; }
  int IGetControlId() const { return m_iControlId; }
  const std::vector<Item>& Items() const { return m_Items; }
  int ILinkCount() const { return m_cLinks; }

  static LRESULT CALLBACK LCVAlertWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void VLayout();
  void VUpdateScrollBar();
  void VPaint();
  int IScrollPos() const;
  LRESULT LOnSetCursor();
  LRESULT LOnButtonDown(LPARAM lParam);
  LRESULT LOnButtonUp(LPARAM lParam);
  LRESULT LOnKeyDown(WPARAM wParam);
  LRESULT LOnVScroll(WPARAM wParam);

  // The window's text is its alerts, one a line, for whoever reads the
  // window rather than looks at it.
  void VUpdateText();

  HWND m_hwnd = nullptr;
  int m_iControlId = 0;
  HINSTANCE m_hOwner = nullptr;
  HINSTANCE m_hIcons = nullptr;
  HICON m_ahIcons[4] = {};
  int m_cLinks = 0;
  HCURSOR m_hHand = nullptr;
  HCURSOR m_hArrow = nullptr;
  POINT m_ptPress{};
  std::vector<Item> m_Items;
  std::u16string m_className;
};
