// A page's alert area: the alert window in the placeholder's place, kept
// registered with the plug-in object for as long as the page keeps it.
#include "oemui/ui/device/alertarea.h"

#include <new>

#include "common/cvcommon.h"
#include "common/uibase.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertsource.h"
#include "oemui/ui/core/uicontext.h"

namespace {

// An alert window that listens to the plug-in object's device status from
// its registration until it is deleted.
class CCVListeningAlertWnd final : public CCVAlertWnd {
 public:
  ~CCVListeningAlertWnd() override {
    if (m_pPlugin != nullptr) m_pPlugin->BRemoveStatusListener(&m_Listener);
  }
  BOOL BListen(CCVOemUI* pPlugin) {
    if (m_pPlugin != nullptr || pPlugin == nullptr || !pPlugin->BAddStatusListener(&m_Listener)) return FALSE;
    m_pPlugin = pPlugin;
    return TRUE;
  }

 private:
  CCVAlertWndListener m_Listener{this};
  CCVOemUI* m_pPlugin = nullptr;
};

void AaDeleteWindow(CCVAlertWnd** ppWnd) {
  if (*ppWnd == nullptr) return;
  (*ppWnd)->BDestroy();
  delete *ppWnd;
  *ppWnd = nullptr;
}

}  // namespace

BOOL BSetupAlertArea(CCVAlertWnd** ppWnd, HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin) {
  if (ppWnd == nullptr || hDlg == nullptr || !IsWindow(hDlg) || pPlugin == nullptr) return FALSE;
  BOOL fListening = FALSE;
  HWND hPlaceholder = GetDlgItem(hDlg, IDC_STATIC_ALERTWND);
  HWND hRefresh = GetDlgItem(hDlg, IDC_BUTTON_REFRESHALERTS);
  if (hPlaceholder != nullptr && hRefresh != nullptr) {
    if (pPlugin->BIsBidiStatusEnabled()) {
      AaDeleteWindow(ppWnd);
      auto* pWnd = new (std::nothrow) CCVListeningAlertWnd();
      if (pWnd != nullptr) {
        if (LPWSTR pszClass = CCVCommon::PBuildPerVersionObjectName(hPrinter)) {
          pWnd->VSetClassName(pszClass);
          LocalFree(pszClass);
        }
        RECT rc{};
        int cx = 0, cy = 0;
        CCVUIBase::VGetChildRect(hDlg, hPlaceholder, &rc, &cx, &cy);
        DestroyWindow(hPlaceholder);
        if (pWnd->BCreate(hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), nullptr, MAKEINTRESOURCEW(32515),
                          MAKEINTRESOURCEW(32513), &rc)) {
          fListening = pWnd->BListen(pPlugin);
          ShowWindow(hRefresh, SW_SHOW);
          *ppWnd = pWnd;
        } else {
          delete pWnd;
        }
      }
      HICON hIcon = nullptr;
      if (pPlugin->BGetStatusContext(&hIcon) && hIcon != nullptr)
        SendMessageW(hRefresh, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon));
    } else {
      for (HWND h : {hPlaceholder, hRefresh}) {
        EnableWindow(h, FALSE);
        ShowWindow(h, SW_HIDE);
      }
    }
    // "AutoConfiguration" reads "NOTINSTALLED": nothing to ask the device
    if (pPlugin->m_UIContext.BIsAutoConfigurationInstalled()) EnableWindow(hRefresh, FALSE);
  }
  pPlugin->BRefreshMediaStatus(TRUE);
  return fListening;
}
