// The colour dialogs the Color page opens, on the page object's dialog
// objects and the process's Color Settings tree.
#include "oemui/ui/pages/color/colordialogs.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/pages/color/advcolordlg.h"
#include "oemui/ui/pages/color/colorbalancedlg.h"
#include "oemui/ui/pages/color/colorsettingstree.h"

// Passes the page's requests on to the classes that show the dialogs, and turns the settings
// tree's sheet result into the IDOK, IDCANCEL or -1 that the page expects. IRunColorDialog picks
// the template by reading direction and hands the parameter block to the dialog procedure through
// WM_INITDIALOG. The cvcolordlg helpers read, write and parse the number boxes.
INT_PTR IRunAdvColorSettingsDialog(HWND hPage, CVPAGEPARAMS* pParams) {
  return CCVAdvColorDlg::IShowModal(hPage, pParams);
}

INT_PTR IRunColorBalanceDialog(HWND hPage, CVPAGEPARAMS* pParams, BOOL fColor) {
  return CCVColorBalanceDlg::IShowModal(hPage, pParams, fColor);
}

INT_PTR IRunColorDialog(HWND hwndOwner, CVPAGEPARAMS* pParams, WORD wTemplate, WORD wTemplateRtl, DLGPROC pfnDlgProc) {
  auto* pContext = pParams != nullptr ? static_cast<CCVUIContext*>(pParams->apv[1]) : nullptr;
  auto* pPlugin = pParams != nullptr ? static_cast<CCVOemUI*>(pParams->apv[4]) : nullptr;
  if (pContext == nullptr || pPlugin == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  HANDLE hActCtx = pPlugin->HGetSheetActCtx(CV_SHEET_DOCUMENT);
  ULONG_PTR cookie = 0;
  // The context has to be active while the dialog creates its controls. The cookie is valid only
  // after a successful activation, so only then is the context popped below.
  const BOOL fActivated = hActCtx != nullptr && ActivateActCtx(hActCtx, &cookie);
  const WORD wShown = pContext->m_fRightToLeft ? wTemplateRtl : wTemplate;
  INT_PTR r = DialogBoxParamW(reinterpret_cast<HINSTANCE>(HGetPluginModule()), MAKEINTRESOURCEW(wShown), hwndOwner,
                              pfnDlgProc, reinterpret_cast<LPARAM>(pParams));
  if (fActivated) DeactivateActCtx(0, cookie);
  return r;
}

INT_PTR IRunColorSettingsTree(HWND hPage, CVPAGEPARAMS* pParams) {
  DWORD dwResult = CPSUI_CANCEL;
  if (CCVColorSettingsTree::LShowSheet(hPage, pParams, &dwResult) < 0) return -1;
  return dwResult == CPSUI_OK ? IDOK : IDCANCEL;
}

namespace cvcolordlg {

std::u16string EditText(HWND hwnd) {
  WCHAR sz[257] = {};
  if (hwnd != nullptr) GetWindowTextW(hwnd, sz, 257);
  return sz;
}

void SetEditNumber(HWND hwnd, int i) {
  std::string s = std::to_string(i);
  SetWindowTextW(hwnd, std::u16string(s.begin(), s.end()).c_str());
}

int ParseTruncated(const std::u16string& s) {
  std::string narrow;
  // A character outside ASCII becomes '?', which ends the number at that point.
  for (char16_t c : s) narrow.push_back(c < 0x80 ? (char)c : '?');
  const double d = std::strtod(narrow.c_str(), nullptr);
  // The negated test also catches NaN, which fails both comparisons and gives 0. "-3.7" passes and
  // is cut to -3.
  if (!(d > -1e6 && d < 1e6)) return d < 0 ? -999999 : (d > 0 ? 999999 : 0);
  return (int)std::trunc(d);
}

}  // namespace cvcolordlg
