// The add-custom-paper notice, and the command line that starts the
// colour-management program to define a custom paper for the printer.
#include "oemui/ui/pages/paperquality/addcustommediadlg.h"

#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/help.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertmanager.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"

namespace {

// The notice being opened (one at a time, on the sheet's thread); the
// dialog window keeps it as its user data.
CCVAddCustomMediaDlg* g_pAcmOpening = nullptr;

// A missing block and an empty page slot, apv[0], both give null, so callers test one pointer to
// know whether the block is usable. The cast is unchecked: apv[1] has to hold the UI context.
CCVUIContext* AcmContext(CVPAGEPARAMS* pParams) {
  return pParams != nullptr && pParams->apv[0] != nullptr ? static_cast<CCVUIContext*>(pParams->apv[1]) : nullptr;
}

}  // namespace

CCVAddCustomMediaDlg::CCVAddCustomMediaDlg() = default;
CCVAddCustomMediaDlg::~CCVAddCustomMediaDlg() = default;

// Returns what IDlgProc passed to EndDialog. The window receives only the parameter block through
// lParam and finds this object through g_pAcmOpening, which must therefore be set before
// DialogBoxParamW runs.
INT_PTR CCVAddCustomMediaDlg::IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = AcmContext(pParams);
  if (pContext == nullptr || pParams->apv[4] == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  // The plug-in in apv[5] is optional: without it m_hPictures is null and WM_PAINT draws no logo.
  m_hPictures = pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr;
  m_fRightToLeft = pContext->m_fRightToLeft;
  CCVAddCustomMediaDlg* pPrevious = g_pAcmOpening;
  g_pAcmOpening = this;
  const WORD id = m_fRightToLeft ? IDD_DLG_ADD_CUSTOM_MEDIA_RTL : IDD_DLG_ADD_CUSTOM_MEDIA;
  const INT_PTR r = DialogBoxParamW(hModule, MAKEINTRESOURCEW(id), hwndOwner, &CCVAddCustomMediaDlg::IDlgProc,
                                    reinterpret_cast<LPARAM>(pParams));
  // Putting back the earlier pointer, rather than null, keeps an outer call intact if this one was
  // made while another was still opening.
  g_pAcmOpening = pPrevious;
  return r;
}

void CCVAddCustomMediaDlg::VCacheControlHandles(HWND hDlg) { m_hDlg = hDlg; }

void CCVAddCustomMediaDlg::VSetControlTexts() {
  VSetWindowTextFromId(5634, m_hDlg, u"Add Custom Paper");
  VSetWindowTextFromId(6156, GetDlgItem(m_hDlg, IDC_STA_CUSTOM_MEDIA0),
                       u"You are about to create a new custom paper.");
  WCHAR szFormat[300] = {};
  // Only the loaded text has a place for the program's name; the fallback in the other branch
  // spells the name out and is set as it stands.
  if (BLoadString(6158, szFormat)) {
    // the translated text names the program
    const std::u16string program = cvxui::LoadText(*this, 6977, u"CV Utility");
    WCHAR sz[512] = {};
    if (wsprintfW(sz, szFormat, program.c_str()) > 0) SetWindowTextW(GetDlgItem(m_hDlg, IDC_STA_CUSTOM_MEDIA3), sz);
  } else {
    SetWindowTextW(GetDlgItem(m_hDlg, IDC_STA_CUSTOM_MEDIA3),
                   u"Select Continue to launch the CV Utility to guide you through the process.\n"
                   u"Select Cancel to cancel this operation.");
  }
  VSetWindowTextFromIdLong(6153, GetDlgItem(m_hDlg, IDC_STA_CUSTOM_MEDIA5),
                           u"Note: The printing dialog will not be closed. Select \"Refresh Custom Paper list\" under "
                           u"the paper type list after you have finished the process.");
  VSetWindowTextFromId(3142, GetDlgItem(m_hDlg, IDOK), u"C&ontinue");
  VSetWindowTextFromId(850, GetDlgItem(m_hDlg, IDCANCEL), u"&Cancel");
}

void CCVAddCustomMediaDlg::VShowHelp(CVPAGEPARAMS* pParams, HWND hControl) {
  if (hControl == nullptr || !IsWindowVisible(hControl)) return;
  // only OK and Cancel have topics
  static const int kTable[9][2] = {};
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hControl, kTable, 9, szTopic, 64)) return;
  // The context is used without a test because IDlgProc turns away a block that gives none before
  // it can call VShowHelp.
  const PRIVATEDEVMODE* pdm = AcmContext(pParams)->PWorkDevmode();
  if (pdm == nullptr) return;
  WCHAR szFile[256];
  VSplitHelpFilePath(szFile, pdm->szHelpPath);
  BShowHtmlHelpTopic(szFile, hControl, szTopic);
}

INT_PTR CALLBACK CCVAddCustomMediaDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    if (AcmContext(pParams) == nullptr || g_pAcmOpening == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      EndDialog(hDlg, -1);
      return FALSE;
    }
    SetWindowLongPtrW(hDlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(g_pAcmOpening));
    g_pAcmOpening->VCacheControlHandles(hDlg);
    g_pAcmOpening->VSetControlTexts();
    // Stored last: until then the lookup below finds no context, so a message that arrives during
    // the setup is answered with FALSE.
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    return FALSE;
  }
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  auto* pSelf = reinterpret_cast<CCVAddCustomMediaDlg*>(GetWindowLongPtrW(hDlg, GWLP_USERDATA));
  if (AcmContext(pParams) == nullptr || pSelf == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_COMMAND:
      // A button click carries notification code 0, so this lets Continue and Cancel through and
      // drops other notifications.
      if (HIWORD(wParam) != 0) return FALSE;
      if (pParams->apv[4] == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    case WM_PAINT:
      if (pSelf->m_hPictures != nullptr)
        CCVUIBase::VPaintBitmapInItem(hDlg, pSelf->m_fRightToLeft, 144, IDC_ACM_LOGO, pSelf->m_hPictures, SRCCOPY);
      return FALSE;
    case WM_SETCURSOR:
      return TRUE;
    case WM_HELP: {
      auto* pInfo = reinterpret_cast<HELPINFO*>(lParam);
      // hItemHandle is a window handle only for this context type; for a menu item it is a menu
      // handle and must not be cast to HWND.
      if (pInfo != nullptr && pInfo->iContextType == HELPINFO_WINDOW)
        pSelf->VShowHelp(pParams, static_cast<HWND>(pInfo->hItemHandle));
      return TRUE;
    }
    case WM_CONTEXTMENU: {
      HWND hControl = reinterpret_cast<HWND>(wParam);
      // A click on the dialog's own surface, which includes disabled controls, names hDlg, so the
      // control is looked up by position. The SHORT casts keep coordinates left of or above the
      // primary monitor negative: 0xFFF6 becomes -10, not 65526.
      if (hControl == hDlg) {
        POINT pt{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)};
        ScreenToClient(hDlg, &pt);
        hControl = ChildWindowFromPoint(hDlg, pt);
      }
      pSelf->VShowHelp(pParams, hControl);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- the command line of the colour-management program

BOOL CCVPaperQualityTab::BBuildColorCenterCommand(CVPAGEPARAMS* pParams, CCVOemUI* pPlugin) {
  (void)pPlugin;
  // Cleared first, so each early FALSE below leaves an empty command and not the one from an
  // earlier call.
  m_szColorCommand[0] = 0;
  CCVUIContext* pContext = AcmContext(pParams);
  std::u16string path;
  const BOOL fFound = BReadColorProgramCommand(&path);
  std::u16string printer;
  if (pContext != nullptr && pContext->m_pOEMUIParam != nullptr) {
    LPWSTR pszName = nullptr;
    if (CCVCommon::BGetPrinterName(pContext->m_pOEMUIParam->hPrinter, &pszName) && pszName != nullptr)
      printer = pszName;
    // Freed whether or not the call succeeded, since the test is on the pointer and not on the
    // result.
    if (pszName != nullptr) LocalFree(pszName);
  }
  // a quote inside a part would end it early and hand the program other
  // arguments: such a line is not built
  if (path.find(u'"') != std::u16string::npos || printer.find(u'"') != std::u16string::npos) return FALSE;
  // Four quoted arguments: path a.exe, printer P1 and locale tag T give "a.exe" "P1" "T"
  // "add_paper". An unknown printer still yields an empty pair of quotes, so the later arguments
  // keep their positions.
  const std::u16string command =
      u"\"" + path + u"\" \"" + printer + u"\" \"" + cvxui::UserLocaleTag() + u"\" \"add_paper\"";
  // a line that does not fit is not started
  if (command.size() >= kColorCommandCch) return FALSE;
  lstrcpynW(m_szColorCommand, command.c_str(), kColorCommandCch);
  // The line is written even when no program was found, so callers must go by this result and not
  // by the buffer being filled.
  return fFound;
}
